/*
 * Drives a call through its document in `calls`: startDirectCall creates it as started, answerCall
 * moves a one-to-one call to answered, and declining, missing, ending or the last member leaving
 * makes it final. The final moves read the status inside a transaction, so a call that is already
 * final keeps its first outcome. The user's own document carries the active-call presence, which
 * is written after the call document, and a declined or missed call also leaves a line in its
 * chat. State changes throw a UserError when nobody is signed in.
 */
#include "app/services/call_service.h"

#include "app/models/user_model.h"
#include "app/services/app_cloud.h"
#include "cloud/auth/auth.h"
#include "kit/clock.h"
#include "kit/errors.h"

namespace {

// The two live statuses. The queries below match exactly these, so a new live status has to be
// added to them as well.
const QString kStarted = QStringLiteral("started");
const QString kAnswered = QStringLiteral("answered");

// Throws instead of returning null, so callers can chain on the result. Inside a coroutine the
// error reaches whoever awaits the task; incomingCalls and watchCall are plain functions and throw
// at the call itself.
cloud::Firestore &db() {
  auto *firestore = AppCloud::firestore();
  if (!firestore) throw kit::UserError(QStringLiteral("Calls are not available right now."));
  return *firestore;
}

QString requireCallerUid() {
  const QString uid = AppCloud::currentUid();
  if (uid.isEmpty()) throw kit::UserError(QStringLiteral("Sign in to make calls."));
  return uid;
}

// Comes from the app's clock, not the server's. Starting, answering and the chat line store a
// server timestamp beside it.
QString nowIso() { return kit::isoUtc(kit::Clock::nowUtc()); }

// With a call id this marks the user as being in that call; without one it removes both fields,
// and `isGroup` is ignored. The update time is written either way.
kit::Task<void> setPresence(QString uid, std::optional<QString> callId, bool isGroup) {
  kit::Map fields;
  if (callId) {
    fields.insert(QStringLiteral("activeCallId"), *callId);
    fields.insert(QStringLiteral("activeCallIsGroup"), isGroup);
  } else {
    fields.insert(QStringLiteral("activeCallId"), cloud::FieldValue::deleteField());
    fields.insert(QStringLiteral("activeCallIsGroup"), cloud::FieldValue::deleteField());
  }
  fields.insert(QStringLiteral("activeCallUpdatedAt"), nowIso());
  // The merge keeps the rest of the user's profile; a plain set would replace the whole document
  // with these few fields.
  auto write = db().collection(QStringLiteral("users")).doc(uid).set(fields, cloud::SetOptions::mergeAll());
  co_await write;
}

// The line a call leaves in its conversation, as the conversation screen lists it among the messages.
kit::Task<void> writeCallEvent(QString chatId, QString callId, QString uid, QString text) {
  // A call without a conversation has nowhere to leave its line, and an empty id would give a
  // broken collection path.
  if (chatId.isEmpty()) co_return;
  // The message carries `timestamp` but no `serverTime`, so the chat's live list picks it up
  // through its query by `timestamp`, not through the one ordered by `serverTime`.
  kit::Map message{{QStringLiteral("type"), QStringLiteral("call_event")},
                   {QStringLiteral("text"), text},
                   {QStringLiteral("senderId"), uid},
                   {QStringLiteral("callId"), callId},
                   {QStringLiteral("createdAt"), nowIso()},
                   {QStringLiteral("timestamp"), cloud::FieldValue::serverTimestamp()}};
  auto add = db().collection(QStringLiteral("chats/%1/messages").arg(chatId)).add(message);
  co_await add;
}

// Writes `fields` unless the call's status is one of `keep`; answers the document as read, or none
// when nothing was written.
kit::Task<std::optional<kit::Map>> mergeUnless(QString callId, QStringList keep, kit::Map fields) {
  auto ref = db().collection(QStringLiteral("calls")).doc(callId);
  // The transaction body returns nothing: its outcome travels through `read`, which a retry resets.
  auto read = std::make_shared<std::optional<kit::Map>>();
  auto run = db().runTransaction([ref, keep, fields, read](cloud::Transaction &t) -> kit::Task<void> {
    read->reset();
    auto get = t.get(ref);
    cloud::DocumentSnapshot snap = co_await get;
    if (!snap.exists()) co_return;
    kit::Map data = snap.data();
    // The check belongs inside the transaction. If a decline commits while another device marks
    // the call missed, the retry reads "declined", finds it in `keep` and writes nothing.
    if (keep.contains(data[QStringLiteral("status")].asString())) co_return;
    t.set(ref, fields, cloud::SetOptions::mergeAll());
    *read = std::move(data);
  });
  co_await run;
  co_return *read;
}

}  // namespace

