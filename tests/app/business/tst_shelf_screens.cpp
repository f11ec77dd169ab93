/*
 * Drives the shelf's screens as a user would and checks both what they show and what ends up
 * stored. Each test that opens a screen builds a ShelfFixture, puts documents into its cloud,
 * opens the shelf and then works the screen, the product editor or the headings sheet on top of
 * it. Dialogs and edits are started with kit::detach so the test can go on and operate them, and
 * the QTRY checks wait for the stored change to come back to the screen. Who is signed in must be
 * settled before openShelf(), because the role decides which controls are offered.
 */
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QTest>

#include "app/business/counter/counter_printer.h"
#include "app/common/busy_button.h"
#include "app/business/products/business_products_screen.h"
#include "app/business/products/goods_in_screen.h"
#include "app/business/products/headings_sheet.h"
#include "app/business/products/product_editor.h"
#include "app/business/products/stock_count_screen.h"
#include "app/wallet/receipt_share_sheet.h"
#include "cloud/local/store/store.h"
#include "kit/ui/theme.h"
#include "support/app_screen.h"
#include "support/test_main.h"
#include "support/wait.h"
#include "shelf_fixture.h"

using namespace Qt::StringLiterals;


using shelf_screen_tests::ShelfFixture;

// The fixtures keep the tests apart, with one exception: the slip printer is installed on
// CounterPrinter itself and not on a fixture, so the test that installs one also takes it out
// again.
class ShelfScreensTest : public QObject {
  Q_OBJECT
 private slots:
  // From the empty shelf to a first product, through the editor and the server.
  void aFirstProductIsAddedFromTheEmptyShelf() {
    ShelfFixture f;
    f.openShelf();
    QTRY_COMPARE(f.screen->state(), u"empty"_s);
    talvik::test::buttonWithText(f.screen, u"Add your first product"_s)->click();
    ProductEditor *editor = f.shown<ProductEditor>();
    QVERIFY(editor);
    // The heading list scrolls with the form unless it was clicked first.
    QCOMPARE(editor->headingChoice()->focusPolicy(), Qt::StrongFocus);
    // Blanks at the ends are dropped and those inside are reduced to one, so this is stored as
    // "Jollof rice".
    editor->nameField()->setText(u"  Jollof   rice "_s);
    // A price with a decimal part is refused, not rounded. The form stays open with the name still
    // in it, so the second try corrects the price alone.
    editor->priceField()->setText(u"2500.50"_s);
    editor->saveButton()->click();
    QTRY_COMPARE(f.snackText(), u"Talvik could not finish that\nEnter the price in naira, whole numbers."_s);
    // A comma between thousands is accepted: "2,500" naira is stored as 250000 kobo.
    editor->priceField()->setText(u"2,500"_s);
    editor->saveButton()->click();
    QTRY_COMPARE(f.screen->state(), u"list"_s);
    QTRY_VERIFY(f.snackText().contains(u"Added to your list."_s));
    const ProductItem added = f.screen->visibleProducts().value(0);
    QCOMPARE(added.name, u"Jollof rice"_s);
    QCOMPARE(added.priceKobo, 250000);
    // In rowTexts() a heading row starts with "# ", is in capitals and has its count; a product
    // without a heading falls under "No category".
    QCOMPARE(f.screen->rowTexts(), (QStringList{u"# NO CATEGORY (1)"_s, u"Jollof rice"_s}));
    QCOMPARE(f.screen->searchField()->placeholderText(), u"Search 1 items"_s);
  }

