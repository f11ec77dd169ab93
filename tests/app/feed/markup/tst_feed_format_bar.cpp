/*
 * Tests the floating format bar, the fixed format row and the link dialog around a plain text
 * field. Placement is checked as pure arithmetic on a FeedFormatBarGeometry, and the rest runs on
 * live widgets. Callbacks in the fixture only record what was asked and count changes, so a click
 * on a format button leaves the text alone, while cut and paste do edit the field. Bars, menus and
 * dialogs may need the event loop before they appear, which is why their appearance is awaited
 * with the TRY_ macros.
 */
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTest>
#include <QVBoxLayout>

#include "app/feed/composer/feed_format_bar.h"
#include "app/feed/composer/feed_markup_editor.h"
#include "support/app_screen.h"
#include "support/test_main.h"
#include "support/wait.h"

using namespace Qt::StringLiterals;
using namespace talvik::test;

namespace {

// Puts the anchor at start and the caret at end; equal values give a bare caret. textCursor()
// returns a copy, so nothing changes in the field until setTextCursor().
void selectRange(QPlainTextEdit *field, int start, int end) {
  QTextCursor c = field->textCursor();
  c.setPosition(start);
  c.setPosition(end, QTextCursor::KeepAnchor);
  field->setTextCursor(c);
}

// A field inside its scope, shown in a window of its own.
struct BarFixture {
  QWidget window;
  QPlainTextEdit *field = new QPlainTextEdit;
  FeedFormatBarScope *scope = nullptr;
  QList<FeedFormat> asked;
  int changes = 0;

  BarFixture() {
    window.resize(520, 400);
    auto *column = new QVBoxLayout(&window);
    // Leaves room above the field, so that the bar can sit over a selection in the first line.
    column->addSpacing(160);
    scope = new FeedFormatBarScope(
        field, [this](FeedFormat f) { asked << f; }, [this] { ++changes; }, field);
    column->addWidget(scope);
    column->addStretch(1);
    field->setPlainText(u"make this bold please"_s);
    window.show();
    window.activateWindow();
    (void)QTest::qWaitForWindowActive(&window);
    field->setFocus();
  }
};

}  // namespace

class FeedFormatBarTest : public QObject {
  Q_OBJECT
 private slots:
  void placement_data() {
    QTest::addColumn<QPointF>("first");
    QTest::addColumn<QPointF>("last");
    QTest::addColumn<qreal>("bottomInset");
    QTest::addColumn<QRect>("bar");  // null: no bar
    // Overlay 400 x 800, line 20, field from y 100 to 400.
    QTest::newRow("one line: centred over the middle") << QPointF(100, 200) << QPointF(300, 200) << 0.0
                                                      << QRect(8, 122, 384, 42);
    // Same rectangle as the row before: a 384 wide bar in a 400 wide overlay with 8 at both sides
    // cannot move sideways, so the anchor has no visible effect here.
    QTest::newRow("two lines: anchored at the start") << QPointF(40, 200) << QPointF(300, 240) << 0.0
                                                     << QRect(8, 122, 384, 42);
    // Placed above as in the first row, the top would be 60 - 78 = -18, outside the overlay. The
    // bar goes below instead, 28 under the last point: 120 + 28 = 148.
    QTest::newRow("near the top: below the selection") << QPointF(100, 60) << QPointF(300, 120) << 0.0
                                                      << QRect(8, 148, 384, 42);
    // 28 under the last point would be 808, past the overlay's end. The inset leaves 800 - 300 =
    // 500 usable, and the bar ends at 444 + 42 = 486.
    QTest::newRow("below, kept over the keyboard") << QPointF(100, 60) << QPointF(300, 780) << 300.0
                                                  << QRect(8, 444, 384, 42);
    // Both points lie above the field's top at 100, so there is nothing visible to attach a bar
    // to. A selection that is partly in view, as in the row with 60 and 120, still gets one.
    QTest::newRow("scrolled above the field") << QPointF(100, 60) << QPointF(300, 90) << 0.0 << QRect();
    QTest::newRow("scrolled below the field") << QPointF(100, 430) << QPointF(300, 460) << 0.0 << QRect();
  }
  void placement() {
    QFETCH(QPointF, first);
    QFETCH(QPointF, last);
    QFETCH(qreal, bottomInset);
    QFETCH(QRect, bar);
    FeedFormatBarGeometry g{first, last, 20, 100, 300, QSize(400, 800), 0, bottomInset};
    const auto got = placeFeedFormatBar(g);
    // An empty result turns into the null rectangle that the table uses for "no bar".
    QCOMPARE(got.value_or(QRect()), bar);
  }

