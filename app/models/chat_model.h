#pragma once
// One conversation as the chat lists read it from chats/{chatId}.

#include <QDateTime>
#include <QHash>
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
  QHash<QString, int> unreadCounts;  // unread messages of each participant

  // The user's unread count here; 0 without an entry.
  int unreadFor(const QString &uid) const { return unreadCounts.value(uid, 0); }
};
