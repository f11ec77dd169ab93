#include <QDateTime>

#include "cloud/firestore/field_value.h"
#include "cloud/local/store/query.h"
#include "cloud/local/store/server_transaction.h"
#include "cloud/local/triggers/triggers.h"
#include "kit/clock.h"

namespace cloud::local::triggers {

namespace call_status {

bool terminal(const QString &status) {
  return status == QLatin1String("ended") || status == QLatin1String("missed") || status == QLatin1String("declined");
}

QString statusOf(const std::optional<kit::Map> &data) {
  return data ? data->value(QStringLiteral("status")).asString() : QString();
}

}  // namespace call_status

void registerCallRoomCleanup(Store &store, std::function<void(const QString &room)> destroyRoom) {
  react(store, On::Write, QStringLiteral("calls/{callId}"), QStringLiteral("call room"),
        [destroyRoom](const TriggerEvent &e) {
          if (!e.after || !destroyRoom) return;
          const QString before = call_status::statusOf(e.before), after = call_status::statusOf(e.after);
          if (!call_status::terminal(after) || call_status::terminal(before)) return;
          QString room = e.after->value(QStringLiteral("channelId")).asString();
          if (room.isEmpty()) room = QStringLiteral("talvik_") + e.params.value(QStringLiteral("callId"));
          // Once, whatever the store runs again.
          e.store->afterCommit([destroyRoom, room] { destroyRoom(room); });
        });
}

namespace {

// Who a group chat's change took out of its participants.
QStringList leftTheGroup(const kit::Map *before, const kit::Map *after) {
  if (!before || !after || before->value(QStringLiteral("isGroup")).optBool() != std::optional<bool>(true)) return {};
  QStringList gone = before->value(QStringLiteral("participants")).asStringList();
  for (const QString &uid : after->value(QStringLiteral("participants")).asStringList()) gone.removeAll(uid);
  gone.removeDuplicates();
  return gone;
}

}  // namespace

void registerCallMemberRemoval(Store &store, std::function<void(const QString &room, const QStringList &uids)> expel) {
  // Every message rewrites its chat twice (the summary, the unread counts): only a group that someone
  // left owes this a run.
  const Store::TriggerWhen someoneLeftAGroup = [](const kit::Map *before, const kit::Map *after) {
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
          spec.filters.push_back(Filter::where(QStringLiteral("status"), FilterOp::In, kit::List{kit::Value("started"), kit::Value("answered")}));
          for (const Document &d : e.store->query(spec, Caller::serverRights())) {
            const QStringList invited = d.data.value(QStringLiteral("participants")).asStringList();
            const QStringList removed = d.data.value(QStringLiteral("removedParticipants")).asStringList();
            QStringList out;
            kit::List outList;
            for (const QString &uid : gone) {
              if (!invited.contains(uid) || removed.contains(uid)) continue;
              out << uid;
              outList.push_back(uid);
            }
            if (out.isEmpty()) continue;
            e.store->commit({Write::update(d.path, kit::Map{{"removedParticipants", FieldValue::arrayUnion(outList)}})},
                            Caller::serverRights());
            if (!expel) continue;
            QString room = d.data.value(QStringLiteral("channelId")).asString();
            if (room.isEmpty()) room = QStringLiteral("talvik_") + d.id();
            e.store->afterCommit([expel, room, out] { expel(room, out); });
          }
        });
}

int markExpiredCallsMissed(Store &store) {
  QuerySpec spec;
  spec.collectionPath = QStringLiteral("calls");
  spec.filters.push_back(Filter::where(QStringLiteral("status"), FilterOp::Equal, kit::Value("started")));
  const QDateTime now = kit::Clock::now();
  int marked = 0;
  for (const Document &d : store.query(spec, Caller::serverRights())) {
    // A group call stays "started" while its people talk; only its caller or the last one out ends it.
    if (d.data.value(QStringLiteral("isGroup")).optBool() == std::optional<bool>(true)) continue;
    const QDateTime end = QDateTime::fromString(d.data.value(QStringLiteral("expiresAt")).asString(), Qt::ISODateWithMs);
    if (!end.isValid() || end > now) continue;
    const bool changed = runServerTransaction(store, [&](ServerTransaction &tx) {
      const auto call = tx.get(d.path);
      if (!call || call->value(QStringLiteral("status")).asString() != QLatin1String("started")) return false;
      const QString at = kit::isoUtc(now);
      tx.update(d.path, kit::Map{{"status", "missed"}, {"missedAt", at}, {"endedAt", at}, {"missedBy", kit::Value()}});
      return true;
    });
    if (changed) ++marked;
  }
  return marked;
}

}  // namespace cloud::local::triggers
