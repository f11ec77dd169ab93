#include <QSet>

#include "cloud/local/rules/all_rules.h"
#include "cloud/local/store/store.h"

namespace cloud::local {

namespace {

bool listsUid(const std::optional<kit::Map> &data, const char *field, const QString &uid) {
  return data && !uid.isEmpty() && (*data)[QString::fromLatin1(field)].asStringList().contains(uid);
}

bool unchangedField(const AccessRequest &r, const char *field) {
  const QString key = QString::fromLatin1(field);
  return r.before && r.after && (*r.before)[key] == (*r.after)[key];
}

// A participant reads the document; one that does not exist reads as missing to any signed-in caller, so a
// ring for a deleted call ends and a link to a missing chat opens nothing.
bool readableOrMissing(const AccessRequest &r) {
  return !r.uid.isEmpty() && (!r.before || listsUid(r.before, "participants", r.uid));
}

bool chatMember(Store &store, const QString &chatId, const QString &uid) {
  const auto chat = store.get(QStringLiteral("chats/") + chatId, Caller::serverRights());
  return chat && listsUid(chat->data, "participants", uid);
}

}  // namespace

void registerMessagingRules(AccessRules &rules, Store &store) {
  // Conversations are their participants' alone; a member may leave but not bring others in unseen.
  rules.allow(QStringLiteral("chats/{chatId}"), [](const AccessRequest &r) {
    switch (r.operation) {
      case Operation::Get: return readableOrMissing(r);
      case Operation::List: return listsUid(r.before, "participants", r.uid);
      case Operation::Create: return listsUid(r.after, "participants", r.uid);
      case Operation::Update: return listsUid(r.before, "participants", r.uid);
      case Operation::Delete: return false;
    }
    return false;
  });

  // The store owns the rules, so it outlives them.
  rules.allow(QStringLiteral("chats/{chatId}/messages/{messageId}"), [&store](const AccessRequest &r) {
    if (r.uid.isEmpty() || !chatMember(store, r.params.value(QStringLiteral("chatId")), r.uid)) return false;
    switch (r.operation) {
      case Operation::Get:
      case Operation::List: return true;
      case Operation::Create: return r.after && (*r.after)["senderId"].optString() == r.uid;
      case Operation::Update: {
        // The sender edits and recalls; the others react, star, vote and mark it read.
        if (r.before && (*r.before)["senderId"].optString() == r.uid) return unchangedField(r, "senderId");
        static const QSet<QString> shared{"reactions", "starredBy", "pollVotes", "status"};
        return changesOnly(r, shared);
      }
      case Operation::Delete: return r.before && (*r.before)["senderId"].optString() == r.uid;
    }
    return false;
  });

  // Call signalling: the people invited read and move the call on; the caller starts it as themself.
  rules.allow(QStringLiteral("calls/{callId}"), [](const AccessRequest &r) {
    switch (r.operation) {
      case Operation::Get: return readableOrMissing(r);
      case Operation::List: return listsUid(r.before, "participants", r.uid);
      case Operation::Create:
        return r.after && (*r.after)["callerId"].optString() == r.uid && listsUid(r.after, "participants", r.uid);
      case Operation::Update:
        return listsUid(r.before, "participants", r.uid) && unchangedField(r, "callerId") && unchangedField(r, "participants");
      case Operation::Delete: return false;
    }
    return false;
  });

  // Call telemetry: written by the people in the call, read by the backend.
  rules.allow(QStringLiteral("calls/{callId}/events/{eventId}"), [&store](const AccessRequest &r) {
    if (r.operation != Operation::Create || r.uid.isEmpty()) return false;
    const auto call = store.get(QStringLiteral("calls/") + r.params.value(QStringLiteral("callId")), Caller::serverRights());
    return call && listsUid(call->data, "participants", r.uid);
  });
}

}  // namespace cloud::local
