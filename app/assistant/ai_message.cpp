/*
 * Turns chat messages and conversations into JSON maps and back, and gives messages their time and
 * identity. A creation time of 0 milliseconds stands for "not stamped yet", and an empty id makes
 * key() derive one from the content. Saving writes that key as the id, so a message loaded again
 * keeps the identity it was saved under.
 */
#include "app/assistant/ai_message.h"

#include <QCryptographicHash>
#include <QRandomGenerator>

#include <cmath>

#include "kit/clock.h"

using namespace Qt::StringLiterals;

namespace ai_message_detail {

// A missing or unreadable time becomes the present moment, so callers get a usable time in either
// case.
QDateTime timeOf(const kit::Value &v) {
  if (v.isNull()) return kit::Clock::now();
  const std::optional<QDateTime> parsed = kit::parseIso(kesu_read::text(v));
  return parsed ? *parsed : kit::Clock::now();
}

}  // namespace ai_message_detail

using namespace ai_message_detail;

QDateTime AiMessage::createdAt() const {
  return createdAtMillis == 0 ? kit::Clock::now() : QDateTime::fromMSecsSinceEpoch(createdAtMillis);
}

// The first stamp wins: a message that already has a time comes back as an unchanged copy, so
// calling this again does no harm.
AiMessage AiMessage::withCreatedAt(const QDateTime &time) const {
  if (createdAtMillis != 0) return *this;
  AiMessage stamped = *this;
  stamped.createdAtMillis = time.toMSecsSinceEpoch();
  return stamped;
}

// The hash covers time, author and text, so the same message gives the same key each time. Two
// messages without an id that agree in all three share one key. The result is "h" and 20 hex
// digits; "u" or "a" keeps a question and an answer with equal text apart.
QString AiMessage::key() const {
  if (!id.isEmpty()) return id;
  QCryptographicHash hash(QCryptographicHash::Sha1);
  hash.addData(QByteArray::number(createdAtMillis));
  hash.addData(fromUser ? "u" : "a");
  hash.addData(text.toUtf8());
  return u"h"_s + QString::fromLatin1(hash.result().toHex().left(20));
}

// The time in base 36 comes first and a random part follows, so ids made within the same
// millisecond still differ in all likelihood. The random part is not padded, so the length varies.
QString AiMessage::newId() {
  return u"m"_s + QString::number(kit::Clock::now().toMSecsSinceEpoch(), 36) +
         QString::number(QRandomGenerator::global()->generate64() & 0xFFFFFFFFFFull, 36);
}

AiMessage AiMessage::fromJson(const kit::Map &json) {
  using namespace kesu_read;
  AiMessage m;
  m.text = kesu_read::text(json.value(u"text"_s));
  m.fromUser = flag(json.value(u"fromUser"_s));
  m.source = kesu_read::text(json.value(u"source"_s));
  m.failed = flag(json.value(u"failed"_s));
  m.mapUrl = kesu_read::text(json.value(u"mapUrl"_s));
  // QDateTime keeps milliseconds, so its count is already the floor of the stored time.
  m.createdAtMillis = timeOf(json.value(u"createdAt"_s)).toMSecsSinceEpoch();
  m.needsTopUp = flag(json.value(u"needsTopUp"_s));
  m.totalTokens = number(json.value(u"totalTokens"_s), "totalTokens", 0);
  m.outputTokens = number(json.value(u"outputTokens"_s), "outputTokens", 0);
  m.research = flag(json.value(u"research"_s));
  m.sources = kesu_read::textsOf(json.value(u"sources"_s), "sources");
  // Orders are appended one by one in their stored order.
  for (const kit::Map &o : objects(json.value(u"orders"_s), "orders")) m.orders << KesuOrder::fromJson(o);
  m.documents = KesuDocument::listFrom(json.value(u"documents"_s));
  m.id = kesu_read::text(json.value(u"id"_s));
  return m;
}

// The id is written through key(), which fixes a derived key for good. `welcomeMark` is not
// written.
kit::Map AiMessage::toJson() const {
  kit::List sourceList;
  for (const QString &s : sources) sourceList.push_back(s);
  kit::List orderList;
  for (const KesuOrder &o : orders) orderList.push_back(o.toJson());
  kit::List documentList;
  for (const KesuDocument &d : documents) documentList.push_back(d.toJson());
  return {{"text", text},
          {"fromUser", fromUser},
          {"source", source},
          {"failed", failed},
          {"mapUrl", mapUrl},
          {"createdAt", kit::isoUtc(createdAt())},
          {"needsTopUp", needsTopUp},
          {"totalTokens", totalTokens},
          {"outputTokens", outputTokens},
          {"research", research},
          {"sources", sourceList},
          {"orders", orderList},
          {"documents", documentList},
          {"id", key()}};
}

const AiMessage &AiMessage::welcome() {
  static const AiMessage message = [] {
    AiMessage m;
    m.text = u"Ask me anything. I can write, summarize, translate, explain, plan, brainstorm, help with learning, and "
             u"use your Talvik location when it matters."_s;
    m.welcomeMark = true;
    return m;
  }();
  return message;
}

AiConversation AiConversation::fromJson(const kit::Map &json) {
  AiConversation c;
  c.id = kesu_read::text(json.value(u"id"_s));
  c.title = kesu_read::text(json.value(u"title"_s), u"New chat"_s);
  // Anything but a list gives a conversation without messages, and entries that are not maps are
  // skipped, so one damaged entry does not cost the rest of the chat.
  const kit::Value &messages = json.value(u"messages"_s);
  if (messages.isList())
    for (const kit::Value &m : messages.toList())
      if (m.isMap()) c.messages << AiMessage::fromJson(m.toMap());
  c.updatedAt = timeOf(json.value(u"updatedAt"_s));
  return c;
}

kit::Map AiConversation::toJson() const {
  kit::List list;
  for (const AiMessage &m : messages) list.push_back(m.toJson());
  // An update time that was never set is invalid and could not be written as a date, so the
  // present moment takes its place.
  return {{"id", id}, {"title", title}, {"messages", list}, {"updatedAt", kit::isoUtc(updatedAt.isValid() ? updatedAt : kit::Clock::now())}};
}
