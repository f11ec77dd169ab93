// The shelf's PDFs read back as a shop would: labels printed and scanned (rendered by poppler, their
// Code 128 read by zxing-cpp), and the goods-in note's text and page.
#include <QFile>
#include <QTest>

#include "app/business/products/label_sheet.h"
#include "app/business/products/stock_pdf.h"
#include "kit/errors.h"
#include "support/pdf_reading.h"
#include "support/test_main.h"

using namespace Qt::StringLiterals;
using talvik::test::pdfPageCount;
using talvik::test::pdfPageSize;
using talvik::test::pdfText;
using talvik::test::readCode128;
using talvik::test::renderPdfPages;

namespace shelf_document_tests {

// Points in a centimetre: 72 points to the inch and 2.54 cm to the inch give about 28.35. PDF
// sizes are in points, while the layout below is written in centimetres.
constexpr double cmPt = 72.0 / 2.54;

ProductItem labelled(const QString &name, qint64 kobo, const QString &sku, const QString &unit = {}) {
  ProductItem p;
  // A product without a code takes its name as id, so every product made here has an id and the
  // sku alone decides whether it gets a label.
  p.itemId = sku.isEmpty() ? name : sku;
  p.name = name;
  p.priceKobo = kobo;
  p.sku = sku;
  p.unit = unit;
  return p;
}

GoodsInReceipt receiptOf(const kit::Map &m) { return GoodsInReceipt::fromMap(m); }

// TALVIK_LOOK_SHOTS=<folder> keeps the documents there, to look at.
void keepToLook(const QByteArray &pdf, const QString &name) {
  // Unset and empty both mean that nothing is kept. QFile makes no folders, so with a folder that
  // does not exist the document is quietly not kept and the test goes on.
  const QString folder = qEnvironmentVariable("TALVIK_LOOK_SHOTS");
  if (folder.isEmpty()) return;
  QFile f(folder + u'/' + name);
  if (f.open(QIODevice::WriteOnly)) f.write(pdf);
}

}  // namespace shelf_document_tests

using namespace shelf_document_tests;

class ShelfDocumentsTest : public QObject {
  Q_OBJECT
 private slots:
  // 25 labels: a full sheet, then one label top left of a second; each cell's code reads back as given.
  void labelsOnASheetScanBackInTheirCells() {
    QList<ProductItem> products;
    // The codes run from TV-1000 to TV-1024, so the number a cell scans to tells which product
    // landed in it.
    for (int i = 0; i < 25; ++i) products << labelled(u"Item %1"_s.arg(i), 10000 + i, u"TV-%1"_s.arg(1000 + i));
    // The product without a code sits fourth on purpose. If it took up a cell, TV-1003 and all
    // after it would move on by one and the scans below would not match. Its barcode must not be
    // used in place of a code.
    products.insert(3, labelled(u"No code, barcodes only"_s, 500, {}));
    products[3].barcodes = {u"5449000000996"_s};
    const QByteArray pdf = kit::test::await(buildLabelSheetPdf(products, ReceiptPageFormat::a4(), u"Mama's Shop"_s));
    keepToLook(pdf, u"labels-sheet.pdf"_s);
    // A sheet holds 8 rows of 3, so 24 labels fill the first and the 25th starts the second.
    QCOMPARE(pdfPageCount(pdf), 2);
    const QList<QImage> pages = renderPdfPages(pdf, 200);
    QCOMPARE(pages.size(), 2);
    const double width = ReceiptPageFormat::a4().widthPt;
    // Cells fill row by row: label 13 is in row 13 / 3 = 4, column 13 % 3 = 1, both counted from
    // 0. The picks cover the whole first row, places after the skipped product and, with 23, the
    // last cell. The 200 must match the resolution the pages were rendered at.
    for (int i : {0, 1, 2, 5, 13, 23}) {
      QCOMPARE(readCode128(pages[0], talvik::test::labelSheetCell(i / 3, i % 3, width, 200)), u"TV-%1"_s.arg(1000 + i));
    }
    QCOMPARE(readCode128(pages[1], talvik::test::labelSheetCell(0, 0, width, 200)), u"TV-1024"_s);
    // The cell beside the last label is blank, so the rest of the second sheet is not filled up
    // with repeats.
    QVERIFY(readCode128(pages[1], talvik::test::labelSheetCell(0, 1, width, 200)).isEmpty());
    const QString text = pdfText(pdf);
    QVERIFY(!text.contains(u"5449000000996"_s));
    QVERIFY(!text.contains(u"No code"_s));
    QVERIFY(text.contains(u"Mama's Shop"_s));
  }

