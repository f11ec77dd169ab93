/*
 * Turns a stored chat map into a ChatModel, taking the last message time either as a timestamp or
 * as ISO text.
 */
#include "app/models/chat_model.h"

#include "kit/clock.h"

ChatModel ChatModel::fromMap(const QString &id, const kit::Map &map) {
  ChatModel chat;
  chat.id = id;
  for (const kit::Value &p : map["participants"].asList()) chat.participants << p.asString();
  chat.lastMessage = map["lastMessage"].asString();
  const kit::Value &time = map["lastMessageTime"];
  if (time.isTimestamp()) {
    chat.lastMessageTime = time.asDateTime();
  } else {
    const auto parsed = kit::parseIso(time.asString());
    // Text that does not parse is replaced by the current time.
    chat.lastMessageTime = parsed ? parsed->toLocalTime() : kit::Clock::now();
  }
  chat.lastMessageSenderId = map["lastMessageSenderId"].asString();
  // An absent boolean compares unequal to true and so gives false.
  chat.isGroup = map["isGroup"].optBool() == true;
  chat.groupName = map["groupName"].asString();
  const kit::Map counts = map["unreadCounts"].asMap();
  for (const QString &key : counts.keys()) chat.unreadCounts.insert(key, int(counts.value(key).asDouble()));
  return chat;
}
