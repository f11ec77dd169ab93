#pragma once
// Sweeps of payout subaccounts into a Flutterwave wallet that can pay anyone. Every sweep is a dry
// run first (what the subaccount holds now), then a move of exactly that amount under an idempotency
// key, so a retry or a second node never moves it twice. The scheduled sweep runs hourly on one node:
// balances between the floor and the auto-max move unattended (once per subaccount per day), larger
// ones are proposed to staff.

#include <QDateTime>
#include <QString>

#include "cloud/local/store/store.h"
#include "kit/value.h"

namespace cloud::local::providers {

// providerSettings/flutterwaveSweep, with the defaults of a cloud where staff never saved them.
struct SweepConfig {
  bool enabled = false;
  QString destinationBarterId;
  qint64 floorKobo = 50'000;
  qint64 autoMaxKobo = 5'000'000;
  QString updatedAt;
  static SweepConfig read(Store &store);
  kit::Map toMap() const;
};

// The most one transfer at the provider carries; a larger sweep is sent in several.
inline constexpr qint64 sweepChunkKobo = 50'000'000;

struct SweepRun {
  qint64 subaccounts = 0;
  qint64 swept = 0;
  qint64 movedKobo = 0;
  qint64 proposed = 0;
};
// One run of the scheduled sweep (and the pool count it reads); `now` decides the day.
SweepRun runScheduledSweep(Store &store, const QDateTime &now);

// Counts every payout subaccount now and keeps the count (providerCounts/...); returns the summary.
kit::Map countPool(Store &store);

}  // namespace cloud::local::providers
