#pragma once
// The native plug-ins, registered with the engine in a fixed order when the window opens.

#include "engine/view_controller.h"

#include <vector>

namespace host {

enum class PluginKind {
  CloudFirestore, Connectivity, FileDialogs, CloudAuth, CloudCore, CloudStorage, SecureStorage, TextToSpeech, WebRtc, Gallery, Geolocation, AudioPlayback,
  CallClient, LocalAuthentication, Toasts, ScreenshotBlocking, Clipboard, Permissions, Printing,
  AudioRecording, Share, UrlLauncher, VideoPlayback
};

struct PluginEntry {
  PluginKind kind;
  const char *name;  // the registration name
  void (*registerWith)(engine::PluginRegistrar &registrar);
};

// In registration order (the names sort alphabetically in that order).
const std::vector<PluginEntry> &PluginTable();

void RegisterAllPlugins(engine::Engine &engine);

}  // namespace host