  void wideOverlayCentresTheBarOnTheAnchor() {
    // 1000 wide: the bar is 620 and its centre follows the anchor as far as the width allows.
    FeedFormatBarGeometry g{QPointF(700, 300), QPointF(700, 300), 20, 100, 300, QSize(1000, 800), 0, 0};
    const QRect r = *placeFeedFormatBar(g);
    QCOMPARE(r.width(), 620);
    // The anchor is at 700 of 1000, so the bar takes 0.7 of the free width: 984 - 620 = 364,
    // giving 255 and a left edge of 263.
    QCOMPARE(r.left(), 8 + qRound(0.7 * (984 - 620)));
  }

  void barFollowsTheSelectionAndThePointer() {
    BarFixture f;
    QVERIFY(!f.scope->barShown());
    selectRange(f.field, 10, 14);  // "bold"
    TRY_VERIFY(f.scope->barShown());
    // Held down while dragging: hidden; shown again once released.
    QWidget *vp = f.field->viewport();
    QTest::mousePress(vp, Qt::LeftButton, {}, QPoint(5, 5));
    // Checked without waiting: the press has to hide the bar at once.
    QVERIFY(!f.scope->barShown());
    selectRange(f.field, 5, 14);
    QVERIFY(!f.scope->barShown());
    QTest::mouseRelease(vp, Qt::LeftButton, {}, QPoint(5, 5));
    // The press moved the caret and the drag is only imitated, so the range is set again after the
    // release.
    selectRange(f.field, 5, 14);
    TRY_VERIFY(f.scope->barShown());
    // Above the selection, which is below the field's top.
    QVERIFY(f.scope->bar()->geometry().bottom() < f.field->mapTo(&f.window, QPoint(0, 0)).y() + 30);
    // The bar's format buttons report to the owner and leave the focus in the field.
    auto *bold = f.scope->bar()->findChild<QToolButton *>(u"feedBarFormatBold"_s);
    // A button that took the focus on a click would pull it away from the field being edited.
    QVERIFY(bold && bold->focusPolicy() == Qt::NoFocus);
    bold->click();
    QCOMPARE(f.asked, QList<FeedFormat>{FeedFormat::bold});
    // A caret only: no bar.
    selectRange(f.field, 3, 3);
    QVERIFY(!f.scope->barShown());
  }

  void copyCutAndPaste() {
    AppScreenFixture app;  // the fake clipboard
    BarFixture f;
    selectRange(f.field, 5, 9);  // "this"
    f.scope->copySelection(false);
    QCOMPARE(f.field->toPlainText(), u"make this bold please"_s);
    // Copying drops the selection and leaves the caret at its end. The text is untouched, so no
    // change is reported.
    QCOMPARE(f.field->textCursor().position(), 9);
    QVERIFY(!f.field->textCursor().hasSelection());
    QCOMPARE(f.changes, 0);
    selectRange(f.field, 15, 21);  // "please"
    f.scope->copySelection(true);
    QCOMPARE(f.field->toPlainText(), u"make this bold "_s);
    QCOMPARE(f.field->textCursor().position(), 15);
    QCOMPARE(f.changes, 1);
    // Pastes "please" from the cut, which has replaced the earlier "this" on the clipboard: 15 + 6
    // puts the caret at 21.
    f.scope->paste();
    QCOMPARE(f.field->toPlainText(), u"make this bold please"_s);
    QCOMPARE(f.field->textCursor().position(), 21);
    QCOMPARE(f.changes, 2);
  }

