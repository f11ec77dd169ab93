#pragma once
// The money that came into people's wallets over a window of West Africa days, from the wallet ledger's
// funding rows: totals by how it arrived and by which provider processed it, per day, week and month.
//
// The totals of each day are kept beside the ledger in depositDays/{yyyy-MM-dd}, written in the same
// commit as each funding row (which then names its `depositDay`). Rows from before the totals existed
// are added once by rebuildDepositDays(), a timed job; until it has finished the route sums the rows
// themselves. depositDays/_state says where that stands: absent, "counting" (rows recorded from then on
// are counted as they are written; the older ones are being added) or "built".

#include <QDateTime>
#include <QHash>

#include "cloud/local/store/server_transaction.h"
#include "cloud/local/store/store.h"
#include "kit/value.h"

namespace cloud::local::admin_deposits {

inline constexpr int longestWindowDays = 366;

// The reply of GET /api/admin/funding/deposits?days= for `days` (1 to longestWindowDays) ending on the
// West Africa day of `nowUtc`: {status, windowDays, totals, daily, weekly, monthly, recordsScanned,
// recordsSkipped}, the lists newest first and holding only periods with deposits.
kit::Map depositTotals(Store &store, int days, const QDateTime &nowUtc);
// The same answer from the funding rows themselves, every one decoded.
kit::Map depositTotalsFromLedger(Store &store, int days, const QDateTime &nowUtc);

// Within `tx`, before a walletTransactions row is written: counts a funding credit in its day's totals
// once they are kept, and names that day on the row. Rows of one transaction are counted through `days`,
// which holds what this transaction has written so far (and whether the totals are kept, under "").
void countFunding(ServerTransaction &tx, kit::Map &row, QHash<QString, kit::Map> &days);

// Adds the funding rows recorded before the totals were kept, once; does nothing when that is done.
// Returns whether the totals are complete. Safe to run on several nodes at once.
bool rebuildDepositDays(Store &store);

}  // namespace cloud::local::admin_deposits
