// Goods in and the stock count on screen, over the test bed's cloud and its shelf routes.
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QTest>

#include "app/business/products/goods_in_screen.h"
#include "app/business/products/stock_count_screen.h"
#include "app/wallet/receipt_share_sheet.h"
#include "kit/ui/dialogs.h"
#include "kit/ui/navigator.h"
#include "shelf_fixture.h"
#include "support/test_main.h"

using namespace Qt::StringLiterals;
using shelf_screen_tests::ShelfFixture;

namespace stock_screen_tests {

// Only malt carries this stamp, together with a stockQty. The count screen therefore says "Shelf
// says 12" for malt and "Not counted yet" for sugar, which has neither.
const QString countedAt = u"2026-01-15T10:00:00.000Z"_s;

// Shola's goods: malt in cartons of 12, sugar by the piece, rice with no unit word, and a service.
struct StockFixture : ShelfFixture {
  // The differences between the five products are what the tests rely on, so changing a field here
  // shifts expected texts and totals far below. Rice has no category, unit or pack, and delivery
  // is the one service.
  StockFixture() {
    // The price is 50000 kobo, or ₦500. Three missing units therefore come to the ₦1,500 that the
    // recorded count reports as missing stock.
    product(u"malt"_s, {{"name", "Malt"}, {"priceKobo", 50000}, {"packOf", 12}, {"packName", "Carton"}, {"sku", "TV-MALT"},
                        {"stockQty", 12}, {"stockUpdatedAt", countedAt}, {"categoryId", "h1"}, {"category", "Drinks"}});
    // Sugar names its heading in lower case and has no categoryId, so it can appear under "Drinks"
    // only by a match on the name that ignores case.
    product(u"sugar"_s, {{"name", "Sugar 1kg"}, {"priceKobo", 120000}, {"unit", "piece"}, {"sku", "TV-SUGAR"},
                         {"category", "drinks"}});
    product(u"rice"_s, {{"name", "Rice"}, {"priceKobo", 150000}, {"sku", "TV-RICE"}, {"trackStock", true}});
    product(u"delivery"_s, {{"name", "Delivery"}, {"priceKobo", 100000}, {"kind", "service"}, {"sku", "TV-DELIV"}});
    // With trackStock false, water can still be picked for a delivery but is left out of the stock
    // count. That makes its heading, "Loose", the empty one.
    product(u"water"_s, {{"name", "Water"}, {"priceKobo", 10000}, {"trackStock", false}, {"categoryId", "h2"}});
    heading(u"h1"_s, u"Drinks"_s, 0);
    heading(u"h2"_s, u"Loose"_s, 1);
    // 12050 kobo is ₦120.50, and the line editor offers it as "120". Malt gets no private document
    // here, so a cost found there later must come from the delivery.
    put(u"businessProfiles/%1/itemPrivate/rice"_s.arg(shola), {{"costKobo", 12050}});
    put(u"businessProfiles/%1/itemPrivate/sugar"_s.arg(shola), {{"costKobo", 0}});
  }
  // Reads the store again on each call, so the products carry the stock of that moment. The order
  // is fixed, and the count screen's listing is checked in the same order.
  QList<ProductItem> goods() {
    QList<ProductItem> out;
    for (const QString &id : {u"malt"_s, u"sugar"_s, u"rice"_s, u"delivery"_s, u"water"_s})
      out << ProductItem::fromMap(id, stored(u"businessProfiles/%1/menu/%2"_s.arg(shola, id)));
    return out;
  }
  // An id outside the five gives a default-constructed product instead of failing, so a mistyped
  // id shows up later as an odd row or a missing field.
  ProductItem goodsItem(const QString &id) {
    for (const ProductItem &p : goods())
      if (p.itemId == id) return p;
    return {};
  }
  // A product without stockQty is expected to read as 0 here, as rice does after the refused
  // delivery. A 0 therefore does not tell an empty shelf from one that was never counted.
  qint64 shelfOf(const QString &id) { return stored(u"businessProfiles/%1/menu/%2"_s.arg(shola, id)).value("stockQty").asInt(); }

