#include "cloud/local/api/common/business_shelf.h"
#include "cloud/local/rules/all_rules.h"

namespace cloud::local {

void registerBusinessShelfRules(AccessRules &rules, Store &store) {
  // Products on offer are public to everyone signed in (the business page, the counter); a hidden one
  // only to the business's team. Every change goes through the product routes.
  rules.allow(QStringLiteral("businessProfiles/{businessId}/menu/{itemId}"), [&store](const AccessRequest &r) {
    if (r.uid.isEmpty() || !isRead(r.operation)) return false;
    const kit::Value &available = r.before ? r.before->value(QStringLiteral("available")) : kit::Value();
    if (!(available.isBool() && !available.asBool())) return true;
    return business::roleOf(store, r.params.value(QStringLiteral("businessId")), r.uid).has_value();
  });
  rules.allow(QStringLiteral("businessProfiles/{businessId}/categories/{categoryId}"),
              [](const AccessRequest &r) { return !r.uid.isEmpty() && isRead(r.operation); });
  // What the business pays for a product: the owner's and the managers', never staff's.
  rules.allow(QStringLiteral("businessProfiles/{businessId}/itemPrivate/{itemId}"), [&store](const AccessRequest &r) {
    return !r.uid.isEmpty() && isRead(r.operation) &&
           business::manages(business::roleOf(store, r.params.value(QStringLiteral("businessId")), r.uid));
  });
}

}  // namespace cloud::local