  // On the roll every label is as wide as the paper, one below the other, and the page as long as they are.
  void labelsOnARollScanBackInOrder() {
    // A short name with a unit and a name far too long for a label, to check both forms of the
    // price and where the name is cut.
    const QList<ProductItem> products{labelled(u"Coke 50cl"_s, 25000, u"TV-COKE"_s, u"bottle"_s),
                                      labelled(u"Rice 5kg, long grain, parboiled, from the Kebbi fields, in the bag with the blue "
                                                 u"stripe, as the wholesaler sells it at the depot every two lines of a label"_s,
                                               1250000, u"TV-RICE-5KG"_s)};
    const QByteArray pdf = kit::test::await(buildLabelSheetPdf(products, ReceiptPageFormat::posRoll(), {}));
    keepToLook(pdf, u"labels-roll.pdf"_s);
    QCOMPARE(pdfPageCount(pdf), 1);
    const QSizeF page = pdfPageSize(pdf);
    QCOMPARE(qRound(page.width()), qRound(ReceiptPageFormat::posRoll().widthPt));
    // The height follows from the count: 0.4 cm on top, two labels at 3.7 cm each and 0.8 cm at
    // the end make 8.6 cm, about 244 points. Both sides are rounded, so a fraction of a point does
    // not matter.
    QCOMPARE(qRound(page.height()), qRound((0.4 + 2 * 3.7 + 0.8) * cmPt));
    const QList<QImage> pages = renderPdfPages(pdf, 300);
    // Where label i lies on the rendered page, in pixels. At 300 dots an inch a point is about
    // 4.17 pixels, so label 1 starts at 0.4 + 3.7 = 4.1 cm, near pixel 484. A label is 3.4 cm
    // high, leaving 0.3 cm before the next.
    const auto rollLabel = [](int i) {
      const double scale = 300 / 72.0;
      return QRectF(0, (0.4 + i * 3.7) * cmPt * scale, ReceiptPageFormat::posRoll().widthPt * scale, 3.4 * cmPt * scale).toRect();
    };
    QCOMPARE(readCode128(pages.value(0), rollLabel(0)), u"TV-COKE"_s);
    QCOMPARE(readCode128(pages.value(0), rollLabel(1)), u"TV-RICE-5KG"_s);
    const QString text = pdfText(pdf);
    // Prices are held in kobo, 100 to the naira, so 25000 prints as ₦250.00. The unit follows
    // after a slash; the rice has no unit and so must have no slash either.
    QVERIFY2(text.contains(u"₦250.00 / bottle"_s), qPrintable(text));
    QVERIFY(text.contains(u"₦12,500.00"_s) && !text.contains(u"₦12,500.00 /"_s));
    QVERIFY(!text.contains(u"two lines of a label"_s));  // cut after the second line
  }

  void withoutCodesThereIsNothingToLabel() {
    const QList<ProductItem> none{labelled(u"Loose sugar"_s, 100, {})};
    const QByteArray sheet = kit::test::await(buildLabelSheetPdf(none, ReceiptPageFormat::a4(), u"Shop"_s));
    // With nothing to label the A4 sheet is still one page, with a sentence that says so, while
    // the roll carries no text at all.
    QCOMPARE(pdfPageCount(sheet), 1);
    QVERIFY(pdfText(sheet).contains(u"No items with a code to label yet."_s));
    const QByteArray roll = kit::test::await(buildLabelSheetPdf(none, ReceiptPageFormat::posRoll(), u"Shop"_s));
    QCOMPARE(pdfText(roll).trimmed(), QString());
  }

