/*
 * Checks how calls hold media focus, how audio is given back to playback through a native method
 * channel, and how native telephony events become app events. The three services are used through
 * static functions, so their state outlives a test function and has to be reset between cases.
 * Time moves by a FakeClock made at the top of a case, before the calls whose timers it drives.
 * The native side is played by a second MethodChannel on the messenger that was handed to the
 * service.
 */
#include <QTest>

#include "app/calls/audio_routing_service.h"
#include "app/common/media/media_focus_service.h"
#include "app/calls/telecom_service.h"
#include "engine/binary_messenger.h"
#include "engine/method_channel.h"
#include "kit/clock.h"
#include "support/test_main.h"

using namespace Qt::StringLiterals;

class MediaFocusTest : public QObject {
  Q_OBJECT
 private slots:
  // QtTest runs this before each test function and each data row, so a hold or live-call test left
  // by one case is gone before the next.
  void init() {
    MediaFocusService::reset();
    AudioRoutingService::reset();
    TelecomService::reset();
  }

  // Both rings start at 0 s. Call "a" is still held at 74 s and gone at 80 s, so its lease and the
  // sweep that follows must end within that window.
  void ringHoldLapsesWithItsLeaseUnlessTheCallIsLive() {
    kit::FakeClock clock;
    MediaFocusService::beginRinging(u"a"_s);
    MediaFocusService::beginRinging(u"b"_s);
    QVERIFY(MediaFocusService::callActive().value());
    QVERIFY(MediaFocusService::sweeping());
    // Set after the holds are taken: from here "b" counts as live and "a" as dead, which makes "a"
    // the one that may lapse.
    MediaFocusService::setLiveCallTest([](const QString &id) { return id == "b"_L1; });
    clock.advance(74 * 1000);
    QVERIFY(MediaFocusService::holds(u"a"_s));
    // The periodic sweep drops the lapsed ring hold by itself; the live call keeps its hold.
    clock.advance(6 * 1000);
    QVERIFY(!MediaFocusService::holds(u"a"_s));
    QVERIFY(MediaFocusService::holds(u"b"_s));
    // A live call's hold goes when the call is ended. It was the last one, so the sweep has to
    // stop as well.
    MediaFocusService::endCall(u"b"_s);
    QVERIFY(!MediaFocusService::callActive().value());
    QVERIFY(!MediaFocusService::sweeping());
  }

  void callScreenHoldsAndRingHolds() {
    kit::FakeClock clock;
    // A ring for a call whose screen is open leaves the screen hold; the screen replaces a ring hold.
    MediaFocusService::beginCall(u"c"_s);
    MediaFocusService::beginRinging(u"c"_s);
    MediaFocusService::beginRinging(u"d"_s);
    MediaFocusService::beginCall(u"d"_s);
    // 120 s is well past the 80 s at which a plain ring hold is gone, so both surviving shows that
    // "c" and "d" are kept as screen holds, whichever came first.
    clock.advance(120 * 1000);
    QVERIFY(MediaFocusService::holds(u"c"_s));
    QVERIFY(MediaFocusService::holds(u"d"_s));
    // Without a live-call test screen holds never lapse; with one, those of dead calls go together.
    MediaFocusService::setLiveCallTest([](const QString &) { return false; });
    // Has to be registered before the sweep. The test fails if this exact text is not logged, so
    // it also checks that both ids go in one message and in this order.
    QTest::ignoreMessage(QtDebugMsg, "MediaFocusService: released stale call hold(s) c, d");
    MediaFocusService::sweepStaleHolds();
    QVERIFY(!MediaFocusService::callActive().value());
    QVERIFY(!MediaFocusService::sweeping());
  }

