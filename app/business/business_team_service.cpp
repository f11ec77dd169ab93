/*
 * Reads a person's business memberships, a business's team and its plan from live Firestore
 * documents, and sends changes to the account API. The watch methods map each snapshot into plain
 * structs, while the calls that change something go through one shared request step that needs a
 * sign-in token and turns a refusal into a UserError. Memberships that pass through the membership
 * stream are also kept in one process-wide cache, tagged with the user they belong to, which the
 * cached getters and the business lookup read without waiting. A change call does not touch that
 * cache; it follows when the next snapshot arrives.
 */
#include "app/business/business_team_service.h"

#include <algorithm>

#include "app/accounts/account_api.h"
#include "app/common/app_cloud.h"
#include "app/wallet/payment_service.h"
#include "app/wallet/pin/payment_pin_service.h"
#include "cloud/api_client.h"
#include "cloud/firestore/firestore.h"
#include "kit/clock.h"
#include "kit/errors.h"

using namespace Qt::StringLiterals;

BusinessRole businessRoleFromName(const QString &name) {
  const QString n = name.toLower();
  if (n == u"owner"_s) return BusinessRole::owner;
  if (n == u"manager"_s) return BusinessRole::manager;
  return BusinessRole::staff;
}

// Gives the lower-case word that the team requests send and that businessRoleFromName reads back.
// Staff leaves the switch and returns below it, so a value outside the enum also comes out as
// staff.
QString businessRoleName(BusinessRole role) {
  switch (role) {
    case BusinessRole::owner: return u"owner"_s;
    case BusinessRole::manager: return u"manager"_s;
    case BusinessRole::staff: break;
  }
  return u"staff"_s;
}

BusinessMemberStatus businessMemberStatusFromName(const QString &name) {
  const QString n = name.toLower();
  if (n == u"active"_s) return BusinessMemberStatus::active;
  if (n == u"removed"_s) return BusinessMemberStatus::removed;
  return BusinessMemberStatus::invited;
}

// The two ids come from the caller, who takes them from the document's path, so id fields inside
// the map are not consulted.
BusinessMember BusinessMember::fromMap(const kit::Map &map, const QString &businessId, const QString &uid) {
  // A null field becomes empty text, which the readers below turn into their defaults: a null role
  // gives staff and a null status gives invited.
  const auto text = [&](const char *key) {
    const kit::Value &v = map.value(QString::fromLatin1(key));
    return v.isNull() ? QString() : v.asString();
  };
  BusinessMember m;
  m.businessId = businessId;
  m.uid = uid;
  m.role = businessRoleFromName(text("role"));
  m.status = businessMemberStatusFromName(text("status"));
  m.displayName = text("displayName");
  m.username = text("username");
  m.businessName = text("businessName");
  m.invitedByName = text("invitedByName");
  m.addedAt = kit::parseIso(text("addedAt"));
  const kit::Value &withdraw = map.value(u"canWithdraw"_s);
  // Only a real boolean true grants withdrawal; the text "true" or the number 1 counts as false.
  m.canWithdraw = withdraw.isBool() && withdraw.asBool();
  return m;
}

// Blank text counts as missing at each step: a display name of two spaces with the username "ada"
// gives "@ada".
QString BusinessMember::bestName() const {
  if (!displayName.trimmed().isEmpty()) return displayName.trimmed();
  if (!username.trimmed().isEmpty()) return u"@"_s + username.trimmed();
  return u"Talvik user"_s;
}

QString BusinessMember::bestBusinessName() const {
  return businessName.trimmed().isEmpty() ? u"A business on Talvik"_s : businessName.trimmed();
}

namespace {

// The uid records whose memberships these are, and the getters compare it with the current user
// before handing anything out.
struct TeamCache {
  QString uid;
  QList<BusinessMember> memberships;
};

// One instance for the whole process, created on first use, so separate BusinessTeamService
// objects see the same memberships and the service itself holds no state.
TeamCache &teamCache() {
  static TeamCache cache;
  return cache;
}

QList<BusinessMember> withStatus(const QList<BusinessMember> &list, BusinessMemberStatus status) {
  QList<BusinessMember> out;
  for (const BusinessMember &m : list)
    if (m.status == status) out << m;
  return out;
}

}  // namespace

