#pragma once
// Keeping the display awake: the desktop's screen saver and display sleep are held off while the app
// asks for it (a video playing). The video playback facility offers it (kit/media.h); tests use
// kit::fakes::FakeDisplayAwake.

#include <QString>

namespace kit {

class DisplayAwakeFacility {
 public:
  virtual ~DisplayAwakeFacility() = default;
  // Asks the desktop to keep the display awake (for `reason`, which it may show), or lets it sleep
  // again. Repeating a state changes nothing. Never blocks and never throws: a desktop that cannot be
  // asked leaves the display as it is.
  virtual void setAwake(bool awake, const QString &reason) = 0;
  virtual bool isAwake() const = 0;
};

namespace fakes {

class FakeDisplayAwake : public DisplayAwakeFacility {
 public:
  void setAwake(bool on, const QString &why) override {
    if (on == awake) return;
    awake = on;
    reason = on ? why : QString();
    ++changes;
  }
  bool isAwake() const override { return awake; }
  bool awake = false;
  QString reason;
  int changes = 0;
};

}  // namespace fakes
}  // namespace kit
