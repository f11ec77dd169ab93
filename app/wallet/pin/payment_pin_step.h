#pragma once
// The payment PIN step of the money screens, in one place: every screen that moves money out of the
// wallet asks it, just before the request, and goes on only on true.

#include <functional>

#include "kit/task.h"

class QWidget;

namespace payment_pin_step {

using Gate = std::function<kit::Task<bool>(QWidget *context)>;

kit::Task<bool> pass(QWidget *context);
// Replaces the gate (tests script the PIN's outcome); an empty gate restores the app's own.
void setGate(Gate gate);

}  // namespace payment_pin_step
