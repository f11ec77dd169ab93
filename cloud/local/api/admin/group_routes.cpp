// Staff over group chats: the members as the server knows them, one change at a time, and switching an
// invite off with an admin note. Every change is read from the stored group and written with its audit
// record in one commit.

#include <QRandomGenerator>
#include <QSet>

#include "cloud/local/api/account_support.h"
#include "cloud/local/api/common/admin_access.h"
#include "cloud/local/api/routes.h"
#include "cloud/local/api/wallet_support.h"
#include "cloud/local/store/server_transaction.h"
#include "cloud/local/store/store.h"

using namespace Qt::StringLiterals;

namespace cloud::local {

namespace group_admin {

// The longest group name the chat's own rules take.
constexpr qsizetype groupNameLimit = 100;
// A reason the audit record keeps says something.
constexpr qsizetype shortestReason = 3;

const QString chatsPath = u"chats/"_s;
const QString invitesPath = u"groupInvites/"_s;

Response refused(int status, const QString &message, const QString &code) { return wallet::refusal(status, message, code); }
Response notFound() { return refused(404, u"This group was not found."_s, u"GROUP_NOT_FOUND"_s); }
// A change to what the group is already: nothing is written, and no audit record.
Response unchanged(const QString &sentence) { return refused(409, sentence, u"NO_CHANGE"_s); }

// A missing flag counts as false, so a chat without `isGroup` is treated as a private one.
bool isTrue(const kit::Map &m, const QString &key) { return m.value(key).optBool() == std::optional<bool>(true); }
// Anything but text reads as empty, so callers need only one check for a missing field and a wrong
// type.
QString textOf(const kit::Map &m, const QString &key) { return m.value(key).isString() ? m.value(key).toString() : QString(); }
QStringList idsOf(const kit::Map &m, const QString &key) { return m.value(key).asStringList(); }

// Only group chats: a private chat's members are not the console's to see or change here.
std::optional<kit::Map> groupOf(const std::optional<kit::Map> &chat) {
  // A missing chat and a private one give the same empty result, so staff get the same "not found"
  // reply for both.
  if (!chat || !isTrue(*chat, u"isGroup"_s)) return std::nullopt;
  return chat;
}

// Draws eight characters from 32, which makes 2^40 possible codes, and draws again while an invite
// is already stored under the code. The alphabet leaves out I, O, 0 and 1, which are easily
// misread. The lookup goes through `tx`, so it belongs to the same transaction that later writes
// the invite.
QString drawInviteCode(ServerTransaction &tx) {
  static const QString alphabet = u"ABCDEFGHJKLMNPQRSTUVWXYZ23456789"_s;
  for (;;) {
    QString code;
    for (int i = 0; i < 8; ++i) code += alphabet.at(int(QRandomGenerator::system()->bounded(alphabet.size())));
    if (!tx.get(invitesPath + code)) return code;
  }
}

kit::Value idList(const QStringList &ids) { return kit::Value(ids); }

// Works on its own copy, so apply can test what a list would become and still use the original. It
// removes every occurrence: admins of [a, a] without a is empty, and the last-admin checks rely on
// that.
QStringList without(QStringList ids, const QString &id) {
  ids.removeAll(id);
  return ids;
}

// The one change a request asks for, and its key; the reason is not a change.
struct Change {
  // The key and value are as the request sent them; apply checks both.
  QString key;
  kit::Value value;
};
// Gives nothing both when no change is sent and when there are two or more. A body of `reason` and
// `addAdmin` yields `addAdmin`; adding `groupName` to it yields nothing. An unknown key still
// passes here and is refused in apply.
std::optional<Change> changeOf(const kit::Map &body) {
  std::optional<Change> found;
  for (const auto &e : body) {
    if (e.key == u"reason"_s) continue;
    if (found) return std::nullopt;
    found = Change{e.key, e.value};
  }
  return found;
}

// An empty `refusal` means the change was made.
struct Outcome {
  std::optional<Response> refusal;
};

// Applies `change` to the stored group inside `tx`, with its audit record; a refusal writes nothing.
Outcome apply(ServerTransaction &tx, const QString &groupId, const QString &adminId, const Change &change,
              const QString &reason) {
  // The group is read inside the transaction, so each check below rests on the stored state that
  // the write builds on, and not on what the console last showed.
  const std::optional<kit::Map> group = groupOf(tx.get(chatsPath + groupId));
  if (!group) return {notFound()};
  const QString at = utcIsoNow();
  const QString name = textOf(*group, u"groupName"_s);
  QStringList members = idsOf(*group, u"participants"_s);
  QStringList admins = idsOf(*group, u"admins"_s);
  QStringList callers = idsOf(*group, u"callAllowed"_s);
  // Gathers only the chat fields that change, for the single update at the end. On every path the
  // refusals come before the first write to `tx`; a new check has to keep that order.
  kit::Map fields;
  // The action is still empty here and each branch must fill it in. The name in the metadata is
  // the one from before the change.
  admin::Decision decision{{}, u"group"_s, groupId, reason, kit::Map{{"groupName", name}}};

  // These keys share the checks on the member below. The last `else` of the inner chain removes
  // the member without testing the key, so a key added to this set needs its own branch, or it
  // would remove people.
  static const QSet<QString> memberChanges{u"addAdmin"_s, u"removeAdmin"_s, u"allowCalls"_s, u"disallowCalls"_s,
                                           u"removeMember"_s};
  if (memberChanges.contains(change.key)) {
    const QString uid = change.value.isString() ? change.value.toString().trimmed() : QString();
    if (uid.isEmpty()) return {refused(400, u"Say which member to change."_s, u"MEMBER_REQUIRED"_s)};
    // Membership is what counts: someone who is still in the admin list but no longer a
    // participant cannot be changed here.
    if (!members.contains(uid)) return {refused(404, u"This person is not a member of the group."_s, u"NOT_A_MEMBER"_s)};
    decision.metadata.insert(u"memberId"_s, uid);
    if (change.key == u"addAdmin"_s) {
      if (admins.contains(uid)) return {unchanged(u"This member is a group admin already."_s)};
      admins << uid;
      fields.insert(u"admins"_s, idList(admins));
      decision.action = u"group_admin_added"_s;
    } else if (change.key == u"removeAdmin"_s) {
      if (!admins.contains(uid)) return {refused(409, u"This member is not a group admin."_s, u"NOT_AN_ADMIN"_s)};
      // Tests the list as it would be afterwards: [a] without a is empty and refused, while [a, b]
      // leaves [b] and goes on.
      if (without(admins, uid).isEmpty())
        return {refused(409, u"A group must have at least one admin. Make another member an admin first."_s,
                        u"LAST_ADMIN"_s)};
      fields.insert(u"admins"_s, idList(without(admins, uid)));
      decision.action = u"group_admin_removed"_s;
    } else if (change.key == u"allowCalls"_s) {
      if (callers.contains(uid)) return {unchanged(u"This member may start calls already."_s)};
      callers << uid;
      fields.insert(u"callAllowed"_s, idList(callers));
      decision.action = u"group_calls_allowed"_s;
    } else if (change.key == u"disallowCalls"_s) {
      if (!callers.contains(uid)) return {unchanged(u"This member may not start calls already."_s)};
      fields.insert(u"callAllowed"_s, idList(without(callers, uid)));
      decision.action = u"group_calls_stopped"_s;
    } else {
      // With participants [a, b] and a as the only admin, removing a is refused, because b would
      // be left without an admin. With participants [a] alone it is allowed, and the group ends
      // with no members.
      const QStringList stay = without(members, uid);
      // Whoever stays keeps someone to run the group.
      if (admins.contains(uid) && without(admins, uid).isEmpty() && !stay.isEmpty())
        return {refused(409, u"This member is the group's only admin. Make another member an admin first."_s,
                        u"LAST_ADMIN"_s)};
      // All three lists change together, so a person who is removed and later joins again does not
      // find old admin or calling rights waiting.
      fields.insert(u"participants"_s, idList(stay));
      fields.insert(u"admins"_s, idList(without(admins, uid)));
      fields.insert(u"callAllowed"_s, idList(without(callers, uid)));
      decision.action = u"group_member_removed"_s;
    }
  } else if (change.key == u"groupName"_s) {
    const QString newName = change.value.isString() ? change.value.toString().trimmed() : QString();
    if (newName.isEmpty()) return {refused(400, u"A name is needed."_s, u"NAME_REQUIRED"_s)};
    if (newName.size() > groupNameLimit)
      return {refused(400, u"Group name must be 100 characters or less."_s, u"NAME_TOO_LONG"_s)};
    // The comparison is exact after trimming, so a change of capitals alone counts as a new name.
    if (newName == name) return {unchanged(u"The group has that name already."_s)};
    fields.insert(u"groupName"_s, newName);
    decision.action = u"group_renamed"_s;
    decision.metadata.insert(u"newGroupName"_s, newName);
    // The invite document keeps its own copy of the group's name, so a rename has to reach it in
    // the same commit. A code whose invite is missing or belongs to another chat is passed over.
    const QString code = textOf(*group, u"inviteCode"_s);
    const std::optional<kit::Map> invite = code.isEmpty() ? std::nullopt : tx.get(invitesPath + code);
    // The invite shows the group's name unless its admins hid it.
    if (invite && textOf(*invite, u"chatId"_s) == groupId && !isTrue(*group, u"groupNameHidden"_s))
      tx.update(invitesPath + code, {{"groupName", newName}});
  } else if (change.key == u"inviteEnabled"_s) {
    // Only a real boolean is taken; the text "true" is refused.
    if (!change.value.isBool()) return {refused(400, u"Say whether the invite link is on or off."_s, u"INVITE_FLAG"_s)};
    const bool on = change.value.toBool();
    QString code = textOf(*group, u"inviteCode"_s);
    std::optional<kit::Map> invite = code.isEmpty() ? std::nullopt : tx.get(invitesPath + code);
    if (invite && textOf(*invite, u"chatId"_s) != groupId) invite.reset();  // a code belongs to one group
    const bool live = invite && isTrue(*invite, u"active"_s);
    // The state lives in two places, the group's flag and the invite's `active`, and there is
    // nothing to change only when both already agree with the request. If the group says on but
    // its invite is inactive, switching on goes ahead and repairs the pair; likewise, switching
    // off goes ahead when the flag is off but the invite is still live.
    if (on && isTrue(*group, u"inviteEnabled"_s) && live) return {unchanged(u"The group's invite link is on already."_s)};
    if (!on && !isTrue(*group, u"inviteEnabled"_s) && !live) return {unchanged(u"The group's invite link is off already."_s)};
    fields.insert(u"inviteEnabled"_s, on);
    if (on) {
      const bool hidden = isTrue(*group, u"groupNameHidden"_s);
      // A group that has a code keeps it, so links already shared work again once the invite is
      // back on.
      if (code.isEmpty()) {
        code = drawInviteCode(tx);
        fields.insert(u"inviteCode"_s, code);
        fields.insert(u"inviteCreatedAt"_s, at);
      }
      if (invite) {
        tx.update(invitesPath + code, {{"active", true}});
      } else {
        kit::Map made{{"chatId", groupId}};
        // A hidden name is left out of the invite altogether, so it cannot be read from there; a
        // group with no name appears as "Group".
        if (!hidden) made.insert(u"groupName"_s, name.isEmpty() ? u"Group"_s : name);
        made.insert(u"groupNameHidden"_s, hidden);
        made.insert(u"active"_s, true);
        made.insert(u"createdBy"_s, adminId);
        // Looks at the group as it was read, not at `fields`. A group without this time gets `at`,
        // the value a newly drawn code also puts on the chat.
        made.insert(u"createdAt"_s, textOf(*group, u"inviteCreatedAt"_s).isEmpty() ? at : textOf(*group, u"inviteCreatedAt"_s));
        tx.set(invitesPath + code, made);
      }
    } else if (invite) {
      tx.update(invitesPath + code, {{"active", false}});
    }
    decision.action = on ? u"group_invite_enabled"_s : u"group_invite_turned_off"_s;
    decision.metadata.insert(u"inviteCode"_s, code);
    // This is the group's flag alone. It can equal the new value when only the invite's `active`
    // was out of step.
    decision.metadata.insert(u"previousInviteEnabled"_s, isTrue(*group, u"inviteEnabled"_s));
  } else {
    return {refused(400, u"That is not a change the console can make to a group."_s, u"UNKNOWN_CHANGE"_s)};
  }
  // The audit record comes first because its id goes onto the chat as `moderationAuditId`, which
  // ties the group's latest change here to its reason.
  const QString auditId = admin::recordDecision(tx, adminId, decision, at);
  fields.insert(u"moderatedBy"_s, adminId);
  fields.insert(u"moderatedAt"_s, at);
  fields.insert(u"moderationAuditId"_s, auditId);
  tx.update(chatsPath + groupId, fields);
  return {};
}

// Reads one user document for each member, so a large group costs as many reads. A member whose
// user document is missing is still listed, with empty names, so that staff can see and remove the
// entry.
kit::Map memberOf(Store &store, const QString &uid, const QStringList &admins, const QStringList &callers) {
  const kit::Map user = readDocument(store, u"users/"_s + uid).value_or(kit::Map{});
  // Accounts without a stored status are reported as "active" below.
  const QString status = textOf(user, u"accountStatus"_s);
  return kit::Map{{"uid", uid},
                  {"displayName", textOf(user, u"displayName"_s)},
                  {"username", textOf(user, u"username"_s)},
                  {"isAdmin", admins.contains(uid)},
                  {"callAllowed", callers.contains(uid)},
                  {"accountStatus", status.isEmpty() ? u"active"_s : status}};
}

}  // namespace group_admin

void registerGroupAdminRoutes(Router &router, ApiContext &context) {
  Store *store = context.store;

  // The group's members as the server holds them, in the chat's order, with each one's name and status.
  router.add("GET", u"/api/admin/groups/{groupId}/members"_s, Access::Staff, [store](const Request &r) {
    using namespace group_admin;
    // The group and its users are read one after another outside a transaction, so the list is for
    // viewing; apply checks everything again before it changes anything.
    const std::optional<kit::Map> group = groupOf(readDocument(*store, chatsPath + r.param(u"groupId"_s)));
    if (!group) return notFound();
    const QStringList admins = idsOf(*group, u"admins"_s), callers = idsOf(*group, u"callAllowed"_s);
    kit::List members;
    for (const QString &uid : idsOf(*group, u"participants"_s)) members.push_back(memberOf(*store, uid, admins, callers));
    return Response::ofJson(kit::Map{{"status", true},
                                     {"groupName", textOf(*group, u"groupName"_s)},
                                     {"inviteEnabled", isTrue(*group, u"inviteEnabled"_s)},
                                     {"createdBy", textOf(*group, u"createdBy"_s)},
                                     {"members", members}});
  });

  // One change to the group, with the reason that goes on its audit record.
  router.add("POST", u"/api/admin/groups/{groupId}"_s, Access::Staff, [store](const Request &r) {
    using namespace group_admin;
    const admin::Note reason = admin::noteOf(r, "reason", u"Say why, in a few words."_s);
    if (reason.refused) return *reason.refused;
    // Two characters are refused and three pass. This limit applies to this route only; disabling
    // an invite relies on noteOf alone.
    if (reason.text.size() < shortestReason) return refused(400, u"Say why, in a few words."_s, u"NOTE_REQUIRED"_s);
    const std::optional<Change> change = changeOf(bodyObject(r));
    if (!change) return refused(400, u"Send one change to the group at a time."_s, u"ONE_CHANGE"_s);
    const QString groupId = r.param(u"groupId"_s);
    // The body may run more than once, so it keeps nothing between runs and passes a refusal out
    // as its result; the reply is built after the transaction ends.
    const Outcome outcome = runServerTransaction(*store, [&](ServerTransaction &tx) {
      return apply(tx, groupId, r.uid, *change, reason.text);
    });
    if (outcome.refusal) return *outcome.refusal;
    return Response::ofJson(kit::Map{{"status", true}});
  });

  // Switches the group's invite off with an admin note: the chat, the invite the stored group names,
  // and the audit record in one commit.
  router.add("POST", u"/api/admin/groups/{groupId}/invite/disable"_s, Access::Staff, [store](const Request &r) {
    using namespace group_admin;
    const admin::Note note = admin::noteOf(r, "note", u"Add an admin note for disabling the invite."_s);
    if (note.refused) return *note.refused;
    const QString groupId = r.param(u"groupId"_s);
    const Outcome outcome = runServerTransaction(*store, [&](ServerTransaction &tx) -> Outcome {
      const std::optional<kit::Map> group = groupOf(tx.get(chatsPath + groupId));
      if (!group) return {notFound()};
      const bool wasEnabled = isTrue(*group, u"inviteEnabled"_s);
      const QString code = textOf(*group, u"inviteCode"_s);
      const std::optional<kit::Map> invite = code.isEmpty() ? std::nullopt : tx.get(invitesPath + code);
      // A live invite must exist, name this chat and be active. A code that leads to another
      // group's invite does not count.
      const bool live = invite && textOf(*invite, u"chatId"_s) == groupId && isTrue(*invite, u"active"_s);
      // Refused only when both places are off already. A flag that is off beside a live invite
      // still goes on, so the invite gets closed.
      if (!wasEnabled && !live)
        return {refused(409, u"This group does not have an active invite to disable."_s, u"NO_INVITE"_s)};
      const QString at = utcIsoNow();
      // Recorded before the two updates because both the chat and the invite store its id.
      const QString auditId = admin::recordDecision(
          tx, r.uid,
          admin::Decision{u"group_invite_disabled"_s, u"group"_s, groupId, note.text,
                          kit::Map{{"groupName", textOf(*group, u"groupName"_s)},
                                   {"inviteCode", code},
                                   {"previousInviteEnabled", wasEnabled}}},
          at);
      // This route leaves its own `inviteDisabled` fields on the chat, where apply writes the
      // `moderated` ones, so a reader looking for who switched an invite off has to consider both.
      tx.update(chatsPath + groupId, {{"inviteEnabled", false},
                                      {"inviteDisabledBy", r.uid},
                                      {"inviteDisabledAt", at},
                                      {"inviteDisabledAuditId", auditId}});
      // Asks only whether the invite belongs to this group, not whether it is live: an invite that
      // is already inactive is still marked with who disabled it and when.
      if (invite && textOf(*invite, u"chatId"_s) == groupId)
        tx.update(invitesPath + code,
                  {{"active", false}, {"disabledBy", r.uid}, {"disabledAt", at}, {"disabledAuditId", auditId}});
      return {};
    });
    if (outcome.refusal) return *outcome.refusal;
    return Response::ofJson(kit::Map{{"status", true}});
  });
}

}  // namespace cloud::local
