/*
 * Checks the floating Kesu helper: where it sits, how drags, flings and taps move it between
 * bubble, tucked tab and pill, and how it repaints. The active ScreenContext decides whether it is
 * offered at all, time on a fake clock turns the bubble into a pill, and its place is kept in
 * preferences between instances. Tests set a context on the service, drive the helper by direct
 * drag calls or mouse events and compare mode and geometry in an 800 by 600 window. Preferences
 * are shared, so the helper's keys are cleared around each test.
 */
#include "app/assistant/talvik_ai_screen.h"
#include "app/shell/navigation/navigation_service.h"
#include "app/shell/screen_context_service.h"
#include "app/assistant/kesu_avatar.h"
#include "app/assistant/kesu_idle_nudge.h"
#include "kit/clock.h"
#include "kit/preferences.h"
#include "kit/task.h"
#include "kit/ui/motion.h"
#include "kit/ui/navigator.h"
#include "support/test_main.h"

#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

#include <memory>
#include "support/wait.h"

using namespace std::chrono_literals;
using Mode = KesuIdleNudge::Mode;

namespace {

// A tall page of bands in shades of one tint, counting its paints: what lies under the helper.
class NudgeTestBands : public QWidget {
 public:
  QColor tint = QColor(0x2E7D32);
  int paints = 0;

 protected:
  void paintEvent(QPaintEvent *event) override {
    ++paints;
    QPainter p(this);
    // Bands start at a multiple of 7 at or above the damaged area, so a partial repaint draws the
    // same stripes as a full one: a top of 37 starts at 35. The shade depends on y alone, 35
    // giving lighter(135), so a shifted or stale strip shows up in a screenshot.
    for (int y = event->rect().top() / 7 * 7; y <= event->rect().bottom(); y += 7)
      p.fillRect(0, y, width(), 7, tint.lighter(100 + y % 60));
  }
};

// Grabs what the screen shows instead of having the widgets render again, which would hide a stale
// area. One fixed format makes two shots comparable pixel by pixel.
QImage nudgeTestShot(QWidget *window) {
  return window->screen()->grabWindow(window->winId()).toImage().convertToFormat(QImage::Format_RGB32);
}

}  // namespace


class KesuNudgeTest : public QObject {
  Q_OBJECT

  std::unique_ptr<kit::FakeClock> clock;
  std::unique_ptr<QWidget> window;
  kit::Navigator *nav = nullptr;
  ScreenContextService *service = nullptr;
  KesuIdleNudge *nudge = nullptr;

  // A place or tuck left behind by one test would otherwise be the starting state of the next
  // helper.
  void clearKeys() {
    auto &prefs = kit::Preferences::instance();
    for (const QString &k : {KesuIdleNudge::rightKey, KesuIdleNudge::liftKey, KesuIdleNudge::tuckedKey})
      kit::test::await(prefs.remove(k));
  }
  void recreate() {
    // The old helper is deleted before the new one exists, so two never share the window. What the
    // new one knows of its place must come from the preferences, which stands in for a restart.
    delete nudge;
    nudge = new KesuIdleNudge(service, window.get());
  }
  bool kesuOnTop() const { return nav->current() && qobject_cast<TalvikAiScreen *>(nav->current()->widget()); }

 private slots:
  void init() {
    kit::Motion::setEnabled(false);
    // The fake clock and the cleared keys come before the helper, which reads its stored place
    // while being built and runs its timers on the clock.
    clock = std::make_unique<kit::FakeClock>();
    clearKeys();
    window = std::make_unique<QWidget>();
    window->resize(800, 600);
    nav = new kit::Navigator(window.get());
    nav->resize(800, 600);
    NavigationService::setRootNavigator(nav);
    auto home = nav->push(std::make_unique<kit::PageRoute>([] { return new QLabel(QStringLiteral("home")); }));
    service = new ScreenContextService(window.get());
    nudge = new KesuIdleNudge(service, window.get());
    window->show();
  }
  void cleanup() {
    // The helper goes with its window, so it is not deleted separately and its pointer is only
    // cleared. The clock is dropped afterwards, while nothing in the window can use it any more.
    window.reset();
    nudge = nullptr;
    clock.reset();
    clearKeys();
  }