// The user id is read once, when the stream is made. After a change of account the stream still
// follows the earlier user's entry, so a new one has to be requested.
kit::Stream<std::optional<BusinessRole>> BusinessTeamService::watchRoleFor(const QString &businessId) const {
  using Role = std::optional<BusinessRole>;
  cloud::Firestore *db = AppCloud::firestore();
  const QString uid = AppCloud::currentUid();
  if (!db || uid.isEmpty()) return kit::Stream<Role>::value(std::nullopt);
  // Owning is decided by the ids alone, with no roster entry needed. The empty-uid test above must
  // come first, or a signed-out user with an empty business id would match here as owner.
  if (uid == businessId) return kit::Stream<Role>::value(BusinessRole::owner);
  // The id becomes one segment of the document path. A slash in it would add a segment and point
  // to a different place, and an empty id would leave a gap.
  if (businessId.isEmpty() || businessId.contains(u'/')) return kit::Stream<Role>::value(std::nullopt);
  return db->doc(u"businessMembers/%1/roster/%2"_s.arg(businessId, uid)).snapshots().map([](const cloud::DocumentSnapshot &doc) -> Role {
    if (!doc.exists()) return std::nullopt;
    const kit::Map d = doc.data();
    // Status is tested before the role, so an invited or removed manager gets no role at all.
    if (businessMemberStatusFromName(d.value(u"status"_s).asString()) != BusinessMemberStatus::active) return std::nullopt;
    return businessRoleFromName(d.value(u"role"_s).asString());
  });
}

// An empty list may mean that no snapshot has arrived yet as well as that there are no
// memberships; myBusinessId therefore goes on to wait for the stream.
QList<BusinessMember> BusinessTeamService::cachedActiveMemberships() const {
  const TeamCache &c = teamCache();
  if (c.uid.isEmpty() || c.uid != AppCloud::currentUid()) return {};
  return withStatus(c.memberships, BusinessMemberStatus::active);
}

QList<BusinessMember> BusinessTeamService::cachedPendingInvites() const {
  const TeamCache &c = teamCache();
  if (c.uid.isEmpty() || c.uid != AppCloud::currentUid()) return {};
  return withStatus(c.memberships, BusinessMemberStatus::invited);
}

kit::Stream<QList<BusinessMember>> BusinessTeamService::watchMyMemberships() const {
  cloud::Firestore *db = AppCloud::firestore();
  const QString uid = AppCloud::currentUid();
  if (!db || uid.isEmpty()) return kit::Stream<QList<BusinessMember>>::value({});
  // Removed entries are left out by the query itself, so neither the list nor the cache holds
  // them.
  const kit::List statuses{u"active"_s, u"invited"_s};
  return db->collectionGroup(u"roster"_s)
      .whereEqualTo(u"uid"_s, uid)
      .whereIn(u"status"_s, statuses)
      .snapshots()
      .map([uid](const cloud::QuerySnapshot &snap) {
        QList<BusinessMember> list;
        for (const cloud::DocumentSnapshot &doc : snap.docs()) {
          // roster entries live at businessMembers/{businessId}/roster/{uid}
          const QStringList path = doc.reference().path().split(u'/');
          // The business id is counted from the end of the path: businessMembers/b1/roster/u1
          // splits into four parts, and index 4 - 3 = 1 gives "b1". A collection group matches
          // "roster" collections under any parent, so a path too short to name a business gives
          // empty text and is skipped.
          const QString business = path.size() >= 4 ? path.at(path.size() - 3) : QString();
          if (business.isEmpty()) continue;
          list << BusinessMember::fromMap(doc.data(), business, doc.id());
        }
        // Each snapshot replaces the whole cache under the uid the query was made for, not the
        // current one. A late snapshot after a change of account is thus stored under the earlier
        // user, and the cached getters refuse it.
        teamCache() = TeamCache{uid, list};
        return list;
      });
}