  // Escape closes an untouched product form at once, and asks before a half-filled one is thrown away:
  // "Keep editing" keeps what was typed, "Discard" closes it and saves nothing.
  void escapeAsksBeforeAHalfFilledProductGoes() {
    ShelfFixture f;
    f.openShelf();
    QTRY_COMPARE(f.screen->state(), u"empty"_s);
    // True once the editor has been deleted or is merely hidden. Both count as closed, because the
    // widget may outlive its disappearance for a moment.
    const auto editorGone = [&] {
      return talvik::test::waitUntil([&] {
        ProductEditor *e = f.nav->findChild<ProductEditor *>();
        return !e || !e->isVisible();
      });
    };
    talvik::test::buttonWithText(f.screen, u"Add your first product"_s)->click();
    ProductEditor *editor = f.shown<ProductEditor>();
    QVERIFY(editor);
    // The key goes to the text field, where the cursor would be, so this also checks that the
    // field does not swallow Escape.
    QTest::keyClick(editor->nameField(), Qt::Key_Escape);
    QVERIFY(editorGone());
    QVERIFY(!talvik::test::buttonWithText(f.nav.get(), u"Keep editing"_s));

    talvik::test::buttonWithText(f.screen, u"Add your first product"_s)->click();
    // The editor is fetched again because the pointer from the first round belongs to a form that
    // has been closed.
    QTRY_VERIFY((editor = f.shown<ProductEditor>()));
    QTest::keyClicks(editor->nameField(), u"Jollof"_s);
    QTest::keyClick(editor->nameField(), Qt::Key_Escape);
    QPushButton *keep = nullptr;
    QTRY_VERIFY((keep = talvik::test::buttonWithText(f.nav.get(), u"Keep editing"_s)));
    bool asked = false;
    // The question is looked for in the window that holds the "Keep editing" button, so the same
    // words elsewhere do not count.
    for (QLabel *l : keep->window()->findChildren<QLabel *>())
      if (l->isVisible() && l->text() == u"Discard this product?"_s) asked = true;
    QVERIFY(asked);
    keep->click();
    QTRY_VERIFY(!talvik::test::buttonWithText(f.nav.get(), u"Keep editing"_s));
    QVERIFY(editor->isVisible());
    QCOMPARE(editor->nameField()->text(), u"Jollof"_s);

    // Choosing to keep editing once must not silence the question: the next Escape asks again.
    QTest::keyClick(editor->nameField(), Qt::Key_Escape);
    QPushButton *discard = nullptr;
    QTRY_VERIFY((discard = talvik::test::buttonWithText(f.nav.get(), u"Discard"_s)));
    discard->click();
    QVERIFY(editorGone());
    // The shelf is still empty, so the typed "Jollof" was not saved.
    QCOMPARE(f.screen->state(), u"empty"_s);
  }

  // A stored price in kobo is kept when the sheet saves other changes; a typed one is whole naira.
  void anExistingPriceIsNotRounded() {
    ShelfFixture f;
    // 150050 kobo is ₦1,500.50, a price the editor's whole-naira field cannot show in full.
    f.product(u"p1"_s, {{"name", "Palm oil"}, {"priceKobo", qint64(150050)}, {"sku", "TV-PALM"}});
    f.openShelf();
    QTRY_COMPARE(f.screen->visibleProducts().size(), 1);
    // Started without waiting for it to end, so the test can go on and work the editor it opens.
    kit::detach(f.screen->edit(f.screen->visibleProducts().first()), "test");
    ProductEditor *editor = f.shown<ProductEditor>();
    QCOMPARE(editor->priceField()->text(), u"1500"_s);
    editor->descriptionField()->setText(u"5 litres"_s);
    editor->saveButton()->click();
    QTRY_COMPARE(f.stored(u"businessProfiles/%1/menu/p1"_s.arg(f.shola)).value("description").asString(), u"5 litres"_s);
    // The field shows 1500. Had the save sent that back, the stored price would have dropped to
    // 150000; a price nobody touched must keep its 50 kobo.
    QCOMPARE(f.stored(u"businessProfiles/%1/menu/p1"_s.arg(f.shola)).value("priceKobo").asInt(), 150050);
  }

