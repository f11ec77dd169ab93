/*
 * Reads a chat document into a ChatModel in one pass and throws at the first checked key of the
 * wrong type, so no half-filled model gets out. Texts and lists go through shared helpers that
 * treat null as empty. The kind, the business and customer ids and the ride flag are read without
 * that check.
 */
#include "app/chat/chat_model.h"

#include <cmath>

#include "kit/clock.h"
#include "kit/errors.h"

using namespace Qt::StringLiterals;

namespace {

// Being noreturn, it lets the callers go straight on to the typed read after their check.
[[noreturn]] void malformedChat(const QString &key) {
  throw kit::FormatError(u"Chat key %1 holds a value of the wrong type"_s.arg(key));
}

QString chatText(const kit::Map &map, const QString &key) {
  const kit::Value &v = map.value(key);
  if (v.isNull()) return {};
  if (!v.isString()) malformedChat(key);
  return v.toString();
}

// One entry that is not a string, null included, rejects the whole list rather than being skipped.
QStringList chatIdList(const kit::Map &map, const QString &key) {
  const kit::Value &v = map.value(key);
  QStringList out;
  if (v.isNull()) return out;
  if (!v.isList()) malformedChat(key);
  for (const kit::Value &entry : v.toList()) {
    if (!entry.isString()) malformedChat(key);
    out << entry.toString();
  }
  return out;
}

// Keys the model does not keep but that must still have their type.
void requireText(const kit::Map &map, const QString &key) { (void)chatText(map, key); }

}  // namespace

ChatModel ChatModel::fromMap(const QString &id, const kit::Map &map) {
  ChatModel chat;
  chat.id = id;
  chat.participants = chatIdList(map, u"participants"_s);
  const kit::Value &group = map.value(u"isGroup"_s);
  if (!group.isNull() && !group.isBool()) malformedChat(u"isGroup"_s);
  chat.isGroup = group.isBool() && group.toBool();
  chat.kind = map.value(u"kind"_s).asString();
  chat.businessId = map.value(u"businessId"_s).asString();
  chat.customerId = map.value(u"customerId"_s).asString();
  chat.rideOpen = map.value(u"rideOpen"_s).optBool() == true;
  chat.lastMessage = chatText(map, u"lastMessage"_s);
  const kit::Value &time = map.value(u"lastMessageTime"_s);
  // Takes a Firestore timestamp or ISO text. Anything else gives the current time, so unlike the
  // checked keys a bad time does not reject the chat.
  if (time.isTimestamp()) {
    chat.lastMessageTime = time.toTimestamp().toDateTime();
  } else {
    const auto parsed = kit::parseIso(time.asString());
    chat.lastMessageTime = parsed ? parsed->toLocalTime() : kit::Clock::now();
  }
  chat.lastMessageSenderId = chatText(map, u"lastMessageSenderId"_s);
  const kit::Value &legacyCount = map.value(u"unreadCount"_s);
  // Only its type is checked; the counts the model keeps come from `unreadCounts` below.
  if (!legacyCount.isNull() && !legacyCount.isInt()) malformedChat(u"unreadCount"_s);
  const kit::Value &counts = map.value(u"unreadCounts"_s);
  if (!counts.isNull()) {
    if (!counts.isMap()) malformedChat(u"unreadCounts"_s);
    for (const auto &entry : counts.toMap()) {
      const kit::Value &n = entry.value;
      if (n.isNull()) {
        chat.unreadCounts.insert(entry.key, 0);
      } else if (n.isInt()) {
        chat.unreadCounts.insert(entry.key, int(n.toInt()));
      } else if (n.isDouble() && std::isfinite(n.toDouble())) {
        // Fractions are cut toward zero, 2.9 to 2. NaN and infinity have no int value, so the
        // isfinite test sends them to the error.
        chat.unreadCounts.insert(entry.key, int(std::trunc(n.toDouble())));
      } else {
        malformedChat(u"unreadCounts"_s);
      }
    }
  }
  chat.groupName = chatText(map, u"groupName"_s);
  requireText(map, u"groupDescription"_s);
  chat.groupImage = chatText(map, u"groupImage"_s);
  chat.groupWallImage = chatText(map, u"groupWallImage"_s);
  requireText(map, u"createdBy"_s);
  chat.admins = chatIdList(map, u"admins"_s);
  chat.callAllowed = chatIdList(map, u"callAllowed"_s);
  // The pinned announcement is not kept in the model, but a mistyped part of it still rejects the
  // chat.
  for (const QString &key : {u"pinnedAnnouncementText"_s, u"pinnedAnnouncementMessageId"_s,
                             u"pinnedAnnouncementSenderId"_s, u"pinnedAnnouncementPinnedBy"_s,
                             u"pinnedAnnouncementPinnedAt"_s})
    requireText(map, key);
  return chat;
}
