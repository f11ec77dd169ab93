#pragma once
// The console's money figures, read from the journal (`ledgerEntries`) by one classification of its
// entry kinds, so every panel sums the same movements the wallets moved.

#include <QString>

#include "cloud/local/store/store.h"
#include "kit/value.h"

namespace cloud::local::ledger_figures {

enum class MoneyClass {
  cardFunding,      // a card checkout into a wallet
  bankFunding,      // a bank transfer into a personal or business wallet
  withdrawal,       // a payout from a wallet to a bank account
  transfer,         // money between people and businesses inside the platform (payments, invoices, fares)
  sale,             // a counter or terminal sale paid into a business wallet from outside
  assistantCharge,  // what a person paid for the assistant's tokens
  bill,             // a bill paid to a vendor, or its refund
  platform,         // a plan bought from the platform, or the platform's own pool withdrawn
  fee,              // a fee taken on its own entry
  other
};

MoneyClass classOf(const QString &kind);

struct Figures {
  qint64 moneyFlowKobo = 0;           // every movement once: what left its source accounts
  qint64 fundingInflowKobo = 0;       // card and bank fundings, what reached the wallets
  qint64 cardFundingKobo = 0;
  qint64 bankFundingKobo = 0;
  qint64 withdrawalOutflowKobo = 0;   // what left for banks, fees apart
  qint64 internalTransferKobo = 0;    // what payers paid, fees included
  qint64 assistantSpendKobo = 0;
  qint64 withdrawalFeeKobo = 0;       // fee revenue by what it was taken on
  qint64 cardFeeKobo = 0;
  qint64 paymentFeeKobo = 0;
  qint64 otherFeeKobo = 0;
  qint64 entries = 0;
};

// Adds one journal entry to the figures.
void add(Figures &figures, const kit::Map &entry);
// The newest `limit` entries; `capped` is set when the limit was reached.
Figures newest(Store &store, qint64 limit, bool &capped);

}  // namespace cloud::local::ledger_figures
