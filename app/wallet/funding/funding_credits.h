#pragma once
// Money added from outside (a card checkout, a bank transfer) as the ledger records it: the add-money
// screens confirm a credit by the record of its reference, never by a movement of the balance, and show
// money still clearing apart from the balance.

#include <QString>

#include "cloud/wallet_status.h"
#include "kit/value.h"

namespace funding_credits {

inline QString statusOf(const kit::Map &record) {
  const kit::Value s = record.value(QStringLiteral("status"));
  return s.isNull() ? QStringLiteral("pending") : s.asString().trimmed().toLower();
}
inline bool isSettled(const kit::Map &record) { return cloud::wallet_status::isCompleted(kit::Value(statusOf(record))); }
inline bool isClearing(const kit::Map &record) { return cloud::wallet_status::isInFlight(kit::Value(statusOf(record))); }
inline bool isFailed(const kit::Map &record) {
  const auto s = cloud::wallet_status::stateOf(statusOf(record));
  return s == cloud::wallet_status::State::failed || s == cloud::wallet_status::State::reversed;
}

// A credit of money added to the wallet (not a payment from another person).
inline bool isFunding(const kit::Map &record) {
  const kit::Value direction = record.value(QStringLiteral("direction"));
  if (!direction.isNull() && direction.asString() != QLatin1String("credit")) return false;
  const QString type = record.value(QStringLiteral("type")).asString();
  return type == QLatin1String("funding") || type == QLatin1String("wallet_funding");
}

// Funding that did not come through a card checkout: transfers to the permanent account.
// The channel is the server's word; the description is free text that carries the payer's name, so only
// the server's own card wording in it counts, never a "card" inside a name.
inline bool isBankTransferFunding(const kit::Map &record) {
  if (!isFunding(record)) return false;
  for (const char *key : {"channel", "method", "fundingMethod", "source"}) {
    const QString v = record.value(QString::fromLatin1(key)).asString().toLower();
    if (v.contains(QLatin1String("card"))) return false;
  }
  if (record.contains(QStringLiteral("channel"))) return true;
  const QString description = record.value(QStringLiteral("description")).asString().trimmed().toLower();
  return !description.startsWith(QLatin1String("card "));
}

inline qint64 amountKoboOf(const kit::Map &record) {
  const kit::Value v = record.value(QStringLiteral("amountKobo"));
  return v.isDouble() ? qint64(v.toDouble()) : v.asInt(0);
}

}  // namespace funding_credits
