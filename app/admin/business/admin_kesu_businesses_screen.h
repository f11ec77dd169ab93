#pragma once
// The assistant's business workspaces, read-only: the profiles waiting for verification above, then
// the workspaces found by text and industry, one shown with its details and recent activity.

#include <QFrame>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>

#include "app/admin/business/admin_business_records.h"
#include "app/admin/console/admin_console_page.h"
#include "app/admin/people/admin_users_records.h"
#include "kit/stream.h"
#include "kit/task.h"

class AdminBusinessSplit;
class AdminService;
class QComboBox;
class QLabel;
class QLineEdit;
class QVBoxLayout;
namespace admin_groups {
class RowList;
}

namespace admin_kesu {
// "₦" and kobo / 100 as "#,##0.00"; a minus stays after the naira sign (₦-2,500.00).
QString formatNaira(qint64 kobo);
// "<n> min ago", "<n> h ago", "<n> d ago", else "d MMM"; the text itself when it is not a time.
QString ageText(const QString &time, const QDateTime &now);
}  // namespace admin_kesu

class KesuBusinessDetail : public QFrame {
  Q_OBJECT
 public:
  explicit KesuBusinessDetail(AdminKesuBusinessProfile business, QWidget *parent = nullptr);
  ~KesuBusinessDetail() override;
  QString businessId() const { return business.id; }
  const AdminKesuBusinessProfile &shown() const { return business; }
  bool loaded() const { return done; }
  // The same workspace's newer details; the activity already read stays.
  void showBusiness(const AdminKesuBusinessProfile &newer);

 private:
  kit::Task<void> load();
  void fillDetails();
  std::unique_ptr<AdminService> admin;
  AdminKesuBusinessProfile business;
  QVBoxLayout *details;
  QVBoxLayout *activity;
  QWidget *spinner;
  bool done = false;
};

class KesuVerificationQueue : public QFrame {
  Q_OBJECT
 public:
  explicit KesuVerificationQueue(QWidget *parent = nullptr);
  ~KesuVerificationQueue() override;
  QString pillText() const;
  QList<AdminBusinessProfile> waiting() const { return shown; }

 private:
  void render();
  std::optional<QList<AdminBusinessProfile>> profiles;
  bool failed = false;
  QList<AdminBusinessProfile> shown;
  kit::Subscription sub;
  QLabel *pill;
  QVBoxLayout *rowsColumn;
  QWidget *rows = nullptr;
};

class AdminKesuBusinessesScreen : public AdminConsolePage {
  Q_OBJECT
 public:
  explicit AdminKesuBusinessesScreen(QWidget *parent = nullptr);
  ~AdminKesuBusinessesScreen() override;
  QList<AdminKesuBusinessProfile> filtered() const;
  std::optional<AdminKesuBusinessProfile> selected() const;
  void select(const QString &id);
  KesuBusinessDetail *detail() const { return detailPane; }

 private:
  void render();
  void renderContent();

  std::unique_ptr<AdminService> admin;
  std::optional<QList<AdminKesuBusinessProfile>> businesses;
  std::exception_ptr failure;
  kit::Subscription sub;
  QString query, industry = QStringLiteral("all"), selectedId;
  QWidget *emptyPage;
  QWidget *searchPanel;
  QLineEdit *search;
  QLabel *searchCount;
  QComboBox *industryBox;
  AdminBusinessSplit *layoutArea;
  admin_groups::RowList *list;
  QPointer<KesuBusinessDetail> detailPane;
};
