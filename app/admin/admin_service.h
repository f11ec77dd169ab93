#pragma once
// The client of the administration API. Each console screen makes its own and hands it to the dialogs
// it opens. The server alone decides who is staff.

#include <QString>

#include "kit/task.h"

struct BusinessPortfolio;

class AdminService {
 public:
  AdminService() = default;
  virtual ~AdminService() = default;

  // Sends `amount` naira of a platform pool to a bank account. Fails with the server's sentence, "Could
  // not start this withdrawal." when it gives none, or "Sign in again." (nothing sent) when signed out.
  // A retry of the same withdrawal within 180 seconds carries the same idempotency key.
  virtual kit::Task<void> requestPoolWithdrawal(QString accountId, QString accountNumber, QString bankCode,
                                                double amount);
  // The health ratings of up to 100 businesses, graded by the server. Fails with the server's sentence,
  // "The portfolio could not be loaded." when it gives none, or "Sign in again." when signed out.
  virtual kit::Task<BusinessPortfolio> loadBusinessPortfolio();
};
