#pragma once
// Stand-ins for the payment rails and banks: the hosted card checkout, the local bank that sends
// transfers to account numbers, and the payout rail that settles withdrawals a few seconds later.
// Their money reaches the ledger only here, each credit confirmed by its own reference.

#include <QString>

#include "cloud/local/api/api_context.h"
#include "cloud/local/api/http_types.h"
#include "cloud/local/store/server_transaction.h"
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

// Every credit of a test rail (the card checkout, the bank, the one-time accounts it pays into, the
// payment link, the counter's card processor) counts against one daily limit per wallet and is told
// to the rails' log. A business wallet's tally is businessTally(its id).
inline const QString limitReached =
    QStringLiteral("This account has received all the test money it may have today. Nothing was taken.");
inline QString businessTally(const QString &businessId) { return QStringLiteral("business_") + businessId; }

// A wallet's tally of the day, read in `tx` before its other writes: whether an amount still fits, and
// counting it once the credit is sure.
class RailTally {
 public:
  RailTally(const TestRails &rails, ServerTransaction &tx, const QString &wallet);
  bool fits(qint64 amount) const;
  void take(ServerTransaction &tx, qint64 amount);

 private:
  qint64 limit;
  QString path, day;
  qint64 had = 0;
};
// Reads, checks and counts at once; false (nothing counted) when the amount does not fit.
bool takeFromDailyLimit(const TestRails &rails, ServerTransaction &tx, const QString &wallet, qint64 amount);
// "test rail {rail} credited {amount} kobo to {wallet} (reference ...) for {peer}"
void logCredit(const TestRails &rails, const Request &r, const QString &rail, const QString &wallet, qint64 amount,
               const QString &reference);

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
