#pragma once
// The bridge to a native call integration over the "com.talvik.app/telecom" channel. This desktop has no
// native side: every outgoing operation is inert and answers a fixed value; only the incoming side (what
// a native layer would send the app) is wired.

#include <QString>

#include "kit/stream.h"
#include "kit/task.h"

namespace engine {
class BinaryMessenger;
}

struct TelecomCallEvent {
  QString action;  // "answer", "decline", "reject", "end", "disconnect", "incomingFailed", "showIncomingUi", ...
  QString callId;
};

struct TelecomCallbackTarget {
  QString chatId;
  QString otherUserId;
};

class TelecomService {
 public:
  TelecomService() = delete;
  static inline const char *channelName = "com.talvik.app/telecom";

  // Once per process: installs the channel's handler and registers the phone account (which answers
  // false here).
  static kit::Task<void> initialize(engine::BinaryMessenger *messenger);
  static kit::Stream<TelecomCallEvent> events();
  static kit::Stream<QString> voipTokens();

  static kit::Task<bool> showIncomingCall(QString callId, QString callerName, QString groupName, bool isVideo);
  // Whether the native call layer already took the call; never on the desktop.
  static kit::Task<bool> setCallActive(QString callId);
  static kit::Task<void> stopIncomingCallAlert();
  static kit::Task<void> endCall(QString callId);
  static kit::Task<void> reportOutgoingConnected(QString callId);
  static kit::Task<void> setAudioSessionActive(bool active);
  static kit::Task<QString> fetchActiveAnsweredCallId();
  static kit::Task<TelecomCallbackTarget> consumeInitialCallbackTarget();
  // Call-setup advice for the shell; none here.
  static kit::Task<std::optional<QString>> diagnostics();
  static kit::Task<bool> registerPhoneAccount();
  static kit::Task<bool> openPhoneAccountSettings();
  static kit::Task<bool> requestIgnoreBatteryOptimizations();
  static kit::Task<bool> openFullScreenIntentSettings();

  static void reset();  // tests
};

// Keeps a call running while the app is in the background, where the platform has such a service.
class CallForegroundService {
 public:
  CallForegroundService() = delete;
  static kit::Task<bool> start();
  static kit::Task<void> stop();
};
