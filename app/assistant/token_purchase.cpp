/*
 * Turns token counts and kobo amounts into labels, bounds and prices without keeping state between
 * calls, except for PurchaseKey, which holds one idempotency key for as long as the amount stays
 * the same.
 */
#include "app/assistant/token_purchase.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

#include "app/assistant/ai_service.h"

using namespace Qt::StringLiterals;

namespace token_purchase {

namespace {

// Exact multiples carry no decimal, anything else one, rounded half up: 12,000 gives 12k, 12,500
// gives 12.5k and 12,040 gives 12.0k.
QString scaled(qint64 n, qint64 unit, const QString &suffix) {
  if (n % unit == 0) return QString::number(n / unit) + suffix;
  const double tenths = std::floor(double(n) / double(unit) * 10.0 + 0.5);
  return QString::number(tenths / 10.0, 'f', 1) + suffix;
}

}  // namespace

QString formatTokenCount(qint64 n) {
  if (n >= 1'000'000) return scaled(n, 1'000'000, u"M"_s);
  return formatMeterCount(n);
}

QString formatMeterCount(qint64 n) {
  if (n >= 1'000) return scaled(n, 1'000, u"k"_s);
  return QString::number(n);
}

qint64 costKobo(qint64 tokens, qint64 rateKobo) {
  const qint64 product = tokens * rateKobo;
  if (product <= 0) return 0;
  // Integer division drops the remainder, so 9,999 goes on first: 24,690 kobo becomes 34,689, then
  // 3, then 30,000.
  return (product + 9'999) / 10'000 * 10'000;
}

QString costText(qint64 kobo) { return u"NGN "_s + QString::number(kobo / 100); }

qint64 startTokens(qint64 minimum) { return std::clamp<qint64>(minimum, 10'000, 100'000); }

qint64 presetTokens(qint64 preset, qint64 minimum, qint64 maximum) {
  // The minimum is applied last and wins if the bounds cross, a case std::clamp does not allow.
  return std::max(minimum, std::min(preset, maximum));
}

std::optional<qint64> customTokens(const QString &text) {
  static const QRegularExpression notDigit(u"[^0-9]"_s);
  QString digits = text;
  digits.remove(notDigit);
  if (digits.isEmpty()) return std::nullopt;
  bool ok = false;
  const qint64 n = digits.toLongLong(&ok);
  return ok ? std::optional<qint64>(n) : std::nullopt;
}

MeterShare meterShare(qint64 remaining, qint64 total) {
  MeterShare m;
  m.used = total > 0 ? std::clamp<qint64>(total - remaining, 0, total) : 0;
  m.fraction = total >= 1 ? std::clamp(double(m.used) / double(total), 0.0, 1.0) : 0.0;
  // Whole numbers keep the edge exact: of 100,000 tokens, 14,999 left warns and 15,000 does not.
  m.warning = total >= 1 && remaining * 100 < total * 15;
  return m;
}

QString PurchaseKey::keyFor(qint64 tokens) {
  // Only the latest amount is remembered, so going from 10,000 to 50,000 and back takes three
  // keys.
  if (key.isEmpty() || tokens != keyedTokens) {
    key = AiService::newIdempotencyKey();
    keyedTokens = tokens;
  }
  return key;
}

}  // namespace token_purchase
