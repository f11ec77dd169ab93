#pragma once
// The registration functions of the host's plug-ins; each provides its facility to the app.

#include "engine/plugin_registrar.h"

namespace host::plugins {

void RegisterCloudFirestore(engine::PluginRegistrar &registrar);
void RegisterConnectivity(engine::PluginRegistrar &registrar);
void RegisterFileDialogs(engine::PluginRegistrar &registrar);
void RegisterCloudAuth(engine::PluginRegistrar &registrar);
void RegisterCloudCore(engine::PluginRegistrar &registrar);
void RegisterCloudStorage(engine::PluginRegistrar &registrar);
void RegisterSecureStorage(engine::PluginRegistrar &registrar);
void RegisterLocalAuthentication(engine::PluginRegistrar &registrar);
void RegisterToasts(engine::PluginRegistrar &registrar);
void RegisterScreenshotBlocking(engine::PluginRegistrar &registrar);
void RegisterClipboard(engine::PluginRegistrar &registrar);
void RegisterPermissions(engine::PluginRegistrar &registrar);
void RegisterUrlLauncher(engine::PluginRegistrar &registrar);
void RegisterAudioPlayback(engine::PluginRegistrar &registrar);
void RegisterAudioRecording(engine::PluginRegistrar &registrar);
void RegisterVideoPlayback(engine::PluginRegistrar &registrar);
void RegisterShare(engine::PluginRegistrar &registrar);
void RegisterGeolocation(engine::PluginRegistrar &registrar);
void RegisterMediaRoom(engine::PluginRegistrar &registrar);

// Shared set-up, idempotent: each plug-in that needs a facility makes it ready, the first one creates it.
void SetUpCloudFolder(kit::Platform &platform);  // the embedded cloud's folder, created when missing
void SetUpSecureStore(kit::Platform &platform);  // the profile's secure store
void SetUpMediaBackend();  // Qt Multimedia's backend, chosen before its first use

// Kinds whose facility is not offered on this desktop yet: they keep their place in the order.
void RegisterWithoutFacility(engine::PluginRegistrar &registrar);

}  // namespace host::plugins
