#pragma once
// Verification of a business: the details the owner sends (checked here first and again by the
// server), the documents in the file store, and the outcome staff decide. The submission and the
// review go through the verification routes, which keep the identity numbers out of the public page
// and write the review with its audit record.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

#include "kit/stream.h"
#include "kit/task.h"
#include "kit/value.h"
#include "app/business/workspace/kesu_business_context_service.h"

enum class KycStatus { none, draft, pending, approved, rejected };
enum class VerificationLevel { bronze, silver, gold, platinum };

KycStatus kycStatusFromCode(const std::optional<QString> &code);
std::optional<VerificationLevel> verificationLevelFromCode(const std::optional<QString> &code);
QString verificationLevelName(VerificationLevel level);
// A profile document reads as verified: its kycStatus (or status) approved, or status "verified".
bool isVerifiedBusinessProfile(const kit::Map &profile);

struct BusinessVerification {
  KycStatus status = KycStatus::draft;
  std::optional<VerificationLevel> level;
};

class KycRules {
 public:
  static std::optional<QString> phone(const QString &text);
  static std::optional<QString> email(const QString &text);
  static std::optional<QString> rc(const QString &text);
  static std::optional<QString> tin(const QString &text);
  static std::optional<QString> nin(const QString &text);
};

struct KycSubmission {
  QString businessName, address, phoneNumber, contactEmail, rcNumber, taxId, nin;
  QStringList documentPaths;

  kit::Map toMap() const;
  static KycSubmission fromMap(const kit::Map &map);
  std::optional<QString> firstProblem() const;
};

class BusinessKycService {
 public:
  static constexpr qint64 maxDocumentBytes = 10'485'760;

  kit::Task<void> submit(QString businessId, KycSubmission submission) const;
  // Makes the business at its owner's first save of the details; true when this save made it.
  kit::Task<bool> saveProfile(QString businessId, KesuBusinessContext details) const;
  kit::Task<QStringList> addDocument(QString businessId, QByteArray bytes, QStringList current, QString extension) const;
  kit::Task<QStringList> removeDocument(QString businessId, QStringList current, QString path) const;
  kit::Task<void> review(QString adminId, bool approve, QString businessId, std::optional<VerificationLevel> level,
                         QString note) const;
  kit::Stream<BusinessVerification> watchVerification(const QString &businessId) const;

  // "application/pdf" for pdf, "image/png" for png, "image/jpeg" for every other extension.
  static QString contentTypeOf(const QString &extension);
  // The part of the profile that only the team and staff read: the registration number, the contacts
  // sent, the documents and the reviewers' note.
  static QString privatePath(const QString &businessId) {
    return QStringLiteral("businessProfiles/%1/private/verification").arg(businessId);
  }
};
