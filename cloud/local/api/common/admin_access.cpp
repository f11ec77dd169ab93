/*
 * Decides whether a caller may act as staff by reading the user's document again on each call, so
 * a changed right or a new suspension counts from the next request. The predicates answer yes or
 * no, while the refuse functions return a ready 403 response, or nothing when the caller may go
 * on. A second group keeps staff away from businesses and money of their own. Staff notes are
 * checked here as well, and a decision's audit record is added to the transaction the caller
 * already has open.
 */
#include "cloud/local/api/common/admin_access.h"

#include "cloud/local/api/account_support.h"
#include "cloud/local/api/common/account_status.h"
#include "cloud/local/api/common/business_roster.h"
#include "cloud/local/api/wallet_ledger.h"
#include "cloud/local/api/wallet_support.h"
#include "cloud/local/store/server_transaction.h"
#include "kit/clock.h"

using namespace Qt::StringLiterals;

namespace cloud::local::admin {

namespace {

// Only an optional holding true passes: an empty one and one holding false both compare unequal.
bool flag(const kit::Map &user, const QString &field) { return user.value(field).optBool() == std::optional<bool>(true); }

// An empty uid is answered as no user, before a path without a document id could be built from it.
std::optional<kit::Map> userOf(Store &store, const QString &uid) {
  if (uid.isEmpty()) return std::nullopt;
  return readDocument(store, u"users/"_s + uid);
}

// The right `field` held by someone whose standing lets them act now.
bool actingWith(Store &store, const QString &uid, const QString &field) {
  const std::optional<kit::Map> user = userOf(store, uid);
  return user && flag(*user, field) && !restrictionOf(*user, kit::Clock::nowUtc());
}

}  // namespace

bool isAdmin(Store &store, const QString &uid) { return actingWith(store, uid, u"isAdmin"_s); }

bool isPosOperator(Store &store, const QString &uid) { return actingWith(store, uid, u"posOperator"_s); }

// Needs both flags, so removing isAdmin alone also ends the super right.
bool isSuperAdmin(Store &store, const QString &uid) {
  return isAdmin(store, uid) && actingWith(store, uid, u"isSuperAdmin"_s);
}

std::optional<Response> refuseUnlessAllowed(Store &store, Access access, const Request &request) {
  // A caller without a user document gets an empty map, holds no flag and is refused below.
  const kit::Map user = userOf(store, request.uid).value_or(kit::Map{});
  const bool admin = flag(user, u"isAdmin"_s);
  // Tested before the general staff check, so a plain administrator is told that a super
  // administrator is needed.
  if (access == Access::SuperStaff && !(admin && flag(user, u"isSuperAdmin"_s)))
    return wallet::refusal(403, u"Only a super administrator can do this."_s, u"FORBIDDEN"_s);
  // posOperator opens PosDesk and nothing else, while an administrator passes there too.
  if (!admin && !(access == Access::PosDesk && flag(user, u"posOperator"_s)))
    return wallet::refusal(403, u"Only Talvik staff can do this."_s, u"FORBIDDEN"_s);
  // Rights held by a suspended or closed account decide nothing, whatever token the caller still has.
  if (const std::optional<QString> why = restrictionOf(user, kit::Clock::nowUtc()))
    return wallet::refusal(403, *why, u"ACCOUNT_RESTRICTED"_s);
  return std::nullopt;
}

bool managesBusiness(Store &store, const QString &businessId, const QString &uid) {
  // A business id may be its owner's uid, which settles ownership without a roster lookup. The
  // empty check comes first, since an empty uid would equal an empty businessId.
  return !uid.isEmpty() && (businessId == uid || business::manages(business::roleOf(store, businessId, uid)));
}

std::optional<Response> refuseOwnBusiness(Store &store, const QString &businessId, const QString &uid, const QString &sentence) {
  if (!managesBusiness(store, businessId, uid)) return std::nullopt;
  return wallet::refusal(403, sentence, u"OWN_BUSINESS"_s);
}

std::optional<Response> refuseOwnMoney(Store &store, const QString &ownerUid, const QString &businessId, const QString &uid) {
  // Each id is tested for emptiness first, because money without an owner or without a business
  // must not match by comparing two empty strings.
  const bool own = (!ownerUid.isEmpty() && ownerUid == uid) || (!businessId.isEmpty() && managesBusiness(store, businessId, uid));
  if (!own) return std::nullopt;
  return wallet::refusal(403, u"This is your own money. Another member of staff has to decide it."_s, u"OWN_MONEY"_s);
}

Note noteOf(const Request &request, const char *key, const QString &emptySentence) {
  Note note{bodyText(request, key).trimmed(), std::nullopt};
  // With no emptySentence, an empty note is accepted. The length is measured after trimming: 240
  // passes, 241 is refused.
  if (note.text.isEmpty() && !emptySentence.isEmpty())
    note.refused = wallet::refusal(400, emptySentence, u"NOTE_REQUIRED"_s);
  else if (note.text.size() > noteLimit)
    note.refused = wallet::refusal(400, u"Admin note must be 240 characters or less."_s, u"NOTE_TOO_LONG"_s);
  return note;
}

QString recordDecision(ServerTransaction &tx, const QString &adminId, const Decision &decision, const QString &at) {
  // A fresh id for each call, so two decisions on one target leave two records.
  const QString id = wallet::randomId();
  tx.set(u"adminAudit/"_s + id, kit::Map{{"adminId", adminId},
                                         {"action", decision.action},
                                         {"targetType", decision.targetType},
                                         {"targetId", decision.targetId},
                                         {"createdAt", at},
                                         {"summary", decision.summary},
                                         {"metadata", decision.metadata}});
  return id;
}

}  // namespace cloud::local::admin