  // Chips count what is under each heading and filter the list; search reads names, lines and headings.
  void chipsAndSearchNarrowTheList() {
    ShelfFixture f;
    f.heading(u"h1"_s, u"Drinks"_s, 0);
    f.heading(u"h2"_s, u"Grains"_s, 1);
    const QString counted = u"2026-01-15T10:00:00.000Z"_s;
    // The three products cover the ways to sort under a heading: Malt names it by id, Rice has
    // only its text, in other capitals, and Soap has neither. "GRAINS" must still find the heading
    // "Grains".
    f.product(u"p1"_s, {{"name", "Malt"}, {"priceKobo", 50000}, {"categoryId", "h1"}, {"category", "Drinks"},
                        {"stockQty", 2}, {"stockUpdatedAt", counted}});
    f.product(u"p2"_s, {{"name", "Rice"}, {"priceKobo", 150000}, {"category", "GRAINS"}, {"description", "Long grain"}});
    f.product(u"p3"_s, {{"name", "Soap"}, {"priceKobo", 30000}});
    f.openShelf();
    // The chips follow the headings' order, between the two general ones and "No category". Malt,
    // with 2 left, is the one low product; the others have no stock figure and so do not count as
    // low.
    QTRY_COMPARE(f.screen->chipLabels(),
                 (QStringList{u"All · 3"_s, u"Low stock · 1"_s, u"Drinks · 1"_s, u"Grains · 1"_s, u"No category · 1"_s, u"Edit headings"_s}));
    QCOMPARE(f.screen->rowTexts(), (QStringList{u"# DRINKS (1)"_s, u"Malt"_s, u"# GRAINS (1)"_s, u"Rice"_s,
                                                u"# NO CATEGORY (1)"_s, u"Soap"_s}));
    // A chip is chosen by its whole label, count included. With one heading chosen, the list has
    // no heading row.
    f.screen->chooseChip(u"Grains · 1"_s);
    QCOMPARE(f.screen->rowTexts(), QStringList{u"Rice"_s});
    QCOMPARE(f.screen->selectedChip(), u"Grains · 1"_s);
    f.screen->chooseChip(u"All · 3"_s);
    // Blanks around the search and capitals make no difference: "LONG" finds Rice through its
    // description, "Long grain".
    f.screen->searchField()->setText(u"  LONG "_s);
    QCOMPARE(f.screen->visibleProducts().size(), 1);
    f.screen->searchField()->setText(u"zzz"_s);
    QCOMPARE(f.screen->notice()->text(), u"Nothing matches \"zzz\"."_s);
    // Blanks alone are no search, so the whole list is back and there is nothing to clear.
    f.screen->searchField()->setText(u"   "_s);
    QVERIFY(!f.screen->clearButton()->isVisible());
    QCOMPARE(f.screen->visibleProducts().size(), 3);
    // Only the owner is offered the staff switch, and it follows the profile.
    QCOMPARE(f.screen->moreEntries(),
             (QStringList{u"Goods in"_s, u"Stock count"_s, u"Headings"_s, u"Staff may record goods in"_s}));
    f.screen->chooseMore(u"Staff may record goods in"_s);
    // The tick comes from the profile document and not from the click itself, so it is waited for.
    QTRY_VERIFY(f.screen->staffGoodsChecked());
  }

