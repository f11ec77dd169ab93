#pragma once
// One written request for the verified check mark (verificationRequests/{uid}) as the app reads it.

#include <QString>

#include <optional>

#include "kit/value.h"

enum class VerificationRequestStatus { pending, approved, declined };

class VerificationRequest {
 public:
  // A missing or unknown `status` reads as pending.
  static VerificationRequest fromMap(const kit::Map &map);
  static QString statusName(VerificationRequestStatus status);

  VerificationRequestStatus status = VerificationRequestStatus::pending;
  QString reason;
  std::optional<QString> decisionNote;

  bool operator==(const VerificationRequest &) const = default;
};
