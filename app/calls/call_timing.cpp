/*
 * Reads call times and picks the moment a call's timer counts from, trying stored fields in order
 * of preference.
 */
#include "app/calls/call_timing.h"

std::optional<QDateTime> parseCallTime(const kit::Value &value) {
  if (value.isNull()) return std::nullopt;
  if (value.isTimestamp()) return value.asTimestamp()->toDateTime();
  const QString text = value.isString() ? value.asString().trimmed() : QString();
  if (text.isEmpty()) return std::nullopt;
  QDateTime parsed = QDateTime::fromString(text, Qt::ISODateWithMs);
  if (!parsed.isValid()) parsed = QDateTime::fromString(text, Qt::ISODate);
  if (!parsed.isValid()) return std::nullopt;
  // Text with an offset is converted: 10:00Z becomes 12:00 on a device at UTC+2. Text without one
  // is already read as local.
  return parsed.toLocalTime();
}

std::optional<QDateTime> callDurationStartFrom(const std::optional<kit::Map> &data, const QDateTime &now,
                                               const std::optional<QDateTime> &shown) {
  if (!data) return std::nullopt;
  const QString status = data->value(QStringLiteral("status")).asString();
  std::optional<QDateTime> found;
  if (status == QLatin1String("answered")) {
    // A missing or unreadable field falls through to the next.
    for (const char *key : {"answeredAtServer", "answeredAt", "lastAnsweredAt", "createdAt"}) {
      found = parseCallTime(data->value(QString::fromLatin1(key)));
      if (found) break;
    }
  } else if (data->value(QStringLiteral("isGroup")).optBool() == std::optional<bool>(true) && status == QLatin1String("started")) {
    found = parseCallTime(data->value(QStringLiteral("createdAt")));
  }
  if (!found) return std::nullopt;
  // With now at 12:00:00, 12:00:05 is still returned as found; 12:00:06 is replaced.
  if (*found > now.addSecs(5)) return shown ? *shown : now;
  return found;
}