  // Labels are for the products shown that carry a code; without one there is nothing to label.
  void labelsAreOfferedForTheShownProductsWithACode() {
    ShelfFixture f;
    f.heading(u"h1"_s, u"Drinks"_s, 0);
    f.product(u"p1"_s, {{"name", "Malt"}, {"priceKobo", 50000}, {"categoryId", "h1"}});
    f.product(u"p2"_s, {{"name", "Rice"}, {"priceKobo", 150000}, {"sku", "TV-RICE"}});
    f.openShelf();
    QTRY_COMPARE(f.screen->visibleProducts().size(), 2);
    // Under this chip only Malt is shown, and it has no code. Labels are refused although Rice,
    // out of view, has one: the filter decides what is printed.
    f.screen->chooseChip(u"Drinks · 1"_s);
    kit::detach(f.screen->printLabels(), "test");
    QTRY_VERIFY(f.snackText().contains(u"Nothing to label yet. Add a product first."_s));
    f.screen->chooseChip(u"All · 2"_s);
    kit::detach(f.screen->printLabels(), "test");
    // No slip printer is installed yet, so the share sheet opens without a question.
    QVERIFY(f.shown<ReceiptShareSheet>());
    f.nav->pop();
    QTRY_VERIFY(!f.nav->findChild<ReceiptShareSheet *>());

    // A device with a slip printer of its own is asked first; "Print here" prints there, "Sheet" opens
    // the sheet.
    struct SlipPrinter : PaxPrinterPlugin {
      QStringList printed;
      kit::Task<void> init() override { co_return; }
      kit::Task<bool> outOfPaper() override { co_return false; }
      kit::Task<void> fonts(QString, QString) override { co_return; }
      kit::Task<void> spacing(int, int) override { co_return; }
      kit::Task<void> grey(int) override { co_return; }
      kit::Task<void> doubleHeight(bool, bool) override { co_return; }
      kit::Task<void> printText(QString text) override {
        printed << text;
        co_return;
      }
      kit::Task<void> step(int) override { co_return; }
      kit::Task<QString> start() override { co_return u"Success"_s; }
    };
    auto slip = std::make_shared<SlipPrinter>();
    CounterPrinter::installPax(slip);
    // The calls above were made without a printer. What CounterPrinter found then must not decide
    // the next call, so its kind is forgotten after each change of printer.
    CounterPrinter::instance().forgetKind();
    kit::detach(f.screen->printLabels(), "test");
    QPushButton *here = nullptr;
    QTRY_VERIFY((here = talvik::test::buttonWithText(f.nav.get(), u"Print here"_s)) != nullptr);
    QVERIFY(talvik::test::buttonWithText(f.nav.get(), u"Sheet"_s));
    here->click();
    QTRY_VERIFY(f.snackText().contains(u"Labels printed."_s));
    // The text may reach the printer in several pieces, so they are joined before the name is
    // looked for.
    QVERIFY(slip->printed.join(u' ').contains(u"Rice"_s));
    // Printing on the device takes the place of the share sheet, so none may have been opened.
    QVERIFY(!f.nav->findChild<ReceiptShareSheet *>());
    kit::detach(f.screen->printLabels(), "test");
    QPushButton *sheet = nullptr;
    QTRY_VERIFY((sheet = talvik::test::buttonWithText(f.nav.get(), u"Sheet"_s)) != nullptr);
    sheet->click();
    QVERIFY(f.shown<ReceiptShareSheet>());
    // The installed printer would outlive this test. Left in place, later tests that print labels
    // would be asked "Print here" as well.
    CounterPrinter::installPax(nullptr);
    CounterPrinter::instance().forgetKind();
  }

  // Staff are offered what the server lets them do: the list to look at, and goods in once the owner
  // allows it; no adding, no headings, no count, and an editor without Save, removal or the cost price.
  void staffAreOfferedOnlyWhatTheServerAllows() {
    ShelfFixture f;
    // The product is marked as not available and must still be listed for staff.
    f.product(u"p1"_s, {{"name", "Malt"}, {"priceKobo", 50000}, {"available", false}});
    // The cost price is kept in a document apart from the product. It is filled in here so that
    // the empty cost field checked at the end means something.
    f.put(u"businessProfiles/%1/itemPrivate/p1"_s.arg(f.shola), {{"costKobo", 30000}});
    f.bed.signInAs(u"tayo"_s);
    f.openShelf();
    QTRY_COMPARE(f.screen->visibleProducts().size(), 1);
    QVERIFY(!f.screen->mayEdit());
    QVERIFY(!f.screen->addButton()->isVisible());
    QVERIFY(!f.screen->chipLabels().contains(u"Edit headings"_s));
    QCOMPARE(f.screen->moreEntries(), QStringList{});
    // The shelf is already open when the owner allows it, so the entry has to appear without
    // opening the screen again.
    f.put(u"businessProfiles/"_s + f.shola, {{"staffCanReceiveGoods", true}});
    QTRY_COMPARE(f.screen->moreEntries(), QStringList{u"Goods in"_s});
    // A code that is not on the list is reported, not offered as a new product.
    kit::detach(f.screen->scanToFind(), "test");
    QVERIFY(f.scanWith(u"5449000000996"_s));
    QTRY_VERIFY(f.snackText().contains(u"5449000000996 is not on your list."_s));

    kit::detach(f.screen->edit(f.screen->visibleProducts().first()), "test");
    ProductEditor *editor = f.shown<ProductEditor>();
    QVERIFY(editor->readOnlyNote()->isVisible());
    QCOMPARE(editor->readOnlyNote()->text(), u"Only the owner and managers can change this list."_s);
    // The further fields are unfolded first. Otherwise the cost and stock controls would be hidden
    // simply because that part is closed, and the loop below would prove nothing.
    editor->moreButton()->click();
    for (QWidget *offered : std::initializer_list<QWidget *>{editor->saveButton(), editor->removeButton(), editor->costField(),
                                                              editor->costNote(), editor->adjustButton()})
      QVERIFY(!offered->isVisible());
    // Staff may look at the product, so the name is still there but cannot be typed into.
    QVERIFY(editor->nameField()->isReadOnly());
    QVERIFY(editor->costField()->text().isEmpty());  // never read for staff
  }

