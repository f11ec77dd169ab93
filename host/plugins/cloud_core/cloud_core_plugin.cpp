// The cloud layer's set-up: the embedded cloud's data folder, shared by every cloud plug-in.
#include "host/plugins/plugins.h"
#include "kit/platform.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>

namespace host::plugins {

void SetUpCloudFolder(kit::Platform &platform) {
  if (platform.cloudUrl.isEmpty()) platform.cloudUrl = kit::configuredCloudUrl();
  if (!platform.cloudFolder.isEmpty()) return;
  const QString folder = kit::defaultCloudFolder();
  if (!QDir(folder).exists()) {
    if (!QDir().mkpath(folder)) return;  // left empty: the app reports the cloud as unavailable
    ::chmod(QFile::encodeName(folder).constData(), 0700);
  }
  platform.cloudFolder = QDir(folder).absolutePath();
}

void RegisterCloudCore(engine::PluginRegistrar &registrar) { SetUpCloudFolder(registrar.facilities().platform()); }

}  // namespace host::plugins
