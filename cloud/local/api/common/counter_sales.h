#pragma once
// The sales counter on the server. A sale lives in counterSales/{saleId}, written only here: a transfer
// sale or a cash-out opens a one-time account (walletAccounts/{number}, kind "counter_sale") that takes
// exactly the sale's amount until it expires; the local bank's transfer into it is matched to the sale,
// posted to the business in the ledger and marks the sale paid in the same transaction. Cash and credit
// sales made at the counter are recorded once per client sale id (counterClientSales/{digest} keeps the
// fingerprint of the first one); a credit sale opens businessProfiles/{businessId}/customerBook/{saleId},
// which settling closes. A card sale's outcome comes from the card processor's notification for its
// terminal and current attempt (the webhook of the terminal desk, which its stand-in page also goes
// through), never from the counter. The day's figures go to businessProfiles/{businessId}/dailyClose/{date} when the West
// Africa day ends.

#include <QDate>
#include <QString>

#include <optional>

#include "cloud/local/api/api_context.h"
#include "cloud/local/store/server_transaction.h"
#include "cloud/local/store/store.h"
#include "kit/value.h"

namespace cloud::local {
class Router;
}

namespace cloud::local::counter {

// How long a one-time account takes its amount.
inline constexpr qint64 accountLifetimeMs = 30 * 60 * 1000;

struct TransferIn {
  int status = 200;
  QString message;
  QString reference;
  QString businessId;
  qint64 creditedKobo = 0;
};
// The bank's transfer of `amountKobo` into a counter sale's one-time account (`account` is its
// walletAccounts document), within the bank's transaction.
TransferIn payCounterAccount(ServerTransaction &tx, const kit::Map &account, qint64 amountKobo, const QString &sender);

// A transfer of `amountKobo` into the business's standing account, within the payer's transaction: when a
// transfer sale of that amount that showed the account is open, the oldest one is paid by it (the
// business credited for the sale from `from`, the sale paid). Nothing when no open sale matches; the
// caller then books the money as money in.
std::optional<TransferIn> payOpenSaleByStandingAccount(Store &store, ServerTransaction &tx, const QString &businessId,
                                                       qint64 amountKobo, const QString &from, const QString &sender,
                                                       const QString &reference, const kit::Map &details = {});

// The West Africa date whose day holds `nowUtc`.
QDate businessDate(const QDateTime &nowUtc);
// What the counter took on one West Africa day, as its close counts it: paid sales by how they were paid
// (a settled credit sale counts with the transfers), and what was sold on credit and is still owed.
struct DaySales {
  qint64 paidCount = 0, takenKobo = 0, cashKobo = 0, transferKobo = 0, cardKobo = 0;
  qint64 bookedCount = 0, bookedKobo = 0;
};
DaySales salesOfDay(Store &store, const QString &businessId, const QDate &date);
// Writes the close of `date` for every business that sold that day; returns how many it closed.
int runDailyClose(Store &store, const QDate &date);
// A sale that counts (paid or booked) landing in a day whose close is written already, back-dated or
// paid after the day ended: that business's close of `date` is written again from its sales, with
// `reopenedAt`. False when there was no close to reopen (today, or a day never closed).
bool reopenClosedDay(Store &store, const QString &businessId, const QDate &date);
// Reopens closes as such sales are committed (a reaction on counterSales).
void registerCloseReopening(Store &store);
// Runs the close of each day as it ends, for as long as `store` lives.
void scheduleDailyClose(Store *store);

void registerCounterRoutes(Router &router, ApiContext &context);

}  // namespace cloud::local::counter
