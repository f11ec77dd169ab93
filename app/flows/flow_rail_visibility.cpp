/*
 * Tracks rail visibility with one timer that is armed only while the video plays. It starts out
 * shown and playing, so the first countdown begins at construction. Listeners are told only when
 * visibility really flips.
 */
#include "app/flows/flow_rail_visibility.h"

#include "kit/clock.h"

FlowRailVisibility::FlowRailVisibility(QObject *parent) : kit::ChangeNotifier(parent), hide(new kit::Timer(this)) {
  connect(hide, &kit::Timer::timeout, this, [this] {
    if (disposed || !isPlaying || !shown) return;
    shown = false;
    notifyListeners();
  });
  scheduleHide();
}

FlowRailVisibility::~FlowRailVisibility() = default;

bool FlowRailVisibility::hidePending() const { return hide && hide->isActive(); }

void FlowRailVisibility::scheduleHide() {
  if (disposed) return;
  hide->stop();
  if (isPlaying) hide->start(std::chrono::milliseconds(hideAfterMs));
}

void FlowRailVisibility::setPlaying(bool playing) {
  if (disposed || playing == isPlaying) return;
  isPlaying = playing;
  if (isPlaying) {
    scheduleHide();
    return;
  }
  hide->stop();
  if (!shown) {
    shown = true;
    notifyListeners();
  }
}

void FlowRailVisibility::reveal() {
  if (disposed) return;
  // A touch while the rail is already shown notifies nobody but still restarts the full 3.2 s.
  hide->stop();
  if (!shown) {
    shown = true;
    notifyListeners();
  }
  scheduleHide();
}

void FlowRailVisibility::dispose() {
  disposed = true;
  hide->stop();
  disconnect(this, &kit::ChangeNotifier::changed, nullptr, nullptr);
}
