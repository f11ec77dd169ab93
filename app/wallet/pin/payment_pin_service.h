#pragma once
// The user's four-digit payment PIN, kept and checked by the server alone: the PIN is never compared
// on this device and no PIN hash is read from the user document, which others can read.
//
// Server contract (under the API base, signed in):
//   GET  /wallet/pin/status          -> 200 {status: true, hasPin}
//   POST /wallet/pin/verify {pin}    -> 200 {status: true, verified, hasPin, pinToken when verified};
//                                       429 {message} while the account is locked after wrong attempts
//   POST /wallet/pin/set {pin, currentPin when changing}
//                                    -> 200 {status: true, hasPin: true, pinToken}; 4xx {message}

#include <QString>

#include <optional>

#include "kit/task.h"
#include "kit/value.h"

class PaymentPinService {
 public:
  PaymentPinService() = default;

  // Throws couldNotCheck when the server cannot say.
  kit::Task<bool> hasPin();
  // False for a wrong PIN (or none set); throws for a malformed PIN, a locked account, a failed call.
  kit::Task<bool> verifyPin(QString pin);
  // Sets a first PIN, or changes it with `currentPin`. Throws the server's sentence or couldNotSave;
  // time-outs and connection failures reach the caller as they are.
  kit::Task<void> setPin(QString pin, std::optional<QString> currentPin = std::nullopt);

  // {pinClient: "2"} plus the held single-use token, which it gives away: a token serves one request.
  // Only the signed-in person who earned the token gets it.
  static kit::Map pinTokenEntry();
  // Drops a held token unspent (sign-out).
  static void forgetToken();

  static inline const QString malformedPin = QStringLiteral("Payment PIN must be exactly 4 digits.");
  static inline const QString throttled = QStringLiteral("Too many wrong PIN attempts. Try again shortly.");
  static inline const QString couldNotCheck =
      QStringLiteral("Could not check your PIN. Check your connection and try again.");
  static inline const QString couldNotSave = QStringLiteral("Could not save your PIN.");

 private:
  static void validate(const QString &pin);
};
