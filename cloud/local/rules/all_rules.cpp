#include "cloud/local/rules/all_rules.h"

namespace cloud::local {

void registerAllRules(AccessRules &rules, Store &store) {
  registerNotificationRules(rules);
  registerAccountRules(rules, store);
  registerWalletRules(rules);
  registerMessagingRules(rules, store);
  registerSocialRules(rules, store);
  registerShellRules(rules);
}

}  // namespace cloud::local
