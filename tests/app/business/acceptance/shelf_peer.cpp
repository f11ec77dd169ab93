/*
 * Turns a line of text such as "count Red cloth|12" into taps and key presses on the shelf's
 * screens and sends one line of result back. The dispatcher lets the common steps try the line
 * first, then picks a coroutine by the verb and hands it the parts between the bars. The
 * coroutines share one pattern: act, wait for the screen or change that should follow, and leave
 * with a fail text at the first wait that runs out. Files picked, saved or printed pass through
 * one shared record, so prepareShelfSteps must run before the steps that use them.
 */
#include "shelf_peer.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTest>
#include <QComboBox>
#include <QToolButton>

#include <memory>

#include "app/common/busy_button.h"
#include "app/business/products/business_products_screen.h"
#include "app/business/products/goods_in_screen.h"
#include "app/business/products/headings_sheet.h"
#include "app/business/products/product_editor.h"
#include "app/business/products/stock_count_screen.h"
#include "app/common/code_scanner_screen.h"
#include "app/shell/navigation/destinations.h"
#include "app/wallet/receipt_share_sheet.h"
#include "kit/platform_fakes.h"
#include "kit/ui/dialogs.h"
#include "kit/ui/navigator.h"
#include "support/acceptance_steps.h"

using namespace Qt::StringLiterals;
using namespace talvik::test::acceptance;

