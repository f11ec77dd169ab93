// Sign-in needs the accounts of the cloud folder and the secure store that keeps the signed-in session.
#include "host/plugins/plugins.h"

namespace host::plugins {

void RegisterCloudAuth(engine::PluginRegistrar &registrar) {
  kit::Platform &platform = registrar.facilities().platform();
  SetUpCloudFolder(platform);
  SetUpSecureStore(platform);
}

}  // namespace host::plugins
