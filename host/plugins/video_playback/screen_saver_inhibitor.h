#pragma once
// Keeps the display awake through the desktop's own screen saver interface on the session bus
// (org.freedesktop.ScreenSaver: Inhibit gives a cookie, UnInhibit with it lets go). The desktop drops
// an inhibition by itself when the program's bus connection ends, so a crash leaves nothing held.

#include <QDBusConnection>

#include <memory>

#include "kit/display_awake.h"

namespace host::plugins {

// `bus`: the session bus, or another one in tests. `application`: the name the desktop shows.
std::unique_ptr<kit::DisplayAwakeFacility> MakeScreenSaverInhibitor(const QDBusConnection &bus, const QString &application);

}  // namespace host::plugins
