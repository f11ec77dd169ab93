// The memory of the last saved file and the snack bar that tells where it went.

#include "app/common/errors/error_handler.h"
#include "app/common/files/saved_location.h"
#include "kit/clock.h"
#include "kit/ui/navigator.h"
#include "kit/ui/snack_bars.h"
#include "support/test_main.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <memory>

using namespace std::chrono_literals;

// Tests one process-wide memory from two sides: first SavedLocation by itself, then the snack bar
// that ErrorHandler::saved shows from it. A test records a path, moves a fake clock forward by
// hand, and then takes the path or looks at the bar, so ages and display times are exact and
// nothing waits. The memory is static and outlives a test, so both init methods empty it by taking
// whatever is left. The reveal action is shared in the same way, and the second class sets it back
// to none around its tests.
class SavedLocationTest : public QObject {
  Q_OBJECT
  std::unique_ptr<kit::FakeClock> clock;

 private slots:
  void init() {
    clock = std::make_unique<kit::FakeClock>();
    SavedLocation::takeRecent();
  }
  void cleanup() { clock.reset(); }

  void handsOutARecentPathOnce() {
    SavedLocation::record("/downloads/Talvik/a.pdf");
    QCOMPARE(SavedLocation::takeRecent(), std::optional<QString>("/downloads/Talvik/a.pdf"));
    QCOMPARE(SavedLocation::takeRecent(), std::nullopt);
  }

  void thirtySecondsIsStillRecent() {
    SavedLocation::record("/d/a.pdf");
    // The limit is inclusive: an age of exactly 30 s still hands the path out, while 31 s in the
    // next test does not.
    clock->advance(30s);
    QCOMPARE(SavedLocation::takeRecent(), std::optional<QString>("/d/a.pdf"));
  }

  void anOldPathIsDroppedAndForgotten() {
    SavedLocation::record("/d/a.pdf");
    clock->advance(31s);
    QCOMPARE(SavedLocation::takeRecent(), std::nullopt);
  }

  void aLaterRecordingReplacesTheFirst() {
    SavedLocation::record("/d/first.pdf");
    clock->advance(5s);
    SavedLocation::record("/d/second.pdf");
    QCOMPARE(SavedLocation::takeRecent(), std::optional<QString>("/d/second.pdf"));
    // One slot is kept, not a queue: once second.pdf is taken, first.pdf does not come back.
    QCOMPARE(SavedLocation::takeRecent(), std::nullopt);
  }
};

class SavedSnackBarTest : public QObject {
  Q_OBJECT
  std::unique_ptr<kit::FakeClock> clock;
  std::unique_ptr<kit::Navigator> navigator;
  // The navigator owns the screen; the QPointer turns null if a test deletes it earlier.
  QPointer<QWidget> screen;

  kit::SnackBars *bars() { return navigator->snackBars(); }
  // Reads the labels of the current bar only and gives an empty list when there is none. Button
  // captions are not included, as a QPushButton is not a QLabel.
  QStringList shownTexts() {
    QStringList texts;
    if (QWidget *bar = bars()->currentWidget())
      for (QLabel *label : bar->findChildren<QLabel *>())
        if (!label->text().isEmpty()) texts << label->text();
    return texts;
  }
  QPushButton *button(const QString &text) {
    QWidget *bar = bars()->currentWidget();
    if (!bar) return nullptr;
    for (QPushButton *b : bar->findChildren<QPushButton *>())
      if (b->text() == text) return b;
    return nullptr;
  }

 private slots:
  void init() {
    clock = std::make_unique<kit::FakeClock>();
    navigator = std::make_unique<kit::Navigator>();
    navigator->resize(800, 600);
    navigator->show();
    screen = new QWidget(navigator.get());
    SavedLocation::takeRecent();
    SavedLocation::setRevealAction({});
  }
  void cleanup() {
    // Taken down in the reverse order of init, so a bar still showing goes while its clock exists.
    navigator.reset();
    clock.reset();
    SavedLocation::setRevealAction({});
  }

  void offersToShowTheFileForSixSeconds() {
    QStringList revealed;
    // The action holds a reference to a local list, so it must not outlive this test; cleanup
    // replaces it.
    SavedLocation::setRevealAction([&](const QString &path) { revealed << path; });
    SavedLocation::record("/d/Talvik/report.pdf");
    ErrorHandler::saved(screen, "Report saved.");
    QCOMPARE(shownTexts(), QStringList{QStringLiteral("Saved to Downloads \u203A Talvik")});
    clock->advance(5900ms);
    QPushButton *show = button("Show in folder");
    QVERIFY(show);
    show->click();
    QCOMPARE(revealed, QStringList{"/d/Talvik/report.pdf"});
    QVERIFY(!bars()->currentWidget());

    // The first saved() used up the path, so it has to be recorded again for a second bar.
    SavedLocation::record("/d/Talvik/report.pdf");
    ErrorHandler::saved(screen, "Report saved.");
    clock->advance(6100ms);
    QVERIFY(!bars()->currentWidget());
  }

  void withoutARevealActionShowsWhereForSixSeconds() {
    SavedLocation::record("/d/Talvik/report.pdf");
    ErrorHandler::saved(screen, "Report saved.");
    QCOMPARE(shownTexts(), QStringList{QStringLiteral("Saved to Downloads \u203A Talvik")});
    QVERIFY(!button("Show in folder"));
    clock->advance(5900ms);
    QVERIFY(bars()->currentWidget());
    // 5900 ms + 200 ms = 6100 ms, just past the six seconds.
    clock->advance(200ms);
    QVERIFY(!bars()->currentWidget());
  }

  void anOldSaveShowsThePlainText() {
    SavedLocation::setRevealAction([](const QString &) {});
    SavedLocation::record("/d/Talvik/report.pdf");
    clock->advance(31s);
    ErrorHandler::saved(screen, "Report saved.");
    QCOMPARE(shownTexts(), QStringList{"Report saved."});
    QVERIFY(!button("Show in folder"));
  }

  void aGoneScreenShowsNothingButStillTakesThePath() {
    SavedLocation::record("/d/Talvik/report.pdf");
    // saved() now receives null, yet it must still use up the path, or a later save could announce
    // this file.
    delete screen;
    ErrorHandler::saved(screen, "Report saved.");
    QVERIFY(!bars()->currentWidget());
    QCOMPARE(SavedLocation::takeRecent(), std::nullopt);
  }
};

TALVIK_TEST(SavedLocationTest)
TALVIK_TEST(SavedSnackBarTest)
#include "tst_saved_files.moc"
