#pragma once
// How the accounts' engines write a user's fields into their columns and read them back.

#include <QDateTime>
#include <QString>
#include <QStringList>

#include "cloud/local/api/json_body.h"
#include "kit/value.h"

namespace cloud::local::account_rows {

inline QString providersText(const QStringList &ids) { return ids.join(QLatin1Char(',')); }
inline QStringList providersFrom(const QString &text) { return text.split(QLatin1Char(','), Qt::SkipEmptyParts); }

inline qint64 toMs(const QDateTime &t) { return t.isValid() ? t.toMSecsSinceEpoch() : 0; }
inline QDateTime fromMs(qint64 ms) { return ms ? QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC) : QDateTime(); }

inline QString claimsText(const kit::Map &claims) { return QString::fromUtf8(encodeJson(claims)); }
inline kit::Map claimsFrom(const QString &text) {
  if (text.isEmpty()) return {};
  try {
    return decodeJson(text.toUtf8()).asMap();
  } catch (const std::exception &) {
    return {};
  }
}

// The columns a user is read from, in this order, by both engines.
inline constexpr const char *userColumns =
    "uid, email, email_verified, display_name, photo_url, phone_number, providers, created_at, last_sign_in_at, "
    "disabled, custom_claims";

}  // namespace cloud::local::account_rows