  void hiddenWhereTheHelperIsNotOffered() {
    QCOMPARE(nudge->mode(), Mode::hidden);
    service->setActive(ScreenContext::chats());
    QCOMPARE(nudge->mode(), Mode::hidden);
    QVERIFY(!nudge->isVisible());

    service->setActive(ScreenContext::wallet());
    QCOMPARE(nudge->mode(), Mode::bubble);
    QVERIFY(nudge->isVisible());
    // The bubble is 52 px square, 16 from the right edge and 96 from the bottom: x = 800 - 16 - 52
    // = 732 and y = 600 - 96 - 52 = 452.
    QCOMPARE(nudge->geometry(), QRect(800 - 16 - 52, 600 - 96 - 52, 52, 52));
    QCOMPARE(nudge->accessibleName(), QStringLiteral("Ask Kesu about Wallet. Drag to move, swipe left to hide."));

    nudge->onDragEnd(-900);  // tucked
    // A context that offers no help wins over the tucked state: even the tab disappears.
    service->setActive(ScreenContext::profile());
    QCOMPARE(nudge->mode(), Mode::hidden);
    QVERIFY(!nudge->isVisible());
  }

  // The helper steps above the controls it would cover (the wallet's pills, a fare and its "Change"),
  // and keeps its place over plain text and whole rows.
  void theHelperStepsOffThePagesControls_data() {
    QTest::addColumn<QList<QRect>>("controls");
    QTest::addColumn<int>("rise");
    const QRect place(732, 452, 52, 52);
    QTest::newRow("nothing under it") << QList<QRect>{QRect(0, 0, 100, 40)} << 0;
    // The helper covers y 452 to 504 and the pill begins at 470. To clear it by 8 px the helper's
    // top moves to 470 - 8 - 52 = 410, a rise of 42.
    QTest::newRow("a pill under it") << QList<QRect>{QRect(700, 470, 80, 36)} << (452 - (470 - 8 - 52));
    // Clearing the first pill puts the helper at 410 to 462, over the second one at 420. It has to
    // go on to 420 - 8 - 52 = 360, a rise of 92 in all.
    QTest::newRow("two stacked rows of pills")
        << QList<QRect>{QRect(700, 470, 80, 36), QRect(700, 420, 80, 36)} << (452 - (420 - 8 - 52));
    QTest::newRow("a link beside, not under") << QList<QRect>{QRect(600, 470, 80, 20)} << 0;
    // With no free spot to be found the rise is 0: the helper keeps its own place and does not
    // stop halfway.
    QTest::newRow("controls all the way up") << QList<QRect>{QRect(700, 0, 100, 600)} << 0;
    Q_UNUSED(place);
  }
  void theHelperStepsOffThePagesControls() {
    QFETCH(QList<QRect>, controls);
    QFETCH(int, rise);
    QCOMPARE(KesuIdleNudge::riseToClear(QRect(732, 452, 52, 52), controls, 180), rise);
  }

  void theHelperLeavesAPageButtonFree() {
    // The page holds one of each case: a tool button to be avoided as a control, a label that asks
    // for it through the "kesuKeepClear" property, and a plain label the helper may cover.
    auto page = nav->push(std::make_unique<kit::PageRoute>([] {
      auto *w = new QWidget;
      auto *change = new QToolButton(w);
      change->setObjectName(QStringLiteral("change"));
      change->setText(QStringLiteral("Change"));
      change->setGeometry(720, 470, 70, 30);
      auto *fare = new QLabel(QStringLiteral("₦1,200"), w);
      fare->setProperty("kesuKeepClear", true);
      fare->setGeometry(720, 420, 70, 30);
      auto *words = new QLabel(QStringLiteral("Plain words under it"), w);
      words->setGeometry(600, 300, 190, 30);
      return w;
    }));
    QCoreApplication::processEvents();
    service->setActive(ScreenContext::wallet());
    QCOMPARE(nudge->mode(), Mode::bubble);
    QVERIFY(nudge->clearance() > 0);
    for (QWidget *w : nav->current()->widget()->findChildren<QWidget *>()) {
      if (!w->property("kesuKeepClear").toBool() && !qobject_cast<QToolButton *>(w)) continue;
      // The helper's geometry is in window coordinates, so each control is mapped to the window
      // before the two are compared.
      const QRect at(w->mapTo(window.get(), QPoint()), w->size());
      QVERIFY2(!at.intersects(nudge->geometry()), qPrintable(w->objectName()));
    }
    // Gone from the page, the controls free the helper's own place again.
    nav->pop();
    QCoreApplication::processEvents();
    nudge->relayout();
    QCOMPARE(nudge->geometry(), QRect(800 - 16 - 52, 600 - 96 - 52, 52, 52));
  }