namespace shelf_acceptance {

namespace {

// What the steps share with the fakes behind the screens. The file dialogs are the same object the
// platform holds, so a path set here reaches the dialog the app opens.
struct Member {
  std::shared_ptr<kit::fakes::FakeFileDialogs> files;
  QString printTo;  // where the next print job's PDF goes
};

// One record for the whole process, made on first use. The print queue set up below reads it when
// a job arrives, long after the setup has returned, so it must outlive any single step.
Member &member() {
  static Member m;
  return m;
}

BusinessProductsScreen *shelf() { return onScreen<BusinessProductsScreen>(); }

// Looks the shelf up afresh and returns a copy, so the result stays valid when the list refreshes.
// A missing shelf and a missing product both give nullopt; callers that need to tell them apart
// check shelf() first.
std::optional<ProductItem> shownProduct(const QString &name) {
  if (!shelf()) return std::nullopt;
  for (const ProductItem &p : shelf()->visibleProducts())
    if (p.name == name) return p;
  return std::nullopt;
}

// Waits for content rather than for the file to exist: QFile reports size 0 for a missing file as
// well as for an empty one. A file left from an earlier step would end the wait at once, so the
// path should be a fresh one.
kit::Task<bool> fileWritten(QString path) {
  auto written = until([path] { return QFile(path).size() > 0; });
  co_return co_await written;
}

// The code prompt, answered as a USB scanner types a code and presses Enter.
kit::Task<bool> scanned(QString code) {
  // The prompt opens some time after the tap that asked for it, so keys may be sent only once it
  // is there. Return ends the code, as it does on a scanner.
  auto shown = until([] { return onScreen<CodeScannerScreen>() != nullptr; });
  if (!co_await shown) co_return false;
  CodeScannerScreen *prompt = onScreen<CodeScannerScreen>();
  prompt->field()->setFocus();
  QTest::keyClicks(prompt->field(), code);
  QTest::keyClick(prompt->field(), Qt::Key_Return);
  co_return true;
}

// shelf <businessId>|<name>: the shelf through its destination, once its list (or its empty page) shows.
kit::Task<QString> openShelf(QString businessId, QString name) {
  QWidget *home = onScreen<AuthenticatedHome>();
  if (!home) co_return fail(u"no home"_s);
  Destinations::open(home, u"ShelfPeer.open"_s, destination::businessProducts, PayableBusiness{businessId, name, {}, {}, {}});
  // A shelf without products never reaches "list", so "empty" has to end the wait too.
  auto listed = until([] { return shelf() && (shelf()->state() == u"list"_s || shelf()->state() == u"empty"_s); });
  if (!co_await listed) co_return fail(u"no list on the shelf"_s);
  if (shelf()->state() == u"empty"_s) co_return ok(u"empty"_s);
  co_return ok(u"list %1"_s.arg(shelf()->visibleProducts().size()));
}

// headings <name>|<name>...: each added on the headings sheet from the More menu; answers the sheet's
// headings in order.
kit::Task<QString> addHeadings(QStringList names) {
  if (!shelf()) co_return fail(u"no shelf"_s);
  shelf()->chooseMore(u"Headings"_s);
  auto opened = until([] { return onScreen<HeadingsSheet>() != nullptr; });
  if (!co_await opened) co_return fail(u"no headings sheet"_s);
  // The sheet can be destroyed during any wait below. The QPointer then turns null, which the
  // waiting lambdas test before they touch it.
  QPointer<HeadingsSheet> sheet = onScreen<HeadingsSheet>();
  for (const QString &name : names) {
    sheet->newHeadingField()->setFocus();
    QTest::keyClicks(sheet->newHeadingField(), name);
    auto adding = tap(sheet->addButton());
    if (!co_await adding) co_return fail(u"cannot add "_s + name);
    // Waits until the sheet is idle and lists the new name, so the next name is not typed while
    // the last one is still being saved. If the sheet goes away the wait runs out instead of
    // reading a dead widget.
    auto added = until([sheet, name] {
      if (!sheet || sheet->isBusy()) return false;
      for (const ProductCategory &h : sheet->shown())
        if (h.name == name) return true;
      return false;
    });
    if (!co_await added) co_return fail(name + u" was not added"_s);
  }
  // Read before the sheet is closed, since it may be gone right after.
  QStringList shown;
  for (const ProductCategory &h : sheet->shown()) shown << h.name;
  kit::Route::of(sheet)->close();
  // Closed means destroyed or merely hidden, whichever the wait sees first.
  auto closed = until([sheet] { return !sheet || !sheet->isVisible(); });
  if (!co_await closed) co_return fail(u"the headings sheet stayed"_s);
  co_return ok(shown.join(u", "_s));
}

// add <name>|<naira>|<heading>|<code>|<barcode>|<photo file>|<naira it costs>: the editor from the shelf's
// add button, with the photo picked, the barcode scanned and the stock counted; answers the new row as
// the shelf lists it.
kit::Task<QString> addProduct(QStringList fields) {
  if (!shelf()) co_return fail(u"no shelf"_s);
  const QString name = fields.value(0);
  // An empty shelf offers its own first-product button, so the button to tap depends on the state.
  QPushButton *add = shelf()->state() == u"empty"_s ? shelf()->findChild<QPushButton *>(u"addFirstProduct"_s) : shelf()->addButton();
  auto adding = tap(add);
  if (!co_await adding) co_return fail(u"cannot tap Add"_s);
  auto opened = until([] { return onScreen<ProductEditor>() != nullptr; });
  if (!co_await opened) co_return fail(u"no editor"_s);
  QPointer<ProductEditor> editor = onScreen<ProductEditor>();
  QTest::keyClicks(editor->nameField(), name);
  QTest::keyClicks(editor->priceField(), fields.value(1));
  // The heading must already be in the list, so a "headings" step normally comes first; findText
  // gives -1 for a name it does not hold.
  const int heading = editor->headingChoice()->findText(fields.value(2));
  if (heading < 0) co_return fail(u"no heading "_s + fields.value(2));
  editor->headingChoice()->setCurrentIndex(heading);
  // The path must be in place before the tap, because the fake dialog answers from it without
  // asking anybody.
  member().files->nextOpen = QStringList{fields.value(5)};
  auto picking = tap(editor->findChild<QToolButton *>(u"productPhoto"_s));
  if (!co_await picking) co_return fail(u"cannot tap the photo"_s);
  // The "Remove photo" button showing is the sign that the photo was taken in; the tap alone
  // proves nothing.
  auto picked = until([editor] { return editor && talvik::test::buttonWithText(editor, u"Remove photo"_s) && talvik::test::buttonWithText(editor, u"Remove photo"_s)->isVisible(); });
  if (!co_await picked) co_return fail(u"no photo picked"_s);
  // The code, barcode and cost fields are reached with the details open, so the button is tapped
  // where the editor shows it and skipped where it does not.
  if (editor->moreButton()->isVisible()) {
    auto opening = tap(editor->moreButton());
    if (!co_await opening) co_return fail(u"cannot open the details"_s);
  }
  // A tap flips the switch, so one that is already on must be left alone.
  if (!editor->countSwitch()->isChecked()) {
    auto counting = tap(editor->countSwitch());
    if (!co_await counting) co_return fail(u"cannot switch stock counting on"_s);
  }
  QTest::keyClicks(editor->skuField(), fields.value(3));
  auto scanning = tap(talvik::test::buttonWithText(editor, u"Scan"_s));
  if (!co_await scanning) co_return fail(u"cannot tap Scan"_s);
  auto typed = scanned(fields.value(4));
  if (!co_await typed) co_return fail(u"no code prompt"_s);
  // Saving before the scanned code has reached the editor could store the product without it.
  auto coded = until([editor, code = fields.value(4)] { return editor && editor->barcodes().contains(code); });
  if (!co_await coded) co_return fail(u"the barcode was not taken"_s);
  QTest::keyClicks(editor->costField(), fields.value(6));
  auto saving = tap(editor->saveButton());
  if (!co_await saving) co_return fail(u"cannot save"_s);
  // Keeps the last message seen while waiting, since a snack may have vanished by the time the
  // wait runs out. It is shared because the lambda holds its own copy of the pointer and this
  // coroutine reads the text afterwards.
  auto said = std::make_shared<QString>();
  auto saved = until([editor, name, said] {
    if (const QString now = snacks(); !now.isEmpty()) *said = now;
    // Both are needed: the editor is gone and the shelf lists the product. An editor that closed
    // without a listed product counts as a failure, and the text below says which of the cases it
    // was.
    return !editor && shownProduct(name).has_value();
  });
  if (!co_await saved)
    co_return fail(u"not listed ("_s + (editor ? (editor->isBusy() ? u"the editor is busy"_s : u"the editor stayed"_s) : u"the editor closed"_s) +
                   u"): "_s + *said);
  // The answer must fit on one line, so line breaks inside a row become " / ": a row "Red cloth",
  // break, "12 left" is answered as "Red cloth / 12 left". The row is const, hence the copy before
  // replace.
  for (const QString &row : shelf()->rowTexts())
    if (row.startsWith(name)) co_return ok(QString(row).replace(u'\n', u" / "_s));
  co_return fail(u"no row for "_s + name);
}

// goodsin <code>|<cartons>|<naira a unit>|<supplier>|<save to>: scanned in, sent, and the note saved.
kit::Task<QString> receive(QString code, QString cartons, QString cost, QString supplier, QString saveTo) {
  if (!shelf()) co_return fail(u"no shelf"_s);
  shelf()->chooseMore(u"Goods in"_s);
  auto opened = until([] { return onScreen<GoodsInScreen>() != nullptr; });
  if (!co_await opened) co_return fail(u"no goods-in screen"_s);
  QPointer<GoodsInScreen> screen = onScreen<GoodsInScreen>();
  auto tapScan = tap(screen->scanButton());
  if (!co_await tapScan) co_return fail(u"cannot tap Scan"_s);
  auto scanning = scanned(code);
  if (!co_await scanning) co_return fail(u"no code prompt"_s);
  auto editing = until([] { return onScreen<GoodsInLineEditor>() != nullptr; });
  if (!co_await editing) co_return fail(u"no line editor"_s);
  // A plain pointer is enough here, as the editor is not used again after its save button is
  // tapped.
  GoodsInLineEditor *editor = onScreen<GoodsInLineEditor>();
  QTest::keyClicks(editor->quantityField(), cartons);
  QTest::keyClicks(editor->costField(), cost);
  auto adding = tap(editor->saveButton());
  if (!co_await adding) co_return fail(u"cannot add the line"_s);
  // Exactly one line is expected, so the delivery must start out empty.
  auto lined = until([screen] { return screen && screen->rowTexts().size() == 1; });
  if (!co_await lined) co_return fail(u"no line in the delivery"_s);
  // Kept now because the screen closes once the delivery is sent and the note is dealt with.
  const QString row = screen->rowTexts().value(0).replace(u'\n', u" / "_s);
  QTest::keyClicks(screen->supplierField(), supplier);
  auto sending = tap(screen->sendButton());
  if (!co_await sending) co_return fail(u"cannot send"_s);
  auto offered = until([] { return onScreen<ReceiptShareSheet>() != nullptr; });
  if (!co_await offered) co_return fail(u"no goods-in note offered"_s);
  ReceiptShareSheet *share = onScreen<ReceiptShareSheet>();
  // Set before the tile is tapped, so the fake save dialog has its answer ready.
  member().files->nextSave = saveTo;
  // Tiles are picked by position, counted from 0, so this is the fourth. Reordering the tiles of
  // the share sheet breaks this step.
  auto saving = tap(share->tiles().value(3));
  if (!co_await saving) co_return fail(u"cannot save the note"_s);
  auto saved = fileWritten(saveTo);
  if (!co_await saved) co_return fail(u"the note was not saved"_s);
  kit::Route::of(share)->close();
  // Just the share sheet was closed by hand; the goods-in screen has to leave by itself after it.
  auto closed = until([screen] { return !screen || !screen->isVisible(); });
  if (!co_await closed) co_return fail(u"the goods-in screen stayed"_s);
  co_return ok(row);
}

// count <product>|<units>: typed into its field, recorded, and the result read.
kit::Task<QString> count(QString name, QString units) {
  if (!shelf()) co_return fail(u"no shelf"_s);
  shelf()->chooseMore(u"Stock count"_s);
  auto opened = until([] { return onScreen<StockCountScreen>() != nullptr; });
  if (!co_await opened) co_return fail(u"no stock count screen"_s);
  QPointer<StockCountScreen> screen = onScreen<StockCountScreen>();
  std::optional<ProductItem> product;
  // Takes a copy of the product, so the field can be looked up after the loop has let go of the
  // list.
  for (const ProductItem &p : screen->listed())
    if (p.name == name) product = p;
  if (!product) co_return fail(name + u" is not listed"_s);
  QLineEdit *field = screen->fieldFor(*product);
  auto typing = tap(field);
  if (!co_await typing) co_return fail(u"cannot reach the field"_s);
  QTest::keyClicks(field, units);
  auto sending = tap(screen->sendButton());
  if (!co_await sending) co_return fail(u"cannot send"_s);
  // Sending does not record yet: the app asks first, and the count goes through once "Record" is
  // tapped.
  auto asked = until([] { return buttonOnScreen(u"Record"_s) != nullptr; });
  if (!co_await asked) co_return fail(u"no confirmation"_s);
  auto confirming = tap(buttonOnScreen(u"Record"_s));
  if (!co_await confirming) co_return fail(u"cannot confirm"_s);
  auto recorded = until([] { return buttonOnScreen(u"Done"_s) != nullptr; });
  if (!co_await recorded) co_return fail(u"no result"_s);
  QStringList texts;
  // The result is searched by object name in all top-level widgets, because this code holds no
  // pointer to the window that shows it. Its labels are read before "Done" is tapped, which takes
  // them away.
  for (QWidget *top : QApplication::topLevelWidgets())
    for (QWidget *result : top->findChildren<QWidget *>(u"stockCountResult"_s))
      for (QLabel *l : result->findChildren<QLabel *>()) texts << l->text();
  auto closing = tap(buttonOnScreen(u"Done"_s));
  if (!co_await closing) co_return fail(u"cannot close the result"_s);
  auto closed = until([screen] { return !screen || !screen->isVisible(); });
  if (!co_await closed) co_return fail(u"the count screen stayed"_s);
  co_return ok(texts.join(u" / "_s));
}

// labels <print to>: the shelf's labels printed on A4; the print queue writes the job's PDF there.
kit::Task<QString> printLabels(QString printTo) {
  if (!shelf()) co_return fail(u"no shelf"_s);
  auto tapping = tap(shelf()->findChild<QToolButton *>(u"shelfLabels"_s));
  if (!co_await tapping) co_return fail(u"cannot tap Print labels"_s);
  auto offered = until([] { return onScreen<ReceiptShareSheet>() != nullptr; });
  if (!co_await offered) co_return fail(u"no sheet of print actions"_s);
  ReceiptShareSheet *share = onScreen<ReceiptShareSheet>();
  // Must be set before the tap: the print queue reads the path at the moment the job arrives.
  member().printTo = printTo;
  // The second tile, again by position. The sheet itself gives no result to read, so the PDF with
  // content in it is what proves the print.
  auto printing = tap(share->tiles().value(1));
  if (!co_await printing) co_return fail(u"cannot print"_s);
  auto printed = fileWritten(printTo);
  if (!co_await printed) co_return fail(u"nothing reached the printer"_s);
  kit::Route::of(share)->close();
  co_return ok(u"printed"_s);
}

// sees <product>|<stock label>: until the shelf's live list shows that product with that label.
kit::Task<QString> sees(QString name, QString label) {
  // The product is looked up again at each check, so a change that reaches the list during the
  // wait is noticed. The label has to match in full.
  auto showing = until([name, label] { return shownProduct(name) && shownProduct(name)->stockLabel() == label; });
  if (!co_await showing) co_return fail(u"the shelf shows "_s + (shownProduct(name) ? shownProduct(name)->stockLabel() : u"nothing"_s));
  co_return ok(label);
}

// cost <product>: the editor opened on it, and what its cost field holds once the cost read ended.
kit::Task<QString> costOf(QString name) {
  // A copy taken before the waits, so a refresh of the list cannot pull the product away from
  // under the edit below.
  const std::optional<ProductItem> p = shownProduct(name);
  if (!p) co_return fail(name + u" is not shown"_s);
  // Until the server has answered who edits, the form opens read-only, as for staff.
  auto rights = until([] { return shelf() && shelf()->rightsKnown(); });
  if (!co_await rights) co_return fail(u"the server never said who edits"_s);
  // Detached, so that this step can go on to find the editor and close it itself.
  kit::detach(shelf()->edit(*p), "ShelfPeer.cost");
  auto opened = until([] { return onScreen<ProductEditor>() != nullptr; });
  if (!co_await opened) co_return fail(u"no editor"_s);
  QPointer<ProductEditor> editor = onScreen<ProductEditor>();
  // The field is off until the read has answered; staff get a read-only form that never reads it.
  auto answered = until([editor] { return !editor || editor->costField()->isReadOnly() || editor->costField()->isEnabled(); });
  // The wait also ends when the editor disappears, so a successful wait does not yet mean there is
  // a field to read.
  if (!co_await answered || !editor) co_return fail(u"the cost read never ended"_s);
  const QString cost = editor->costField()->text();
  if (kit::Route *route = kit::Route::of(editor)) route->close();
  // The brackets make an empty field visible in the answer: no cost shown gives "cost []".
  co_return ok(u"cost ["_s + cost + u"]"_s);
}

// The first space ends the verb and the bars split the rest, so names may hold spaces: "count Red
// cloth|12" gives the verb "count" and the arguments "Red cloth" and "12". An argument left out
// arrives as an empty string. Before anything else a window taller than its screen is cut to the
// screen's height.
kit::Task<QString> answer(QString line) {
  if (QWidget *w = peerAppWindow(); w && w->screen() && w->height() > w->screen()->geometry().height())
    w->resize(w->width(), w->screen()->geometry().height());
  const QString verb = line.section(u' ', 0, 0);
  const QStringList args = line.section(u' ', 1).split(u'|');
  // The common steps come first, so a verb they know wins over one of the same name below; nullopt
  // means the line is not theirs.
  auto common = commonStep(line.split(u' '));
  if (const std::optional<QString> said = co_await common) co_return *said;
  if (verb == u"shelf"_s) {
    auto step = openShelf(args.value(0), args.value(1));
    co_return co_await step;
  }
  if (verb == u"headings"_s) {
    auto step = addHeadings(args);
    co_return co_await step;
  }
  if (verb == u"add"_s) {
    auto step = addProduct(args);
    co_return co_await step;
  }
  if (verb == u"goodsin"_s) {
    auto step = receive(args.value(0), args.value(1), args.value(2), args.value(3), args.value(4));
    co_return co_await step;
  }
  if (verb == u"count"_s) {
    auto step = count(args.value(0), args.value(1));
    co_return co_await step;
  }
  if (verb == u"labels"_s) {
    auto step = printLabels(args.value(0));
    co_return co_await step;
  }
  if (verb == u"sees"_s) {
    auto step = sees(args.value(0), args.value(1));
    co_return co_await step;
  }
  if (verb == u"cost"_s) {
    auto step = costOf(args.value(0));
    co_return co_await step;
  }
  co_return fail(u"unknown step "_s + verb);
}

}  // namespace

// Goes before any step that picks, saves or prints, since those use the shared record without
// checking it.
void prepareShelfSteps(kit::Platform &platform) {
  Member &m = member();
  m.files = std::dynamic_pointer_cast<kit::fakes::FakeFileDialogs>(platform.fileDialogs);
  // A fake the platform already holds is shared rather than replaced, so other steps that set
  // paths on it keep working. A dialog of another kind, or none, gives way to a new fake.
  if (!m.files) {
    m.files = std::make_shared<kit::fakes::FakeFileDialogs>();
    platform.fileDialogs = m.files;
  }
  // This machine has no printer: the print queue of the peer keeps each job's PDF where the test reads it.
  ReceiptShareSheet::printService() = [](QString, ReceiptPageFormat, QByteArray pdf) -> kit::Task<void> {
    // The path is read per job, so each "labels" step can print to another file. A file that
    // cannot be opened or a short write throws, and the error travels through the task to whoever
    // awaits the print.
    QFile out(member().printTo);
    if (!out.open(QIODevice::WriteOnly) || out.write(pdf) != pdf.size()) throw std::runtime_error("the print queue is full");
    co_return;
  };
}

kit::Task<QString> shelfStep(QString line) { return answer(std::move(line)); }

int shelfMain() {
  // The fakes must be in the platform before servePeer receives it.
  kit::Platform platform = peerPlatform();
  prepareShelfSteps(platform);
  return servePeer(platform, answer);
}

}  // namespace shelf_acceptance
