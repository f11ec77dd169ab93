#include "app/common/media/video_playback_focus.h"

namespace {
QPointer<QObject> holder;
std::function<void()> pauseHolder;
}  // namespace

void VideoPlaybackFocus::claim(QObject *owner, std::function<void()> pause) {
  holder = owner;
  pauseHolder = std::move(pause);
}

void VideoPlaybackFocus::release(QObject *owner) {
  if (holder != owner) return;
  holder = nullptr;
  pauseHolder = nullptr;
}

void VideoPlaybackFocus::suspend() {
  if (!holder || !pauseHolder) return;
  auto pause = std::move(pauseHolder);
  holder = nullptr;
  pauseHolder = nullptr;
  pause();
}

bool VideoPlaybackFocus::isHeld() { return holder && pauseHolder; }

QObject *VideoPlaybackFocus::owner() { return holder.data(); }

void VideoPlaybackRouteObserver::didPush(kit::Route *route, kit::Route *) {
  // A dialog or a sheet floats over the video, which plays on beneath it.
  if (route && !route->opaque()) return;
  VideoPlaybackFocus::suspend();
}
