#include "app/calls/call_service.h"
#include "app/people/user_model.h"

#include <QHash>
#include <QSet>

#include <algorithm>

#include "app/common/app_cloud.h"
#include "app/calls/call_records.h"
#include "cloud/firestore/firestore_error.h"
#include "kit/clock.h"
#include "kit/errors.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using call_records::clientNow;
using call_records::db;
using call_records::flagOf;

namespace call_ops {

const QString started = u"started"_s;
const QString answered = u"answered"_s;

QString signedInCallUid() {
  const QString uid = AppCloud::currentUid();
  if (uid.isEmpty()) throw kit::UserError(u"Not signed in"_s);
  return uid;
}

cloud::DocumentReference callRef(const QString &callId) { return db().collection(u"calls"_s).doc(callId); }

QString statusOf(const kit::Map &data) { return data.value(u"status"_s).asString(); }

kit::UserError notParticipant() { return kit::UserError(u"You are not a participant in this call."_s); }

kit::Map merged(kit::Map data, const kit::Map &fields) {
  for (const auto &e : fields) data.insert(e.key, e.value);
  return data;
}

// The process-wide live group-call streams, one per user and chat; the last value outlives listeners.
struct GroupCallFeed {
  kit::StreamController<std::optional<CallSession>> out{{true, false}};
  kit::Subscription query;
  std::optional<std::optional<CallSession>> last;
};
QHash<QString, std::shared_ptr<GroupCallFeed>> &groupCallFeeds() {
  static QHash<QString, std::shared_ptr<GroupCallFeed>> feeds;
  return feeds;
}

std::optional<CallSession> newestGroupCall(const cloud::QuerySnapshot &snap) {
  if (snap.empty()) return std::nullopt;
  auto docs = snap.docs();
  std::stable_sort(docs.begin(), docs.end(), [](const cloud::DocumentSnapshot &a, const cloud::DocumentSnapshot &b) {
    return a.data().value(u"createdAt"_s).asString() > b.data().value(u"createdAt"_s).asString();
  });
  return CallSession::fromMap(docs.front().data(), docs.front().id());
}

}  // namespace call_ops

using namespace call_ops;

bool CallService::isFinalStatus(const QString &status) {
  return status == u"ended"_s || status == u"missed"_s || status == u"declined"_s;
}
bool CallService::isActiveStatus(const QString &status) { return status == started || status == answered; }

bool CallService::groupLeaveEndsCall(const QStringList &joinedParticipants, const QString &leavingUid) {
  QSet<QString> others(joinedParticipants.begin(), joinedParticipants.end());
  others.remove(leavingUid);
  return others.size() < 2;
}

bool CallService::answeredCallHasGoneSilent(const kit::Map &data, qint64 nowMicros) {
  if (statusOf(data) != answered) return false;
  const kit::Value &beats = data.value(u"heartbeat"_s);
  if (!beats.isMap()) return false;
  std::optional<qint64> newest;
  for (const auto &entry : beats.toMap()) {
    if (!entry.value.isTimestamp()) continue;
    const qint64 at = entry.value.toTimestamp().toMicros();
    if (!newest || at > *newest) newest = at;
  }
  return newest && nowMicros - *newest > silentAfterMicros;
}

std::optional<QDateTime> CallService::readTime(const kit::Map &data, const QStringList &keys) {
  for (const QString &key : keys) {
    const kit::Value &v = data.value(key);
    if (v.isTimestamp()) return v.toTimestamp().toDateTime();
    if (v.isString() && !v.asString().isEmpty()) {
      if (auto t = kit::parseIso(v.asString())) return t;
    }
  }
  return std::nullopt;
}

QString CallService::otherUidOf(const kit::Map &data, const QString &me) {
  if (data.value(u"callerId"_s).asString() == me) return data.value(u"receiverId"_s).asString();
  if (data.value(u"receiverId"_s).asString() == me) return data.value(u"callerId"_s).asString();
  for (const QString &p : data.value(u"participants"_s).asStringList())
    if (p != me) return p;
  return {};
}

