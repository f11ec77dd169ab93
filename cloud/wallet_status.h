#pragma once
// The one status vocabulary of a wallet ledger row (`walletTransactions`), shared by the server that
// writes the rows and every screen that reads them. A row is written with one of the five words below;
// words that older rows carry for the same states ("successful", "success", "credited", "refunded", ...)
// are read as those states, never written again.

#include <QString>

#include "kit/value.h"

namespace cloud::wallet_status {

inline const QString pending = QStringLiteral("pending");
inline const QString processing = QStringLiteral("processing");
inline const QString completed = QStringLiteral("completed");
inline const QString failed = QStringLiteral("failed");
inline const QString reversed = QStringLiteral("reversed");

enum class State { pending, processing, completed, failed, reversed, other };

inline State stateOf(const QString &word) {
  const QString w = word.trimmed().toLower();
  if (w == completed || w == QLatin1String("successful") || w == QLatin1String("success") ||
      w == QLatin1String("credited") || w == QLatin1String("processed"))
    return State::completed;
  if (w == pending || w == QLatin1String("received")) return State::pending;
  if (w == processing) return State::processing;
  if (w == failed) return State::failed;
  if (w == reversed || w == QLatin1String("refunded") || w == QLatin1String("withdrawal_refund")) return State::reversed;
  return State::other;
}

inline State stateOf(const kit::Value &status) { return status.isString() ? stateOf(status.toString()) : State::other; }

// Settled: the money moved.
inline bool isCompleted(const kit::Value &status) { return stateOf(status) == State::completed; }
// On its way: neither settled nor given up.
inline bool isInFlight(const kit::Value &status) {
  const State s = stateOf(status);
  return s == State::pending || s == State::processing;
}

}  // namespace cloud::wallet_status