// Started, answered, empty and unknown statuses all count as not final. declineCall,
// markMissedCall and endCall spell out the same three statuses in their own lists, so a new final
// status must be added there too.
bool CallService::isFinalStatus(const QString &status) {
  return status == QLatin1String("ended") || status == QLatin1String("missed") || status == QLatin1String("declined");
}

// The caller is a participant too, so calls the user placed come back along with those they
// receive.
kit::Stream<cloud::QuerySnapshot> CallService::incomingCalls(const QString &uid) const {
  return db()
      .collection(QStringLiteral("calls"))
      .whereArrayContains(QStringLiteral("participants"), uid)
      .whereIn(QStringLiteral("status"), kit::List{kStarted, kAnswered})
      .limit(50)
      .snapshots();
}

kit::Task<std::optional<QString>> CallService::activeCallIdForUser(QString uid, QString excludingCallId) const {
  if (uid.isEmpty()) co_return std::nullopt;
  auto query = db()
                   .collection(QStringLiteral("calls"))
                   .whereArrayContains(QStringLiteral("participants"), uid)
                   .whereIn(QStringLiteral("status"), kit::List{kStarted, kAnswered})
                   .limit(5)
                   .get();
  cloud::QuerySnapshot snap = co_await query;
  for (const auto &doc : snap.docs()) {
    // With the default empty argument nothing is skipped, since a document id is never empty.
    if (doc.id() == excludingCallId) continue;
    const kit::Map data = doc.data();
    // An end time outweighs the status: a call still stored as started or answered is passed over
    // once `endedAt` is set.
    if (!data[QStringLiteral("endedAt")].isNull()) continue;
    const bool isGroup = data[QStringLiteral("isGroup")].isBool() && data[QStringLiteral("isGroup")].toBool();
    // Being invited is not being in a call: the user joined it (the caller joins at the start), or it is
    // a one-to-one call that was answered.
    const bool joined = data[QStringLiteral("joinedParticipants")].asStringList().contains(uid);
    // For example, a ringing call counts for its caller, who is in `joinedParticipants`, but not
    // yet for the receiver. Once answered, it counts for both.
    const bool answeredDirect = !isGroup && data[QStringLiteral("status")].asString() == kAnswered;
    if (!joined && !answeredDirect) continue;
    co_return doc.id();
  }
  co_return std::nullopt;
}

kit::Stream<cloud::DocumentSnapshot> CallService::watchCall(const QString &callId) const {
  return db().collection(QStringLiteral("calls")).doc(callId).snapshots();
}

// Joins a group call or answers a one-to-one call. A call that is gone or already final returns
// quietly, without an error and without touching presence.
kit::Task<void> CallService::answerCall(QString callId) const {
  const QString uid = requireCallerUid();
  auto ref = db().collection(QStringLiteral("calls")).doc(callId);
  auto read = ref.get();
  cloud::DocumentSnapshot snap = co_await read;
  if (!snap.exists()) co_return;
  const kit::Map data = snap.data();
  if (isFinalStatus(data[QStringLiteral("status")].asString())) co_return;
  // The type is tested before the value is read, so a missing or non-boolean `isGroup` means a
  // one-to-one call.
  const bool isGroup = data[QStringLiteral("isGroup")].isBool() && data[QStringLiteral("isGroup")].toBool();

  // This call is excluded so that answering it again, when the user has already joined, is not
  // refused as a second call.
  auto other = activeCallIdForUser(uid, callId);
  std::optional<QString> otherCall = co_await other;
  if (otherCall) {
    throw kit::UserError(isGroup ? QStringLiteral("End your current call before joining this group call.")
                                 : QStringLiteral("End your current call before answering another call."));
  }

  // The union adds the user without rewriting the list, so two people joining at once both stay in
  // it and joining twice leaves one entry.
  kit::Map fields{{QStringLiteral("joinedParticipants"), cloud::FieldValue::arrayUnion({uid})}};
  // A group call keeps its status when somebody joins; only the join list and `lastAnsweredAt`
  // change. The answered status and `answeredBy` belong to one-to-one calls.
  if (isGroup) {
    fields.insert(QStringLiteral("lastAnsweredAt"), nowIso());
  } else {
    fields.insert(QStringLiteral("status"), kAnswered);
    fields.insert(QStringLiteral("answeredAt"), nowIso());
    fields.insert(QStringLiteral("answeredAtServer"), cloud::FieldValue::serverTimestamp());
    fields.insert(QStringLiteral("answeredBy"), uid);
  }
  auto write = ref.set(fields, cloud::SetOptions::mergeAll());
  co_await write;
  auto presence = setPresence(uid, callId, isGroup);
  co_await presence;
}

