#include "cloud/local/api/common/admin_access.h"
#include "cloud/local/rules/all_rules.h"

namespace cloud::local {

void registerGroupAdminRules(AccessRules &rules, Store &store) {
  // Staff read group chats (never private ones, never messages) and the requests to join them, for the
  // console's live lists; every change goes through the console's routes. These rules sit beside the
  // members' own: either lets a read in.
  rules.allow(QStringLiteral("chats/{chatId}"), [&store](const AccessRequest &r) {
    if (r.operation != Operation::Get && r.operation != Operation::List) return false;
    if (!r.before || r.before->value(QStringLiteral("isGroup")).optBool() != std::optional<bool>(true)) return false;
    return admin::isAdmin(store, r.uid);
  });
  rules.allow(QStringLiteral("groupJoinRequests/{requestId}"), [&store](const AccessRequest &r) {
    if (r.operation != Operation::Get && r.operation != Operation::List) return false;
    return r.before && admin::isAdmin(store, r.uid);
  });
}

}  // namespace cloud::local
