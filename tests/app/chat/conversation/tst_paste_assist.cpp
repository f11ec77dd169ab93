// The "Paste" chip over a text field: when it shows, what a paste inserts, and the length limit.

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "app/common/text/text_field_controller.h"
#include "app/common/paste_assist.h"
#include "bubbles_fixture.h"
#include "support/test_main.h"

using namespace Qt::StringLiterals;

// Each test gets a fresh bed from init() and builds its own field with open(). Tests that expect
// the chip set the clipboard before moving focus, because the chip's state follows what the
// clipboard held at that moment.
class PasteAssistTest : public QObject {
  Q_OBJECT

  std::unique_ptr<bubblestest::Bed> bed;
  QLineEdit *field = nullptr;
  QLineEdit *other = nullptr;
  app::TextFieldController *controller = nullptr;
  PasteAssist *assist = nullptr;
  QStringList changes;

  // Without maxLength the assist gets no limit. The second field gives focus somewhere else to go
  // and sits at y 200, clear of the assist's 120 pixels of height.
  void open(std::optional<int> maxLength = std::nullopt) {
    bed->open([&](QWidget *page) {
      field = new QLineEdit;
      controller = new app::TextFieldController(field, page);
      assist = new PasteAssist(controller, field,
                               {.onChanged = [this](const QString &t) { changes << t; }, .maxLength = maxLength}, page);
      other = new QLineEdit(page);
      other->move(0, 200);
      assist->resize(400, 120);
    });
  }
  void focus(QWidget *w) {
    w->setFocus();
    // Work queued by the focus change has to run before a test reads chipShown().
    talvik::test::runQueuedWork();
  }

 private slots:
  void init() {
    bed = std::make_unique<bubblestest::Bed>();
    changes.clear();
  }
  void cleanup() { bed.reset(); }

  void showsWhileTheFocusedFieldIsEmpty() {
    bed->cloud->clipboard().setText(u"hello"_s);
    open();
    focus(other);
    QVERIFY(!assist->chipShown());  // not focused
    focus(field);
    QVERIFY(field->hasFocus());
    QVERIFY(assist->chipShown());
    QTest::keyClick(field, Qt::Key_A);
    QVERIFY(!assist->chipShown());
    QTest::keyClick(field, Qt::Key_Backspace);
    QVERIFY(assist->chipShown());
    focus(other);
    QVERIFY(!assist->chipShown());
  }

  void hideLastsUntilTheFieldIsFocusedAgain() {
    bed->cloud->clipboard().setText(u"hello"_s);
    open();
    focus(field);
    assist->hideButton()->click();
    QVERIFY(!assist->chipShown());
    // Typing and erasing leaves the field empty again, which would bring the chip back had it not
    // been hidden by hand.
    QTest::keyClick(field, Qt::Key_A);
    QTest::keyClick(field, Qt::Key_Backspace);
    QVERIFY(!assist->chipShown());
    focus(other);
    focus(field);
    QVERIFY(assist->chipShown());
  }

  void theClipboardIsAskedOnFocusNotPolled() {
    open();
    focus(field);
    QVERIFY(!assist->chipShown());
    bed->cloud->clipboard().setText(u"later"_s);
    QVERIFY(!assist->chipShown());
    focus(other);
    focus(field);
    QVERIFY(assist->chipShown());
  }

  void pastingReplacesTheSelectionOrInsertsAtTheCaret() {
    open();
    focus(field);
    controller->setValue(u"hello world"_s, 0);
    field->setSelection(6, 5);  // "world"
    bed->cloud->clipboard().setText(u"there"_s);
    assist->pasteFromClipboard();
    QCOMPARE(field->text(), u"hello there"_s);
    // "world" starts at 6 and "there" is five long, so the caret ends at 6 + 5 = 11.
    QCOMPARE(field->cursorPosition(), 11);
    field->setCursorPosition(5);
    bed->cloud->clipboard().setText(u","_s);
    assist->pasteFromClipboard();
    QCOMPARE(field->text(), u"hello, there"_s);
    QCOMPARE(field->cursorPosition(), 6);
    // One report per paste, carrying the whole text; the earlier setValue() is not reported.
    QCOMPARE(changes, (QStringList{u"hello there"_s, u"hello, there"_s}));
  }

  void theChipPastesAndGivesTheFieldItsFocusBack() {
    bed->cloud->clipboard().setText(u"pasted text"_s);
    open();
    focus(field);
    QVERIFY(assist->chipShown());
    QTest::mouseClick(assist->pasteButton(), Qt::LeftButton);
    talvik::test::runQueuedWork();
    QCOMPARE(field->text(), u"pasted text"_s);
    QVERIFY(field->hasFocus());
    QCOMPARE(changes, QStringList{u"pasted text"_s});
    QVERIFY(!assist->chipShown());  // the field is no longer empty
  }

  void aLimitCutsThePasteWithoutSplittingAPair_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<int>("length");
    // 490 + 20 would be 510, so only ten of the pasted letters go in.
    QTest::newRow("plain") << QString(490, u'a') << QString(20, u'b') << 500;
    // The emoji takes two UTF-16 units and only one is free. It is dropped whole, and the "b"
    // after it does not move up into the gap, so the length stays 499.
    QTest::newRow("pair at the cut") << QString(499, u'a') << u"😀b"_s << 499;
  }
  void aLimitCutsThePasteWithoutSplittingAPair() {
    QFETCH(QString, typed);
    QFETCH(QString, pasted);
    QFETCH(int, length);
    open(500);
    focus(field);
    // The widget's own limit is raised out of the way, so that a cut at 500 can only come from the
    // assist.
    field->setMaxLength(100000);
    controller->setText(typed);
    bed->cloud->clipboard().setText(pasted);
    assist->pasteFromClipboard();
    QCOMPARE(field->text().size(), length);
    QCOMPARE(field->cursorPosition(), length);
  }

  void anEmptiedClipboardChangesNothingAndHidesTheChip() {
    bed->cloud->clipboard().setText(u"x"_s);
    open();
    focus(field);
    QVERIFY(assist->chipShown());
    // The chip still stands on what the clipboard held at focus time; the paste finds nothing
    // there, hides the chip and reports no change.
    bed->cloud->clipboard().setText(QString());
    assist->pasteFromClipboard();
    QCOMPARE(field->text(), QString());
    QVERIFY(!assist->chipShown());
    QVERIFY(changes.isEmpty());
  }
};

TALVIK_TEST(PasteAssistTest)
#include "tst_paste_assist.moc"
