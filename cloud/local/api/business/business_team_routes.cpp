// The team of a business: the owner invites, changes and removes; a member leaves; an invitee answers.
// The roster and the team's summary are written here only, each change in one transaction with the
// seat check it depends on.

#include "cloud/backend/query.h"
#include "cloud/local/api/account_support.h"
#include "cloud/local/api/common/business_roster.h"
#include "cloud/local/api/routes.h"
#include "cloud/local/api/wallet_support.h"
#include "kit/clock.h"

using namespace Qt::StringLiterals;

namespace cloud::local {

namespace business_team_routes {

using business::TeamRole;
using wallet::refusal;

// Handles the team calls of a business: invite, change role, remove or leave, answer an
// invitation, and look a person up by phone. A person's roster entry moves from invited to active
// to removed, and the summary's "active" map holds the uid and role of those who have joined,
// without the owner. Seats are counted from that map, and the public list is rebuilt from it
// whenever it is written. The handlers that write check the request first, then read and write
// inside one transaction. The business id is the owner's own user id, which is why r.uid serves as
// both.
const QString noSeat = u"Your plan has no free seat. Upgrade your plan to add people."_s;
const QString noSeatForInvitee = u"This business has no free seat right now. Ask the owner to upgrade the plan."_s;
const QString notOnTeam = u"That person is not on your team."_s;
const QString badPerson = u"We could not find that person."_s;
const QString badBusiness = u"We could not find that business."_s;

// An absent document reads as empty text, so callers can compare without testing the optional
// first.
QString textOf(const std::optional<kit::Map> &m, const char *key) {
  return m ? m->value(QString::fromLatin1(key)).asString() : QString();
}

// Lower case lets a stored "Active" match. No entry gives empty text, which equals none of the
// statuses, so someone never invited is handled like someone not on the team.
QString statusOf(const std::optional<kit::Map> &entry) { return textOf(entry, "status").toLower(); }

// The name a person is shown under: the profile's display name, else their user name.
QString nameOf(const std::optional<kit::Map> &user) {
  const QString name = textOf(user, "displayName").trimmed();
  return name.isEmpty() ? textOf(user, "username").trimmed() : name;
}

// A business exists once its owner has set up its profile (the public page or the workspace's details).
std::optional<QString> businessNameOf(Store &store, const QString &businessId) {
  // Either document is enough. No value means neither exists; empty text means the business exists
  // but has no name in them.
  const auto profile = readDocument(store, u"businessProfiles/"_s + businessId);
  const auto details = readDocument(store, u"aiBusinessProfiles/"_s + businessId);
  if (!profile && !details) return std::nullopt;
  QString name = textOf(profile, "businessName").trimmed();
  // The public profile's name wins; the workspace's is used when the public one is blank after
  // trimming.
  if (name.isEmpty()) name = textOf(details, "businessName").trimmed();
  return name;
}

// The team's summary: the active members other than the owner and their roles.
kit::Map activeOf(const std::optional<kit::Map> &summary) {
  return summary ? summary->value(u"active"_s).asMap() : kit::Map{};
}

// Takes the map the caller read in the same transaction, so the count and the change rest on one
// state. With 3 seats and one active member, 1 + 1 < 3 leaves room; with two, 3 < 3 does not. Open
// invitations are not in the map and take no seat.
bool hasFreeSeat(ServerTransaction &tx, const QString &businessId, const kit::Map &active) {
  const int seats = business::seatsOfPlan(tx.get(business::planPath(businessId)), kit::Clock::nowMs());
  return 1 + active.size() < seats;  // the owner takes one
}

// Writes the summary and the list the public page shows (owner first, then managers, then staff).
void writeTeam(ServerTransaction &tx, const QString &businessId, const kit::Map &active) {
  // One timestamp for both documents, so they show the same moment of change.
  const QString now = utcIsoNow();
  // The map must be the whole team as it stands after the change, not just the person who changed.
  tx.set(business::teamSummaryPath(businessId), kit::Map{{"active", active}, {"updatedAt", now}});
  // The owner is added here because the active map leaves them out.
  kit::List members{kit::Map{{"uid", businessId}, {"role", "owner"}}};
  // Looping over roles on the outside gives the order: {a: staff, b: manager} is listed as owner,
  // b, a. The comparison is exact, so roles must reach the map in lower case.
  for (const char *role : {"manager", "staff"})
    for (const auto &e : active)
      if (e.value.asString() == QLatin1String(role)) members.push_back(kit::Map{{"uid", e.key}, {"role", role}});
  tx.set(u"businessProfiles/%1/public/team"_s.arg(businessId), kit::Map{{"members", members}, {"updatedAt", now}});
}

// The map is taken by value, so the caller's copy stays as it was. A uid already present gets the
// new role, so joining and changing role share this call.
kit::Map withKey(kit::Map m, const QString &key, const kit::Value &value) {
  m.insert(key, value);
  return m;
}
kit::Map withoutKey(kit::Map m, const QString &key) {
  m.remove(key);
  return m;
}

Response done(const kit::Map &data) { return Response::ofJson(kit::Map{{"status", true}, {"data", data}}); }

// The role an owner may hand out; none (with the refusal) for anything else.
std::optional<QString> grantableRole(const Request &r, Response &refused) {
  // " Manager " is accepted and returned as "manager"; this cleaned text is what gets stored and
  // later compared in writeTeam.
  const QString role = bodyText(r, "role").trimmed().toLower();
  if (role == QLatin1String("manager") || role == QLatin1String("staff")) return role;
  // The refusal is filled in only on this path, so callers must test the returned role before
  // using it.
  refused = role == QLatin1String("owner") ? refusal(400, u"A business has one owner."_s)
                                           : refusal(400, u"Choose a role: manager or staff."_s);
  return std::nullopt;
}

// The owner's calls name no business: it is the caller's own. One that names another is refused.
std::optional<Response> notTheOwner(const Request &r, const QString &sentence) {
  // Once this passes, the handlers use r.uid as the business id and never the value sent.
  const kit::Value named = r.json["businessId"];
  if (!named.isNull() && named.asString() != r.uid) return refusal(403, sentence, u"NOT_OWNER"_s);
  return std::nullopt;
}

Response invite(Store &store, const Request &r) {
  if (auto refused = notTheOwner(r, u"Only the business owner can invite people."_s)) return *refused;
  const QString uid = bodyText(r, "uid").trimmed();
  // The id becomes part of document paths below, so its form is checked before any read.
  if (!business::isWellFormedId(uid)) return refusal(400, badPerson);
  Response refused;
  const auto role = grantableRole(r, refused);
  if (!role) return refused;
  // Where the owner has no roster entry yet, the steps below would write one and then put an
  // invitation on the same path.
  if (uid == r.uid) return refusal(400, u"You already own this business."_s);
  const auto businessName = businessNameOf(store, r.uid);
  if (!businessName) return refusal(409, u"Set up your business before you invite people."_s, u"NO_BUSINESS"_s);
  const auto invitee = readDocument(store, u"users/"_s + uid);
  if (!invitee) return refusal(404, badPerson);
  // A missing owner document does not stop the invitation; the owner's names are then left empty.
  const auto owner = readDocument(store, u"users/"_s + r.uid);

  return runServerTransaction(store, [&](ServerTransaction &tx) -> Response {
    const auto entry = tx.get(business::rosterPath(r.uid, uid));
    // Only an active member is turned away. Someone invited before, or removed, can be invited
    // again, which renews the entry with the role chosen now.
    if (statusOf(entry) == QLatin1String("active")) return refusal(409, u"This person is already on your team."_s);
    const auto ownerEntry = tx.get(business::rosterPath(r.uid, r.uid));
    const auto summary = tx.get(business::teamSummaryPath(r.uid));
    const kit::Map active = activeOf(summary);
    // This reserves nothing: with one seat left, several people can hold invitations, and respond
    // checks again when each accepts.
    if (!hasFreeSeat(tx, r.uid, active)) return refusal(409, noSeat, u"NO_SEAT"_s);
    const QString now = utcIsoNow();
    if (!ownerEntry)
      tx.set(business::rosterPath(r.uid, r.uid),
             kit::Map{{"uid", r.uid}, {"role", "owner"}, {"status", "active"}, {"displayName", nameOf(owner)},
                      {"username", textOf(owner, "username")}, {"businessName", *businessName}, {"invitedByName", ""},
                      {"canWithdraw", true}, {"addedAt", now}});
    // The role waits here until the invitee answers; respond reads it from this entry. Names are
    // copied as they are at this moment.
    tx.set(business::rosterPath(r.uid, uid),
           kit::Map{{"uid", uid}, {"role", *role}, {"status", "invited"}, {"displayName", nameOf(invitee)},
                    {"username", textOf(invitee, "username")}, {"businessName", *businessName},
                    {"invitedByName", nameOf(owner)}, {"invitedBy", r.uid}, {"canWithdraw", false}, {"addedAt", now}});
    // An invitation does not change who is active, so an existing summary stays untouched. The
    // first one is written even when empty, so that the public list shows the owner.
    if (!summary) writeTeam(tx, r.uid, active);
    return done(kit::Map{{"uid", uid}, {"role", *role}, {"status", "invited"}});
  });
}

Response changeRole(Store &store, const Request &r) {
  if (auto refused = notTheOwner(r, u"Only the business owner can change roles."_s)) return *refused;
  const QString uid = bodyText(r, "uid").trimmed();
  if (!business::isWellFormedId(uid)) return refusal(400, badPerson);
  Response refused;
  const auto role = grantableRole(r, refused);
  if (!role) return refused;
  if (uid == r.uid) return refusal(400, u"A business has one owner."_s);
  // Leaving this out keeps a manager's present right; anything sent must be a real true or false.
  const kit::Value withdraw = r.json["canWithdraw"];
  if (!withdraw.isNull() && !withdraw.isBool()) return refusal(400, u"Say whether this manager may withdraw."_s);
  // Zero is a limit of its own and is stored, while a limit left out does not enter the change at
  // all.
  const kit::Value limit = r.json["dailyLimitKobo"];
  if (!limit.isNull() && (!limit.isInt() || limit.asInt() < 0 || limit.asInt() > wallet::maxMovementKobo))
    return refusal(400, u"Enter a daily limit in whole kobo, ₦0 or more."_s);

  return runServerTransaction(store, [&](ServerTransaction &tx) -> Response {
    const auto entry = tx.get(business::rosterPath(r.uid, uid));
    const QString status = statusOf(entry);
    // Past this check the entry is known to exist, since an absent one has an empty status; the
    // entry-> below depends on that.
    if (status != QLatin1String("active") && status != QLatin1String("invited")) return refusal(404, notOnTeam);
    // A manager sent without canWithdraw keeps the stored value, and a missing one counts as
    // false. Staff sent with canWithdraw true still end with false.
    const bool manager = *role == QLatin1String("manager");
    // Only a manager may hold the right to withdraw; a change to staff takes it away.
    const bool canWithdraw = manager && (withdraw.isBool() ? withdraw.asBool() : entry->value(u"canWithdraw"_s).optBool() == true);
    kit::Map change{{"role", *role}, {"canWithdraw", canWithdraw}, {"updatedAt", utcIsoNow()}};
    if (limit.isInt()) change.insert(u"dailyLimitKobo"_s, limit.asInt());
    // Only the changed fields are in the map; the final true merges them, so the status and names
    // stay.
    tx.set(business::rosterPath(r.uid, uid), change, true);
    // An invitee is not in the summary yet, so their new role stays in the roster entry until they
    // accept.
    if (status == QLatin1String("active")) {
      const kit::Map active = activeOf(tx.get(business::teamSummaryPath(r.uid)));
      writeTeam(tx, r.uid, withKey(active, uid, *role));
    }
    return done(kit::Map{{"uid", uid}, {"role", *role}, {"canWithdraw", canWithdraw}});
  });
}

Response removeMember(Store &store, const Request &r) {
  // Unlike the owner's calls, this one needs the business named, because a member who leaves is
  // acting on someone else's.
  const QString businessId = bodyText(r, "businessId").trimmed();
  const QString uid = bodyText(r, "uid").trimmed();
  if (!business::isWellFormedId(businessId)) return refusal(400, badBusiness);
  if (!business::isWellFormedId(uid)) return refusal(400, badPerson);
  if (uid == businessId) return refusal(400, u"The owner cannot leave their own business."_s);
  // The owner removes anyone; anybody else only themselves (leaving, or turning an invitation down).
  if (r.uid != businessId && r.uid != uid) return refusal(403, u"Only the business owner can remove people."_s, u"NOT_OWNER"_s);

  return runServerTransaction(store, [&](ServerTransaction &tx) -> Response {
    const auto entry = tx.get(business::rosterPath(businessId, uid));
    const QString status = statusOf(entry);
    // Removing the same person twice ends here the second time, with nothing written.
    if (status != QLatin1String("active") && status != QLatin1String("invited")) return refusal(404, notOnTeam);
    const auto summary = tx.get(business::teamSummaryPath(businessId));
    // The entry is kept and marked, not deleted; removedBy equal to the person's own uid shows
    // that they left or declined.
    tx.set(business::rosterPath(businessId, uid),
           kit::Map{{"status", "removed"}, {"canWithdraw", false}, {"removedAt", utcIsoNow()}, {"removedBy", r.uid}}, true);
    const kit::Map active = activeOf(summary);
    // Dropping the uid is what frees the seat. An invitee was never in the map, so withdrawing an
    // invitation leaves the summary and public list alone.
    if (active.contains(uid)) writeTeam(tx, businessId, withoutKey(active, uid));
    return done(kit::Map{{"uid", uid}, {"status", "removed"}});
  });
}

Response respond(Store &store, const Request &r) {
  const QString businessId = bodyText(r, "businessId").trimmed();
  if (!business::isWellFormedId(businessId)) return refusal(400, badBusiness);
  // A missing answer is refused, not read as a no, because declining closes the invitation.
  const kit::Value accept = r.json["accept"];
  if (!accept.isBool()) return refusal(400, u"Say whether you accept the invitation."_s);

  return runServerTransaction(store, [&](ServerTransaction &tx) -> Response {
    // The entry is looked up under the caller's own uid, so nobody can answer for another person.
    // A second answer finds the status changed and is refused.
    const auto entry = tx.get(business::rosterPath(businessId, r.uid));
    if (statusOf(entry) != QLatin1String("invited")) return refusal(404, u"This invitation is no longer open."_s);
    const QString now = utcIsoNow();
    // Declining comes before the seat check, so a full team does not prevent it.
    if (!accept.asBool()) {
      tx.set(business::rosterPath(businessId, r.uid), kit::Map{{"status", "removed"}, {"canWithdraw", false}, {"respondedAt", now}}, true);
      return done(kit::Map{{"status", "removed"}});
    }
    // The seat is taken now, not at the invitation: the plan may have ended or filled since.
    const kit::Map active = activeOf(tx.get(business::teamSummaryPath(businessId)));
    // Refusing here writes nothing, so the invitation stays open for another try. If two invitees
    // want the last seat, the one whose commit comes second counts the first and is refused.
    if (!hasFreeSeat(tx, businessId, active)) return refusal(409, noSeatForInvitee, u"NO_SEAT"_s);
    // Anything other than manager joins as staff, so an odd stored role cannot make someone an
    // owner.
    const QString role = business::roleName(business::roleFromName(entry->value(u"role"_s).asString()) == TeamRole::Manager
                                                ? TeamRole::Manager
                                                : TeamRole::Staff);
    tx.set(business::rosterPath(businessId, r.uid), kit::Map{{"status", "active"}, {"role", role}, {"joinedAt", now}, {"respondedAt", now}}, true);
    writeTeam(tx, businessId, withKey(active, r.uid, role));
    return done(kit::Map{{"status", "active"}, {"role", role}});
  });
}

// The one person whose verified phone is the number typed, in any of the forms a Nigerian number is
// written in ("0803 123 4567", "+2348031234567"), for a business's team to invite or to write to: the
// public card only, never the number, and nobody who is hidden from search.
Response findByPhone(Store &store, const Request &r) {
  const kit::Value named = r.json["businessId"];
  const QString businessId = named.isNull() ? r.uid : named.asString();
  // Comes before the lookup, so a caller with no role in the business learns nothing about a
  // number.
  if (!business::roleOf(store, businessId, r.uid)) return refusal(403, u"Only the business's team can do that."_s);
  QString digits;
  for (const QChar c : bodyText(r, "phone"))
    if (c.isDigit()) digits += c;
  QString national;
  // Both forms come down to the same ten digits: "0803 123 4567" becomes 08031234567 and loses its
  // 0, "+2348031234567" loses 234, and each leaves 8031234567. Other lengths or prefixes leave it
  // empty.
  if (digits.size() == 11 && digits.startsWith(u'0')) national = digits.mid(1);
  else if (digits.size() == 13 && digits.startsWith(u"234"_s)) national = digits.mid(3);
  // Every miss from here on gives the same empty person, so the reply does not tell a mistyped
  // number from an unknown, shared or hidden one.
  if (national.isEmpty()) return done(kit::Map{{"person", kit::Value()}});
  QuerySpec byPhone;
  byPhone.collectionPath = u"users"_s;
  // Stored numbers may carry any of three prefixes, so all are asked for at once: +234, 234 or 0
  // before the ten digits.
  byPhone.filters.push_back(Filter::where(u"phoneVerifiedNumber"_s, FilterOp::In,
                                          kit::List{u"+234"_s + national, u"234"_s + national, u"0"_s + national}));
  // Two results are enough to see that a number is not unique; one would hide a second holder.
  byPhone.limit = 2;
  const std::vector<Document> found = store.query(byPhone, Caller::serverRights());
  if (found.size() != 1 || found.front().id() == r.uid) return done(kit::Map{{"person", kit::Value()}});
  const auto card = readDocument(store, u"userSearch/"_s + found.front().id());
  if (!card || card->value(u"redacted"_s).optBool() == std::optional<bool>(true)) return done(kit::Map{{"person", kit::Value()}});
  kit::Map person = *card;
  // The search index field is of no use to the caller. The uid is added from the user document,
  // ready to be sent to invite.
  person.remove(u"nameSearchPrefixes"_s);
  person.insert(u"uid"_s, found.front().id());
  return done(kit::Map{{"person", person}});
}

}  // namespace business_team_routes

void registerBusinessTeamRoutes(Router &router, ApiContext &context) {
  // The handlers capture this pointer, so the store must live as long as the router can call them.
  Store *store = context.store;
  using namespace business_team_routes;
  // The router asks only for a signed-in caller; what that caller may do to which business is
  // decided in the handlers from r.uid.
  router.add("POST", u"/api/business/team/invite"_s, Access::SignedIn, [store](const Request &r) { return invite(*store, r); });
  router.add("POST", u"/api/business/team/role"_s, Access::SignedIn, [store](const Request &r) { return changeRole(*store, r); });
  router.add("POST", u"/api/business/team/remove"_s, Access::SignedIn, [store](const Request &r) { return removeMember(*store, r); });
  router.add("POST", u"/api/business/team/find-by-phone"_s, Access::SignedIn,
             [store](const Request &r) { return findByPhone(*store, r); });
  router.add("POST", u"/api/business/team/respond"_s, Access::SignedIn, [store](const Request &r) { return respond(*store, r); });
}

}  // namespace cloud::local