  // A code the symbology cannot carry makes no document; the failure is what the share sheet shows.
  void aCodeThatCannotBeDrawnFailsTheSheet() {
    // The encoder itself refuses the text, and the same error must come out of the task that
    // builds the sheet, instead of a PDF with a label missing.
    QVERIFY_THROWS_EXCEPTION(kit::UserError, code128Modules(u"日本"_s));
    QVERIFY_THROWS_EXCEPTION(kit::UserError,
                             kit::test::await(buildLabelSheetPdf({labelled(u"Tea"_s, 100, u"茶"_s)}, ReceiptPageFormat::a4(), {})));
    // Start code B, the data, the check symbol and the stop: 11 modules each, 13 for the stop.
    QCOMPARE(code128Modules(u"AB"_s).size(), size_t(11 * 4 + 13));
  }

  void goodsInNoteLines_data() {
    // The four cells are the name, the quantity with its packs, the cost of one unit and the cost
    // of the line.
    QTest::addColumn<kit::Map>("line");
    QTest::addColumn<QStringList>("cells");
    // 15000 kobo is N150.00, and 24 of them make 360000 kobo, N3,600.00. The packs in brackets
    // come on top of the unit count and do not replace it.
    QTest::newRow("in packs") << kit::Map{{"name", "Malt"}, {"quantity", 24}, {"packs", 2}, {"packName", "carton"},
                                          {"unitCostKobo", 15000}, {"lineCostKobo", 360000}}
                              << QStringList{u"Malt"_s, u"24 (2 carton)"_s, u"N150.00"_s, u"N3,600.00"_s};
    // The quantity is stored as a fraction type here, yet must print as "12" and not "12.0".
    // Without a pack name the word is "pack".
    QTest::newRow("packs without a pack name") << kit::Map{{"name", "Soap"}, {"quantity", 12.0}, {"packs", 1}}
                                               << QStringList{u"Soap"_s, u"12 (1 pack)"_s, u""_s, u""_s};
    // A cost that is not above 0 counts as not known, so its cell stays empty rather than showing
    // N0.00.
    QTest::newRow("costs of 0 or below are empty") << kit::Map{{"name", "Salt"}, {"quantity", 3}, {"unitCostKobo", 0},
                                                               {"lineCostKobo", -5}}
                                                   << QStringList{u"Salt"_s, u"3"_s, u""_s, u""_s};
    QTest::newRow("nothing known") << kit::Map{} << QStringList{u"Item"_s, u"0"_s, u""_s, u""_s};
  }
  void goodsInNoteLines() {
    QFETCH(kit::Map, line);
    QFETCH(QStringList, cells);
    QCOMPARE(goods_in_note::cells(line), cells);
  }

