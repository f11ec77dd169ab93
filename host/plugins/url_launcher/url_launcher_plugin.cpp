// Opening URLs, and showing a file in its folder through the desktop's file manager (its D-Bus
// ShowItems request selects the file; without one the folder itself is opened).
#include "host/plugins/plugins.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QFileInfo>

namespace host::plugins {
namespace {
class UrlLauncher : public kit::UrlLauncherFacility {
 public:
  bool openUrl(const QUrl &url) override { return url.isValid() && QDesktopServices::openUrl(url); }
  bool showInFolder(const QString &path) override {
    const QFileInfo info(path);
    if (!info.exists()) return false;
    auto bus = QDBusConnection::sessionBus();
    const QString service = QStringLiteral("org.freedesktop.FileManager1");
    if (bus.isConnected() && bus.interface() && bus.interface()->isServiceRegistered(service)) {
      auto msg = QDBusMessage::createMethodCall(service, "/org/freedesktop/FileManager1", service, "ShowItems");
      msg << QStringList{QUrl::fromLocalFile(info.absoluteFilePath()).toString()} << QString();
      if (bus.call(msg, QDBus::Block, 3000).type() == QDBusMessage::ReplyMessage) return true;
    }
    return QDesktopServices::openUrl(QUrl::fromLocalFile(info.absolutePath()));
  }
};
}  // namespace

void RegisterUrlLauncher(engine::PluginRegistrar &registrar) {
  registrar.facilities().platform().urlLauncher = std::make_shared<UrlLauncher>();
}

}  // namespace host::plugins