  // A manager is whom the server says may change the list: the whole editor and every entry.
  void aManagerGetsTheWholeShelf() {
    ShelfFixture f;
    const QString bisi = f.bed.ensureAccount(u"bisi"_s);
    // What makes Bisi a manager is this roster entry, stored under her own id, with the role and
    // an active status.
    f.put(u"businessMembers/%1/roster/%2"_s.arg(f.shola, bisi), {{"uid", bisi}, {"role", "manager"}, {"status", "active"}});
    f.product(u"p1"_s, {{"name", "Malt"}, {"priceKobo", 50000}});
    f.bed.signInAs(u"bisi"_s);
    f.openShelf();
    QTRY_VERIFY(f.screen->mayEdit());
    QTRY_COMPARE(f.screen->visibleProducts().size(), 1);
    // All but "Staff may record goods in", which is for the owner alone.
    QCOMPARE(f.screen->moreEntries(), (QStringList{u"Goods in"_s, u"Stock count"_s, u"Headings"_s}));
    QVERIFY(f.screen->addButton()->isVisible());
    kit::detach(f.screen->edit(f.screen->visibleProducts().first()), "test");
    ProductEditor *editor = f.shown<ProductEditor>();
    QVERIFY(editor->saveButton()->isVisible());
    QVERIFY(editor->removeButton()->isVisible());
    QVERIFY(!editor->readOnlyNote()->isVisible());
  }

  void theAdjustmentFollowsItsReason_data() {
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<qint64>("sent");  // 0: the dialog stays open
    // The reason sets the sign for two of them: damage takes units away and a return adds them,
    // however the number was typed. Only "adjust" keeps the typed sign.
    QTest::newRow("damaged, typed negative") << "damage" << "-3" << qint64(-3);
    QTest::newRow("damaged, typed positive") << "damage" << "3" << qint64(-3);
    QTest::newRow("returned") << "return" << "-3" << qint64(3);
    QTest::newRow("correction") << "adjust" << " -2 " << qint64(-2);
    QTest::newRow("zero") << "adjust" << "0" << qint64(0);
    QTest::newRow("not a number") << "adjust" << "x" << qint64(0);
  }
  void theAdjustmentFollowsItsReason() {
    QFETCH(QString, reason);
    QFETCH(QString, typed);
    QFETCH(qint64, sent);
    // No value and 0 are treated alike here, which is why "0" and "x" both expect 0.
    QCOMPARE(ProductEditor::signedAdjustment(reason, typed).value_or(0), sent);
  }

  // The editor's own checks, in order, each with its sentence; nothing reaches the server.
  void theEditorRefusesWhatItCannotSend() {
    ShelfFixture f;
    f.openShelf();
    QTRY_COMPARE(f.screen->state(), u"empty"_s);
    // Without a product the editor opens as a form for a new one.
    kit::detach(f.screen->edit(std::nullopt), "test");
    ProductEditor *editor = f.shown<ProductEditor>();
    // A refused save leaves the form as it is, so each step below mends one field and runs into
    // the next check: name, price, heading, then pack size.
    editor->saveButton()->click();
    QTRY_VERIFY(f.snackText().contains(u"Give the product a name."_s));
    editor->nameField()->setText(u"Rice"_s);
    // The currency sign is refused, although a comma between thousands would pass.
    editor->priceField()->setText(u"₦2500"_s);
    editor->saveButton()->click();
    QTRY_VERIFY(f.snackText().contains(u"Enter the price in naira, whole numbers."_s));
    editor->priceField()->setText(u"2500"_s);
    // The entry is found by its data and not by its place, which shifts with the number of
    // headings.
    editor->headingChoice()->setCurrentIndex(editor->headingChoice()->findData(ProductEditor::newHeadingValue));
    editor->saveButton()->click();
    QTRY_VERIFY(f.snackText().contains(u"Give the new heading a name, or pick one."_s));
    editor->newHeadingField()->setText(u"Grains"_s);
    editor->moreButton()->click();
    editor->packsSwitch()->setChecked(true);
    // A pack of one is refused; two is the smallest.
    editor->packSizeField()->setText(u"1"_s);
    editor->saveButton()->click();
    QTRY_VERIFY(f.snackText().contains(u"How many units come in a pack? Two or more."_s));
    QCOMPARE(f.screen->state(), u"empty"_s);
    editor->packSizeField()->setText(u"10"_s);
    editor->packNameField()->setText(u"bag"_s);
    // A cost of 0 is a valid entry and must not hold up the save.
    editor->costField()->setText(u"0"_s);
    editor->saveButton()->click();
    QTRY_COMPARE(f.screen->visibleProducts().size(), 1);
    const ProductItem saved = f.screen->visibleProducts().first();
    // The heading did not exist before: saving the product made it along the way.
    QCOMPARE(saved.category, u"Grains"_s);
    QCOMPARE(saved.packOf, 10);
    QCOMPARE(f.stored(u"businessProfiles/%1/itemPrivate/%2"_s.arg(f.shola, saved.itemId)).value("costKobo").asInt(), 0);
  }

