#pragma once
// One video plays at a time in the whole app. A surface claims the focus with an owner object of its
// own and the way to pause its video before it plays; the next claim pauses the previous owner. A
// pushed page and the app leaving the foreground suspend the owner: its video pauses but it keeps the
// focus, so that it can claim again (only its pause is replaced) and resume when it is shown again.

#include <QObject>
#include <QPointer>

#include <functional>

#include "kit/notifier.h"
#include "kit/ui/navigator.h"

class VideoPlaybackFocus {
 public:
  VideoPlaybackFocus() = delete;
  // `owner` becomes the one video owner with `pause` as its way to stop. The same owner again only
  // replaces its pause; a new owner pauses the previous one (unless that runs from inside a pause)
  // and is published on owner(). A failing pause reaches the claimant.
  static void claim(QObject *owner, std::function<void()> pause);
  // Clears the focus when `owner` holds it; never pauses anything.
  static void release(QObject *owner);
  // Pauses the owner's video without taking the focus from it.
  static void suspend();
  // The current owner; surfaces compare it with their own before they start playing.
  static kit::ValueNotifier<QPointer<QObject>> &owner();
  static bool isHeld();
  static void reset();  // tests
};

// Suspends the playing video whenever a full page is pushed; dialogs, sheets and pop-ups float over
// it and leave it playing. An owner object that is a child of the pushed page's widget is the page's
// own and is left alone.
class VideoPlaybackRouteObserver : public kit::NavigatorObserver {
 public:
  void didPush(kit::Route *route, kit::Route *previous) override;
};
