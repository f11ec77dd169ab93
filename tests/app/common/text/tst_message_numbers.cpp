/*
 * Checks which phone and account numbers are found in a message and where they stand. Each row
 * pairs a text with a one-line summary of the expected matches, and the helper writes the finder's
 * result in the same form, so kind, digits, position, order and count are compared at once.
 */
#include <QTest>

#include "app/chat/message_numbers.h"
#include "support/test_main.h"

namespace {

// "phone:08031234567@5-18 account:..." for every number found.
QString describeNumbers(const QString &text) {
  QStringList parts;
  for (const MessageNumber &n : findMessageNumbers(text))
    parts << QStringLiteral("%1:%2@%3-%4")
                 .arg(n.kind == MessageNumberKind::phone ? QStringLiteral("phone") : QStringLiteral("account"), n.digits)
                 .arg(n.start)
                 .arg(n.end);
  // No matches give an empty string, which is what the rows for rejected texts expect.
  return parts.join(u' ');
}

}  // namespace

class MessageNumbersTest : public QObject {
  Q_OBJECT
 private slots:
  void found_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("found");
    // The end is one past the last character: the number starts at 5 and spans 13 characters,
    // blanks included, so it ends at 18.
    QTest::newRow("spaced phone mid-sentence") << "Call 0803 123 4567 now" << "phone:08031234567@5-18";
    QTest::newRow("country code with blanks") << "+234 803 123 4567" << "phone:+2348031234567@0-17";
    QTest::newRow("account then full stop") << "Pay 0123456789." << "account:0123456789@4-14";
    QTest::newRow("hyphenated account") << "012-345-6789" << "account:0123456789@0-12";
    QTest::newRow("country code without plus") << "2348031234567" << "";
    QTest::newRow("ten digits from 06") << "0612345678" << "account:0612345678@0-10";
    QTest::newRow("eleven digits from 06") << "06123456789" << "";
    QTest::newRow("blank next to hyphen") << "0803 -123 4567" << "";
    QTest::newRow("after an underscore") << "_0123456789" << "";
    QTest::newRow("before a letter") << "0123456789a" << "";
    QTest::newRow("after a plus") << "++0123456789" << "";
    QTest::newRow("nineteen digits") << "1234567890123456789" << "";
    QTest::newRow("two accounts") << "0123456789 9876543210" << "account:0123456789@0-10 account:9876543210@11-21";
    // The extra digits spoil the whole match; the phone number is not reported without them.
    QTest::newRow("phone then more digits") << "08031234567 12" << "";
    QTest::newRow("other country code") << "+447911123456" << "";
  }
  void found() {
    QFETCH(QString, text);
    QFETCH(QString, found);
    QCOMPARE(describeNumbers(text), found);
  }
};

TALVIK_TEST(MessageNumbersTest)
#include "tst_message_numbers.moc"
