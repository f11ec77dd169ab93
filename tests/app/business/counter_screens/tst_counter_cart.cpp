// The cart's rules: typed amounts, one more of the same product, the 999 stop, holding and restoring,
// and the id a recorded sale carries.

#include <QRegularExpression>
#include <QSet>
#include <QTest>

#include "app/business/counter/counter_cart.h"
#include "support/test_main.h"

using namespace Qt::StringLiterals;

namespace {

// Every product costs 10000 kobo and takes its id as its name, so a total in the tests can be
// worked out by hand.
CounterLine cartProduct(const QString &id, qint64 quantity = 1) {
  CounterLine l;
  l.itemId = id;
  l.name = id;
  l.priceKobo = 10000;
  l.quantity = quantity;
  return l;
}

// A typed amount is a line with no itemId; its quantity stays at the default.
CounterLine cartTyped(const QString &name, qint64 kobo) {
  CounterLine l;
  l.name = name;
  l.priceKobo = kobo;
  return l;
}

}  // namespace

class TestCounterCart : public QObject {
  Q_OBJECT
 private slots:
  void typedAmounts_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<qint64>("kobo");
    QTest::newRow("commas and kobo") << u"2,500.75"_s << qint64(250075);
    QTest::newRow("trimmed") << u"  5000 "_s << qint64(500000);
    // 0.005 naira is half a kobo, which becomes 1 kobo and not 0.
    QTest::newRow("half kobo rounds away") << u"0.005"_s << qint64(1);
    QTest::newRow("exponent") << u"1e3"_s << qint64(100000);
    QTest::newRow("zero") << u"0"_s << qint64(0);
    // Zero is also the answer for text that is no amount, so a caller can't tell "0" from "abc" by
    // the result.
    QTest::newRow("negative") << u"-5"_s << qint64(0);
    QTest::newRow("letters") << u"abc"_s << qint64(0);
    QTest::newRow("inner space") << u"1 500"_s << qint64(0);
    QTest::newRow("naira sign") << u"₦500"_s << qint64(0);
    QTest::newRow("empty") << QString() << qint64(0);
    QTest::newRow("infinite") << u"1e400"_s << qint64(0);
  }
  void typedAmounts() {
    QFETCH(QString, typed);
    QFETCH(qint64, kobo);
    QCOMPARE(CounterCart::koboOf(typed), kobo);
  }

  void sameProductAddsUpAndTypedAmountsStayApart() {
    CounterCart cart;
    cart.add(cartProduct(u"rice"_s));
    cart.add(cartProduct(u"rice"_s, 5));  // the new line's own quantity is not used
    cart.add(cartTyped(u"Sale"_s, 500));
    cart.add(cartTyped(u"Sale"_s, 500));
    // The two rice adds share one line, while the typed ones stay two although name and price are
    // equal: 2 x 10000 + 500 + 500 = 21000.
    QCOMPARE(cart.lines().size(), 3);
    QCOMPARE(cart.lines()[0].quantity, 2);
    QCOMPARE(cart.totalKobo(), 21000);
  }

  void stepsStopAt999ButAddsDoNot() {
    CounterCart cart;
    // The quantity handed to add counts when the line is new, which is how the cart reaches 999 in
    // one call.
    cart.add(cartProduct(u"rice"_s, 999));
    cart.step(0, +1);
    QCOMPARE(cart.lines()[0].quantity, 999);
    cart.add(cartProduct(u"rice"_s));
    QCOMPARE(cart.lines()[0].quantity, 1000);
    cart.add(cartProduct(u"oil"_s));
    // Oil stands at 1, so one step down removes its line instead of leaving it at zero.
    cart.step(1, -1);
    QCOMPARE(cart.lines().size(), 1);
  }

  void holdAndRestoreSwapCarts() {
    CounterCart cart;
    const QDateTime nine(QDate(2026, 12, 18), QTime(9, 5));
    cart.hold(nine);
    QVERIFY(cart.held().isEmpty());  // an empty cart is not parked
    cart.add(cartProduct(u"rice"_s));
    cart.hold(nine);
    QVERIFY(cart.isEmpty());
    cart.add(cartProduct(u"oil"_s));
    // The time given stamps the cart being parked, not the one coming back: 9:05 plus 600 seconds
    // is 09:15. Rice leaves the held list as oil enters it, so its size stays 1.
    cart.restore(0, nine.addSecs(600));
    QCOMPARE(cart.lines().first().itemId, u"rice"_s);
    QCOMPARE(cart.held().size(), 1);
    QCOMPARE(cart.held()[0].clock, u"09:15"_s);
    QCOMPARE(cart.held()[0].lines.first().itemId, u"oil"_s);
  }

  // Ids the server takes (letters and digits), never the same twice in a burst.
  void clientSaleIdsAreRandom() {
    QSet<QString> seen;
    // So many ids in one burst would collide if they came from the clock alone; the set drops
    // repeats, so its size shows them.
    for (int i = 0; i < 500; ++i) {
      const QString id = CounterCart::newClientSaleId();
      QVERIFY2(QRegularExpression(u"^[A-Za-z0-9]{22}$"_s).match(id).hasMatch(), qPrintable(id));
      seen.insert(id);
    }
    QCOMPARE(seen.size(), 500);
  }
};

TALVIK_TEST(TestCounterCart)
#include "tst_counter_cart.moc"
