// The counter's product grid: what the search and the heading chips leave, and what a tap or a scan
// hands to the counter, with codes found here or only by the server.

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QTest>
#include <QToolButton>

#include "app/business/counter/counter_item_picker.h"
#include "../shelf_fixture.h"

using namespace Qt::StringLiterals;

namespace {

// The trailing fields default to empty, so a product states just what its case depends on.
ProductItem pickerProduct(const QString &id, const QString &name, const QString &categoryId = {},
                          const QString &category = {}, const QString &sku = {}, QStringList barcodes = {}) {
  ProductItem p;
  p.itemId = id;
  p.name = name;
  p.priceKobo = 50000;
  p.categoryId = categoryId;
  p.category = category;
  p.sku = sku;
  p.barcodes = std::move(barcodes);
  return p;
}

// Keeps the order of the items, so a comparison of ids also checks that filtering leaves the
// shelf's order alone.
QStringList pickerIds(const QList<ProductItem> &items) {
  QStringList ids;
  for (const ProductItem &p : items) ids << p.itemId;
  return ids;
}

const QList<ProductCategory> pickerHeadings{{u"drinks"_s, u"Drinks"_s, 0}, {u"food"_s, u"Food"_s, 1}};

// "Cola" is spread over three fields here: coke has it in the name, rice in the SKU and soap in
// the heading name. Soap's heading is not among pickerHeadings, so it can be found only through
// the product's own category text. Loose sweets have neither SKU nor heading. Changing one of
// these values changes which rule a row below proves.
const QList<ProductItem> pickerShelf{
    pickerProduct(u"coke"_s, u"Coca-Cola 50cl"_s, u"drinks"_s, u"Drinks"_s, u"CC-50"_s),
    pickerProduct(u"malt"_s, u"Malta"_s, {}, u"DRINKS"_s, u"MLT-1"_s),  // named heading, no id
    pickerProduct(u"rice"_s, u"Rice 5kg"_s, u"food"_s, u"Food"_s, u"COLA-RICE"_s),
    pickerProduct(u"soap"_s, u"Soap"_s, {}, u"Cola Nuts"_s),
    pickerProduct(u"loose"_s, u"Loose sweets"_s),
};

}  // namespace

class TestCounterItemPicker : public QObject {
  Q_OBJECT
 private slots:
  void filterKeepsWhatSearchAndHeadingAllow_data() {
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("heading");  // empty: All
    QTest::addColumn<QStringList>("shown");
    QTest::newRow("all") << QString() << QString() << QStringList{u"coke"_s, u"malt"_s, u"rice"_s, u"soap"_s, u"loose"_s};
    // Name, SKU and heading name, in any case.
    QTest::newRow("cola anywhere") << u"cola"_s << QString() << QStringList{u"coke"_s, u"rice"_s, u"soap"_s};
    // Coke matches by categoryId; malt has none and matches because its "DRINKS" equals the
    // heading's name when case is ignored.
    QTest::newRow("drinks by id or by name") << QString() << u"drinks"_s << QStringList{u"coke"_s, u"malt"_s};
    QTest::newRow("food") << QString() << u"food"_s << QStringList{u"rice"_s};
    // Both conditions must hold: rice and soap also match "cola" but lie outside drinks.
    QTest::newRow("search within heading") << u"cola"_s << u"drinks"_s << QStringList{u"coke"_s};
    QTest::newRow("nothing") << u"bread"_s << QString() << QStringList{};
  }
  void filterKeepsWhatSearchAndHeadingAllow() {
    QFETCH(QString, query);
    QFETCH(QString, heading);
    QFETCH(QStringList, shown);
    // No choice is passed as nullopt, which lets products without a heading through.
    const std::optional<QString> chosen = heading.isEmpty() ? std::nullopt : std::optional<QString>(heading);
    QCOMPARE(pickerIds(CounterItemPicker::filtered(pickerShelf, pickerHeadings, query, chosen)), shown);
  }

  void withoutHeadingsEveryProductPassesAndNoChipsShow() {
    shelf_screen_tests::ShelfFixture f;
    auto *picker = f.open<CounterItemPicker>([] { return new CounterItemPicker(u"b"_s, pickerShelf, {}, {}); });
    // Without headings even the "All" chip is left out, as there would be nothing to choose
    // between.
    QVERIFY(picker->headingChips().isEmpty());
    QCOMPARE(picker->shownItems().size(), pickerShelf.size());
    QVERIFY(picker->grid()->isVisible());
  }