  void aFlingTucksAndTheTabBringsItBack() {
    service->setActive(ScreenContext::wallet());
    // right() is the distance from the right edge, so a drag of -30 raises it from 16 to 46.
    nudge->onDrag({-30, 0});
    QCOMPARE(nudge->right(), 46.0);
    nudge->onDragEnd(-701);
    QCOMPARE(nudge->mode(), Mode::tucked);
    // Tucking drops the dragged distance: the bubble comes back at the default 16, not at 46.
    QCOMPARE(nudge->right(), 16.0);
    // The tab is 18 px wide and flush with the right edge at x = 782, its top at 600 - 106 - 52 =
    // 442.
    QCOMPARE(nudge->geometry(), QRect(800 - 18, 600 - 106 - 52, 18, 52));
    QCOMPARE(nudge->accessibleName(), QStringLiteral("Show Kesu"));

    QTest::mouseClick(nudge, Qt::LeftButton, {}, QPoint(9, 26));
    QCOMPARE(nudge->mode(), Mode::bubble);
    QCOMPARE(nudge->right(), 16.0);
    QVERIFY(!kesuOnTop());  // a tap on the tab only brings the bubble back

    // A leftward swipe on the tab, faster than 200 px/s, brings it back too.
    nudge->onDragEnd(-800);
    QCOMPARE(nudge->mode(), Mode::tucked);
    // The pointer goes 20 px left in the 50 ms before the move, and ends at x = -8, outside the
    // narrow tab.
    QTest::mousePress(nudge, Qt::LeftButton, {}, QPoint(12, 26));
    clock->advance(50ms);
    QTest::mouseMove(nudge, QPoint(-8, 26));
    clock->advance(50ms);
    QTest::mouseRelease(nudge, Qt::LeftButton, {}, QPoint(-8, 26));
    QCOMPARE(nudge->mode(), Mode::bubble);

    // A slow swipe does not.
    nudge->onDragEnd(-800);
    // This time it is 10 px in 100 ms, or 100 px/s, half the speed that is needed.
    QTest::mousePress(nudge, Qt::LeftButton, {}, QPoint(12, 26));
    clock->advance(100ms);
    QTest::mouseMove(nudge, QPoint(2, 26));
    clock->advance(100ms);
    QTest::mouseRelease(nudge, Qt::LeftButton, {}, QPoint(2, 26));
    QCOMPARE(nudge->mode(), Mode::tucked);
  }

  void releasingPastAnEdgeTucks_data() {
    QTest::addColumn<double>("dx");
    QTest::addColumn<bool>("tucks");
    // From the starting 16, a dx of 23 leaves right() at -7 and 25 leaves it at -9, on either side
    // of the limit past the right edge.
    QTest::newRow("7 past the right edge") << 23.0 << false;
    QTest::newRow("9 past the right edge") << 25.0 << true;
    // On the left the helper's right side counts: a dx of -713 gives right() = 729, which puts
    // that side at 800 - 729 = 71. The next row puts it at 69, and that tucks.
    QTest::newRow("71 from the left edge") << -(800.0 - 71 - 16) << false;
    QTest::newRow("69 from the left edge") << -(800.0 - 69 - 16) << true;
  }
  void releasingPastAnEdgeTucks() {
    QFETCH(double, dx);
    QFETCH(bool, tucks);
    service->setActive(ScreenContext::bills());
    nudge->onDrag({dx, 0});
    QVERIFY(nudge->dragging());
    // Released with no speed, so the position alone decides.
    nudge->onDragEnd(0);
    QVERIFY(!nudge->dragging());
    QCOMPARE(nudge->tucked(), tucks);
    if (tucks) QCOMPARE(nudge->right(), 16.0);
  }

  void dragsStayWithinLimits() {
    service->setActive(ScreenContext::wallet());
    nudge->onDrag({0, 500});
    // A downward drag lowers lift(), which stops at -88. That leaves 96 - 88 = 8 px below the
    // helper.
    QCOMPARE(nudge->lift(), -88.0);
    nudge->onDrag({0, -2000});
    // Upwards the limit is 70 percent of the window's height, here 420.
    QCOMPARE(nudge->lift(), 0.7 * 600);
    nudge->onDrag({3000, 0});
    // Part of the helper stays reachable on either side: at -40, 12 of its 52 px remain in the
    // window, and at 780 its last 20 px do.
    QCOMPARE(nudge->right(), -40.0);
    nudge->onDrag({-3000, 0});
    QCOMPARE(nudge->right(), 800.0 - 20);
  }

  void placeAndTuckSurviveARestart() {
    service->setActive(ScreenContext::wallet());
    nudge->onDrag({-100, -50});
    nudge->onDragEnd(0);
    // The place is stored through queued work, which has to finish before the next helper reads
    // it.
    talvik::test::runQueuedWork();
    recreate();
    QCOMPARE(nudge->right(), 116.0);
    QCOMPARE(nudge->lift(), 50.0);
    QCOMPARE(nudge->mode(), Mode::bubble);
    // The stored lift of 50 adds to the bottom margin, 96 + 50 = 146, so the bubble returns to x =
    // 632 and y = 402.
    QCOMPARE(nudge->geometry(), QRect(800 - 116 - 52, 600 - 146 - 52, 52, 52));

    nudge->onDragEnd(-1000);
    talvik::test::runQueuedWork();
    recreate();
    QVERIFY(nudge->tucked());
    QCOMPARE(nudge->right(), 16.0);
    // A tuck resets the distance from the right but keeps the height the user chose.
    QCOMPARE(nudge->lift(), 50.0);
  }

