/*
 * Computes the wallet's fees and limits and books incoming money for a business. credit is the
 * centre: it works out the merchant fee, posts the balanced journal entry, then writes the books'
 * rows and the wallet movements in the same transaction. The money-in and fee rows go to
 * businessTransactions, the collection from which the health reports read their entries. Amounts
 * are whole kobo throughout, so the fee and the net always add up to the gross.
 */
#include "cloud/local/api/common/business_wallet.h"

#include "cloud/local/api/account_support.h"
#include "cloud/local/api/common/business_roster.h"
#include "kit/clock.h"

using namespace Qt::StringLiterals;

namespace cloud::local::business_wallet {

// Adding 9999 before dividing by 10000 rounds up: 101 kobo at 150 basis points is 1.515 and
// becomes 2. A payment of 20,000,000 kobo works out at 300,000 and is cut to the cap of 200,000. A
// cap of 0 would mean no cap.
qint64 merchantFeeKobo(qint64 grossKobo) {
  if (grossKobo <= 0) return 0;
  qint64 fee = std::max<qint64>((grossKobo * merchantRateBps + 9999) / 10000, merchantFloorKobo);
  if (merchantCapKobo > 0 && merchantCapKobo < fee) fee = merchantCapKobo;
  // A fee never takes the whole payment.
  return std::min(fee, grossKobo - 1);
}

// With the rate at 0 the division gives 0 and the floor of 1000 kobo decides. Unlike the merchant
// fee it is not held below the amount: sending 500 kobo still gives 1000.
qint64 spendFeeKobo(qint64 amountKobo) {
  if (amountKobo <= 0) return 0;
  qint64 fee = std::max<qint64>((amountKobo * spendRateBps + 9999) / 10000, spendFloorKobo);
  if (spendCapKobo > 0 && spendCapKobo < fee) fee = spendCapKobo;
  return fee;
}

// West Africa Time is UTC+1 all year, so a fixed hour is enough: 23:30 UTC on the 31st already
// belongs to the 1st.
QString businessDayKey() { return kit::Clock::nowUtc().addSecs(3600).date().toString(u"yyyyMMdd"_s); }

// The day is part of the document id, so a new day starts a fresh tally without any reset.
QString outTallyPath(const QString &businessId, const QString &uid) {
  return u"businessSpendDays/%1_%2_%3"_s.arg(businessId, uid, businessDayKey());
}

qint64 managerDailyLimitKobo(ServerTransaction &tx, const QString &businessId, const QString &uid) {
  const kit::Map entry = tx.get(business::rosterPath(businessId, uid)).value_or(kit::Map{});
  const kit::Value limit = entry.value(u"dailyLimitKobo"_s);
  // A stored 0 is a real limit and lets nothing out. A missing, negative or non-integer value
  // falls back to the default.
  return limit.isInt() && limit.asInt() >= 0 ? limit.asInt() : defaultManagerDailyLimitKobo;
}

bool isOn(ServerTransaction &tx, const QString &businessId) {
  const auto doc = tx.get(u"businesses/"_s + businessId);
  return doc && !doc->value(u"consentedAt"_s).asString().isEmpty();
}

QString nameOf(ServerTransaction &tx, const QString &businessId) {
  const auto profile = tx.get(u"businessProfiles/"_s + businessId);
  const QString name = profile ? profile->value(u"businessName"_s).asString().trimmed() : QString();
  return name.isEmpty() ? u"Talvik business"_s : name;
}

// Order matters: the ledger is posted first, so if it throws for lack of funds none of the rows
// below are written, and the balance read later follows the posting.
Credited credit(wallet::Ledger &ledger, ServerTransaction &tx, const Credit &c) {
  Credited out;
  out.feeKobo = merchantFeeKobo(c.grossKobo);
  out.netKobo = c.grossKobo - out.feeKobo;
  // The postings must sum to zero. For 100,000 kobo the payer gives 100,000, the business gets
  // 98,500 and the fees account 1,500; a zero fee gets no posting.
  QList<wallet::Posting> postings{{c.from, -c.grossKobo}, {wallet::businessAccount(c.businessId), out.netKobo}};
  if (out.feeKobo > 0) postings.append({wallet::systemAccount(wallet::fees), out.feeKobo});
  kit::Map details = c.details;
  details.insert(u"businessId"_s, c.businessId);
  details.insert(u"merchantFeeKobo"_s, out.feeKobo);
  ledger.post(c.kind, c.reference, postings, details);

  const QString now = utcIsoNow();
  // The books show the gross as money in and the fee as a separate money-out row, so the two net
  // to what the wallet received. Recording the net here as well would count the fee twice.
  kit::Map in{{"businessId", c.businessId}, {"direction", "credit"},        {"isInflow", true},
              {"amountKobo", c.grossKobo},  {"frozenKobo", 0},              {"description", c.description},
              {"counterparty", c.counterparty}, {"createdAt", now},
              {"source", c.source.isEmpty() ? c.channel : c.source},
              {"reference", c.reference},   {"paidBy", c.channel},
              {"merchantFeeKobo", out.feeKobo}, {"netKobo", out.netKobo}};
  if (!c.narration.isEmpty()) in.insert(u"narration"_s, c.narration);
  for (const auto &field : c.entryFields) in.insert(field.key, field.value);
  out.entryId = wallet::randomId();
  tx.set(u"businessTransactions/"_s + out.entryId, in);
  // Read once, after gross and fee have both been posted. The credit and fee movements therefore
  // carry the same balanceAfterKobo, the final one, and not a step in between.
  const qint64 balance = ledger.businessBalance(c.businessId);
  tx.set(u"businessWalletTransactions/"_s + wallet::randomId(),
         kit::Map{{"businessId", c.businessId}, {"direction", "credit"}, {"amountKobo", c.grossKobo},
                  {"feeKobo", out.feeKobo}, {"netKobo", out.netKobo}, {"reference", c.reference},
                  {"channel", c.channel}, {"counterparty", c.counterparty}, {"balanceAfterKobo", balance},
                  {"createdAt", now}});
  if (out.feeKobo > 0) {
    const QString feeReference = c.reference + u"_fee"_s;
    tx.set(u"businessTransactions/"_s + wallet::randomId(),
           kit::Map{{"businessId", c.businessId}, {"direction", "debit"}, {"isInflow", false},
                    {"amountKobo", out.feeKobo}, {"frozenKobo", 0}, {"purpose", "business_expense"},
                    {"description", u"Payment fee"_s}, {"counterparty", u"Talvik"_s}, {"createdAt", now},
                    {"source", "fee"}, {"reference", feeReference}});
    tx.set(u"businessWalletTransactions/"_s + wallet::randomId(),
           kit::Map{{"businessId", c.businessId}, {"direction", "debit"}, {"amountKobo", out.feeKobo},
                    {"reference", feeReference}, {"channel", "fee"}, {"balanceAfterKobo", balance},
                    {"createdAt", now}});
  }
  return out;
}

}  // namespace cloud::local::business_wallet
