// The platform's money and usage figures, counted here from the recorded data: wallet balances and the
// ledger, the two company accounts, answered call time and the assistant's tokens. Each source is read
// newest first up to its limit; `capped` says a limit was reached, so a total covers only the newest.
// The console asks for the money half and the usage half separately, so money shows without waiting.

#include <QSet>

#include <cmath>

#include "cloud/local/api/account_support.h"
#include "cloud/local/api/routes.h"
#include "cloud/local/api/wallet_support.h"
#include "cloud/local/store/store.h"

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

QString textOf(const kit::Map &m, const char *key) {
  const kit::Value &v = m.value(QString::fromLatin1(key));
  if (v.isNull()) return {};
  if (v.isString()) return v.toString();
  if (v.isInt()) return QString::number(v.toInt());
  if (v.isBool()) return v.toBool() ? u"true"_s : u"false"_s;
  return {};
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

  qint64 flow = 0, funding = 0, withdrawals = 0, pendingOut = 0, transfers = 0, kesuSpend = 0;
  QSet<QString> references;
  for (const Document &d : newest(store, u"walletTransactions"_s, u"createdAt"_s, capped)) {
    const kit::Map &e = d.data;
    const QString status = textOf(e, "status");
    const QString type = textOf(e, "type");
    if (status == "completed"_L1) {
      const qint64 amount = tolerant(e.value(u"amountKobo"_s));
      const QString direction = textOf(e, "direction");
      const QString reference = textOf(e, "reference");
      flow += amount;
      if (type == "funding"_L1) {
        funding += amount;
      } else if (type == "withdrawal"_L1) {
        withdrawals += amount;
      } else if (type == "wallet_transfer"_L1 || type == "wallet_group_transfer"_L1 || type == "invoice_payment"_L1) {
        // Both sides of a transfer share its reference: the debit side is counted, a repeat is not.
        const bool debitOrUnknown = direction == "debit"_L1 || direction.isEmpty();
        if (!reference.isEmpty()) {
          if (debitOrUnknown && !references.contains(reference)) {
            references.insert(reference);
            transfers += amount;
          }
        } else if (direction == "debit"_L1) {
          transfers += amount;
        }
      } else if (type == "ai_overage_input"_L1 || type == "ai_overage_output"_L1) {
        kesuSpend += amount;
      }
    } else if (type == "withdrawal"_L1 && (status == "pending"_L1 || status == "processing"_L1)) {
      pendingOut += tolerant(e.value(u"amountKobo"_s));
    }
  }
  return kit::Map{{"walletBalanceKobo", walletBalance},
                  {"moneyFlowKobo", flow},
                  {"fundingInflowKobo", funding},
                  {"withdrawalOutflowKobo", withdrawals},
                  {"pendingWithdrawalKobo", pendingOut},
                  {"internalTransferKobo", transfers},
                  {"kesuSpendKobo", kesuSpend},
                  {"kesuPoolKobo", accountBalance(store, u"kesuPool"_s)},
                  {"payoutFeeRevenueKobo", accountBalance(store, u"payoutFeeRevenue"_s)}};
}

qint64 firstPositive(const kit::Map &m, std::initializer_list<const char *> keys) {
  qint64 last = 0;
  for (const char *key : keys) {
    last = tolerant(m.value(QString::fromLatin1(key)));
    if (last >= 1) return last;
  }
  return last;  // the last source as it stands, even when below 1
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
  qint64 tokens = 0, input = 0, output = 0;
  for (const Document &d : newest(store, u"aiUsage"_s, u"createdAt"_s, capped)) {
    const kit::Map &u = d.data;
    if (textOf(u, "status") != "completed"_L1) continue;
    const qint64 in = firstPositive(u, {"inputTokens", "promptTokens", "inputWords"});
    const qint64 out = firstPositive(u, {"outputTokens", "responseTokens", "outputWords"});
    const qint64 total = tolerant(u.value(u"totalTokens"_s));
    input += in;
    output += out;
    tokens += total >= 1 ? total : in + out;
  }
  return kit::Map{{"audioCallSeconds", audio},
                  {"videoCallSeconds", video},
                  {"kesuTokens", tokens},
                  {"kesuInputTokens", input},
                  {"kesuOutputTokens", output}};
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
