#pragma once
// The in-chat search of a group: at least two typed characters search the chat's newest messages;
// choosing a hit closes the page with that message's id. A failed search says so and offers a retry.

#include <QList>
#include <QString>
#include <QWidget>

#include "app/chat/message_model.h"
#include "app/chat/chat_service.h"
#include "kit/task.h"

class QLineEdit;
class QListWidget;
class QStackedWidget;

// "Photo", "Video", ..., "Message" for text or no type.
QString messageSearchTypeLabel(std::optional<MessageType> type);
// A location's preview text, else the trimmed text, else the type's label.
QString messageSearchPreviewText(const MessageModel &message);

class MessageSearchPage : public QWidget {
  Q_OBJECT
 public:
  MessageSearchPage(QString chatId, ChatService chatService, QWidget *parent = nullptr);

  // Opens the page over `context`; the chosen message id, or none.
  static kit::Task<std::optional<QString>> open(QWidget *context, QString chatId);

  QLineEdit *field() const { return query; }
  QString state() const;  // "hint", "searching", "empty", "error", "list"
  QStringList resultTitles() const;
  void choose(int row);
  void retry();

 private:
  void onQueryChanged();
  kit::Task<void> search(QString q, int generation);

  QString chat;
  ChatService chats;
  QLineEdit *query;
  QStackedWidget *pages;
  QWidget *hint;
  QWidget *searching;
  QWidget *empty;
  QWidget *failed = nullptr;
  QListWidget *results;
  QList<MessageModel> found;
  int generation = 0;
};