  // Headings: added with Enter, renamed, moved by the server's order, refused past 40.
  void theHeadingsSheetChangesHeadingsThroughTheServer() {
    ShelfFixture f;
    f.heading(u"h1"_s, u"Drinks"_s, 0);
    f.heading(u"h2"_s, u"Grains"_s, 1);
    f.heading(u"h3"_s, u"Soaps"_s, 2);
    f.openShelf();
    kit::detach(f.screen->openHeadings(), "test");
    HeadingsSheet *sheet = f.shown<HeadingsSheet>();
    QTRY_COMPARE(sheet->shown().size(), 3);
    // A drag starts from a row's handle, not from the rest of the row.
    auto *rows = sheet->findChild<QListWidget *>(u"headingRows"_s);
    QLabel *handle = nullptr;
    // Rows are built and laid out after the sheet opens; until the handle is visible its position
    // would mean nothing.
    QTRY_VERIFY((handle = sheet->findChild<QLabel *>(u"headingHandle"_s)) != nullptr && handle->isVisible());
    // The list receives its mouse events on its viewport, so the handle's centre is translated
    // into the viewport's coordinates.
    const QPoint onHandle = handle->mapTo(rows->viewport(), handle->rect().center());
    QTest::mousePress(rows->viewport(), Qt::LeftButton, {}, onHandle);
    // A press alone decides whether the list may drag: on the handle it switches dragging on,
    // elsewhere in the row off. No real drag is needed to see this.
    QVERIFY(rows->dragEnabled());
    QTest::mouseRelease(rows->viewport(), Qt::LeftButton, {}, onHandle);
    QWidget *rowWidget = handle->parentWidget();
    // Half way across and one pixel from the top, a point in the row that misses the handle.
    const QPoint besideName = rowWidget->mapTo(rows->viewport(), QPoint(rowWidget->width() / 2, 1));
    QTest::mousePress(rows->viewport(), Qt::LeftButton, {}, besideName);
    QVERIFY(!rows->dragEnabled());
    QTest::mouseRelease(rows->viewport(), Qt::LeftButton, {}, besideName);
    sheet->newHeadingField()->setText(u"  Snacks "_s);
    QTest::keyClick(sheet->newHeadingField(), Qt::Key_Return);
    QTRY_COMPARE(sheet->shown().size(), 4);
    QCOMPARE(sheet->shown().last().name, u"Snacks"_s);
    QVERIFY(sheet->newHeadingField()->text().isEmpty());
    // A blank name adds nothing. The count of 40 further down would be 41 if it did.
    sheet->newHeadingField()->setText(u"   "_s);
    QTest::keyClick(sheet->newHeadingField(), Qt::Key_Return);
    // Moves the first of four to the last place: h1, h2, h3, Snacks becomes h2, h3, Snacks, h1.
    // The new order is waited for, as it comes from the server.
    kit::detach(sheet->reorder(0, 3), "test");
    QTRY_COMPARE(sheet->shown().last().id, u"h1"_s);
    QCOMPARE(sheet->shown().first().id, u"h2"_s);
    // The 4 headings there and these 36 make exactly 40, the limit, at which both the field and
    // the button are switched off.
    for (int i = 0; i < 36; ++i) f.heading(u"x%1"_s.arg(i), u"Extra %1"_s.arg(i), 10 + i);
    QTRY_COMPARE(sheet->shown().size(), 40);
    QVERIFY(!sheet->newHeadingField()->isEnabled());
    QCOMPARE(sheet->newHeadingField()->placeholderText(), u"Up to 40 headings"_s);
    QVERIFY(!sheet->addButton()->isEnabled());
  }