NativeCallLogService::Entry CallService::callLogEntry(const kit::Map &data, const QString &me, const QString &otherName,
                                                      std::optional<QDateTime> end, NativeCallLogType type) {
  const bool group = flagOf(data, "isGroup");
  const QDateTime now = kit::Clock::now();
  const QDateTime start =
      readTime(data, {u"answeredAtServer"_s, u"answeredAt"_s, u"lastAnsweredAt"_s, u"createdAt"_s}).value_or(now);
  const QDateTime stop = readTime(data, {u"endedAtServer"_s}).value_or(end.value_or(now));
  auto duration = std::chrono::milliseconds(start.msecsTo(stop));
  if (type == NativeCallLogType::missed || type == NativeCallLogType::rejected || duration < 0ms) duration = 0ms;
  return {group ? QString() : data.value(u"chatId"_s).asString(), duration, otherName,
          group ? QString() : otherUidOf(data, me), start, type};
}

kit::Stream<cloud::QuerySnapshot> CallService::incomingCalls(const QString &uid) const {
  return db()
      .collection(u"calls"_s)
      .whereArrayContains(u"participants"_s, uid)
      .whereIn(u"status"_s, kit::List{started, answered})
      .limit(50)
      .snapshots();
}

kit::Stream<cloud::QuerySnapshot> CallService::callHistory(const QString &uid, int limit) const {
  // Ordered by the database, so that a long history gives the newest calls rather than any of them.
  return db()
      .collection(u"calls"_s)
      .whereArrayContains(u"participants"_s, uid)
      .orderBy(u"createdAt"_s, true)
      .limit(limit)
      .snapshots();
}

kit::Stream<cloud::DocumentSnapshot> CallService::watchCall(const QString &callId) const {
  return callRef(callId).snapshots();
}

kit::Task<std::optional<QString>> CallService::activeCallIdForUser(QString uid, QString excludingCallId) const {
  if (uid.isEmpty()) co_return std::nullopt;
  auto query = db()
                   .collection(u"calls"_s)
                   .whereArrayContains(u"participants"_s, uid)
                   .whereIn(u"status"_s, kit::List{started, answered})
                   .limit(5)
                   .get();
  const cloud::QuerySnapshot snap = co_await query;
  const qint64 now = kit::Clock::nowTimestamp().toMicros();
  for (const auto &doc : snap.docs()) {
    if (doc.id() == excludingCallId) continue;
    const kit::Map data = doc.data();
    if (!data.value(u"endedAt"_s).isNull()) continue;
    if (answeredCallHasGoneSilent(data, now)) continue;
    // Being rung is not being on a call: only those who joined a call (the caller from the start) are
    // busy with it, and both people once a one-to-one call is answered.
    const bool joined = data.value(u"joinedParticipants"_s).asStringList().contains(uid);
    if (!joined && (flagOf(data, "isGroup") || statusOf(data) != answered)) continue;
    co_return doc.id();
  }
  co_return std::nullopt;
}

kit::Stream<std::optional<CallSession>> CallService::activeGroupCallForChat(const QString &chatId) const {
  const QString uid = AppCloud::currentUid();
  if (chatId.isEmpty() || uid.isEmpty()) return kit::Stream<std::optional<CallSession>>::value(std::nullopt);
  const QString key = uid + u"|"_s + chatId;
  auto &feed = groupCallFeeds()[key];
  if (!feed) {
    feed = std::make_shared<GroupCallFeed>();
    std::weak_ptr<GroupCallFeed> weak = feed;
    // The query runs while anyone listens; the last value stays for the next listener.
    feed->out.setOnListen([weak, uid, chatId] {
      auto f = weak.lock();
      if (!f) return;
      if (f->last) f->out.add(*f->last);
      f->query = db().collection(u"calls"_s)
                     .whereArrayContains(u"participants"_s, uid)
                     .whereEqualTo(u"chatId"_s, chatId)
                     .whereEqualTo(u"isGroup"_s, true)
                     .whereIn(u"status"_s, kit::List{started, answered})
                     .limit(5)
                     .snapshots()
                     .listen(
                         nullptr,
                         [weak](const cloud::QuerySnapshot &snap) {
                           if (auto f = weak.lock()) {
                             f->last = newestGroupCall(snap);
                             f->out.add(*f->last);
                           }
                         },
                         [weak](std::exception_ptr e) {
                           if (auto f = weak.lock()) f->out.addError(e);
                         });
    });
    feed->out.setOnCancel([weak] {
      if (auto f = weak.lock()) f->query.cancel();
    });
  }
  return feed->out.stream();
}

kit::Stream<bool> CallService::userHasActiveCall(const QString &uid) const {
  if (uid.isEmpty()) return kit::Stream<bool>::value(false);
  return db().collection(u"users"_s).doc(uid).snapshots().map([](const cloud::DocumentSnapshot &snap) {
    return UserModel::fromMap(snap.data()).hasActiveCall();
  });
}