  // Keeps the page opened last, and with it the value its screen closes with. Opening a second
  // screen in the same fixture replaces it, so read the result first.
  std::shared_ptr<talvik::test::PushedPage> pushed;
  GoodsInScreen *openGoodsIn() {
    pushed = talvik::test::pushPage(*nav, [this] { return new GoodsInScreen(shola, u"Mama's Shop"_s, goods()); });
    nav->show();
    return shown<GoodsInScreen>();
  }
  StockCountScreen *openCount() {
    // These repeat the two headings the constructor stores and must be kept in step with them. The
    // list is captured by copy because it is local to this method, while the page keeps its
    // builder.
    const QList<ProductCategory> heads{{u"h1"_s, u"Drinks"_s, 0}, {u"h2"_s, u"Loose"_s, 1}};
    pushed = talvik::test::pushPage(*nav, [this, heads] { return new StockCountScreen(shola, goods(), heads); });
    nav->show();
    return shown<StockCountScreen>();
  }
  // The line editor that shows next, filled and saved.
  bool saveLine(const QString &quantity, const QString &cost = {}, std::optional<bool> inPacks = {}) {
    // A null cost leaves the field as the editor filled it, while an empty but non-null one,
    // u""_s, clears it. An unset inPacks keeps the editor's own choice of cartons or units.
    GoodsInLineEditor *editor = shown<GoodsInLineEditor>();
    if (!editor) return false;
    // A product of single units has no such choice, so inPacks is ignored for it.
    if (inPacks && editor->packsChoice()) (*inPacks ? editor->packsChoice() : editor->unitsChoice())->setChecked(true);
    editor->quantityField()->setText(quantity);
    if (!cost.isNull()) editor->costField()->setText(cost);
    editor->saveButton()->click();
    return true;
  }
  bool sheetGone(QWidget *w) { return talvik::test::waitUntil([&] { return !w || !w->isVisible(); }); }
  void tapDialogButton(const QString &text) {
    QPushButton *b = nullptr;
    // The condition also stores the button it finds, so b is set once the wait succeeds. A failed
    // QVERIFY leaves this helper alone: the calling test goes on, already marked as failed.
    QVERIFY(talvik::test::waitUntil([&] { return (b = talvik::test::buttonWithText(nav.get(), text)) != nullptr; }));
    b->click();
  }
};

}  // namespace stock_screen_tests

using stock_screen_tests::StockFixture;

// Each test that opens a screen builds its own StockFixture, so shelf figures do not carry over
// from one to the next. The two tests with _data rows call static functions and need neither cloud
// nor screen.
class StockScreensTest : public QObject {
  Q_OBJECT
 private slots:
  // Cartons in, pieces in, the server's receipt, the note offered, and the screen closing with true.
  void aDeliveryGoesOnTheShelfAndItsNoteIsOffered() {
    StockFixture f;
    GoodsInScreen *screen = f.openGoodsIn();
    QVERIFY(screen);
    QCOMPARE(screen->sendButton()->text(), u"Add what came in"_s);
    QVERIFY(!screen->sendButton()->isEnabled());

    // The pick ends only once its sheets are answered, so it is started and left running while the
    // test plays the person: first the picker, then the line editor that follows.
    kit::detach(screen->pickFromList(), "test");
    GoodsInItemPicker *picker = f.shown<GoodsInItemPicker>();
    QVERIFY(picker);
    QCOMPARE(picker->shown().size(), 4);  // the service has no stock
    // The search ignores the leading space and the case and accepts part of a code: " tv-mal"
    // finds the sku TV-MALT, a text that the name "Malt" does not contain.
    picker->searchField()->setText(u" tv-mal"_s);
    QCOMPARE(picker->shown().size(), 1);
    QCOMPARE(picker->listWidget()->item(0)->text(), u"Malt\nDrinks · 12 left"_s);
    emit picker->listWidget()->itemClicked(picker->listWidget()->item(0));
    GoodsInLineEditor *editor = f.shown<GoodsInLineEditor>();
    QVERIFY(editor);
    QVERIFY(editor->packsChoice()->isChecked());
    QCOMPARE(editor->packsChoice()->text(), u"Cartons of 12"_s);
    QCOMPARE(editor->quantityLabel(), u"How many Cartons"_s);
    // Three cartons of 12 make 36 units. The cost typed is per unit and not per carton, so the
    // delivery costs 36 × ₦150 = ₦5,400.
    QVERIFY(f.saveLine(u"3"_s, u"150"_s));
    QTRY_COMPARE(screen->rowTexts(), QStringList{u"Malt\n3 Cartons · 36 units · ₦150 each"_s});
    QCOMPARE(screen->costText(), u"Cost of this delivery: ₦5,400"_s);

    kit::detach(screen->addLine(f.goodsItem(u"sugar"_s)), "test");
    QVERIFY(f.saveLine(u"1"_s));
    QTRY_COMPARE(screen->rowTexts().size(), 2);
    QCOMPARE(screen->rowTexts().at(1), u"Sugar 1kg\n1 piece"_s);
    QCOMPARE(screen->sendButton()->text(), u"Put 2 lines on the shelf"_s);
    screen->supplierField()->setText(u"Ade Distributors"_s);

    screen->sendButton()->click();
    ReceiptShareSheet *share = f.shown<ReceiptShareSheet>();
    QVERIFY(share);
    // The server's total mixes cartons and pieces: 36 units of malt and 1 of sugar. Malt goes from
    // 12 to 48, and sugar, which had no figure, starts at 1.
    QTRY_VERIFY(f.snackText().contains(u"37 units added to the shelf."_s));
    QCOMPARE(f.shelfOf(u"malt"_s), 48);
    QCOMPARE(f.shelfOf(u"sugar"_s), 1);
    // The ₦150 typed in the editor is stored in kobo as the product's private cost price.
    QCOMPARE(f.stored(u"businessProfiles/%1/itemPrivate/malt"_s.arg(f.shola)).value("costKobo").asInt(), 15000);
    // The delivery is recorded by now, yet the screen has to stay open under the share sheet. It
    // closes with true after that sheet is closed.
    QVERIFY(!f.pushed->result);
    kit::Route::of(share)->close();
    QTRY_VERIFY(f.pushed->result.has_value());
    QVERIFY(f.pushed->result->asBool());
  }

