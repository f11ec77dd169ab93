#pragma once
// The registration functions of the host's plug-ins; each provides its facility to the app.

#include "engine/plugin_registrar.h"

namespace host::plugins {

void RegisterConnectivity(engine::PluginRegistrar &registrar);
void RegisterFileDialogs(engine::PluginRegistrar &registrar);
void RegisterSecureStorage(engine::PluginRegistrar &registrar);
void RegisterLocalAuthentication(engine::PluginRegistrar &registrar);
void RegisterToasts(engine::PluginRegistrar &registrar);
void RegisterScreenshotBlocking(engine::PluginRegistrar &registrar);
void RegisterClipboard(engine::PluginRegistrar &registrar);
void RegisterPermissions(engine::PluginRegistrar &registrar);
void RegisterUrlLauncher(engine::PluginRegistrar &registrar);

// Kinds whose facility is not offered on this desktop yet: they keep their place in the order.
void RegisterWithoutFacility(engine::PluginRegistrar &registrar);

}  // namespace host::plugins