kit::Task<std::optional<kit::Map>> CallService::readOwnCall(QString callId, QString uid) const {
  auto read = readCall(callId);
  const std::optional<kit::Map> data = co_await read;
  if (data && !data->value(u"participants"_s).asStringList().contains(uid)) throw notParticipant();
  co_return data;
}

kit::Task<std::optional<kit::Map>> CallService::readCall(QString callId) const {
  std::optional<kit::Map> data;
  try {
    // The guards judge the call as the server has it, not an older copy.
    auto read = callRef(callId).get(cloud::Source::server);
    const cloud::DocumentSnapshot snap = co_await read;
    if (snap.exists()) data = snap.data();
  } catch (const cloud::FirestoreError &e) {
    // Only the people of a call may read it.
    if (e.code() == u"permission-denied"_s) throw notParticipant();
    throw;
  }
  co_return data;
}

kit::Task<std::optional<QString>> CallService::ringingCallBetween(QString otherUid, QString myUid) const {
  try {
    auto query = db()
                     .collection(u"calls"_s)
                     .whereArrayContains(u"participants"_s, myUid)
                     .whereEqualTo(u"status"_s, started)
                     .limit(10)
                     .get();
    auto limited = kit::withTimeout(std::move(query), 4s);
    const cloud::QuerySnapshot snap = co_await limited;
    const QDateTime now = kit::Clock::now();
    for (const auto &doc : snap.docs()) {
      const kit::Map data = doc.data();
      if (data.value(u"callerId"_s).asString() != otherUid || data.value(u"receiverId"_s).asString() != myUid) continue;
      const auto expires = kit::parseIso(data.value(u"expiresAt"_s).asString());
      if (expires && *expires > now) co_return doc.id();
    }
  } catch (...) {
  }
  co_return std::nullopt;
}

kit::Task<void> CallService::requireDirectCallAllowed(QString chatId, QString me, QString receiverUid) const {
  if (receiverUid.isEmpty() || receiverUid == me) throw kit::UserError(u"Choose someone to call."_s);
  auto readChat = db().collection(u"chats"_s).doc(chatId).get();
  const cloud::DocumentSnapshot chat = co_await readChat;
  const QStringList members = chat.data().value(u"participants"_s).asStringList();
  if (chatId.isEmpty() || flagOf(chat.data(), "isGroup") || !members.contains(me) || !members.contains(receiverUid))
    throw kit::UserError(u"You can only call people you share a chat with."_s);
  auto readMine = db().collection(u"users"_s).doc(me).get();
  const cloud::DocumentSnapshot mine = co_await readMine;
  if (mine.data().value(u"blockedUserIds"_s).asStringList().contains(receiverUid))
    throw kit::UserError(u"Unblock this user before calling them."_s);
  auto readTheirs = db().collection(u"users"_s).doc(receiverUid).get();
  const cloud::DocumentSnapshot theirs = co_await readTheirs;
  if (theirs.data().value(u"blockedUserIds"_s).asStringList().contains(me))
    throw kit::UserError(u"This user is not available for calls."_s);
}

kit::Task<CallSession> CallService::startDirectCall(QString chatId, bool isVideo, QString receiverUid,
                                                    std::optional<BusinessCaller> asBusiness) const {
  const QString me = signedInCallUid();
  // The crossing comes first: the other person's ringing call would otherwise count as busy.
  auto crossing = ringingCallBetween(receiverUid, me);
  const std::optional<QString> crossed = co_await crossing;
  if (crossed) throw CallCrossedException(*crossed);
  auto busy = activeCallIdForUser(me);
  const std::optional<QString> current = co_await busy;
  if (current) throw kit::UserError(u"End your current call before starting another one."_s);
  auto allowed = requireDirectCallAllowed(chatId, me, receiverUid);
  co_await allowed;

  auto ref = db().collection(u"calls"_s).doc();
  const QDateTime now = kit::Clock::now();
  kit::Map call{{u"callId"_s, ref.id()},
                {u"channelId"_s, u"talvik_"_s + ref.id()},
                {u"chatId"_s, chatId},
                {u"callerId"_s, me},
                {u"receiverId"_s, receiverUid},
                {u"participants"_s, kit::List{me, receiverUid}},
                {u"joinedParticipants"_s, kit::List{me}},
                {u"isVideo"_s, isVideo},
                {u"status"_s, started},
                {u"createdAt"_s, kit::isoUtc(now)},
                {u"expiresAt"_s, kit::isoUtc(now.addSecs(ringSeconds))},
                {u"ringDurationMs"_s, ringSeconds * 1000}};
  if (asBusiness) {
    call.insert(u"businessId"_s, asBusiness->businessId);
    call.insert(u"callerBusinessName"_s, asBusiness->callerBusinessName);
    call.insert(u"callerStaffName"_s, asBusiness->callerStaffName);
    call.insert(u"callerName"_s, asBusiness->displayName());
    call.insert(u"callerPhotoUrl"_s, asBusiness->callerPhotoUrl);
  }
  auto write = ref.set(call);
  co_await write;

  kit::detach(call_records::createDirectCallInvite(asBusiness, ref.id(), me, call.value(u"channelId"_s).asString(),
                                                   chatId, isVideo, receiverUid),
              u"CallService.startDirectCall"_s);

  CallSession session;
  session.callId = ref.id();
  session.channelId = call.value(u"channelId"_s).asString();
  session.chatId = chatId;
  session.callerId = me;
  session.isVideo = isVideo;
  co_return session;
}

