#pragma once
// Hands a feed card's loaded video player to the Flow screen it opens, and back when that screen
// closes, so the video goes on without loading again. A parked player nobody takes within 6 seconds is
// disposed.

#include <QString>

#include <functional>
#include <memory>

#include "kit/media.h"

namespace kit {
class PageRoute;
}
class QWidget;

class FlowHandoff {
 public:
  FlowHandoff() = delete;
  static constexpr int expiryMs = 6000;
  static constexpr int fadeInMs = 220;
  static constexpr int fadeOutMs = 180;

  // Parks `player` for `videoId` and starts the 6 s wait; a different player parked before is disposed.
  static void put(const QString &videoId, std::unique_ptr<kit::VideoPlayer> player);
  // The player parked for `videoId`, which the caller then owns; none (and the parked one stays) for
  // another id.
  static std::unique_ptr<kit::VideoPlayer> take(const QString &videoId);
  // Disposes whatever is parked (tests).
  static void clear();
  static bool holds(const QString &videoId);
  // The page that opens a Flow screen from a card: it fades in (ease-out cubic, 220 ms) and out again
  // when it closes (180 ms).
  static std::unique_ptr<kit::PageRoute> route(std::function<QWidget *()> screen);
};
