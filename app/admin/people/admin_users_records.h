#pragma once
// The console's records of people: an account as listed, a caption for a user id, the server's
// overview of one account, Kesu's picture of a person, a person's activity and their business profile.
// Each reads as every console record does (app/admin/admin_records.h).

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

#include "kit/value.h"

struct AdminUserProfile {
  QString uid;
  QString email;
  QString displayName;
  QString phoneNumber;
  QString photoPreviewBase64;
  bool isAdmin = false;
  bool userVerified = false;
  bool isOnline = false;
  bool privacyShowPresence = true;
  bool twoStepPinEnabled = false;
  bool appLockEnabled = false;
  bool appLockBiometricEnabled = false;
  qint64 blockedCount = 0;
  QString createdAt;
  QString lastSeen;
  QString supportUpdatedBy;
  QString supportUpdatedAt;
  QString supportSecurityResetBy;
  QString supportSecurityResetAt;
  QString userVerifiedBy;
  QString userVerifiedAt;
  QString accountStatus = QStringLiteral("active");
  QString username;
  QString about;
  bool emailVerified = false;
  bool phoneVerified = false;

  // A users document's data and its id.
  static AdminUserProfile fromMap(const kit::Map &data, const QString &documentId);

  bool isSuspended() const { return accountStatus == QLatin1String("suspended"); }
  bool isBanned() const { return accountStatus == QLatin1String("banned"); }
  bool isRestricted() const { return isSuspended() || isBanned(); }
  // The synthetic address of a phone-number sign-up.
  bool hasPlaceholderEmail() const;
};

// A short caption for a user id.
struct AdminUserSummary {
  QString displayName;
  QString country;
  static AdminUserSummary fromData(const kit::Map &data);
};

struct AdminUserOverview {
  QString accountStatus = QStringLiteral("active");
  QString accountStatusReason;
  QString accountStatusBy;
  QString accountStatusUntil;
  QStringList signupFlags;
  qint64 clockSkewMs = 0;
  QString createdAtClient;
  QString authCreatedAt;
  qint64 moderationWarnings = 0;
  std::optional<bool> signInDisabled;
  QStringList providers;
  QString lastSignInAt;
  QList<kit::Map> posts;
  QList<kit::Map> videos;
  QList<kit::Map> transactions;
  QList<kit::Map> reportsAgainst;
  QList<kit::Map> reportsBy;
  std::optional<kit::Map> business;

  static AdminUserOverview fromJson(const kit::Map &reply);
};

struct AdminKesuProfile {
  QStringList memoryItems;
  bool memoryKept = true;  // false: the assistant keeps no memory of chats at all
  QString summary;
  QStringList topics;
  QString builtAt;
  bool optOut = false;

  static AdminKesuProfile fromMap(const kit::Map &reply);
};

struct AdminUserActivitySummary {
  qint64 chatsJoined = 0;
  qint64 messagesSent = 0;
  qint64 reportsSubmitted = 0;
  qint64 reportsReceived = 0;
  qint64 callsStarted = 0;
  qint64 callsReceived = 0;
  qint64 notificationsReceived = 0;
  qint64 notificationsCreated = 0;
  qint64 auditRecords = 0;

  static AdminUserActivitySummary fromMap(const kit::Map &counts);
};

struct AdminUserActivityEvent {
  QString id;
  QString kind;  // "report", "call", "notification" or "audit"
  QString title;
  QString detail;
  QString createdAt;

  static AdminUserActivityEvent fromMap(const kit::Map &event);
};

struct AdminBusinessProfile {
  QString id;  // the owner's user id: `ownerId` when it is not blank, else the document id
  QString businessName;
  QString category;
  QString phoneNumber;
  QString contactEmail;
  QString website;
  QString address;
  QString description;
  QString status = QStringLiteral("draft");
  QString updatedAt;
  QString kycStatus;
  QString kycSubmittedAt;

  QString ownerId() const { return id; }
  // A verification sent and not yet decided, or a profile sent for review.
  bool awaitingVerification() const;
  QString searchableText() const;

  static AdminBusinessProfile fromMap(const kit::Map &data);
  static AdminBusinessProfile fromSnapshot(const QString &documentId, const kit::Map &data);
};

// What staff correct of a person's details; an e-mail or user name left out is not sent.
struct AdminUserDetails {
  QString displayName;
  std::optional<QString> email;
  QString phoneNumber;
  std::optional<QString> username;
  QString about;
  bool emailVerified = false;
  bool phoneVerified = false;
  QString reason;
};
