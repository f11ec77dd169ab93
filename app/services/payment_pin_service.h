#pragma once
// The user's four-digit payment PIN, checked by the server alone: the PIN is never compared on this
// device and no PIN hash is read from the user document.
//
// Server contract: GET /wallet/pin/status answers {hasPin}; POST /wallet/pin/verify {pin} answers 200
// with {valid, pinToken} (valid true for the right PIN), 401 or {code: "pin_not_set"} for no match, and
// 429 with a message while the account is throttled.

#include <QString>

#include "kit/task.h"

class PaymentPinService {
 public:
  PaymentPinService() = default;

  // Throws "Could not check your PIN. ..." when the server cannot say.
  kit::Task<bool> hasPin();
  // False for a wrong PIN (or none set); throws for a malformed PIN, a throttled account, a failed call.
  kit::Task<bool> verifyPin(QString pin);
  // The single-use token the last successful check returned.
  const QString &pinToken() const { return token; }

  static inline const QString malformedPin = QStringLiteral("Payment PIN must be exactly 4 digits.");
  static inline const QString throttled = QStringLiteral("Too many wrong PIN attempts. Try again shortly.");
  static inline const QString couldNotCheck =
      QStringLiteral("Could not check your PIN. Check your connection and try again.");

 private:
  QString token;
};
