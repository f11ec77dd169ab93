// The document database lives in the cloud file of the cloud folder.
#include "host/plugins/plugins.h"

namespace host::plugins {

void RegisterCloudFirestore(engine::PluginRegistrar &registrar) {
  SetUpCloudFolder(registrar.facilities().platform());
}

}  // namespace host::plugins
