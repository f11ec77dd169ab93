#pragma once
// The one "which chat should this go to?" of the app: the user's chats, live, newest first (a recent
// strip, then people and groups), a search, a choice and "Send". It only chooses; the caller sends.

#include <QHash>
#include <QString>
#include <QWidget>

#include <map>
#include <optional>

#include "app/chat/chat_model.h"
#include "app/people/user_model.h"
#include "app/chat/chat_service.h"
#include "kit/stream.h"
#include "kit/task.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;

struct PickedChat {
  QString chatId;
  QString title;  // as the sheet showed it when it was chosen
  ChatModel chat;
};

class ChatPickerSheet : public QWidget {
  Q_OBJECT
 public:
  explicit ChatPickerSheet(const QString &title, QWidget *parent = nullptr);

  // Shows the picker over `context`; none when it is closed without "Send".
  static kit::Task<std::optional<PickedChat>> pick(QWidget *context, QString title);

  // What a test reads and does: the titles of the People and Groups rows in order, choosing a chat.
  QStringList rowTitles() const;
  void choose(const QString &chatId);
  QPushButton *sendButton() const { return send; }
  QString confirmation() const;

 private:
  void onChats(const QList<ChatModel> &list);
  QString titleOf(const ChatModel &chat);
  QString photoOf(const ChatModel &chat) const;
  QString otherUid(const ChatModel &chat) const;
  void watch(const QString &uid);
  void rebuild();
  void rebuildOnce();
  void showChoice();

  ChatService service;
  kit::Subscription chatsSub;
  std::optional<QList<ChatModel>> chats;
  QHash<QString, std::optional<UserModel>> people;
  std::map<QString, kit::Subscription> watches;
  QString query;
  std::optional<PickedChat> chosen;

  QLineEdit *search;
  QToolButton *clear;
  QVBoxLayout *listLayout;
  QWidget *list = nullptr;
  QWidget *bar;
  QLabel *sentence;
  QPushButton *send;
  bool rebuilding = false, rebuildAgain = false;
};
