#include "cloud/local/rules/all_rules.h"
#include "cloud/local/rules/chat_access.h"

using namespace Qt::StringLiterals;

namespace cloud::local {

void registerWalletMonitorAdminRules(AccessRules &rules, Store &store) {
  for (const QString &pattern : {u"walletFundings/{id}"_s, u"walletTransactions/{id}"_s, u"walletWithdrawals/{id}"_s,
                                 u"paystackWebhookEvents/{id}"_s, u"seerbitWebhookEvents/{id}"_s})
    rules.allow(pattern, [&store](const AccessRequest &r) { return isRead(r.operation) && chat_access::isStaff(store, r.uid); });
  rules.serverOnly(u"testRailSwitches/{name}"_s);
  // The deposits of each day, kept beside the ledger; staff read them through the deposits route.
  rules.serverOnly(u"depositDays/{day}"_s);
}

}  // namespace cloud::local