kit::Task<CallSession> CallService::startGroupCall(QString chatId, QString groupName, bool isVideo) const {
  const QString me = signedInCallUid();
  auto busy = activeCallIdForUser(me);
  const std::optional<QString> current = co_await busy;
  if (current) throw kit::UserError(u"End your current call before starting another one."_s);

  kit::Map chat;
  try {
    auto readChat = db().collection(u"chats"_s).doc(chatId).get();
    const cloud::DocumentSnapshot chatSnap = co_await readChat;
    chat = chatSnap.data();
  } catch (const cloud::FirestoreError &e) {
    // A chat one is not in cannot be read.
    if (e.code() == u"permission-denied"_s) throw kit::UserError(u"You are not a member of this group."_s);
    throw;
  }
  if (!flagOf(chat, "isGroup")) throw kit::UserError(u"Group calls are available in group chats."_s);
  const QStringList members = chat.value(u"participants"_s).asStringList();
  if (!members.contains(me)) throw kit::UserError(u"You are not a member of this group."_s);
  if (!chat.value(u"admins"_s).asStringList().contains(me) && !chat.value(u"callAllowed"_s).asStringList().contains(me))
    throw kit::UserError(
        u"Only group admins can start a call here. An admin can allow you to start calls from the group info screen."_s);

  auto readMe = db().collection(u"users"_s).doc(me).get();
  const cloud::DocumentSnapshot meSnap = co_await readMe;
  const kit::Map user = meSnap.data();
  QString callerName = user.value(u"displayName"_s).asString().trimmed();
  if (callerName.isEmpty()) callerName = user.value(u"name"_s).asString().trimmed();
  const QString callerPhoto = user.value(u"photoURL"_s).asString().trimmed();

  QString name = groupName.trimmed();
  if (name.isEmpty()) name = chat.value(u"groupName"_s).asString();
  if (name.isEmpty()) name = u"Group"_s;

  auto ref = db().collection(u"calls"_s).doc();
  const QDateTime now = kit::Clock::now();
  const QString channel = u"talvik_"_s + ref.id();
  kit::List participants;
  for (const QString &p : members) participants.push_back(p);
  const kit::Map call{{u"callId"_s, ref.id()},
                      {u"channelId"_s, channel},
                      {u"chatId"_s, chatId},
                      {u"callerId"_s, me},
                      {u"callerName"_s, callerName},
                      {u"callerPhotoUrl"_s, callerPhoto},
                      {u"receiverId"_s, QString()},
                      {u"participants"_s, participants},
                      {u"joinedParticipants"_s, kit::List{me}},
                      {u"isVideo"_s, isVideo},
                      {u"isGroup"_s, true},
                      {u"groupName"_s, name},
                      {u"status"_s, started},
                      {u"createdAt"_s, kit::isoUtc(now)},
                      {u"expiresAt"_s, kit::isoUtc(now.addSecs(ringSeconds))},
                      {u"ringDurationMs"_s, ringSeconds * 1000}};
  auto write = ref.set(call);
  co_await write;

  kit::detach(call_records::createGroupCallInvites(ref.id(), me, callerName, callerPhoto, channel, chatId, name,
                                                   isVideo, members),
              u"CallService.startGroupCall"_s);

  CallSession session;
  session.callId = ref.id();
  session.channelId = channel;
  session.chatId = chatId;
  session.callerId = me;
  session.isVideo = isVideo;
  session.isGroup = true;
  session.groupName = name;
  co_return session;
}

