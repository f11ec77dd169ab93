/*
 * Keeps one process-wide map from call id to hold, and from it derives the `callActive` flag and
 * the sweep timer. Beginning, ending, sweeping and resetting all edit that map and then go through
 * `publish`, which brings flag and timer into line. The timer exists only while there are holds.
 */
#include "app/common/media/media_focus_service.h"

#include <QDateTime>
#include <QDebug>
#include <QStringList>

#include <chrono>
#include <memory>

#include "kit/clock.h"

namespace {

struct Hold {
  bool callScreen = false;
  QDateTime until;  // ring holds only
};

struct FocusState {
  QHash<QString, Hold> holds;
  MediaFocusService::LiveCallTest live;
  std::unique_ptr<kit::Timer> sweep;
};

FocusState &focus() {
  static FocusState state;
  return state;
}

// Has to follow each change to the map. A timer that already exists is left alone, so another hold
// does not restart its count.
void publish() {
  auto &s = focus();
  MediaFocusService::callActive().setValue(!s.holds.isEmpty());
  if (s.holds.isEmpty()) {
    s.sweep.reset();
  } else if (!s.sweep) {
    s.sweep = std::make_unique<kit::Timer>();
    QObject::connect(s.sweep.get(), &kit::Timer::timeout, [] { MediaFocusService::sweepStaleHolds(); });
    s.sweep->start(std::chrono::seconds(MediaFocusService::sweepEverySeconds), true);
  }
}

}  // namespace

kit::ValueNotifier<bool> &MediaFocusService::callActive() {
  static kit::ValueNotifier<bool> active(false);
  return active;
}

void MediaFocusService::beginRinging(const QString &callId) {
  if (callId.isEmpty()) return;
  auto &holds = focus().holds;
  // A late ring must not turn an open call screen's hold into one that can expire.
  if (holds.contains(callId) && holds[callId].callScreen) return;
  // Ringing again renews the lease: rings at 12:00:00 and 12:00:30 hold until 12:01:45.
  holds[callId] = {false, kit::Clock::nowUtc().addSecs(ringLeaseSeconds)};
  publish();
}

void MediaFocusService::beginCall(const QString &callId) {
  if (callId.isEmpty()) return;
  focus().holds[callId] = {true, {}};
  publish();
}

void MediaFocusService::endCall(const QString &callId) {
  if (callId.isEmpty()) return;
  if (focus().holds.remove(callId) > 0) publish();
}

void MediaFocusService::setLiveCallTest(LiveCallTest test) { focus().live = std::move(test); }

void MediaFocusService::sweepStaleHolds() {
  auto &s = focus();
  if (s.holds.isEmpty()) return;
  const QDateTime now = kit::Clock::nowUtc();
  QStringList stale;
  for (auto it = s.holds.cbegin(); it != s.holds.cend(); ++it) {
    // A ring hold past its lease still stays while the test reports its call live; without a test
    // the lease alone decides.
    const bool gone = it->callScreen ? s.live && !s.live(it.key())
                                     : now >= it->until && !(s.live && s.live(it.key()));
    if (gone) stale.append(it.key());
  }
  if (stale.isEmpty()) return;
  // The hash has no fixed order, so sorting keeps the log line predictable.
  stale.sort();
  for (const QString &id : stale) s.holds.remove(id);
  qDebug().noquote() << QStringLiteral("MediaFocusService: released stale call hold(s) ") + stale.join(QStringLiteral(", "));
  publish();
}

bool MediaFocusService::holds(const QString &callId) { return focus().holds.contains(callId); }

bool MediaFocusService::sweeping() { return focus().sweep && focus().sweep->isActive(); }

void MediaFocusService::reset() {
  auto &s = focus();
  s.holds.clear();
  s.live = nullptr;
  publish();
}
