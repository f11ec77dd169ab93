/*
 * Checks kit's Value, Map and List, and Timestamp: insertion order, independent copies,
 * conversions and equality. Tolerant readers turn any kind in the table into a result, falling
 * back to an empty or zero value, while the strict ones return an optional that is empty when the
 * kind does not fit.
 */
#include "kit/value.h"
#include "support/test_main.h"

#include <QTest>

using namespace kit;

class ValueTest : public QObject {
  Q_OBJECT
 private slots:
  void mapKeepsInsertionOrderAndPlace() {
    Map m{{"b", 1}, {"a", 2}};
    m["c"] = 3;
    m["b"] = 9;  // replacing keeps the place
    QCOMPARE(m.keys(), (QStringList{"b", "a", "c"}));
    QCOMPARE(m["b"].toInt(), 9);
    QVERIFY(m.remove("a"));
    QCOMPARE(m.keys(), (QStringList{"b", "c"}));
    // Large maps switch to an index; order and lookups must hold across inserts and removals.
    Map big;
    // Keys run down while values run up: key "39" holds 0 and key "0" holds 39.
    for (int i = 0; i < 40; ++i) big.insert(QString::number(39 - i), i);
    QCOMPARE(big.keys().first(), QStringLiteral("39"));
    QCOMPARE(big["0"].toInt(), 39);
    big.remove("20");
    QVERIFY(!big.contains("20"));
    // "19" was inserted right after the removed "20", so its position moved by one. A lookup still
    // using the old position would miss its value, 39 - 19 = 20.
    QCOMPARE(big["19"].toInt(), 20);
    big["new"] = 1;
    QCOMPARE(big.keys().last(), QStringLiteral("new"));
    QCOMPARE(big["new"].toInt(), 1);
  }

  void copiesAreIndependent() {
    Value a = Map{{"list", List{1, 2}}};
    Value b = a;
    // The change goes through references two levels deep, so a copy that shared the inner list
    // would show three entries in a as well.
    b.mapRef()["list"].listRef().push_back(3);
    QCOMPARE(a["list"].toList().size(), size_t(2));
    QCOMPARE(b["list"].toList().size(), size_t(3));
  }

  void tolerantReaders_data() {
    QTest::addColumn<Value>("value");
    QTest::addColumn<QString>("asString");
    QTest::addColumn<qint64>("asInt");
    QTest::addColumn<double>("asDouble");
    QTest::addColumn<bool>("asBool");
    QTest::newRow("null") << Value() << "" << qint64(0) << 0.0 << false;
    QTest::newRow("int") << Value(42) << "42" << qint64(42) << 42.0 << true;
    QTest::newRow("double") << Value(2.5) << "2.5" << qint64(2) << 2.5 << true;
    // The text keeps ".0", so an integral double stays distinguishable from an int.
    QTest::newRow("integral double") << Value(100.0) << "100.0" << qint64(100) << 100.0 << true;
    // Number parsing ignores the surrounding spaces, but asString returns them untouched.
    QTest::newRow("numeric string") << Value(" 12 ") << " 12 " << qint64(12) << 12.0 << false;
    QTest::newRow("bool string") << Value("true") << "true" << qint64(0) << 0.0 << true;
    QTest::newRow("text") << Value("abc") << "abc" << qint64(0) << 0.0 << false;
    QTest::newRow("map") << Value(Map{{"a", 1}}) << "" << qint64(0) << 0.0 << false;
    QTest::newRow("nan") << Value(std::nan("")) << "NaN" << qint64(0) << double(std::nan("")) << true;
  }
  void tolerantReaders() {
    QFETCH(Value, value);
    QFETCH(QString, asString);
    QFETCH(qint64, asInt);
    QFETCH(double, asDouble);
    QFETCH(bool, asBool);
    QCOMPARE(value.asString(), asString);
    QCOMPARE(value.asInt(), asInt);
    // NaN is not equal to itself under ==, so it is tested by kind.
    if (std::isnan(asDouble))
      QVERIFY(std::isnan(value.asDouble()));
    else
      QCOMPARE(value.asDouble(), asDouble);
    QCOMPARE(value.asBool(), asBool);
  }

  void strictReaders() {
    QVERIFY(!Value("5").optInt());
    // A double is accepted as an integer here because it has no fraction; the string "5" is not
    // converted.
    QCOMPARE(*Value(5.0).optInt(), qint64(5));
    QVERIFY(!Value(1).optString());
    QVERIFY(!Value(1).optBool());
    QCOMPARE(*Value(false).optBool(), false);
  }

  void equalityTreatsIntAndDoubleAsNumbers() {
    QVERIFY(Value(1) == Value(1.0));
    QVERIFY(!(Value(1) == Value("1")));
    // Maps compare without regard to order, lists with it, and the int/double rule applies to
    // nested values too.
    QVERIFY(Value(Map{{"a", 1}, {"b", 2}}) == Value(Map{{"b", 2}, {"a", 1.0}}));
    QVERIFY(!(Value(List{1, 2}) == Value(List{2, 1})));
    QVERIFY(Value(1).isInt() && Value(1.0).isDouble());
  }

  void timestamps() {
    // Nanoseconds stay non-negative, so -1 ms is stored as second -1 plus 999,000,000 ns.
    const auto t = Timestamp::fromMillis(-1);
    QCOMPARE(t.seconds, qint64(-1));
    QCOMPARE(t.nanoseconds, 999'000'000);
    QCOMPARE(t.toMillis(), qint64(-1));
    const auto parsed = Value("2026-01-02T03:04:05.006Z").asTimestamp();
    QVERIFY(parsed);
    QCOMPARE(parsed->toMillis(), QDateTime::fromString("2026-01-02T03:04:05.006Z", Qt::ISODateWithMs).toMSecsSinceEpoch());
    QVERIFY(!Value("yesterday").asTimestamp());
  }
};

TALVIK_TEST(ValueTest)
#include "tst_value.moc"
