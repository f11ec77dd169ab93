/*
 * Turns stored maps into product records, records into request bodies and raw replies into success
 * or an exception, all in memory without a cloud or a session. Slots whose names end in _data fill
 * a table, and Qt runs the slot of the matching name once for each row. The slots share no state,
 * so they can run in any order. Grouping and reply reading are called on ProductService without an
 * instance.
 */
#include <QTest>

#include "app/business/product_records.h"
#include "app/business/product_service.h"
#include "kit/errors.h"
#include "support/test_main.h"

using namespace Qt::StringLiterals;

class ProductRecordsTest : public QObject {
  Q_OBJECT
 private slots:
  void storedValuesReadTolerantly() {
    // Each odd value has its own fallback. The empty itemId gives way to the document id, 2.9 is
    // cut to 2, and the text "false" is not a boolean, so the item stays available. "Service" with
    // a capital is not a known kind and reads as "good". Of the barcodes, the empty text and the
    // null are dropped and the number 123 becomes text.
    const ProductItem p = ProductItem::fromMap(u"doc1"_s, kit::Map{{"itemId", ""},
                                                                   {"packOf", 2.9},
                                                                   {"available", "false"},
                                                                   {"kind", "Service"},
                                                                   {"barcodes", kit::List{"", kit::Value(), 123}},
                                                                   {"priceKobo", 1999.9}});
    QCOMPARE(p.itemId, u"doc1"_s);
    QCOMPARE(p.packOf, 2);
    QVERIFY(p.available);
    QCOMPARE(p.kind, u"good"_s);
    QCOMPARE(p.barcodes, QStringList{u"123"_s});
    QCOMPARE(p.priceKobo, 1999);
    // The map has no low-stock level, so the default of 5 applies; the stock label rows below rely
    // on it too.
    QCOMPARE(p.lowStockAt, 5);
    // The pack size is held between 1 and 10000: 0 is raised to 1, and 20000 is lowered to 10000.
    QCOMPARE(ProductItem::fromMap(u"d"_s, {{"packOf", 0}}).packOf, 1);
    QCOMPARE(ProductItem::fromMap(u"d"_s, {{"packOf", 20000}}).packOf, 10000);
    QVERIFY(!ProductItem::fromMap(u"d"_s, {{"available", false}}).available);
    // The second argument is a fallback id for a map that carries none; without it the id stays
    // empty.
    QCOMPARE(ProductCategory::fromMap({{"name", "Drinks"}}, u"c9"_s).id, u"c9"_s);
    QCOMPARE(ProductCategory::fromMap({{"name", "Drinks"}}).id, QString());
  }

