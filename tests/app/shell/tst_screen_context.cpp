/*
 * Tests the service that knows which screen is in front, remembers the one before it and shows a
 * nudge after 60 s without activity. Most cases call setActive() directly and move a fake clock.
 * The last one lets a navigator with the shared route observer report its pages, and there queued
 * work has to run after each push or pop before current() is read.
 */
#include "app/shell/screen_context_service.h"
#include "kit/clock.h"
#include "kit/task.h"
#include "kit/ui/dialogs.h"
#include "kit/ui/motion.h"
#include "kit/ui/navigator.h"
#include "support/test_main.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <memory>
#include "support/wait.h"

using namespace std::chrono_literals;

namespace {

// A page that reports one fixed context. QWidget is the first base, so the widget part is already
// built when ScreenContextAware receives this.
class ContextScreen : public QWidget, public ScreenContextAware {
 public:
  explicit ContextScreen(ScreenContext context) : ScreenContextAware(this), context(std::move(context)) {}
  ScreenContext screenContext() const override { return context; }
  ScreenContext context;
};

}  // namespace

class ScreenContextTest : public QObject {
  Q_OBJECT

  std::unique_ptr<kit::FakeClock> clock;

 private slots:
  // The clock is replaced before each case, ahead of the service that the case builds. The service
  // is gone by the time cleanup() drops the clock, since it ends with the test function.
  void init() { clock = std::make_unique<kit::FakeClock>(); }
  void cleanup() { clock.reset(); }

  void reportingTheSameContextAgainChangesNothing() {
    ScreenContextService s;
    QSignalSpy spy(&s, &kit::ChangeNotifier::changed);
    s.setActive(ScreenContext::wallet());
    QCOMPARE(spy.count(), 1);
    // 40 s of the 60 s wait are used up here. Had the repeated setActive() restarted the wait, the
    // nudge would come at 100 s and the check after the next 20 s would fail.
    clock->advance(40s);
    s.setActive(ScreenContext::wallet());
    QCOMPARE(spy.count(), 1);
    clock->advance(20s);  // the first wait was not restarted
    QVERIFY(s.nudgeVisible());
    // The second change is the nudge appearing; the repeated context added none.
    QCOMPARE(spy.count(), 2);
  }

  void previousSkipsKesuAndUnknown() {
    ScreenContextService s;
    s.setActive(ScreenContext::wallet());
    s.setActive(ScreenContext::unknown());
    // The assistant's own screen becomes current, yet neither it nor "unknown" takes the place of
    // the wallet as previous.
    s.setActive(ScreenContext::kesu());
    QCOMPARE(s.current().id, QStringLiteral("kesu"));
    QCOMPARE(s.previous().id, QStringLiteral("wallet"));
    s.setActive(ScreenContext::chats());
    QCOMPARE(s.previous().id, QStringLiteral("wallet"));
    // Chats is an ordinary screen, so leaving it moves it to previous, where the wallet was until
    // now.
    s.setActive(ScreenContext::bills());
    QCOMPARE(s.previous().id, QStringLiteral("chats"));
  }

