#pragma once
// Chat messages known only from a notification, kept on this device for a short while so that a
// conversation opened from the notification can show the message before the database delivers it.

#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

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

 private:
  static std::vector<PushedMessage> readAll();
  static kit::Task<void> writeAll(std::vector<PushedMessage> entries);
};
