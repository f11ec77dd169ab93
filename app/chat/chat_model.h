#pragma once
// One conversation, chats/{chatId}, as the chat lists and the conversation read it.

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>

#include "kit/value.h"

class ChatModel {
 public:
  // Tolerant of absent keys, strict about mistyped ones: throws kit::FormatError for a document that the
  // chat lists skip (a key of the wrong type; null counts as absent).
  static ChatModel fromMap(const QString &id, const kit::Map &map);

  QString id;
  QStringList participants;
  QString lastMessage;
  QDateTime lastMessageTime;  // local time; the current time when absent or unreadable
  QString lastMessageSenderId;
  QHash<QString, int> unreadCounts;  // unread messages of each participant
  QString kind;  // "business", "ride", or empty for private and group chats
  QString businessId;
  QString customerId;
  bool rideOpen = false;
  bool isGroup = false;
  QString groupName;
  QString groupImage;
  QString groupWallImage;
  QStringList admins;
  QStringList callAllowed;  // members who may start group calls

  // The user's unread count here; 0 without an entry.
  int unreadFor(const QString &uid) const { return unreadCounts.value(uid, 0); }
  bool isBusinessChat() const { return kind == QLatin1String("business") && !businessId.isEmpty(); }
};
