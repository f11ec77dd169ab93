#pragma once
// The group's page: its wall, picture, name, description and members, and where admins run it (names,
// pictures, roles, who may start calls, the invite link and join requests). The services check every
// role again; what this page hides from members is a convenience, not the protection.

#include <QString>
#include <QStringList>
#include <QWidget>

#include <exception>
#include <optional>

#include "app/people/user_model.h"
#include "app/chat/chat_service.h"
#include "kit/task.h"

class QVBoxLayout;

class GroupInfoScreen : public QWidget {
  Q_OBJECT
 public:
  GroupInfoScreen(QString chatId, QString groupName, QString groupDescription, QStringList participants,
                  QStringList admins, QWidget *parent = nullptr);

  // The page as its opener finds it: reads the chat once and pushes the page over `context`.
  static kit::Task<void> open(QWidget *context, QString chatId);

  bool viewerIsAdmin() const;
  const QList<UserModel> &loadedMembers() const { return members; }
  const QStringList &adminIds() const { return admins; }
  const QStringList &callAllowedIds() const { return callAllowed; }
  const GroupInviteInfo &invite() const { return inviteState; }
  QString groupName() const { return name; }

  // Member actions by their codes ("make_admin", "remove_admin", "allow_calls", "disallow_calls",
  // "remove"); what the row menus and sheets hand on.
  kit::Task<void> handleMemberAction(QString code, UserModel member);
  // The add-members dialog.
  kit::Task<void> showAddMemberDialog();

 private:
  void rebuild();
  QWidget *buildWall();
  QWidget *buildHeader();
  QWidget *buildDescriptionCard();
  QWidget *buildMuteCard();
  QWidget *buildInviteCard();
  QWidget *buildJoinRequestsCard();
  QWidget *buildMembersCard();  // group_members_card.cpp
  QWidget *buildMemberRow(const UserModel &member);
  void openMemberSheet(const UserModel &member);

  kit::Task<void> loadMembers();
  kit::Task<void> loadChat();
  kit::Task<void> loadInvite();
  kit::Task<void> loadJoinRequests();
  kit::Task<void> loadMuted();

  kit::Task<void> decideRequest(GroupJoinRequest request, bool approve);
  kit::Task<void> createOrEnableInvite();
  kit::Task<void> disableInvite();
  kit::Task<void> setNameHidden(bool hidden);
  void copyInvite(const QString &text);
  kit::Task<void> setNotificationsMuted(bool muted);
  kit::Task<void> showEditGroupNameDialog();
  kit::Task<void> showEditDescriptionDialog();
  kit::Task<void> pickGroupImage(bool wall);
  kit::Task<void> leave();
  void fail(const std::exception_ptr &error, const QString &sentence);

  ChatService service;
  QString chatId;
  QString name;
  QString description;
  QStringList participants;  // as the opener gave them; never updated
  QStringList admins;
  QStringList callAllowed;
  GroupInviteInfo inviteState;
  QList<UserModel> members;
  QList<GroupJoinRequest> joinRequests;
  bool membersLoading = true;
  std::exception_ptr membersError;
  bool joinRequestsLoading = false;
  std::exception_ptr joinRequestsError;  // an admin's failed load, shown in the card with a retry
  bool inviteBusy = false;
  bool muted = false;
  bool muteBusy = false;
  QString imageUrl;
  QString wallUrl;
  bool imageBusy = false;
  bool businessGroup = false;

  QVBoxLayout *outer = nullptr;
  QWidget *body = nullptr;
};
