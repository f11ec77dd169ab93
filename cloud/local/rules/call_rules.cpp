#include <QSet>

#include "cloud/local/api/common/account_status.h"
#include "cloud/local/rules/all_rules.h"
#include "cloud/local/rules/chat_access.h"
#include "cloud/local/store/store.h"

namespace cloud::local {

namespace call_rules {

using chat_access::changedKeys;
using chat_access::lists;
using chat_access::serverRead;

QString text(const kit::Map &m, const char *key) { return m.value(QString::fromLatin1(key)).asString(); }
bool flag(const kit::Map &m, const char *key) { return m.value(QString::fromLatin1(key)).optBool() == std::optional<bool>(true); }
QSet<QString> idSet(const kit::Map &m, const char *key) {
  const QStringList ids = m.value(QString::fromLatin1(key)).asStringList();
  return QSet<QString>(ids.begin(), ids.end());
}

bool isActive(const QString &status) { return status == QLatin1String("started") || status == QLatin1String("answered"); }

bool blocks(Store &store, const QString &uid, const QString &other) {
  const auto user = serverRead(store, QStringLiteral("users/") + uid);
  return user && lists(*user, "blockedUserIds", other);
}

// Set when a call starts, never changed.
const QSet<QString> &fixedKeys() {
  static const QSet<QString> keys{"callId", "channelId", "chatId", "callerId", "createdAt", "expiresAt",
                                  "ringDurationMs", "businessId", "callerBusinessName", "callerStaffName"};
  return keys;
}
// What a client may change on a call after the start; anything else (`missedReason`) is the backend's.
const QSet<QString> &changeableKeys() {
  static const QSet<QString> keys{
      "status", "joinedParticipants", "answeredAt", "answeredAtServer", "answeredBy", "lastAnsweredAt",
      "declinedAt", "declinedBy", "missedAt", "missedBy", "endedAt", "endedAtServer", "endedBy", "endReason",
      "lastLeftAt", "lastLeftBy", "participants", "isGroup", "receiverId", "groupName", "lastInvitedAt",
      "lastInvitedBy", "isVideo", "upgradedToVideoAt", "upgradedToVideoBy", "heartbeat", "e2ee", "callerName",
      "callerPhotoUrl"};
  return keys;
}
// Fields that name who acted: always the writer.
const QSet<QString> &actorKeys() {
  static const QSet<QString> keys{"answeredBy", "declinedBy", "missedBy", "endedBy", "lastLeftBy", "lastInvitedBy",
                                  "upgradedToVideoBy"};
  return keys;
}

// The moves a call's status may make; a final status stays, and an answered call can only end.
bool legalStatusChange(const QString &from, const QString &to, bool caller, bool group) {
  if (from == to) return true;
  if (from == QLatin1String("started")) {
    if (to == QLatin1String("ended")) return true;
    // The callee decides a direct call's ring; the caller gives up by ending it.
    if (to == QLatin1String("answered") || to == QLatin1String("declined") || to == QLatin1String("missed"))
      return !caller && !group;
    return false;
  }
  if (from == QLatin1String("answered")) return to == QLatin1String("ended");
  return false;
}

bool createAllowed(Store &store, const AccessRequest &r) {
  const kit::Map &a = *r.after;
  const QString me = r.uid;
  const QString id = r.params.value(QStringLiteral("callId"));
  if (text(a, "callerId") != me || text(a, "callId") != id || text(a, "channelId") != QStringLiteral("talvik_") + id)
    return false;
  if (text(a, "status") != QLatin1String("started")) return false;
  if (a.value(QStringLiteral("joinedParticipants")).asStringList() != QStringList{me}) return false;
  for (const char *key : {"answeredAt", "answeredBy", "declinedAt", "missedAt", "endedAt", "endedBy", "heartbeat",
                          "e2ee", "missedReason", "mutedByAdmin", "removedParticipants"})
    if (!a.value(QString::fromLatin1(key)).isNull()) return false;
  const auto chat = chat_access::chatOf(store, text(a, "chatId"));
  if (!chat || !lists(*chat, "participants", me)) return false;
  const QStringList participants = a.value(QStringLiteral("participants")).asStringList();
  if (!participants.contains(me)) return false;

  if (flag(a, "isGroup")) {
    if (!flag(*chat, "isGroup")) return false;
    if (!lists(*chat, "admins", me) && !lists(*chat, "callAllowed", me)) return false;
    const QSet<QString> members = idSet(*chat, "participants");
    for (const QString &p : participants)
      if (!members.contains(p)) return false;
    return true;
  }
  // A direct call: two people who share this chat and do not block each other.
  const QString other = text(a, "receiverId");
  if (other.isEmpty() || other == me || participants != QStringList{me, other}) return false;
  if (flag(*chat, "isGroup") || !lists(*chat, "participants", other)) return false;
  if (blocks(store, me, other) || blocks(store, other, me)) return false;
  const QString business = text(a, "businessId");
  if (!business.isEmpty() && business != me) {
    if (business.contains(u'/')) return false;
    const auto entry = serverRead(store, QStringLiteral("businessMembers/%1/roster/%2").arg(business, me));
    if (!entry || text(*entry, "status") != QLatin1String("active")) return false;
  }
  return true;
}

// An admin of the group chat the call was placed in.
bool groupAdmin(Store &store, const kit::Map &call, const QString &uid) {
  const auto chat = chat_access::chatOf(store, text(call, "chatId"));
  return chat && flag(*chat, "isGroup") && lists(*chat, "admins", uid) && lists(*chat, "participants", uid);
}

// The name an invitation gives a call: the one it has, or the default when it has none.
QString invitedName(const kit::Map &call) {
  const QString name = text(call, "groupName").trimmed();
  return name.isEmpty() ? QStringLiteral("Talvik call") : name;
}

bool updateAllowed(Store &store, const AccessRequest &r) {
  const kit::Map &b = *r.before, &a = *r.after;
  const QString me = r.uid;
  if (!lists(b, "participants", me)) return false;
  const QString before = text(b, "status"), after = text(a, "status");
  const bool caller = text(b, "callerId") == me;
  const QSet<QString> changed = changedKeys(b, a);
  // A finished call is a record: only a late heartbeat of one's own reaches it.
  if (!isActive(before) && !(changed - QSet<QString>{QStringLiteral("heartbeat")}).isEmpty()) return false;
  if (!legalStatusChange(before, after, caller, flag(b, "isGroup"))) return false;

  for (const QString &key : changed) {
    if (fixedKeys().contains(key) || !changeableKeys().contains(key)) return false;
    if (actorKeys().contains(key) && a.value(key).asString() != me) return false;
  }
  if (changed.contains(QStringLiteral("callerName")) || changed.contains(QStringLiteral("callerPhotoUrl")))
    if (!caller) return false;
  if (changed.contains(QStringLiteral("heartbeat"))) {
    const QSet<QString> entries = changedKeys(b.value(QStringLiteral("heartbeat")).asMap(),
                                              a.value(QStringLiteral("heartbeat")).asMap());
    if (!(entries - QSet<QString>{me}).isEmpty()) return false;
  }
  // One joins and leaves only oneself.
  const QSet<QString> joinedBefore = idSet(b, "joinedParticipants"), joinedAfter = idSet(a, "joinedParticipants");
  if (!((joinedBefore - joinedAfter) + (joinedAfter - joinedBefore) - QSet<QString>{me}).isEmpty()) return false;
  if (after == QLatin1String("answered") && before != after && text(a, "answeredBy") != me) return false;
  if (after == QLatin1String("declined") && before != after && text(a, "declinedBy") != me) return false;
  if (after == QLatin1String("missed") && before != after && text(a, "missedBy") != me) return false;
  if (after == QLatin1String("ended") && before != after && text(a, "endedBy") != me) return false;

  // Invitations add people and turn the call into a group call; nobody is taken off the list.
  const QSet<QString> invitedBefore = idSet(b, "participants"), invitedAfter = idSet(a, "participants");
  if (!(invitedBefore - invitedAfter).isEmpty()) return false;
  const bool invites = invitedAfter != invitedBefore;
  if (invites && (!flag(a, "isGroup") || text(a, "lastInvitedBy") != me || !text(a, "receiverId").isEmpty()))
    return false;
  // Nobody is brought into a call by, or brings in, someone on either's block list.
  for (const QString &invitee : invitedAfter - invitedBefore)
    if (invitee.isEmpty() || blocks(store, me, invitee) || blocks(store, invitee, me)) return false;
  // The call's name and its media keys are its caller's or a group admin's; an invitation only names a
  // call that has no name yet.
  const bool inCharge = caller || groupAdmin(store, b, me);
  if (changed.contains(QStringLiteral("groupName")) && !inCharge &&
      !(invites && text(a, "groupName") == invitedName(b)))
    return false;
  if (changed.contains(QStringLiteral("e2ee")) && !inCharge) return false;
  if (changed.contains(QStringLiteral("isGroup")) && !flag(a, "isGroup")) return false;
  if (changed.contains(QStringLiteral("receiverId")) && (!text(a, "receiverId").isEmpty() || !flag(a, "isGroup")))
    return false;
  if (changed.contains(QStringLiteral("isVideo")) && !flag(a, "isVideo")) return false;
  return true;
}

}  // namespace call_rules

void registerCallRules(AccessRules &rules, Store &store) {
  // Call signalling: the people invited read the call and move it on by the legal steps only.
  rules.allow(QStringLiteral("calls/{callId}"), [&store](const AccessRequest &r) {
    if (r.uid.isEmpty()) return false;
    switch (r.operation) {
      case Operation::Get:
        return !r.before || chat_access::lists(*r.before, "participants", r.uid);
      case Operation::List: return r.before && chat_access::lists(*r.before, "participants", r.uid);
      case Operation::Create:
        admin::denyIfRestricted(store, r.uid);
        return r.after && call_rules::createAllowed(store, r);
      case Operation::Update: return r.before && r.after && call_rules::updateAllowed(store, r);
      case Operation::Delete: return false;
    }
    return false;
  });

  // Call telemetry: written by the people in the call, read by the backend.
  rules.allow(QStringLiteral("calls/{callId}/events/{eventId}"), [&store](const AccessRequest &r) {
    if (r.operation != Operation::Create || r.uid.isEmpty()) return false;
    const auto call = store.get(QStringLiteral("calls/") + r.params.value(QStringLiteral("callId")), Caller::serverRights());
    return call && chat_access::lists(call->data, "participants", r.uid);
  });
}

// A ring notification goes from a participant of the call to another participant of it.
bool callInviteRequestHolds(Store &store, const kit::Map &n, const QString &uid) {
  const QString callId = n.value(QStringLiteral("callId")).asString();
  if (callId.isEmpty() || callId.contains(u'/')) return false;
  const auto call = chat_access::serverRead(store, QStringLiteral("calls/") + callId);
  const QString to = n.value(QStringLiteral("to")).asString();
  return call && to != uid && chat_access::lists(*call, "participants", uid) &&
         chat_access::lists(*call, "participants", to);
}

}  // namespace cloud::local
