#pragma once
// The business wallet on the server: a business's own account in the wallet's double-entry ledger
// ("business:{businessId}", figures in businesses/{businessId}), apart from its owner's personal
// wallet. Money that customers pay a business (bank transfers to its provisioned number, payment
// links, payments from personal wallets) lands here less the merchant fee that the server computes,
// and each credit writes the business's books: a money-in entry and its fee in businessTransactions,
// and the movement in businessWalletTransactions.

#include <QString>

#include <optional>

#include "cloud/local/api/wallet_ledger.h"
#include "cloud/local/store/server_transaction.h"
#include "kit/value.h"

namespace cloud::local::business_wallet {

// The terms a business wallet is turned on with; the owner's consent must carry exactly these.
inline const QString consentVersion = QStringLiteral("2026-09-10.1");
inline constexpr qint64 freezePercent = 0;
inline constexpr qint64 riskPoolPercent = 10;

// The payment partner that payers' banks name as the holder of business account numbers.
inline const QString partnerDisplayName = QStringLiteral("TLB Payments Limited");

// The merchant acceptance fee rule: 1.5%, rounded up, at most ₦2,000.
inline constexpr qint64 merchantRateBps = 150;
inline constexpr qint64 merchantFloorKobo = 0;
inline constexpr qint64 merchantCapKobo = 200000;
qint64 merchantFeeKobo(qint64 grossKobo);

// The fee for money sent out of a business wallet: a flat ₦10, whatever the amount. The fee schedule
// the app reads states the same rule, so its figure and the charge agree.
inline constexpr qint64 spendRateBps = 0;
inline constexpr qint64 spendFloorKobo = 1000;
inline constexpr qint64 spendCapKobo = 5000;
qint64 spendFeeKobo(qint64 amountKobo);

// What a manager may send in one business day when the owner has set no daily limit: ₦50,000.
inline constexpr qint64 defaultManagerDailyLimitKobo = 5'000'000;

// The business day's key ("yyyyMMdd", West Africa Time) and the server's tally of what one member sent
// out of the business wallet that day, spending and withdrawals alike (no rule opens it).
QString businessDayKey();
QString outTallyPath(const QString &businessId, const QString &uid);
// What a manager may send out in one business day: their roster entry's `dailyLimitKobo`, else the default.
qint64 managerDailyLimitKobo(ServerTransaction &tx, const QString &businessId, const QString &uid);

// Whether the owner has turned the business wallet on (its document carries `consentedAt`).
bool isOn(ServerTransaction &tx, const QString &businessId);

// The business's trimmed name from its profile; "Talvik business" when it has none.
QString nameOf(ServerTransaction &tx, const QString &businessId);

struct Credit {
  QString businessId;
  qint64 grossKobo = 0;     // what the payer sent
  QString from;             // the ledger account the money comes from ("wallet:{uid}", "system:bank_clearing")
  QString kind;             // the journal entry's kind
  QString reference;        // the movement's reference; the fee's is reference + "_fee"
  QString channel;          // "bank_transfer", "wallet", "payment_link"
  QString counterparty;     // who paid, as the business's books show it
  QString description;
  QString narration;
  kit::Map details;         // more fields for the journal entry
  QString source;           // the books entry's `source` when it is not the channel ("counter")
  kit::Map entryFields;     // more fields for the books' money-in entry (a sale's id and lines)
};

struct Credited {
  qint64 feeKobo = 0;
  qint64 netKobo = 0;
  QString entryId;  // the businessTransactions money-in entry
};

// Posts a credit within `tx`: from -> business (gross - fee) and system:fees (fee), and writes the
// business's books. The caller has checked the business and the payer; InsufficientFunds passes on.
Credited credit(wallet::Ledger &ledger, ServerTransaction &tx, const Credit &c);

}  // namespace cloud::local::business_wallet
