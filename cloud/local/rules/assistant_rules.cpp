#include "cloud/local/rules/all_rules.h"

namespace cloud::local {

namespace assistant_rules {

// The most messages one kept conversation holds, as the app trims them, with room to spare.
inline constexpr qsizetype maxMessages = 200;

// A conversation as the app writes it: its own id, a text title and time, a list of message maps.
bool conversationShape(const kit::Map &c, const QString &id) {
  if (c.value(QStringLiteral("id")).optString() != id) return false;
  const kit::Value &title = c.value(QStringLiteral("title"));
  if (!title.isNull() && (!title.isString() || title.toString().size() > 500)) return false;
  const kit::Value &updatedAt = c.value(QStringLiteral("updatedAt"));
  if (!updatedAt.isNull() && !updatedAt.isString()) return false;
  const kit::Value &messages = c.value(QStringLiteral("messages"));
  if (messages.isNull()) return true;
  if (!messages.isList() || messages.toList().size() > maxMessages) return false;
  for (const kit::Value &m : messages.toList())
    if (!m.isMap()) return false;
  return true;
}

}  // namespace assistant_rules

void registerAssistantRules(AccessRules &rules) {
  // Each person's conversations with Kesu are theirs alone; the parent document has no rule, so it is
  // never read or written by a client.
  rules.allow(QStringLiteral("aiConversations/{uid}/threads/{id}"), [](const AccessRequest &r) {
    if (r.uid.isEmpty() || r.uid != r.params.value(QStringLiteral("uid"))) return false;
    if (isRead(r.operation) || r.operation == Operation::Delete) return true;
    return r.after && assistant_rules::conversationShape(*r.after, r.params.value(QStringLiteral("id")));
  });
  // An order is read by its buyer and by the business it is for, so each side shows the server's
  // status; only the backend writes orders (prepared, then paid with the wallet transfer).
  rules.allow(QStringLiteral("orders/{orderId}"), [](const AccessRequest &r) {
    if (r.uid.isEmpty() || !isRead(r.operation) || !r.before) return false;
    return r.before->value(QStringLiteral("buyerId")).optString() == r.uid ||
           r.before->value(QStringLiteral("businessId")).optString() == r.uid;
  });
  // Planner tasks are read by their owner; the backend plans their reminders.
  rules.allow(QStringLiteral("users/{uid}/tasks/{taskId}"), [](const AccessRequest &r) {
    return !r.uid.isEmpty() && r.uid == r.params.value(QStringLiteral("uid")) && isRead(r.operation);
  });
  // The token allowance, the interest profile and the purchase records are the backend's.
  rules.serverOnly(QStringLiteral("aiTokenAccounts/{uid}"));
  rules.serverOnly(QStringLiteral("aiProfiles/{uid}"));
}

}  // namespace cloud::local
