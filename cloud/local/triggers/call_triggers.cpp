/*
 * Keeps media rooms, call membership and users' presence fields in step with the call and chat
 * documents in the store. Three registrations attach handlers to document changes, while
 * markExpiredCallsMissed is a sweep its caller runs. They are linked through the documents alone:
 * the sweep and the member removal write to a call, and those writes match the pattern that the
 * room cleanup and the presence handler listen to. Both callbacks into the media side go out
 * through afterCommit, not from the handler body. Handlers compare the document before and after a
 * change, so they act on transitions and not on a state that merely persists.
 */
#include <QDateTime>
#include <QSet>

#include "cloud/firestore/field_value.h"
#include "cloud/local/store/query.h"
#include "cloud/local/store/server_transaction.h"
#include "cloud/local/triggers/triggers.h"
#include "kit/clock.h"

namespace cloud::local::triggers {

namespace call_status {

// These statuses count as final. An empty or unknown status is not final, so a call without a
// status is treated as still open.
bool terminal(const QString &status) {
  return status == QLatin1String("ended") || status == QLatin1String("missed") || status == QLatin1String("declined");
}

// A missing document gives an empty string, the same as a document without a status, so callers
// can compare both sides of a create or a delete without a null check.
QString statusOf(const std::optional<kit::Map> &data) {
  return data ? data->value(QStringLiteral("status")).asString() : QString();
}

}  // namespace call_status

// Asks for the room to be destroyed when a call enters a final status. The room name is worked out
// in the handler and captured by value, because the event is gone by the time the callback runs.
void registerCallRoomCleanup(Store &store, std::function<void(const QString &room)> destroyRoom) {
  react(store, On::Write, QStringLiteral("calls/{callId}"), QStringLiteral("call room"),
        [destroyRoom](const TriggerEvent &e) {
          // Deleting a call document destroys no room: there is no state after it to read a room
          // from.
          if (!e.after || !destroyRoom) return;
          const QString before = call_status::statusOf(e.before), after = call_status::statusOf(e.after);
          // Only the step from open to final passes. "answered" to "ended" does, a later edit of
          // an ended call does not, and a call first written as "missed" does, since its absent
          // earlier state reads as not final.
          if (!call_status::terminal(after) || call_status::terminal(before)) return;
          QString room = e.after->value(QStringLiteral("channelId")).asString();
          // This fallback name must match the one in registerCallMemberRemoval, or the two
          // handlers would address different rooms for the same call.
          if (room.isEmpty()) room = QStringLiteral("talvik_") + e.params.value(QStringLiteral("callId"));
          // Once, whatever the store runs again.
          e.store->afterCommit([destroyRoom, room] { destroyRoom(room); });
        });
}

namespace {

// Who a group chat's change took out of its participants.
QStringList leftTheGroup(const kit::Map *before, const kit::Map *after) {
  // The group flag is read from the state before the change. Creating or deleting a chat gives an
  // empty list, so nobody counts as having left then.
  if (!before || !after || before->value(QStringLiteral("isGroup")).optBool() != std::optional<bool>(true)) return {};
  QStringList gone = before->value(QStringLiteral("participants")).asStringList();
  // Removes each remaining member from the old list. With a, b, b, c before and a, d after, b, b,
  // c are left, and removing duplicates gives b, c; the newcomer d plays no part.
  for (const QString &uid : after->value(QStringLiteral("participants")).asStringList()) gone.removeAll(uid);
  gone.removeDuplicates();
  return gone;
}

}  // namespace

// When people leave a group chat, marks them as removed on that chat's open calls and then has
// them expelled from the rooms.
void registerCallMemberRemoval(Store &store, std::function<void(const QString &room, const QStringList &uids)> expel) {
  // Every message rewrites its chat twice (the summary, the unread counts): only a group that someone
  // left owes this a run.
  const Store::TriggerWhen someoneLeftAGroup = [](const kit::Map *before, const kit::Map *after) {
    // The filter and the handler share leftTheGroup, so they cannot disagree on who left.
    return !leftTheGroup(before, after).isEmpty();
  };
  react(store, On::Update, QStringLiteral("chats/{chatId}"), QStringLiteral("call members"), someoneLeftAGroup,
        [expel](const TriggerEvent &e) {
          if (!e.store) return;
          const QStringList gone = leftTheGroup(e.before ? &*e.before : nullptr, e.after ? &*e.after : nullptr);
          if (gone.isEmpty()) return;
          QuerySpec spec;
          spec.collectionPath = QStringLiteral("calls");
          spec.filters.push_back(Filter::where(QStringLiteral("chatId"), FilterOp::Equal, kit::Value(e.params.value(QStringLiteral("chatId")))));
          // Finished calls are left out. A chat can have several open calls, and each gets its own
          // update and its own expulsion.
          spec.filters.push_back(Filter::where(QStringLiteral("status"), FilterOp::In, kit::List{kit::Value("started"), kit::Value("answered")}));
          for (const Document &d : e.store->query(spec, Caller::serverRights())) {
            const QStringList invited = d.data.value(QStringLiteral("participants")).asStringList();
            const QStringList removed = d.data.value(QStringLiteral("removedParticipants")).asStringList();
            QStringList out;
            kit::List outList;
            for (const QString &uid : gone) {
              // Only people invited to this call and not yet marked are handled. This also makes a
              // repeated run harmless: once the mark is stored, the person is skipped and nothing
              // is written again.
              if (!invited.contains(uid) || removed.contains(uid)) continue;
              out << uid;
              outList.push_back(uid);
            }
            if (out.isEmpty()) continue;
            // The union adds to the stored array instead of replacing it, so removals recorded by
            // others stay. onTheCall subtracts this field, which is how the presence of an
            // expelled person gets cleared as well.
            e.store->commit({Write::update(d.path, kit::Map{{"removedParticipants", FieldValue::arrayUnion(outList)}})},
                            Caller::serverRights());
            // The mark above is stored even when no callback was given; only the expulsion depends
            // on it.
            if (!expel) continue;
            QString room = d.data.value(QStringLiteral("channelId")).asString();
            if (room.isEmpty()) room = QStringLiteral("talvik_") + d.id();
            e.store->afterCommit([expel, room, out] { expel(room, out); });
          }
        });
}

namespace {

// Who is on a call as its document stands: those who joined it (the caller from the start), and both
// people once a one-to-one call is answered; nobody once it ended. Being rung is not being on a call.
QSet<QString> onTheCall(const std::optional<kit::Map> &call) {
  if (!call) return {};
  const QString status = call_status::statusOf(call);
  // Both conditions must hold: an open status and no endedAt. A call that has endedAt set has
  // nobody on it, even if its status still says "answered".
  if ((status != QLatin1String("started") && status != QLatin1String("answered")) || !call->value(QStringLiteral("endedAt")).isNull())
    return {};
  QStringList on = call->value(QStringLiteral("joinedParticipants")).asStringList();
  // Example: a one-to-one call between a and b with only a in joinedParticipants gives a while
  // "started", and a and b once "answered". In a group, being a participant is never enough.
  if (status == QLatin1String("answered") && call->value(QStringLiteral("isGroup")).optBool() != std::optional<bool>(true))
    on += call->value(QStringLiteral("participants")).asStringList();
  QSet<QString> out(on.begin(), on.end());
  // Removal comes after the union, so it wins over having joined.
  for (const QString &uid : call->value(QStringLiteral("removedParticipants")).asStringList()) out.remove(uid);
  // An empty id would turn into the path "users/" in registerCallPresence.
  out.remove(QString());
  return out;
}

}  // namespace

// Writes the active call into the user documents of those on it and takes it out for those who
// left. The two sets from onTheCall drive it: people in the new set are set or renewed, people
// only in the old set are cleared. When a call of a and b ends, the new set is empty and both are
// cleared.
void registerCallPresence(Store &store) {
  react(store, On::Write, QStringLiteral("calls/{callId}"), QStringLiteral("call presence"), [](const TriggerEvent &e) {
    if (!e.store) return;
    const QString callId = e.params.value(QStringLiteral("callId"));
    const QSet<QString> before = onTheCall(e.before), after = onTheCall(e.after);
    const bool group = e.after && e.after->value(QStringLiteral("isGroup")).optBool() == std::optional<bool>(true);
    const QDateTime now = kit::Clock::nowUtc();
    std::vector<Write> writes;
    for (const QString &uid : after) {
      const QString path = QStringLiteral("users/") + uid;
      const auto user = e.store->get(path, Caller::serverRights());
      if (!user) continue;
      // Written again only when it changes or its expiry draws near: the call's heartbeats keep it.
      const auto expires = kit::parseIso(user->data.value(QStringLiteral("activeCallExpiresAt")).asString());
      // Skipped only if the user already points at this call and more than callPresenceRenewMs is
      // left. A missing or unreadable expiry leads to a write.
      if (user->data.value(QStringLiteral("activeCallId")).asString() == callId && expires &&
          now.msecsTo(*expires) > callPresenceRenewMs)
        continue;
      writes.push_back(Write::update(path, kit::Map{{"activeCallId", callId},
                                                    {"activeCallIsGroup", group},
                                                    {"activeCallUpdatedAt", kit::isoUtc(now)},
                                                    {"activeCallExpiresAt", kit::isoUtc(now.addMSecs(callPresenceMs))}}));
    }
    for (const QString &uid : before) {
      if (after.contains(uid)) continue;
      const QString path = QStringLiteral("users/") + uid;
      const auto user = e.store->get(path, Caller::serverRights());
      // A newer call that took the field over is not cleared by the end of an older one.
      if (!user || user->data.value(QStringLiteral("activeCallId")).asString() != callId) continue;
      writes.push_back(Write::update(path, kit::Map{{"activeCallId", FieldValue::deleteField()},
                                                    {"activeCallIsGroup", FieldValue::deleteField()},
                                                    {"activeCallExpiresAt", FieldValue::deleteField()},
                                                    {"activeCallUpdatedAt", kit::isoUtc(now)}}));
    }
    // All users' changes go into one commit, and a heartbeat that changed nothing commits nothing.
    if (!writes.empty()) e.store->commit(writes, Caller::serverRights());
  });
}

// Turns unanswered one-to-one calls whose time has run out into missed ones and returns how many
// it changed. "missed" is a final status, so the write also meets the condition for destroying the
// room.
int markExpiredCallsMissed(Store &store) {
  QuerySpec spec;
  spec.collectionPath = QStringLiteral("calls");
  spec.filters.push_back(Filter::where(QStringLiteral("status"), FilterOp::Equal, kit::Value("started")));
  // Taken once, so all calls of a sweep are judged by, and stamped with, the same moment.
  const QDateTime now = kit::Clock::now();
  int marked = 0;
  for (const Document &d : store.query(spec, Caller::serverRights())) {
    // A group call stays "started" while its people talk; only its caller or the last one out ends it.
    if (d.data.value(QStringLiteral("isGroup")).optBool() == std::optional<bool>(true)) continue;
    const QDateTime end = QDateTime::fromString(d.data.value(QStringLiteral("expiresAt")).asString(), Qt::ISODateWithMs);
    // A call without a readable expiresAt is left alone. An end exactly equal to now counts as
    // expired.
    if (!end.isValid() || end > now) continue;
    const bool changed = runServerTransaction(store, [&](ServerTransaction &tx) {
      const auto call = tx.get(d.path);
      // Read again inside the transaction, because the call may have been answered or deleted
      // since the query. Without this check an answered call could be overwritten as missed.
      if (!call || call->value(QStringLiteral("status")).asString() != QLatin1String("started")) return false;
      const QString at = kit::isoUtc(now);
      tx.update(d.path, kit::Map{{"status", "missed"}, {"missedAt", at}, {"endedAt", at}, {"missedBy", kit::Value()}});
      return true;
    });
    // Calls that moved on in the meantime are not counted.
    if (changed) ++marked;
  }
  return marked;
}

}  // namespace cloud::local::triggers
