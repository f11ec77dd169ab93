#include "host/plugin_table.h"

#include "host/plugins/plugins.h"

namespace host {

const std::vector<PluginEntry> &PluginTable() {
  using namespace plugins;
  using K = PluginKind;
  static const std::vector<PluginEntry> table{
      {K::CloudFirestore, "CloudFirestorePlugin", RegisterCloudFirestore},
      {K::Connectivity, "ConnectivityPlugin", RegisterConnectivity},
      {K::FileDialogs, "FileDialogPlugin", RegisterFileDialogs},
      {K::CloudAuth, "FireAuthPlugin", RegisterCloudAuth},
      {K::CloudCore, "FireCorePlugin", RegisterCloudCore},
      {K::CloudStorage, "FireStoragePlugin", RegisterCloudStorage},
      {K::SecureStorage, "KeyringStoragePlugin", RegisterSecureStorage},
      {K::TextToSpeech, "NarrationPlugin", RegisterWithoutFacility},
      {K::WebRtc, "PeerMediaPlugin", RegisterMediaRoom},
      {K::Gallery, "PhotoSaverPlugin", RegisterWithoutFacility},
      {K::Geolocation, "PositionPlugin", RegisterGeolocation},
      {K::AudioPlayback, "SoundPlayerPlugin", RegisterAudioPlayback},
      {K::CallClient, "StreamCallPlugin", RegisterWithoutFacility},
      {K::LocalAuthentication, "SystemUnlockPlugin", RegisterLocalAuthentication},
      {K::Toasts, "ToastPlugin", RegisterToasts},
      {K::ScreenshotBlocking, "TrustedViewPlugin", RegisterScreenshotBlocking},
      {K::Clipboard, "UniversalClipboardPlugin", RegisterClipboard},
      {K::Permissions, "UserPermissionPlugin", RegisterPermissions},
      {K::Printing, "VectorPrintPlugin", RegisterWithoutFacility},
      {K::AudioRecording, "VoiceRecorderPlugin", RegisterAudioRecording},
      {K::Share, "WebSharePlugin", RegisterShare},
      {K::UrlLauncher, "WebUrlPlugin", RegisterUrlLauncher},
      {K::VideoPlayback, "WindowVideoPlugin", RegisterVideoPlayback},
  };
  return table;
}

void RegisterAllPlugins(engine::Engine &engine) {
  for (const auto &entry : PluginTable()) entry.registerWith(engine.registrarForPlugin(QString::fromLatin1(entry.name)));
}

namespace plugins {
void RegisterWithoutFacility(engine::PluginRegistrar &) {}
}  // namespace plugins

}  // namespace host
