// Staff over businesses: the list of every business with what the server knows of it, a plan set by
// hand (no money moves) and the review of a submitted business profile. Each decision commits with its
// audit record; no staff member decides on their own business.

#include <QDateTime>
#include <QHash>
#include <QSet>

#include "cloud/backend/caller.h"
#include "cloud/backend/query.h"
#include "cloud/local/api/account_support.h"
#include "cloud/local/api/common/admin_access.h"
#include "cloud/local/api/common/business_health.h"
#include "cloud/local/api/common/business_roster.h"
#include "cloud/local/api/routes.h"
#include "cloud/local/api/wallet_support.h"
#include "cloud/local/store/server_transaction.h"
#include "kit/clock.h"

using namespace Qt::StringLiterals;

namespace cloud::local {

namespace admin_business_routes {

using wallet::refusal;

// The plans setPlan accepts, in lower case. A plan added here needs its seats in seatsOf too, or
// it gets one seat.
const QStringList plans{u"free"_s, u"bronze"_s, u"silver"_s, u"gold"_s, u"platinum"_s};

// The seats each plan gives, as the plans on sale give them; free is the owner alone.
int seatsOf(const QString &plan) {
  static const QHash<QString, int> seats{{u"free"_s, 1}, {u"bronze"_s, 3}, {u"silver"_s, 5}, {u"gold"_s, 10}, {u"platinum"_s, 25}};
  return seats.value(plan, 1);
}

// Loads a whole collection in one query, so the business list can look rows up by id instead of
// reading these documents one at a time.
QHash<QString, kit::Map> byId(Store &store, const QString &collection) {
  QuerySpec spec;
  spec.collectionPath = collection;
  QHash<QString, kit::Map> out;
  for (const Document &doc : store.query(spec, Caller::serverRights())) out.insert(doc.id(), doc.data);
  return out;
}

// Gives empty text for a missing field or a value that is not text.
QString textOf(const kit::Map &m, const char *key) {
  const kit::Value &v = m.value(QString::fromLatin1(key));
  return v.isString() ? v.asString() : QString();
}

// The instant of an ISO text written with or without its zone (a text without one is UTC, as the
// server writes them).
std::optional<qint64> instantOf(const QString &text) {
  // Empty or unreadable text gives no instant, and callers choose what that means: an expired plan
  // in one place, the oldest possible time in another.
  QDateTime t = QDateTime::fromString(text, Qt::ISODateWithMs);
  if (!t.isValid()) return std::nullopt;
  // Changes the zone but keeps the clock reading: 10:00 without a zone becomes 10:00 UTC.
  // Converting instead would shift it by the host's own offset.
  if (t.timeSpec() == Qt::LocalTime) t.setTimeSpec(Qt::UTC);
  return t.toMSecsSinceEpoch();
}

// The order of the tests decides mixed cases. A profile sent in again with kycStatus still
// "rejected" but status "in_review" is waiting, not rejected, so it shows up as work for staff.
QString stageOf(const kit::Map &profile, bool started) {
  const QString kyc = textOf(profile, "kycStatus");
  if (kyc == u"pending"_s || kyc == u"submitted"_s || kyc == u"under_review"_s || textOf(profile, "status") == u"in_review"_s)
    return u"waiting"_s;
  if (kyc == u"rejected"_s) return u"rejected"_s;
  if (kyc == u"approved"_s || kyc == u"verified"_s) return u"verified"_s;
  return started ? u"started"_s : u"none"_s;
}

// Works in two passes: the first builds a row for each id and an index of names, the second adds
// what needs the full index and counts the rows. It reads four whole collections and several
// documents per business, so its cost grows with the number of businesses.
Response businesses(Store &store) {
  const auto profiles = byId(store, u"businessProfiles"_s);
  const auto workspaces = byId(store, u"aiBusinessProfiles"_s);
  const auto wallets = byId(store, u"businesses"_s);
  const auto planDocs = byId(store, u"businessPlans"_s);
  QStringList ids;
  // An id found in just one of the four collections still gets a row, and one found in several
  // gets a single row. Malformed ids are dropped because the id goes into document paths below.
  for (const auto *source : {&profiles, &workspaces, &wallets, &planDocs})
    for (auto it = source->cbegin(); it != source->cend(); ++it)
      if (business::isWellFormedId(it.key()) && !ids.contains(it.key())) ids << it.key();
  // A hash has no fixed order, so sorting gives the same list order on each load.
  ids.sort();

  const qint64 nowMs = kit::Clock::nowMs();
  struct Row {
    QString id, name;
    kit::Map map;
  };
  QList<Row> rows;
  // Keyed by the name in lower case, so "Ada Foods" and "ada foods" share an entry.
  QHash<QString, QStringList> byName;
  for (const QString &id : ids) {
    const kit::Map profile = profiles.value(id);
    const kit::Map workspace = workspaces.value(id);
    const bool hasProfile = profiles.contains(id);
    const bool hasWorkspace = workspaces.contains(id);
    // A wallet document alone is not enough: the wallet counts as enabled only once consentedAt is
    // set.
    const bool walletEnabled = wallets.contains(id) && !wallets.value(id).value(u"consentedAt"_s).isNull();
    // A missing owner becomes an empty map, so the row shows blank owner fields rather than being
    // lost.
    const kit::Map owner = readDocument(store, u"users/"_s + id).value_or(kit::Map{});
    const std::optional<kit::Map> planDoc = planDocs.contains(id) ? std::optional(planDocs.value(id)) : std::nullopt;
    QString purchased = planDoc ? textOf(*planDoc, "plan").toLower() : QString();
    if (purchased.isEmpty()) purchased = u"free"_s;
    const QString expiresAt = planDoc ? textOf(*planDoc, "expiresAt") : QString();
    const auto endMs = instantOf(expiresAt);
    // A paid plan without a readable end counts as expired, and so does one that ends exactly now.
    // Free never expires.
    const bool expired = purchased != u"free"_s && (!endMs || *endMs <= nowMs);
    // This is the plan in force. A gold plan that ended yesterday gives plan "free" and
    // purchasedPlan "gold", so staff can see what lapsed.
    const QString plan = expired ? u"free"_s : purchased;
    QString name = textOf(profile, "businessName").trimmed();
    if (name.isEmpty()) name = textOf(workspace, "businessName").trimmed();
    QString category = textOf(profile, "category").trimmed();
    if (category.isEmpty()) category = textOf(workspace, "industry").trimmed();
    const bool started = readDocument(store, business::privateProfilePath(id)).has_value();
    // Ends as the latest of the four update times, compared as instants because the texts may
    // differ in form. The original text is kept; if none can be read it stays empty.
    QString last;
    for (const QString &t : {textOf(profile, "updatedAt"), textOf(workspace, "updatedAt"),
                             planDoc ? textOf(*planDoc, "updatedAt") : QString(), textOf(wallets.value(id), "updatedAt")})
      if (instantOf(t).value_or(0) > instantOf(last).value_or(0)) last = t;
    const QString kyc = textOf(profile, "kycStatus");
    // Both fields are read because reviewProfile writes its outcome to status and leaves kycStatus
    // alone.
    const bool verified = kyc == u"approved"_s || kyc == u"verified"_s || textOf(profile, "status") == u"verified"_s;
    // Someone who only opened the assistant's workspace or the business tab has none of these.
    const bool isBusiness = hasProfile || walletEnabled || plan != u"free"_s;
    // The balance is looked up only for an enabled wallet. A private profile without a public one
    // does not count as started.
    kit::Map row{{"businessId", id},
                 {"name", name},
                 {"ownerName", textOf(owner, "displayName").trimmed()},
                 {"ownerEmail", textOf(owner, "email").trimmed()},
                 {"hasWorkspace", hasWorkspace},
                 {"hasProfile", hasProfile},
                 {"profileStatus", textOf(profile, "status")},
                 {"kycStatus", kyc},
                 {"verified", verified},
                 {"walletEnabled", walletEnabled},
                 {"balanceKobo", walletEnabled ? business_health::balanceOf(store, id) : qint64(0)},
                 {"plan", plan},
                 {"purchasedPlan", purchased},
                 {"planExpired", expired},
                 {"seats", qint64(business::seatsOfPlan(planDoc, nowMs))},
                 {"lastActivityAt", last},
                 {"category", category},
                 {"isBusiness", isBusiness},
                 {"verificationStage", stageOf(profile, started && hasProfile)},
                 {"ownerBvnVerified", owner.value(u"bvnVerified"_s).optBool() == std::optional<bool>(true)}};
    if (!expiresAt.isEmpty()) row.insert(u"planExpiresAt"_s, expiresAt);
    rows.push_back({id, name, row});
    // Blank names stay out of the index; otherwise all unnamed businesses would be reported as
    // sharing a name.
    if (!name.isEmpty()) byName[name.toLower()] << id;
  }

  kit::List data;
  // The positions follow the order of the names in counts below, so the two must change together.
  qint64 counted[7] = {0, 0, 0, 0, 0, 0, 0};
  for (Row &row : rows) {
    kit::List others;
    // The row's own id is left out. If b1 is "Ada Foods" and b2 "ada foods", each lists the other
    // and sameName rises by 2, as it counts businesses rather than shared names.
    for (const QString &other : byName.value(row.name.toLower()))
      if (other != row.id) others.push_back(other);
    row.map.insert(u"sameNameAs"_s, others);
    const kit::Map &m = row.map;
    const bool isBusiness = m.value(u"isBusiness"_s).asBool();
    const QString stage = m.value(u"verificationStage"_s).asString();
    // A comparison adds 1 or 0. One business can raise several of these counts, so they do not sum
    // to the number of rows.
    counted[0] += isBusiness;
    counted[1] += stage == u"waiting"_s;
    counted[2] += stage == u"started"_s;
    counted[3] += m.value(u"verified"_s).asBool();
    counted[4] += m.value(u"plan"_s).asString() != u"free"_s;
    counted[5] += !others.empty();
    counted[6] += !isBusiness;
    data.push_back(row.map);
  }
  const kit::Map counts{{"businesses", counted[0]}, {"waiting", counted[1]}, {"started", counted[2]}, {"verified", counted[3]},
                        {"paid", counted[4]},       {"sameName", counted[5]}, {"notSetUp", counted[6]}};
  return Response::ofJson(kit::Map{{"status", true}, {"data", data}, {"counts", counts}});
}

// A plan set by staff: no money moves; a paid plan runs from now for the days given.
Response setPlan(Store &store, const Request &r) {
  const QString businessId = bodyText(r, "businessId").trimmed();
  if (!business::isWellFormedId(businessId)) return refusal(400, u"We could not find that business."_s);
  // Checked before the transaction and ahead of the other fields, so a manager of the business is
  // refused whatever plan they ask for.
  if (auto own = admin::refuseOwnBusiness(store, businessId, r.uid, u"You cannot set the plan of a business whose team you manage."_s))
    return *own;
  const QString plan = bodyText(r, "plan").trimmed().toLower();
  if (!plans.contains(plan)) return refusal(400, u"Choose a plan: free, bronze, silver, gold or platinum."_s);
  const kit::Value daysValue = r.json["days"];
  // Fractions are cut off: 30.9 days becomes 30, and 0.5 becomes 0, which a paid plan refuses. For
  // the free plan the value is ignored.
  const qint64 days = daysValue.isNumber() ? qint64(daysValue.toDouble()) : 0;
  if (plan != u"free"_s && (!daysValue.isNumber() || days < 1 || days > 3660))
    return refusal(400, u"A paid plan runs for 1 to 3,660 days."_s);
  // No sentence for an empty note is passed, so here the note is optional; one that is too long is
  // still refused.
  const auto note = admin::noteOf(r, "note");
  if (note.refused) return *note.refused;

  return runServerTransaction(store, [&](ServerTransaction &tx) -> Response {
    // Either document is enough, so a plan can be given to someone who has only the assistant's
    // workspace.
    if (!tx.get(u"businessProfiles/"_s + businessId) && !tx.get(u"aiBusinessProfiles/"_s + businessId))
      return refusal(404, u"We could not find that business."_s);
    // Read before the plan is written, so that the audit record can name the plan it replaces; no
    // earlier document is recorded as free.
    const auto before = tx.get(business::planPath(businessId));
    const QString now = utcIsoNow();
    kit::Map planDoc{{"plan", plan}, {"seats", qint64(seatsOf(plan))}, {"setBy", r.uid}, {"updatedAt", now}};
    kit::Map data{{"plan", plan}, {"seats", qint64(seatsOf(plan))}};
    // Only a paid plan gets an end. The list above counts a paid plan without one as expired, so
    // leaving it out would make the plan lapse at once.
    if (plan != u"free"_s) {
      const QString expiresAt =
          kit::isoUtc(QDateTime::fromMSecsSinceEpoch(kit::Clock::nowMs() + days * 24 * 3600 * 1000, Qt::UTC));
      planDoc.insert(u"expiresAt"_s, expiresAt);
      data.insert(u"expiresAt"_s, expiresAt);
    }
    // The audit record comes first because its id is stored in the plan document and returned to
    // the console.
    const QString auditId = admin::recordDecision(
        tx, r.uid,
        admin::Decision{u"business_plan_set"_s, u"business"_s, businessId, note.text,
                        kit::Map{{"plan", plan},
                                 {"days", plan == u"free"_s ? qint64(0) : days},
                                 {"previousPlan", before ? textOf(*before, "plan") : u"free"_s}}},
        now);
    planDoc.insert(u"auditId"_s, auditId);
    tx.set(business::planPath(businessId), planDoc);
    data.insert(u"auditId"_s, auditId);
    return Response::ofJson(kit::Map{{"status", true}, {"data", data}});
  });
}

// A profile sent for review is decided once: a profile no longer in review is refused.
Response reviewProfile(Store &store, const Request &r) {
  const QString businessId = r.param(u"businessId"_s);
  if (!business::isWellFormedId(businessId)) return refusal(400, u"We could not find that business."_s);
  if (auto own = admin::refuseOwnBusiness(store, businessId, r.uid, u"You cannot review a business whose team you manage."_s))
    return *own;
  const QString outcome = bodyText(r, "outcome").trimmed();
  // The outcome becomes both the stored status and the end of the audit action's name, so only
  // these two exact words may pass.
  if (outcome != u"verified"_s && outcome != u"rejected"_s) return refusal(400, u"Choose a valid business profile outcome."_s);
  // Unlike a plan change, a review needs a note; the sentence given here is the refusal for an
  // empty one.
  const auto note = admin::noteOf(r, "note", u"Add an admin note for the business profile review."_s);
  if (note.refused) return *note.refused;
  const QString path = u"businessProfiles/"_s + businessId;

  return runServerTransaction(store, [&](ServerTransaction &tx) -> Response {
    const auto profile = tx.get(path);
    if (!profile) return refusal(404, u"We could not find that business."_s);
    // The status is read inside the transaction, and a profile without one is treated as a draft,
    // which cannot be reviewed.
    const QString previous = textOf(*profile, "status").isEmpty() ? u"draft"_s : textOf(*profile, "status");
    // If two staff decide on the same profile, the second finds "verified" or "rejected" here and
    // gets a 409, so the first decision and its note stand.
    if (previous != u"in_review"_s)
      return refusal(409, u"Only submitted business profiles can be reviewed."_s, u"NOT_IN_REVIEW"_s);
    const QString now = utcIsoNow();
    const QString auditId = admin::recordDecision(
        tx, r.uid,
        admin::Decision{u"business_profile_"_s + outcome, u"businessProfile"_s, businessId, note.text,
                        kit::Map{{"businessName", textOf(*profile, "businessName")},
                                 {"category", textOf(*profile, "category")},
                                 {"previousStatus", previous}}},
        now);
    // Starts from the whole profile just read, so the fields the business filled in stay in the
    // document that is written back.
    kit::Map next = *profile;
    next.insert(u"status"_s, outcome);
    next.insert(u"reviewedBy"_s, r.uid);
    next.insert(u"reviewedAt"_s, now);
    next.insert(u"reviewNote"_s, note.text);
    next.insert(u"auditId"_s, auditId);
    tx.set(path, next);
    return Response::ofJson(kit::Map{{"status", true}, {"data", kit::Map{{"status", outcome}, {"auditId", auditId}}}});
  });
}

}  // namespace admin_business_routes

// Each handler copies the store pointer, so the store must outlive the router. These routes ask
// only for Staff; the refusal for one's own business is made inside setPlan and reviewProfile.
void registerBusinessAdminRoutes(Router &router, ApiContext &context) {
  using namespace admin_business_routes;
  Store *store = context.store;
  router.add("GET", u"/api/admin/businesses"_s, Access::Staff, [store](const Request &) { return businesses(*store); });
  router.add("POST", u"/api/admin/business/plan"_s, Access::Staff, [store](const Request &r) { return setPlan(*store, r); });
  router.add("POST", u"/api/admin/business/profiles/{businessId}/review"_s, Access::Staff,
             [store](const Request &r) { return reviewProfile(*store, r); });
}

}  // namespace cloud::local
