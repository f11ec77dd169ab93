// Stored files live beside the documents, in the cloud folder.
#include "host/plugins/plugins.h"

namespace host::plugins {

void RegisterCloudStorage(engine::PluginRegistrar &registrar) {
  SetUpCloudFolder(registrar.facilities().platform());
}

}  // namespace host::plugins
