// Secure credential storage: the desktop's Secret Service when one runs, else the encrypted file store.
#include "host/plugins/plugins.h"
#include "kit/secure_store.h"

namespace host::plugins {

// One store per process: the sign-in session and the app's own secrets share the profile's store.
void SetUpSecureStore(kit::Platform &platform) {
  if (!platform.secureStore) platform.secureStore = kit::SecureStore::createDefault();
}

void RegisterSecureStorage(engine::PluginRegistrar &registrar) { SetUpSecureStore(registrar.facilities().platform()); }

}  // namespace host::plugins
