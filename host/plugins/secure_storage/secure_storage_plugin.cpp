// Secure credential storage: the desktop's Secret Service when one runs, else the encrypted file store.
#include "host/plugins/plugins.h"
#include "kit/secure_store.h"

namespace host::plugins {

void RegisterSecureStorage(engine::PluginRegistrar &registrar) {
  registrar.facilities().platform().secureStore = kit::SecureStore::createDefault();
}

}  // namespace host::plugins