  // An empty refusedAs means the line is accepted; otherwise it names the field at fault. costKobo
  // is compared for accepted lines only, so the -1 in a refused row is a filler.
  void theLineEditorReadsWhatIsTyped_data() {
    QTest::addColumn<QString>("quantity");
    QTest::addColumn<QString>("cost");
    QTest::addColumn<QString>("refusedAs");
    QTest::addColumn<qint64>("costKobo");  // -1: none sent
    QTest::newRow("thousands with a comma") << "2" << "1,500" << "" << qint64(150000);
    QTest::newRow("no cost") << "2" << "" << "" << qint64(-1);
    // A typed 0 is a cost of its own and must stay distinct from an empty field, which sends no
    // cost.
    QTest::newRow("a cost of nothing") << "2" << "0" << "" << qint64(0);
    QTest::newRow("kobo in the cost") << "2" << "1500.50" << "cost" << qint64(-1);
    QTest::newRow("a naira sign") << "2" << "₦150" << "cost" << qint64(-1);
    QTest::newRow("a negative cost") << "2" << "-150" << "cost" << qint64(-1);
    QTest::newRow("no quantity") << "" << "150" << "qty" << qint64(-1);
    QTest::newRow("none came") << "0" << "" << "qty" << qint64(-1);
    QTest::newRow("half a carton") << "2.5" << "" << "qty" << qint64(-1);
  }
  void theLineEditorReadsWhatIsTyped() {
    QFETCH(QString, quantity);
    QFETCH(QString, cost);
    QFETCH(QString, refusedAs);
    QFETCH(qint64, costKobo);
    ProductItem p;
    p.itemId = u"rice"_s;
    p.name = u"Rice"_s;
    const GoodsInLineEditor::Checked c = GoodsInLineEditor::check(p, quantity, cost, true);
    QCOMPARE(c.key, refusedAs);
    QCOMPARE(c.line.has_value(), refusedAs.isEmpty());
    if (c.line) {
      // -1 can stand for "no cost" because a negative cost is refused and so cannot appear in an
      // accepted line.
      QCOMPARE(c.line->unitCostKobo.value_or(-1), costKobo);
      QVERIFY(!c.line->inPacks);  // a product of single units is never received in packs
      QCOMPARE(GoodsInScreen::quantityText(*c.line, p), u"2 units"_s);
    }
  }

