#pragma once
// Staff's queue of user reports, live: filtered by status and reason, each open report closed with a
// note or acted on through the server (content removed, author warned or suspended).

#include <QHash>
#include <QList>
#include <QString>

#include <exception>
#include <memory>
#include <optional>

#include "app/admin/console/admin_console_page.h"
#include "app/admin/people/admin_moderation_kit.h"
#include "app/admin/people/admin_report_records.h"
#include "kit/stream.h"
#include "kit/task.h"

class AdminService;
class QLabel;
class QVBoxLayout;

class AdminReportsScreen : public AdminConsolePage {
  Q_OBJECT
 public:
  explicit AdminReportsScreen(QString initialStatus = QStringLiteral("open"), QString initialReason = QStringLiteral("all"),
                              QWidget *parent = nullptr);
  ~AdminReportsScreen() override;

  QString statusFilter() const { return statusChoice; }
  QString reasonFilter() const { return reasonChoice; }
  void setStatusFilter(const QString &status);
  void setReasonFilter(const QString &reason);
  // The reports that pass the filters, in the live list's order.
  QList<AdminReport> filteredReports() const;

  static QString titleCase(const QString &value);
  static QString reasonLabel(const QString &reason);
  static QString cardTitle(const AdminReport &report);

 private:
  void showReports(const QList<AdminReport> &list);
  void showFailure(const std::exception_ptr &error);
  void redraw();
  void rebuildPanel();
  kit::Task<void> closeReport(AdminReport report, QString outcome);
  kit::Task<void> actOnReport(AdminReport report, QString action);

  std::unique_ptr<AdminService> service;
  QVBoxLayout *column;
  QWidget *panel = nullptr;
  QWidget *noMatch;
  admin_moderation::KeyedCards<AdminReport> cards{[](const AdminReport &r) { return r.id; }};
  std::optional<QList<AdminReport>> reports;
  QString statusChoice;
  QString reasonChoice;
  QString busyReportId;
  kit::Subscription live;
};
