#include "cloud/local/triggers/triggers.h"

#include <QDebug>
#include <QMetaObject>
#include <QPointer>

#include "kit/task.h"

namespace cloud::local {

namespace triggers {

namespace {

void runRecorded(const QString &name, const std::function<void()> &fn) {
  try {
    fn();
  } catch (const std::exception &e) {
    qWarning() << "cloud trigger" << name << "failed:" << e.what();
    kit::reportDetachedError(std::current_exception(), QStringLiteral("LocalCloud.trigger ") + name);
  } catch (...) {
    qWarning() << "cloud trigger" << name << "failed";
    kit::reportDetachedError(std::current_exception(), QStringLiteral("LocalCloud.trigger ") + name);
  }
}

}  // namespace

void later(Store &store, const QString &name, std::function<void(Store &)> fn) {
  QPointer<Store> guard(&store);
  QMetaObject::invokeMethod(
      &store,
      [guard, name, fn = std::move(fn)] {
        if (!guard) return;
        runRecorded(name, [&] { fn(*guard); });
      },
      Qt::QueuedConnection);
}

void react(Store &store, On on, const QString &pattern, const QString &name, TriggerFn fn) {
  // The store calls this inside its commit: only a copy of the event is taken there.
  TriggerFn deferred = [name, fn = std::move(fn)](const TriggerEvent &event) {
    if (!event.store) return;
    later(*event.store, name, [event, fn](Store &store) {
      TriggerEvent copy = event;
      copy.store = &store;
      fn(copy);
    });
  };
  switch (on) {
    case On::Create: store.onCreate(pattern, std::move(deferred)); break;
    case On::Update: store.onUpdate(pattern, std::move(deferred)); break;
    case On::Write: store.onWrite(pattern, std::move(deferred)); break;
    case On::Delete: store.onDelete(pattern, std::move(deferred)); break;
  }
}

}  // namespace triggers

void registerAllTriggers(Store &store) {
  triggers::registerUnreadCounters(store);
  triggers::registerSearchCards(store);
  triggers::registerNotificationDelivery(store);
  triggers::registerMessageExpiry(store);
}

}  // namespace cloud::local