  // A product already in the delivery opens its line; saving replaces it. The stored cost price fills
  // only a new line's empty field, and a price of 0 leaves it empty.
  void aLineIsEditedNotAddedTwice() {
    StockFixture f;
    GoodsInScreen *screen = f.openGoodsIn();
    kit::detach(screen->addLine(f.goodsItem(u"rice"_s)), "test");
    GoodsInLineEditor *editor = f.shown<GoodsInLineEditor>();
    QVERIFY(!editor->packsChoice());
    // The cost arrives after the editor has opened, hence the retry. The stored 12050 kobo shows
    // as 120, since the field takes whole naira and would refuse 120.50.
    QTRY_COMPARE(editor->costField()->text(), u"120"_s);
    QVERIFY(f.saveLine(u"2"_s));
    QTRY_COMPARE(screen->rowTexts(), QStringList{u"Rice\n2 units · ₦120 each"_s});
    // The old editor must be gone before the next one opens, or the lookup by type could return
    // the old one.
    QVERIFY(f.sheetGone(editor));
    kit::detach(screen->addLine(f.goodsItem(u"rice"_s)), "test");
    editor = f.shown<GoodsInLineEditor>();
    QCOMPARE(editor->quantityField()->text(), u"2"_s);
    // The empty cost is deliberate: it wipes the ₦120 the line was saved with, so the row loses
    // its "each" part and the delivery has no cost to total.
    QVERIFY(f.saveLine(u"5"_s, u""_s));
    QTRY_COMPARE(screen->rowTexts(), QStringList{u"Rice\n5 units"_s});
    QVERIFY(screen->costText().isEmpty());
    QVERIFY(f.sheetGone(editor));

    kit::detach(screen->addLine(f.goodsItem(u"sugar"_s)), "test");
    editor = f.shown<GoodsInLineEditor>();
    // Nothing visible marks the end of a cost lookup that fills nothing, so the test allows a
    // fixed time in which a wrong value could still appear.
    QTest::qWait(150);
    QCOMPARE(editor->costField()->text(), QString());
    // Closed without saving, so sugar adds no line. The two rows counted further on are rice and
    // malt.
    kit::Route::of(editor)->close();
    QVERIFY(f.sheetGone(editor));
    // Switched to units, a carton product's line counts pieces.
    kit::detach(screen->addLine(f.goodsItem(u"malt"_s)), "test");
    QVERIFY(f.saveLine(u"7"_s, {}, false));
    QTRY_COMPARE(screen->rowTexts().size(), 2);
    QCOMPARE(screen->rowTexts().at(1), u"Malt\n7 units"_s);
    QCOMPARE(screen->deliveryLines().at(1).inPacks, false);
  }

  // Scanned codes: one that is not on the list, a service, and a lookup the server refuses.
  void scansThatAddNothingSaySo() {
    StockFixture f;
    GoodsInScreen *screen = f.openGoodsIn();
    kit::detach(screen->scanCode(), "test");
    QVERIFY(f.scanWith(u"NOPE-1"_s));
    QTRY_VERIFY(f.snackText().contains(u"NOPE-1 is not on your list yet. Add it on the Shelf first."_s));
    kit::detach(screen->scanCode(), "test");
    // The code is stored as TV-DELIV, so this also checks that a scanned code is matched whatever
    // its case.
    QVERIFY(f.scanWith(u"tv-deliv"_s));
    QTRY_VERIFY(f.snackText().contains(u"Delivery is a service; it has no stock."_s));
    kit::detach(screen->scanCode(), "test");
    QVERIFY(f.scanWith(u"TV-SUGAR"_s));
    QVERIFY(f.saveLine(u"2"_s));
    QTRY_COMPARE(screen->rowTexts(), QStringList{u"Sugar 1kg\n2 pieces"_s});
  }

  // Staff without the owner's leave are refused by the server; the delivery stays to send again.
  void aRefusedDeliveryKeepsEverything() {
    StockFixture f;
    // Signing in comes before the screen opens, so the screen works as this person from the start,
    // while the shop and its goods remain Shola's.
    f.bed.signInAs(u"tayo"_s);
    GoodsInScreen *screen = f.openGoodsIn();
    kit::detach(screen->addLine(f.goodsItem(u"rice"_s)), "test");
    GoodsInLineEditor *editor = f.shown<GoodsInLineEditor>();
    QTest::qWait(150);
    QCOMPARE(editor->costField()->text(), QString());  // staff never read a cost price
    QVERIFY(f.saveLine(u"4"_s));
    QTRY_COMPARE(screen->rowTexts().size(), 1);
    screen->noteField()->setText(u"invoice 12"_s);
    screen->sendButton()->click();
    QTRY_VERIFY(f.snackText().contains(u"Could not record the goods."_s));
    // The fields are checked after the screen has stopped being busy, because the message may show
    // before the send button is enabled again.
    QTRY_VERIFY(!screen->isBusy());
    QCOMPARE(screen->rowTexts().size(), 1);
    QCOMPARE(screen->noteField()->text(), u"invoice 12"_s);
    QVERIFY(screen->sendButton()->isEnabled());
    QCOMPARE(f.shelfOf(u"rice"_s), 0);
  }

