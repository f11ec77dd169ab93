/*
 * Drives the on-screen Adlam keyboard against a real line edit and checks its layout, typing,
 * capitals, symbol rows, deletion and closing. Each test builds its own bed, which joins field,
 * controller and keyboard and records what the two callbacks receive. Keys are found by their
 * accessible names, which change with the keyboard's mode, so a test must ask for the name a key
 * has at that moment.
 */
#include <QAbstractButton>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include <memory>

#include "app/common/text/text_field_controller.h"
#include "app/common/adlam/adlam_keyboard.h"
#include "kit/clock.h"
#include "kit/ui/motion.h"
#include "support/test_main.h"
#include "support/wait.h"

using namespace app;

namespace {

QString keyChar(char32_t cp) { return QString::fromUcs4(&cp, 1); }
constexpr char32_t keyCapAlif = 0x1E900, keySmallAlif = 0x1E922, keySmallDaali = 0x1E923;

// isVisibleTo leaves out keys hidden inside the keyboard, which is what lets the tests assert that
// a key is absent in some mode.
QList<QAbstractButton *> keysOf(QWidget *keyboard) {
  QList<QAbstractButton *> out;
  for (auto *b : keyboard->findChildren<QAbstractButton *>())
    if (b->isVisibleTo(keyboard)) out << b;
  return out;
}

// Returns null when no visible key has that name, so callers check the result or rely on null to
// prove that a key is hidden.
QAbstractButton *key(QWidget *keyboard, const QString &spoken) {
  for (auto *b : keysOf(keyboard))
    if (b->accessibleName() == spoken) return b;
  return nullptr;
}

// A field with its keyboard, shown offscreen; edits are recorded as the host's change handler would.
struct KeyboardBed {
  // The order of these members matters: the window must exist before the field that is its child,
  // and the field before the controller built on it. The window deletes the field when the bed
  // ends.
  QWidget window;
  QLineEdit *field = new QLineEdit(&window);
  TextFieldController controller{field};
  QStringList changes;
  int closes = 0;
  AdlamKeyboard *keyboard;

  KeyboardBed() {
    keyboard = new AdlamKeyboard(
        &controller, [this] { ++closes; }, [this](const QString &t) { changes << t; }, &window);
    keyboard->setGeometry(0, 40, 420, 330);
    window.resize(420, 380);
    window.show();
  }
  void tap(const QString &spoken) {
    // Queued work runs before the lookup as well as after the click, so both the search and the
    // checks that follow a tap see the settled keyboard.
    talvik::test::runQueuedWork();
    QAbstractButton *k = key(keyboard, spoken);
    // A failure here returns from this helper only; the calling test carries on with its next
    // line.
    QVERIFY2(k, qPrintable(spoken));
    QTest::mouseClick(k, Qt::LeftButton);
    talvik::test::runQueuedWork();
  }
};

}  // namespace

class AdlamKeyboardTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() { kit::Motion::setEnabled(false); }

  void letterRowsRunRightToLeftInOrder() {
    KeyboardBed bed;
    talvik::test::runQueuedWork();
    // Five rows: 7, 7, 7, 7, 6; the first letter of each row at its right end.
    const QList<int> firsts{0, 7, 14, 21, 28};
    for (int row = 0; row < 5; ++row) {
      QAbstractButton *first = key(bed.keyboard, keyChar(keySmallAlif + firsts[row]));
      // The index of the last letter in the row: row 3 starts at 21 and ends at 21 + 6 = 27, while
      // the short row 4 runs from 28 to 33, which makes 34 letters in all.
      const int last = row == 4 ? 33 : firsts[row] + 6;
      QAbstractButton *end = key(bed.keyboard, keyChar(keySmallAlif + last));
      QVERIFY(first && end);
      // mapTo gives both positions relative to the keyboard, so they can be compared even if the
      // keys sit in different containers.
      QCOMPARE(first->mapTo(bed.keyboard, QPoint()).y(), end->mapTo(bed.keyboard, QPoint()).y());
      QVERIFY(first->mapTo(bed.keyboard, QPoint()).x() > end->mapTo(bed.keyboard, QPoint()).x());
      if (row > 0) {
        QAbstractButton *above = key(bed.keyboard, keyChar(keySmallAlif + firsts[row - 1]));
        QVERIFY(above->mapTo(bed.keyboard, QPoint()).y() < first->mapTo(bed.keyboard, QPoint()).y());
      }
    }
    QVERIFY(!key(bed.keyboard, keyChar(keyCapAlif)));
    QVERIFY(key(bed.keyboard, "Capitals"));
    QCOMPARE(bed.keyboard->accessibleName(), QStringLiteral("AdLaM keyboard"));
    // A key that took the focus would pull it away from the field being typed into.
    for (auto *k : keysOf(bed.keyboard)) QCOMPARE(k->focusPolicy(), Qt::NoFocus);
  }

  void typingAppendsReplacesAndMovesCaretByPairs() {
    KeyboardBed bed;
    bed.field->setText("ab");  // caret at the end
    bed.tap(keyChar(keySmallAlif));
    QCOMPARE(bed.field->text(), "ab" + keyChar(keySmallAlif));
    // Positions count UTF-16 units: two for ab and two for the one Adlam letter.
    QCOMPARE(bed.field->cursorPosition(), 4);
    bed.field->setSelection(0, 2);  // "ab"
    bed.tap(keyChar(keySmallDaali));
    QCOMPARE(bed.field->text(), keyChar(keySmallDaali) + keyChar(keySmallAlif));
    QCOMPARE(bed.field->cursorPosition(), 2);
    bed.tap("Space");
    QCOMPARE(bed.field->text(), keyChar(keySmallDaali) + " " + keyChar(keySmallAlif));
    // One entry per tap, each with the full text after it; the setText call at the start is not
    // reported.
    QCOMPARE(bed.changes, (QStringList{"ab" + keyChar(keySmallAlif), keyChar(keySmallDaali) + keyChar(keySmallAlif), bed.field->text()}));
  }

  void oneCapitalPerShiftPress() {
    KeyboardBed bed;
    bed.tap("Capitals");
    QVERIFY(bed.keyboard->capitals());
    QVERIFY(key(bed.keyboard, "Capitals on"));
    bed.tap(keyChar(keyCapAlif));
    // One letter uses up the capital, so the key for the next tap goes by its small name again.
    QVERIFY(!bed.keyboard->capitals());
    bed.tap(keyChar(keySmallAlif));
    QCOMPARE(bed.field->text(), keyChar(keyCapAlif) + keyChar(keySmallAlif));
    bed.tap("Capitals");
    // A second press on the same key, now under its other name, turns capitals off without typing
    // anything.
    bed.tap("Capitals on");
    QVERIFY(!bed.keyboard->capitals());
    QVERIFY(key(bed.keyboard, keyChar(keySmallAlif)));
    bed.tap("Capitals");
    bed.tap("Space");  // a space also uses up the capital
    QVERIFY(!bed.keyboard->capitals());
  }

  void symbolRowsKeepCapitalsAndShowMarksWithCircle() {
    KeyboardBed bed;
    bed.tap("Capitals");
    bed.tap("Digits, marks and punctuation");
    QVERIFY(bed.keyboard->symbols());
    QVERIFY(!key(bed.keyboard, "Capitals on"));  // hidden with the symbol rows
    bed.tap(keyChar(0x1E951));
    bed.tap(keyChar(0x1E946));  // a mark key types the mark alone
    bed.tap("\"");
    QCOMPARE(bed.field->text(), keyChar(0x1E951) + keyChar(0x1E946) + "\"");
    QVERIFY(bed.keyboard->capitals());  // symbols leave capitals alone
    bed.tap("Letters");
    QVERIFY(key(bed.keyboard, "Capitals on"));
    QVERIFY(key(bed.keyboard, keyChar(keyCapAlif)));
    // Digits row one to five, row two six to nine then zero, both right to left.
    bed.tap("Digits, marks and punctuation");
    talvik::test::runQueuedWork();
    auto *zero = key(bed.keyboard, keyChar(0x1E950));
    auto *six = key(bed.keyboard, keyChar(0x1E956));
    QVERIFY(six->mapTo(bed.keyboard, QPoint()).x() > zero->mapTo(bed.keyboard, QPoint()).x());
    QVERIFY(key(bed.keyboard, keyChar(0x1E95F)) && key(bed.keyboard, keyChar(0x1E95E)));
  }

  void deleteRemovesWholeCodePointsAndNothingAtStart() {
    KeyboardBed bed;
    bed.field->setText("x" + keyChar(keySmallAlif));
    // The text is three units long, x and a surrogate pair. One tap must remove both halves of the
    // pair, or a lone surrogate would be left behind.
    bed.tap("Delete");
    QCOMPARE(bed.field->text(), QStringLiteral("x"));
    bed.tap("Delete");
    QCOMPARE(bed.field->text(), QString());
    bed.changes.clear();
    bed.tap("Delete");  // nothing before the caret
    QVERIFY(bed.changes.isEmpty());
    bed.field->setText("hello");
    // setText leaves the caret at the end, so it has to be moved to test deletion at the start.
    bed.field->setCursorPosition(0);
    bed.tap("Delete");
    QCOMPARE(bed.field->text(), QStringLiteral("hello"));
    QVERIFY(bed.changes.isEmpty());
    // The arguments are start and length. Removing units 1 to 3 of hello leaves h and o, with the
    // caret between them at 1.
    bed.field->setSelection(1, 3);  // "ell"
    bed.tap("Delete");
    QCOMPARE(bed.field->text(), QStringLiteral("ho"));
    QCOMPARE(bed.field->cursorPosition(), 1);
    QCOMPARE(bed.changes, QStringList{"ho"});
  }

  void closeKeyRunsCloseAction() {
    KeyboardBed bed;
    bed.tap("Back to your phone keyboard");
    QCOMPARE(bed.closes, 1);
    QVERIFY(bed.changes.isEmpty());
  }

  void holdingDeleteRepeatsUntilReleaseOrDisposal() {
    // Created before the bed, so the clock is in place when the keyboard is built and outlives it.
    kit::FakeClock clock;
    KeyboardBed bed;
    bed.field->setText("abcdefghij");
    talvik::test::runQueuedWork();
    QAbstractButton *del = key(bed.keyboard, "Delete");
    QTest::mousePress(del, Qt::LeftButton);
    clock.advance(AdlamKeyboard::longPressMs);
    QCOMPARE(bed.field->text(), QStringLiteral("abcdefghi"));  // one at the start of the hold
    // Three intervals remove three more letters, from nine down to six.
    clock.advance(3 * AdlamKeyboard::deleteRepeatMs);
    QCOMPARE(bed.field->text(), QStringLiteral("abcdef"));
    QTest::mouseRelease(del, Qt::LeftButton);
    clock.advance(10 * AdlamKeyboard::deleteRepeatMs);
    QCOMPARE(bed.field->text(), QStringLiteral("abcdef"));  // release stops it, without a further tap

    QTest::mousePress(del, Qt::LeftButton);
    // One letter goes when the hold begins and one after the first interval: six letters become
    // four.
    clock.advance(AdlamKeyboard::longPressMs + AdlamKeyboard::deleteRepeatMs);
    QCOMPARE(bed.field->text(), QStringLiteral("abcd"));
    // The button is still down here, so a repeat that outlived the keyboard would go on deleting
    // from the field below.
    delete bed.keyboard;  // dismissed during the hold
    clock.advance(10 * AdlamKeyboard::deleteRepeatMs);
    QCOMPARE(bed.field->text(), QStringLiteral("abcd"));
  }
};

TALVIK_TEST(AdlamKeyboardTest)
#include "tst_adlam_keyboard.moc"
