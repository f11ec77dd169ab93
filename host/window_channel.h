#pragma once
// The channel "talvik/window": the app asks the host to bring the main window forward or to flash it.

#include "engine/method_channel.h"

#include <memory>

namespace host {

class Win32Window;

inline constexpr const char *kWindowChannelName = "talvik/window";

// "focus" and "flash" (exact, case-sensitive; arguments ignored) reply true, with or without a window;
// any other method gets the not-implemented reply.
void HandleWindowChannelCall(Win32Window &window, const engine::MethodCall &call,
                             std::unique_ptr<engine::MethodResult> result);

std::unique_ptr<engine::MethodChannel> CreateWindowChannel(engine::BinaryMessenger *messenger, Win32Window &window);

// Restores a minimised window, shows it and brings it to the front.
void BringToFront(QWidget *window);
// Marks the window as asking for attention until it becomes active.
void FlashUntilActive(QWidget *window);

}  // namespace host