  // The fields make the counts: typed, changed, cleared and typed again (to the end), never negative.
  void theFieldsMakeTheCounts() {
    StockFixture f;
    StockCountScreen *screen = f.openCount();
    QCOMPARE(screen->chipLabels(), (QStringList{u"Everything"_s, u"Drinks"_s, u"Loose"_s}));
    QStringList names;
    for (const ProductItem &p : screen->listed()) names << p.name;
    QCOMPARE(names, (QStringList{u"Malt"_s, u"Sugar 1kg"_s, u"Rice"_s}));
    QCOMPARE(screen->sendButton()->text(), u"Type or scan what is there"_s);
    QLineEdit *malt = screen->fieldFor(f.goodsItem(u"malt"_s));
    QLineEdit *sugar = screen->fieldFor(f.goodsItem(u"sugar"_s));
    QCOMPARE(screen->smallText(u"malt"_s), u"Shelf says 12"_s);
    malt->setText(u"9"_s);
    QCOMPARE(screen->smallText(u"malt"_s), u"Shelf says 12 · -3"_s);
    QVERIFY(screen->smallTextIsRed(u"malt"_s));
    malt->setText(u" 14 "_s);
    QCOMPARE(screen->smallText(u"malt"_s), u"Shelf says 12 · +2"_s);
    QVERIFY(!screen->smallTextIsRed(u"malt"_s));
    // A figure equal to the shelf's is still a count. The difference disappears from the small
    // text, but the button goes on offering one count to record.
    malt->setText(u"12"_s);
    QCOMPARE(screen->smallText(u"malt"_s), u"Shelf says 12"_s);
    QCOMPARE(screen->sendButton()->text(), u"Record 1 count"_s);
    sugar->setText(u"5"_s);
    // Without a shelf figure the difference is taken from zero, so 5 typed gives +5.
    QCOMPARE(screen->smallText(u"sugar"_s), u"Not counted yet · +5"_s);
    malt->clear();
    QCOMPARE(screen->sendButton()->text(), u"Record 1 count"_s);
    malt->setText(u"8"_s);
    // Clearing malt dropped its place, so typing it again puts it after sugar although it stands
    // first on the screen.
    const QList<std::pair<QString, qint64>> order{{u"sugar"_s, 5}, {u"malt"_s, 8}};
    QCOMPARE(screen->counts(), order);
    // A shelf never holds fewer than none: a negative figure is no count at all.
    sugar->setText(u"-3"_s);
    // A refused figure removes the earlier count of 5 and does not fall back to it.
    QCOMPARE(screen->counts(), (QList<std::pair<QString, qint64>>{{u"malt"_s, 8}}));
    QCOMPARE(screen->smallText(u"sugar"_s), u"Not counted yet"_s);
    sugar->setText(u"x"_s);
    QCOMPARE(screen->counts().size(), 1);

    // Headings narrow the list and keep every count; a heading of uncounted goods says so.
    screen->chooseHeading(u"h1"_s);
    names.clear();
    for (const ProductItem &p : screen->listed()) names << p.name;
    QCOMPARE(names, (QStringList{u"Malt"_s, u"Sugar 1kg"_s}));  // sugar by its heading's name, in another case
    screen->chooseHeading(u"h2"_s);
    QVERIFY(screen->listed().isEmpty());
    QVERIFY(screen->emptyNotice()->isVisible());
    QCOMPARE(screen->emptyNotice()->text(), u"No counted goods under this heading."_s);
    screen->chooseHeading(std::nullopt);
    QCOMPARE(screen->fieldFor(f.goodsItem(u"malt"_s))->text(), u"8"_s);
  }

