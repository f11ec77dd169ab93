#pragma once
// The activity screen: new followers and every conversation with a message from someone else that the
// user has not seen here yet, newest first.

#include <QWidget>

#include <optional>

#include "app/chat/chat_model.h"
#include "app/people/user_model.h"
#include "app/chat/chat_service.h"
#include "kit/stream.h"

class QLabel;
class QListView;
class QPushButton;
class QStackedWidget;
class ActivityModel;

class NotificationsScreen : public QWidget {
  Q_OBJECT
 public:
  explicit NotificationsScreen(QWidget *parent = nullptr);
  ~NotificationsScreen() override;

  QListView *activityList() const { return list; }

 private:
  void recompute();
  void openRow(int row);
  kit::Task<void> open(ChatModel chat, std::optional<UserModel> person);
  kit::Task<void> markAll();

  ChatService chatService;
  kit::Subscription chatsSubscription;
  std::optional<QList<ChatModel>> latestChats;
  QList<ChatModel> shown;
  bool followersCardShows = false;
  bool invitesPending = false;

  QStackedWidget *pages = nullptr;
  QLabel *header = nullptr;
  QPushButton *markAllButton = nullptr;
  QListView *list = nullptr;
  ActivityModel *model = nullptr;
};
