#include "cloud/local/rules/all_rules.h"
#include "cloud/local/rules/chat_access.h"

using namespace Qt::StringLiterals;

namespace cloud::local {

void registerGrowthAdminRules(AccessRules &rules, Store &store) {
  // The advertising sync's state and its figures per day are the backend's; staff follow them live.
  rules.allow(u"platformConfig/ads"_s, [&store](const AccessRequest &r) { return r.operation == Operation::Get && chat_access::isStaff(store, r.uid); });
  rules.allow(u"adsDaily/{day}"_s, [&store](const AccessRequest &r) { return isRead(r.operation) && chat_access::isStaff(store, r.uid); });
  // The views of the public pages, read by staff only as the server's overview.
  for (const QString &path : {u"webVisitors/{id}"_s, u"webSessions/{id}"_s, u"webPageViews/{id}"_s, u"webLimits/{id}"_s})
    rules.serverOnly(path);
}

}  // namespace cloud::local
