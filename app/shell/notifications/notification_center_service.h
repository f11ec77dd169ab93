#pragma once
// What is new for the user on the activity screen: the conversations with a message from someone else
// that the user has not seen there yet, and when the new followers were last seen. Kept on this device
// only, apart from the read state of the messages themselves.

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

#include "app/chat/chat_model.h"
#include "kit/task.h"

class NotificationCenterService {
 public:
  NotificationCenterService() = delete;

  static inline const QString seenPrefix = QStringLiteral("notif_seen_");
  static inline const QString followersSeenKey = QStringLiteral("notif_followers_seen_at");

  // The chats with a non-blank last message from someone else, newer than what was seen; newest first.
  static QList<ChatModel> unseenFrom(const QList<ChatModel> &chats, const QString &uid);
  static kit::Task<void> markSeen(ChatModel chat);
  static kit::Task<void> markAllSeen(QList<ChatModel> chats);
  static kit::Task<void> markFollowersSeen(QDateTime at);
  // None when missing, empty or unreadable.
  static std::optional<QDateTime> followersSeenAt();
};
