// Group invites and join requests. Nobody joins by a code alone: the code lets a person ask, and an
// admin of the group answers. An answer is given once: it reads the request inside the transaction that
// writes it, so a request that another admin already answered is not answered again.

#include <QRandomGenerator>
#include <QRegularExpression>

#include <algorithm>

#include "app/chat/chat_service.h"
#include "app/chat/chats_helpers.h"
#include "app/chat/groups/group_invite_link.h"
#include "kit/clock.h"

namespace {

// Keeps a group's invite in two documents: the chat holds the code and its switches, and a
// document named by the code holds what a person outside the group needs in order to ask. Admin
// calls change the chat first and then that second document, so the two must be kept in step.
// Asking writes a pending request, which the admin's list shows and an answer closes in a
// transaction. Approval is the step here that adds the person to the participants.
const QString inviteAlphabet = QStringLiteral("ABCDEFGHJKLMNPQRSTUVWXYZ23456789");
const QString pendingStatus = QStringLiteral("pending");

cloud::DocumentReference inviteChatRef(const QString &chatId) {
  return chats::database().collection(QStringLiteral("chats")).doc(chatId);
}
cloud::DocumentReference inviteRef(const QString &code) {
  return chats::database().collection(QStringLiteral("groupInvites")).doc(code);
}
cloud::DocumentReference joinRequestRef(const QString &id) {
  return chats::database().collection(QStringLiteral("groupJoinRequests")).doc(id);
}

// Absent reads as empty; a value of another kind means the document is not what this code wrote.
QString textOf(const kit::Map &doc, const char *key) {
  const kit::Value &v = doc.value(QString::fromLatin1(key));
  // An absent field is normal, for example for a chat that has no invite code yet.
  if (v.isNull()) return {};
  if (!v.isString()) throw kit::UserError(QStringLiteral("This group's invite could not be read."));
  return v.asString();
}

// An empty optional does not equal true, so a field without a readable boolean counts as false: an
// invite lacking "active" is closed.
bool isTrue(const kit::Map &doc, const char *key) {
  return doc.value(QString::fromLatin1(key)).optBool() == std::optional<bool>(true);
}

bool adminOf(const kit::Map &chat, const QString &uid) { return chats::idsOf(chat, QStringLiteral("admins")).contains(uid); }

// The fallback covers an absent field. A stored empty name is returned empty, and
// requestToJoinGroup turns that into "Group" for the person asking.
QString nameOrGroup(const kit::Map &chat) {
  return chat.contains(QStringLiteral("groupName")) ? textOf(chat, "groupName") : QStringLiteral("Group");
}

// A chat the user may not read counts as missing, so every role check refuses it.
kit::Task<kit::Map> readInviteChat(QString chatId) {
  try {
    auto reading = inviteChatRef(chatId).get();
    const cloud::DocumentSnapshot snap = co_await reading;
    co_return snap.data();
  } catch (const cloud::FirestoreError &e) {
    // Other failures, such as a lost connection, go on to the caller. Swallowing them would tell a
    // real admin that the role is missing.
    if (!chats::isPermissionDenied(e)) throw;
  }
  co_return kit::Map{};
}

// Draws up to five codes and returns the first that has no invite document, so a new group does
// not take over another group's code.
kit::Task<QString> drawInviteCode() {
  for (int attempt = 0; attempt < 5; ++attempt) {
    QString code;
    // The bound must equal the alphabet's length, 32: larger would index past its end, smaller
    // would leave characters unused. Eight draws give 32^8, about 1.1 million million codes. The
    // alphabet leaves out I, O, 0 and 1, which are easily confused.
    for (int i = 0; i < 8; ++i) code += inviteAlphabet.at(int(QRandomGenerator::system()->bounded(32)));
    auto reading = inviteRef(code).get();
    const cloud::DocumentSnapshot snap = co_await reading;
    if (!snap.exists()) co_return code;
  }
  // No value is returned after the loop, so this call has to leave by an exception.
  chats::refuse(QStringLiteral("Could not create an invite code. Try again."));
}

// Reads the group and then the request in the transaction and refuses what may not be answered: the
// caller must be an admin of the request's own group, and the request must still be waiting.
struct PendingRequest {
  QString userId;
  QStringList participants;
};

// Does the reading for both answers. Firestore wants a transaction's reads before its writes, so
// callers must await this before their first update.
kit::Task<PendingRequest> pendingRequestIn(cloud::Transaction &t, QString chatId, cloud::DocumentReference requestRef,
                                           QString uid, QString refusal) {
  auto readingChat = t.get(inviteChatRef(chatId));
  const cloud::DocumentSnapshot chat = co_await readingChat;
  if (!adminOf(chat.data(), uid)) chats::refuse(refusal);
  auto readingRequest = t.get(requestRef);
  const cloud::DocumentSnapshot request = co_await readingRequest;
  const kit::Map data = request.data();
  // Comparing chatId ties the request to the group whose admins were just checked; otherwise an
  // admin of one group could answer for another. A request that does not exist gets the same
  // sentence as an answered one.
  if (!request.exists() || data.value(QStringLiteral("chatId")).asString() != chatId ||
      data.value(QStringLiteral("status")).asString() != pendingStatus)
    chats::refuse(QStringLiteral("This request was already answered."));
  co_return PendingRequest{data.value(QStringLiteral("userId")).asString(),
                           chats::idsOf(chat.data(), QStringLiteral("participants"))};
}

// Both updates belong to one transaction, so a request is not marked approved without the person
// being in the group, nor the reverse. The participants come from the transaction's own read, so a
// change made meanwhile by someone else is not overwritten with an old list.
kit::Task<void> approveIn(cloud::Transaction &t, QString chatId, QString requestId, QString uid) {
  const cloud::DocumentReference requestRef = joinRequestRef(requestId);
  auto reading =
      pendingRequestIn(t, chatId, requestRef, uid, QStringLiteral("Only group admins can approve join requests."));
  const PendingRequest request = co_await reading;
  QStringList participants = request.participants;
  // Participants a, c and requester b give a, c, b. Somebody who is already in the group is not
  // added twice, and the request is still closed as approved.
  if (!participants.contains(request.userId)) participants << request.userId;  // appended, not re-sorted
  t.update(inviteChatRef(chatId), {{"participants", kit::Value(participants)}});
  t.update(requestRef, {{"status", "approved"}, {"resolvedAt", kit::isoUtc(kit::Clock::nowUtc())}, {"resolvedBy", uid}});
}

kit::Task<void> declineIn(cloud::Transaction &t, QString chatId, QString requestId, QString uid) {
  const cloud::DocumentReference requestRef = joinRequestRef(requestId);
  auto reading =
      pendingRequestIn(t, chatId, requestRef, uid, QStringLiteral("Only group admins can decline join requests."));
  // Awaited for its checks alone; a refusal throws here, before the update. The group document
  // stays untouched.
  co_await reading;
  t.update(requestRef, {{"status", "declined"}, {"resolvedAt", kit::isoUtc(kit::Clock::nowUtc())}, {"resolvedBy", uid}});
}

}  // namespace