// The filter runs after the cache has been filled, so listening here also refreshes what
// cachedPendingInvites returns.
kit::Stream<QList<BusinessMember>> BusinessTeamService::watchActiveMemberships() const {
  return watchMyMemberships().map([](const QList<BusinessMember> &l) { return withStatus(l, BusinessMemberStatus::active); });
}

kit::Stream<QList<BusinessMember>> BusinessTeamService::watchPendingInvites() const {
  return watchMyMemberships().map([](const QList<BusinessMember> &l) { return withStatus(l, BusinessMemberStatus::invited); });
}

// Tries three sources in order and stops at the first hit: documents under the user's own id, the
// cached memberships, then the live stream.
kit::Task<std::optional<QString>> BusinessTeamService::myBusinessId() const {
  cloud::Firestore *db = AppCloud::firestore();
  const QString uid = AppCloud::currentUid();
  if (!db || uid.isEmpty()) co_return std::nullopt;
  for (const QString &collection : {u"businessProfiles/"_s, u"aiBusinessProfiles/"_s}) {
    // A Firestore error on one collection counts as "not found there", so the other collection and
    // the memberships still get their turn.
    try {
      auto reading = db->doc(collection + uid).get();
      const cloud::DocumentSnapshot own = co_await reading;
      if (own.exists()) co_return uid;
    } catch (const cloud::FirestoreError &) {
    }
  }
  QList<BusinessMember> memberships = cachedActiveMemberships();
  if (memberships.isEmpty()) {
    try {
      auto first = watchActiveMemberships().first();
      // Waits for the first snapshot only, for at most ten seconds. A time-out or a Firestore
      // error leaves the list empty and the answer is none; other exceptions reach the caller.
      auto waiting = kit::withTimeout(std::move(first), std::chrono::seconds(10));
      memberships = co_await waiting;
    } catch (const kit::TimeoutError &) {
    } catch (const cloud::FirestoreError &) {
    }
  }
  for (const BusinessMember &m : memberships)
    if (!m.businessId.isEmpty()) co_return m.businessId;
  co_return std::nullopt;
}

// The shared path of the posting calls. It returns only on success and throws otherwise, so code
// after awaiting it can rely on the server having accepted the change.
kit::Task<kit::Map> BusinessTeamService::request(QString path, kit::Map body, std::chrono::milliseconds timeout) {
  auto getting = AccountApi::idToken();
  const QString token = co_await getting;
  if (token.isEmpty()) throw kit::UserError(u"Sign in again to manage your team."_s);
  cloud::ApiCallOptions options;
  options.timeout = timeout;
  auto posting = AccountApi::api().post(path, body, options);
  const cloud::ApiReply reply = co_await posting;
  const kit::Map answer = AccountApi::objectOf(reply.raw, true);
  const kit::Value status = answer.value(u"status"_s);
  // Both signs of success are required: a 200 reply whose `status` is false, missing or not a
  // boolean is still a failure.
  if (reply.status == 200 && status.isBool() && status.asBool()) {
    const kit::Value data = answer.value(u"data"_s);
    // A reply without a map in `data` gives an empty map, so success without details is not an
    // error.
    co_return data.isMap() ? data.asMap() : kit::Map{};
  }
  // The server's own message is shown to the user as it stands; the general text appears only when
  // there is none.
  const QString message = answer.value(u"message"_s).asString();
  throw kit::UserError(message.isEmpty() ? u"That did not work. Try again."_s : message);
}

kit::Task<kit::Map> BusinessTeamService::invite(QString uid, BusinessRole role) const {
  // Refused here, before any request is sent; changeRole does the same.
  if (role == BusinessRole::owner) throw kit::UserError(u"A business has one owner."_s);
  auto sending = request(u"/business/team/invite"_s, kit::Map{{"uid", uid}, {"role", businessRoleName(role)}});
  kit::Map data = co_await sending;
  co_return data;
}