  // Times are counted from the end of the call. The gaps grow: 400, 900, 2000, 3000, 4000, 5000
  // and 6000 ms, which add up to 21300.
  void audioIsGivenBackToPlaybackAfterTheCall_data() {
    QTest::addColumn<bool>("answer");
    QTest::addColumn<QList<qint64>>("askedAtMs");
    // The first two tries run whatever they answer; a success from the third on ends the sequence.
    QTest::newRow("restored") << true << QList<qint64>{400, 1300, 3300};
    // A refusal runs through seven tries and then gives up; the 30 s the test waits leave room for
    // an eighth to show.
    QTest::newRow("never") << false << QList<qint64>{400, 1300, 3300, 6300, 10300, 15300, 21300};
  }
  void audioIsGivenBackToPlaybackAfterTheCall() {
    QFETCH(bool, answer);
    QFETCH(QList<qint64>, askedAtMs);
    kit::FakeClock clock;
    // Read from kit::Clock once the fake clock is in place, so both ends of msecsTo() lie in fake
    // time.
    const QDateTime start = kit::Clock::now();
    engine::BinaryMessenger messenger;
    engine::MethodChannel native(&messenger, u"com.talvik.app/audio_session"_s);
    QList<qint64> asked;
    kit::Map lastArguments;
    native.setMethodCallHandler([&](const engine::MethodCall &call, std::unique_ptr<engine::MethodResult> result) {
      asked.append(start.msecsTo(kit::Clock::now()));
      lastArguments = call.arguments.asMap();
      result->success(answer);
    });
    AudioRoutingService::attach(&messenger, true);
    AudioRoutingService::startListening();
    // The second call must not add a listener; otherwise each try would be listed twice in asked.
    AudioRoutingService::startListening();
    MediaFocusService::beginCall(u"e"_s);
    // The refusal comes without asking the native side: a request here would put a 0 at the head
    // of asked.
    QVERIFY(!kit::test::await(AudioRoutingService::restoreForPlayback()));  // not during a call
    MediaFocusService::endCall(u"e"_s);
    clock.advance(30 * 1000);
    QCOMPARE(asked, askedAtMs);
    QCOMPARE(lastArguments.value("afterCall").asBool(), true);
    QCOMPARE(lastArguments.value("noCall").asBool(), true);
  }

  // The same channel and handler as above, but attached with false. The handler would answer true,
  // so a false result together with a zero count shows that the channel was left alone.
  void thisDesktopHasNoNativeAudioRouting() {
    kit::FakeClock clock;
    engine::BinaryMessenger messenger;
    engine::MethodChannel native(&messenger, u"com.talvik.app/audio_session"_s);
    int asked = 0;
    native.setMethodCallHandler([&](const engine::MethodCall &, std::unique_ptr<engine::MethodResult> result) {
      ++asked;
      result->success(true);
    });
    AudioRoutingService::attach(&messenger, false);
    AudioRoutingService::startListening();
    MediaFocusService::beginRinging(u"f"_s);
    MediaFocusService::endCall(u"f"_s);
    clock.advance(30 * 1000);
    QVERIFY(!kit::test::await(AudioRoutingService::restoreForPlayback(true)));
    QCOMPARE(asked, 0);
  }

  void nativeTelecomEventsReachTheApp() {
    engine::BinaryMessenger messenger;
    kit::test::await(TelecomService::initialize(&messenger));
    QList<TelecomCallEvent> events;
    QStringList tokens;
    auto e = TelecomService::events().listen(nullptr, [&](const TelecomCallEvent &ev) { events.append(ev); });
    auto t = TelecomService::voipTokens().listen(nullptr, [&](const QString &token) { tokens.append(token); });
    engine::MethodChannel native(&messenger, u"com.talvik.app/telecom"_s);
    // Of the six messages sent here, the second and the fifth get through. An empty callId, a
    // value that is not a map, an empty token and an unknown method are dropped without an event.
    native.invokeMethod(u"telecomEvent"_s, kit::Map{{"action", "answer"}, {"callId", ""}});
    native.invokeMethod(u"telecomEvent"_s, kit::Map{{"action", "decline"}, {"callId", "k1"}});
    native.invokeMethod(u"telecomEvent"_s, kit::Value(u"not a map"_s));
    native.invokeMethod(u"voipTokenUpdated"_s, kit::Map{{"token", ""}});
    native.invokeMethod(u"voipTokenUpdated"_s, kit::Map{{"token", "v1"}});
    native.invokeMethod(u"somethingElse"_s, kit::Map{{"action", "end"}, {"callId", "k2"}});
    // QCOMPARE leaves the function on a mismatch, so events[0] is not read from an empty list.
    QCOMPARE(events.size(), 1);
    QCOMPARE(events[0].action, u"decline"_s);
    QCOMPARE(events[0].callId, u"k1"_s);
    QCOMPARE(tokens, QStringList{u"v1"_s});
    // The outgoing side is inert on the desktop.
    QVERIFY(!kit::test::await(TelecomService::showIncomingCall(u"k1"_s, u"Ada"_s, {}, false)));
    QCOMPARE(kit::test::await(TelecomService::fetchActiveAnsweredCallId()), QString());
    QVERIFY(!kit::test::await(TelecomService::diagnostics()).has_value());
  }
};

TALVIK_TEST(MediaFocusTest)
#include "tst_media_focus.moc"
