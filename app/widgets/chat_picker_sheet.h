#pragma once
// The "send to a chat" picker: the user's chats, newest first, one to choose, and "Send".

#include <QString>
#include <QWidget>

#include <optional>

#include "kit/task.h"

class QListWidget;
class QPushButton;

struct PickedChat {
  QString chatId;
  QString title;
};

class ChatPickerSheet : public QWidget {
  Q_OBJECT
 public:
  explicit ChatPickerSheet(const QString &title, QWidget *parent = nullptr);

  // Shows the picker over `context`; none when it is closed without a choice.
  static kit::Task<std::optional<PickedChat>> pick(QWidget *context, QString title);

  QListWidget *list() const { return chats; }
  QPushButton *sendButton() const { return send; }

 private:
  kit::Task<void> load();

  QListWidget *chats;
  QPushButton *send;
};