kit::Task<kit::Map> BusinessTeamService::changeRole(QString uid, BusinessRole role, std::optional<bool> canWithdraw,
                                                    std::optional<qint64> dailyLimitKobo) const {
  if (role == BusinessRole::owner) throw kit::UserError(u"A business has one owner."_s);
  kit::Map body{{"uid", uid}, {"role", businessRoleName(role)}};
  // This tests whether a value was given, not whether it is true: an explicit false is sent and
  // withdraws the right, while nullopt leaves the key out of the body. The daily limit works
  // alike, so a limit of 0 is sent too.
  if (canWithdraw) body.insert(u"canWithdraw"_s, *canWithdraw);
  if (dailyLimitKobo) body.insert(u"dailyLimitKobo"_s, *dailyLimitKobo);
  auto sending = request(u"/business/team/role"_s, body);
  kit::Map data = co_await sending;
  co_return data;
}

kit::Task<kit::Map> BusinessTeamService::removeMember(QString businessId, QString uid) const {
  auto sending = request(u"/business/team/remove"_s, kit::Map{{"businessId", businessId}, {"uid", uid}});
  kit::Map data = co_await sending;
  co_return data;
}

// Accepts digits with plus signs, spaces, hyphens and round brackets, and needs at least ten
// digits. "+12 (345) 678-901" has 2 + 3 + 3 + 3 = 11 and passes; one letter anywhere fails the
// text at once, and empty text fails on the count.
bool BusinessTeamService::looksLikePhone(const QString &text) {
  qsizetype digits = 0;
  for (const QChar c : text) {
    if (c.isDigit()) ++digits;
    else if (c != u'+' && c != u' ' && c != u'-' && c != u'(' && c != u')') return false;
  }
  return digits >= 10;
}

// Text that cannot be a full number returns none without a request. A number that passes is sent
// as typed, punctuation included, and a failed request throws to the caller.
kit::Task<std::optional<kit::Map>> BusinessTeamService::findByPhone(QString businessId, QString phone) const {
  if (!looksLikePhone(phone)) co_return std::nullopt;
  auto asking = request(u"/business/team/find-by-phone"_s, kit::Map{{"businessId", businessId}, {"phone", phone}});
  const kit::Map data = co_await asking;
  const kit::Value person = data.value(u"person"_s);
  // A card without a uid counts as nobody, since withPhoneHolder matches people by that id.
  if (!person.isMap() || person.asMap().value(u"uid"_s).asString().isEmpty()) co_return std::nullopt;
  co_return person.asMap();
}

kit::Task<QList<UserModel>> BusinessTeamService::withPhoneHolder(QString businessId, QString query,
                                                                QList<UserModel> found) const {
  // A number typed in full finds its holder through the server, which alone knows who has it.
  if (!looksLikePhone(query)) co_return found;
  std::optional<kit::Map> card;
  try {
    auto asking = findByPhone(businessId, query);
    card = co_await asking;
  } catch (...) {
    // The name search's answer still stands.
  }
  if (card) {
    const UserModel holder = UserModel::fromMap(*card);
    // The holder is taken out of the results before being put in front, so they appear once: A, B,
    // C with holder B becomes B, A, C.
    found.removeIf([&holder](const UserModel &u) { return u.uid == holder.uid; });
    found.prepend(holder);
  }
  co_return found;
}

kit::Task<kit::Map> BusinessTeamService::respondToInvite(QString businessId, bool accept) const {
  auto sending = request(u"/business/team/respond"_s, kit::Map{{"businessId", businessId}, {"accept", accept}});
  kit::Map data = co_await sending;
  co_return data;
}

QString BusinessPlan::displayNameOf(const QString &plan) {
  return plan.isEmpty() ? u"Free"_s : plan.left(1).toUpper() + plan.mid(1);
}

