#pragma once
// The people of one business. The owner (the signed-in user whose id is the business id) sees the plan's
// seats, adds members, changes roles and limits, removes members or cancels invitations and opens the
// plans; any other member sees the same list and can leave. Reads are live; every change goes through
// the team routes, one at a time, and the list follows what the server writes.

#include <QList>
#include <QWidget>

#include <functional>
#include <optional>

#include "app/business/business_team_service.h"
#include "app/people/user_model.h"
#include "kit/stream.h"
#include "kit/task.h"

namespace kit {
class Timer;
}
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

// What the role sheet decided, before it is sent: only the parts that change.
struct TeamRoleChange {
  std::optional<BusinessRole> role;       // set when it differs from the entry's
  std::optional<bool> canWithdraw;        // set when Manager is chosen and the switch moved
  std::optional<qint64> dailyLimitKobo;   // set when a usable limit was typed
  BusinessRole chosen = BusinessRole::staff;
  bool switchValue = false;

  bool isEmpty() const { return !role && !canWithdraw && !dailyLimitKobo; }
  // "{name}: now staff, no longer withdraws, daily limit ₦5000."
  QString sentenceFor(const QString &name) const;
  // The limit field's text as kobo: none for an empty text, a negative or unreadable number.
  static std::optional<qint64> limitFrom(const QString &text);
  static TeamRoleChange of(const BusinessMember &entry, BusinessRole chosen, bool switchValue, const QString &limitText);
};

class BusinessTeamScreen : public QWidget {
  Q_OBJECT
 public:
  BusinessTeamScreen(QString businessId, QString businessName, QWidget *parent = nullptr);

  bool isOwnerView() const;
  bool isBusy() const { return busy; }
  const QList<BusinessMember> &team() const { return members; }
  const BusinessPlan &plan() const { return shownPlan; }
  // Active entries; the owner counts even before their own entry exists.
  int usedSeats() const;
  QString seatsLine() const;
  QString planPill() const;        // empty outside the owner view
  QString planButtonText() const;  // "Renew Gold", "See plans", "Manage plan"

  // The owner's and the member's actions, as the buttons and menus run them.
  void addMember();
  void openPlans();
  void changeRole(const BusinessMember &entry);
  void remove(const BusinessMember &entry);
  void leave();
  // Runs one change at a time: ignored while another runs; says `success` or the failure's text.
  void run(std::function<kit::Task<kit::Map>()> request, QString success, std::function<void()> after = {});

 private:
  void render();
  kit::Task<void> addSteps();
  kit::Task<void> changeRoleSteps(BusinessMember entry);
  kit::Task<void> removeSteps(BusinessMember entry);
  kit::Task<void> leaveSteps();
  kit::Task<void> openPlansSteps();
  kit::Task<void> runSteps(std::function<kit::Task<kit::Map>()> request, QString success, std::function<void()> after);
  QWidget *memberRow(const BusinessMember &entry);

  BusinessTeamService service;
  QString businessId;
  QString businessName;
  QList<BusinessMember> members;
  BusinessPlan shownPlan;
  bool teamArrived = false;
  bool busy = false;
  QProgressBar *busyBar;
  QStackedWidget *pages;
  QLabel *seats;
  QLabel *pill;
  QVBoxLayout *rows;
  QVBoxLayout *actions;
  QWidget *roleBox;
  kit::Subscription teamSub, planSub;
};

// Finding the person to invite: a search by name, user name or phone, then the role. Closes with a map
// {uid, displayName, role} or with nothing.
class AddTeamMemberScreen : public QWidget {
  Q_OBJECT
 public:
  explicit AddTeamMemberScreen(QString businessId, QWidget *parent = nullptr);
  ~AddTeamMemberScreen() override;

  QLineEdit *searchField() const { return field; }
  const QList<UserModel> &results() const { return found; }
  bool isSearching() const { return searching; }
  QString emptyText() const;  // shown, or empty
  void select(const UserModel &user);
  void clearSelection();
  void chooseRole(BusinessRole role);
  void sendInvite();

 private:
  void textChanged();
  kit::Task<void> search(QString text);
  void render();

  QString businessId;
  QLineEdit *field;
  kit::Timer *pending;  // the next search, 280 ms after the last key
  QList<UserModel> found;
  bool searching = false;
  std::optional<UserModel> selected;
  BusinessRole role = BusinessRole::staff;
  QWidget *spinner;
  QVBoxLayout *list;
};
