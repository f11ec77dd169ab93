#pragma once
// The few window-manager requests the host makes through X11 directly. Each one does nothing (and
// reports false) when the program is not on an X11 display.

class QWidget;

namespace host::x11 {

// Second launch: finds the top-level window with this WM_CLASS and title on the default display; when
// found, restores it if minimised, maps and raises it and asks the window manager to activate it.
bool ActivateWindowByClassAndTitle(const char *wmClass, const char *title);

// Sets both parts of the window's WM_CLASS.
bool SetWindowClass(QWidget *window, const char *wmClass);

// The urgency hint: the taskbar entry asks for attention until it is cleared.
bool SetUrgent(QWidget *window, bool urgent);

// The dark or light variant of the title bar, as the window manager's theme offers it.
bool SetDarkTitleBar(QWidget *window, bool dark);

// Activates a window of this process the way a pager would (the window manager honours it from
// a background program too).
bool RequestActivation(QWidget *window);

}  // namespace host::x11
