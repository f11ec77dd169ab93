#pragma once
// Business Oversight: the business profiles counted by status, found by text, status and category, one
// shown in detail with its verification panel, and the review of a profile sent for review. Every
// decision is the server's to write, with its audit record.

#include <QColor>
#include <QFrame>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>

#include "app/admin/console/admin_console_page.h"
#include "app/admin/people/admin_users_records.h"
#include "app/business/kyc_service.h"
#include "kit/stream.h"
#include "kit/task.h"
#include "kit/value.h"

class AdminBusinessSplit;
class AdminService;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
namespace kit {
class Chip;
}
namespace admin_groups {
class RowList;
class StatusPill;
}  // namespace admin_groups

namespace admin_business {
// "Draft" for an empty status, else the first letter upper-cased and "_" turned into blanks.
QString statusLabel(const QString &status);
// Verified green, in review blue, rejected the theme's error colour, anything else amber.
QColor statusColor(const QString &status);
// The colour made darker (light theme) or lighter (dark theme) until text in it reads on its own 12 %
// tint over the surface.
QColor legibleOnTint(const QColor &colour);
// An icon, a bold muted label 88 wide and a selectable value; a blank value reads "Not provided".
QWidget *detailRow(const QString &icon, const QString &label, const QString &value, QWidget *parent);
}  // namespace admin_business

// Where one business stands in its verification, read live, with the staff decision.
class BusinessKycPanel : public QWidget {
  Q_OBJECT
 public:
  explicit BusinessKycPanel(QWidget *parent = nullptr);
  ~BusinessKycPanel() override;
  void setBusinessId(const QString &businessId);
  QString businessId() const { return id; }
  VerificationLevel level() const { return chosenLevel; }
  QString stateText() const;
  QString levelText() const;  // empty without a level chip
  bool busy() const { return deciding; }
  // A text of the submission's private record ("phoneNumber", "contactEmail"); empty until it arrives.
  QString privateText(const QString &key) const;
  // Fetches the `index`-th document through the server and opens it with the system's viewer.
  kit::Task<void> openDocument(int index, QString path);
  // Where documents are written to be opened: a private folder of the user's unless a test sets one.
  static QString &documentFolder();

 signals:
  void privatePartChanged();

 private:
  void render();
  kit::Task<void> decide(bool approve);

  QString id;
  VerificationLevel chosenLevel = VerificationLevel::bronze;
  bool deciding = false;
  std::optional<kit::Map> profile;  // none until it arrives, and when it does not exist
  kit::Map privatePart, identity;
  std::optional<kit::Map> owner;
  bool ownerArrived = false;
  kit::Subscription profileSub, privateSub, identitySub, ownerSub;
  QVBoxLayout *column = nullptr;
  QWidget *content = nullptr;
};

class BusinessProfileDetail : public QFrame {
  Q_OBJECT
 public:
  explicit BusinessProfileDetail(QWidget *parent = nullptr);
  ~BusinessProfileDetail() override;
  void setProfile(const AdminBusinessProfile &profile);
  AdminBusinessProfile profile() const { return shown; }
  BusinessKycPanel *kycPanel() const { return kyc; }

 private:
  void render();
  kit::Task<void> review(QString outcome);

  std::unique_ptr<AdminService> admin;
  AdminBusinessProfile shown;
  QString running;  // the outcome under way
  QLabel *title;
  admin_groups::StatusPill *pill;
  QWidget *rows;
  BusinessKycPanel *kyc;
  QLabel *description;
  QWidget *buttons;
  QPushButton *reject, *verify;
};

class AdminBusinessProfilesScreen : public AdminConsolePage {
  Q_OBJECT
 public:
  explicit AdminBusinessProfilesScreen(QString initialStatus = QStringLiteral("all"), QString initialOwnerId = {},
                                       QWidget *parent = nullptr);
  ~AdminBusinessProfilesScreen() override;

  QList<AdminBusinessProfile> filtered() const;
  std::optional<AdminBusinessProfile> selectedProfile() const;
  QStringList categories() const;
  QString countsText() const;
  BusinessProfileDetail *detail() const { return detailPane; }
  void selectOwner(const QString &ownerId);

 private:
  void render();
  void renderContent();
  bool passes(const AdminBusinessProfile &p) const;

  std::unique_ptr<AdminService> admin;
  std::optional<QList<AdminBusinessProfile>> profiles;
  std::exception_ptr failure;
  kit::Subscription profilesSub;
  QString query;
  QString statusFilter;
  QString categoryFilter = QStringLiteral("all");
  QString selectedOwnerId;

  QLabel *countsLine;
  QLineEdit *search;
  QLabel *searchCount;
  QList<kit::Chip *> chips;
  QComboBox *categoryBox;
  AdminBusinessSplit *layoutArea;
  admin_groups::RowList *list;
  BusinessProfileDetail *detailPane;
};
