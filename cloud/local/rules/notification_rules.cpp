#include "cloud/local/rules/all_rules.h"
#include "cloud/local/rules/chat_access.h"
#include "kit/clock.h"

namespace cloud::local {

namespace {

bool addressedTo(const std::optional<kit::Map> &data, const QString &uid) {
  return data && (*data)["to"].optString() == uid;
}

// A chat message request tells another participant of that chat about a message its writer sent there.
bool chatMessageRequestHolds(Store &store, const kit::Map &n, const QString &uid) {
  const QString chatId = n.value(QStringLiteral("chatId")).asString();
  const QString messageId = n.value(QStringLiteral("messageId")).asString();
  const auto chat = chat_access::chatOf(store, chatId);
  if (!chat || !chat_access::lists(*chat, "participants", uid)) return false;
  if (!chat_access::lists(*chat, "participants", n.value(QStringLiteral("to")).asString())) return false;
  if (messageId.isEmpty() || messageId.contains(u'/')) return false;
  const auto message = chat_access::serverRead(store, QStringLiteral("chats/%1/messages/%2").arg(chatId, messageId));
  if (!message || message->value(QStringLiteral("senderId")).asString() != uid) return false;
  // A disappearing message that has already gone tells nobody.
  const kit::Value &end = message->value(QStringLiteral("expiresAt"));
  if (end.isNull()) return true;
  const auto t = end.asTimestamp();
  return t && *t > kit::Clock::nowTimestamp();
}

}  // namespace

void registerNotificationRules(AccessRules &rules, Store &store) {
  // The store owns the rules, so it outlives them.
  rules.allow(QStringLiteral("notifications/{id}"), [&store](const AccessRequest &r) {
    if (r.uid.isEmpty()) return false;
    switch (r.operation) {
      case Operation::Get:
      case Operation::List: return addressedTo(r.before, r.uid);
      case Operation::Update:
        // Delivery is the backend's to mark.
        return addressedTo(r.before, r.uid) && addressedTo(r.after, r.uid) &&
               (*r.before)["sent"] == (*r.after)["sent"];
      case Operation::Create: {
        // Requests are written for other people; the writer cannot pose as someone else.
        if (!r.after || (*r.after)["from"].optString() != r.uid) return false;
        const kit::Map &n = *r.after;
        const auto to = n["to"].optString();
        if (!to || to->isEmpty() || n["sent"].optBool() == std::optional<bool>(true)) return false;
        if (n["type"].asString() == QLatin1String("chat_message"))
          return *to != r.uid && chatMessageRequestHolds(store, n, r.uid);
        // Told once per follow: a follow that already stood sends nothing more.
        if (n["type"].asString() == QLatin1String("new_follower"))
          return *to != r.uid && !to->contains(u'/') &&
                 !chat_access::serverRead(store, QStringLiteral("users/%1/followers/%2").arg(*to, r.uid));
        if (n["type"].asString() == QLatin1String("call_invite")) return callInviteRequestHolds(store, n, r.uid);
        return true;
      }
      case Operation::Delete: return false;  // the backend clears requests
    }
    return false;
  });
}

}  // namespace cloud::local