  void idleNudgeOnlyWhereTheAssistantIsOffered() {
    ScreenContextService s;
    // No timer runs for chats, so even 5 minutes bring no nudge.
    s.setActive(ScreenContext::chats());
    QVERIFY(!s.idleTimerRunning());
    clock->advance(5min);
    QVERIFY(!s.nudgeVisible());

    s.setActive(ScreenContext::wallet());
    // Stops 1 ms short of 60 s to pin the limit exactly.
    clock->advance(59'999ms);
    QVERIFY(!s.nudgeVisible());
    clock->advance(1ms);
    QVERIFY(s.nudgeVisible());

    // A press anywhere in the window, even on a plain child, hides it and starts a new wait.
    QWidget window;
    auto *button = new QPushButton(QStringLiteral("x"), &window);
    window.show();
    s.watchPresses(&window);
    // Made once the nudge is showing, so it counts from there: the press gives one change and the
    // release none.
    QSignalSpy spy(&s, &kit::ChangeNotifier::changed);
    QTest::mousePress(button, Qt::LeftButton);
    QTest::mouseRelease(button, Qt::LeftButton);
    QVERIFY(!s.nudgeVisible());
    QCOMPARE(spy.count(), 1);
    // The new wait counts from the press: 59 s are too few, one more second completes it.
    clock->advance(59s);
    QVERIFY(!s.nudgeVisible());
    clock->advance(1s);
    QVERIFY(s.nudgeVisible());

    // A press in another window is not this window's activity.
    QWidget other;
    // This window is not passed to watchPresses(), so its press must leave the nudge up.
    other.show();
    QTest::mousePress(&other, Qt::LeftButton);
    QVERIFY(s.nudgeVisible());
  }

  void dismissalLastsUntilTheContextChanges() {
    ScreenContextService s;
    s.setActive(ScreenContext::bills());
    clock->advance(60s);
    QVERIFY(s.nudgeVisible());
    s.dismissNudge();
    QVERIFY(!s.nudgeVisible());
    // Activity would normally start a new wait; after a dismissal it must not bring the nudge
    // back, however long the user stays.
    s.noteActivity();
    clock->advance(10min);
    QVERIFY(!s.nudgeVisible());

    // A different context lifts the dismissal and starts a full wait of its own.
    s.setActive(ScreenContext::withdraw());
    QVERIFY(s.idleTimerRunning());
    clock->advance(60s);
    QVERIFY(s.nudgeVisible());
  }

  void disposeStopsTheTimer() {
    ScreenContextService s;
    s.setActive(ScreenContext::wallet());
    // The object still exists after dispose() and can be asked, but the wait begun for the wallet
    // must not end in a nudge.
    s.dispose();
    QVERIFY(!s.idleTimerRunning());
    clock->advance(2min);
    QVERIFY(!s.nudgeVisible());
  }

  void routesReportTheScreenInFront() {
    // Without transitions a push or pop does not depend on the fake clock, which this case leaves
    // standing.
    kit::Motion::setEnabled(false);
    QWidget window;
    auto *nav = new kit::Navigator(&window);
    // A child of the window, like the navigator; the route reports have to find it from the pages,
    // as the pages are given no pointer to it.
    auto *service = new ScreenContextService(&window);
    nav->addObserver(&talvikRouteObserver());
    window.resize(400, 600);
    nav->resize(400, 600);
    window.show();

    auto home = nav->push(std::make_unique<kit::PageRoute>([] { return new QLabel(QStringLiteral("home")); }));
    talvik::test::runQueuedWork();
    // A plain label reports no context, so the start value stays.
    QCOMPARE(service->current().id, QStringLiteral("unknown"));

    auto wallet = nav->push(
        std::make_unique<kit::PageRoute>([] { return new ContextScreen(ScreenContext::wallet()); }));
    talvik::test::runQueuedWork();
    QCOMPARE(service->current().id, QStringLiteral("wallet"));

    // A page without a context makes it "unknown"; closing it brings the wallet back.
    auto plain = nav->push(std::make_unique<kit::PageRoute>([] { return new QLabel(QStringLiteral("plain")); }));
    talvik::test::runQueuedWork();
    QCOMPARE(service->current().id, QStringLiteral("unknown"));
    nav->pop();
    talvik::test::runQueuedWork();
    QCOMPARE(service->current().id, QStringLiteral("wallet"));

    // The same for a dialog.
    auto dialog = kit::showDialog(nav, [] { return new QLabel(QStringLiteral("dialog")); });
    talvik::test::runQueuedWork();
    QCOMPARE(service->current().id, QStringLiteral("unknown"));
    nav->pop();
    talvik::test::runQueuedWork();
    QCOMPARE(service->current().id, QStringLiteral("wallet"));

    // A context-aware page pushed over the wallet wins over the wallet's "unknown".
    auto kesu = nav->push(std::make_unique<kit::PageRoute>([] { return new ContextScreen(ScreenContext::kesu()); }));
    talvik::test::runQueuedWork();
    QCOMPARE(service->current().id, QStringLiteral("kesu"));
    // Covering the wallet may report "unknown" on the way, but that does not count as a previous
    // screen.
    QCOMPARE(service->previous().id, QStringLiteral("wallet"));
    nav->pop();
    talvik::test::runQueuedWork();
    QCOMPARE(service->current().id, QStringLiteral("wallet"));

    // Closing the wallet onto a screen without a context leaves the wallet in force.
    nav->pop();
    talvik::test::runQueuedWork();
    QCOMPARE(service->current().id, QStringLiteral("wallet"));
    // The observer is shared and outlives this navigator, so it is taken off before the window
    // deletes the navigator.
    nav->removeObserver(&talvikRouteObserver());
  }
};

TALVIK_TEST(ScreenContextTest)
#include "tst_screen_context.moc"
