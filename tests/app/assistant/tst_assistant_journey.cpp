// A person's steps with Kesu in one process on the local cloud: ask and see the answer with its usage
// line and the allowance going down; attach a PDF and a table, watch the reading job's lines and read
// its answer; export that answer to PDF and open the file.
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "app/assistant/ai_bubble.h"
#include "app/assistant/kesu_account_preference.h"
#include "app/assistant/kesu_composer.h"
#include "kit/preferences.h"
#include "app/assistant/talvik_ai_screen.h"
#include "app/common/text/text_field_controller.h"
#include "support/app_screen.h"
#include "support/test_main.h"
#include "support/wait.h"

using namespace Qt::StringLiterals;

namespace assistant_journey_tests {

// Makes a real PDF whose text a reader can extract. Both tests look for "rent" in the answer, so
// changing this sentence can break them far from here.
void writeLeasePdf(const QString &path) {
  QPdfWriter writer(path);
  writer.setPageSize(QPageSize(QPageSize::A4));
  // Declared after the writer, so it is destroyed first: painting ends before the writer closes,
  // and the file is complete when the function returns.
  QPainter p(&writer);
  QFont f(u"DejaVu Sans"_s);
  f.setPointSize(12);
  p.setFont(f);
  p.drawText(QRect(0, 0, 9000, 2000), Qt::TextWordWrap,
             u"Shop lease. The rent of 250,000 naira is due on the first day of each month. "
             "The tenant keeps the shop clean and pays for electricity."_s);
}

// Looks an entry up by the value stored in its data, not by its label, so rewording the menu does
// not break the test. Gives null when no entry carries the value.
QAction *menuEntry(AiBubble *bubble, const QString &value) {
  for (QAction *a : bubble->exportMenu()->actions())
    if (a->data().toString() == value) return a;
  return nullptr;
}

}  // namespace assistant_journey_tests

using namespace assistant_journey_tests;

class AssistantJourneyTest : public QObject {
  Q_OBJECT
 private slots:
  void cleanup() {
    // Writes still on their way land first.
    talvik::test::runQueuedWork();
    // Turning the event loop for a moment lets late replies and timers queue their own writes,
    // which the second run then finishes. Without it a late write could put a key back after its
    // removal.
    QTest::qWait(200);
    talvik::test::runQueuedWork();
    // Each key goes twice, through the account preference and as the plain key on the device, so
    // neither form reaches the next test.
    for (const QString &key : {u"talvik_ai_conversations"_s, u"talvik_ai_draft_prompt"_s, u"talvik_ai_saved_location"_s,
                               u"kesu_pending_reading_job"_s}) {
      (void)kit::test::await(KesuAccountPreference(key).remove());
      (void)kit::test::await(kit::Preferences::instance().remove(key));
    }
  }

