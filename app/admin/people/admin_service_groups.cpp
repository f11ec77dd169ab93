/*
 * Gives the admin console its group data and group decisions. The two lists are live Firestore
 * queries whose snapshots are turned into records, while members, moderation and invite changes go
 * through the admin API. Without a database client the lists return a stream that carries the
 * error, so a listener handles it like any other failure.
 */
#include <algorithm>

#include "app/admin/admin_service.h"
#include "app/admin/people/admin_group_records.h"
#include "app/common/app_cloud.h"
#include "cloud/api_client.h"
#include "cloud/firestore/firestore.h"
#include "kit/errors.h"

using namespace Qt::StringLiterals;

namespace admin_groups_service {

// Each live list holds at most this many records; older ones beyond it are not loaded.
constexpr qint64 groupLimit = 150;
constexpr qint64 joinRequestLimit = 150;

}  // namespace admin_groups_service

// Every snapshot yields a complete new list. Firestore leaves out documents that lack the field a
// query orders by, so a group without lastMessageTime does not appear.
kit::Stream<QList<AdminGroupRecord>> AdminService::watchGroups() {
  cloud::Firestore *db = AppCloud::firestore();
  if (!db) return kit::Stream<QList<AdminGroupRecord>>::error(std::make_exception_ptr(kit::UserError(u"Sign in again."_s)));
  // Ordered by the server, so the limit keeps the groups that were active last.
  return db->collection(u"chats"_s)
      .whereEqualTo(u"isGroup"_s, true)
      .orderBy(u"lastMessageTime"_s, true)
      .limit(admin_groups_service::groupLimit)
      .snapshots()
      .map([](const cloud::QuerySnapshot &snap) {
        QList<AdminGroupRecord> groups;
        groups.reserve(snap.size());
        for (const cloud::DocumentSnapshot &d : snap.docs()) groups << AdminGroupRecord::fromDoc(d.id(), d.data());
        return groups;
      });
}

// Newest requests first. As with the groups, a request stored without createdAt is not returned by
// the query.
kit::Stream<QList<AdminGroupJoinRequestRecord>> AdminService::watchGroupJoinRequests() {
  cloud::Firestore *db = AppCloud::firestore();
  if (!db)
    return kit::Stream<QList<AdminGroupJoinRequestRecord>>::error(
        std::make_exception_ptr(kit::UserError(u"Sign in again."_s)));
  return db->collection(u"groupJoinRequests"_s)
      .orderBy(u"createdAt"_s, true)
      .limit(admin_groups_service::joinRequestLimit)
      .snapshots()
      .map([](const cloud::QuerySnapshot &snap) {
        QList<AdminGroupJoinRequestRecord> requests;
        requests.reserve(snap.size());
        for (const cloud::DocumentSnapshot &d : snap.docs())
          requests << AdminGroupJoinRequestRecord::fromDoc(d.id(), d.data());
        return requests;
      });
}

kit::Task<AdminGroupMembers> AdminService::loadGroupMembers(QString groupId) {
  auto loading = adminGet(cloud::ApiClient::path({u"admin"_s, u"groups"_s, groupId, u"members"_s}), {},
                          u"Could not load this group."_s);
  const kit::Map reply = co_await loading;
  co_return AdminGroupMembers::fromMap(reply);
}

// The reason is inserted last, so it replaces any "reason" entry already in changes. It is sent as
// given; this method neither trims it nor checks its length.
kit::Task<void> AdminService::moderateGroup(QString groupId, kit::Map changes, QString reason) {
  kit::Map body = changes;
  body.insert(u"reason"_s, reason);
  auto sending = adminPost(cloud::ApiClient::path({u"admin"_s, u"groups"_s, groupId}), body,
                           u"Could not change this group."_s);
  co_await sending;
}

// All checks run before the request, and a failed one reaches the caller as a UserError when the
// task is awaited.
kit::Task<void> AdminService::disableGroupInvite(AdminGroupRecord group, QString note) {
  if (AppCloud::currentUid().isEmpty()) throw kit::UserError(u"Not signed in"_s);
  const QString trimmed = note.trimmed();
  if (trimmed.isEmpty()) throw kit::UserError(u"Add an admin note for disabling the invite."_s);
  // The limit applies to the trimmed note: 240 characters pass, 241 are refused.
  if (trimmed.size() > 240) throw kit::UserError(u"Admin note must be 240 characters or less."_s);
  // Refused only when the invite is off and no code is left. A disabled group that still has a
  // code can go through, and so can an enabled one without a code.
  if (!group.inviteEnabled && group.inviteCode.isEmpty())
    throw kit::UserError(u"This group does not have an active invite to disable."_s);
  // The server reads the stored group again and writes the chat, the invite and the audit record together.
  auto sending = adminPost(cloud::ApiClient::path({u"admin"_s, u"groups"_s, group.id, u"invite"_s, u"disable"_s}),
                           kit::Map{{"note", trimmed}}, u"Could not disable invite."_s);
  co_await sending;
}
