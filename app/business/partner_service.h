#pragma once
// An approved partner's figures, as the backend counts them; nothing for anybody who is not a partner.

#include <QString>

#include <optional>

#include "kit/task.h"
#include "kit/value.h"

struct PartnerSummary {
  QString type;  // "state" or "lga"
  QString state;
  QString lga;
  QString status;
  QString referralCode;
  QString referralLink;
  qint64 activationCount = 0;
  qint64 totalEarnedKobo = 0;
  qint64 tier = 1;
  qint64 referredCount = 0;
  qint64 bountyKobo = 5000;
  qint64 minFundingKobo = 50000;
  qint64 minSpendKobo = 10000;
  qint64 tier2UnlockActivations = 100;

  bool isActive() const { return status == QStringLiteral("active"); }
  QString territory() const;
  double activationProgress() const;
  double tierProgress() const;
  qint64 pendingCount() const;

  // A number field holding anything but a number fails (kit::FormatError).
  static PartnerSummary fromMap(const kit::Map &data);
  // "₦50", "₦123.45": naira without separators, decimals only when not whole.
  static QString money(qint64 kobo);
};

class PartnerService {
 public:
  PartnerService() = delete;
  // The signed-in partner's summary; none for a non-partner, without sign-in, or on any failure.
  static kit::Task<std::optional<PartnerSummary>> loadMine();
};
