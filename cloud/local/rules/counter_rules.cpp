#include "cloud/local/api/common/business_roster.h"
#include "cloud/local/rules/all_rules.h"

namespace cloud::local {

void registerCounterRules(AccessRules &rules, Store &store) {
  // A sale is read by the owner and managers of its business, and by the member who made it; staff
  // never read one another's sales, whatever their query asks. Only the counter routes write.
  rules.allow(QStringLiteral("counterSales/{saleId}"), [&store](const AccessRequest &r) {
    if (r.uid.isEmpty() || !isRead(r.operation) || !r.before) return false;
    const QString businessId = r.before->value(QStringLiteral("businessId")).asString();
    const auto role = business::roleOf(store, businessId, r.uid);
    if (!role) return false;
    return business::manages(role) || r.before->value(QStringLiteral("actorUid")).asString() == r.uid;
  });
  // What customers owe and the days' figures: the owner's and managers' (staff book credit but do not
  // read the whole book or the takings).
  rules.allow(QStringLiteral("businessProfiles/{businessId}/customerBook/{saleId}"), [&store](const AccessRequest &r) {
    if (r.uid.isEmpty() || !isRead(r.operation)) return false;
    const auto role = business::roleOf(store, r.params.value(QStringLiteral("businessId")), r.uid);
    if (business::manages(role)) return true;
    return role && r.before && r.before->value(QStringLiteral("actorUid")).asString() == r.uid;
  });
  rules.allow(QStringLiteral("businessProfiles/{businessId}/dailyClose/{date}"), [&store](const AccessRequest &r) {
    return !r.uid.isEmpty() && isRead(r.operation) &&
           business::manages(business::roleOf(store, r.params.value(QStringLiteral("businessId")), r.uid));
  });
}

}  // namespace cloud::local
