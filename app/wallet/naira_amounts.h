#pragma once
// The wallet's typed amounts and the naira form its money screens write.

#include <QLocale>
#include <QRegularExpression>
#include <QString>

#include <optional>

namespace naira {

// The trimmed text as a plain decimal number of naira: a thousands separator, a blank inside, a sign
// or a currency symbol make it unreadable.
inline std::optional<double> parseTyped(const QString &text) {
  static const QRegularExpression plain(QStringLiteral("^(\\d+(\\.\\d*)?|\\.\\d+)$"));
  const QString t = text.trimmed();
  if (!plain.match(t).hasMatch()) return std::nullopt;
  bool ok = false;
  const double value = t.toDouble(&ok);
  if (!ok) return std::nullopt;
  return value;
}

// "₦1,234.50".
inline QString moneyText(double amount) {
  static const QLocale locale(QLocale::English, QLocale::UnitedStates);
  return QStringLiteral("₦") + locale.toString(amount, 'f', 2);
}
inline QString koboText(qint64 kobo) { return moneyText(double(kobo) / 100.0); }

}  // namespace naira
