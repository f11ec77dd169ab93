#include <QSet>

#include "cloud/local/api/common/account_status.h"
#include "cloud/local/accounts/accounts.h"
#include "cloud/local/api/business/business_chats.h"
#include "cloud/local/api/wallet/chat_payments.h"
#include "cloud/local/rules/all_rules.h"
#include "cloud/local/rules/chat_access.h"
#include "cloud/local/store/store.h"

namespace cloud::local {

namespace chat_rules {

using namespace chat_access;

QString text(const kit::Map &m, const char *key) { return m.value(QString::fromLatin1(key)).asString(); }
bool present(const kit::Map &m, const char *key) { return !m.value(QString::fromLatin1(key)).isNull(); }
bool flag(const kit::Map &m, const char *key) { return m.value(QString::fromLatin1(key)).optBool() == std::optional<bool>(true); }
QStringList idsOf(const kit::Map &m, const char *key) { return m.value(QString::fromLatin1(key)).asStringList(); }
bool isEmptyMap(const kit::Map &m, const char *key) {
  const kit::Value &v = m.value(QString::fromLatin1(key));
  return v.isNull() || (v.isMap() && v.toMap().isEmpty());
}

bool hasDuplicates(const QStringList &ids) { return QSet<QString>(ids.begin(), ids.end()).size() != ids.size(); }

// The entries of the map field `key` that differ.
QSet<QString> changedEntries(const kit::Map &before, const kit::Map &after, const QString &key) {
  return changedKeys(before.value(key).asMap(), after.value(key).asMap());
}
bool onlyOwnEntry(const kit::Map &before, const kit::Map &after, const QString &key, const QString &uid) {
  const QSet<QString> changed = changedEntries(before, after, key);
  return changed.isEmpty() || changed == QSet<QString>{uid};
}

bool isGroupChat(const kit::Map &chat) { return flag(chat, "isGroup"); }
// Business and ride chats are made by the backend.
bool isBackendKind(const kit::Map &chat) { return present(chat, "kind"); }
bool isPrivateChat(const kit::Map &chat) { return !isGroupChat(chat) && !isBackendKind(chat); }

bool blocks(Store &store, const QString &uid, const QString &other) {
  const auto user = serverRead(store, QStringLiteral("users/") + uid);
  return user && lists(*user, "blockedUserIds", other);
}
bool eitherBlocks(Store &store, const QString &a, const QString &b) { return blocks(store, a, b) || blocks(store, b, a); }

QString otherOf(const kit::Map &chat, const QString &uid) {
  for (const QString &p : idsOf(chat, "participants"))
    if (p != uid) return p;
  return {};
}

// A private chat of exactly these two people other than `except`, among the chats `uid` is in. Checked
// inside the writer's commit, so two first chats of one pair cannot both be made.
bool privateChatExists(Store &store, const QString &uid, const QString &other, const QString &except) {
  QuerySpec spec;
  spec.collectionPath = QStringLiteral("chats");
  spec.filters.push_back(Filter::where(QStringLiteral("participants"), FilterOp::ArrayContains, uid));
  QStringList pair{uid, other};
  pair.sort();
  for (const Document &d : store.query(spec, Caller::serverRights())) {
    if (d.path == except || !isPrivateChat(d.data)) continue;
    QStringList members = idsOf(d.data, "participants");
    members.sort();
    if (members == pair) return true;
  }
  return false;
}

// ---- chats/{chatId} ----

// Kept by the backend or fixed at creation.
const QSet<QString> &fixedChatKeys() {
  static const QSet<QString> keys{"isGroup", "createdBy", "kind", "businessId", "customerId", "rideOpen", "unreadCount"};
  return keys;
}

// Changed by group admins only.
const QSet<QString> &adminChatKeys() {
  static const QSet<QString> keys{"groupName", "groupDescription", "groupImage", "groupWallImage", "callAllowed",
                                  "inviteCode", "inviteEnabled", "inviteCreatedAt", "groupNameHidden",
                                  "pinnedAnnouncementText", "pinnedAnnouncementMessageId",
                                  "pinnedAnnouncementSenderId", "pinnedAnnouncementPinnedBy",
                                  "pinnedAnnouncementPinnedAt"};
  return keys;
}

// The longest a group's name, description and pinned announcement may be, in UTF-16 code units.
qsizetype groupTextLimit(const QString &key) {
  if (key == QLatin1String("groupName")) return 100;
  if (key == QLatin1String("groupDescription")) return 240;
  if (key == QLatin1String("pinnedAnnouncementText")) return 500;
  return -1;
}
bool groupTextFits(const kit::Map &chat, const QString &key) {
  const qsizetype limit = groupTextLimit(key);
  const kit::Value &v = chat.value(key);
  return limit < 0 || v.isNull() || (v.isString() && v.toString().size() <= limit);
}

// A ride's chat takes messages only while the trip is on.
bool closedRideChat(const kit::Map &chat) { return text(chat, "kind") == QLatin1String("ride") && !flag(chat, "rideOpen"); }

bool chatCreateAllowed(Store &store, const AccessRequest &r) {
  const kit::Map &a = *r.after;
  for (const char *key : {"groupName", "groupDescription", "pinnedAnnouncementText"})
    if (!groupTextFits(a, QString::fromLatin1(key))) return false;
  const QStringList members = idsOf(a, "participants");
  if (!members.contains(r.uid) || hasDuplicates(members) || members.contains(QString())) return false;
  if (text(a, "createdBy") != r.uid || isBackendKind(a)) return false;
  for (const char *key : {"businessId", "customerId", "rideOpen", "unreadCounts", "typing"})
    if (present(a, key)) return false;
  const QString lastSender = text(a, "lastMessageSenderId");
  if (!lastSender.isEmpty() && lastSender != r.uid) return false;
  // Everyone's inbox is ordered by it: the writer's present moment, by the server's clock.
  if (present(a, "lastMessageTime") && !writtenAsNow(a.value(QStringLiteral("lastMessageTime")))) return false;
  // The id says what the chat is, so that no one can take the place of another pair's private chat.
  const QString chatId = r.params.value(QStringLiteral("chatId"));
  if (chatId.startsWith(business_chats::idPrefix)) return false;  // the server's business chats
  if (isGroupChat(a)) return !isPairShaped(chatId) && idsOf(a, "admins") == QStringList{r.uid};
  if (present(a, "isGroup") && a.value(QStringLiteral("isGroup")).optBool() != std::optional<bool>(false)) return false;
  if (members.size() != 2 || !idsOf(a, "admins").isEmpty()) return false;
  if (chatId != privateChatIdOf(members)) return false;
  const QString other = otherOf(a, r.uid);
  return !eitherBlocks(store, r.uid, other) && !privateChatExists(store, r.uid, other, r.path);
}

bool changesPreview(const AccessRequest &r) {
  for (const QString &key : changedKeys(*r.before, *r.after))
    if (key.startsWith(QLatin1String("lastMessage"))) return true;
  return false;
}

bool changesWords(const AccessRequest &r) {
  const QSet<QString> changed = changedKeys(*r.before, *r.after);
  // A recall takes words away and is the sender's to make whatever their standing.
  if (changed.contains(QStringLiteral("deletedAt"))) return false;
  return changed.contains(QStringLiteral("text")) || changed.contains(QStringLiteral("editedAt"));
}

bool chatUpdateAllowed(const AccessRequest &r) {
  const kit::Map &b = *r.before, &a = *r.after;
  if (!lists(b, "participants", r.uid)) return false;
  const bool group = isGroupChat(b);
  // The server keeps who is in a business or ride chat: nobody adds, removes or leaves by hand.
  const bool backend = isBackendKind(b);
  const bool admin = group && !backend && lists(b, "admins", r.uid);
  const QStringList membersBefore = idsOf(b, "participants"), membersAfter = idsOf(a, "participants");
  const QStringList adminsBefore = idsOf(b, "admins"), adminsAfter = idsOf(a, "admins");
  QStringList withoutMe = membersBefore;
  withoutMe.removeAll(r.uid);
  for (const QString &key : changedKeys(b, a)) {
    if (fixedChatKeys().contains(key)) return false;
    if (key.startsWith(QLatin1String("lastMessage")) && closedRideChat(b)) return false;
    if (key == QLatin1String("lastMessage")) continue;
    if (key == QLatin1String("lastMessageTime")) {
      if (!writtenAsNow(a.value(key))) return false;
      continue;
    }
    if (key == QLatin1String("lastMessageSenderId")) {
      if (text(a, "lastMessageSenderId") != r.uid) return false;
    } else if (key == QLatin1String("unreadCounts")) {
      // Only one's own counter, and only back to zero: the backend counts.
      if (!onlyOwnEntry(b, a, key, r.uid)) return false;
      const kit::Value &mine = a.value(key)[r.uid];
      if (!mine.isNull() && !(mine.isNumber() && mine.asInt() == 0)) return false;
    } else if (key == QLatin1String("typing")) {
      if (!onlyOwnEntry(b, a, key, r.uid)) return false;
      const kit::Value &mine = a.value(key)[r.uid];
      if (!mine.isNull() && !mine.isMap()) return false;
      // Others are shown "typing..." until the entry's time goes stale, so it is the writer's present moment.
      if (mine.isMap() && !writtenAsNow(mine[QStringLiteral("updatedAt")])) return false;
    } else if (adminChatKeys().contains(key)) {
      if (!admin || !groupTextFits(a, key)) return false;
    } else if (key == QLatin1String("participants")) {
      // Admins add and remove; anyone may leave.
      if (!group || backend || (!admin && membersAfter != withoutMe)) return false;
      if (hasDuplicates(membersAfter) || membersAfter.contains(QString())) return false;
    } else if (key == QLatin1String("admins")) {
      QStringList adminsWithoutMe = adminsBefore;
      adminsWithoutMe.removeAll(r.uid);
      if (!group || backend || (!admin && adminsAfter != adminsWithoutMe)) return false;
      for (const QString &id : adminsAfter)
        if (!adminsBefore.contains(id) && !membersAfter.contains(id)) return false;  // only members become admins
    } else {
      return false;
    }
  }
  // A group with members keeps an admin, and an admin is a member.
  if (group && !backend && !membersAfter.isEmpty()) {
    bool anyAdmin = false;
    for (const QString &id : adminsAfter) anyAdmin = anyAdmin || membersAfter.contains(id);
    if (!anyAdmin) return false;
  }
  return true;
}

// ---- chats/{chatId}/messages/{messageId} ----

const QString recalledText = QStringLiteral("This message was deleted");

// Never changed after the send.
const QSet<QString> &fixedMessageKeys() {
  static const QSet<QString> keys{"senderId", "senderIdentityType", "senderDisplayName", "senderBusinessId",
                                  "senderBusinessVerified", "senderStaffName", "senderSignature", "timestamp",
                                  "serverTime", "type", "expiresAt", "forwarded", "amount", "paymentKind",
                                  "paymentTotalAmount", "paymentSplitCount", "clientId", "replyToMessageId",
                                  "replyToSenderId", "replyToText", "replyToType", "pollOptions", "callId", "paymentSharesKobo",
                                  "paymentNote"};
  return keys;
}
// Written by the backend only.
const QSet<QString> &backendMessageKeys() {
  static const QSet<QString> keys{"linkPreview", "receiptReference", "receiptText", "receiptToken",
                                  "documentRef", chat_payments::paidByKey, chat_payments::failuresKey};
  return keys;
}

// The names the backend knows the person by: the profile's and the account's, trimmed.
QSet<QString> knownNames(Store &store, bool withAccounts, const QString &uid) {
  QSet<QString> names;
  if (const auto user = serverRead(store, QStringLiteral("users/") + uid)) {
    const QString n = text(*user, "displayName").trimmed();
    if (!n.isEmpty()) names.insert(n);
  }
  if (withAccounts) {
    // Through the store's reader: the rule runs inside its commit, on its thread.
    if (const auto account = store.account(uid)) {
      const QString n = account->displayName.trimmed();
      if (!n.isEmpty()) names.insert(n);
    }
  }
  return names;
}

// The person's name, or none (what the app writes for a name it will not show).
bool ownNameOrNone(const QString &written, const QSet<QString> &known) { return written.isEmpty() || known.contains(written); }

bool activeMemberOf(Store &store, const QString &businessId, const QString &uid) {
  if (uid == businessId) return true;
  const auto entry = serverRead(store, QStringLiteral("businessMembers/%1/roster/%2").arg(businessId, uid));
  return entry && text(*entry, "status") == QLatin1String("active");
}

// The identity a message is sent under, as the backend knows the sender and the business.
bool senderIdentityHolds(Store &store, bool withAccounts, const QString &uid, const kit::Map &m, const kit::Map &chat) {
  const QString type = text(m, "senderIdentityType");
  const QString written = text(m, "senderDisplayName");
  if (type.isEmpty() || type == QLatin1String("user")) {
    if (!text(m, "senderBusinessId").isEmpty() || flag(m, "senderBusinessVerified")) return false;
    if (!text(m, "senderStaffName").isEmpty() || present(m, "senderSignature")) return false;
    return ownNameOrNone(written, knownNames(store, withAccounts, uid));
  }
  if (type != QLatin1String("business")) return false;
  const QString businessId = text(m, "senderBusinessId");
  if (businessId.isEmpty() || businessId.contains(u'/') || !flag(m, "senderBusinessVerified")) return false;
  const auto profile = serverRead(store, QStringLiteral("businessProfiles/") + businessId);
  if (!profile || text(*profile, "status") != QLatin1String("verified")) return false;
  const QString name = text(*profile, "businessName");
  if (name.trimmed().isEmpty() || (written != name && written != name.trimmed())) return false;
  if (!activeMemberOf(store, businessId, uid)) return false;
  // The owner may write as the business anywhere; the team only from the business's side of its chats.
  if (uid != businessId && (!business_chats::isBusinessChatOf(chat, businessId) || text(chat, "customerId") == uid))
    return false;
  const QSet<QString> people = knownNames(store, withAccounts, uid);
  if (!ownNameOrNone(text(m, "senderStaffName"), people)) return false;
  if (present(m, "senderSignature")) {
    const kit::Map signature = m.value(QStringLiteral("senderSignature")).asMap();
    const QString signedAs = text(signature, "businessName");
    if (signedAs != name.trimmed() && signedAs != name) return false;
    if (!ownNameOrNone(text(signature, "staffName"), people)) return false;
  }
  return true;
}

bool messageCreateAllowed(Store &store, bool withAccounts, const AccessRequest &r, const kit::Map &chat) {
  const kit::Map &m = *r.after;
  if (text(m, "senderId") != r.uid || m.value(QStringLiteral("senderId")).optString() != r.uid) return false;
  for (const QString &key : backendMessageKeys())
    if (m.contains(key)) return false;
  for (const char *key : {"deletedAt", "recalledBy", "editedAt", "readAt", "readBy"})
    if (present(m, key)) return false;
  if (present(m, "status") && text(m, "status") != QLatin1String("sent")) return false;
  for (const char *key : {"reactions", "starredBy", "pollVotes"})
    if (!isEmptyMap(m, key)) return false;
  if (isPrivateChat(chat) && eitherBlocks(store, r.uid, otherOf(chat, r.uid))) return false;
  if (closedRideChat(chat)) return false;
  // Money messages say only what the ledger and the chat bear out.
  if (text(m, "type") == QLatin1String("payment") &&
      !chat_payments::newPaymentMessageHolds(store, r.params.value(QStringLiteral("chatId")), chat, r.uid, m))
    return false;
  return senderIdentityHolds(store, withAccounts, r.uid, m, chat);
}

bool isTextMessage(const kit::Map &m) { return !present(m, "type") || text(m, "type") == QLatin1String("text"); }

// A recall: the text replaced, reactions and stars emptied, a location dropped; by the sender, or by an
// admin of the group (who is named in `recalledBy`).
bool recallAllowed(const AccessRequest &r, const kit::Map &chat, const QSet<QString> &changed) {
  const kit::Map &b = *r.before, &a = *r.after;
  const bool sender = text(b, "senderId") == r.uid;
  if (!sender && !(isGroupChat(chat) && lists(chat, "admins", r.uid))) return false;
  static const QSet<QString> recallKeys{"text", "deletedAt", "reactions", "starredBy", "location", "recalledBy"};
  if (!(changed - recallKeys).isEmpty()) return false;
  if (text(a, "text") != recalledText || !isEmptyMap(a, "reactions") || !isEmptyMap(a, "starredBy")) return false;
  if (present(a, "location")) return false;
  const QString by = text(a, "recalledBy");
  return sender ? (!changed.contains(QStringLiteral("recalledBy")) || by == r.uid) : by == r.uid;
}

bool messageUpdateAllowed(const AccessRequest &r, const kit::Map &chat) {
  const kit::Map &b = *r.before, &a = *r.after;
  const QSet<QString> changed = changedKeys(b, a);
  const bool sender = text(b, "senderId") == r.uid;
  for (const QString &key : changed)
    if (fixedMessageKeys().contains(key) || backendMessageKeys().contains(key)) return false;
  if (changed.contains(QStringLiteral("deletedAt"))) return !present(b, "deletedAt") && recallAllowed(r, chat, changed);
  const bool recalled = present(b, "deletedAt");
  for (const QString &key : changed) {
    if (key == QLatin1String("reactions") || key == QLatin1String("starredBy")) {
      if (recalled || !onlyOwnEntry(b, a, key, r.uid)) return false;
    } else if (key == QLatin1String("pollVotes")) {
      if (recalled || text(b, "type") != QLatin1String("poll") || !onlyOwnEntry(b, a, key, r.uid)) return false;
      if (!idsOf(b, "pollOptions").contains(a.value(key)[r.uid].asString())) return false;
    } else if (key == QLatin1String("status") || key == QLatin1String("readAt") || key == QLatin1String("readBy")) {
      // Read marks are the readers', never the sender's own.
      if (sender) return false;
      if (key == QLatin1String("status") && text(a, "status") != QLatin1String("read")) return false;
      if (key == QLatin1String("readBy") && !onlyOwnEntry(b, a, key, r.uid)) return false;
    } else if (key == QLatin1String("text") || key == QLatin1String("editedAt")) {
      if (!sender || recalled || !isTextMessage(b)) return false;
      const QString edited = text(a, "text");
      if (edited.trimmed().isEmpty() || edited.size() > 1000 || !present(a, "editedAt")) return false;
    } else if (key == QLatin1String("location")) {
      if (!sender || recalled || text(b, "type") != QLatin1String("location") || !a.value(key).isMap()) return false;
    } else {
      // The outcome of a payment (paymentStatus, paymentReference, paymentFailureReason) is the
      // server's, written with the money.
      return false;
    }
  }
  return true;
}

}  // namespace chat_rules

namespace {

bool listsUid(const std::optional<kit::Map> &data, const char *field, const QString &uid) {
  return data && !uid.isEmpty() && (*data)[QString::fromLatin1(field)].asStringList().contains(uid);
}

// A participant reads the document. One that does not exist reads as missing, so that a link to a missing
// chat opens nothing: to any signed-in caller for an automatic id, but for the id of a private chat only
// to the two it would be between, or its absence would tell everyone else whether they talk.
bool readableOrMissing(const AccessRequest &r) {
  if (r.uid.isEmpty()) return false;
  if (r.before) return listsUid(r.before, "participants", r.uid);
  const QString chatId = r.params.value(QStringLiteral("chatId"));
  return !chat_access::isPairShaped(chatId) || chat_access::couldBeInPair(chatId, r.uid);
}

}  // namespace

QSet<QString> knownNamesOf(Store &store, bool withAccounts, const QString &uid) {
  return chat_rules::knownNames(store, withAccounts, uid);
}

void registerMessagingRules(AccessRules &rules, Store &store, bool withAccounts) {
  // Conversations are their participants' alone. The store owns the rules, so it outlives them.
  rules.allow(QStringLiteral("chats/{chatId}"), [&store](const AccessRequest &r) {
    if (r.uid.isEmpty()) return false;
    switch (r.operation) {
      case Operation::Get: return readableOrMissing(r);
      case Operation::List: return listsUid(r.before, "participants", r.uid);
      case Operation::Create: return chat_rules::chatCreateAllowed(store, r);
      case Operation::Update:
        // The chat list's preview is what its sender says: as closed to a restricted person as a send.
        if (chat_rules::changesPreview(r)) admin::denyIfRestricted(store, r.uid);
        return chat_rules::chatUpdateAllowed(r);
      case Operation::Delete: return false;
    }
    return false;
  });

  rules.allow(QStringLiteral("chats/{chatId}/messages/{messageId}"), [&store, withAccounts](const AccessRequest &r) {
    if (r.uid.isEmpty()) return false;
    const auto chat = chat_access::chatOf(store, r.params.value(QStringLiteral("chatId")));
    if (!chat || !chat_access::lists(*chat, "participants", r.uid)) return false;
    switch (r.operation) {
      case Operation::Get:
      case Operation::List: return true;
      case Operation::Create:
        admin::denyIfRestricted(store, r.uid);
        return chat_rules::messageCreateAllowed(store, withAccounts, r, *chat);
      case Operation::Update:
        // An edit publishes new words, as a send does.
        if (chat_rules::changesWords(r)) admin::denyIfRestricted(store, r.uid);
        return chat_rules::messageUpdateAllowed(r, *chat);
      case Operation::Delete: return false;  // a recall keeps the message; expired ones go by the backend
    }
    return false;
  });
}

}  // namespace cloud::local
