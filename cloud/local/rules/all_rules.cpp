#include "cloud/local/rules/all_rules.h"

namespace cloud::local {

void registerAllRules(AccessRules &rules, Store &store) {
  registerNotificationRules(rules);
  registerAccountRules(rules, store);
}

}  // namespace cloud::local