  // A PDF attached on its own goes inside the message, and the answer comes from the file, not from
  // the help articles.
  void attachAPdfAndAskForASummary() {
    talvik::test::AppScreenFixture f(talvik::test::CloudTestbedOptions{}, QSize(900, 1000));
    f.bed.signInAs(u"ada"_s);
    auto *kesu = f.open<TalvikAiScreen>([] { return new TalvikAiScreen; });
    QTemporaryDir folder;
    const QString lease = folder.filePath(u"lease.pdf"_s);
    writeLeasePdf(lease);
    // The scripted picker answer has to be in place before the click that opens the picker.
    f.bed.fileDialogs().nextOpen = {lease};
    kesu->composer()->attachAction()->click();
    // Picked files arrive asynchronously; sending before the chip shows could leave the file out
    // of the message.
    QVERIFY(talvik::test::waitUntil([&] { return kesu->composer()->chips().size() == 1; }));
    QTest::keyClicks(kesu->composer()->promptField(), u"summarise this"_s);
    kesu->composer()->sendButton()->click();
    QVERIFY(talvik::test::waitUntil([&] { return !kesu->sending(); }, 60'000));
    const AiMessage read = kesu->messages().last();
    QVERIFY2(!read.failed && read.text.contains(u"lease.pdf"_s) && read.text.contains(u"rent"_s, Qt::CaseInsensitive),
             qPrintable(read.text));
    // Compares the whole list, so a help article cited next to the file would fail too.
    QCOMPARE(read.sources, QStringList{u"Your file: lease.pdf"_s});
  }

  void askReadAndExport() {
    // With the fake clock the pauses between looks at the reading job pass by hand instead of in
    // real time.
    talvik::test::AppScreenFixture f(talvik::test::CloudTestbedOptions{.fakeClock = true}, QSize(900, 1000));
    f.bed.signInAs(u"ada"_s);
    auto *kesu = f.open<TalvikAiScreen>([] { return new TalvikAiScreen; });
    // The allowance is read through an optional on the next line, so it must have loaded first.
    QVERIFY(talvik::test::waitUntil([&] { return kesu->usage().has_value() && kesu->usageBar(); }));
    const qint64 freeBefore = kesu->usage()->freeOutputRemaining;

    // Ask.
    QTest::keyClicks(kesu->composer()->promptField(), u"How do I send money?"_s);
    kesu->composer()->sendButton()->click();
    // Checked right after the click; otherwise the wait for the end of sending could pass before
    // anything had started.
    QVERIFY(kesu->sending());
    QVERIFY(talvik::test::waitUntil([&] { return !kesu->sending(); }));
    // The question and its answer. The greeting is a message but has no bubble.
    QCOMPARE(kesu->bubbles().size(), 2);
    AiBubble *answer = kesu->bubbles().last();
    QVERIFY2(answer->message().text.contains(u"Sending money"_s), qPrintable(answer->message().text));
    QVERIFY2(answer->usageLine()->isVisible() && answer->usageLine()->text().endsWith(u" tokens used · Exports are free"_s),
             qPrintable(answer->usageLine()->text()));
    QVERIFY(kesu->usage()->freeOutputRemaining < freeBefore);
    // The drop is exactly the answer's output tokens: 50,000 before and 80 used must leave 49,920.
    QCOMPARE(kesu->usage()->freeOutputRemaining, freeBefore - answer->message().outputTokens);

    // Attach a PDF and a table; the table sends them through a reading job.
    QTemporaryDir folder;
    const QString lease = folder.filePath(u"lease.pdf"_s);
    writeLeasePdf(lease);
    const QString stock = folder.filePath(u"stock.csv"_s);
    {
      QFile csv(stock);
      QVERIFY(csv.open(QIODevice::WriteOnly));
      csv.write("item,qty\nrice,10\nbeans,4\nrice,6\n");
    }
    f.bed.fileDialogs().nextOpen = {lease, stock};
    kesu->composer()->attachAction()->click();
    QVERIFY(talvik::test::waitUntil([&] { return kesu->composer()->chips().size() == 2; }));
    QStringList lines;
    // Connected before sending so the upload line is not missed. Empty lines and direct repeats
    // are skipped: A, A, B is kept as A, B.
    connect(kesu, &TalvikAiScreen::thinkingChanged, kesu, [&lines](const QString &line) {
      if (!line.isEmpty() && (lines.isEmpty() || lines.last() != line)) lines << line;
    });
    QTest::keyClicks(kesu->composer()->promptField(), u"What do these say?"_s);
    QTest::keyClick(kesu->composer()->promptField(), Qt::Key_Return);
    QVERIFY(kesu->sending());
    // Requests need real time and the job's pauses need the fake clock, so each pass waits up to
    // 100 ms and then moves the clock 4 seconds. The 200 passes bound the loop at about 20 real
    // seconds.
    for (int i = 0; i < 200 && kesu->sending(); ++i)
      if (!talvik::test::waitUntil([&] { return !kesu->sending(); }, 100)) f.bed.clock()->advance(4000);
    QVERIFY(!kesu->sending());
    QVERIFY2(lines.size() >= 3 && lines.first().startsWith(u"Uploading 2 files ("_s), qPrintable(lines.join(u" | "_s)));
    QVERIFY2(lines.contains(u"Kesu is opening your files"_s), qPrintable(lines.join(u" | "_s)));
    const AiMessage read = kesu->messages().last();
    QVERIFY2(!read.failed && read.text.contains(u"lease.pdf"_s) && read.text.contains(u"stock.csv"_s), qPrintable(read.text));
    QVERIFY2(read.text.contains(u"rent"_s, Qt::CaseInsensitive), qPrintable(read.text));

    // Export that answer to PDF and open it.
    const QString saved = folder.filePath(u"answer.pdf"_s);
    f.bed.fileDialogs().nextSave = saved;
    AiBubble *readAnswer = kesu->bubbles().last();
    menuEntry(readAnswer, u"pdf"_s)->trigger();
    QVERIFY(talvik::test::waitUntil([&] { return !readAnswer->busy(); }, 20'000));
    QVERIFY2(f.snackText().startsWith(u"PDF ready - "_s), qPrintable(f.snackText()));
    QProcess render;
    // A separate program draws page 1 at 40 dpi, which shows that the file opens outside the app.
    // It needs pdftoppm on the path.
    render.start(u"pdftoppm"_s, {u"-png"_s, u"-r"_s, u"40"_s, u"-f"_s, u"1"_s, u"-l"_s, u"1"_s, saved, folder.filePath(u"page"_s)});
    QVERIFY(render.waitForFinished(30'000));
    QCOMPARE(render.exitCode(), 0);
    // Matched by pattern because pdftoppm adds the page number to the given prefix.
    QVERIFY(!QDir(folder.path()).entryList({u"page*.png"_s}).isEmpty());
  }
};

TALVIK_TEST(AssistantJourneyTest)
#include "tst_assistant_journey.moc"
