#include <QRegularExpression>
#include <QSet>

#include "cloud/local/rules/all_rules.h"
#include "cloud/local/rules/chat_access.h"

namespace cloud::local {

namespace invite_rules {

using namespace chat_access;

QString field(const kit::Map &m, const char *key) { return m.value(QString::fromLatin1(key)).asString(); }
bool isBool(const kit::Map &m, const char *key) { return m.value(QString::fromLatin1(key)).isBool(); }
bool isText(const kit::Map &m, const char *key) { return m.value(QString::fromLatin1(key)).isString(); }

bool onlyKeys(const kit::Map &m, const QSet<QString> &keys) {
  for (const auto &e : m)
    if (!keys.contains(e.key)) return false;
  return true;
}

bool isGroupAdmin(Store &store, const QString &chatId, const QString &uid) {
  const auto chat = chatOf(store, chatId);
  return chat && chat->value(QStringLiteral("isGroup")).optBool() == std::optional<bool>(true) &&
         lists(*chat, "admins", uid);
}

bool wellFormedCode(const QString &code) {
  static const QRegularExpression pattern(QStringLiteral("^[A-Z2-9]{8}$"));
  return pattern.match(code).hasMatch();
}

// ---- groupInvites/{code} ----

// What an admin writes: the code is the one the group's chat holds, the name is left out while hidden.
bool inviteHolds(Store &store, const AccessRequest &r) {
  const kit::Map &a = *r.after;
  static const QSet<QString> keys{"chatId", "groupName", "groupNameHidden", "active", "createdBy", "createdAt"};
  // Who switched it off from the console, kept by the server: a client neither writes nor changes it.
  static const QSet<QString> staffKeys{"disabledBy", "disabledAt", "disabledAuditId"};
  for (const auto &e : a)
    if (!keys.contains(e.key) && !(staffKeys.contains(e.key) && r.before && r.before->value(e.key) == e.value))
      return false;
  if (!isBool(a, "active") || !isText(a, "createdAt")) return false;
  if (a.contains(QStringLiteral("groupNameHidden")) && !isBool(a, "groupNameHidden")) return false;
  const bool hidden = a.value(QStringLiteral("groupNameHidden")).optBool() == std::optional<bool>(true);
  if (hidden && a.contains(QStringLiteral("groupName"))) return false;
  if (a.contains(QStringLiteral("groupName")) && !isText(a, "groupName")) return false;
  const QString code = r.params.value(QStringLiteral("code"));
  const QString chatId = field(a, "chatId");
  if (!wellFormedCode(code) || !isGroupAdmin(store, chatId, r.uid)) return false;
  const auto chat = chatOf(store, chatId);
  return field(*chat, "inviteCode") == code;
}

bool inviteWriteAllowed(Store &store, const AccessRequest &r) {
  if (!r.after) return false;
  if (r.operation == Operation::Create) return field(*r.after, "createdBy") == r.uid && inviteHolds(store, r);
  const kit::Map &b = *r.before, &a = *r.after;
  // A code belongs to one group for good.
  if (field(b, "chatId") != field(a, "chatId") || !isGroupAdmin(store, field(b, "chatId"), r.uid)) return false;
  if (field(b, "createdBy") != field(a, "createdBy") && field(a, "createdBy") != r.uid) return false;
  return inviteHolds(store, r);
}

// ---- groupJoinRequests/{chatId}_{uid} ----

// The requester's own pending request, made with an active invite of that group.
bool ownRequestAllowed(Store &store, const AccessRequest &r) {
  const kit::Map &a = *r.after;
  static const QSet<QString> keys{"chatId", "inviteCode", "userId", "status", "createdAt", "resolvedAt", "resolvedBy"};
  if (!onlyKeys(a, keys)) return false;
  const QString chatId = field(a, "chatId");
  if (chatId.isEmpty() || r.params.value(QStringLiteral("requestId")) != chatId + u'_' + r.uid) return false;
  if (field(a, "userId") != r.uid || field(a, "status") != QLatin1String("pending") || !isText(a, "createdAt"))
    return false;
  if (!field(a, "resolvedAt").isEmpty() || !field(a, "resolvedBy").isEmpty()) return false;
  const QString code = field(a, "inviteCode");
  if (!wellFormedCode(code)) return false;
  const auto invite = serverRead(store, QStringLiteral("groupInvites/") + code);
  return invite && field(*invite, "chatId") == chatId &&
         invite->value(QStringLiteral("active")).optBool() == std::optional<bool>(true);
}

// An admin of the group answers a request that is still waiting, once, in their own name.
bool decisionAllowed(Store &store, const AccessRequest &r) {
  if (!r.before) return false;
  const kit::Map &b = *r.before, &a = *r.after;
  if (field(b, "status") != QLatin1String("pending")) return false;
  if (!changesOnly(r, {QStringLiteral("status"), QStringLiteral("resolvedAt"), QStringLiteral("resolvedBy")})) return false;
  const QString status = field(a, "status");
  if (status != QLatin1String("approved") && status != QLatin1String("declined")) return false;
  if (field(a, "resolvedBy") != r.uid || field(a, "resolvedAt").isEmpty()) return false;
  return isGroupAdmin(store, field(b, "chatId"), r.uid);
}

bool requestReadAllowed(Store &store, const AccessRequest &r) {
  if (r.before) return field(*r.before, "userId") == r.uid || isGroupAdmin(store, field(*r.before, "chatId"), r.uid);
  // A missing request reads as missing to the one it would be from and to the group's admins: its id
  // names both, and its absence tells no one else whether that person asked to join.
  const QString id = r.params.value(QStringLiteral("requestId"));
  const qsizetype cut = id.indexOf(u'_');
  return cut < 0 || id.mid(cut + 1) == r.uid || isGroupAdmin(store, id.left(cut), r.uid);
}

}  // namespace invite_rules

void registerGroupInviteRules(AccessRules &rules, Store &store) {
  // Looked up by their code, never listed; written by the group's admins. The store owns the rules, so
  // it outlives them.
  rules.allow(QStringLiteral("groupInvites/{code}"), [&store](const AccessRequest &r) {
    if (r.uid.isEmpty()) return false;
    switch (r.operation) {
      case Operation::Get: return true;
      case Operation::List: return false;
      case Operation::Create:
      case Operation::Update: return invite_rules::inviteWriteAllowed(store, r);
      case Operation::Delete: return false;
    }
    return false;
  });

  rules.allow(QStringLiteral("groupJoinRequests/{requestId}"), [&store](const AccessRequest &r) {
    if (r.uid.isEmpty()) return false;
    switch (r.operation) {
      case Operation::Get:
      case Operation::List: return invite_rules::requestReadAllowed(store, r);
      case Operation::Create: return invite_rules::ownRequestAllowed(store, r);
      case Operation::Update:
        // Asking again resets one's own request; anything else is an admin's answer.
        return invite_rules::ownRequestAllowed(store, r) || invite_rules::decisionAllowed(store, r);
      case Operation::Delete: return false;
    }
    return false;
  });

  // Bulk invitations sent by the backend, one record per number.
  rules.serverOnly(QStringLiteral("whatsappInvites/{number}"));
}

}  // namespace cloud::local
