/*
 * Compares the last message of a chat with a time kept in the local preferences to decide whether
 * the chat is new to the user. Marking writes that time, and the next call of the filter reads it
 * back, so a caller has to filter again after marking.
 */
#include "app/shell/notifications/notification_center_service.h"

#include <algorithm>

#include "kit/clock.h"
#include "kit/preferences.h"

namespace {

std::optional<QDateTime> storedTime(const QString &key) {
  const QString text = kit::Preferences::instance().getString(key);
  if (text.isEmpty()) return std::nullopt;
  return kit::parseIso(text);
}

}  // namespace

QList<ChatModel> NotificationCenterService::unseenFrom(const QList<ChatModel> &chats, const QString &uid) {
  QList<ChatModel> unseen;
  for (const ChatModel &chat : chats) {
    if (chat.lastMessage.trimmed().isEmpty() || chat.lastMessageSenderId == uid) continue;
    const auto seen = storedTime(seenPrefix + chat.id);
    // Equal times count as seen: with 10:00 stored, a last message of 10:00 is skipped and one of
    // 10:01 is listed.
    if (seen && *seen >= chat.lastMessageTime) continue;
    unseen << chat;
  }
  std::stable_sort(unseen.begin(), unseen.end(),
                   [](const ChatModel &a, const ChatModel &b) { return a.lastMessageTime > b.lastMessageTime; });
  return unseen;
}

kit::Task<void> NotificationCenterService::markSeen(ChatModel chat) {
  // The message's own time is stored, not the current one, so a message that arrives during the
  // write is still newer.
  auto write = kit::Preferences::instance().setString(seenPrefix + chat.id, kit::isoUtc(chat.lastMessageTime));
  co_await write;
}

kit::Task<void> NotificationCenterService::markAllSeen(QList<ChatModel> chats) {
  for (const ChatModel &chat : chats) {
    // The marks are written one after another, so a write that throws leaves the chats after it
    // unmarked.
    auto mark = markSeen(chat);
    co_await mark;
  }
}

kit::Task<void> NotificationCenterService::markFollowersSeen(QDateTime at) {
  auto write = kit::Preferences::instance().setString(followersSeenKey, kit::isoUtc(at));
  co_await write;
}

std::optional<QDateTime> NotificationCenterService::followersSeenAt() { return storedTime(followersSeenKey); }