  void codesAreNormalisedAndTheFirstMatchWins() {
    // Letters go to upper case and the slash is dropped, but the hyphen stays, since it is part of
    // codes such as "CC-50".
    QCOMPARE(CounterItemPicker::normalisedCode(u"abc-123/x"_s), u"ABC-123X"_s);
    const QList<ProductItem> two{pickerProduct(u"a"_s, u"A"_s, {}, {}, {}, {u"code-7"_s}),
                                 pickerProduct(u"b"_s, u"B"_s, {}, {}, u"CODE-7"_s)};
    // Product a carries the code as a barcode in lower case, b as its SKU. Both match, so the
    // place in the list decides, not the kind of code; the reversed list below shows it.
    QCOMPARE(CounterItemPicker::localMatch(two, u"CODE-7"_s)->itemId, u"a"_s);
    QList<ProductItem> reversed{two[1], two[0]};
    QCOMPARE(CounterItemPicker::localMatch(reversed, u"CODE-7"_s)->itemId, u"b"_s);
    // A scan of symbols only names no product, though several have no SKU.
    QVERIFY(!CounterItemPicker::localMatch(two, CounterItemPicker::normalisedCode(u"//"_s)));
  }

  // A tile too narrow for "₦78,000.00" shows "₦78,000", never a cut figure; a price with kobo is cut only
  // when even that does not fit.
  void aNarrowTileKeepsThePricesFigures() {
    QFont font;
    font.setPixelSize(12);
    const QFontMetrics m(font);
    // The widths are measured with the same font that tilePrice gets, so each one is exactly
    // enough for its text, whatever font the platform supplies.
    const int full = m.horizontalAdvance(u"₦78,000.00"_s), whole = m.horizontalAdvance(u"₦78,000"_s);
    QCOMPARE(CounterItemPicker::tilePrice(7800000, font, full), u"₦78,000.00"_s);
    QCOMPARE(CounterItemPicker::tilePrice(7800000, font, whole), u"₦78,000"_s);
    // Reuses the width of "₦78,000.00", which fits as long as the font's digits are equally wide.
    QCOMPARE(CounterItemPicker::tilePrice(7800050, font, full), u"₦78,000.50"_s);
    // Fifty kobo can't be dropped like ".00", because "₦78,000" would be a wrong price; the text
    // is elided so that it visibly lacks something.
    QVERIFY(CounterItemPicker::tilePrice(7800050, font, whole).endsWith(u"…"_s));
  }

  void chipsSearchAndEmptyLines() {
    shelf_screen_tests::ShelfFixture f;
    auto *picker = f.open<CounterItemPicker>([] { return new CounterItemPicker(u"b"_s, pickerShelf, pickerHeadings, {}); });
    const QList<QAbstractButton *> chips = picker->headingChips();
    QCOMPARE(chips.size(), 3);
    QCOMPARE(chips[0]->text(), u"All"_s);
    QVERIFY(chips[0]->isChecked());
    // Chip 0 is "All", so a heading's chip stands one place after its position in pickerHeadings.
    chips[1]->click();
    QCOMPARE(pickerIds(picker->shownItems()), (QStringList{u"coke"_s, u"malt"_s}));
    chips[1]->click();  // choosing it again keeps it
    QVERIFY(chips[1]->isChecked());
    QVERIFY(!chips[0]->isChecked());
    // The drinks heading is still chosen, so rice, which is under food, is not shown although the
    // search names it.
    picker->searchField()->setText(u"  RICE "_s);
    QVERIFY(picker->shownItems().isEmpty());
    QVERIFY(picker->emptyLine()->isVisible());
    QCOMPARE(picker->emptyLine()->text(), u"Nothing matches."_s);
    picker->searchField()->clear();
    // With the search cleared and only a drink left, the food heading alone empties the grid,
    // which brings the other message. The chips are asked for again because the earlier pointers
    // hold only if setProducts keeps its buttons.
    picker->setProducts({pickerProduct(u"coke"_s, u"Coca-Cola"_s, u"drinks"_s, u"Drinks"_s)}, pickerHeadings);
    picker->headingChips()[2]->click();
    QCOMPARE(picker->emptyLine()->text(), u"Nothing under this heading."_s);
  }

