#pragma once
// Secrets kept on the device behind the system's device unlock: the saved sign-in, which the login
// screen keeps only when the person asks for quick sign-in on a device with device unlock, and a copy of
// each user's payment PIN. A secret is released only after a passed device prompt.

#include <QString>

#include <optional>
#include <utility>

#include "kit/task.h"

class BiometricVault {
 public:
  // Device unlock is offered and has an enrolled method; false on any error.
  bool available() const;
  QString label() const;

  kit::Task<std::optional<QString>> signInIdentifier();
  // Fails (storing nothing) where device unlock is not available.
  kit::Task<void> saveSignIn(QString identifier, QString secret);
  kit::Task<void> forgetSignIn();
  // Prompts only when an identifier is saved; none unless the prompt passed and a secret is there.
  kit::Task<std::optional<std::pair<QString, QString>>> unlockSignIn();

  kit::Task<bool> hasPin(QString uid);
  kit::Task<void> savePin(QString uid, QString pin);
  kit::Task<void> forgetPin(QString uid);
  kit::Task<std::optional<QString>> unlockPin(QString uid);
  kit::Task<void> declinePin(QString uid);
  kit::Task<bool> pinDeclined(QString uid);

  static inline const QString signInIdKey = QStringLiteral("bio_signin_id");
  static inline const QString signInSecretKey = QStringLiteral("bio_signin_secret");
  static QString pinKey(const QString &uid) { return QStringLiteral("bio_pin_") + uid; }
  static QString pinDeclinedKey(const QString &uid) { return QStringLiteral("bio_pin_declined_") + uid; }

 private:
  bool confirm(const QString &reason) const;
  kit::Task<std::optional<QString>> read(QString key);
};
