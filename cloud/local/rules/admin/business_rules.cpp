#include "cloud/local/rules/all_rules.h"
#include "cloud/local/rules/chat_access.h"

using namespace Qt::StringLiterals;

namespace cloud::local {

void registerBusinessAdminRules(AccessRules &rules, Store &store) {
  // Staff look over the assistant's business workspaces: the details, the newest records, documents
  // and cash book entries, and the owner's wallet balance. They read; they never write here.
  for (const QString &pattern : {u"aiBusinessProfiles/{businessId}"_s, u"aiBusinessOperations/{businessId}/records/{recordId}"_s,
                                 u"aiBusinessInvoices/{businessId}/invoices/{documentId}"_s,
                                 u"aiBusinessBooks/{businessId}/entries/{entryId}"_s})
    rules.allow(pattern, [&store](const AccessRequest &r) {
      return !r.uid.isEmpty() && isRead(r.operation) && chat_access::isStaff(store, r.uid);
    });
  rules.allow(u"wallets/{uid}"_s, [&store](const AccessRequest &r) {
    return !r.uid.isEmpty() && r.operation == Operation::Get && chat_access::isStaff(store, r.uid);
  });
}

}  // namespace cloud::local