  // Every tile the filter leaves is drawn inside the grid, whatever the width: none wraps onto a row the
  // grid does not show.
  void everyTileShowsInTheGrid_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("products");
    // 520 and 521 are neighbours, so a layout that changes between them is tried on both sides.
    // Six widths by three product counts give 18 rows.
    for (const int w : {300, 360, 520, 521, 700, 1040})
      for (const int n : {1, 3, 5}) QTest::addRow("%d wide, %d products", w, n) << w << n;
  }
  void everyTileShowsInTheGrid() {
    QFETCH(int, width);
    QFETCH(int, products);
    shelf_screen_tests::ShelfFixture f;
    const QList<ProductItem> shelf = pickerShelf.mid(0, products);
    auto *picker = f.open<CounterItemPicker>([shelf, &f] { return new CounterItemPicker(f.shola, shelf, {}, {}); });
    picker->resize(width, 600);
    // Lets the resize and the layout it causes run first; otherwise visualRect could still answer
    // for the old width.
    QCoreApplication::processEvents();
    QListView *grid = picker->grid();
    QCOMPARE(picker->shownItems().size(), products);
    for (int i = 0; i < products; ++i) {
      const QRect tile = grid->visualRect(grid->model()->index(i, 0));
      // The left and top edges must be inside exactly, while the right and bottom may overhang by
      // up to 8 pixels: a tile at x 0 and 170 wide needs a viewport at least 162 wide.
      QVERIFY2(grid->viewport()->rect().contains(tile.adjusted(0, 0, -8, -8)),
               qPrintable(u"tile %1 at %2,%3 %4x%5 in %6x%7"_s.arg(i).arg(tile.x()).arg(tile.y()).arg(tile.width()).arg(tile.height())
                              .arg(grid->viewport()->width()).arg(grid->viewport()->height())));
    }
  }

  void tapAndScanHandOneProductEach() {
    shelf_screen_tests::ShelfFixture f;
    // Only the server knows this one: it is not among the counter's products.
    f.product(u"beans"_s, {{"name", "Beans"}, {"priceKobo", 90000}, {"sku", "BN-9"}, {"available", true}});
    QStringList picked;
    const QString shop = f.shola;
    auto *picker = f.open<CounterItemPicker>([&picked, shop] {
      return new CounterItemPicker(shop, pickerShelf, {}, [&picked](const ProductItem &p) { picked << p.itemId; });
    });
    // A fixed size, with its events processed, gives the tiles settled places before one of them
    // is clicked.
    picker->resize(520, 600);
    QCoreApplication::processEvents();
    const int riceAt = int(pickerIds(picker->shownItems()).indexOf(u"rice"_s));
    const QRect first = picker->grid()->visualRect(picker->grid()->model()->index(riceAt, 0));
    // visualRect answers in the viewport's coordinates, so the click goes to the viewport and not
    // to the grid itself.
    QTest::mouseClick(picker->grid()->viewport(), Qt::LeftButton, {}, first.center());
    QCOMPARE(picked, QStringList{u"rice"_s});

    // Runs one scan from press to end. The button must be off while the scan runs, and the wait is
    // needed because a code that isn't among the local products is answered only after the server
    // has been asked. The picked list may be read only once isScanning is false.
    auto scanOnce = [&](const QString &code) {
      picker->scanButton()->click();
      QVERIFY(picker->isScanning());
      QVERIFY(!picker->scanButton()->isEnabled());
      picker->scanButton()->click();  // a second press while it runs does nothing
      QVERIFY(f.scanWith(code));
      QVERIFY(talvik::test::waitUntil([&] { return !picker->isScanning(); }));
    };
    // Normalised to "MLT-1", this is malt's SKU, so the counter's own products answer it.
    scanOnce(u"mlt-1"_s);
    QCOMPARE(picked, (QStringList{u"rice"_s, u"malt"_s}));
    // No product of pickerShelf has this code, so beans can come only from the server's products,
    // and is handed to the same callback as a local match.
    scanOnce(u"bn-9"_s);
    QCOMPARE(picked, (QStringList{u"rice"_s, u"malt"_s, u"beans"_s}));
    // Found in neither place, the code must not reach the callback, so the list stays at three;
    // the message names it in its normalised form.
    scanOnce(u"zz-404"_s);
    QCOMPARE(picked.size(), 3);
    QVERIFY(talvik::test::waitUntil([&] { return f.snackText().contains(u"ZZ-404 is not on the shelf."_s); }));
  }
};

TALVIK_TEST(TestCounterItemPicker)
#include "tst_counter_item_picker.moc"
