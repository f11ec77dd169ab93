// Flow's playback helpers: the side rail that hides while a video plays, and the hand-over of a
// loaded player from a feed card.
#include <QSignalSpy>
#include <QTest>

#include "app/flows/flow_handoff.h"
#include "app/flows/flow_rail_visibility.h"
#include "kit/clock.h"
#include "kit/media_fakes.h"
#include "support/test_main.h"

class FlowPlaybackTest : public QObject {
  Q_OBJECT
 private slots:
  void theRailHidesWhilePlayingAndComesBack() {
    kit::FakeClock clock;
    FlowRailVisibility rail;
    QSignalSpy told(&rail, &kit::ChangeNotifier::changed);
    QVERIFY(rail.visible() && rail.playing());
    clock.advance(3199);
    QVERIFY(rail.visible());
    clock.advance(1);
    QVERIFY(!rail.visible());
    QCOMPARE(told.count(), 1);
    // A touch shows it and counts again from there.
    rail.reveal();
    QVERIFY(rail.visible());
    clock.advance(2000);
    rail.reveal();  // already shown: nobody is told, the count restarts
    QCOMPARE(told.count(), 2);
    clock.advance(3000);
    QVERIFY(rail.visible());
    clock.advance(200);
    QVERIFY(!rail.visible());
    // Pausing shows it and cancels the hide; while paused it never hides, even after a touch.
    rail.setPlaying(false);
    QVERIFY(rail.visible());
    rail.reveal();
    clock.advance(10'000);
    QVERIFY(rail.visible());
    QCOMPARE(told.count(), 4);
    rail.setPlaying(false);  // no change: nothing happens
    rail.setPlaying(true);
    clock.advance(3200);
    QVERIFY(!rail.visible());
    QCOMPARE(told.count(), 5);
  }

  void aPauseCancelsAPendingHide() {
    kit::FakeClock clock;
    FlowRailVisibility rail;
    clock.advance(1000);
    rail.setPlaying(false);
    QVERIFY(!rail.hidePending());
    clock.advance(5000);
    QVERIFY(rail.visible());
  }

  void aHideDueAfterDisposeChangesNothing() {
    kit::FakeClock clock;
    FlowRailVisibility rail;
    QSignalSpy told(&rail, &kit::ChangeNotifier::changed);
    rail.dispose();
    clock.advance(5000);
    QVERIFY(rail.visible());
    QCOMPARE(told.count(), 0);
    rail.setPlaying(false);
    rail.reveal();
    QCOMPARE(told.count(), 0);
  }

  void theHandOverWaitsSixSecondsForItsTaker() {
    kit::FakeClock clock;
    FlowHandoff::clear();
    kit::fakes::FakeVideoPlayback facility;
    FlowHandoff::put(QStringLiteral("v1"), facility.createPlayer());
    // Another video's id takes nothing and leaves the parked player to expire.
    QVERIFY(!FlowHandoff::take(QStringLiteral("v2")));
    QVERIFY(FlowHandoff::holds(QStringLiteral("v1")));
    clock.advance(FlowHandoff::expiryMs - 1);
    QVERIFY(facility.isLive(0));
    clock.advance(1);
    QVERIFY(!facility.isLive(0));
    QVERIFY(!FlowHandoff::take(QStringLiteral("v1")));

    // A second player parked disposes the first; the taker owns what it takes.
    FlowHandoff::put(QStringLiteral("v1"), facility.createPlayer());
    FlowHandoff::put(QStringLiteral("v2"), facility.createPlayer());
    QVERIFY(!facility.isLive(1));
    std::unique_ptr<kit::VideoPlayer> taken = FlowHandoff::take(QStringLiteral("v2"));
    QVERIFY(taken);
    clock.advance(10'000);
    QVERIFY(facility.isLive(2));
    QVERIFY(!FlowHandoff::holds(QStringLiteral("v2")));

    // Parked again after 5 s: the wait starts over.
    FlowHandoff::put(QStringLiteral("v2"), std::move(taken));
    clock.advance(5000);
    std::unique_ptr<kit::VideoPlayer> again = FlowHandoff::take(QStringLiteral("v2"));
    FlowHandoff::put(QStringLiteral("v2"), std::move(again));
    clock.advance(5000);
    QVERIFY(facility.isLive(2));
    clock.advance(1000);
    QVERIFY(!facility.isLive(2));
  }
};

TALVIK_TEST(FlowPlaybackTest)
#include "tst_flow_playback.moc"