  void contextMenuOnlyWithoutASelection() {
    BarFixture f;
    auto menus = [] {
      int n = 0;
      for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == u"feedFieldContextMenu"_s && w->isVisible()) ++n;
      return n;
    };
    selectRange(f.field, 0, 4);
    // Emitting the signal directly stands for a right click and keeps the mouse from altering the
    // selection first.
    emit f.field->customContextMenuRequested(QPoint(4, 4));
    QCOMPARE(menus(), 0);
    selectRange(f.field, 2, 2);
    emit f.field->customContextMenuRequested(QPoint(4, 4));
    TRY_COMPARE(menus(), 1);
    // Closes the menu so that it does not stay open as a top-level window after the fixture is
    // gone.
    for (QWidget *w : QApplication::topLevelWidgets())
      if (w->objectName() == u"feedFieldContextMenu"_s) w->close();
  }

  void rowIsCompactOnNarrowScreensAndDisabledWhilePosting() {
    QPlainTextEdit field;
    field.setPlainText(u"# **big**"_s);
    selectRange(&field, 4, 5);
    QList<FeedFormat> asked;
    FeedFormatRow row(&field, [&](FeedFormat f) { asked << f; }, true, true);
    QCOMPARE(row.buttons().size(), 5);
    QVERIFY(row.styleMenuButton());
    // In compact form the line formats have no buttons of their own, so the menu button shows as
    // active when the line has one of them.
    QVERIFY(row.styleMenuButton()->isActive());  // a heading line
    QCOMPARE(row.styleMenuButton()->toolTip(), u"Headings, lists and quotes"_s);
    row.setCompact(false);
    // The full row holds the inline formats first and the line formats from index 5 on, hence
    // heading at 5 and bullet at 7.
    QCOMPARE(row.buttons().size(), 10);
    QVERIFY(!row.styleMenuButton());
    QVERIFY(row.buttons()[0]->isActive());  // bold
    QVERIFY(!row.buttons()[1]->isActive());
    QVERIFY(row.buttons()[5]->isActive());  // heading
    row.buttons()[7]->click();
    QCOMPARE(asked, QList<FeedFormat>{FeedFormat::bullet});
    row.setTapsEnabled(false);
    for (FeedFormatButton *b : row.buttons()) QVERIFY(!b->isEnabled());
    // Disabling blocks the clicks but keeps showing which formats apply at the caret.
    QVERIFY(row.buttons()[0]->isActive());
    QCOMPARE(row.buttons()[2]->toolTip(), u"Strikethrough (Ctrl+Shift+X)"_s);
  }

  void linkAddresses_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("problem");
    QTest::newRow("empty") << "  " << "Paste or type the address.";
    QTest::newRow("no dot") << "localhost" << "That does not look like a web address.";
    QTest::newRow("blank inside") << "talvik .app" << "That does not look like a web address.";
    // Blanks around the address are ignored, a blank inside is not, and a scheme is not required.
    // An empty string means no problem.
    QTest::newRow("address") << " talvik.app/x " << "";
  }
  void linkAddresses() {
    QFETCH(QString, text);
    QFETCH(QString, problem);
    QCOMPARE(FeedLinkDialog::problemWith(text), problem);
  }

  void linkDialogAsksForWordsOnlyWithoutASelection() {
    AppScreenFixture app;
    auto *host = app.open<QWidget>([] { return new QWidget; });
    auto *field = new QPlainTextEdit(host);
    field->setPlainText(u"read this"_s);
    field->show();
    int changed = 0;
    // Looks for a visible dialog, so one that was closed but not yet deleted is passed over.
    auto dialog = [&]() -> FeedLinkDialog * {
      for (FeedLinkDialog *d : app.nav->findChildren<FeedLinkDialog *>())
        if (d->isVisible()) return d;
      return nullptr;
    };

    // A selection: only the address is asked for; it becomes the label's link.
    selectRange(field, 5, 9);
    // The result is kept and awaited later: the dialog has to be filled in and submitted while the
    // operation is still pending.
    auto applying = applyFeedFormat(host, field, FeedFormat::link, [&] { ++changed; });
    TRY_VERIFY(dialog());
    QVERIFY(!dialog()->wordsField());
    dialog()->linkField()->setText(u"nodot"_s);
    // A refused address leaves the dialog open with its message, so the same dialog can be
    // submitted again.
    dialog()->submit();
    QCOMPARE(dialog()->findChild<QLabel *>(u"feedLinkProblem"_s)->text(), u"That does not look like a web address."_s);
    dialog()->linkField()->setText(u" talvik.app/read "_s);
    dialog()->submit();
    QVERIFY(kit::test::await(std::move(applying)));
    QCOMPARE(field->toPlainText(), u"read [this](https://talvik.app/read)"_s);
    QCOMPARE(changed, 1);

    // No selection: the words are asked too; cancelling changes nothing and gives the focus back.
    selectRange(field, 0, 0);
    auto cancelled = applyFeedFormat(host, field, FeedFormat::link, [&] { ++changed; });
    TRY_VERIFY(dialog());
    QVERIFY(dialog()->wordsField());
    buttonWithText(dialog(), u"Cancel"_s)->click();
    // Cancelling makes the operation yield false, and the change callback is not run.
    QVERIFY(!kit::test::await(std::move(cancelled)));
    QCOMPARE(field->toPlainText(), u"read [this](https://talvik.app/read)"_s);
    QCOMPARE(changed, 1);
    TRY_VERIFY(field->hasFocus());
  }
};

TALVIK_TEST(FeedFormatBarTest)
#include "tst_feed_format_bar.moc"