  // Each scan adds one; typing over the field and scanning again goes on from the typed figure.
  void eachScanAddsOneUnit() {
    StockFixture f;
    StockCountScreen *screen = f.openCount();
    for (int i = 0; i < 3; ++i) {
      kit::detach(screen->scanUnit(), "test");
      QVERIFY(f.scanWith(u"TV-RICE"_s));
      // Each scan must reach the field before the next begins, since the figure to add to is the
      // one in the field.
      QTRY_COMPARE(screen->fieldFor(f.goodsItem(u"rice"_s))->text(), QString::number(i + 1));
    }
    screen->fieldFor(f.goodsItem(u"rice"_s))->setText(u"10"_s);
    kit::detach(screen->scanUnit(), "test");
    QVERIFY(f.scanWith(u"TV-RICE"_s));
    QTRY_COMPARE(screen->fieldFor(f.goodsItem(u"rice"_s))->text(), u"11"_s);
    kit::detach(screen->scanUnit(), "test");
    QVERIFY(f.scanWith(u"ZZZ"_s));
    QTRY_VERIFY(f.snackText().contains(u"ZZZ is not on your list."_s));
    QCOMPARE(screen->counts(), (QList<std::pair<QString, qint64>>{{u"rice"_s, 11}}));
  }

  // Confirmed, sent, the server's result shown, and the screen closing with true.
  void aCountIsRecordedAndItsResultShown() {
    StockFixture f;
    StockCountScreen *screen = f.openCount();
    screen->fieldFor(f.goodsItem(u"malt"_s))->setText(u"9"_s);
    screen->sendButton()->click();
    kit::AlertDialog *confirm = f.shown<kit::AlertDialog>();
    QVERIFY(confirm);
    QVERIFY(talvik::test::buttonWithText(confirm, u"Keep counting"_s));
    QVERIFY(confirm->findChild<QLabel *>(u"kitDialogTitle"_s)->text() == u"Record 1 counts?"_s);
    f.tapDialogButton(u"Record"_s);
    QTRY_VERIFY(f.nav->findChild<QWidget *>(u"stockCountResult"_s));
    QWidget *result = f.nav->findChild<QWidget *>(u"stockCountResult"_s);
    QStringList texts;
    for (QLabel *l : result->findChildren<QLabel *>()) texts << l->text();
    // The texts are compared in the order of the labels. The money line is the 3 missing units at
    // malt's selling price of ₦500, not at a cost price.
    QCOMPARE(texts, (QStringList{u"Count recorded"_s, u"3 units missing."_s, u"Missing stock at selling price: ₦1,500"_s,
                                 u"Malt: 12 → 9 (-3)"_s}));
    QCOMPARE(f.shelfOf(u"malt"_s), 9);
    f.tapDialogButton(u"Done"_s);
    QTRY_VERIFY(f.pushed->result.has_value());
    QVERIFY(f.pushed->result->asBool());
  }

  void theResultReadsTheServersFigures_data() {
    QTest::addColumn<kit::Map>("count");
    QTest::addColumn<QStringList>("lines");
    // The money line stays in the list as an empty string when nothing was lost, so the product
    // lines start at the third place in every case.
    QTest::newRow("all matched") << kit::Map{{"missingUnits", 0}, {"surplusUnits", 0}, {"shrinkageKobo", 0}}
                                 << QStringList{u"Everything matched. Nothing is missing."_s, u""_s};
    QTest::newRow("only surplus") << kit::Map{{"surplusUnits", 3}} << QStringList{u"0 units missing, 3 more than expected."_s, u""_s};
    // 150050 kobo is ₦1,500.50, which rounds up to ₦1,501.
    QTest::newRow("half a naira goes up")
        << kit::Map{{"missingUnits", 4}, {"surplusUnits", 2}, {"shrinkageKobo", 150050}}
        << QStringList{u"4 units missing, 2 more than expected."_s, u"Missing stock at selling price: ₦1,501"_s};
    kit::List five;
    // Six entries are built and P2 is the unchanged one. It is skipped, P0, P1, P3 and P4 fill the
    // four places, and P5 is cut off although it changed too.
    for (int i = 0; i < 6; ++i)
      five.push_back(kit::Map{{"name", u"P%1"_s.arg(i)}, {"before", 5}, {"counted", i == 2 ? 5 : 4}, {"diff", i == 2 ? 0 : -1}});
    QTest::newRow("four changes at most")
        << kit::Map{{"missingUnits", 5}, {"lines", five}}
        << QStringList{u"5 units missing."_s, u""_s, u"P0: 5 → 4 (-1)"_s, u"P1: 5 → 4 (-1)"_s, u"P3: 5 → 4 (-1)"_s, u"P4: 5 → 4 (-1)"_s};
  }
  void theResultReadsTheServersFigures() {
    QFETCH(kit::Map, count);
    QFETCH(QStringList, lines);
    QCOMPARE(StockCountScreen::resultLines(StockCountResult::fromMap(count)), lines);
  }
};

TALVIK_TEST(StockScreensTest)
#include "tst_stock_screens.moc"