// Works out the plan in force from what was bought and the time given. For "Team" with 5 seats and
// an end date in the past, `plan` is "free", `seats` is 1 and `purchasedPlan` stays "team", which
// makes isExpired() true.
BusinessPlan BusinessPlan::fromMap(const std::optional<kit::Map> &map, const QDateTime &now) {
  BusinessPlan p;
  if (!map) return p;
  const kit::Value name = map->value(u"plan"_s);
  // Lower case matters because isFree() and isExpired() compare with "free" exactly.
  p.purchasedPlan = name.isNull() ? u"free"_s : name.asString().toLower();
  const kit::Value seats = map->value(u"seats"_s);
  // Missing seats fall through to one seat, but a value of another type is an error, which
  // watchPlan catches and drops.
  if (!seats.isNull() && !seats.isNumber()) throw kit::FormatError(u"seats is not a number"_s);
  // Truncated toward zero; anything below one is one.
  const double n = seats.isNumber() ? seats.asDouble() : 0;
  // The cap is applied before the conversion because turning a double beyond the range of int into
  // one is undefined. 2.9 becomes 2, while 0.5 becomes 0 and is raised to 1 below.
  int whole = n >= 1 ? int(std::min(n, 1e6)) : 0;
  p.expiresAt = kit::parseIso(map->value(u"expiresAt"_s).asString());
  // A plan ends at the exact moment of its end date, and one without a readable date does not end.
  const bool ended = p.expiresAt && !(*p.expiresAt > now);
  if (ended || whole < 1) whole = 1;
  p.seats = whole;
  p.plan = ended ? u"free"_s : p.purchasedPlan;
  return p;
}

// Commas go in from the right, so the positions still to come do not shift: 123456789 kobo is
// 1234567 naira, then "1234,567", then "1,234,567". Leftover kobo are dropped by the division. The
// digit test stops a comma from following a minus sign.
QString BusinessPlanOption::priceLabel() const {
  QString digits = QString::number(priceKobo / 100);
  for (int i = int(digits.size()) - 3; i > 0 && digits.at(i - 1).isDigit(); i -= 3) digits.insert(i, u',');
  return u"₦"_s + digits;
}

kit::Stream<bool> BusinessTeamService::watchCanWithdrawFor(const QString &businessId) const {
  cloud::Firestore *db = AppCloud::firestore();
  const QString uid = AppCloud::currentUid();
  if (!db || uid.isEmpty()) return kit::Stream<bool>::value(false);
  if (uid == businessId) return kit::Stream<bool>::value(true);
  if (businessId.isEmpty() || businessId.contains(u'/')) return kit::Stream<bool>::value(false);
  // Status, role and flag come from the same snapshot, so the answer changes as soon as one of
  // them does. A staff entry with the flag set still gives false.
  return db->doc(u"businessMembers/%1/roster/%2"_s.arg(businessId, uid)).snapshots().map([](const cloud::DocumentSnapshot &doc) {
    if (!doc.exists()) return false;
    const kit::Map d = doc.data();
    const kit::Value withdraw = d.value(u"canWithdraw"_s);
    return businessMemberStatusFromName(d.value(u"status"_s).asString()) == BusinessMemberStatus::active &&
           businessRoleFromName(d.value(u"role"_s).asString()) == BusinessRole::manager && withdraw.isBool() && withdraw.asBool();
  });
}

kit::Stream<QList<BusinessMember>> BusinessTeamService::watchTeam(const QString &businessId) const {
  cloud::Firestore *db = AppCloud::firestore();
  if (!db || businessId.isEmpty() || businessId.contains(u'/')) return kit::Stream<QList<BusinessMember>>::value({});
  return db->collection(u"businessMembers/%1/roster"_s.arg(businessId)).snapshots().map([businessId](const cloud::QuerySnapshot &snap) {
    QList<BusinessMember> list;
    for (const cloud::DocumentSnapshot &doc : snap.docs()) {
      BusinessMember m = BusinessMember::fromMap(doc.data(), businessId, doc.id());
      // Invited people stay in the list, so callers have to look at `status` to tell them from
      // active members.
      if (m.status != BusinessMemberStatus::removed) list << m;
    }
    const QDateTime noTime(QDate(2000, 1, 1), QTime(0, 0));
    // The role order is the declaration order of BusinessRole, so reordering that enum would
    // reorder the team. The stable sort leaves entries with equal role and time in the order the
    // snapshot gave them.
    std::stable_sort(list.begin(), list.end(), [&](const BusinessMember &a, const BusinessMember &b) {
      if (a.role != b.role) return int(a.role) < int(b.role);
      return a.addedAt.value_or(noTime) < b.addedAt.value_or(noTime);
    });
    return list;
  });
}