kit::Task<void> CallService::answerCall(QString callId) const {
  if (callId.isEmpty()) co_return;
  const QString me = signedInCallUid();
  auto read = readOwnCall(callId, me);
  const std::optional<kit::Map> data = co_await read;
  if (!data || !isActiveStatus(statusOf(*data)) || !data->value(u"endedAt"_s).isNull()) co_return;
  const bool group = flagOf(*data, "isGroup");
  auto busy = activeCallIdForUser(me, callId);
  const std::optional<QString> other = co_await busy;
  if (other) {
    throw kit::UserError(group ? u"End your current call before joining this group call."_s
                               : u"End your current call before answering another call."_s);
  }
  kit::Map fields{{u"joinedParticipants"_s, cloud::FieldValue::arrayUnion({me})}};
  if (group) {
    fields.insert(u"lastAnsweredAt"_s, clientNow());
  } else {
    fields.insert(u"status"_s, answered);
    fields.insert(u"answeredAt"_s, clientNow());
    fields.insert(u"answeredAtServer"_s, cloud::FieldValue::serverTimestamp());
    fields.insert(u"answeredBy"_s, me);
  }
  auto write = callRef(callId).set(fields, cloud::SetOptions::mergeAll());
  co_await write;
}

kit::Task<void> CallService::declineCall(QString callId) const {
  if (callId.isEmpty()) co_return;
  const QString me = signedInCallUid();
  auto read = readOwnCall(callId, me);
  const std::optional<kit::Map> data = co_await read;
  // Only a ringing call can be turned down: an answer or an end already decided it.
  if (!data || statusOf(*data) != started) co_return;
  const QString now = clientNow();
  const kit::Map fields{{u"status"_s, u"declined"_s}, {u"declinedAt"_s, now}, {u"endedAt"_s, now}, {u"declinedBy"_s, me}};
  auto write = callRef(callId).set(fields, cloud::SetOptions::mergeAll());
  co_await write;
  call_records::recordNativeCallLog(merged(*data, fields), std::nullopt, NativeCallLogType::rejected);
  auto event = call_records::writeDirectCallEvent(
      *data, me, flagOf(*data, "isVideo") ? u"Video call declined"_s : u"Voice call declined"_s);
  co_await event;
}

kit::Task<void> CallService::markMissedCall(QString callId) const {
  if (callId.isEmpty()) co_return;
  const QString me = signedInCallUid();
  auto read = readOwnCall(callId, me);
  const std::optional<kit::Map> data = co_await read;
  if (!data) co_return;
  const QString status = statusOf(*data);
  if (status != started && status != u"missed"_s) co_return;
  kit::Map call = *data;
  const bool writes = status == started;
  if (writes) {
    const QString now = clientNow();
    const kit::Map fields{{u"status"_s, u"missed"_s}, {u"missedAt"_s, now}, {u"endedAt"_s, now}, {u"missedBy"_s, me}};
    auto write = callRef(callId).set(fields, cloud::SetOptions::mergeAll());
    co_await write;
    call = merged(call, fields);
  }
  call_records::recordNativeCallLog(call, std::nullopt, NativeCallLogType::missed);
  if (!writes) co_return;
  auto event = call_records::writeDirectCallEvent(
      *data, me, flagOf(*data, "isVideo") ? u"Missed video call"_s : u"Missed voice call"_s);
  co_await event;
}

kit::Task<void> CallService::endCall(QString callId, QString reason) const {
  if (callId.isEmpty()) co_return;
  const QString me = signedInCallUid();
  auto read = readOwnCall(callId, me);
  const std::optional<kit::Map> data = co_await read;
  if (!data || !isActiveStatus(statusOf(*data))) co_return;
  const kit::Map fields{{u"status"_s, u"ended"_s},
                        {u"endedAt"_s, clientNow()},
                        {u"endedAtServer"_s, cloud::FieldValue::serverTimestamp()},
                        {u"endedBy"_s, me},
                        {u"endReason"_s, reason.isEmpty() ? u"hangup"_s : reason}};
  auto write = callRef(callId).set(fields, cloud::SetOptions::mergeAll());
  co_await write;
  kit::Map call = *data;
  call.insert(u"endedAt"_s, fields.value(u"endedAt"_s));
  call_records::recordNativeCallLog(call, kit::Clock::now(),
                                    data->value(u"callerId"_s).asString() == me ? NativeCallLogType::outgoing
                                                                                 : NativeCallLogType::incoming);
  auto event = call_records::writeDirectCallEvent(
      *data, me, flagOf(*data, "isVideo") ? u"Video call ended"_s : u"Voice call ended"_s);
  co_await event;
}

