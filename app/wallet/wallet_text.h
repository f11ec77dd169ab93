#pragma once
// How the wallet screens write money, times and stored words.

#include <QDateTime>
#include <QLocale>
#include <QString>

#include <cmath>
#include <optional>

#include "app/wallet/naira_amounts.h"
#include "kit/clock.h"
#include "kit/value.h"

namespace wallettext {

inline const QLocale &usLocale() {
  static const QLocale locale(QLocale::English, QLocale::UnitedStates);
  return locale;
}

// "1,234.50": thousands separators and exactly two decimals.
inline QString grouped(double naira) { return usLocale().toString(naira, 'f', 2); }
// Every amount the wallet shows is written by naira::moneyText.
inline QString naira(double amount) { return naira::moneyText(amount); }
inline QString nairaOfKobo(qint64 kobo) { return naira::koboText(kobo); }
inline const QString masked = QStringLiteral("₦ ••••••");

// Whole kobo from a stored value: integers as they are, other numbers truncated, numeric text parsed.
inline qint64 koboOf(const kit::Value &v) {
  if (v.isInt()) return v.asInt();
  if (v.isDouble()) {
    const double d = v.asDouble();
    return std::isfinite(d) ? qint64(std::trunc(d)) : 0;
  }
  if (v.isString()) {
    bool ok = false;
    const QString text = v.asString().trimmed();
    const qint64 whole = text.toLongLong(&ok);
    if (ok) return whole;
    const double d = text.toDouble(&ok);
    return ok && std::isfinite(d) ? qint64(std::trunc(d)) : 0;
  }
  return 0;
}

// A stored time (ISO-8601 text or a database timestamp) in local time.
inline std::optional<QDateTime> timeOf(const kit::Value &v) {
  if (v.isTimestamp()) return v.asDateTime();
  if (v.isNull()) return std::nullopt;
  auto parsed = kit::parseIso(v.asString().trimmed());
  if (!parsed) return std::nullopt;
  return parsed->toLocalTime();
}

inline QString format(const QDateTime &t, const QString &pattern) { return usLocale().toString(t, pattern); }

// First character in upper case, the rest unchanged.
inline QString capitalised(QString text) {
  if (!text.isEmpty()) text[0] = text[0].toUpper();
  return text;
}

}  // namespace wallettext
