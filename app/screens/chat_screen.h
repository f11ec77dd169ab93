#pragma once
// The conversation screen. While it is open, openChatId() holds its chat id, so code that would open the
// same conversation again can tell it is already on screen.

#include <QWidget>

#include <optional>

#include "app/models/user_model.h"

class PageHeader;

class ChatScreen : public QWidget {
  Q_OBJECT
 public:
  // `otherUser`: the other party; for a group a stand-in whose id is the chat id, whose name is the
  // group's and whose e-mail carries the member line.
  ChatScreen(QString chatId, UserModel otherUser, bool isGroup, bool openedFromCall = false,
             std::optional<QString> jumpToMessageId = std::nullopt, QWidget *parent = nullptr);
  ~ChatScreen() override;

  // The chat id of the conversation screen currently open; none while none is.
  static std::optional<QString> openChatId();

  const QString &chatId() const { return chat; }
  const UserModel &otherUser() const { return other; }
  bool isGroup() const { return group; }
  bool openedFromCall() const { return fromCall; }
  const std::optional<QString> &jumpToMessageId() const { return jumpTo; }
  QString title() const;
  QString subtitle() const;

 private:
  QString chat;
  UserModel other;
  bool group;
  bool fromCall;
  std::optional<QString> jumpTo;
  PageHeader *header;
};