kit::Task<void> CallService::declineCall(QString callId) const {
  // Answered is listed beside the final statuses, so a decline that arrives after the call was
  // picked up on another device does not cut it off.
  auto settling = settle(callId, {QStringLiteral("ended"), QStringLiteral("missed"), QStringLiteral("declined"), kAnswered},
                         QStringLiteral("declined"), QStringLiteral("declinedAt"), QStringLiteral("declinedBy"),
                         QStringLiteral("Voice call declined"), QStringLiteral("Video call declined"));
  co_await settling;
}

kit::Task<void> CallService::markMissedCall(QString callId) const {
  // A ring timeout can race with an answer. If the status is already answered, this changes
  // nothing: no missed status, no cleared presence, no chat line.
  auto settling = settle(callId, {kAnswered, QStringLiteral("ended"), QStringLiteral("declined"), QStringLiteral("missed")},
                         QStringLiteral("missed"), QStringLiteral("missedAt"), QStringLiteral("missedBy"),
                         QStringLiteral("Missed voice call"), QStringLiteral("Missed video call"));
  co_await settling;
}

// For a ringing video call, markMissedCall stores status "missed", puts one and the same time in
// `missedAt` and `endedAt`, and the user's id in `missedBy`. It then clears presence and writes
// "Missed video call" to the chat.
kit::Task<void> CallService::settle(QString callId, QStringList unlessStatus, QString status, QString timeKey,
                                    QString byKey, QString voiceEvent, QString videoEvent) const {
  const QString uid = requireCallerUid();
  const QString now = nowIso();
  auto merge = mergeUnless(callId, unlessStatus,
                           {{QStringLiteral("status"), status}, {timeKey, now}, {QStringLiteral("endedAt"), now}, {byKey, uid}});
  std::optional<kit::Map> data = co_await merge;
  // Nothing was written, because the call is missing or its status was in the list. Stopping here
  // keeps a repeated decline from adding a second chat line.
  if (!data) co_return;
  auto presence = setPresence(uid, std::nullopt, false);
  co_await presence;
  const bool video = (*data)[QStringLiteral("isVideo")].isBool() && (*data)[QStringLiteral("isVideo")].toBool();
  // `data` is the document as it was before the merge. That is enough here, because the merge
  // changes neither `chatId` nor `isVideo`.
  auto event = writeCallEvent((*data)[QStringLiteral("chatId")].asString(), callId, uid, video ? videoEvent : voiceEvent);
  co_await event;
}

kit::Task<void> CallService::endCall(QString callId) const {
  const QString uid = requireCallerUid();
  const QString now = nowIso();
  auto merge = mergeUnless(callId, {QStringLiteral("ended"), QStringLiteral("missed"), QStringLiteral("declined")},
                           {{QStringLiteral("status"), QStringLiteral("ended")},
                            {QStringLiteral("endedAt"), now},
                            {QStringLiteral("endedBy"), uid}});
  // The outcome is ignored on purpose of the next step: presence is cleared even when the other
  // side ended the call first, or the user would still be shown in it.
  co_await merge;
  auto presence = setPresence(uid, std::nullopt, false);
  co_await presence;
}

kit::Task<void> CallService::leaveGroupCall(QString callId) const {
  const QString uid = requireCallerUid();
  auto ref = db().collection(QStringLiteral("calls")).doc(callId);
  // Reading and writing in one transaction matters when the last two members leave together: the
  // later commit is retried, sees the list without the other member and ends the call.
  auto run = db().runTransaction([ref, uid](cloud::Transaction &t) -> kit::Task<void> {
    auto read = t.get(ref);
    cloud::DocumentSnapshot snap = co_await read;
    if (!snap.exists()) co_return;
    QStringList joined = snap.data()[QStringLiteral("joinedParticipants")].asStringList();
    // This local copy only serves to decide whether anyone is left. With members a and b, a
    // leaving gives [b] and the status stays; b leaving then gives an empty list and the call
    // ends.
    joined.removeAll(uid);
    kit::Map fields{{QStringLiteral("joinedParticipants"), cloud::FieldValue::arrayRemove({uid})},
                    {QStringLiteral("lastLeftAt"), nowIso()}};
    // The last member to leave ends the call for everyone still invited.
    if (joined.isEmpty() && !isFinalStatus(snap.data()[QStringLiteral("status")].asString())) {
      fields.insert(QStringLiteral("status"), QStringLiteral("ended"));
      fields.insert(QStringLiteral("endedAt"), nowIso());
    }
    t.set(ref, fields, cloud::SetOptions::mergeAll());
  });
  co_await run;
  // Runs even when the call document no longer exists, so the user does not stay marked as in a
  // vanished call.
  auto presence = setPresence(uid, std::nullopt, false);
  co_await presence;
}

