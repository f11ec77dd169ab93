#include "cloud/local/rules/all_rules.h"

namespace cloud::local {

void registerAllRules(AccessRules &rules) {
  registerNotificationRules(rules);
  registerAccountRules(rules);
}

}  // namespace cloud::local
