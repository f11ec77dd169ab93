/*
 * Writes the records that accompany a call: notification documents for the people being rung, a
 * line in the chat of a direct call, and an entry for the native call log. The notification
 * builders share one envelope of common fields and add the call's own fields to it. Firestore is
 * reached through db, which throws when there is none, so the error surfaces in the task that
 * asked. The log entry alone is started without waiting and swallows its errors, while the other
 * writes pass theirs to whoever awaits them. The recorder behind the log is a single one for the
 * whole program.
 */
#include "app/calls/call_records.h"

#include "app/people/user_model.h"
#include "app/common/app_cloud.h"
#include "cloud/auth/auth.h"
#include "kit/clock.h"
#include "kit/errors.h"

using namespace Qt::StringLiterals;

namespace call_records {

// Callers get a reference and need no null check; inside a coroutine the exception is delivered to
// the awaiting code.
cloud::Firestore &db() {
  auto *firestore = AppCloud::firestore();
  if (!firestore) throw kit::UserError(u"Calls are not available right now."_s);
  return *firestore;
}

QString clientNow() { return kit::isoUtc(kit::Clock::nowUtc()); }

// Only a boolean true counts. An absent key or a value that optBool does not read as a boolean
// gives false, so a half-filled call document is treated as a direct voice call.
bool flagOf(const kit::Map &data, const char *key) {
  return data.value(QString::fromLatin1(key)).optBool() == std::optional<bool>(true);
}

kit::Task<CallerProfile> callerBasicProfile(QString uid) {
  if (auto *auth = AppCloud::auth()) {
    const auto user = auth->currentUser();
    // The signed-in account answers without a read when it is the caller and has at least a name
    // or an email. For another uid, or an account with neither, the users document is read.
    if (user && user->uid == uid && (!user->displayName.trimmed().isEmpty() || !user->email.trimmed().isEmpty())) {
      co_return CallerProfile{safeDisplayNameOrFallback(user->displayName), user->photoUrl.trimmed()};
    }
  }
  auto read = db().collection(u"users"_s).doc(uid).get();
  const cloud::DocumentSnapshot snap = co_await read;
  const kit::Map data = snap.data();
  co_return CallerProfile{safeDisplayNameOrFallback(data.value(u"displayName"_s).asString().trimmed()),
                          data.value(u"photoURL"_s).asString().trimmed()};
}

namespace {

// The fields shared by the ring and join notifications. Every one starts with sent set to false
// and the type call_invite; the callers insert chatId, callId and the rest afterwards.
kit::Map inviteEnvelope(const QString &to, const QString &from, const QString &title, const QString &body) {
  return {{u"to"_s, to},       {u"from"_s, from},         {u"title"_s, title},
          {u"body"_s, body},   {u"type"_s, u"call_invite"_s}, {u"createdAt"_s, clientNow()},
          {u"sent"_s, false}};
}

}  // namespace

kit::Task<void> createDirectCallInvite(std::optional<BusinessCaller> asBusiness, QString callId, QString callerUid,
                                       QString channelId, QString chatId, bool isVideo, QString receiverUid) {
  // A business caller brings its own name and photo, so no user profile is read and the person's
  // own profile is not shown in its place.
  CallerProfile profile;
  if (asBusiness) {
    profile = {asBusiness->displayName(), asBusiness->callerPhotoUrl};
  } else {
    auto read = callerBasicProfile(callerUid);
    profile = co_await read;
  }
  kit::Map note = inviteEnvelope(receiverUid, callerUid, isVideo ? u"Incoming video call"_s : u"Incoming voice call"_s,
                                 u"Tap to open Talvik and answer."_s);
  note.insert(u"chatId"_s, chatId);
  note.insert(u"callId"_s, callId);
  note.insert(u"channelId"_s, channelId);
  note.insert(u"isVideo"_s, isVideo);
  note.insert(u"callerName"_s, profile.name);
  note.insert(u"callerPhotoUrl"_s, profile.photoUrl);
  // The ring time is kept in seconds and sent in milliseconds; a value of 30 would be written as
  // 30000.
  note.insert(u"ringDurationMs"_s, CallService::ringSeconds * 1000);
  // The merge adds the caller's name and photo to the call document and leaves its other fields
  // alone. A plain set would replace the whole document.
  auto merge = db().collection(u"calls"_s).doc(callId).set(
      {{u"callerName"_s, profile.name}, {u"callerPhotoUrl"_s, profile.photoUrl}}, cloud::SetOptions::mergeAll());
  auto add = db().collection(u"notifications"_s).add(note);
  co_await merge;
  co_await add;
}

kit::Task<void> createGroupCallInvites(QString callId, QString callerUid, QString callerName, QString callerPhotoUrl,
                                       QString channelId, QString chatId, QString groupName, bool isVideo,
                                       QStringList participants) {
  auto batch = db().batch();
  const QString who = callerName.isEmpty() ? u"A member"_s : callerName;
  for (const QString &uid : participants) {
    // The caller is not rung by their own call: participants a, b and c with caller a give two
    // notifications, for b and c.
    if (uid == callerUid) continue;
    kit::Map note = inviteEnvelope(uid, callerUid, who + u" is calling "_s + groupName,
                                   isVideo ? u"Group video call"_s : u"Group voice call"_s);
    note.insert(u"chatId"_s, chatId);
    note.insert(u"callId"_s, callId);
    note.insert(u"channelId"_s, channelId);
    note.insert(u"isVideo"_s, isVideo);
    note.insert(u"isGroup"_s, true);
    note.insert(u"groupName"_s, groupName);
    note.insert(u"callerName"_s, callerName);
    note.insert(u"callerPhotoUrl"_s, callerPhotoUrl);
    note.insert(u"ringDurationMs"_s, CallService::ringSeconds * 1000);
    // doc() without an id makes a new document for each recipient. Nothing is sent until the
    // commit below, so all the notifications go out as one write.
    batch.set(db().collection(u"notifications"_s).doc(), note);
  }
  auto commit = batch.commit();
  co_await commit;
}

// Only builds the document; storing it is up to the caller. It is marked as a group call whatever
// the call itself says, since the invited person joins a call that already has people in it.
kit::Map runningCallInvite(const kit::Map &call, const QString &callId, const QString &from, const QString &to,
                           const QString &groupName) {
  const bool video = flagOf(call, "isVideo");
  kit::Map note = inviteEnvelope(to, from, video ? u"Join video call"_s : u"Join voice call"_s,
                                 u"You were invited to "_s + groupName + u"."_s);
  note.insert(u"chatId"_s, call.value(u"chatId"_s).asString());
  note.insert(u"callId"_s, callId);
  note.insert(u"channelId"_s, call.value(u"channelId"_s).asString());
  note.insert(u"isVideo"_s, video);
  note.insert(u"isGroup"_s, true);
  note.insert(u"ringDurationMs"_s, CallService::ringSeconds * 1000);
  return note;
}

kit::Task<void> writeDirectCallEvent(kit::Map call, QString senderUid, QString text) {
  const QString chatId = call.value(u"chatId"_s).asString();
  // Without a chat or a sender there is nowhere to put the line or nobody to attribute it to, so
  // the method returns without writing or failing.
  if (flagOf(call, "isGroup") || chatId.isEmpty() || senderUid.isEmpty()) co_return;
  const kit::Value callId = call.value(u"callId"_s);
  auto chat = db().collection(u"chats"_s).doc(chatId);
  auto add = chat.collection(u"messages"_s)
                 .add({{u"senderId"_s, senderUid},
                       {u"text"_s, text},
                       {u"callStatus"_s, text},
                       {u"timestamp"_s, clientNow()},
                       {u"serverTime"_s, cloud::FieldValue::serverTimestamp()},
                       {u"type"_s, u"text"_s},
                       {u"status"_s, u"sent"_s},
                       {u"callId"_s, callId.isString() ? callId : kit::Value()}});
  // The summary is written only after the message has been added. If adding throws, the chat's
  // last message stays as it was and does not announce a line that is not there.
  co_await add;
  auto summary = chat.set({{u"lastMessage"_s, text},
                           {u"lastMessageTime"_s, kit::isoUtc(kit::Clock::nowUtc())},
                           {u"lastMessageSenderId"_s, senderUid}},
                          cloud::SetOptions::mergeAll());
  co_await summary;
}

namespace {

kit::Task<void> recordCallLog(kit::Map call, std::optional<QDateTime> end, NativeCallLogType type) {
  // The log is kept from the signed-in user's side, which decides who the other person is; with
  // nobody signed in there is nothing to record.
  const QString me = AppCloud::currentUid();
  if (me.isEmpty()) co_return;
  QString name;
  if (flagOf(call, "isGroup")) {
    name = call.value(u"groupName"_s).asString();
    if (name.isEmpty()) name = u"Talvik group call"_s;
  } else {
    const QString other = CallService::otherUidOf(call, me);
    // The name is sought in order: the other person's display name, then their email, then a
    // general label. The read is skipped when no other person can be told from the call.
    if (!other.isEmpty()) {
      auto read = db().collection(u"users"_s).doc(other).get();
      const cloud::DocumentSnapshot snap = co_await read;
      const kit::Map user = snap.data();
      name = user.value(u"displayName"_s).asString().trimmed();
      if (name.isEmpty()) name = user.value(u"email"_s).asString().trimmed();
    }
    if (name.isEmpty()) name = u"Talvik call"_s;
  }
  auto recording = NativeCallLogService::record(CallService::callLogEntry(call, me, name, end, type));
  co_await recording;
}

// Owns the task and ends normally even when it throws, so the detached call log reports no error
// and cannot disturb the call.
kit::Task<void> quietly(kit::Task<void> task) {
  try {
    co_await task;
  } catch (...) {
  }
}

}  // namespace

// The call is moved into the coroutine, which keeps its own copy, because the caller may be gone
// before the name has been read.
void recordNativeCallLog(kit::Map call, std::optional<QDateTime> end, NativeCallLogType type) {
  kit::detach(quietly(recordCallLog(std::move(call), end, type)), u"CallService.recordNativeCallLog"_s);
}

}  // namespace call_records

namespace {
// A static inside the function is created on first use, so setting a recorder works even during
// the start of the program, whatever the order of initialisation between source files.
NativeCallLogService::Recorder &callLogRecorder() {
  static NativeCallLogService::Recorder recorder;
  return recorder;
}
}  // namespace

kit::Task<void> NativeCallLogService::record(Entry entry) {
  // Without a recorder the entry is dropped and the task still completes normally.
  if (callLogRecorder()) callLogRecorder()(entry);
  co_return;
}

void NativeCallLogService::setRecorder(Recorder recorder) { callLogRecorder() = std::move(recorder); }

// "Corner Shop" with staff "Ann" gives "Corner Shop · Ann"; a blank staff name gives the business
// name alone, without the separator.
QString BusinessCaller::displayName() const {
  const QString staff = callerStaffName.trimmed();
  return staff.isEmpty() ? callerBusinessName : callerBusinessName + u" · "_s + staff;
}
