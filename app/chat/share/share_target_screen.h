#pragma once
// The page on which a share from outside the app goes to a person: a summary of what is shared, an
// optional message, recent one-to-one chats or a people search; a tap sends it all into that chat.

#include <QWidget>

#include <functional>
#include <optional>

#include "app/people/user_model.h"
#include "app/chat/chat_service.h"
#include "app/chat/share/incoming_share_service.h"
#include "kit/clock.h"
#include "kit/stream.h"
#include "kit/task.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;

// How each kind of shared content is sent into a chat.
struct ShareTargetSenders {
  std::function<kit::Task<void>(QString chatId, QByteArray bytes)> image;
  std::function<kit::Task<void>(QString chatId, QByteArray bytes, QString contentType, QString extension)> video;
  std::function<kit::Task<void>(QString chatId, QByteArray bytes, QString contentType, QString extension, QString label)> audio;
  std::function<kit::Task<void>(QString chatId, QByteArray bytes, QString contentType, QString extension, QString fileName)> document;
  std::function<kit::Task<void>(QString chatId, QString text)> text;

  // Each through the chat service's own send.
  static ShareTargetSenders ofChatService();
};

class ShareTargetScreen : public QWidget {
  Q_OBJECT
 public:
  ShareTargetScreen(IncomingShare share, ShareTargetSenders senders, QWidget *parent = nullptr);

  QLabel *headline() const { return headlineLabel; }
  QLabel *sharedText() const { return textLabel; }
  QLabel *droppedLine() const { return droppedLabel; }
  QLineEdit *messageField() const { return message; }
  QLineEdit *searchField() const { return search; }
  QListWidget *list() const { return rows; }
  QLabel *listState() const { return stateLabel; }  // "Loading chats...", "No chats yet", ...
  bool sending() const { return isSending; }

  // Sends everything into the person's one-to-one chat, then opens it in place of this page.
  kit::Task<void> shareWith(UserModel person);
  // The files one after another, then the text.
  kit::Task<void> sendInto(QString chatId);

 private:
  void showRecent();
  void showResults();
  void queryChanged();

  IncomingShare share;
  ShareTargetSenders senders;
  ChatService chatService;
  QLabel *headlineLabel = nullptr;
  QLabel *textLabel = nullptr;
  QLabel *droppedLabel = nullptr;
  QLineEdit *message = nullptr;
  QLineEdit *search = nullptr;
  QProgressBar *busy = nullptr;
  QListWidget *rows = nullptr;
  QLabel *stateLabel = nullptr;
  kit::Timer searchTimer;
  kit::Subscription chats;
  kit::Subscription people;
  std::optional<QList<ChatModel>> recent;
  QHash<QString, UserModel> known;
  QList<UserModel> results;
  QString query;
  bool searching = false;
  bool isSending = false;
};

// Opens the share page over the signed-in home for each share that arrives: one held from before
// sign-in as soon as the home starts, later ones when they arrive (a drop, a file named to the running
// app) or when the app comes back to the foreground. Lives as long as `home`.
class ShareTargetOpener : public QObject {
  Q_OBJECT
 public:
  explicit ShareTargetOpener(QWidget *home);

 private:
  kit::Task<void> openPending();
  QWidget *home = nullptr;
  bool looking = false;
};
