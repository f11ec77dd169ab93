#pragma once
// The signalling side of voice and video calls: the calls/{callId} documents and their state changes, and
// what they leave elsewhere (ring notifications, the user's active-call presence, the call-event line in
// a direct chat, the call-log record). Each owner makes its own instance over the shared clients.

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>
#include <stdexcept>

#include "app/calls/call_session.h"
#include "cloud/firestore/firestore.h"
#include "kit/stream.h"
#include "kit/task.h"

// The other person is ringing the user right now: their call should be opened instead of a new one.
class CallCrossedException : public std::runtime_error {
 public:
  explicit CallCrossedException(QString callId)
      : std::runtime_error("They are calling you right now."), crossed(std::move(callId)) {}
  const QString &callId() const { return crossed; }

 private:
  QString crossed;
};

// A member placing a call on behalf of a business.
struct BusinessCaller {
  QString businessId;
  QString callerBusinessName;
  QString callerStaffName;
  QString callerPhotoUrl;
  QString displayName() const;
};

enum class NativeCallLogType { incoming, outgoing, missed, rejected };

// The platform's call log. The desktop has none: recording completes at once.
class NativeCallLogService {
 public:
  struct Entry {
    QString chatId;
    std::chrono::milliseconds duration{0};
    QString name;
    QString otherUid;
    QDateTime start;
    NativeCallLogType type = NativeCallLogType::incoming;
  };
  static kit::Task<void> record(Entry entry);
  // Tests watch what would be recorded.
  using Recorder = std::function<void(const Entry &)>;
  static void setRecorder(Recorder recorder);
};

class CallService {
 public:
  CallService() = default;

  static constexpr int ringSeconds = 60;
  static constexpr qint64 silentAfterMicros = 180'000'000;

  // Calls in which the user may ring: started or answered, at most 50.
  kit::Stream<cloud::QuerySnapshot> incomingCalls(const QString &uid) const;
  // The user's newest calls, newest first, at most `limit`.
  kit::Stream<cloud::QuerySnapshot> callHistory(const QString &uid, int limit = 80) const;
  kit::Stream<cloud::DocumentSnapshot> watchCall(const QString &callId) const;
  // The busy rule: the call that keeps the user busy, other than `excludingCallId`.
  kit::Task<std::optional<QString>> activeCallIdForUser(QString uid, QString excludingCallId = {}) const;
  // The newest active group call of the chat that the signed-in user may join; shared per user and chat.
  kit::Stream<std::optional<CallSession>> activeGroupCallForChat(const QString &chatId) const;
  // Whether the person's presence says they are on a call.
  kit::Stream<bool> userHasActiveCall(const QString &uid) const;

  // Throws CallCrossedException when the receiver is ringing the user, and a UserError when the user is
  // busy, blocks or is blocked by the receiver, or shares no chat with them.
  kit::Task<CallSession> startDirectCall(QString chatId, bool isVideo, QString receiverUid,
                                         std::optional<BusinessCaller> asBusiness = std::nullopt) const;
  kit::Task<CallSession> startGroupCall(QString chatId, QString groupName, bool isVideo) const;

  // These act only for a signed-in participant of the call and never leave a final status.
  kit::Task<void> answerCall(QString callId) const;
  kit::Task<void> declineCall(QString callId) const;
  kit::Task<void> markMissedCall(QString callId) const;
  kit::Task<void> endCall(QString callId, QString reason = QStringLiteral("hangup")) const;
  kit::Task<void> leaveGroupCall(QString callId) const;
  kit::Task<void> upgradeCallToVideo(QString callId) const;
  kit::Task<void> inviteParticipantsToCall(QString callId, QStringList uids,
                                           std::optional<QByteArray> roomKey = std::nullopt) const;

  static bool isFinalStatus(const QString &status);
  static bool isActiveStatus(const QString &status);
  // True when fewer than two distinct uids other than the leaving one stay joined.
  static bool groupLeaveEndsCall(const QStringList &joinedParticipants, const QString &leavingUid);
  // An answered call whose newest heartbeat is more than 180 s older than `nowMicros`.
  static bool answeredCallHasGoneSilent(const kit::Map &data, qint64 nowMicros);
  // The first of the call's time fields `keys` that reads as a time.
  static std::optional<QDateTime> readTime(const kit::Map &data, const QStringList &keys);
  // The call-log entry of a call that stopped at `end` (none: now), with the other person's name given.
  static NativeCallLogService::Entry callLogEntry(const kit::Map &data, const QString &me, const QString &otherName,
                                                  std::optional<QDateTime> end, NativeCallLogType type);
  // The other person of a call as the call log names them.
  static QString otherUidOf(const kit::Map &data, const QString &me);

 private:
  // The call as read, refusing users who are not its participants.
  kit::Task<std::optional<kit::Map>> readOwnCall(QString callId, QString uid) const;
  kit::Task<std::optional<kit::Map>> readCall(QString callId) const;
  kit::Task<std::optional<QString>> ringingCallBetween(QString otherUid, QString myUid) const;
  kit::Task<void> requireDirectCallAllowed(QString chatId, QString me, QString receiverUid) const;
};
