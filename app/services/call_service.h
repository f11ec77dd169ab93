#pragma once
// The signalling side of voice and video calls: the calls/{callId} documents, their state changes and the
// user's active-call presence. Each owner makes its own instance over the shared clients.

#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>

#include "app/models/call_session.h"
#include "cloud/firestore/firestore.h"
#include "kit/stream.h"
#include "kit/task.h"

// The other person is already calling the user: their call should be opened instead of a new one.
class CallCrossedException : public std::runtime_error {
 public:
  explicit CallCrossedException(QString callId)
      : std::runtime_error("The other person is already calling you."), crossed(std::move(callId)) {}
  const QString &callId() const { return crossed; }

 private:
  QString crossed;
};

class CallService {
 public:
  CallService() = default;

  // How long an outgoing one-to-one call rings before it counts as missed.
  static constexpr int ringSeconds = 60;

  // Calls of the user that are ringing or going on, at most 50.
  kit::Stream<cloud::QuerySnapshot> incomingCalls(const QString &uid) const;
  // The live call the user is in, other than `excludingCallId`; none when there is none.
  kit::Task<std::optional<QString>> activeCallIdForUser(QString uid, QString excludingCallId = {}) const;
  kit::Stream<cloud::DocumentSnapshot> watchCall(const QString &callId) const;

  kit::Task<void> answerCall(QString callId) const;
  kit::Task<void> declineCall(QString callId) const;
  kit::Task<void> markMissedCall(QString callId) const;
  kit::Task<void> endCall(QString callId) const;
  kit::Task<void> leaveGroupCall(QString callId) const;
  // A new ringing one-to-one call. Throws CallCrossedException when the receiver is calling the user at
  // this moment, and a UserError when the user is in another live call.
  kit::Task<CallSession> startDirectCall(QString chatId, bool isVideo, QString receiverId,
                                         std::optional<QString> asBusiness = std::nullopt) const;

  static bool isFinalStatus(const QString &status);

 private:
  // Moves the call to a final `status` unless it is already in one of `unlessStatus`, then clears the
  // user's active-call presence and notes the event in the chat.
  kit::Task<void> settle(QString callId, QStringList unlessStatus, QString status, QString timeKey, QString byKey,
                         QString voiceEvent, QString videoEvent) const;
};
