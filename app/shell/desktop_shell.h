#pragma once
// The app's small bridge to the desktop: toasts whose click brings the main window forward, and the
// window channel through which the host is asked to focus or flash the main window. The only part of
// the app that talks to the window channel.

#include <QString>

#include <functional>

#include "kit/task.h"

namespace engine {
class BinaryMessenger;
}

class DesktopShell {
 public:
  DesktopShell() = delete;

  static inline const QString windowChannel = QStringLiteral("talvik/window");
  static inline const QString appName = QStringLiteral("Talvik");

  // The engine's messenger, handed over at start-up (null detaches). It must outlive its use here.
  static void attach(engine::BinaryMessenger *messenger);

  // Hands a toast to the desktop; a click focuses the window, then runs `onClick`. Completes when the
  // toast was shown or when nothing was shown; never fails.
  static kit::Task<void> toast(QString body, std::function<void()> onClick, QString title);
  // Ask the host to bring the window forward, or to flash it; complete in every case, never fail.
  static kit::Task<void> focus();
  static kit::Task<void> flash();

  // Sets the toast facility up once; completes when that has been attempted.
  static kit::Task<void> ensure();
  static bool toastsReady();

 private:
  static kit::Task<void> invokeWindow(QString method);
};
