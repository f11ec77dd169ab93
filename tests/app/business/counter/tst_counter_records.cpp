/*
 * Checks how counter sales, book entries and queued sales are read from maps and written back,
 * with no server, store or screen. Most tests write a document as JSON text, turn it into a
 * kit::Map with mapOf, hand that to a fromMap or fromJson and compare the fields, defaults for
 * absent keys included. Data tests feed one body from the rows of the matching _data slot. The
 * queued sale is also taken the whole way round, from struct to stored map and back.
 */
#include <QTest>

#include "app/business/counter/counter_queue.h"
#include "app/business/counter/counter_records.h"
#include "kit/errors.h"
#include "kit/json.h"
#include "support/test_main.h"

using namespace Qt::StringLiterals;

namespace counter_records_tests {
// QByteArray copies the text up to its terminating zero, so the pointer need only live for this
// call. That lets the data tests pass a temporary made by toUtf8().
kit::Map mapOf(const char *json) { return kit::json::decode(QByteArray(json)).toMap(); }
}  // namespace counter_records_tests

using counter_records_tests::mapOf;

class CounterRecordsTest : public QObject {
  Q_OBJECT
 private slots:
  void aBareSaleTakesItsDefaults() {
    // The input mixes good and bad parts on purpose: a line that is plain text, a time that cannot
    // be read and a static account with only a backup number. None of them may fail the parse.
    const CounterSale s = CounterSale::fromMap(u"s1"_s, mapOf(R"({"amountKobo": 5000, "lines": ["x", {"priceKobo": 250}],
      "createdAt": "not a time", "paidAt": "2026-12-17T22:30:00.000Z", "staticAccount": {"backupAccountNumber": "1"}})"));
    // No payable amount is stored, so it falls back to amountKobo, 5000. With neither key, as for
    // s2 below, it is 0.
    QCOMPARE(s.payableKobo, 5000);
    QCOMPARE(s.kind, u"sale"_s);
    QCOMPARE(s.paymentMethod, u"transfer"_s);
    QCOMPARE(s.methodLabel(), u"Bank transfer (counter)"_s);
    // Of the two entries only the map becomes a line; the text "x" is dropped.
    QCOMPARE(s.lines.size(), 1);
    QCOMPARE(s.lines.first().name, u"Item"_s);
    QCOMPARE(s.lines.first().quantity, 1);
    // A line without an item id is sent by name and price, and its absent quantity counts as 1.
    QCOMPARE(s.lines.first().toRequest(), (kit::Map{{u"name"_s, u"Item"_s}, {u"priceKobo"_s, 250}, {u"quantity"_s, 1}}));
    QVERIFY(!s.createdAt.has_value());
    QCOMPARE(s.paidAt->toUTC(), QDateTime(QDate(2026, 12, 17), QTime(22, 30), Qt::UTC));
    QVERIFY(!s.hasStaticAccount());
    QCOMPARE(CounterSale::fromMap(u"s2"_s, {}).payableKobo, 0);
    // A stored zero quantity stays zero; a product line goes by its id.
    const CounterLine product = CounterLine::fromMap(mapOf(R"({"itemId": "i1", "name": "Malt", "priceKobo": 500, "quantity": 0})"));
    QCOMPARE(product.quantity, 0);
    // product is const, so withQuantity gives back a separate line. Its request leaves out name
    // and price because the id is there.
    QCOMPARE(product.withQuantity(3).toRequest(), (kit::Map{{u"itemId"_s, u"i1"_s}, {u"quantity"_s, 3}}));
  }

  void cardGettersAndMethodLabels_data() {
    QTest::addColumn<QString>("json");
    QTest::addColumn<bool>("approved");
    QTest::addColumn<bool>("declined");
    QTest::addColumn<QString>("label");
    // Approved and declined are worked out separately: the status word approves while code 05
    // declines, so both are true here. Code that must pick one has to decide which to ask first.
    QTest::newRow("05 but approved") << R"({"paymentMethod":"card","cardResult":{"statusCode":"05","status":"approved"}})" << true << true << "Card (counter)";
    QTest::newRow("00") << R"({"paymentMethod":"card","cardResult":{"statusCode":"00"}})" << true << false << "Card (counter)";
    QTest::newRow("cancelled") << R"({"paymentMethod":"card","cardResult":{"status":"cancelled"}})" << false << true << "Card (counter)";
    QTest::newRow("cash") << R"({"paymentMethod":"cash"})" << false << false << "Cash (counter)";
    // A credit sale takes its label from settledPaidBy, not from paymentMethod; a way that is not
    // known reads as cash, as the next row shows.
    QTest::newRow("booked by card") << R"({"paymentMethod":"credit","settledPaidBy":"pos_card"})" << false << false << "Card (booked sale)";
    QTest::newRow("booked, unknown") << R"({"paymentMethod":"credit","settledPaidBy":"barter"})" << false << false << "Cash (booked sale)";
    QTest::newRow("booked to account") << R"({"paymentMethod":"credit","settledPaidBy":"talvik_account"})" << false << false << "Talvik account (booked sale)";
  }
  void cardGettersAndMethodLabels() {
    QFETCH(QString, json);
    QFETCH(bool, approved);
    QFETCH(bool, declined);
    QFETCH(QString, label);
    const CounterSale s = CounterSale::fromMap(u"s"_s, mapOf(json.toUtf8().constData()));
    QCOMPARE(s.cardApproved(), approved);
    QCOMPARE(s.cardDeclined(), declined);
    QCOMPARE(s.methodLabel(), label);
  }