// Without a code there is no link, rather than an address ending in "/join/". The site macro must
// be a string literal, as it is joined to the path at compile time.
QString GroupInviteInfo::link() const {
  return inviteCode.isEmpty() ? QString() : QStringLiteral(TALVIK_WEB_SITE "/join/") + inviteCode;
}

// A link is tried first, because in upper case some other part of an address could also form eight
// matching characters. Plain text then gives its first such run: "code: abcd2345" yields ABCD2345,
// while "abcd-2345" has no run of eight and yields an empty string.
QString ChatService::inviteCodeIn(const QString &text) {
  const QString linked = groupInviteCodeFromUrl(text);
  if (!linked.isEmpty()) return linked;
  static const QRegularExpression run(QStringLiteral("[A-Z2-9]{8}"));
  const auto match = run.match(text.trimmed().toUpper());
  return match.hasMatch() ? match.captured(0) : QString();
}

// Makes no admin check. A chat that is missing or may not be read gives an empty code with both
// switches off, not an error.
kit::Task<GroupInviteInfo> ChatService::getGroupInvite(QString chatId) const {
  auto reading = readInviteChat(chatId);
  const kit::Map chat = co_await reading;
  co_return GroupInviteInfo{textOf(chat, "inviteCode"), isTrue(chat, "inviteEnabled"), isTrue(chat, "groupNameHidden")};
}

