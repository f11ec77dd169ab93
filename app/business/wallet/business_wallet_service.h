#pragma once
// The client of a business's wallet document businesses/{businessId}: its figures, the owner's
// consent, and the provisioned bank account number that customers' banks pay into. A plain object
// made where it is needed; it keeps nothing between calls.

#include <optional>

#include "app/business/wallet/business_wallet_records.h"
#include "kit/stream.h"
#include "kit/task.h"

class BusinessWalletService {
 public:
  // The version of the terms the owner agrees to; the server takes the consent only on these.
  static inline const QString consentVersion = QStringLiteral("2026-09-10.1");

  // Read once; a missing document gives the defaults. A read failure passes on.
  kit::Task<BusinessWallet> load(QString businessId) const;
  kit::Stream<BusinessWallet> watch(const QString &businessId) const;
  // Merges the owner's consent; a write failure passes on.
  kit::Task<void> enableBusinessWallet(QString businessId, QString ownerUid) const;
  // The business's account number, asked of the server (it issues it on first ask). Never fails:
  // every unsuccessful outcome is "none", which callers show as "still being set up".
  kit::Task<std::optional<BusinessBankAccount>> provisionAccountNumber(QString businessId) const;
};
