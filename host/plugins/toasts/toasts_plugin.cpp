// Desktop toasts through the freedesktop notification service; a click (or an action button) comes
// back as the toast's payload. Without the service a toast is skipped quietly.
#include "host/plugins/plugins.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QHash>

namespace host::plugins {
namespace {

// Serves as both the bus name and the interface name in the calls below.
const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");

class Toasts : public QObject, public kit::ToastFacility {
  Q_OBJECT
 public:
  Toasts() {
    auto bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
      // Slots are looked up by this signature text, so a renamed slot or changed parameter type
      // still compiles but no longer connects.
      bus.connect(kService, kPath, kService, "ActionInvoked", this, SLOT(actionInvoked(uint, QString)));
      bus.connect(kService, kPath, kService, "NotificationClosed", this, SLOT(closed(uint, uint)));
    }
  }
  void setup(const QString &name) override { appName = name; }
  bool show(const kit::Toast &toast) override {
    auto bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return false;
    // A flat list of key and label pairs; "default" is the key reported for a click on the toast
    // itself. One action (reply, Reply) gives: default, empty, reply, Reply.
    QStringList actions{QStringLiteral("default"), QString()};
    for (const auto &[id, label] : toast.actions) actions << id << label;
    auto msg = QDBusMessage::createMethodCall(kService, kPath, kService, "Notify");
    // The casts fix the D-Bus argument types. Id 0 replaces no earlier toast, and -1 leaves the
    // expiry time to the service.
    msg << appName << uint(0) << QString() << toast.title << toast.body << actions << QVariantMap() << int(-1);
    // Blocks the calling thread for up to three seconds, because the reply carries the id that the
    // payload is stored under.
    const QDBusMessage reply = bus.call(msg, QDBus::Block, 3000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return false;
    payloads.insert(reply.arguments().first().toUInt(), toast.payload);
    return true;
  }
  void setActivationHandler(std::function<void(const QString &, const QString &)> h) override { handler = std::move(h); }

 private slots:
  void actionInvoked(uint id, const QString &action) {
    const auto it = payloads.constFind(id);
    if (it == payloads.constEnd()) return;  // another program's notification
    if (handler) handler(it.value(), action);
  }
  // Runs for other programs' ids too, where the removal does nothing.
  void closed(uint id, uint) { payloads.remove(id); }

 private:
  QString appName = QStringLiteral("Talvik");
  // Keyed by the service's notification id; an entry lasts until its toast is reported closed.
  QHash<uint, QString> payloads;
  std::function<void(const QString &, const QString &)> handler;
};

}  // namespace

void RegisterToasts(engine::PluginRegistrar &registrar) {
  registrar.facilities().platform().toasts = std::make_shared<Toasts>();
}

}  // namespace host::plugins

#include "toasts_plugin.moc"
