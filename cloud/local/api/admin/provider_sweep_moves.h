#pragma once
// The one movement of a sweep, shared by the scheduled and the manual sweep.

#include <QString>

#include "cloud/local/store/server_transaction.h"

namespace cloud::local::providers {

// Moves exactly `amountKobo` from the subaccount `reference` to the Flutterwave wallet `barterId` in
// `tx`: the ledger entry and the flutterwaveSweeps/{recordId} record (with `key`, the idempotency key
// it was made under). Returns the number of transfers it took.
qint64 postSweep(ServerTransaction &tx, const QString &reference, const QString &barterId, qint64 amountKobo,
                 const QString &recordId, const QString &requestedBy, const QString &key, const QString &at);

}  // namespace cloud::local::providers
