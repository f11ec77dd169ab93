// Permission requests: the desktop grants the program its devices and folders without asking.
#include "host/plugins/plugins.h"

namespace host::plugins {
namespace {
class DesktopPermissions : public kit::PermissionFacility {
 public:
  kit::PermissionStatus status(kit::Permission) const override { return kit::PermissionStatus::Granted; }
  kit::PermissionStatus request(kit::Permission) override { return kit::PermissionStatus::Granted; }
};
}  // namespace

void RegisterPermissions(engine::PluginRegistrar &registrar) {
  registrar.facilities().platform().permissions = std::make_shared<DesktopPermissions>();
}

}  // namespace host::plugins
