// A business asks for a card terminal. The server checks who asks (the owner or a manager), the plan
// and the details, keeps at most one open request per business, and writes the request; the business
// only reads its requests, and the sales-terminal desk decides them.

#include "cloud/local/api/account_support.h"
#include "cloud/local/api/business_roster.h"
#include "cloud/local/api/routes.h"
#include "cloud/local/api/wallet_ledger.h"
#include "cloud/local/api/wallet_support.h"

using namespace Qt::StringLiterals;

namespace cloud::local {

namespace pos_application_routes {

using wallet::refusal;

// Counted with QString::size(), that is in UTF-16 units, after trimming.
constexpr qsizetype maxFieldLength = 300;
// A year of card sales beyond this is not a shop's figure; it also keeps kobo far inside 64 bits.
constexpr qint64 maxMonthlyVolumeNaira = 100'000'000'000;

// The comparison is exact and case-sensitive, so "Rent" is refused.
bool isPlan(const QString &plan) {
  return plan == QLatin1String("deposit") || plan == QLatin1String("rent") || plan == QLatin1String("buy");
}

// A request with no status counts as "applied" and therefore still blocks a new one. Any status
// other than these two lets the business apply again.
bool isOpenStatus(const kit::Value &status) {
  const QString s = status.isNull() ? u"applied"_s : status.asString();
  return s == QLatin1String("applied") || s == QLatin1String("approved");
}

// Checks the body first, then does every read and write in one transaction, so the role, the open
// request and the new request are judged and stored together. Refusals inside the transaction come
// before its first write.
Response apply(Store &store, const Request &r) {
  const QString businessId = bodyText(r, "businessId").trimmed();
  // The id becomes part of several document paths below, so its form is checked before it is used.
  if (!business::isWellFormedId(businessId)) return refusal(400, u"We could not find that business."_s);
  const QString address = bodyText(r, "address").trimmed();
  const QString holderName = bodyText(r, "holderName").trimmed();
  const QString holderPhone = bodyText(r, "holderPhone").trimmed();
  const QString note = bodyText(r, "note").trimmed();
  if (address.isEmpty() || holderName.isEmpty())
    return refusal(400, u"Say where the terminal will sit and who will hold it."_s);
  // The phone and the note may be empty; they are only held to the length limit.
  for (const QString *field : {&address, &holderName, &holderPhone, &note})
    if (field->size() > maxFieldLength) return refusal(400, u"One of the answers is too long."_s);
  const kit::Value planValue = r.json["plan"];
  // Leaving the plan out means "deposit". A value that is present but not text is refused on the
  // next line, before the plan name is compared.
  const QString plan = planValue.isNull() ? u"deposit"_s : planValue.asString();
  if (!planValue.isNull() && !planValue.isString()) return refusal(400, u"Choose deposit, rent or buy."_s);
  if (!isPlan(plan)) return refusal(400, u"Choose deposit, rent or buy."_s);
  const kit::Value volume = r.json["monthlyVolumeNaira"];
  // A missing figure is kept as 0, which the desk cannot tell from a stated zero.
  qint64 volumeNaira = 0;
  if (volume.isInt())
    volumeNaira = volume.asInt();
  else if (!volume.isNull())
    return refusal(400, u"Give the monthly card sales in whole naira."_s);
  // The largest accepted figure becomes 10,000,000,000,000 kobo when it is multiplied by 100
  // below.
  if (volumeNaira < 0 || volumeNaira > maxMonthlyVolumeNaira)
    return refusal(400, u"Give the monthly card sales in whole naira."_s);

  // One index document per business names its latest request, so the check needs two reads by key
  // and no query.
  const QString indexPath = u"posApplicationIndex/"_s + businessId;
  return runServerTransaction(store, [&](ServerTransaction &tx) -> Response {
    if (!business::manages(business::roleIn(tx, businessId, r.uid)))
      return refusal(403, u"Only the owner or a manager can ask for a terminal."_s, u"FORBIDDEN"_s);
    const auto profile = tx.get(u"businessProfiles/"_s + businessId);
    if (!profile) return refusal(404, u"We could not find that business."_s);
    // One open request per business: a second would only wait behind the first.
    if (const auto index = tx.get(indexPath)) {
      // The index may still name a request that has been decided or no longer exists. Neither
      // blocks, and the new id replaces the old one.
      const QString openId = index->value(u"openId"_s).asString();
      if (!openId.isEmpty()) {
        const auto open = tx.get(u"posApplications/"_s + openId);
        if (open && isOpenStatus(open->value(u"status"_s)))
          return refusal(409, u"Your business already has a request waiting. Talvik will answer it first."_s);
      }
    }
    const QString id = wallet::randomId();
    const QString now = utcIsoNow();
    tx.set(u"posApplications/"_s + id,
           kit::Map{{"businessId", businessId},
                    {"businessName", profile->value(u"businessName"_s).asString().trimmed()},
                    {"status", "applied"},
                    {"plan", plan},
                    {"monthlyVolumeKobo", volumeNaira * 100},
                    {"address", address},
                    {"holderName", holderName},
                    {"holderPhone", holderPhone},
                    {"note", note},
                    {"decisionNote", ""},
                    {"terminalSerial", ""},
                    {"appliedBy", r.uid},
                    {"appliedAt", now}});
    // Written in the same transaction as the request. Without it the next application would not
    // see that one is open.
    tx.set(indexPath, kit::Map{{"openId", id}, {"updatedAt", now}});
    return Response::ofJson(kit::Map{{"status", true}, {"data", kit::Map{{"id", id}, {"status", "applied"}}}});
  });
}

}  // namespace pos_application_routes

void registerPosApplicationRoutes(Router &router, ApiContext &context) {
  Store *store = context.store;
  router.add("POST", u"/api/pos/apply"_s, Access::SignedIn,
             [store](const Request &r) { return pos_application_routes::apply(*store, r); });
}

}  // namespace cloud::local
