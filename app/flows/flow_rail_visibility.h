#pragma once
// When the side rail of actions beside a playing Flow video fades out and when it comes back: it hides
// after 3.2 s without a touch while the video plays, and shows again on a touch or a pause. Listeners
// hear `changed()` whenever visible changes.

#include "kit/notifier.h"

namespace kit {
class Timer;
}

class FlowRailVisibility : public kit::ChangeNotifier {
  Q_OBJECT
 public:
  static constexpr int hideAfterMs = 3200;

  explicit FlowRailVisibility(QObject *parent = nullptr);
  ~FlowRailVisibility() override;

  bool visible() const { return shown; }
  bool playing() const { return isPlaying; }
  bool hidePending() const;

  void setPlaying(bool playing);
  // A touch of the video: show the rail and start counting again.
  void reveal();
  // Stops everything; a hide that was due changes nothing and nobody is told.
  void dispose();

 private:
  void scheduleHide();

  bool shown = true;
  bool isPlaying = true;
  bool disposed = false;
  kit::Timer *hide = nullptr;
};
