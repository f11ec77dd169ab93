// The text select sheet: picking, copying and sharing part of a text, and the Latin letters of Adlam.

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>

#include "app/common/adlam/adlam_fixture.h"
#include "app/common/text/text_select_sheet.h"
#include "app/common/adlam/adlam_transliteration.h"
#include "support/app_testbed.h"
#include "support/test_main.h"
#include "support/wait.h"

namespace text_select_tests {
// Opens the sheet over a test page, picks ranges in it and checks the clipboard, the share request
// and the snack message that follow. The opening runs as a detached task that sets a flag once the
// sheet's own task is over, so tests can tell a sheet that closed from one that stayed. Positions
// and counts are in UTF-16 units, which matters for this Adlam word: its five letters take ten
// units.
const QString selectAdlamWord = QStringLiteral("\U0001E900\U0001E923\U0001E924\U0001E922\U0001E925");
}  // namespace text_select_tests

using namespace text_select_tests;

class TextSelectSheetTest : public QObject {
  Q_OBJECT

  std::unique_ptr<adlamtest::Bed> bed;
  std::shared_ptr<kit::fakes::FakeShare> share;
  bool closed = false;

  // The task gets its page, text and flag as parameters, which are kept in the coroutine itself,
  // so it can go on after this function returns. Running the queued work lets the sheet appear
  // before it is looked up; the result is null if none did.
  TextSelectSheet *open(const QString &text) {
    bed->open([](QWidget *) {});
    closed = false;
    auto showing = [](QWidget *page, QString t, bool *done) -> kit::Task<void> {
      auto shown = TextSelectSheet::show(page, t);
      co_await shown;
      *done = true;
    };
    kit::detach(showing(bed->page, text, &closed), "test");
    talvik::test::runQueuedWork();
    return sheet();
  }
  // Looked up afresh on each call, so it turns null once the sheet is gone, whereas a pointer kept
  // from open() would dangle.
  TextSelectSheet *sheet() const { return bed->nav->findChild<TextSelectSheet *>(); }
  QString clipboard() const { return bed->cloud->clipboard().text(); }

 private slots:
  void init() {
    bed = std::make_unique<adlamtest::Bed>();
    // The test keeps its own reference to the fake, to read the recorded requests and to make
    // sharing fail.
    share = std::make_shared<kit::fakes::FakeShare>();
    bed->cloud->platform().share = share;
  }
  void cleanup() { bed.reset(); }

  void withNothingPickedItCopiesAllAndCloses() {
    TextSelectSheet *s = open("  Hello there, friend \n");
    QVERIFY(s);
    QCOMPARE(s->counterLabel()->text(), QString("Drag over the words you want"));
    QCOMPARE(s->copyButton()->text(), QString("Copy all"));
    QVERIFY(!s->adlamSegment());
    QTest::mouseClick(s->copyButton(), Qt::LeftButton);
    QCOMPARE(clipboard(), QString("Hello there, friend"));
    TRY_VERIFY(closed);
    QVERIFY(!sheet());
    QCOMPARE(bed->snackText(), QString("Copied all"));
  }

  void copiesExactlyThePickedLetters() {
    TextSelectSheet *s = open("Hello there");
    s->select(0, 5);
    QCOMPARE(s->counterLabel()->text(), QString("5 characters picked"));
    QCOMPARE(s->copyButton()->text(), QString("Copy selection"));
    QTest::mouseClick(s->copyButton(), Qt::LeftButton);
    QCOMPARE(clipboard(), QString("Hello"));
    TRY_VERIFY(closed);
    QCOMPARE(bed->snackText(), QString("Copied"));
  }

  // The range from 1 to 5 covers four of the five spaces. The counter counts them, but trimming
  // leaves nothing to copy, so the old clipboard stays and no message appears.
  void aSelectionOfSpacesCopiesNothingButCloses() {
    bed->cloud->clipboard().setText("before");
    TextSelectSheet *s = open("a     b");
    s->select(1, 5);
    QCOMPARE(s->counterLabel()->text(), QString("4 characters picked"));
    QTest::mouseClick(s->copyButton(), Qt::LeftButton);
    QCOMPARE(clipboard(), QString("before"));
    TRY_VERIFY(closed);
    QCOMPARE(bed->snackText(), QString());
  }

  void adlamCountsTwoUnitsAndSwitchesToLatin() {
    TextSelectSheet *s = open(selectAdlamWord + " ok");
    QVERIFY(s->adlamSegment() && s->latinSegment());
    QVERIFY(s->adlamSegment()->isChecked());
    // Each letter is a surrogate pair, so an end at 4 falls between letters; an odd position would
    // cut one in half.
    s->select(0, 4);  // two letters
    QCOMPARE(s->counterLabel()->text(), QString("4 characters picked"));
    QCOMPARE(s->picked(), selectAdlamWord.left(4));

    QTest::mouseClick(s->latinSegment(), Qt::LeftButton);
    QVERIFY(s->latinSegment()->isChecked());
    const QString latin = app::adlamToLatin(selectAdlamWord + " ok");
    // Guards the checks below: if the conversion changed nothing, they would pass without any
    // switch.
    QVERIFY(latin != selectAdlamWord + " ok");
    QCOMPARE(s->shownText(), latin);
    QCOMPARE(s->textArea()->toPlainText(), latin);
    // Switching the script drops the pick, since its positions belong to the other text. Copying
    // therefore takes the whole Latin text.
    QCOMPARE(s->counterLabel()->text(), QString("Drag over the words you want"));
    QTest::mouseClick(s->copyButton(), Qt::LeftButton);
    QCOMPARE(clipboard(), latin.trimmed());
  }

  void sharesThePickOrCopiesWhenSharingFails() {
    TextSelectSheet *s = open("Share this part only");
    // "Share " fills positions 0 to 5, so the range from 6 to 10 is exactly "this".
    s->select(6, 10);
    QTest::mouseClick(s->shareButton(), Qt::LeftButton);
    QCOMPARE(share->shared.size(), 1);
    QCOMPARE(share->shared.first().request.text, QString("this"));
    QVERIFY(share->shared.first().request.files.isEmpty());
    QVERIFY(!share->shared.first().request.anchor.isEmpty());
    QVERIFY(sheet());  // sharing leaves it open

    share->failWith = "no sheet";
    // An empty range clears the pick, so the fallback copies the whole text.
    s->select(0, 0);
    QTest::mouseClick(s->shareButton(), Qt::LeftButton);
    QCOMPARE(clipboard(), QString("Share this part only"));
    QCOMPARE(bed->snackText(), QString("Copied - paste it where you want to share"));
    QVERIFY(sheet());
  }

  void aBlankTextOpensNothing() {
    bed->open([](QWidget *) {});
    auto shown = TextSelectSheet::show(bed->page, "   \n ");
    // The task must end by itself here, since there is no sheet whose closing could end it.
    kit::test::await(std::move(shown));
    QVERIFY(!sheet());
  }
};

TALVIK_TEST(TextSelectSheetTest)
#include "tst_text_select_sheet.moc"
