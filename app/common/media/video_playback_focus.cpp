#include "app/common/media/video_playback_focus.h"

#include "app/common/media/media_focus_service.h"

namespace {

struct Focus {
  QPointer<QObject> holder;
  std::function<void()> pause;
  bool pausing = false;
};

Focus &playbackFocus() {
  static Focus f;
  return f;
}

// Runs `pause` with the re-entry guard up, which comes down again when it throws.
void runGuarded(const std::function<void()> &pause) {
  Focus &f = playbackFocus();
  f.pausing = true;
  struct Lower {
    ~Lower() { playbackFocus().pausing = false; }
  } lower;
  pause();
}

}  // namespace

kit::ValueNotifier<QPointer<QObject>> &VideoPlaybackFocus::owner() {
  static kit::ValueNotifier<QPointer<QObject>> notifier;
  return notifier;
}

void VideoPlaybackFocus::claim(QObject *who, std::function<void()> pause) {
  // A call taking the media pauses whatever video plays.
  static const bool followsCalls = [] {
    QObject::connect(&MediaFocusService::callActive(), &kit::ChangeNotifier::changed, [] {
      if (MediaFocusService::callActive().value()) VideoPlaybackFocus::suspend();
    });
    return true;
  }();
  Q_UNUSED(followsCalls)
  Focus &f = playbackFocus();
  if (who && f.holder == who) {
    f.pause = std::move(pause);
    return;
  }
  // An owner that died without releasing leaves a pause that must never run.
  std::function<void()> previous = f.holder ? std::move(f.pause) : std::function<void()>();
  f.holder = who;
  f.pause = std::move(pause);
  if (previous && !f.pausing) {
    try {
      runGuarded(previous);
    } catch (...) {
      owner().setValue(QPointer<QObject>(who));
      throw;
    }
  }
  owner().setValue(QPointer<QObject>(who));
}

void VideoPlaybackFocus::release(QObject *who) {
  Focus &f = playbackFocus();
  if (!who || f.holder != who) return;
  f.holder = nullptr;
  f.pause = nullptr;
  owner().setValue(QPointer<QObject>());
}

void VideoPlaybackFocus::suspend() {
  Focus &f = playbackFocus();
  if (!f.holder || !f.pause || f.pausing) return;
  // A copy: the pause may claim and so replace the stored one while it runs.
  const std::function<void()> pause = f.pause;
  runGuarded(pause);
}

bool VideoPlaybackFocus::isHeld() { return playbackFocus().holder && playbackFocus().pause; }

void VideoPlaybackFocus::reset() {
  Focus &f = playbackFocus();
  f.holder = nullptr;
  f.pause = nullptr;
  f.pausing = false;
  owner().setValue(QPointer<QObject>());
}


void VideoPlaybackRouteObserver::didPush(kit::Route *route, kit::Route *) {
  if (route && !route->opaque()) return;
  // A screen claims while its route is being built, before the push is told: its own video is not
  // the one to pause.
  if (route && route->view())
    for (QObject *o = playbackFocus().holder; o; o = o->parent())
      if (o == route->view()) return;
  VideoPlaybackFocus::suspend();
}
