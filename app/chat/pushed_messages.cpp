#include "app/chat/pushed_messages.h"

#include <QSet>

#include <algorithm>

#include "kit/clock.h"
#include "kit/json.h"
#include "kit/preferences.h"

namespace {

QDateTime timeOr(const kit::Value &value, const QDateTime &fallback) {
  const auto parsed = kit::parseIso(value.asString());
  return parsed ? parsed->toLocalTime() : fallback;
}

}  // namespace

std::optional<PushedMessage> PushedMessage::fromPush(const kit::Map &data) {
  if (data["type"].asString() != QLatin1String("chat_message")) return std::nullopt;
  const QString chatId = data["chatId"].asString();
  const QString messageId = data["messageId"].asString();
  const QString body = data["body"].asString().trimmed();
  if (chatId.isEmpty() || messageId.isEmpty() || body.isEmpty() || body == QLatin1String("New message"))
    return std::nullopt;
  const QDateTime now = kit::Clock::now();
  return PushedMessage{chatId, messageId, data["actorId"].asString(), data["title"].asString(), body,
                       timeOr(data["sentAt"], now), now};
}

std::optional<PushedMessage> PushedMessage::fromMap(const kit::Value &entry) {
  if (!entry.isMap()) return std::nullopt;
  const kit::Map &m = entry.toMap();
  const QString chatId = m["chatId"].asString();
  const QString messageId = m["messageId"].asString();
  if (chatId.isEmpty() || messageId.isEmpty()) return std::nullopt;
  const QDateTime now = kit::Clock::now();
  return PushedMessage{chatId, messageId, m["senderId"].asString(), m["senderName"].asString(), m["text"].asString(),
                       timeOr(m["sentAt"], now), timeOr(m["rememberedAt"], now)};
}

kit::Map PushedMessage::toMap() const {
  return {{"chatId", chatId},       {"messageId", messageId},        {"senderId", senderId},
          {"senderName", senderName}, {"text", text},                {"sentAt", kit::isoUtc(sentAt)},
          {"rememberedAt", kit::isoUtc(rememberedAt)}};
}

std::vector<PushedMessage> PushedMessages::readAll() {
  std::vector<PushedMessage> out;
  const QString stored = kit::Preferences::instance().getString(preferenceKey);
  if (stored.isEmpty()) return out;
  kit::Value list;
  try {
    list = kit::json::decode(stored);
  } catch (const std::exception &) {
    return out;
  }
  if (!list.isList()) return out;
  const QDateTime now = kit::Clock::now();
  for (const kit::Value &entry : list.toList()) {
    auto message = PushedMessage::fromMap(entry);
    if (message && message->rememberedAt.msecsTo(now) < lifetimeMs) out.push_back(std::move(*message));
  }
  return out;
}

kit::Task<void> PushedMessages::writeAll(std::vector<PushedMessage> entries) {
  if (entries.size() > size_t(maxEntries)) entries.erase(entries.begin(), entries.end() - maxEntries);
  kit::List list;
  for (const auto &e : entries) list.push_back(e.toMap());
  auto write = kit::Preferences::instance().setString(preferenceKey, kit::json::encodeToString(list));
  co_await write;
}

kit::Task<void> PushedMessages::remember(kit::Map data) {
  auto entry = PushedMessage::fromPush(data);
  if (!entry) co_return;
  auto entries = readAll();
  std::erase_if(entries, [&](const PushedMessage &e) { return e.messageId == entry->messageId; });
  entries.push_back(std::move(*entry));
  auto write = writeAll(std::move(entries));
  co_await write;
}

MessageModel PushedMessage::toModel() const {
  MessageModel model(messageId, senderId, text, sentAt);
  model.senderDisplayName = senderName;
  model.status = MessageStatus::delivered;
  return model;
}

kit::Task<std::vector<PushedMessage>> PushedMessages::forChat(QString chatId) {
  try {
    auto reread = kit::Preferences::instance().reload();
    co_await reread;
  } catch (...) {
    // The entries already known still answer.
  }
  std::vector<PushedMessage> found;
  for (PushedMessage &entry : readAll())
    if (entry.chatId == chatId) found.push_back(std::move(entry));
  co_return found;
}

QList<MessageModel> PushedMessages::mergeInto(const QList<MessageModel> &messages,
                                              const std::vector<PushedMessage> &entries) {
  if (entries.empty()) return messages;
  QSet<QString> known;
  for (const MessageModel &m : messages) known.insert(m.id);
  QList<MessageModel> merged = messages;
  bool added = false;
  for (const PushedMessage &entry : entries) {
    if (known.contains(entry.messageId)) continue;
    merged << entry.toModel();
    added = true;
  }
  if (!added) return messages;
  std::stable_sort(merged.begin(), merged.end(),
                   [](const MessageModel &a, const MessageModel &b) { return a.timestamp > b.timestamp; });
  return merged;
}

kit::Task<void> PushedMessages::forget(QStringList messageIds) {
  const QSet<QString> ids(messageIds.cbegin(), messageIds.cend());
  if (ids.isEmpty()) co_return;
  auto entries = readAll();
  const auto removed = std::erase_if(entries, [&](const PushedMessage &e) { return ids.contains(e.messageId); });
  if (removed == 0) co_return;
  auto write = writeAll(std::move(entries));
  co_await write;
}