// Reuses the group's code if it has one, so links handed out before a disable work again. The chat
// is updated before the invite document; should the second write fail, a repeated call finds the
// code in the chat and writes the invite again.
kit::Task<GroupInviteInfo> ChatService::createOrEnableGroupInvite(QString chatId) const {
  const QString uid = chat_internal::requireUid();
  auto reading = readInviteChat(chatId);
  const kit::Map chat = co_await reading;
  if (!adminOf(chat, uid)) chats::refuse(QStringLiteral("Only group admins can create invite links."));
  QString code = textOf(chat, "inviteCode");
  const bool existed = !code.isEmpty();
  if (!existed) {
    auto drawing = drawInviteCode();
    code = co_await drawing;
  }
  const QString now = kit::isoUtc(kit::Clock::nowUtc());
  // Testing existed matters because createGroupChat stores an empty "inviteCreatedAt": looking for
  // the field alone would keep that empty text for a newly drawn code.
  const QString createdAt = existed && chat.contains(QStringLiteral("inviteCreatedAt")) ? textOf(chat, "inviteCreatedAt") : now;
  auto enabling = inviteChatRef(chatId).update({{"inviteCode", code}, {"inviteEnabled", true}, {"inviteCreatedAt", createdAt}});
  co_await enabling;
  const bool hidden = isTrue(chat, "groupNameHidden");
  kit::Map invite{{"chatId", chatId}};
  // The invite can be read by people outside the group, so a hidden name is left out of it
  // altogether and not merely flagged.
  if (!hidden) invite.insert(QStringLiteral("groupName"), nameOrGroup(chat));
  invite.insert(QStringLiteral("groupNameHidden"), hidden);
  invite.insert(QStringLiteral("active"), true);
  invite.insert(QStringLiteral("createdBy"), uid);
  invite.insert(QStringLiteral("createdAt"), createdAt);
  // A set without merge replaces the whole document, which also removes a groupName left from when
  // the name was shown. It makes the admin who enables the invite its createdBy.
  auto writing = inviteRef(code).set(invite);
  co_await writing;
  co_return GroupInviteInfo{code, true, hidden};
}

// The code stays in the chat, so enabling later brings the same one back. Closing the invite
// document is what stops new requests, since requestToJoinGroup looks at its "active" and not at
// the chat.
kit::Task<void> ChatService::disableGroupInvite(QString chatId) const {
  const QString uid = chat_internal::requireUid();
  auto reading = readInviteChat(chatId);
  const kit::Map chat = co_await reading;
  if (!adminOf(chat, uid)) chats::refuse(QStringLiteral("Only group admins can disable invite links."));
  auto disabling = inviteChatRef(chatId).update({{"inviteEnabled", false}});
  co_await disabling;
  const QString code = textOf(chat, "inviteCode");
  // A group that never had a code has no invite document, and a Firestore update of a missing
  // document fails.
  if (code.isEmpty()) co_return;
  auto closing = inviteRef(code).update({{"active", false}});
  co_await closing;
}

kit::Task<void> ChatService::setGroupNameHidden(QString chatId, bool hidden) const {
  const QString uid = chat_internal::requireUid();
  auto reading = readInviteChat(chatId);
  const kit::Map chat = co_await reading;
  if (!adminOf(chat, uid)) chats::refuse(QStringLiteral("Only group admins can change this."));
  auto hiding = inviteChatRef(chatId).update({{"groupNameHidden", hidden}});
  co_await hiding;
  const QString code = textOf(chat, "inviteCode");
  if (code.isEmpty()) co_return;
  // Merging leaves "active" and the other invite fields as they are, so this works on a disabled
  // invite without opening it. It is also what lets deleteField remove the name.
  const kit::Map fields{{"groupNameHidden", hidden},
                        {"groupName", hidden ? cloud::FieldValue::deleteField() : kit::Value(nameOrGroup(chat))}};
  auto mirroring = inviteRef(code).set(fields, cloud::SetOptions::mergeAll());
  co_await mirroring;
}

