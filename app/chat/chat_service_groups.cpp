// Group administration: roles, members, the group's name, description and pictures, the pinned
// announcement and the user's own mute. Every operation reads the chat again and checks the user's role
// there; member and admin lists change inside transactions, so that two admins acting at once never
// undo each other or leave a group without an admin.

#include "app/chat/chats_helpers.h"
#include "app/common/text/display_text.h"
#include "app/chat/chat_service.h"
#include "kit/clock.h"

namespace {

const QString groupsCollection = QStringLiteral("chats");

cloud::DocumentReference groupRef(const QString &chatId) {
  return chats::database().collection(groupsCollection).doc(chatId);
}

// A missing chat reads as an empty map, so every role check refuses it.
kit::Task<kit::Map> readGroup(QString chatId) {
  // A denied read is treated like a missing chat, so the caller's role check answers with its own
  // refusal instead of a raw store error. Other errors, such as a lost connection, still go up.
  try {
    auto reading = groupRef(chatId).get();
    const cloud::DocumentSnapshot snap = co_await reading;
    co_return snap.data();
  } catch (const cloud::FirestoreError &e) {
    if (!chats::isPermissionDenied(e)) throw;
  }
  co_return kit::Map{};
}

// Same rule as readGroup, but the read goes through the transaction, which ties the later update
// to the state seen here. Reading with a plain get would lose that, and two admins could overwrite
// each other's lists.
kit::Task<kit::Map> readGroupIn(cloud::Transaction &t, cloud::DocumentReference ref) {
  try {
    auto reading = t.get(ref);
    const cloud::DocumentSnapshot snap = co_await reading;
    co_return snap.data();
  } catch (const cloud::FirestoreError &e) {
    if (!chats::isPermissionDenied(e)) throw;
  }
  co_return kit::Map{};
}

// An empty uid is never listed, even if the stored list holds an empty id.
bool listsId(const kit::Map &group, const char *key, const QString &uid) {
  return !uid.isEmpty() && chats::idsOf(group, QString::fromLatin1(key)).contains(uid);
}

// Admins and participants are separate lists; this test does not look at membership.
bool isGroupAdmin(const kit::Map &group, const QString &uid) { return listsId(group, "admins", uid); }
bool isGroupMember(const kit::Map &group, const QString &uid) { return listsId(group, "participants", uid); }

kit::Value idList(const QStringList &ids) { return kit::Value(ids); }

// Works on its own copy and removes every occurrence; an id that is not in the list changes
// nothing.
QStringList without(QStringList ids, const QString &id) {
  ids.removeAll(id);
  return ids;
}

// The checks run on the group as read inside the transaction, so a caller who has just lost the
// admin role is refused.
kit::Task<void> demoteIn(cloud::Transaction &t, cloud::DocumentReference ref, QString uid, QString adminId) {
  auto reading = readGroupIn(t, ref);
  const kit::Map group = co_await reading;
  if (!isGroupAdmin(group, uid)) chats::refuse(QStringLiteral("Only group admins can demote admins."));
  if (adminId == uid) chats::refuse(QStringLiteral("You cannot remove your own admin access."));
  // Repeated ids are folded before counting, so a stored list of a, a counts as one admin and the
  // demotion is refused.
  const QStringList admins = chats::sortedUniqueIds(chats::idsOf(group, QStringLiteral("admins")));
  if (admins.size() < 2) chats::refuse(QStringLiteral("A group must have at least one admin."));
  // The caller is an admin and differs from adminId, so at least the caller remains in the list.
  t.update(ref, {{"admins", idList(without(chats::idsOf(group, QStringLiteral("admins")), adminId))}});
}

kit::Task<void> addMembersIn(cloud::Transaction &t, cloud::DocumentReference ref, QString uid, QStringList memberIds) {
  auto reading = readGroupIn(t, ref);
  const kit::Map group = co_await reading;
  if (!isGroupAdmin(group, uid)) chats::refuse(QStringLiteral("Only group admins can add members."));
  // Merging old and new ids lets callers pass people who already belong: b, a plus c, a gives a,
  // b, c.
  const QStringList participants =
      chats::sortedUniqueIds(chats::idsOf(group, QStringLiteral("participants")) + memberIds);
  t.update(ref, {{"participants", idList(participants)}});
}

// Serves both removal by an admin and leaving. A user who names their own id skips the admin check
// but still meets the last-admin rule below.
kit::Task<void> removeMemberIn(cloud::Transaction &t, cloud::DocumentReference ref, QString uid, QString memberId) {
  auto reading = readGroupIn(t, ref);
  const kit::Map group = co_await reading;
  if (memberId != uid && !isGroupAdmin(group, uid))
    chats::refuse(QStringLiteral("Only group admins can remove members."));
  const QStringList participants = without(chats::idsOf(group, QStringLiteral("participants")), memberId);
  // The id leaves both lists, or a removed member would still pass isGroupAdmin. With admins a and
  // participants a, b, removing a leaves no admin but still b, so it is refused; with a alone both
  // lists end empty and it goes through.
  const QStringList admins = without(chats::idsOf(group, QStringLiteral("admins")), memberId);
  // The last admin hands the group on before leaving; the last member may simply go.
  if (isGroupAdmin(group, memberId) && admins.isEmpty() && !participants.isEmpty())
    chats::refuse(QStringLiteral("Make another member an admin before you leave the group."));
  // Both lists change in one update, so no reader finds an admin who is no longer a participant
  // because of this removal.
  t.update(ref, {{"participants", idList(participants)}, {"admins", idList(admins)}});
}

}  // namespace

