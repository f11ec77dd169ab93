#pragma once
// Holds on the media of calls: a ringing call holds it for a lease of 75 seconds, an open call screen
// until it ends. While any hold exists `callActive` is true and a sweep every 5 seconds drops holds whose
// call is no longer live on this device.

#include <QHash>
#include <QString>

#include <functional>

#include "kit/notifier.h"

class MediaFocusService {
 public:
  MediaFocusService() = delete;
  static constexpr int ringLeaseSeconds = 75;
  static constexpr int sweepEverySeconds = 5;

  // A ring hold for the call, unless a call-screen hold has it already.
  static void beginRinging(const QString &callId);
  // The open call screen holds the call's media until endCall (it replaces a ring hold).
  static void beginCall(const QString &callId);
  static void endCall(const QString &callId);

  // Whether a call still runs on this device; the app shell installs it.
  using LiveCallTest = std::function<bool(const QString &callId)>;
  static void setLiveCallTest(LiveCallTest test);
  // Drops holds whose call is not live: a ring hold once its lease ran out, a call-screen hold only when
  // the live-call test is installed and says so.
  static void sweepStaleHolds();

  static bool holds(const QString &callId);
  static bool sweeping();  // the sweep timer runs
  // True while any call holds the media.
  static kit::ValueNotifier<bool> &callActive();
  static void reset();  // tests
};
