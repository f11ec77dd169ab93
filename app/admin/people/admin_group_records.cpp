/*
 * Reads the loosely typed documents and server replies behind the group pages into plain structs.
 * Each factory takes one map and fills a fresh struct field by field through the shared
 * admin_records readers, so the conversion rules for text and flags live there and not here. A
 * document's id is not read from its map but passed in beside it. Nothing is kept between calls.
 */
#include "app/admin/people/admin_group_records.h"

#include "app/admin/admin_records.h"

using namespace Qt::StringLiterals;

namespace group_records {

// A missing key or a value of another type counts as 0. Entries are counted as they stand,
// duplicates included: 25 participants give 25, which is just enough for isLarge().
qint64 listSize(const kit::Map &m, const QString &key) {
  const kit::Value &v = m.value(key);
  return v.isList() ? qint64(v.toList().size()) : 0;
}

}  // namespace group_records

AdminGroupRecord AdminGroupRecord::fromDoc(const QString &id, const kit::Map &data) {
  AdminGroupRecord g;
  g.id = id;
  g.groupName = admin_records::text(data, u"groupName"_s);
  g.groupDescription = admin_records::text(data, u"groupDescription"_s);
  g.createdBy = admin_records::text(data, u"createdBy"_s);
  g.lastMessage = admin_records::text(data, u"lastMessage"_s);
  g.lastMessageTime = admin_records::text(data, u"lastMessageTime"_s);
  g.inviteCode = admin_records::text(data, u"inviteCode"_s);
  g.inviteCreatedAt = admin_records::text(data, u"inviteCreatedAt"_s);
  g.inviteEnabled = admin_records::flag(data, u"inviteEnabled"_s);
  g.memberCount = group_records::listSize(data, u"participants"_s);
  g.adminCount = group_records::listSize(data, u"admins"_s);
  return g;
}

// Only this side is lower-cased, so a search term has to be lower-cased too before it is compared.
QString AdminGroupRecord::searchableText() const {
  return QStringList{id, groupName, groupDescription, createdBy, inviteCode}.join(u' ').toLower();
}

AdminGroupMember AdminGroupMember::fromMap(const kit::Map &data) {
  AdminGroupMember m;
  m.uid = admin_records::text(data, u"uid"_s);
  m.displayName = admin_records::text(data, u"displayName"_s);
  m.username = admin_records::text(data, u"username"_s);
  m.isAdmin = admin_records::flag(data, u"isAdmin"_s);
  m.callAllowed = admin_records::flag(data, u"callAllowed"_s);
  m.accountStatus = admin_records::text(data, u"accountStatus"_s, u"active"_s);
  return m;
}

AdminGroupMembers AdminGroupMembers::fromMap(const kit::Map &data) {
  AdminGroupMembers g;
  g.groupName = admin_records::text(data, u"groupName"_s);
  // Passes true as the fallback, where the group record's reading of the same key passes none.
  g.inviteEnabled = admin_records::flag(data, u"inviteEnabled"_s, true);
  g.createdBy = admin_records::text(data, u"createdBy"_s);
  for (const kit::Map &item : admin_records::maps(data, u"members"_s)) g.members << AdminGroupMember::fromMap(item);
  return g;
}

AdminGroupJoinRequestRecord AdminGroupJoinRequestRecord::fromDoc(const QString &id, const kit::Map &data) {
  AdminGroupJoinRequestRecord r;
  r.id = id;
  r.chatId = admin_records::text(data, u"chatId"_s);
  r.inviteCode = admin_records::text(data, u"inviteCode"_s);
  r.userId = admin_records::text(data, u"userId"_s);
  r.status = admin_records::text(data, u"status"_s);
  r.createdAt = admin_records::text(data, u"createdAt"_s);
  return r;
}