  void thePillCanBeDismissedOrOpened() {
    service->setActive(ScreenContext::wallet());
    clock->advance(60s);
    QCOMPARE(nudge->mode(), Mode::pill);
    QCOMPARE(nudge->accessibleName(), QStringLiteral("Ask Kesu about Wallet"));

    // The button lies within the pill, so the click must dismiss it without also counting as a tap
    // that opens Kesu.
    QTest::mouseClick(nudge->dismissButton(), Qt::LeftButton);
    talvik::test::runQueuedWork();
    QCOMPARE(nudge->mode(), Mode::bubble);
    QVERIFY(!kesuOnTop());
    // A dismissed pill does not return for the same context, even after five more minutes.
    clock->advance(5min);
    QCOMPARE(nudge->mode(), Mode::bubble);

    // Another context gets a pill of its own after its own 60 s, despite the earlier dismissal.
    service->setActive(ScreenContext::withdraw());
    clock->advance(60s);
    QCOMPARE(nudge->mode(), Mode::pill);
    // Hits the body of the pill near its left end, away from the dismiss button.
    QTest::mouseClick(nudge, Qt::LeftButton, {}, QPoint(30, nudge->height() / 2));
    talvik::test::runQueuedWork();
    QVERIFY(kesuOnTop());
    QVERIFY(!service->nudgeVisible());
    // Once Kesu has been opened, waiting on does not bring the nudge back.
    clock->advance(5min);
    QVERIFY(!service->nudgeVisible());
  }

  // A frame of the turning ring repaints the helper alone, over what it holds of the page, and shows
  // just what a repaint of the whole window shows: also right after the page under it changed its
  // colour or scrolled, before the page was painted again.
  void aRingFrameRepaintsTheHelperAlone_data() {
    QTest::addColumn<QString>("change");
    QTest::newRow("nothing") << QString();
    QTest::newRow("a new colour") << QStringLiteral("colour");
    QTest::newRow("a scroll") << QStringLiteral("scroll");
  }
  void aRingFrameRepaintsTheHelperAlone() {
    QFETCH(QString, change);
    auto *area = new QScrollArea(window.get());
    auto *bands = new NudgeTestBands;
    bands->resize(780, 3000);
    area->setWidget(bands);
    area->setGeometry(window->rect());
    area->show();
    kit::Motion::setEnabled(true);
    // Motion is on only while the helper is built, which is enough for its ring to keep ticking.
    // Building it after the scroll area also stacks it above that area.
    recreate();
    kit::Motion::setEnabled(false);
    service->setActive(ScreenContext::wallet());
    QCOMPARE(nudge->mode(), Mode::bubble);
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    auto *ring = nudge->findChild<KesuAvatar *>(QString(), Qt::FindDirectChildrenOnly);
    QVERIFY(ring && ring->ticking());
    // Waits for the page's first paint, so the count taken below starts from a settled window.
    QTRY_VERIFY(bands->paints > 0);
    QCoreApplication::processEvents();

    const int paints = bands->paints;
    const double turn = ring->turn();
    // Both changes only schedule a repaint. Events are not processed before the clock moves, so
    // the ring's frame meets a page that has changed but is not painted yet.
    if (change == QStringLiteral("colour")) {
      bands->tint = QColor(0x1565C0);
      bands->update();
    } else if (change == QStringLiteral("scroll")) {
      area->verticalScrollBar()->setValue(37);
    }
    clock->advance(100ms);
    // Makes sure a frame really happened; with a ring standing still the checks below would prove
    // nothing.
    QVERIFY(ring->turn() != turn);
    // The page paints only what changed on it, and not again for the frame.
    QCOMPARE(bands->paints, paints + (change.isEmpty() ? 0 : 1));
    // The first shot holds the result of the frame alone, the second a full repaint. The fake
    // clock stands still between them, so the ring has the same turn in both and a difference
    // means stale pixels.
    const QImage framed = nudgeTestShot(window.get());
    window->repaint();
    QCOMPARE(framed, nudgeTestShot(window.get()));
  }

  void aTapOnTheBubbleOpensKesu() {
    service->setActive(ScreenContext::cashbook());
    // The middle of the 52 px bubble. Press and release at one point make a tap, not a drag.
    QTest::mouseClick(nudge, Qt::LeftButton, {}, QPoint(26, 26));
    talvik::test::runQueuedWork();
    QVERIFY(kesuOnTop());
    QVERIFY(!qobject_cast<TalvikAiScreen *>(nav->current()->widget())->mustBuyTokens());
  }
};

TALVIK_TEST(KesuNudgeTest)
#include "tst_kesu_nudge.moc"
