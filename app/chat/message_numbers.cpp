/*
 * Scans a text once for digit runs, then decides on the digits alone, with separators removed,
 * whether each run is a phone number, an account number or nothing.
 */
#include "app/chat/message_numbers.h"

#include <QRegularExpression>

QList<MessageNumber> findMessageNumbers(const QString &text) {
  // A digit, 8 to 16 digits, blanks or dashes, and a final digit, standing apart from words.
  static const QRegularExpression candidate(QStringLiteral(R"((?<![\w+])\+?[0-9][0-9 \-]{8,16}[0-9](?!\w))"));
  static const QRegularExpression doubledSeparator(QStringLiteral("[ \\-]{2}"));
  static const QRegularExpression localPhone(QStringLiteral("^0[789][01][0-9]{8}$"));
  static const QRegularExpression intlPhone(QStringLiteral("^\\+234[789][01][0-9]{8}$"));
  static const QRegularExpression account(QStringLiteral("^[0-9]{10}$"));
  QList<MessageNumber> numbers;
  auto it = candidate.globalMatch(text);
  while (it.hasNext()) {
    const auto match = it.next();
    const QString written = match.captured();
    // Two separators in a row drop the whole candidate, so "0801--2345678" gives nothing.
    if (written.contains(doubledSeparator)) continue;
    QString digits = written;
    digits.remove(QLatin1Char(' ')).remove(QLatin1Char('-'));
    // "0801 234 5678" spans 13 characters from start to end, while digits holds the 11 of
    // "08012345678". The kind stays phone unless the account test below changes it.
    MessageNumber number{match.capturedStart(), match.capturedEnd(), MessageNumberKind::phone, digits};
    if (localPhone.match(digits).hasMatch() || intlPhone.match(digits).hasMatch()) {
      numbers << number;
    } else if (account.match(digits).hasMatch()) {
      number.kind = MessageNumberKind::account;
      numbers << number;
    }
  }
  return numbers;
}