kit::Stream<BusinessPlan> BusinessTeamService::watchPlan(const QString &businessId) const {
  cloud::Firestore *db = AppCloud::firestore();
  if (!db || businessId.isEmpty() || businessId.contains(u'/')) return kit::Stream<BusinessPlan>::value(BusinessPlan{});
  // A malformed document (a text in `seats`) delivers nothing: the view keeps what it showed.
  return db->doc(u"businessPlans/"_s + businessId)
      .snapshots()
      .map([](const cloud::DocumentSnapshot &doc) -> std::optional<BusinessPlan> {
        try {
          // The clock is read as each snapshot arrives, so the plan is judged at that moment. A
          // missing document still delivers the default free plan; only a failed reading is
          // filtered out below, and later snapshots go on arriving.
          return BusinessPlan::fromMap(doc.exists() ? std::optional(doc.data()) : std::nullopt, kit::Clock::now());
        } catch (const std::exception &) {
          return std::nullopt;
        }
      })
      .where([](const std::optional<BusinessPlan> &p) { return p.has_value(); })
      .map([](const std::optional<BusinessPlan> &p) { return *p; });
}

// Does not use request(), which posts and insists on a signed-in user; this is a plain read sent
// without a token, with its own fallback message.
kit::Task<QList<BusinessPlanOption>> BusinessTeamService::fetchPlans() const {
  cloud::ApiCallOptions options;
  options.withToken = false;
  options.timeout = std::chrono::seconds(20);
  auto getting = AccountApi::api().get(u"/business/plans"_s, options);
  const cloud::ApiReply reply = co_await getting;
  const kit::Map answer = AccountApi::objectOf(reply.raw);
  const kit::Value status = answer.value(u"status"_s);
  if (reply.status != 200 || !status.isBool() || !status.asBool()) {
    const QString message = answer.value(u"message"_s).asString();
    throw kit::UserError(message.isEmpty() ? u"Could not load the plans."_s : message);
  }
  QList<BusinessPlanOption> out;
  for (const kit::Value &item : answer.value(u"data"_s).asMap().value(u"plans"_s).asList()) {
    if (!item.isMap()) continue;
    const kit::Map m = item.asMap();
    BusinessPlanOption o;
    o.plan = m.value(u"plan"_s).isNull() ? QString() : m.value(u"plan"_s).asString();
    o.seats = int(m.value(u"seats"_s).asDouble());
    o.priceKobo = qint64(m.value(u"priceKobo"_s).asDouble());
    // The price has been cut to whole kobo by now, so a fraction below one counts as 0 and is
    // dropped along with negative prices.
    if (o.priceKobo > 0) out << o;
  }
  co_return out;
}

kit::Task<kit::Map> BusinessTeamService::subscribe(QString plan) const {
  // One key per plan until the server answers, so a retry after a time-out is the same purchase.
  const QString signature = u"business_plan|"_s + AppCloud::currentUid() + u'|' + plan;
  kit::Map body = PaymentPinService::pinTokenEntry();
  body.insert(u"plan"_s, plan);
  body.insert(u"idempotencyKey"_s, PaymentService::idempotencyKeyFor(signature));
  // Allows 60 seconds instead of the usual 20 before giving up on the purchase.
  auto sending = request(u"/business/plan/subscribe"_s, body, std::chrono::seconds(60));
  kit::Map data = co_await sending;
  // Reached only when the request succeeded. A throw, whether from a time-out or a refusal, skips
  // this line and leaves the key in place for the next attempt; forgetting it earlier would let a
  // retry count as a second purchase.
  PaymentService::forgetIdempotencyKey(signature);
  co_return data;
}
