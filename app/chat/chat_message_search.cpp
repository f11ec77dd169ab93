/*
 * Turns one search hit from the server into a ChatMessageHit; a timestamp that cannot be parsed
 * becomes the Unix epoch, so the hit is kept with an old date.
 */
#include "app/chat/chat_service.h"

#include "kit/clock.h"

ChatMessageHit ChatMessageHit::fromMap(const kit::Map &map) {
  ChatMessageHit hit;
  hit.chatId = map["chatId"].asString();
  hit.messageId = map["messageId"].asString();
  hit.isGroup = map["isGroup"].optBool() == true;
  hit.title = map["title"].asString();
  hit.otherUid = map["otherUid"].asString();
  const auto when = kit::parseIso(map["timestamp"].asString());
  hit.timestamp = when ? when->toLocalTime() : QDateTime::fromMSecsSinceEpoch(0).toLocalTime();
  hit.snippet = map["snippet"].asString();
  return hit;
}