  // The "More" entries are reached and chosen from the keyboard as a menu's items are: the arrow keys
  // and Tab move through them, the entry reached is marked, and Enter or Space chooses it.
  void theMoreEntriesWorkFromTheKeyboard() {
    ShelfFixture f;
    f.product(u"p1"_s, {{"name", "Malt"}, {"priceKobo", 50000}});
    f.openShelf();
    QTRY_COMPARE(f.screen->moreEntries(),
                 (QStringList{u"Goods in"_s, u"Stock count"_s, u"Headings"_s, u"Staff may record goods in"_s}));
    // The menu deletes itself after it closes. QPointer turns null then, which the test uses below
    // to see that it is gone.
    QPointer<QMenu> menu = f.screen->openMoreMenu();
    QTRY_VERIFY(menu->isVisible());
    // The entries are widgets inside the menu, found by object name and told apart by accessible
    // name.
    const auto entry = [&menu](const QString &name) -> QWidget * {
      for (QWidget *w : menu->findChildren<QWidget *>(u"shelfMoreEntry"_s))
        if (w->accessibleName() == name) return w;
      return nullptr;
    };
    // Keys go where the open menu sends them: to its entry with the focus, else to the menu.
    const auto press = [&menu](Qt::Key key) { QTest::keyClick(menu->focusWidget() ? menu->focusWidget() : menu.data(), key); };
    const auto current = [&menu] { return menu->activeAction() ? menu->activeAction()->text() : QString(); };
    // Looks at what is drawn: an entry is marked when a pixel near its left edge has the theme's
    // highlight colour. An active action alone would not show that the user can see it.
    const auto marked = [](QWidget *w) {
      const QImage look = w->grab().toImage();
      return look.pixelColor(QPoint(3, look.height() / 2) * look.devicePixelRatio()) == kit::theme().colors.secondaryContainer;
    };
    QVERIFY(entry(u"Goods in"_s) && entry(u"Stock count"_s));
    // On opening, this entry is not marked; the first Down moves onto it.
    QVERIFY(!marked(entry(u"Goods in"_s)));

    press(Qt::Key_Down);
    QCOMPARE(current(), u"Goods in"_s);
    QVERIFY(marked(entry(u"Goods in"_s)));
    press(Qt::Key_Down);
    QCOMPARE(current(), u"Stock count"_s);
    QVERIFY(marked(entry(u"Stock count"_s)));
    QVERIFY(!marked(entry(u"Goods in"_s)));
    // Tab does the same as Down here, and Up goes back again, leaving "Stock count" as the current
    // entry.
    press(Qt::Key_Tab);
    QCOMPARE(current(), u"Headings"_s);
    QVERIFY(!marked(entry(u"Stock count"_s)));
    press(Qt::Key_Up);
    QCOMPARE(current(), u"Stock count"_s);
    // Space chooses the current entry, so the stock count must open.
    press(Qt::Key_Space);
    QTRY_VERIFY(!menu);  // closed, and gone
    QVERIFY(f.shown<StockCountScreen>());

    f.nav->pop();
    menu = f.screen->openMoreMenu();
    QTRY_VERIFY(menu->isVisible());
    // A newly opened menu starts from the top again: one Down reaches "Goods in", not the entry
    // after the last one chosen. Return then chooses it as Space did before.
    press(Qt::Key_Down);
    press(Qt::Key_Return);
    QVERIFY(f.shown<GoodsInScreen>());
  }
};

TALVIK_TEST(ShelfScreensTest)
#include "tst_shelf_screens.moc"
