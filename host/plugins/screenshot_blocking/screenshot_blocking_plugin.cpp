// Screenshot blocking: X11 has no way to keep a window out of screen captures, so the requested state
// is kept and reported back, and the app decides what to hide itself.
#include "host/plugins/plugins.h"

namespace host::plugins {
namespace {
class ScreenshotBlocking : public kit::ScreenshotBlockingFacility {
 public:
  void setBlocked(bool b) override { blocked = b; }
  bool isBlocked() const override { return blocked; }

 private:
  bool blocked = false;
};
}  // namespace

void RegisterScreenshotBlocking(engine::PluginRegistrar &registrar) {
  registrar.facilities().platform().screenshotBlocking = std::make_shared<ScreenshotBlocking>();
}

}  // namespace host::plugins
