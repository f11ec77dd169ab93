#pragma once
// The client of a business wallet's money out: what the signed-in member may send today, and the
// payment itself. The server decides both; the client only reads the allowance tolerantly and passes
// the server's refusal on in its own words.

#include <QString>

#include <optional>

#include "kit/task.h"
#include "kit/value.h"

struct BusinessSpendAllowance {
  QString role;  // empty: not a member
  bool canSpend = false;
  std::optional<qint64> dailyLimitKobo;
  qint64 spentTodayKobo = 0;
  std::optional<qint64> remainingTodayKobo;  // none: no daily limit applies
  qint64 balanceKobo = 0;
  qint64 heldKobo = 0;

  // `data` of the reply; absent or null gives the defaults.
  static BusinessSpendAllowance fromData(const kit::Value &data);
  qint64 availableKobo() const { return balanceKobo - heldKobo; }
  // Available, floored at 0, then lowered to what is left of the daily limit.
  qint64 spendableKobo() const;
};

class BusinessSpendService {
 public:
  static inline const QString fallback = QStringLiteral("Talvik could not complete this payment. Please try again.");

  // Never fails: any problem gives the empty allowance.
  kit::Task<BusinessSpendAllowance> fetchAllowance(QString businessId) const;
  // The reply on HTTP 200 with `status` true; otherwise throws kit::UserError with the server's
  // `message` or `fallback`. A time-out passes on as kit::TimeoutError.
  kit::Task<kit::Map> spend(QString businessId, QString recipientUid, QString recipientBusinessId, double amount,
                            QString purpose, QString narration, QString idempotencyKey) const;
  // The body, keys in the order the server reads them; `pinEntry` goes first.
  static kit::Map spendBody(const kit::Map &pinEntry, const QString &businessId, const QString &recipientUid,
                            const QString &recipientBusinessId, double amount, const QString &purpose,
                            const QString &narration, const QString &idempotencyKey);
};