  // The quantities 5 and 6 lie on either side of the default low level, which itself counts as
  // low. An item that is out is low as well, so a caller that treats the two differently has to
  // ask isOut first.
  void stockLabels_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("counted");
    QTest::addColumn<qint64>("qty");
    QTest::addColumn<QString>("label");
    QTest::addColumn<bool>("low");
    QTest::addColumn<bool>("out");
    QTest::newRow("never counted") << "good" << false << qint64(0) << "" << false << false;
    QTest::newRow("a service") << "service" << true << qint64(0) << "" << false << false;
    QTest::newRow("out") << "good" << true << qint64(0) << "Out" << true << true;
    QTest::newRow("below zero") << "good" << true << qint64(-2) << "Out" << true << true;
    QTest::newRow("at the low level") << "good" << true << qint64(5) << "5 left · low" << true << false;
    QTest::newRow("above it") << "good" << true << qint64(6) << "6 left" << false << false;
  }
  void stockLabels() {
    QFETCH(QString, kind);
    QFETCH(bool, counted);
    QFETCH(qint64, qty);
    kit::Map m{{"kind", kind}, {"stockQty", qty}, {"trackStock", true}};
    // The time of the last stock update marks an item as counted. Without it, a quantity of 0 with
    // tracking on gives no label instead of "Out".
    if (counted) m.insert(u"stockUpdatedAt"_s, u"2026-01-15T10:00:00.000Z"_s);
    const ProductItem p = ProductItem::fromMap(u"x"_s, m);
    QTEST(p.stockLabel(), "label");
    QTEST(p.isLow(), "low");
    QTEST(p.isOut(), "out");
  }

  // Amounts are whole kobo, 100 to the naira: 123456789 splits into 1,234,567 naira and 89 kobo,
  // and 5 kobo needs the padding zero to read 0.05.
  void nairaIsWrittenWithKobo_data() {
    QTest::addColumn<qint64>("kobo");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << qint64(0) << u"₦0.00"_s;
    QTest::newRow("kobo only") << qint64(5) << u"₦0.05"_s;
    QTest::newRow("thousands") << qint64(250000) << u"₦2,500.00"_s;
    QTest::newRow("millions") << qint64(123456789) << u"₦1,234,567.89"_s;
  }
  void nairaIsWrittenWithKobo() {
    QFETCH(qint64, kobo);
    QTEST(ProductItem::formatNaira(kobo), "text");
  }

  // Under their headings in heading order (by id, else by name in any case), then under names of no
  // heading, then with none.
  void shelfOrder() {
    const QList<ProductCategory> headings{{u"h1"_s, u"Drinks"_s, 0}, {u"h2"_s, u"Grains"_s, 1}};
    const auto item = [](const char *name, const char *categoryId, const char *category) {
      return ProductItem::fromMap(QString::fromLatin1(name), {{"name", name}, {"categoryId", categoryId}, {"category", category}});
    };
    // Beans names a heading id that does not exist, but "GRAINS" matches Grains by name, so it
    // lands beside rice. Soap and Candles have no heading and share one group although their
    // category differs in case. Within a group the items go by name.
    const QList<ProductItem> items{item("zobo", "", ""),         item("beans", "gone", "GRAINS"), item("soap", "", "soaps"),
                                   item("malt", "h1", "Drinks"), item("Candles", "", "Soaps"),    item("rice", "h2", "Grains"),
                                   item("Apple", "", "")};
    QStringList order;
    for (const ProductItem &p : ProductService::grouped(items, headings)) order << p.name;
    QCOMPARE(order, (QStringList{"malt", "beans", "rice", "Candles", "soap", "Apple", "zobo"}));
    QStringList none;
    // Without headings, the category names alone form the groups, in alphabetical order: Drinks,
    // Grains, Soaps.
    for (const ProductItem &p : ProductService::grouped(items, {})) none << p.name;
    QCOMPARE(none.mid(0, 5), (QStringList{"malt", "beans", "rice", "Candles", "soap"}));
  }

  void stockRepliesRead() {
    // The number 7 becomes text, the two lines that are not maps are dropped, and 12.7 is cut to
    // 12. An unreadable time still yields a valid one, so views can format it without a check.
    const GoodsInReceipt r = GoodsInReceipt::fromMap({{"number", 7}, {"lines", kit::List{1, kit::Map{{"name", "Rice"}}, "x"}},
                                                     {"at", "not a time"}, {"totalCostKobo", 12.7}});
    QCOMPARE(r.number, u"7"_s);
    QCOMPARE(r.lines.size(), 1);
    QCOMPARE(r.totalCostKobo, 12);
    QVERIFY(r.at.isValid());
    // A count result is read strictly, unlike the receipt: this map raises a FormatError instead
    // of falling back to zeros.
    QVERIFY_THROWS_EXCEPTION(kit::FormatError, StockCountResult::fromMap({{"missingUnits", "3"}}));
    // No cost and a cost of zero are different things: the first leaves the key out of the body,
    // the second sends 0.
    const GoodsInLine costless{u"i"_s, u"Rice"_s, 2, true, std::nullopt};
    QVERIFY(!costless.toBody().contains(u"unitCostKobo"_s));
    QCOMPARE(GoodsInLine({u"i"_s, u"Rice"_s, 2, false, qint64(0)}).toBody().value(u"unitCostKobo"_s).asInt(), 0);
  }

  // A 200 alone is not success: the body must be an object and must not refuse. The word "format"
  // stands for a FormatError, any other text is the exact message expected, and the last row shows
  // that blanks around the JSON do no harm.
  void repliesOfTheProductCalls_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<QString>("failure");  // empty: success
    QTest::newRow("refused in words") << 200 << QByteArray(R"({"status":false,"message":"Not yours."})") << "Not yours.";
    QTest::newRow("forbidden, no body") << 403 << QByteArray() << "Talvik could not do that just now.";
    QTest::newRow("not an object") << 200 << QByteArray("[1]") << "Talvik could not do that just now.";
    QTest::newRow("broken JSON") << 200 << QByteArray("{\"status\":") << "format";
    QTest::newRow("good") << 200 << QByteArray(R"( {"status":true} )") << "";
  }
  void repliesOfTheProductCalls() {
    QFETCH(int, status);
    QFETCH(QByteArray, raw);
    QFETCH(QString, failure);
    try {
      ProductService::readReply(status, raw);
      // Reached only when readReply did not throw, so a row that expects a failure fails here.
      QVERIFY(failure.isEmpty());
    } catch (const kit::FormatError &) {
      // Caught ahead of the general handler, so the type is checked and the parser's own wording
      // is not.
      QCOMPARE(failure, u"format"_s);
    } catch (const std::exception &e) {
      QCOMPARE(QString::fromUtf8(e.what()), failure);
    }
  }

  void aNewProductSendsOnlyWhatItHas() {
    ProductUpsert p;
    p.name = u"Rice"_s;
    p.priceKobo = 100;
    // The whole key list is compared, order included. The cost and the stock tracking were not
    // set, so they must not appear, while plain fields such as the description are sent even when
    // left alone.
    QCOMPARE(p.toBody().keys(), (QStringList{"name", "priceKobo", "description", "categoryId", "category", "available", "kind",
                                             "unit", "packOf", "packName", "sku", "barcodes"}));
  }
};

TALVIK_TEST(ProductRecordsTest)
#include "tst_product_records.moc"
