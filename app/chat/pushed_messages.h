#pragma once
// Chat messages known only from a notification, kept on this device for a short while so that a
// conversation opened from the notification can show the message before the database delivers it.

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

#include "app/chat/message_model.h"
#include "kit/task.h"
#include "kit/value.h"

struct PushedMessage {
  QString chatId;
  QString messageId;
  QString senderId;
  QString senderName;
  QString text;
  QDateTime sentAt;
  QDateTime rememberedAt;

  // A chat message's notification data, or none for any other data.
  static std::optional<PushedMessage> fromPush(const kit::Map &data);
  static std::optional<PushedMessage> fromMap(const kit::Value &entry);
  kit::Map toMap() const;
  // A text message known from the push only: status delivered.
  MessageModel toModel() const;
};

class PushedMessages {
 public:
  PushedMessages() = delete;

  static inline const QString preferenceKey = QStringLiteral("pushedMessages");
  static constexpr int maxEntries = 50;
  static constexpr qint64 lifetimeMs = 60 * 60 * 1000;

  // Keeps the notification's message when it is a chat message (replacing one with the same message
  // id); completes when the store is written. Other data is ignored.
  static kit::Task<void> remember(kit::Map data);
  // The chat's stored entries, in the order remembered, after re-reading the stored preferences.
  static kit::Task<std::vector<PushedMessage>> forChat(QString chatId);
  // The messages with the entries they do not hold yet added, newest first; unchanged when none is new.
  static QList<MessageModel> mergeInto(const QList<MessageModel> &messages, const std::vector<PushedMessage> &entries);
  // Drops the entries of these messages.
  static kit::Task<void> forget(QStringList messageIds);

 private:
  static std::vector<PushedMessage> readAll();
  static kit::Task<void> writeAll(std::vector<PushedMessage> entries);
};
