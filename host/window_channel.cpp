#include "host/window_channel.h"

#include "host/win32_window.h"
#include "host/x11_desktop.h"

#include <QApplication>
#include <QWidget>

namespace host {

void BringToFront(QWidget *w) {
  if (!w) return;
  if (w->isMinimized()) w->showNormal();
  w->show();
  w->raise();
  w->activateWindow();
  x11::RequestActivation(w);
}

void FlashUntilActive(QWidget *w) {
  if (!w || w->isActiveWindow()) return;
  // The window's activation clears the hint again (Win32Window).
  if (!x11::SetUrgent(w, true)) QApplication::alert(w, 0);
}

void HandleWindowChannelCall(Win32Window &window, const engine::MethodCall &call,
                             std::unique_ptr<engine::MethodResult> result) {
  if (call.method == QLatin1String("focus")) {
    BringToFront(window.WindowHandle());
    result->success(true);
  } else if (call.method == QLatin1String("flash")) {
    FlashUntilActive(window.WindowHandle());
    result->success(true);
  } else {
    result->notImplemented();
  }
}

std::unique_ptr<engine::MethodChannel> CreateWindowChannel(engine::BinaryMessenger *messenger, Win32Window &window) {
  auto channel = std::make_unique<engine::MethodChannel>(messenger, QString::fromLatin1(kWindowChannelName));
  channel->setMethodCallHandler([&window](const engine::MethodCall &call, std::unique_ptr<engine::MethodResult> r) {
    HandleWindowChannelCall(window, call, std::move(r));
  });
  return channel;
}

}  // namespace host
