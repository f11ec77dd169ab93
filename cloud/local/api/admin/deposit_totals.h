#pragma once
// The money that came into people's wallets over a window of West Africa days, from the wallet ledger's
// funding rows: totals by how it arrived and by which provider processed it, per day, week and month.

#include <QDateTime>

#include "cloud/local/store/store.h"
#include "kit/value.h"

namespace cloud::local::admin_deposits {

inline constexpr int longestWindowDays = 366;

// The reply of GET /api/admin/funding/deposits?days= for `days` (1 to longestWindowDays) ending on the
// West Africa day of `nowUtc`: {status, windowDays, totals, daily, weekly, monthly, recordsScanned,
// recordsSkipped}, the lists newest first and holding only periods with deposits.
kit::Map depositTotals(Store &store, int days, const QDateTime &nowUtc);

}  // namespace cloud::local::admin_deposits
