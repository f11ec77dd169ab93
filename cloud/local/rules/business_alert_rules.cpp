#include "cloud/local/api/common/business_roster.h"
#include "cloud/local/rules/all_rules.h"

using namespace Qt::StringLiterals;

namespace cloud::local {

void registerBusinessAlertRules(AccessRules &rules, Store &store) {
  rules.allow(u"businessAlerts/{alertId}"_s, [&store](const AccessRequest &r) {
    if (r.uid.isEmpty() || !r.before) return false;
    const QString businessId = r.before->value(u"businessId"_s).asString();
    if (!business::isWellFormedId(businessId) || !business::manages(business::roleOf(store, businessId, r.uid)))
      return false;
    if (isRead(r.operation)) return true;
    // Marking an alert read is the one change a reader makes; what it says stays the server's.
    if (r.operation != Operation::Update || !r.after) return false;
    const kit::Value &read = r.after->value(u"read"_s);
    return read.isBool() && read.toBool() && changesOnly(r, {u"read"_s});
  });
}

}  // namespace cloud::local
