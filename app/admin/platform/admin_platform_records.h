#pragma once
// The platform's money and usage figures as the server counts them (amounts in kobo). The money half
// and the usage half arrive separately; `capped` says a source reached its limit, so its totals cover
// only its newest records.

#include "app/admin/admin_records.h"
#include "kit/value.h"

struct AdminPlatformUsageInsights {
  // money
  qint64 walletBalanceKobo = 0;
  qint64 moneyFlowKobo = 0;
  qint64 fundingInflowKobo = 0;
  qint64 withdrawalOutflowKobo = 0;
  qint64 pendingWithdrawalKobo = 0;
  qint64 internalTransferKobo = 0;
  qint64 kesuSpendKobo = 0;
  // the fees the platform took, by what they were taken on
  qint64 withdrawalFeeKobo = 0;
  qint64 cardFeeKobo = 0;
  qint64 paymentFeeKobo = 0;
  qint64 otherFeeKobo = 0;
  // usage
  qint64 audioCallSeconds = 0;
  qint64 videoCallSeconds = 0;
  qint64 kesuTokens = 0;
  qint64 kesuInputTokens = 0;
  qint64 kesuOutputTokens = 0;
  bool kesuTokensMeasured = false;  // false: the assistant recorded no token counts to add up
  // money
  qint64 kesuPoolKobo = 0;
  qint64 payoutFeeRevenueKobo = 0;
  bool capped = false;

  static AdminPlatformUsageInsights fromMap(const kit::Map &m) {
    using namespace admin_records;
    AdminPlatformUsageInsights i;
    i.walletBalanceKobo = whole(m, QStringLiteral("walletBalanceKobo"));
    i.moneyFlowKobo = whole(m, QStringLiteral("moneyFlowKobo"));
    i.fundingInflowKobo = whole(m, QStringLiteral("fundingInflowKobo"));
    i.withdrawalOutflowKobo = whole(m, QStringLiteral("withdrawalOutflowKobo"));
    i.pendingWithdrawalKobo = whole(m, QStringLiteral("pendingWithdrawalKobo"));
    i.internalTransferKobo = whole(m, QStringLiteral("internalTransferKobo"));
    i.kesuSpendKobo = whole(m, QStringLiteral("kesuSpendKobo"));
    i.withdrawalFeeKobo = whole(m, QStringLiteral("withdrawalFeeKobo"));
    i.cardFeeKobo = whole(m, QStringLiteral("cardFeeKobo"));
    i.paymentFeeKobo = whole(m, QStringLiteral("paymentFeeKobo"));
    i.otherFeeKobo = whole(m, QStringLiteral("otherFeeKobo"));
    i.audioCallSeconds = whole(m, QStringLiteral("audioCallSeconds"));
    i.videoCallSeconds = whole(m, QStringLiteral("videoCallSeconds"));
    i.kesuTokens = whole(m, QStringLiteral("kesuTokens"));
    i.kesuInputTokens = whole(m, QStringLiteral("kesuInputTokens"));
    i.kesuOutputTokens = whole(m, QStringLiteral("kesuOutputTokens"));
    i.kesuTokensMeasured = flag(m, QStringLiteral("kesuTokensMeasured"));
    i.kesuPoolKobo = whole(m, QStringLiteral("kesuPoolKobo"));
    i.payoutFeeRevenueKobo = whole(m, QStringLiteral("payoutFeeRevenueKobo"));
    i.capped = flag(m, QStringLiteral("capped"));
    return i;
  }

  // The money figures of `money` with the usage figures of `usage` (none: 0); capped when either is.
  static AdminPlatformUsageInsights merged(const AdminPlatformUsageInsights &money, const AdminPlatformUsageInsights *usage) {
    AdminPlatformUsageInsights out = money;
    const AdminPlatformUsageInsights none;
    const AdminPlatformUsageInsights &u = usage ? *usage : none;
    out.audioCallSeconds = u.audioCallSeconds;
    out.videoCallSeconds = u.videoCallSeconds;
    out.kesuTokens = u.kesuTokens;
    out.kesuInputTokens = u.kesuInputTokens;
    out.kesuOutputTokens = u.kesuOutputTokens;
    out.kesuTokensMeasured = u.kesuTokensMeasured;
    out.capped = money.capped || u.capped;
    return out;
  }

  bool operator==(const AdminPlatformUsageInsights &) const = default;
};
