#include "host/host_window.h"

#include "host/geometry.h"
#include "host/plugin_table.h"
#include "host/window_channel.h"

#include <QEvent>
#include <QScreen>

namespace host {

HostWindow::HostWindow(const engine::Project &project) : project(project) {}

HostWindow::~HostWindow() {
  windowChannel.reset();
  viewController.reset();
}

bool HostWindow::HandleMessage(QWidget *window, QEvent *event) {
  if (viewController && viewController->engine() && viewController->engine()->handleTopLevelWindowEvent(window, event))
    return true;
  if (event->type() == QEvent::ApplicationFontChange && viewController) viewController->reloadSystemFonts();
  return Win32Window::HandleMessage(window, event);
}

void HostWindow::applyMinimumSize() {
  QWidget *w = WindowHandle();
  if (!w) return;
  const QScreen *screen = w->screen();
  const QSize physical = MinimumTrackingSize(screen ? ScreenDpi(screen) : 0);
  const double ratio = screen && screen->devicePixelRatio() > 0 ? screen->devicePixelRatio() : 1.0;
  w->setMinimumSize(int(physical.width() / ratio), int(physical.height() / ratio));
}

void HostWindow::OnDpiChanged() { applyMinimumSize(); }

bool HostWindow::OnCreate() {
  if (!Win32Window::OnCreate()) return false;
  const QRect client = GetClientArea();
  viewController = std::make_unique<engine::ViewController>(client.width(), client.height(), project);
  if (!viewController->engine() || !viewController->view()) return false;
  RegisterAllPlugins(*viewController->engine());
  SetContent(viewController->view());
  windowChannel = CreateWindowChannel(&viewController->engine()->messenger(), *this);
  viewController->setNextFrameCallback([this] { Reveal(); });
  viewController->forceRedraw();
  applyMinimumSize();
  return true;
}

void HostWindow::OnWindowDestroyed() {
  // The channel's handler lives in the engine's messenger, so it goes first.
  windowChannel.reset();
  viewController.reset();
}

}  // namespace host
