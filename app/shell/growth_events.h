#pragma once
// One-time growth analytics events: each is logged at most once per user on this device.

#include "kit/task.h"

class GrowthEvents {
 public:
  GrowthEvents() = delete;
  // The wallet's funding account number has been fetched.
  static kit::Task<void> accountNumberIssued();
  // A wallet transfer to a person or a business succeeded.
  static kit::Task<void> transferSent(double amountNaira);
  // The wallet balance was read; only a balance above zero counts. Starts its work without waiting.
  static void moneyIn(qint64 balanceKobo);
};
