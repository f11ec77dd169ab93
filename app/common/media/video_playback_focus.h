#pragma once
// Which video holds playback now, so that something else can pause it: a pushed page, the app going to
// the background.

#include <QObject>
#include <QPointer>

#include <functional>

#include "kit/ui/navigator.h"

class VideoPlaybackFocus {
 public:
  VideoPlaybackFocus() = delete;
  // `owner` now plays; `pause` stops it. A later claim replaces an earlier one.
  static void claim(QObject *owner, std::function<void()> pause);
  // Gives playback up, when `owner` still holds it.
  static void release(QObject *owner);
  // Pauses the video that holds playback, if any; it then no longer holds it.
  static void suspend();
  static bool isHeld();
  // The one that holds playback now, or null.
  static QObject *owner();
};

// Pauses the playing video whenever a full page is pushed.
class VideoPlaybackRouteObserver : public kit::NavigatorObserver {
 public:
  void didPush(kit::Route *route, kit::Route *previous) override;
};
