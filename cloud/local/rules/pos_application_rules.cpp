#include "cloud/local/api/common/admin_access.h"
#include "cloud/local/api/common/business_roster.h"
#include "cloud/local/rules/all_rules.h"
#include "cloud/local/store/store.h"

namespace cloud::local {

void registerPosApplicationRules(AccessRules &rules, Store &store) {
  // A request names its business; the business's owner and managers read it, and so do Talvik's staff
  // at the terminal desk. Every write is the backend's (the apply route, the desk's decisions).
  rules.allow(QStringLiteral("posApplications/{id}"), [&store](const AccessRequest &r) {
    if (r.uid.isEmpty() || !isRead(r.operation) || !r.before) return false;
    const QString businessId = r.before->value(QStringLiteral("businessId")).asString();
    if (business::manages(business::roleOf(store, businessId, r.uid))) return true;
    return admin::isAdmin(store, r.uid);
  });
  rules.serverOnly(QStringLiteral("posApplicationIndex/{businessId}"));
  // The registered terminals: the counter learns a terminal's status from the register route's reply,
  // so no client reads or writes them.
  rules.serverOnly(QStringLiteral("posTerminals/{terminalKey}"));
}

}  // namespace cloud::local
