/*
 * Keeps a process-wide table of the calls that hold the media, keyed by call id, and mirrors
 * whether it has entries into callActive. Methods that change the table end with publish, which
 * keeps the two in step. No timer runs here: a lapsed ring hold stays until beginRinging or
 * releaseStaleHolds sweeps it out.
 */
#include "app/services/media_focus_service.h"

#include <QDateTime>

#include "kit/clock.h"

namespace {

struct Hold {
  bool callScreen = false;
  QDateTime expires;  // ring holds only
};

QHash<QString, Hold> &heldCalls() {
  static QHash<QString, Hold> holds;
  return holds;
}

MediaFocusService::LiveCallTest &liveTest() {
  static MediaFocusService::LiveCallTest test;
  return test;
}

void publish() { MediaFocusService::callActive().setValue(!heldCalls().isEmpty()); }

}  // namespace

kit::ValueNotifier<bool> &MediaFocusService::callActive() {
  static kit::ValueNotifier<bool> active(false);
  return active;
}

void MediaFocusService::beginRinging(const QString &callId) {
  if (callId.isEmpty()) return;
  releaseStaleHolds();
  auto &holds = heldCalls();
  // A late ring must not turn a call-screen hold into one that expires. A repeated ring does renew
  // its lease: rings at 0 and 60 seconds hold until 135.
  if (holds.contains(callId) && holds[callId].callScreen) return;
  holds[callId] = {false, kit::Clock::nowUtc().addSecs(ringLeaseSeconds)};
  publish();
}

void MediaFocusService::beginCall(const QString &callId) {
  if (callId.isEmpty()) return;
  heldCalls()[callId] = {true, {}};
  publish();
}

void MediaFocusService::endCall(const QString &callId) {
  heldCalls().remove(callId);
  publish();
}

void MediaFocusService::setLiveCallTest(LiveCallTest test) { liveTest() = std::move(test); }

void MediaFocusService::releaseStaleHolds() {
  const QDateTime now = kit::Clock::nowUtc();
  auto &holds = heldCalls();
  for (auto it = holds.begin(); it != holds.end();) {
    const bool stale = !it->callScreen && it->expires <= now && !(liveTest() && liveTest()(it.key()));
    it = stale ? holds.erase(it) : std::next(it);
  }
  publish();
}

bool MediaFocusService::holds(const QString &callId) { return heldCalls().contains(callId); }

void MediaFocusService::reset() {
  heldCalls().clear();
  liveTest() = nullptr;
  publish();
}
