/*
 * Keeps one saved sign-in and a payment PIN per user in the platform's secure store, and asks for
 * the device prompt before a secret is handed out. Reads share one helper that turns a store
 * failure into "nothing saved", while writes and removals let the failure reach the caller.
 * Nothing is cached here: the store and the unlock are taken from the platform on each call.
 */
#include "app/accounts/biometric_vault.h"

#include "app/common/app_cloud.h"
#include "kit/errors.h"
#include "kit/secure_store.h"

namespace {

// Throws rather than returning null: a write or removal fails with this error, and inside read()'s
// try it becomes an empty result.
kit::SecureStore &store() {
  auto store = AppCloud::platform().secureStore;
  if (!store) throw kit::SecureStoreError(QStringLiteral("No secure credential store"));
  return *store;
}

}  // namespace

bool BiometricVault::available() const {
  try {
    auto unlock = AppCloud::platform().deviceUnlock;
    return unlock && unlock->isAvailable();
  } catch (...) {
    return false;
  }
}

QString BiometricVault::label() const { return QStringLiteral("Windows Hello"); }

bool BiometricVault::confirm(const QString &reason) const {
  try {
    auto unlock = AppCloud::platform().deviceUnlock;
    return unlock && unlock->authenticate(reason);
  } catch (...) {
    return false;
  }
}

kit::Task<std::optional<QString>> BiometricVault::read(QString key) {
  try {
    auto reading = store().read(key);
    std::optional<QString> value = co_await reading;
    co_return value;
  } catch (...) {
    co_return std::nullopt;
  }
}

kit::Task<std::optional<QString>> BiometricVault::signInIdentifier() {
  auto reading = read(signInIdKey);
  std::optional<QString> id = co_await reading;
  co_return id;
}

kit::Task<void> BiometricVault::saveSignIn(QString identifier, QString secret) {
  // A password that device unlock could never release would only sit in the store.
  if (!available()) throw kit::UserError(QStringLiteral("Device unlock is not set up on this device."));
  kit::SecureStore &secrets = store();
  auto writingId = secrets.write(signInIdKey, identifier);
  co_await writingId;
  auto writingSecret = secrets.write(signInSecretKey, secret);
  co_await writingSecret;
}

kit::Task<void> BiometricVault::forgetSignIn() {
  kit::SecureStore &secrets = store();
  // The secret goes first. If removing the identifier then fails, unlockSignIn() may still prompt,
  // but finds no secret and returns none.
  auto removingSecret = secrets.remove(signInSecretKey);
  co_await removingSecret;
  auto removingId = secrets.remove(signInIdKey);
  co_await removingId;
}

kit::Task<std::optional<std::pair<QString, QString>>> BiometricVault::unlockSignIn() {
  auto readingId = read(signInIdKey);
  const std::optional<QString> id = co_await readingId;
  if (!id || id->isEmpty()) co_return std::nullopt;
  if (!confirm(QStringLiteral("Sign in to Talvik"))) co_return std::nullopt;
  // Read after the prompt, so a refused prompt ends the call with the secret still unread.
  auto readingSecret = read(signInSecretKey);
  const std::optional<QString> secret = co_await readingSecret;
  if (!secret || secret->isEmpty()) co_return std::nullopt;
  co_return std::make_pair(*id, *secret);
}

kit::Task<bool> BiometricVault::hasPin(QString uid) {
  auto reading = read(pinKey(uid));
  const std::optional<QString> pin = co_await reading;
  co_return pin && !pin->isEmpty();
}

kit::Task<void> BiometricVault::savePin(QString uid, QString pin) {
  kit::SecureStore &secrets = store();
  auto writing = secrets.write(pinKey(uid), pin);
  co_await writing;
  // Saving a PIN withdraws an earlier refusal; with the marker left, pinDeclined() would still say
  // true beside a stored PIN.
  auto removing = secrets.remove(pinDeclinedKey(uid));
  co_await removing;
}

kit::Task<void> BiometricVault::forgetPin(QString uid) {
  auto removing = store().remove(pinKey(uid));
  co_await removing;
}

kit::Task<std::optional<QString>> BiometricVault::unlockPin(QString uid) {
  auto checking = hasPin(uid);
  const bool stored = co_await checking;
  if (!stored) co_return std::nullopt;
  if (!confirm(QStringLiteral("Confirm it is you to pay"))) co_return std::nullopt;
  auto reading = read(pinKey(uid));
  std::optional<QString> pin = co_await reading;
  co_return pin;
}

kit::Task<void> BiometricVault::declinePin(QString uid) {
  auto writing = store().write(pinDeclinedKey(uid), QStringLiteral("1"));
  co_await writing;
}

// True only for the exact "1" that declinePin() writes; a failed read counts as not declined.
kit::Task<bool> BiometricVault::pinDeclined(QString uid) {
  auto reading = read(pinDeclinedKey(uid));
  const std::optional<QString> marker = co_await reading;
  co_return marker && *marker == QLatin1String("1");
}
