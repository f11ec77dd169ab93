// The host program: one instance per user session, the main window with the engine running the
// application module, and the event loop until the window closes.
#include "host/command_line.h"
#include "host/crash_log.h"
#include "host/geometry.h"
#include "host/host_window.h"
#include "host/project_setup.h"
#include "host/single_instance.h"
#include "host/win32_window.h"
#include "host/x11_desktop.h"
#include "engine/platform_dispatcher.h"

#include <QApplication>
#include <QScreen>

#include <cstdio>

int main(int argc, char **argv) {
  host::InstallCrashHandlers();

  host::SingleInstanceLock instance;
  if (instance.acquire() == host::SingleInstanceLock::Result::HeldElsewhere) {
    // Hand over to the running window; the new launch's arguments go nowhere.
    std::fprintf(stderr, "%s\n", host::kAlreadyRunningNotice);
    host::x11::ActivateWindowByClassAndTitle(host::HostWindowClassName, "Talvik");
    return 0;
  }
  // When the lock cannot be taken at all the program runs unprotected.

  engine::Project project = host::MakeProjectPaths(QStringLiteral("data"));
  host::SetEntrypointArguments(project, host::ReadCommandLineArguments(argc, argv));

  QApplication::setApplicationName(QStringLiteral("Talvik"));
  engine::PlatformDispatcher app(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);

  host::InitialGeometry geometry;
  if (QScreen *screen = QGuiApplication::primaryScreen()) {
    const double ratio = screen->devicePixelRatio() > 0 ? screen->devicePixelRatio() : 1.0;
    const QRect area = screen->availableGeometry();
    const host::WorkArea physical{int(area.left() * ratio), int(area.top() * ratio),
                                  int((area.left() + area.width()) * ratio), int((area.top() + area.height()) * ratio)};
    geometry = host::ComputeInitialGeometry(physical, host::ScaleForDpi(host::ScreenDpi(screen)));
  } else {
    geometry = host::ComputeInitialGeometry({}, 1.0);
  }

  auto window = std::make_unique<host::HostWindow>(project);
  if (!window->OpenWindow(QStringLiteral("Talvik"), QPoint(geometry.x, geometry.y),
                          QSize(geometry.width, geometry.height))) {
    instance.release();
    window.reset();
    return 1;
  }
  window->SetQuitWhenClosed(true);

  app.exec();

  instance.release();
  window.reset();
  return 0;
}
