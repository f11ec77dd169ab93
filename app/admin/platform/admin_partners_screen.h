#pragma once
// The growth-partner desk: the programme's status and the roster on one tab, pending applications on
// the other; staff approve an application into a partner, decline one, add a partner by hand, copy a
// code or link, and send a partner the welcome e-mail. The create sheet finds the owner account and
// sends its user id.

#include <QList>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

#include "app/admin/admin_service.h"
#include "app/admin/console/admin_console_page.h"
#include "app/admin/platform/admin_partner_records.h"
#include "app/common/busy_button.h"
#include "kit/task.h"

class BusyButton;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTabBar;
class QVBoxLayout;
namespace kit {
class ProgressRing;
class Timer;
}

class AdminPartnersScreen : public AdminConsolePage {
  Q_OBJECT
 public:
  explicit AdminPartnersScreen(QWidget *parent = nullptr);

  // "loading", "error" or "loaded", per tab.
  QString rosterState() const { return rosterShown; }
  QString applicationsState() const { return applicationsShown; }
  QTabBar *tabs() const { return tabBar; }
  QPushButton *addButton() const { return addPartner; }
  // What the tab pages show, one line per card, parts joined by " | ".
  QStringList rosterLines() const;
  QStringList applicationLines() const;
  QWidget *rosterPage() const;
  QWidget *applicationsPage() const;

  // "₦123.45", "₦1.50", "₦5000", "₦0": no thousands separators, decimals only when not whole naira.
  static QString naira(qint64 kobo);
  static QString competingText(qint64 n);

  void reload();
  // Opens the create sheet, filled in from `from` when given; reloads after a create.
  void openCreateSheet(std::optional<PartnerApplication> from = std::nullopt);

 protected:
  void resizeEvent(QResizeEvent *event) override;

 private:
  kit::Task<void> loadRoster(int generation);
  kit::Task<void> loadApplications(int generation);
  kit::Task<void> openSheet(std::optional<PartnerApplication> from);
  kit::Task<void> decline(PartnerApplication application);
  void showRoster(const PartnerRoster &roster);
  void showApplications(const QList<PartnerApplication> &applications);
  // Loads one tab again after its failure, leaving the other as it is.
  QWidget *partnerCard(const Partner &partner);
  QWidget *applicationCard(const PartnerApplication &application);

  AdminService service;
  QTabBar *tabBar;
  QStackedWidget *tabPages;
  AdminConsoleStates *rosterTab;
  AdminConsoleStates *applicationsTab;
  QVBoxLayout *rosterColumn;
  QVBoxLayout *applicationsColumn;
  QPushButton *addPartner;
  QString rosterShown = QStringLiteral("loading");
  QString applicationsShown = QStringLiteral("loading");
  int generation = 0;
};

// The sheet that creates a partner; closes with true after a create.
class CreatePartnerSheet : public QWidget {
  Q_OBJECT
 public:
  explicit CreatePartnerSheet(std::optional<PartnerApplication> from = std::nullopt, QWidget *parent = nullptr);
  ~CreatePartnerSheet() override;

  // The forms of a phone number to search for, without repeats: as cleaned, then the other
  // international or local form.
  static QStringList phoneVariants(const QString &phone);

  QString titleText() const;
  QString type() const { return territoryType; }
  void setType(const QString &type);
  QLineEdit *nameField() const { return name; }
  QLineEdit *stateField() const { return state; }
  QLineEdit *lgaField() const { return lga; }
  QLineEdit *codeField() const { return code; }
  QLineEdit *ownerSearchField() const { return ownerSearch; }
  QPushButton *submitButton() const { return submit; }
  std::optional<AdminUserProfile> owner() const { return chosen; }
  bool ownerAutoMatched() const { return autoMatched; }
  bool isSearching() const { return searching; }
  QList<AdminUserProfile> ownerMatches() const { return matches; }
  QString noMatchText() const { return noMatch; }
  // The chosen owner's caption ("Paying into their account" or "Paying into").
  QString ownerCaption() const;
  void selectOwner(const AdminUserProfile &profile);
  void clearOwner();

 private:
  kit::Task<QList<AdminUserProfile>> searchOwner(QString query);
  kit::Task<void> resolveOwnerFromApplication(PartnerApplication application);
  void onOwnerSearchChanged(const QString &text);
  kit::Task<void> runSearch(QString query);
  kit::Task<void> createPartner();
  void showOwner();

  std::optional<PartnerApplication> application;
  QString territoryType = QStringLiteral("lga");
  QLabel *title;
  QPushButton *lgaSegment;
  QPushButton *stateSegment;
  QLineEdit *name;
  QLineEdit *state;
  QWidget *lgaBox;
  QLineEdit *lga;
  QLineEdit *code;
  QWidget *searchBox;
  QLineEdit *ownerSearch;
  kit::ProgressRing *searchSpinner;
  QLabel *noMatchNotice;
  QWidget *matchList;
  QVBoxLayout *matchRows;
  QWidget *chosenBox;
  QLabel *chosenCaption;
  QLabel *chosenName;
  QLabel *chosenContact;
  BusyButton *submit;
  kit::Timer *searchTimer;
  QString ownerUid;
  std::optional<AdminUserProfile> chosen;
  QList<AdminUserProfile> matches;
  QString noMatch;
  QString pendingQuery;
  bool searching = false;
  bool autoMatched = false;
  bool saving = false;
};