kit::Task<void> CallService::leaveGroupCall(QString callId) const {
  const QString me = AppCloud::currentUid();
  if (callId.isEmpty() || me.isEmpty()) co_return;
  auto read = readOwnCall(callId, me);
  const std::optional<kit::Map> known = co_await read;
  if (!known) co_return;
  const kit::Map departure{{u"joinedParticipants"_s, cloud::FieldValue::arrayRemove({me})},
                           {u"lastLeftAt"_s, clientNow()},
                           {u"lastLeftBy"_s, me}};
  auto ref = callRef(callId);
  auto mustEnd = std::make_shared<bool>(false);
  bool fellBack = false;
  try {
    auto run = db().runTransaction([ref, me, departure, mustEnd](cloud::Transaction &t) -> kit::Task<void> {
      *mustEnd = false;
      auto get = t.get(ref);
      const cloud::DocumentSnapshot snap = co_await get;
      const kit::Map data = snap.data();
      if (!isActiveStatus(statusOf(data))) co_return;
      if (groupLeaveEndsCall(data.value(u"joinedParticipants"_s).asStringList(), me)) {
        *mustEnd = true;
        co_return;
      }
      t.set(ref, departure, cloud::SetOptions::mergeAll());
    });
    auto limited = kit::withTimeout(std::move(run), 8s);
    co_await limited;
  } catch (...) {
    fellBack = true;
  }
  if (fellBack) {
    *mustEnd = false;
    if (isActiveStatus(statusOf(*known))) {
      auto write = ref.set(departure, cloud::SetOptions::mergeAll());
      co_await write;
    }
  }
  if (*mustEnd) {
    auto end = endCall(callId);
    co_await end;
  }
}

kit::Task<void> CallService::upgradeCallToVideo(QString callId) const {
  if (callId.isEmpty()) co_return;
  const QString me = signedInCallUid();
  auto read = readOwnCall(callId, me);
  const std::optional<kit::Map> data = co_await read;
  // A finished call keeps its record as it ended.
  if (!data || !isActiveStatus(statusOf(*data))) co_return;
  auto write = callRef(callId).set(
      {{u"isVideo"_s, true}, {u"upgradedToVideoAt"_s, clientNow()}, {u"upgradedToVideoBy"_s, me}},
      cloud::SetOptions::mergeAll());
  co_await write;
}

kit::Task<void> CallService::inviteParticipantsToCall(QString callId, QStringList uids,
                                                      std::optional<QByteArray> roomKey) const {
  Q_UNUSED(roomKey)  // calls start without a media key: the transport's encryption protects the media
  const QString me = signedInCallUid();
  if (callId.isEmpty() || uids.isEmpty()) co_return;
  auto read = readCall(callId);
  const std::optional<kit::Map> got = co_await read;
  const kit::Map data = got.value_or(kit::Map{});
  if (!isActiveStatus(statusOf(data))) throw kit::UserError(u"This call is no longer active."_s);
  const QStringList participants = data.value(u"participants"_s).asStringList();
  if (!participants.contains(me)) throw kit::UserError(u"You are not a participant in this call."_s);

  QStringList added;
  for (const QString &raw : uids) {
    const QString uid = raw.trimmed();
    if (uid.isEmpty() || participants.contains(uid) || added.contains(uid)) continue;
    added << uid;
  }
  if (added.isEmpty()) co_return;
  QString groupName = data.value(u"groupName"_s).asString().trimmed();
  if (groupName.isEmpty()) groupName = u"Talvik call"_s;

  kit::List union_;
  for (const QString &uid : added) union_.push_back(uid);
  auto write = callRef(callId).set({{u"participants"_s, cloud::FieldValue::arrayUnion(union_)},
                                    {u"isGroup"_s, true},
                                    {u"receiverId"_s, QString()},
                                    {u"groupName"_s, groupName},
                                    {u"lastInvitedAt"_s, clientNow()},
                                    {u"lastInvitedBy"_s, me}},
                                   cloud::SetOptions::mergeAll());
  co_await write;
  auto batch = db().batch();
  for (const QString &uid : added)
    batch.set(db().collection(u"notifications"_s).doc(),
              call_records::runningCallInvite(data, callId, me, uid, groupName));
  auto commit = batch.commit();
  co_await commit;
}
