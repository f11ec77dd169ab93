#pragma once
// The wallet's double-entry ledger in whole kobo. Every money movement is one journal entry in
// `ledgerEntries` whose postings sum to zero, over people's wallets ("wallet:{uid}") and the system's
// own accounts ("system:card_clearing", "system:bank_clearing", "system:payouts", "system:fees") and
// business wallets ("business:{businessId}", whose figures live in `businesses/{businessId}`).
// Wallet balances (`wallets/{uid}`) and the people's ledger rows (`walletTransactions`) are written by
// the same ServerTransaction as the entry, so they commit together or not at all; a conflicting commit
// of another process reruns the whole step on fresh reads. System accounts (`ledgerAccounts/{name}`)
// move by blind increments: they may go below zero (they stand for the world outside) and are never
// read inside a movement, so busy system accounts add no conflicts.

#include <QHash>
#include <QList>
#include <QString>

#include <stdexcept>

#include "cloud/local/store/server_transaction.h"
#include "kit/value.h"

namespace cloud::local::wallet {

inline const QString cardClearing = QStringLiteral("card_clearing");
inline const QString bankClearing = QStringLiteral("bank_clearing");
inline const QString payouts = QStringLiteral("payouts");
inline const QString fees = QStringLiteral("fees");

QString walletAccount(const QString &uid);   // "wallet:{uid}"
QString systemAccount(const QString &name);  // "system:{name}"
QString businessAccount(const QString &businessId);  // "business:{businessId}"
// The platformAccounts/{id} document that mirrors a system account ("kesu_pool": "kesuPool", "fees":
// "payoutFeeRevenue"); empty for the others.
QString platformAccountOf(const QString &systemName);

struct Posting {
  QString account;
  qint64 amountKobo = 0;  // positive: into the account
};

// A movement that would leave a wallet below zero; nothing is written.
class InsufficientFunds : public std::runtime_error {
 public:
  InsufficientFunds() : std::runtime_error("insufficient funds") {}
};

// 20 random characters [A-Za-z0-9], as document ids are.
QString randomId();
// "TLV-" and 16 upper-case hex digits.
QString newReference(const QString &prefix = QStringLiteral("TLV"));

class Ledger {
 public:
  explicit Ledger(ServerTransaction &tx) : tx(tx) {}

  // The wallet as this transaction sees it, movements of this transaction included.
  qint64 balance(const QString &uid);
  qint64 held(const QString &uid);
  qint64 available(const QString &uid);  // balance - held, never below 0
  // A business wallet's balance as this transaction sees it, and the part of it held for withdrawals
  // that have not settled.
  qint64 businessBalance(const QString &businessId);
  qint64 businessHeld(const QString &businessId);

  // Posts one journal entry. Throws std::logic_error unless the postings sum to zero and every
  // amount is non-zero, InsufficientFunds when a wallet would fall below what it holds. Returns the id.
  QString post(const QString &kind, const QString &reference, const QList<Posting> &postings,
               const kit::Map &details = {});
  // Holds (positive) or releases (negative) part of a wallet's balance for a withdrawal that has not
  // settled: no money moves, so no journal entry; the held part cannot be spent meanwhile.
  void hold(const QString &uid, qint64 deltaKobo);
  // The same for a business wallet (`heldKobo` of businesses/{businessId}).
  void holdBusiness(const QString &businessId, qint64 deltaKobo);
  // A walletTransactions row (the server's view for its owner); returns its id. `balanceAfterKobo`
  // is filled in from the wallet as it stands now; a funding is counted in its day's deposit totals.
  QString record(const QString &uid, kit::Map fields);

 private:
  struct WalletState {
    qint64 balance = 0;
    qint64 held = 0;
  };
  struct BusinessState {
    qint64 balance = 0;
    qint64 held = 0;
    qint64 inflows = 0;
    qint64 outflows = 0;
  };
  WalletState &wallet(const QString &uid);
  BusinessState &business(const QString &businessId);
  void write(const QString &uid);
  ServerTransaction &tx;
  QHash<QString, WalletState> wallets;
  QHash<QString, BusinessState> businesses;
  QHash<QString, kit::Map> depositDays;  // the day totals this transaction has written
};

// Sums the whole ledger: the postings of every entry, and every wallet and system balance against
// its postings. `imbalanceKobo` is the total of all those differences; 0 when the books agree.
struct LedgerAudit {
  qint64 entries = 0;
  qint64 postingSumKobo = 0;
  qint64 imbalanceKobo = 0;
  qint64 negativeWallets = 0;
  qint64 walletTotalKobo = 0;
  qint64 businessTotalKobo = 0;
};
LedgerAudit auditLedger(Store &store);

}  // namespace cloud::local::wallet
