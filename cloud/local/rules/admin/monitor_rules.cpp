#include "cloud/local/api/admin/monitor_views.h"
#include "cloud/local/rules/all_rules.h"
#include "cloud/local/rules/chat_access.h"

using namespace Qt::StringLiterals;

namespace cloud::local {

namespace {

bool staffWithOpenView(Store &store, const AccessRequest &r, const QString &stream) {
  return isRead(r.operation) && chat_access::isStaff(store, r.uid) && monitor_views::isOpen(store, r.uid, stream);
}

}  // namespace

void registerMonitorAdminRules(AccessRules &rules, Store &store) {
  // Staff read other people's messages (and the push requests that carry their words) only while a
  // viewing that the server recorded in the audit trail is open.
  // Each viewing opens its own stream only: a viewing of payments reads no message.
  rules.allow(u"chats/{chatId}/messages/{messageId}"_s,
              [&store](const AccessRequest &r) { return staffWithOpenView(store, r, u"messages"_s); });
  rules.allow(u"notifications/{id}"_s, [&store](const AccessRequest &r) { return staffWithOpenView(store, r, u"notifications"_s); });
  // Calls hold who rang whom and when, never what was said.
  rules.allow(u"calls/{callId}"_s, [&store](const AccessRequest &r) {
    return isRead(r.operation) && chat_access::isStaff(store, r.uid);
  });
  rules.serverOnly(u"adminMessageViews/{uid}"_s);
  rules.serverOnly(u"messagingDeliveries/{id}"_s);
}

}  // namespace cloud::local
