#pragma once
// The arithmetic of the token allowance bar and the buy-tokens sheet, and the idempotency key that
// names one purchase across its retries.

#include <QList>
#include <QString>

#include <optional>

namespace token_purchase {

inline const QList<qint64> presets{10'000, 50'000, 100'000, 500'000, 1'000'000};

// 1M, 1.5M, 10k, 12.5k, 999. The meter's form has no "M" step (a million reads 1000k).
QString formatTokenCount(qint64 n);
QString formatMeterCount(qint64 n);

// Tokens times the rate, rounded up to whole hundreds of naira (10,000 kobo); 0 for a product of 0.
qint64 costKobo(qint64 tokens, qint64 rateKobo);
// "NGN 200": the cost in naira without decimals or separators.
QString costText(qint64 kobo);

// The sheet's first amount: the minimum kept within 10,000 and 100,000.
qint64 startTokens(qint64 minimum);
// A preset chip's amount: the preset kept within the purchase bounds.
qint64 presetTokens(qint64 preset, qint64 minimum, qint64 maximum);
// The custom field's text with everything but digits dropped; none when no digit is left.
std::optional<qint64> customTokens(const QString &text);

struct MeterShare {
  qint64 used = 0;
  double fraction = 0;  // of the bar, 0 to 1
  bool warning = false;  // under 15% left
};
MeterShare meterShare(qint64 remaining, qint64 total);

// One purchase's key: the same while the amount stays, so a retry after a failure or a time-out is
// charged once; a new amount is a new purchase.
class PurchaseKey {
 public:
  QString keyFor(qint64 tokens);

 private:
  qint64 keyedTokens = -1;
  QString key;
};

}  // namespace token_purchase
