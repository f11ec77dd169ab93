#pragma once
// Holds on the media of calls: a ringing call holds it for a lease of 75 seconds, an open call screen
// until it ends. Stale ring holds are dropped unless the live-call test says the call still runs.

#include <QHash>
#include <QString>

#include <functional>

#include "kit/notifier.h"

class MediaFocusService {
 public:
  MediaFocusService() = delete;
  static constexpr int ringLeaseSeconds = 75;

  // A ring hold for the call, unless a call-screen hold has it already.
  static void beginRinging(const QString &callId);
  // The open call screen holds the call's media until endCall.
  static void beginCall(const QString &callId);
  static void endCall(const QString &callId);

  using LiveCallTest = std::function<bool(const QString &callId)>;
  static void setLiveCallTest(LiveCallTest test);
  // Drops ring holds whose lease ran out, keeping those of calls the live-call test calls live.
  static void releaseStaleHolds();

  static bool holds(const QString &callId);
  // True while any call holds the media.
  static kit::ValueNotifier<bool> &callActive();
  static void reset();  // tests
};
