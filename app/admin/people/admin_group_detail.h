#pragma once
// The group oversight page's detail pane: one group's facts, its join request queue and requests, and
// its members with every change staff make to a group, each through the server.

#include <QFrame>
#include <QList>
#include <QPointer>

#include <exception>
#include <memory>
#include <optional>

#include "app/admin/people/admin_group_records.h"
#include "kit/task.h"
#include "kit/value.h"

class AdminService;
class QLabel;
class QMenu;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;
class BusyButton;

namespace admin_groups {
class DetailTile;
class RowList;
class StatusPill;
}  // namespace admin_groups

// The members as the server reports them, and the changes made through it.
class GroupModerationPanel : public QFrame {
  Q_OBJECT
 public:
  GroupModerationPanel(QString groupId, AdminService *service, QWidget *parent = nullptr);
  ~GroupModerationPanel() override;

  QString groupId() const { return id; }
  bool isBusy() const { return busy; }
  // The menu of the member in `row` (the caller owns it): its entries start that member's change.
  QMenu *memberMenu(int row);
  // Starts a change from the header: the rename, or the invite switch.
  void rename();
  void toggleInvite();
  void reload();

 private:
  kit::Task<void> load();
  kit::Task<void> apply(QString title, QString text, kit::Map changes, bool renaming);
  void showMembers();
  void setBusy(bool on);

  QString id;
  AdminService *admin;
  int loads = 0;
  std::optional<AdminGroupMembers> members;
  std::exception_ptr failure;
  bool busy = false;
  QStackedWidget *states;
  QWidget *loadingView;
  QWidget *errorHolder;
  QWidget *errorView = nullptr;
  QLabel *heading;
  QPushButton *renameButton;
  QPushButton *inviteButton;
  admin_groups::RowList *list;
};

class GroupDetail : public QFrame {
  Q_OBJECT
 public:
  explicit GroupDetail(QWidget *parent = nullptr);
  ~GroupDetail() override;

  void setGroup(const AdminGroupRecord &group, const QList<AdminGroupJoinRequestRecord> &requests);
  const AdminGroupRecord &group() const { return shown; }
  GroupModerationPanel *moderationPanel() const { return panel; }
  // Asks for the admin note and switches the group's invite off with it.
  void disableInvite();

 private:
  kit::Task<void> runDisable();
  void render();

  std::unique_ptr<AdminService> admin;
  AdminGroupRecord shown;
  QList<AdminGroupJoinRequestRecord> groupRequests;
  bool busy = false;
  QLabel *nameLabel;
  QLabel *idLabel;
  admin_groups::StatusPill *invitePill;
  QLabel *description;
  QWidget *summaryChips;
  QList<admin_groups::StatusPill *> summary;
  QList<admin_groups::DetailTile *> tiles;
  QWidget *grid;
  QVBoxLayout *panelSlot;
  QPointer<GroupModerationPanel> panel;
  BusyButton *disableButton;
  admin_groups::RowList *requestList;
  QLabel *noRequests;

  void resizeEvent(QResizeEvent *event) override;
  void layoutGrid();
};
