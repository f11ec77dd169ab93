// Device unlock: this desktop offers no owner check the program can ask for, so the facility reports
// itself unavailable and every request is refused.
#include "host/plugins/plugins.h"

namespace host::plugins {
namespace {
class NoDeviceUnlock : public kit::DeviceUnlockFacility {
 public:
  bool isAvailable() const override { return false; }
  bool authenticate(const QString &) override { return false; }
};
}  // namespace

void RegisterLocalAuthentication(engine::PluginRegistrar &registrar) {
  registrar.facilities().platform().deviceUnlock = std::make_shared<NoDeviceUnlock>();
}

}  // namespace host::plugins
