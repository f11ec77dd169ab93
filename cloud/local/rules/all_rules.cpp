#include "cloud/local/rules/all_rules.h"

namespace cloud::local {

bool changesOnly(const AccessRequest &r, const QSet<QString> &allowed) {
  if (!r.before || !r.after) return false;
  for (const auto &e : *r.after)
    if (!allowed.contains(e.key) && !(r.before->contains(e.key) && (*r.before)[e.key] == e.value)) return false;
  for (const auto &e : *r.before)
    if (!allowed.contains(e.key) && !r.after->contains(e.key)) return false;
  return true;
}

void registerAllRules(AccessRules &rules, Store &store, bool withAccounts) {
  registerNotificationRules(rules, store);
  registerAccountRules(rules, store, withAccounts);
  registerWalletRules(rules);
  registerMessagingRules(rules, store, withAccounts);
  registerCallRules(rules, store);
  registerReportRules(rules, store);
  registerSearchCardRules(rules);
  registerGroupInviteRules(rules, store);
  registerSocialRules(rules, store);
  registerFeedRules(rules, store);
  registerExploreRules(rules, store);
  registerFollowRules(rules);
  registerShellRules(rules);
}

}  // namespace cloud::local
