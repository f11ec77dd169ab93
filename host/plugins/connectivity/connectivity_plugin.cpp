// Network connectivity: the system's network information where Qt has a backend for it, otherwise
// "online" while a network interface other than loopback is up, checked every few seconds.
#include "host/plugins/plugins.h"

#include <QNetworkInformation>
#include <QNetworkInterface>
#include <QTimer>

namespace host::plugins {
namespace {

bool anyInterfaceUp() {
  for (const auto &iface : QNetworkInterface::allInterfaces()) {
    const auto flags = iface.flags();
    if (flags.testFlag(QNetworkInterface::IsLoopBack) || !flags.testFlag(QNetworkInterface::IsUp) ||
        !flags.testFlag(QNetworkInterface::IsRunning))
      continue;
    if (!iface.addressEntries().isEmpty()) return true;
  }
  return false;
}

class Connectivity : public QObject, public kit::ConnectivityFacility {
 public:
  Connectivity() {
    if (QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability)) info = QNetworkInformation::instance();
    last = isOnline();
    if (info) {
      connect(info, &QNetworkInformation::reachabilityChanged, this, [this] { check(); });
    } else {
      poll.setInterval(5000);
      connect(&poll, &QTimer::timeout, this, [this] { check(); });
      poll.start();
    }
  }
  bool isOnline() const override {
    if (info && info->reachability() != QNetworkInformation::Reachability::Unknown)
      return info->reachability() == QNetworkInformation::Reachability::Online;
    return anyInterfaceUp();
  }
  void setChangeHandler(std::function<void(bool)> h) override { handler = std::move(h); }

 private:
  QNetworkInformation *info = nullptr;
  QTimer poll;
  bool last = false;
  std::function<void(bool)> handler;
  void check() {
    const bool now = isOnline();
    if (now == last) return;
    last = now;
    if (handler) handler(now);
  }
};

}  // namespace

void RegisterConnectivity(engine::PluginRegistrar &registrar) {
  registrar.facilities().platform().connectivity = std::make_shared<Connectivity>();
}

}  // namespace host::plugins
