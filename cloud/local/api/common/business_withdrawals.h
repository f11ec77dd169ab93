#pragma once
// Withdrawals from a business wallet to a bank, through the payout rail: the owner, or a manager the
// owner allows to withdraw (`canWithdraw` on their roster entry) within the daily limit they share
// with their spending. The request holds amount and fee on the business wallet and counts them in the
// member's day; the rail settles it later, posting business -> the payout provider it was sent through
// (+ system:fees) and the books' entries, or releasing the hold and the day's count when it refuses.

#include <QString>

#include "cloud/local/api/api_context.h"
#include "cloud/local/api/http_types.h"
#include "cloud/local/store/server_transaction.h"
#include "kit/value.h"

namespace cloud::local::business_withdrawals {

// GET /api/wallet/withdraw/quote with `businessId`.
Response quote(Store &store, const Request &r, const QString &businessId);
// POST /api/wallet/withdraw/request with `businessId`; the id of the new withdrawal goes to `started`.
Response request(ApiContext &context, const Request &r, const QString &businessId, QString &started);
// The rail's answer on walletWithdrawals/{withdrawalId} of a business, within `tx`: paid when
// `failure` is empty, refused with it otherwise. `providerNow` is the payout provider in force, for a
// withdrawal that does not name the one it was sent through.
void settle(ServerTransaction &tx, const QString &withdrawalId, const kit::Map &withdrawal, const QString &failure,
            const QString &providerNow);

}  // namespace cloud::local::business_withdrawals
