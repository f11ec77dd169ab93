#pragma once
// The two app-bar buttons of the inbox and the feed: the signed-in user's avatar, and the bell whose
// badge counts conversations with unseen activity plus pending business-team invitations.

#include <QWidget>

#include <functional>
#include <optional>

#include "app/chat/chat_model.h"
#include "app/people/user_model.h"
#include "app/chat/chat_service.h"
#include "kit/stream.h"

class QLabel;
class QToolButton;

class HomeProfileAction : public QWidget {
  Q_OBJECT
 public:
  explicit HomeProfileAction(std::function<void()> onTap, QWidget *parent = nullptr);
  QToolButton *button() const { return tapTarget; }

 private:
  void show(const UserModel &user);
  std::function<void()> onTap;
  QToolButton *tapTarget;
  kit::Subscription userSub;
};

class HomeNotificationsAction : public QWidget {
  Q_OBJECT
 public:
  HomeNotificationsAction(ChatService service, std::function<void()> onTap, QWidget *parent = nullptr);

  // Stands in a count of pending invitations for the team's own (tests); an empty one restores it.
  static void setPendingInvitesSource(std::function<kit::Stream<int>()> source);

  int count() const { return invites + unseen; }
  QString badgeText() const;  // empty without a badge
  QToolButton *button() const { return bell; }
  // Works the unseen count out again (the notifications page moves the seen times).
  void recount();

 private:
  void refresh();
  ChatService service;
  QToolButton *bell;
  QLabel *badge;
  kit::Subscription chatsSub, invitesSub;
  std::optional<QList<ChatModel>> chats;
  int invites = 0;
  int unseen = 0;
};
