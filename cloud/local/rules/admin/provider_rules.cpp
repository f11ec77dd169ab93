#include "cloud/local/rules/all_rules.h"
#include "cloud/local/rules/chat_access.h"

using namespace Qt::StringLiterals;

namespace cloud::local {

void registerProviderAdminRules(AccessRules &rules, Store &store) {
  // The sweeps and the proposals of the scheduler are the server's records; staff read them.
  for (const QString &path : {u"flutterwaveSweeps/{id}"_s, u"flutterwaveSweepProposals/{id}"_s})
    rules.allow(path, [&store](const AccessRequest &r) { return isRead(r.operation) && chat_access::isStaff(store, r.uid); });
  // The platform's pools, kept by the ledger; staff withdraw from them.
  rules.allow(u"platformAccounts/{id}"_s, [&store](const AccessRequest &r) { return isRead(r.operation) && chat_access::isStaff(store, r.uid); });
  // This month's spend estimates beside their budgets, written by the server; the dashboard reads them.
  for (const QString &path : {u"platformConfig/kesuBudget"_s, u"platformConfig/cloudCosts"_s})
    rules.allow(path, [&store](const AccessRequest &r) { return r.operation == Operation::Get && chat_access::isStaff(store, r.uid); });
  rules.serverOnly(u"flutterwaveSweepChecks/{id}"_s);
  rules.serverOnly(u"providerSettings/{id}"_s);
  rules.serverOnly(u"providerCounts/{id}"_s);
  rules.serverOnly(u"paymentProviders/{id}"_s);
}

}  // namespace cloud::local
