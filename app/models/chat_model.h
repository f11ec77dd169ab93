#pragma once
// One conversation as the chat lists read it from chats/{chatId}.

#include <QDateTime>
#include <QString>
#include <QStringList>

#include "kit/value.h"

class ChatModel {
 public:
  static ChatModel fromMap(const QString &id, const kit::Map &map);

  QString id;
  QStringList participants;
  QString lastMessage;
  QDateTime lastMessageTime;  // local time
  QString lastMessageSenderId;
  bool isGroup = false;
  QString groupName;
};
