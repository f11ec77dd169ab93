/*
 * Formats kobo by splitting off the naira.
 */
#pragma once
// Prices as readers see them: "₦2,500" for whole naira, "₦1,234.50" with kobo.

#include <QLocale>
#include <QString>

#include <cstdlib>

inline QString formatKobo(qint64 kobo) {
  static const QLocale us(QLocale::English, QLocale::UnitedStates);
  // Division truncates towards zero, so -50 gives a whole of 0; the sign comes from `kobo` itself,
  // giving "₦-0.50".
  const qint64 whole = kobo / 100, rest = std::llabs(kobo % 100);
  const QString sign = kobo < 0 ? QStringLiteral("-") : QString();
  QString text = QStringLiteral("₦") + sign + us.toString(std::llabs(whole));
  if (rest != 0) text += QLatin1Char('.') + QString::number(rest).rightJustified(2, QLatin1Char('0'));
  return text;
}