// Returns silently when signed out; otherwise both the caller's role and the member's presence are
// checked before the write.
kit::Task<void> ChatService::setMemberCanStartCalls(QString chatId, QString memberId, bool allowed) const {
  const QString uid = chat_internal::signedInUid();
  if (uid.isEmpty()) co_return;
  auto reading = readGroup(chatId);
  const kit::Map group = co_await reading;
  if (!isGroupAdmin(group, uid)) chats::refuse(QStringLiteral("Only group admins can decide who starts calls."));
  if (!isGroupMember(group, memberId)) chats::refuse(QStringLiteral("This user is not a group member."));
  const kit::List member{kit::Value(memberId)};
  // The array operations change a single entry on the server, so repeating a call has no further
  // effect and a simultaneous change for another member is kept.
  auto updating = groupRef(chatId).update(
      {{"callAllowed", allowed ? cloud::FieldValue::arrayUnion(member) : cloud::FieldValue::arrayRemove(member)}});
  co_await updating;
}

kit::Task<void> ChatService::promoteGroupAdmin(QString chatId, QString memberId) const {
  const QString uid = chat_internal::signedInUid();
  if (uid.isEmpty()) co_return;
  auto reading = readGroup(chatId);
  const kit::Map group = co_await reading;
  if (!isGroupAdmin(group, uid)) chats::refuse(QStringLiteral("Only group admins can promote members."));
  if (!isGroupMember(group, memberId)) chats::refuse(QStringLiteral("This user is not a group member."));
  // arrayUnion adds to the list as it stands on the server instead of writing back the one read
  // above, so two promotions at once both hold. Promoting an admin again changes nothing.
  auto updating = groupRef(chatId).update({{"admins", cloud::FieldValue::arrayUnion({kit::Value(memberId)})}});
  co_await updating;
}

kit::Task<void> ChatService::demoteGroupAdmin(QString chatId, QString adminId) const {
  const QString uid = chat_internal::signedInUid();
  if (uid.isEmpty()) co_return;
  const cloud::DocumentReference ref = groupRef(chatId);
  // The ids are captured and passed on by value because demoteIn is a coroutine: its frame must
  // own them across each wait. The store may also run the function again after a conflict, so it
  // should do nothing beyond reading and updating through t.
  auto running = chats::database().runTransaction(
      [ref, uid, adminId](cloud::Transaction &t) { return demoteIn(t, ref, uid, adminId); });
  co_await running;
}

