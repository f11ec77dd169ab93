/*
 * Checks that a device unlock exists and is available before prompting with it.
 */
#include "app/services/biometric_auth_service.h"

#include "app/services/app_cloud.h"

bool BiometricAuthService::isSupported() const {
  try {
    auto unlock = AppCloud::platform().deviceUnlock;
    return unlock && unlock->isAvailable();
  } catch (...) {
    // An error during the check counts as unsupported, so no prompt follows.
    return false;
  }
}

bool BiometricAuthService::authenticate() {
  if (!isSupported()) return false;
  return AppCloud::platform().deviceUnlock->authenticate(QStringLiteral("Unlock Talvik"));
}
