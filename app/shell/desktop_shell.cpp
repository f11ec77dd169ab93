#include "app/shell/desktop_shell.h"

#include <QDebug>
#include <QUuid>

#include <coroutine>
#include <deque>
#include <map>
#include <memory>
#include <stdexcept>

#include "app/common/app_cloud.h"
#include "engine/method_channel.h"
#include "kit/completer.h"

namespace {

engine::BinaryMessenger *windowMessenger = nullptr;

// Toasts nobody clicks would otherwise keep their actions for the whole run.
constexpr size_t keptToastActions = 200;

struct ToastState {
  // The set-up is tied to the facility it ran on: once per process in the app, once per fake in tests.
  std::weak_ptr<kit::ToastFacility> facility;
  const kit::ToastFacility *facilityAddress = nullptr;
  bool attempted = false;
  bool ready = false;
  std::map<QString, std::function<void()>> actions;  // by toast id
  std::deque<QString> order;
};

ToastState &toastState() {
  static ToastState state;
  return state;
}

void forget(const QString &id) {
  auto &s = toastState();
  s.actions.erase(id);
  std::erase(s.order, id);
}

void onActivated(const QString &id, const QString &) {
  auto &s = toastState();
  std::function<void()> action;
  if (auto it = s.actions.find(id); it != s.actions.end()) action = it->second;
  forget(id);
  kit::detach(DesktopShell::focus(), QStringLiteral("DesktopShell.focus"));
  if (action) action();
}

}  // namespace

void DesktopShell::attach(engine::BinaryMessenger *messenger) { windowMessenger = messenger; }

bool DesktopShell::toastsReady() {
  auto &s = toastState();
  return s.ready && s.facility.lock() == AppCloud::platform().toasts;
}

kit::Task<void> DesktopShell::ensure() {
  auto &s = toastState();
  const auto facility = AppCloud::platform().toasts;
  const bool sameFacility = s.facilityAddress == facility.get() && (!facility || !s.facility.expired());
  if (s.attempted && sameFacility) co_return;
  s = ToastState{};
  s.attempted = true;
  s.facility = facility;
  s.facilityAddress = facility.get();
  try {
    if (!facility) throw std::runtime_error("no desktop toast facility");
    facility->setup(appName);
    facility->setActivationHandler(&onActivated);
    s.ready = true;
  } catch (const std::exception &e) {
    qDebug().noquote() << QStringLiteral("DesktopShell: toast setup failed: ") + QString::fromUtf8(e.what());
  }
}

kit::Task<void> DesktopShell::toast(QString body, std::function<void()> onClick, QString title) {
  auto setup = ensure();
  co_await setup;
  if (!toastsReady()) co_return;
  auto &s = toastState();
  const auto facility = s.facility.lock();
  const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
  try {
    s.actions[id] = std::move(onClick);
    s.order.push_back(id);
    while (s.order.size() > keptToastActions) forget(s.order.front());
    kit::Toast toast;
    toast.title = title;
    toast.body = body;
    toast.payload = id;
    if (!facility->show(toast)) forget(id);
  } catch (const std::exception &e) {
    forget(id);
    qDebug().noquote() << QStringLiteral("DesktopShell: toast failed: ") + QString::fromUtf8(e.what());
  }
}

kit::Task<void> DesktopShell::focus() { return invokeWindow(QStringLiteral("focus")); }

kit::Task<void> DesktopShell::flash() { return invokeWindow(QStringLiteral("flash")); }

kit::Task<void> DesktopShell::invokeWindow(QString method) {
  if (!windowMessenger) co_return;
  // Owned by the reply callback: a messenger that drops the callback unanswered ends the wait too.
  auto replied = std::make_shared<kit::Completer<void>>();
  auto reply = replied->future();
  try {
    engine::MethodChannel channel(windowMessenger, windowChannel);
    // The reply's value is not used: a missing handler, an error or not-implemented all just end the call.
    channel.invokeMethod(method, {}, [replied](const engine::MethodResponse &) { replied->complete(); });
  } catch (const std::exception &) {
    co_return;
  }
  replied.reset();
  try {
    co_await reply;
  } catch (const kit::AbandonedError &) {
  }
}
