#pragma once
// Stand-ins for the payment rails and banks: the hosted card checkout, the local bank that sends
// transfers to account numbers, and the payout rail that settles withdrawals a few seconds later.
// Their money reaches the ledger only here, each credit confirmed by its own reference.

#include <QString>

#include "cloud/local/api/api_context.h"
#include "cloud/local/store/store.h"

namespace cloud::local {
class Router;
}

namespace cloud::local::wallet {

// Pages for a browser (and plain form posts for tests), served when context.testRails says so; what
// they credit stays within its daily limit per wallet and is told to its log:
//   GET  /rails/checkout/{reference}            the hosted card checkout of a card funding
//   POST /rails/checkout/{reference}/pay        card=...
//   POST /rails/checkout/{reference}/otp        code=... (sent to the outbox for the OTP test card)
//   GET  /rails/bank                            the local bank
//   POST /rails/bank/send                       accountNumber=...&amount=...&senderName=...
void registerRailPages(Router &router, ApiContext &context);

// Test cards of the checkout page.
inline const QString cardSucceeds = QStringLiteral("4084084084084081");
inline const QString cardDeclined = QStringLiteral("4000000000000002");
inline const QString cardAsksCode = QStringLiteral("5060666666666666666");

// The account holder's name as the bank's name check gives it; empty when the check cannot confirm
// one (an unknown account, or the check not answering).
QString bankAccountHolder(ApiContext &context, const QString &bankCode, const QString &number);

// Settles a withdrawal on the payout rail after `delayMs` (in this process, if it still runs then).
void schedulePayout(Store *store, const QString &withdrawalId, qint64 delayMs);
// Settles it now if it is still processing: paid out, refused (the hold released), or held for review.
void settlePayout(Store &store, const QString &withdrawalId);
// Settles every processing withdrawal that is due (after a process that accepted it went away).
void settleDuePayouts(Store &store);

}  // namespace cloud::local::wallet
