#pragma once
// The backend's call functions: a join configuration (the media server's address and a signed token
// for the call's room) and moderation of a participant of a group call.

#include <QString>

#include "kit/task.h"

struct LiveKitJoinConfig {
  QString url;
  QString token;
};

class LiveKitService {
 public:
  static inline const QString cannotConnect = QStringLiteral("Talvik could not connect this call. Please try again.");
  static inline const QString tooSlow =
      QStringLiteral("Talvik is taking too long to connect this call. Check your connection and try again.");
  static inline const QString cannotModerate = QStringLiteral("Could not update that participant.");
  // Used when a reply names no server (the local cloud always does).
  static inline const QString defaultServerUrl = QStringLiteral("ws://127.0.0.1:8188");

  // Throws kit::UserError with the sentence to show.
  kit::Task<LiveKitJoinConfig> createJoinConfig(QString callId, bool prefetch = false);
  // `action` is "mute", "unmute" or "remove". Throws kit::UserError, or kit::TimeoutError.
  kit::Task<void> moderateParticipant(QString action, QString callId, QString targetUid);

  // The token function beside the API: ".../api" becomes ".../callsToken/calls/token".
  static QString dedicatedTokenUrl(const QString &apiBase);
};
