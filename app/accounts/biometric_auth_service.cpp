/*
 * Asks the platform's device unlock whether it can be used and only then for its prompt; a missing
 * or throwing unlock counts as unsupported.
 */
#include "app/accounts/biometric_auth_service.h"

#include "app/common/app_cloud.h"

kit::Task<bool> BiometricAuthService::isSupported() {
  try {
    auto &unlock = AppCloud::platform().deviceUnlock;
    co_return unlock && unlock->isAvailable();
  } catch (...) {
    co_return false;
  }
}

kit::Task<bool> BiometricAuthService::authenticate() {
  auto supported = isSupported();
  if (!co_await supported) co_return false;
  co_return AppCloud::platform().deviceUnlock->authenticate(QStringLiteral("Unlock Talvik"));
}
