/*
 * Runs the snack bar queue of a navigator against a fake clock, so time-outs are reached by
 * advancing the clock instead of waiting. init() builds a new clock, navigator and first page for
 * each test; the tests show bars through the shared `bars` pointer and read the outcome from the
 * current bar's widget, the queue length and the closed signal.
 */
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "kit/clock.h"
#include "kit/ui/motion.h"
#include "kit/ui/navigator.h"
#include "kit/ui/overlay.h"
#include "kit/ui/snack_bars.h"
#include "support/test_main.h"

using namespace std::chrono_literals;

namespace {
// Gives an empty string when no bar is up and also when the bar has no text label, so the tests
// that expect no bar check currentWidget() instead.
QString shownText(kit::SnackBars *bars) {
  QWidget *w = bars->currentWidget();
  if (!w) return {};
  auto *label = w->findChild<QLabel *>("kitSnackBarText");
  return label ? label->text() : QString();
}
}  // namespace

class SnackBarsTest : public QObject {
  Q_OBJECT
  std::unique_ptr<kit::FakeClock> clock;
  std::unique_ptr<kit::Navigator> nav;
  // A borrowed pointer, equal to nav->snackBars(). It is looked up again in init() because
  // cleanup() destroys the navigator.
  kit::SnackBars *bars = nullptr;

 private slots:
  void initTestCase() { kit::Motion::setEnabled(false); }
  void init() {
    clock = std::make_unique<kit::FakeClock>();
    nav = std::make_unique<kit::Navigator>();
    nav->resize(800, 600);
    nav->show();
    nav->push(std::make_unique<kit::PageRoute>([] { return new QWidget; }, "/home"));
    bars = kit::SnackBars::of(nav->current()->widget());
  }
  void cleanup() {
    // The navigator goes first, so that the clock outlives the bars timed by it.
    nav.reset();
    clock.reset();
  }

  void queuedBarsShowOneAtATimeForTheirDuration() {
    QCOMPARE(bars, nav->snackBars());
    QSignalSpy closed(bars, &kit::SnackBars::closed);
    const auto first = bars->show({.text = "First"});
    bars->show({.text = "Second", .duration = 2000ms});
    QCOMPARE(shownText(bars), QStringLiteral("First"));
    QCOMPARE(bars->queued(), 1);

    // The first bar names no duration, and these steps pin the default at 4000 ms: still up at
    // 3999 ms, gone one millisecond later. The second bar's 2000 ms count from the moment it is
    // shown, not from its show() call.
    clock->advance(3999ms);
    QCOMPARE(shownText(bars), QStringLiteral("First"));
    clock->advance(1ms);
    QCOMPARE(shownText(bars), QStringLiteral("Second"));
    QCOMPARE(closed.size(), 1);
    QCOMPARE(closed.at(0).at(0).value<quint64>(), first);
    QCOMPARE(closed.at(0).at(1).value<kit::SnackBarClosedReason>(), kit::SnackBarClosedReason::Timeout);

    clock->advance(2000ms);
    QVERIFY(!bars->currentWidget());
  }

  void floatingBarSitsAboveTheBottomEdge() {
    bars->show({.text = "Saved"});
    QWidget *w = bars->currentWidget();
    QCOMPARE(w->parentWidget(), nav.get());
    // QRect::bottom() is top + height - 1, so a bar that ends 16 pixels above the 600 pixel edge
    // reports 583.
    QCOMPARE(w->geometry().bottom(), 600 - 16 - 1);
    QCOMPARE(w->width(), 640);  // at most 640 wide, centred
    QCOMPARE(w->x(), 80);
    // Pages pushed later stay under it.
    nav->push(std::make_unique<kit::PageRoute>([] { return new QWidget; }, "/next"));
    // childAt() gives the innermost widget at a point, so the expected value is the bar's own
    // child at its centre, or the bar itself where no child lies there.
    QCOMPARE(nav->childAt(w->geometry().center()), w->childAt(w->rect().center()) ? w->childAt(w->rect().center()) : w);
  }

  void actionRunsItsCallbackAndCloses() {
    int acted = 0;
    bars->show({.text = "Deleted", .actionLabel = "Undo", .onAction = [&] { ++acted; }, .duration = 0ms});
    bars->show({.text = "Next"});
    auto *action = bars->currentWidget()->findChild<QPushButton *>("kitSnackBarAction");
    QVERIFY(action);
    QCOMPARE(action->text(), QStringLiteral("Undo"));
    clock->advance(60s);  // no duration: it stays
    QCOMPARE(shownText(bars), QStringLiteral("Deleted"));
    QTest::mouseClick(action, Qt::LeftButton);
    QCOMPARE(acted, 1);
    QCOMPARE(shownText(bars), QStringLiteral("Next"));
  }

  void hideCurrentAndRemoveAll() {
    bars->show({.text = "A"});
    bars->show({.text = "B"});
    bars->show({.text = "C"});
    bars->hideCurrent();
    QCOMPARE(shownText(bars), QStringLiteral("B"));
    // The timer of a closed bar never closes the next one early.
    clock->advance(3s);
    QCOMPARE(shownText(bars), QStringLiteral("B"));
    bars->removeAll();
    QVERIFY(!bars->currentWidget());
    QCOMPARE(bars->queued(), 0);
    clock->advance(10s);
    QVERIFY(!bars->currentWidget());
  }

  void withoutActionCallbackNoButton() {
    bars->show({.text = "Plain", .actionLabel = "Try again"});
    QVERIFY(!bars->currentWidget()->findChild<QPushButton *>("kitSnackBarAction"));
    // This bar queues behind the plain one, which has to be hidden before the title label can be
    // looked up.
    bars->show({.text = "Title", .title = "Heading", .showCloseIcon = true});
    bars->hideCurrent();
    QVERIFY(bars->currentWidget()->findChild<QLabel *>("kitSnackBarTitle"));
  }
};

TALVIK_TEST(SnackBarsTest)
#include "tst_snack_bars.moc"