  // The sheet and the slip of one delivery: everything the receipt holds, at the right sizes of page.
  void theGoodsInNoteCarriesTheReceipt() {
    // The total matches the one line with a cost: 36 units at 15000 kobo are 540000, printed as
    // N5,400.00. The sugar has no cost. The time is stored as 13:07 UTC and expected as 14:07, one
    // hour ahead.
    const GoodsInReceipt receipt = receiptOf(
        {{"number", "GI-000007"}, {"supplier", "Ade Distributors"}, {"note", "Invoice 4411"}, {"totalCostKobo", 540000},
         {"at", "2025-03-05T13:07:00Z"},
         {"lines", kit::List{kit::Map{{"name", "Malt"}, {"quantity", 36}, {"packs", 3}, {"packName", "Carton"},
                                      {"unitCostKobo", 15000}, {"lineCostKobo", 540000}},
                             kit::Map{{"name", "Sugar 1kg"}, {"quantity", 5}}}}});
    const QByteArray sheet = kit::test::await(buildGoodsInPdf(receipt, ReceiptPageFormat::a4(), u"Mama's Shop"_s));
    keepToLook(sheet, u"goods-in-sheet.pdf"_s);
    QCOMPARE(pdfPageCount(sheet), 1);
    const QString text = pdfText(sheet);
    for (const QString &part : {u"Mama's Shop"_s, u"GOODS IN"_s, u"GI-000007 · 5 Mar 2025, 14:07"_s, u"From Ade Distributors"_s,
                                u"36 (3 Carton)"_s, u"N150.00"_s, u"Cost of this delivery: N5,400.00"_s, u"Invoice 4411"_s,
                                u"Sugar 1kg"_s, u"Recorded on Talvik. The units are on the shelf."_s})
      QVERIFY2(text.contains(part) || text.simplified().contains(part), qPrintable(part + u" in "_s + text));
    const QByteArray slip = kit::test::await(buildGoodsInPdf(receipt, ReceiptPageFormat::posRoll(), u"Mama's Shop"_s));
    keepToLook(slip, u"goods-in-slip.pdf"_s);
    const QSizeF page = pdfPageSize(slip);
    QCOMPARE(qRound(page.width()), qRound(ReceiptPageFormat::posRoll().widthPt));
    // Loose limits, about 5.3 to 14.8 cm, that catch a slip left at a full sheet's length; the ink
    // check below is the closer one.
    QVERIFY2(page.height() > 150 && page.height() < 420, qPrintable(QString::number(page.height())));
    // Its foot line ends just above the 1 cm bottom margin: the page is as long as its content.
    const QImage slipPage = renderPdfPages(slip, 72).value(0);
    // Finds the lowest row with a pixel darker than 200 on the grey scale, so the faint edges of
    // smoothed letters do not count. At 72 dots an inch a pixel is a point, which lets the check
    // below compare rows with cmPt.
    int lastInk = 0;
    for (int y = 0; y < slipPage.height(); ++y)
      for (int x = 0; x < slipPage.width(); ++x)
        if (qGray(slipPage.pixel(x, y)) < 200) lastInk = y;
    // The blank strip must be between 0.8 and 1.6 cm, about 23 to 45 rows. That leaves room around
    // the 1 cm margin for the space below the last letters.
    QVERIFY2(slipPage.height() - lastInk > 0.8 * cmPt && slipPage.height() - lastInk < 1.6 * cmPt,
             qPrintable(u"%1 of %2"_s.arg(lastInk).arg(slipPage.height())));
  }

  void aDeliveryWithoutCostsOrWordsLeavesThemOut() {
    // No supplier, costs, note or time are given. Their words must go along with the values, so
    // the checks look for the labels "Cost of this delivery" and "From ".
    const GoodsInReceipt receipt = receiptOf({{"number", "GI-000008"}, {"lines", kit::List{kit::Map{{"name", "Malt"}, {"quantity", 4}}}}});
    const QString text = pdfText(kit::test::await(buildGoodsInPdf(receipt, ReceiptPageFormat::a4(), u"Shop"_s)));
    QVERIFY(!text.contains(u"Cost of this delivery"_s));
    QVERIFY(!text.contains(u"From "_s));
    QVERIFY(!text.contains(u"N0.00"_s));
  }

  // A long delivery goes on over further sheets, every one headed with the table's columns.
  void aLongDeliveryContinuesOnAnotherSheet() {
    kit::List lines;
    // Seventy lines are more than one A4 sheet takes, and each has its own name so that a lost one
    // can be told.
    for (int i = 0; i < 70; ++i) lines.push_back(kit::Map{{"name", u"Product %1"_s.arg(i)}, {"quantity", i + 1}});
    const QByteArray pdf = kit::test::await(buildGoodsInPdf(receiptOf({{"number", "GI-9"}, {"lines", lines}}),
                                                            ReceiptPageFormat::a4(), u"Shop"_s));
    const int pages = pdfPageCount(pdf);
    QVERIFY(pages >= 2);
    const QString text = pdfText(pdf);
    // The column title must occur exactly as often as there are pages. A sheet without its head
    // gives too few, a head repeated within a sheet too many.
    QCOMPARE(text.count(u"Units in"_s), pages);
    // The last product is there, so the table runs to its end across the page break.
    QVERIFY(text.contains(u"Product 69"_s));
  }
};

// The class declares Q_OBJECT in a .cpp file, so the code moc generates for it has to be included
// here, below the class.
TALVIK_TEST(ShelfDocumentsTest)
#include "tst_shelf_documents.moc"
