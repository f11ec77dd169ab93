// The platform's money and usage figures, counted here from the recorded data: wallet balances and the
// journal, the two company accounts, answered call time and the assistant's tokens. Each source is read
// newest first up to its limit; `capped` says a limit was reached, so a total covers only the newest.
// The console asks for the money half and the usage half separately, so money shows without waiting.

#include <cmath>

#include "cloud/local/api/account_support.h"
#include "cloud/local/api/admin/ledger_figures.h"
#include "cloud/local/api/routes.h"
#include "cloud/local/api/wallet_support.h"
#include "cloud/local/store/store.h"
#include "cloud/wallet_status.h"

using namespace Qt::StringLiterals;

namespace cloud::local {

namespace platform_insights {

constexpr qint64 scanLimit = 5000;

// Whole numbers however they were stored: reals rounded (halves away from zero), texts of digits
// parsed; anything else counts 0.
qint64 tolerant(const kit::Value &v) {
  if (v.isInt()) return v.toInt();
  if (v.isDouble()) return std::isfinite(v.toDouble()) ? qint64(std::llround(v.toDouble())) : 0;
  if (v.isString()) {
    bool ok = false;
    const qint64 n = v.toString().trimmed().toLongLong(&ok);
    return ok ? n : 0;
  }
  return 0;
}

std::optional<qint64> micros(const kit::Value &v) {
  if (v.isString() && v.toString().trimmed().isEmpty()) return std::nullopt;
  const kit::Value trimmed = v.isString() ? kit::Value(v.toString().trimmed()) : v;
  const auto t = trimmed.asTimestamp();
  if (!t) return std::nullopt;
  return t->toMicros();
}

std::vector<Document> newest(Store &store, const QString &collection, const QString &orderField, bool &capped) {
  QuerySpec spec;
  spec.collectionPath = collection;
  spec.orderBy.push_back(OrderBy{orderField, true});
  spec.limit = scanLimit;
  std::vector<Document> docs = store.query(spec, Caller::serverRights());
  if (qint64(docs.size()) >= scanLimit) capped = true;
  return docs;
}

qint64 accountBalance(Store &store, const QString &id) {
  const auto doc = readDocument(store, u"platformAccounts/"_s + id);
  return doc ? tolerant(doc->value(u"balanceKobo"_s)) : 0;
}

kit::Map money(Store &store, bool &capped) {
  qint64 walletBalance = 0;
  for (const Document &d : newest(store, u"wallets"_s, u"updatedAt"_s, capped)) walletBalance += tolerant(d.data.value(u"balanceKobo"_s));
  const ledger_figures::Figures f = ledger_figures::newest(store, scanLimit, capped);
  // Payouts still on their way hold their money in the wallet; the journal has no entry for them yet.
  qint64 pendingOut = 0;
  for (const Document &d : newest(store, u"walletWithdrawals"_s, u"createdAt"_s, capped))
    if (wallet_status::isInFlight(d.data.value(u"status"_s))) pendingOut += tolerant(d.data.value(u"amountKobo"_s));
  return kit::Map{{"walletBalanceKobo", walletBalance},
                  {"moneyFlowKobo", f.moneyFlowKobo},
                  {"fundingInflowKobo", f.fundingInflowKobo},
                  {"cardFundingKobo", f.cardFundingKobo},
                  {"bankFundingKobo", f.bankFundingKobo},
                  {"withdrawalOutflowKobo", f.withdrawalOutflowKobo},
                  {"pendingWithdrawalKobo", pendingOut},
                  {"internalTransferKobo", f.internalTransferKobo},
                  {"kesuSpendKobo", f.assistantSpendKobo},
                  {"withdrawalFeeKobo", f.withdrawalFeeKobo},
                  {"cardFeeKobo", f.cardFeeKobo},
                  {"paymentFeeKobo", f.paymentFeeKobo},
                  {"otherFeeKobo", f.otherFeeKobo},
                  {"kesuPoolKobo", accountBalance(store, u"kesuPool"_s)},
                  {"payoutFeeRevenueKobo", accountBalance(store, u"payoutFeeRevenue"_s)}};
}

kit::Map usage(Store &store, bool &capped) {
  qint64 audio = 0, video = 0;
  for (const Document &d : newest(store, u"calls"_s, u"createdAt"_s, capped)) {
    const kit::Map &c = d.data;
    std::optional<qint64> start = micros(c.value(u"answeredAt"_s));
    if (!start) start = micros(c.value(u"lastAnsweredAt"_s));
    const std::optional<qint64> end = micros(c.value(u"endedAt"_s));
    if (!start || !end) continue;
    const qint64 seconds = (*end - *start) / 1000000;
    if (seconds < 1) continue;
    (c.value(u"isVideo"_s).optBool() == std::optional<bool>(true) ? video : audio) += seconds;
  }
  // The assistant logs one record per answered request with the tokens it spent; a record without
  // token counts (a picture or video made) adds none, and with no such record the figure is not measured.
  qint64 tokens = 0, input = 0, output = 0;
  bool measured = false;
  for (const Document &d : newest(store, u"assistantCalls"_s, u"createdAt"_s, capped)) {
    const kit::Map &u = d.data;
    if (!u.contains(u"inputTokens"_s) && !u.contains(u"outputTokens"_s)) continue;
    measured = true;
    if (u.value(u"failed"_s) == kit::Value(true)) continue;
    const qint64 in = tolerant(u.value(u"inputTokens"_s));
    const qint64 out = tolerant(u.value(u"outputTokens"_s));
    input += in;
    output += out;
    tokens += in + out;
  }
  return kit::Map{{"audioCallSeconds", audio},
                  {"videoCallSeconds", video},
                  {"kesuTokens", tokens},
                  {"kesuInputTokens", input},
                  {"kesuOutputTokens", output},
                  {"kesuTokensMeasured", measured}};
}

Response insights(Store &store, const Request &r) {
  const QString half = r.queryValue(u"half"_s);
  if (!half.isEmpty() && half != "money"_L1 && half != "usage"_L1)
    return wallet::refusal(400, u"Ask for the money or the usage figures."_s);
  bool capped = false;
  kit::Map out;
  if (half != "usage"_L1)
    for (const auto &e : money(store, capped)) out.insert(e.key, e.value);
  if (half != "money"_L1)
    for (const auto &e : usage(store, capped)) out.insert(e.key, e.value);
  out.insert(u"capped"_s, capped);
  out.insert(u"computedAt"_s, utcIsoNow());
  return Response::ofJson(kit::Map{{"status", true}, {"insights", out}});
}

}  // namespace platform_insights

void registerPlatformInsightsAdminRoutes(Router &router, ApiContext &context) {
  Store *store = context.store;
  router.add("GET", u"/api/admin/platform/insights"_s, Access::Staff,
             [store](const Request &r) { return platform_insights::insights(*store, r); });
}

}  // namespace cloud::local