  void aValueOfTheWrongTypeFailsTheParse_data() {
    QTest::addColumn<QString>("json");
    // A stray entry inside lines is skipped, but a known key holding the wrong type throws
    // FormatError instead of taking a default.
    QTest::newRow("amount as text") << R"({"amountKobo": "5000"})";
    QTest::newRow("lines as a map") << R"({"lines": {"a": 1}})";
    QTest::newRow("account as text") << R"({"account": "0123456789"})";
    QTest::newRow("name as a list") << R"({"businessName": ["a"]})";
  }
  void aValueOfTheWrongTypeFailsTheParse() {
    QFETCH(QString, json);
    QVERIFY_THROWS_EXCEPTION(kit::FormatError, CounterSale::fromMap(u"s"_s, mapOf(json.toUtf8().constData())));
  }

  void aBookEntryKeepsItsIdAndLines() {
    const BookEntry e = BookEntry::fromMap(u"sale9"_s, mapOf(R"({"customerName": "Bisi", "amountKobo": 1200,
      "lines": [{"name": "Bread", "priceKobo": 600, "quantity": 2}, 3]})"));
    QCOMPARE(e.saleId, u"sale9"_s);
    QCOMPARE(e.lines.size(), 1);
    // Summed from the lines, 600 x 2 = 1200; the stray 3 adds nothing.
    QCOMPARE(CounterLine::totalOf(e.lines), 1200);
    QVERIFY(!e.createdAt);
  }

  // The stored form keeps every key; the request form only what the server needs.
  void aQueuedSaleStoresEverythingAndSendsWhatItHas() {
    QueuedSale s;
    s.clientSaleId = u"abc_1"_s;
    s.businessId = u"biz"_s;
    s.lines = {CounterLine{u""_s, u"Bread"_s, 600, 2}};
    // Held in local time so that the check on the stored text below proves the change to UTC.
    s.soldAt = QDateTime(QDate(2026, 12, 17), QTime(23, 30), Qt::UTC).toLocalTime();
    s.actorUid = u"u1"_s;
    const kit::Map stored = s.toJson();
    // None of these four was set on s, yet each is stored as an empty text.
    for (const char *key : {"customerName", "customerPhone", "customerUid", "note"})
      QCOMPARE(stored.value(QString::fromLatin1(key)), kit::Value(u""_s));
    QCOMPARE(stored.value(u"soldAt"_s).asString(), u"2026-12-17T23:30:00.000Z"_s);
    const kit::Map request = s.toRequest();
    // The compare is ordered, and the order is not alphabetical. The empty customer fields and
    // note must be absent.
    QCOMPARE(request.keys(), (QStringList{u"businessId"_s, u"payment"_s, u"clientSaleId"_s, u"soldAt"_s, u"lines"_s, u"actorUid"_s}));
    const QueuedSale back = QueuedSale::fromJson(stored);
    QCOMPARE(back.lines, s.lines);
    // QDateTime compares instants, so the zone the time is read back in does not matter.
    QCOMPARE(back.soldAt, s.soldAt);
    QCOMPARE(back.amountKobo(), 1200);
    // Without `soldAt` or `payment`: the time of reading, a cash sale.
    const QDateTime before = QDateTime::currentDateTime();
    const QueuedSale bare = QueuedSale::fromJson(mapOf(R"({"clientSaleId": "x"})"));
    QCOMPARE(bare.payment, u"cash"_s);
    // The second of slack allows for a reading time cut to whole seconds.
    QVERIFY(bare.soldAt >= before.addSecs(-1));
  }
};

// The class with Q_OBJECT lives in a .cpp, so its moc file has to be included after it, as the
// last line does.
TALVIK_TEST(CounterRecordsTest)
#include "tst_counter_records.moc"
