// Staff set an account's standing and its admin rights; each decision and its audit record commit
// together, written by the server at its own time.
#include "cloud/local/accounts/staff_grant.h"
#include "cloud/local/api/account_support.h"
#include "cloud/local/api/common/account_status.h"
#include "cloud/local/api/common/admin_access.h"
#include "cloud/local/api/routes.h"
#include "cloud/local/api/wallet_support.h"
#include "cloud/local/store/server_transaction.h"
#include "kit/errors.h"

using namespace Qt::StringLiterals;

namespace cloud::local {

namespace account_status_routes {

Response noSuchAccount() { return wallet::refusal(404, u"We could not find that account."_s, u"NOT_FOUND"_s); }

// Parses the body before the transaction opens, so a malformed request is refused without a store
// read. The user document read inside the transaction goes to both the check and the write, so
// both judge the same state.
Response setStatus(Store &store, const Request &r) {
  const QString uid = r.param(u"uid"_s);
  const admin::StatusRequest asked = admin::statusRequestOf(r);
  if (asked.refused) return *asked.refused;
  return runServerTransaction(store, [&](ServerTransaction &tx) -> Response {
    const std::optional<kit::Map> user = tx.get(u"users/"_s + uid);
    if (!user) return noSuchAccount();
    // Must come before the write below: it weighs the caller, the target and the wanted change
    // together.
    if (auto refused = admin::refuseStandingChange(tx, store, r.uid, uid, *user, asked.change)) return *refused;
    const QString auditId = admin::writeAccountStatus(tx, r.uid, uid, *user, asked.change, admin::decisionTime());
    return Response::ofJson(kit::Map{{"status", true}, {"accountStatus", asked.change.status}, {"auditId", auditId}});
  });
}

Response setAdminRights(Store &store, const Request &r) {
  const QString uid = r.param(u"uid"_s);
  const kit::Value &wanted = r.json["isAdmin"];
  // Only a real boolean passes. Reading the text "true" or the number 1 as false would take rights
  // away from someone the caller meant to promote.
  if (!wanted.isBool()) return wallet::refusal(400, u"Say whether this person is to be an admin."_s, u"INVALID_ARGUMENT"_s);
  const QString reason = bodyText(r, "reason").trimmed();
  if (auto refused = admin::refuseReason(reason)) return *refused;
  return runServerTransaction(store, [&](ServerTransaction &tx) -> Response {
    const std::optional<kit::Map> user = tx.get(u"users/"_s + uid);
    if (!user) return noSuchAccount();
    // The rights held now decide what a yes means: none becomes staff, while staff stays staff. A
    // no gives none whatever was held.
    const StaffRights held = staffRightsOf(*user);
    // Making an admin of a super administrator leaves their rights as they are.
    const StaffRights rights = !wanted.toBool() ? StaffRights::none : held == StaffRights::none ? StaffRights::staff : held;
    QString auditId;
    // Caught inside the transaction body, so the caller gets a 409 with the error's own sentence
    // instead of an exception passing through runServerTransaction.
    try {
      auditId = writeStaffRights(tx, store, uid, *user, rights, r.uid, reason, admin::decisionTime());
    } catch (const kit::UserError &e) {
      return wallet::refusal(409, e.sentence(), u"LAST_SUPER_ADMIN"_s);
    }
    // An empty audit id is reported as nothing changed, so the console can tell a repeated request
    // from a real decision.
    return Response::ofJson(kit::Map{{"status", true}, {"isAdmin", rights != StaffRights::none}, {"changed", !auditId.isEmpty()}});
  });
}

}  // namespace account_status_routes

// The handlers keep a bare Store pointer, so the store must outlive the router. Changing admin
// rights asks for SuperStaff, a higher level than setting a standing.
void registerAccountStatusAdminRoutes(Router &router, ApiContext &context) {
  Store *store = context.store;
  router.add("POST", u"/api/admin/users/{uid}/status"_s, Access::Staff,
             [store](const Request &r) { return account_status_routes::setStatus(*store, r); });
  router.add("POST", u"/api/admin/users/{uid}/admin"_s, Access::SuperStaff,
             [store](const Request &r) { return account_status_routes::setAdminRights(*store, r); });
}

}  // namespace cloud::local
