#pragma once
// A partner's referral code, carried from the launch address or the profile form to the backend and
// kept on the device until the backend has taken it or refused it for good.

#include <QString>

#include <optional>

#include "kit/task.h"

struct ReferralClaimResult {
  bool ok = false;
  QString reason;   // empty on success; the backend's reason, or "invalid_code", "not_signed_in", "unreachable"
  QString message;  // to show; empty on success
};

class ReferralService {
 public:
  ReferralService() = delete;

  // Upper-case letters and digits only.
  static QString normalizeCode(const QString &code);
  static QString codeFromLaunchUrl();
  static void captureFromLaunchUrl();
  static void rememberPendingCode(const QString &code);
  static QString pendingCode();
  static void clearPendingCode();
  static kit::Task<ReferralClaimResult> claim(QString code);
  // None when no code is pending; a refusal that will never change clears the code.
  static kit::Task<std::optional<ReferralClaimResult>> claimPendingCode();

  static inline const QString pendingKey = QStringLiteral("pending_partner_referral_code");
};
