#pragma once
// Whether the program is in the foreground, as presence, playing media and the pages that pause
// follow it. On the desktop a shown window without the keyboard focus is still in view: clicking
// another program's window (and under an X server without a window manager, every window of
// several programs on one desktop) takes the focus without taking the window away. Only a hidden
// or suspended program, or one whose windows are all hidden or minimised, has left the foreground.

#include <QGuiApplication>
#include <QWindow>

class AppForeground {
 public:
  AppForeground() = delete;

  static bool in(Qt::ApplicationState state) {
    if (state == Qt::ApplicationActive) return true;
    if (state != Qt::ApplicationInactive) return false;
    for (QWindow *w : QGuiApplication::topLevelWindows())
      if (w->isVisible() && !(w->windowStates() & Qt::WindowMinimized) && w->type() != Qt::ToolTip &&
          w->type() != Qt::Popup)
        return true;
    return false;
  }
};
