#pragma once
// The immutable snapshot of a users/{uid} document that every feature reads. Built only through fromMap;
// features that want live data build a new model for every snapshot.

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

#include "kit/value.h"

// Phone-number accounts sign in with "phone-<digits>@<phoneAccountDomain()>", the domain a build
// setting. Such an address is never shown to anyone.
QString phoneAccountDomain();
bool isSyntheticPhoneEmail(const QString &text);
// The sign-in address of the international number `phone` ("+2348012345678").
QString syntheticPhoneEmail(const QString &phone);

// The name to show for a person: the trimmed name, unless it is empty, the synthetic "phone-<digits>"
// local part of a phone account's sign-in address or that whole address, in which case `fallback`.
QString safeDisplayNameOrFallback(const std::optional<QString> &name,
                                  const QString &fallback = QStringLiteral("Talvik user"));

class UserModel {
 public:
  // Tolerates absent and mistyped fields; throws kit::FormatError only when `isOnline` holds a
  // non-boolean value.
  static UserModel fromMap(const kit::Map &map);

  QString uid;
  QString email;
  QString displayName;
  std::optional<QString> photoURL;
  std::optional<QString> photoPath;
  std::optional<QString> photoPreviewBase64;
  std::optional<QString> phoneNumber;
  QString about;
  bool isOnline = false;
  bool userVerified = false;
  bool bvnVerified = false;
  bool privacyShowPresence = true;
  bool privacyShowPhone = false;
  bool privacyShowEmail = false;
  QStringList blockedUserIds;
  QDateTime lastSeen;
  QDateTime createdAt;
  std::optional<QString> username;
  std::optional<QString> activeCallId;
  std::optional<QDateTime> activeCallExpiresAt;  // the server's word on until when that call holds them
  QString accountStatus = QStringLiteral("active");
  std::optional<QDateTime> accountStatusUntil;

  QString safeDisplayName() const { return safeDisplayNameOrFallback(displayName); }
  // Banned, or suspended with no end or an end still ahead.
  bool isRestricted() const;
  // On a call the server still counts: one whose people went away without ending it has expired.
  bool hasActiveCall() const;
};