kit::Task<void> ChatService::addMembersToGroup(QString chatId, QStringList memberIds) const {
  // Signed-out callers get an error here, unlike in demoteGroupAdmin, which returns silently.
  const QString uid = chat_internal::requireUid();
  const cloud::DocumentReference ref = groupRef(chatId);
  // The lists are read inside addMembersIn rather than here, so that a rerun works from fresh
  // data.
  auto running = chats::database().runTransaction(
      [ref, uid, memberIds](cloud::Transaction &t) { return addMembersIn(t, ref, uid, memberIds); });
  co_await running;
}

kit::Task<void> ChatService::removeMemberFromGroup(QString chatId, QString memberId) const {
  const QString uid = chat_internal::requireUid();
  const cloud::DocumentReference ref = groupRef(chatId);
  auto running = chats::database().runTransaction(
      [ref, uid, memberId](cloud::Transaction &t) { return removeMemberIn(t, ref, uid, memberId); });
  co_await running;
}

// Goes through the removal path with the user's own id, so the last admin cannot leave while other
// members remain.
kit::Task<void> ChatService::leaveGroup(QString chatId) const {
  const QString uid = chat_internal::requireUid();
  auto removing = removeMemberFromGroup(chatId, uid);
  co_await removing;
}

// Renames the group first and then the copy of the name kept with the invite. The two writes are
// not atomic, and the second is allowed to fail.
kit::Task<void> ChatService::updateGroupName(QString chatId, QString name) const {
  const QString uid = chat_internal::signedInUid();
  if (uid.isEmpty()) co_return;
  const QString trimmed = name.trimmed();
  if (trimmed.isEmpty()) chats::refuse(QStringLiteral("Group name cannot be empty."));
  // Measured after trimming, in UTF-16 units: 100 passes, 101 is refused.
  if (trimmed.size() > 100) chats::refuse(QStringLiteral("Group name must be 100 characters or less."));
  auto reading = readGroup(chatId);
  const kit::Map group = co_await reading;
  if (!isGroupAdmin(group, uid)) chats::refuse(QStringLiteral("Only group admins can update the group name."));
  auto updating = groupRef(chatId).update({{"groupName", trimmed}});
  co_await updating;
  // Taken from the group read before the rename, which does not touch the code. A group without
  // one has no invite to update.
  const QString inviteCode = group["inviteCode"].asString();
  if (inviteCode.isEmpty()) co_return;
  try {
    // With a hidden name the field is removed from the invite, so a rename does not bring the name
    // back there.
    const bool hidden = group["groupNameHidden"].optBool() == true;
    auto mirroring = chats::database().collection(QStringLiteral("groupInvites")).doc(inviteCode).update(
        {{"groupName", hidden ? cloud::FieldValue::deleteField() : kit::Value(trimmed)}});
    co_await mirroring;
  } catch (...) {
    // The invite shows the old name until the next rename; the group itself is renamed.
  }
}

kit::Task<void> ChatService::updateGroupDescription(QString chatId, QString description) const {
  const QString uid = chat_internal::signedInUid();
  if (uid.isEmpty()) co_return;
  const QString trimmed = description.trimmed();
  // Unlike the name, an empty description is accepted and clears the old one.
  if (trimmed.size() > 240) chats::refuse(QStringLiteral("Group description must be 240 characters or less."));
  auto reading = readGroup(chatId);
  const kit::Map group = co_await reading;
  if (!isGroupAdmin(group, uid)) chats::refuse(QStringLiteral("Only group admins can update the description."));
  auto updating = groupRef(chatId).update({{"groupDescription", trimmed}});
  co_await updating;
}

// An absent value leaves that picture as it is, while an empty string is written. An imageUrl of
// "" with no wallImageUrl stores an empty groupImage and leaves groupWallImage alone.
kit::Task<void> ChatService::updateGroupImages(QString chatId, std::optional<QString> imageUrl,
                                               std::optional<QString> wallImageUrl) const {
  const QString uid = chat_internal::signedInUid();
  if (uid.isEmpty()) chats::refuse(QStringLiteral("Sign in again."));
  // Nothing to change ends the call before the group is read, so no role check takes place either.
  if (!imageUrl && !wallImageUrl) co_return;
  auto reading = readGroup(chatId);
  const kit::Map group = co_await reading;
  if (!isGroupAdmin(group, uid)) chats::refuse(QStringLiteral("Only group admins can change the group picture."));
  kit::Map fields;
  if (imageUrl) fields.insert(QStringLiteral("groupImage"), *imageUrl);
  if (wallImageUrl) fields.insert(QStringLiteral("groupWallImage"), *wallImageUrl);
  auto updating = groupRef(chatId).update(fields);
  co_await updating;
}

