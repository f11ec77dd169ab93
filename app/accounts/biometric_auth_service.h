#pragma once
// The device's own unlock (Windows Hello on the desktop) asked alone, for the app lock.

#include "kit/task.h"

class BiometricAuthService {
 public:
  BiometricAuthService() = default;
  // The device supports device unlock and can use it now; false on any error.
  kit::Task<bool> isSupported();
  // False without usable device unlock (no prompt); otherwise whether the user passed the prompt. An
  // error of the prompt itself reaches the caller.
  kit::Task<bool> authenticate();
};
