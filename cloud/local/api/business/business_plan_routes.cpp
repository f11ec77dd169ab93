// Team plans: the list on sale and the owner's purchase from their wallet. The price, the seats and the
// new end are the server's: the app sends only the plan's name, the PIN token and an idempotency key.

#include <QDateTime>

#include "cloud/local/api/account_support.h"
#include "cloud/local/api/common/account_status.h"
#include "cloud/local/api/common/business_roster.h"
#include "cloud/local/api/routes.h"
#include "cloud/local/api/wallet_ledger.h"
#include "cloud/local/api/wallet_support.h"
#include "cloud/wallet_status.h"
#include "kit/clock.h"

using namespace Qt::StringLiterals;

namespace cloud::local {

namespace business_plan_routes {

using namespace wallet;

struct PlanOffer {
  const char *plan;
  int seats;
  qint64 priceKobo;  // 30 days
};

// The plans on sale, smallest first. The free plan (one seat, the owner) is what a business has
// without a purchase, so it is not sold.
const QList<PlanOffer> &offers() {
  static const QList<PlanOffer> list{
      {"bronze", 3, 250'000}, {"silver", 5, 500'000}, {"gold", 10, 1'000'000}, {"platinum", 25, 2'500'000}};
  return list;
}

std::optional<PlanOffer> offerNamed(const QString &name) {
  for (const PlanOffer &o : offers())
    if (name == QLatin1String(o.plan)) return o;
  return std::nullopt;
}

inline constexpr qint64 periodMs = 30LL * 24 * 3600 * 1000;
inline const QString plansAccount = u"business_plans"_s;

Response plans() {
  kit::List list;
  for (const PlanOffer &o : offers()) list.push_back(kit::Map{{"plan", o.plan}, {"seats", o.seats}, {"priceKobo", o.priceKobo}});
  return Response::ofJson(kit::Map{{"status", true}, {"data", kit::Map{{"plans", list}}}});
}

std::optional<Response> pinRefusal(ServerTransaction &tx, const Request &r) {
  switch (spendPinToken(tx, r.uid, bodyText(r, "pinToken"))) {
    case PinTokenCheck::Good: return std::nullopt;
    case PinTokenCheck::Stale: return refusal(403, pinStale, u"PIN_TOKEN_EXPIRED"_s);
    case PinTokenCheck::Missing: break;
  }
  return refusal(403, pinNeeded, u"PIN_REQUIRED"_s);
}

// The end a running plan of this name has now, none when there is no such plan or it has ended.
std::optional<qint64> runningEndOf(const std::optional<kit::Map> &plan, const QString &name, qint64 nowMs) {
  if (!plan || plan->value(u"plan"_s).asString().toLower() != name) return std::nullopt;
  const QDateTime end = QDateTime::fromString(plan->value(u"expiresAt"_s).asString(), Qt::ISODateWithMs);
  if (!end.isValid() || end.toMSecsSinceEpoch() <= nowMs) return std::nullopt;
  return end.toMSecsSinceEpoch();
}

Response subscribe(Store &store, const Request &r) {
  const kit::Value named = r.json["businessId"];
  if (!named.isNull() && named.asString() != r.uid)
    return refusal(403, u"Only the business owner can buy a plan."_s, u"NOT_OWNER"_s);
  const QString name = bodyText(r, "plan").trimmed().toLower();
  const auto offer = offerNamed(name);
  if (!offer) return refusal(404, u"That plan is not on sale."_s, u"UNKNOWN_PLAN"_s);
  if (!readDocument(store, u"businessProfiles/"_s + r.uid) && !readDocument(store, u"aiBusinessProfiles/"_s + r.uid))
    return refusal(409, u"Set up your business before you buy a plan."_s, u"NO_BUSINESS"_s);
  const Idempotency idempotency(r.uid, bodyText(r, "idempotencyKey"), u"business_plan"_s,
                                kit::Map{{"plan", name}, {"priceKobo", offer->priceKobo}});
  if (!idempotency.usable()) return refusal(400, u"This payment needs an idempotency key."_s);

  return runServerTransaction(store, [&](ServerTransaction &tx) -> Response {
    if (auto earlier = idempotency.earlier(tx)) return *earlier;
    if (auto refused = pinRefusal(tx, r)) return *refused;
    Ledger ledger(tx);
    if (ledger.available(r.uid) < offer->priceKobo)
      return refusal(402, insufficientBalance, u"INSUFFICIENT_BALANCE"_s);
    const qint64 nowMs = kit::Clock::nowMs();
    // Renewing the running plan extends it; anything else starts a fresh period now.
    const auto planPath = business::planPath(r.uid);
    const std::optional<qint64> runningEnd = runningEndOf(tx.get(planPath), name, nowMs);
    const qint64 endMs = runningEnd.value_or(nowMs) + periodMs;
    const QString expiresAt = kit::isoUtc(QDateTime::fromMSecsSinceEpoch(endMs, Qt::UTC));
    const QString now = utcIsoNow();
    const QString reference = newReference(u"PLN"_s);
    const QString label = QString::fromLatin1(offer->plan).left(1).toUpper() + QString::fromLatin1(offer->plan).mid(1);
    ledger.post(u"business_plan"_s, reference, {{walletAccount(r.uid), -offer->priceKobo}, {systemAccount(plansAccount), offer->priceKobo}},
                kit::Map{{"from", r.uid}, {"plan", name}});
    const QString transactionId = ledger.record(
        r.uid, kit::Map{{"direction", "debit"},
                        {"type", "business_plan"},
                        {"status", cloud::wallet_status::completed},
                        {"amountKobo", offer->priceKobo},
                        {"feeKobo", 0},
                        {"totalChargeKobo", offer->priceKobo},
                        {"reference", reference},
                        {"counterpartyName", "Talvik"},
                        {"description", label + u" team plan · 30 days"_s},
                        {"createdAt", now}});
    tx.set(planPath, kit::Map{{"plan", name},
                              {"seats", offer->seats},
                              {"expiresAt", expiresAt},
                              {"priceKobo", offer->priceKobo},
                              {"reference", reference},
                              {"transactionId", transactionId},
                              {"updatedAt", now}});
    const kit::Map reply{{"status", true},
                         {"data", kit::Map{{"plan", name}, {"seats", offer->seats}, {"expiresAt", expiresAt}, {"reference", reference}}}};
    idempotency.keep(tx, reply);
    return Response::ofJson(reply);
  });
}

}  // namespace business_plan_routes

void registerBusinessPlanRoutes(Router &router, ApiContext &context) {
  Store *store = context.store;
  using namespace business_plan_routes;
  router.add("GET", u"/api/business/plans"_s, Access::Public, [](const Request &) { return plans(); });
  router.add("POST", u"/api/business/plan/subscribe"_s, Access::SignedIn,
             admin::unlessRestricted(store, [store](const Request &r) { return subscribe(*store, r); }));
}

}  // namespace cloud::local