// Works from the invite document alone and does not read the chat, of which the person asking is
// not yet a member.
kit::Task<GroupJoinRequestResult> ChatService::requestToJoinGroup(QString text) const {
  const QString uid = chat_internal::requireUid();
  const QString code = inviteCodeIn(text);
  if (code.isEmpty()) chats::refuse(QStringLiteral("Enter a valid group invite code."));
  auto reading = inviteRef(code).get();
  const cloud::DocumentSnapshot invite = co_await reading;
  if (!invite.exists() || !isTrue(invite.data(), "active")) chats::refuse(QStringLiteral("This invite link is not active."));
  const QString chatId = textOf(invite.data(), "chatId");
  if (chatId.isEmpty()) chats::refuse(QStringLiteral("This invite link is invalid."));
  // The id joins chat and user, so "g1" and "u7" share the one document "g1_u7". Asking again
  // overwrites it, which returns an answered request to pending with a new time instead of adding
  // a second one.
  auto writing = joinRequestRef(chatId + u'_' + uid).set({{"chatId", chatId},
                                                          {"inviteCode", code},
                                                          {"userId", uid},
                                                          {"status", pendingStatus},
                                                          {"createdAt", kit::isoUtc(kit::Clock::nowUtc())},
                                                          {"resolvedAt", ""},
                                                          {"resolvedBy", ""}});
  co_await writing;
  const QString name = textOf(invite.data(), "groupName");
  co_return GroupJoinRequestResult{name.isEmpty() ? QStringLiteral("Group") : name};
}

kit::Task<QList<GroupJoinRequest>> ChatService::getPendingGroupJoinRequests(QString chatId) const {
  auto querying = chats::database()
                      .collection(QStringLiteral("groupJoinRequests"))
                      .whereEqualTo(QStringLiteral("chatId"), chatId)
                      .whereEqualTo(QStringLiteral("status"), pendingStatus)
                      .get();
  const cloud::QuerySnapshot found = co_await querying;
  QStringList uids;
  for (const cloud::DocumentSnapshot &d : found.docs()) {
    const QString userId = textOf(d.data(), "userId");
    if (!userId.isEmpty()) uids << userId;
  }
  // Profiles are fetched together for the whole list, so the loop below needs no read per request.
  auto people = getUsers(uids);
  const QHash<QString, UserModel> users = co_await people;
  QList<GroupJoinRequest> requests;
  for (const cloud::DocumentSnapshot &d : found.docs()) {
    const QString userId = textOf(d.data(), "userId");
    // A request whose user could not be found is left out, as there would be no person to show to
    // the admin.
    if (!users.contains(userId)) continue;
    const auto created = kit::parseIso(textOf(d.data(), "createdAt"));
    // A creation time that does not parse is replaced by the present, which places the request
    // among the newest.
    requests.append(GroupJoinRequest{d.id(), chatId, users.value(userId), created ? *created : kit::Clock::now()});
  }
  // Oldest first, so those who waited longest lead; equal times keep the order of the query.
  std::stable_sort(requests.begin(), requests.end(),
                   [](const GroupJoinRequest &a, const GroupJoinRequest &b) { return a.createdAt < b.createdAt; });
  co_return requests;
}

kit::Task<void> ChatService::approveGroupJoinRequest(GroupJoinRequest request) const {
  const QString uid = chat_internal::requireUid();
  const QString chatId = request.chatId, id = request.id;
  // The lambda takes copies and hands them on as arguments, so the coroutine owns its strings and
  // does not depend on the lambda's captures after a suspension. Firestore may run it again on a
  // conflict, so it must do nothing beyond reading and writing through t.
  auto running = chats::database().runTransaction(
      [chatId, id, uid](cloud::Transaction &t) { return approveIn(t, chatId, id, uid); });
  co_await running;
}

// As with approval, just the two ids are taken from the passed request; its state is read anew in
// the transaction, since the admin's list may be out of date.
kit::Task<void> ChatService::declineGroupJoinRequest(GroupJoinRequest request) const {
  const QString uid = chat_internal::requireUid();
  const QString chatId = request.chatId, id = request.id;
  auto running = chats::database().runTransaction(
      [chatId, id, uid](cloud::Transaction &t) { return declineIn(t, chatId, id, uid); });
  co_await running;
}
