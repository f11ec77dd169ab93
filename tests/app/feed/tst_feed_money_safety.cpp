#include <QTest>

#include "app/feed/feed_money_safety.h"
#include "support/test_main.h"

class FeedMoneySafetyTest : public QObject {
  Q_OBJECT
 private slots:
  void detects_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("caution");
    QTest::newRow("send me on opay") << "Send me 0123456789 on Opay" << true;
    QTest::newRow("digits with single blanks") << "Pay to my account 0123 456 789 0" << true;
    QTest::newRow("no cue") << "Call me on 08031234567" << false;
    QTest::newRow("nine digits") << "Account 012345678" << false;
    QTest::newRow("blank and hyphen break the run") << "Bank 01234 - 56789" << false;
    QTest::newRow("cue glued to a letter") << "I love banking 0123456789" << false;
    QTest::newRow("cue before an apostrophe") << "bank's 0123456789" << true;
    QTest::newRow("gtbank") << "GTBank: 0123456789" << true;
    QTest::newRow("own site link") << "transfer https://talvik.app/post/012345678901234" << false;
    QTest::newRow("other site link") << "transfer https://other.ng/post/012345678901234" << true;
    QTest::newRow("certificate number") << "bank TCAB-2024-123456" << false;
    QTest::newRow("run across a line break") << "account 01234\n56789" << true;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("blanks") << "   " << false;
  }
  void detects() {
    QFETCH(QString, text);
    QFETCH(bool, caution);
    QCOMPARE(FeedMoneySafety::looksLikeOffPlatformPayment(text), caution);
  }
};

TALVIK_TEST(FeedMoneySafetyTest)
#include "tst_feed_money_safety.moc"