// Checks for a crossing call first, then for another live call, and only then writes anything, so
// a refused start leaves no call document behind.
kit::Task<CallSession> CallService::startDirectCall(QString chatId, bool isVideo, QString receiverId,
                                                    std::optional<QString> asBusiness) const {
  const QString uid = requireCallerUid();
  auto calls = db().collection(QStringLiteral("calls"));

  // Looks for ringing calls placed by the receiver that include the user. Group calls among them
  // are ignored, because only a one-to-one call can stand in for the one being started.
  auto ringing = calls.whereArrayContains(QStringLiteral("participants"), uid)
                     .whereEqualTo(QStringLiteral("status"), kStarted)
                     .whereEqualTo(QStringLiteral("callerId"), receiverId)
                     .limit(5)
                     .get();
  cloud::QuerySnapshot crossing = co_await ringing;
  for (const auto &doc : crossing.docs()) {
    const kit::Value &group = doc.data()[QStringLiteral("isGroup")];
    if (!(group.isBool() && group.toBool())) throw CallCrossedException(doc.id());
  }

  auto other = activeCallIdForUser(uid);
  std::optional<QString> otherCall = co_await other;
  if (otherCall) throw kit::UserError(QStringLiteral("End your current call before starting another one."));

  auto readMe = db().collection(QStringLiteral("users")).doc(uid).get();
  cloud::DocumentSnapshot me = co_await readMe;
  const kit::Map myData = me.data();
  const QString callerName = safeDisplayNameOrFallback(myData[QStringLiteral("displayName")].asString());
  const QString callerPhoto = myData[QStringLiteral("photoURL")].asString();

  // The id is generated locally before any write, so the call can carry it as `callId` and
  // `channelId`, and the notification can refer to it.
  auto ref = calls.doc();
  const QString now = nowIso();
  kit::Map call{{QStringLiteral("callId"), ref.id()},
                {QStringLiteral("channelId"), ref.id()},
                {QStringLiteral("chatId"), chatId},
                {QStringLiteral("callerId"), uid},
                {QStringLiteral("callerName"), callerName},
                {QStringLiteral("callerPhotoUrl"), callerPhoto},
                {QStringLiteral("receiverId"), receiverId},
                {QStringLiteral("participants"), kit::List{uid, receiverId}},
                {QStringLiteral("joinedParticipants"), kit::List{uid}},
                {QStringLiteral("isGroup"), false},
                {QStringLiteral("isVideo"), isVideo},
                {QStringLiteral("status"), kStarted},
                {QStringLiteral("createdAt"), now},
                {QStringLiteral("createdAtServer"), cloud::FieldValue::serverTimestamp()},
                {QStringLiteral("ringExpiresAt"), kit::isoUtc(kit::Clock::nowUtc().addSecs(ringSeconds))}};
  if (asBusiness) call.insert(QStringLiteral("asBusiness"), *asBusiness);

  // One batch stores the call and its notification together, so the receiver is never invited to a
  // call that was not saved.
  auto batch = db().batch();
  batch.set(ref, call);
  batch.set(db().collection(QStringLiteral("notifications")).doc(),
            {{QStringLiteral("to"), receiverId},
             {QStringLiteral("from"), uid},
             {QStringLiteral("title"), callerName},
             {QStringLiteral("body"), isVideo ? QStringLiteral("Incoming video call") : QStringLiteral("Incoming voice call")},
             {QStringLiteral("type"), QStringLiteral("call_invite")},
             {QStringLiteral("createdAt"), now},
             {QStringLiteral("sent"), false},
             {QStringLiteral("chatId"), chatId},
             {QStringLiteral("callId"), ref.id()},
             {QStringLiteral("isVideo"), isVideo},
             {QStringLiteral("isGroup"), false},
             {QStringLiteral("callerName"), callerName},
             {QStringLiteral("callerPhotoUrl"), callerPhoto}});
  auto commit = batch.commit();
  co_await commit;
  auto presence = setPresence(uid, ref.id(), false);
  co_await presence;

  // Built from the local map without reading the document back, so `createdAtServer` in it is
  // still the placeholder, not a real time.
  CallSession session = CallSession::fromMap(call, ref.id());
  co_return session;
}
