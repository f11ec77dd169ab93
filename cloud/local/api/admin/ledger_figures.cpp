/*
 * Turns journal entries into the console's money totals. The newest entries are read from the
 * store and passed one by one to an accumulator, which sums the positive postings of each entry
 * and uses its kind to choose the totals they go into. Every entry raises the entry count and the
 * overall flow, whatever its kind; the narrower totals depend on the class. Amounts stay whole
 * kobo throughout, so nothing is rounded.
 */
#include "cloud/local/api/admin/ledger_figures.h"

#include <QHash>

#include "cloud/local/api/wallet_ledger.h"

using namespace Qt::StringLiterals;

namespace cloud::local::ledger_figures {

MoneyClass classOf(const QString &kind) {
  // A kind missing from this table becomes `other`: its money still shows in the overall flow, but
  // of the narrower totals only `otherFeeKobo` takes anything from it. A new kind of funding,
  // payout or payment therefore has to be listed here to reach its own figure.
  static const QHash<QString, MoneyClass> kinds{
      {u"card_funding"_s, MoneyClass::cardFunding},
      {u"bank_transfer"_s, MoneyClass::bankFunding},
      {u"bank_transfer_funding"_s, MoneyClass::bankFunding},
      {u"business_bank_transfer"_s, MoneyClass::bankFunding},
      {u"withdrawal"_s, MoneyClass::withdrawal},
      {u"business_withdrawal"_s, MoneyClass::withdrawal},
      {u"wallet_transfer"_s, MoneyClass::transfer},
      {u"wallet_transfer_many"_s, MoneyClass::transfer},
      {u"business_wallet_payment"_s, MoneyClass::transfer},
      {u"business_invoice_payment"_s, MoneyClass::transfer},
      {u"business_payment_link"_s, MoneyClass::transfer},
      {u"business_spend"_s, MoneyClass::transfer},
      {u"ride_fare"_s, MoneyClass::transfer},
      {u"ride_cancel_fee"_s, MoneyClass::transfer},
      {u"counter_transfer"_s, MoneyClass::sale},
      {u"counter_card"_s, MoneyClass::sale},
      {u"pos_card"_s, MoneyClass::sale},
      {u"kesu_tokens"_s, MoneyClass::assistantCharge},
      {u"bill_payment"_s, MoneyClass::bill},
      {u"bill_refund"_s, MoneyClass::bill},
      {u"business_plan"_s, MoneyClass::platform},
      {u"pool_withdrawal"_s, MoneyClass::platform},
      {u"business_spend_fee"_s, MoneyClass::fee},
  };
  return kinds.value(kind, MoneyClass::other);
}

namespace {

const QString feesAccount = wallet::systemAccount(wallet::fees);

bool isHolder(const QString &account) {
  return account.startsWith("wallet:"_L1) || account.startsWith("business:"_L1);
}

}  // namespace

// Only credits are summed, because the debit side of an entry describes the same money again. A
// bank transfer crediting a business 9,800 and the fees account 200 gives moved 10,000, toHolders
// 9,800 and fee 200; funding inflow then grows by 10,000 and payment fees by 200.
void add(Figures &f, const kit::Map &entry) {
  qint64 moved = 0, fee = 0, toHolders = 0;
  for (const kit::Value &line : entry.value(u"postings"_s).asList()) {
    const qint64 amount = line["amountKobo"].asInt();
    if (amount <= 0) continue;
    const QString account = line["account"].asString();
    moved += amount;
    if (account == feesAccount) fee += amount;
    else if (isHolder(account)) toHolders += amount;
  }
  ++f.entries;
  f.moneyFlowKobo += moved;
  const QString kind = entry.value(u"kind"_s).asString();
  switch (classOf(kind)) {
    case MoneyClass::cardFunding:
      // The fee stays out of card inflow, unlike bank funding below: credits of 9,850 to a wallet
      // and 150 to fees count as 9,850 in and 150 of card fee.
      f.fundingInflowKobo += toHolders;
      f.cardFundingKobo += toHolders;
      f.cardFeeKobo += fee;
      return;
    case MoneyClass::bankFunding:
      // A transfer into a business wallet pays its merchant fee out of what arrived.
      f.fundingInflowKobo += toHolders + fee;
      f.bankFundingKobo += toHolders + fee;
      f.paymentFeeKobo += fee;
      return;
    case MoneyClass::withdrawal:
      // The fee is one of the credits in `moved`, so it comes off again: 5,000 to the bank side
      // and 50 to fees gives an outflow of 5,000.
      f.withdrawalOutflowKobo += moved - fee;
      f.withdrawalFeeKobo += fee;
      return;
    case MoneyClass::transfer:
      f.internalTransferKobo += moved;
      f.paymentFeeKobo += fee;
      return;
    // The takings of a sale count in the overall flow but not as funding inflow; only the fee is
    // singled out.
    case MoneyClass::sale:
    case MoneyClass::fee:
      f.paymentFeeKobo += fee;
      return;
    case MoneyClass::assistantCharge:
      f.assistantSpendKobo += moved;
      return;
    case MoneyClass::bill:
    case MoneyClass::platform:
    case MoneyClass::other:
      f.otherFeeKobo += fee;
      return;
  }
}

Figures newest(Store &store, qint64 limit, bool &capped) {
  QuerySpec spec;
  spec.collectionPath = u"ledgerEntries"_s;
  spec.orderBy.push_back(OrderBy{u"createdAt"_s, true});
  spec.limit = limit;
  const std::vector<Document> docs = store.query(spec, Caller::serverRights());
  // The flag is raised here but never cleared, so the caller must start it at false. It also goes
  // up when exactly `limit` entries exist and nothing was left out.
  if (qint64(docs.size()) >= limit) capped = true;
  Figures f;
  for (const Document &d : docs) add(f, d.data);
  return f;
}

}  // namespace cloud::local::ledger_figures