// A group has one announcement: these fields sit on the chat document, and a new pin overwrites
// the previous one.
kit::Task<void> ChatService::pinGroupAnnouncement(QString chatId, MessageModel message) const {
  const QString uid = chat_internal::requireUid();
  if (message.type != MessageType::text || message.isRecalled())
    chats::refuse(QStringLiteral("Only active text messages can be pinned."));
  // Checked after trimming, so a message of blanks alone cannot be pinned.
  const QString text = message.text.trimmed();
  if (text.isEmpty()) chats::refuse(QStringLiteral("Announcement cannot be empty."));
  auto reading = readGroup(chatId);
  const kit::Map group = co_await reading;
  if (!isGroupAdmin(group, uid)) chats::refuse(QStringLiteral("Only group admins can pin announcements."));
  // A long text is passed through cutText with 500 instead of being refused. The message id is
  // stored beside it, so the pin can be traced to its source.
  auto updating = groupRef(chatId).update({{"pinnedAnnouncementText", cutText(text, 500)},
                                           {"pinnedAnnouncementMessageId", message.id},
                                           {"pinnedAnnouncementSenderId", message.senderId},
                                           {"pinnedAnnouncementPinnedBy", uid},
                                           {"pinnedAnnouncementPinnedAt", kit::isoUtc(kit::Clock::nowUtc())}});
  co_await updating;
}

kit::Task<void> ChatService::clearGroupAnnouncement(QString chatId) const {
  const QString uid = chat_internal::requireUid();
  auto reading = readGroup(chatId);
  const kit::Map group = co_await reading;
  if (!isGroupAdmin(group, uid)) chats::refuse(QStringLiteral("Only group admins can clear announcements."));
  // Blanks the same five fields that pinGroupAnnouncement writes; a field added there needs a line
  // here, or it would outlive the announcement. The fields stay present as empty strings.
  auto updating = groupRef(chatId).update({{"pinnedAnnouncementText", ""},
                                           {"pinnedAnnouncementMessageId", ""},
                                           {"pinnedAnnouncementSenderId", ""},
                                           {"pinnedAnnouncementPinnedBy", ""},
                                           {"pinnedAnnouncementPinnedAt", ""}});
  co_await updating;
}

// The mute is stored in the user's own document, not the group's, so no admin check is needed and
// other members are not affected.
kit::Task<void> ChatService::setGroupNotificationsMuted(QString chatId, bool muted) const {
  const QString uid = chat_internal::requireUid();
  // Unmuting deletes the key instead of storing false, so the map holds only muted groups.
  const kit::Map entry{{chatId, muted ? kit::Value(true) : cloud::FieldValue::deleteField()}};
  // Merging is essential: a plain set would replace the whole user document. Unlike update, set
  // also works when that document does not exist yet.
  auto writing = chats::database().collection(QStringLiteral("users")).doc(uid).set(
      {{"mutedGroupChats", entry}}, cloud::SetOptions::mergeAll());
  co_await writing;
}

kit::Task<bool> ChatService::isGroupNotificationsMuted(QString chatId) const {
  const QString uid = chat_internal::signedInUid();
  if (uid.isEmpty()) co_return false;
  auto reading = chats::database().collection(QStringLiteral("users")).doc(uid).get();
  const cloud::DocumentSnapshot snap = co_await reading;
  // Only a stored true counts as muted; a missing document, map or key gives false. A failed read
  // is not caught and reaches the caller.
  co_return snap.data()["mutedGroupChats"].asMap().value(chatId).optBool() == true;
}
