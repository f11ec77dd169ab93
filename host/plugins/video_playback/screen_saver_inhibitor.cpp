#include "host/plugins/video_playback/screen_saver_inhibitor.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QObject>

#include <optional>

using namespace Qt::StringLiterals;

namespace host::plugins {
namespace {

const QString screenSaverService = u"org.freedesktop.ScreenSaver"_s;
const QString screenSaverPath = u"/org/freedesktop/ScreenSaver"_s;

// The calls go out without waiting, so the UI thread never stalls on the bus. An inhibition still on
// its way when the display may sleep again is let go as soon as its cookie arrives.
class ScreenSaverInhibitor : public QObject, public kit::DisplayAwakeFacility {
 public:
  ScreenSaverInhibitor(const QDBusConnection &bus, QString application) : bus(bus), application(std::move(application)) {}
  ~ScreenSaverInhibitor() override {
    if (cookie) unInhibit(*cookie);
  }

  void setAwake(bool on, const QString &reason) override {
    if (on == wanted) return;
    wanted = on;
    if (on) {
      if (!cookie && !asking) inhibit(reason);
    } else if (cookie) {
      unInhibit(*cookie);
      cookie.reset();
    }
  }
  bool isAwake() const override { return wanted; }

 private:
  void inhibit(const QString &reason) {
    if (!bus.isConnected()) return;
    QDBusMessage call = QDBusMessage::createMethodCall(screenSaverService, screenSaverPath, screenSaverService, u"Inhibit"_s);
    call << application << reason;
    asking = true;
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 5000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, reason](QDBusPendingCallWatcher *w) {
      w->deleteLater();
      asking = false;
      const QDBusPendingReply<uint> reply = *w;
      // No screen saver service on this desktop: the display is left as it is.
      if (reply.isError()) return;
      if (wanted) {
        cookie = reply.value();
      } else {
        unInhibit(reply.value());
      }
    });
  }
  void unInhibit(uint value) {
    if (!bus.isConnected()) return;
    QDBusMessage call = QDBusMessage::createMethodCall(screenSaverService, screenSaverPath, screenSaverService, u"UnInhibit"_s);
    call << value;
    bus.asyncCall(call, 5000);
  }

  QDBusConnection bus;
  QString application;
  bool wanted = false;
  bool asking = false;
  std::optional<uint> cookie;
};

}  // namespace

std::unique_ptr<kit::DisplayAwakeFacility> MakeScreenSaverInhibitor(const QDBusConnection &bus, const QString &application) {
  return std::make_unique<ScreenSaverInhibitor>(bus, application);
}

}  // namespace host::plugins
