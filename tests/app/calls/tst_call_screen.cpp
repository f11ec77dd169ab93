/*
 * Drives the call page from opening to closing against a local cloud, a fake media facility and a
 * clock moved by hand. Page sets up the one call document, calls/k1, opens the screen through the
 * navigator and reads back the document, the telemetry and the snack bars; tests then act as the
 * user, the media server or another device. The page reacts through queued work and timers, so an
 * action is usually followed by settle(), elapse() or waitUntil before its effect is checked.
 * Other tests call static helpers or the stage chooser with plain values.
 */
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QUrl>

#include "app/shell/navigation/navigation_fixture.h"
#include "app/calls/call_invite_sheet.h"
#include "app/calls/call_screen.h"
#include "app/calls/call_screen_view.h"
#include "app/calls/call_session_manager.h"
#include "app/chat/chat_service.h"
#include "app/shell/navigation/destinations.h"
#include "app/common/files/app_assets.h"
#include "cloud/local/local_cloud.h"
#include "cloud/local/media/media_rooms.h"
#include "kit/clock.h"
#include "kit/media_room_fake.h"
#include "kit/ui/snack_bars.h"
#include "support/app_screen.h"
#include "support/test_main.h"
#include "support/wait.h"

using namespace std::chrono_literals;

namespace call_screen_tests {

// The media server as the token and moderation routes see it: every room exists; moderation is noted.
class ReadyRooms : public cloud::local::MediaRooms {
 public:
  // One entry per moderation request, as identity and the action's number: removing Cy leaves
  // "cy:2".
  QStringList moderated;
  kit::Task<QString> serverUrl() override { co_return QStringLiteral("ws://127.0.0.1:9"); }
  kit::Task<void> ensureRoom(QString) override { co_return; }
  kit::Task<void> destroyRoom(QString) override { co_return; }
  kit::Task<bool> moderate(QString, QString identity, cloud::local::ModerationAction action) override {
    moderated << identity + ":" + QString::number(int(action));
    co_return true;
  }
  QString joinToken(const QString &room, const QString &identity, const QString &, qint64) override { return room + ":" + identity; }
};

// A signed-in bed (Ada) with the fake clock, a navigator, and rooms from the scripted media facility.
struct Page {
  NavigationFixture f;
  // Shared with the cloud, which asks it for rooms and tokens, while the test keeps this pointer
  // to read what was moderated.
  std::shared_ptr<ReadyRooms> rooms = std::make_shared<ReadyRooms>();

  Page() {
    // The session manager is a singleton, so a call left over from an earlier test has to go
    // before this one sets up its own.
    CallSessionManager::instance().resetForTests();
    f.bed->cloud().setMediaRooms(rooms);
    // The fake player is told about the ringback file so that an outgoing call has something to
    // play.
    f.bed->audioPlayback().sources.insert(QUrl::fromLocalFile(AppAssets::path("sounds/talvik_ringback.wav")), 6000);
    // The room's local participant must carry the user's uid, because tests address the user by it
    // in setCanPublish and setQuality.
    media().script->localIdentity = f.uid();
    f.put("users/bob", {{"displayName", "Bob"}});
  }
  // Deleting the navigator closes any page still open. The work this queues runs while the fixture
  // is alive, and the manager is reset after that, before the members are destroyed.
  ~Page() {
    f.navigator.reset();
    talvik::test::runQueuedWork();
    CallSessionManager::instance().resetForTests();
  }
  kit::fakes::FakeMediaRoomFacility &media() { return f.bed->mediaRoom(); }
  // Writes calls/k1 as seen by the signed-in user. In a group call all three people have joined
  // from the start, in a one-to-one call just the user. The times come from the fixture's clock,
  // so a duration starts at zero and grows with elapse().
  void putCall(const QString &status, bool outgoing, bool group = false, bool video = false) {
    const QString me = f.uid();
    kit::Map call{{"callId", "k1"},
                  {"channelId", "talvik_k1"},
                  {"status", status},
                  {"participants", group ? kit::List{me, "bob", "cy"} : kit::List{me, "bob"}},
                  {"joinedParticipants", group ? kit::List{me, "bob", "cy"} : kit::List{me}},
                  {"callerId", outgoing ? me : QString("bob")},
                  {"receiverId", group ? QString() : outgoing ? QString("bob") : me},
                  {"chatId", "chat1"},
                  {"isVideo", video},
                  {"isGroup", group},
                  {"createdAt", kit::isoLocal(kit::Clock::now())}};
    // Only an answered call has an answer time; a "started" one is still ringing, or is a group
    // call.
    if (status == "answered") call.insert("answeredAt", kit::isoLocal(kit::Clock::now()));
    f.put("calls/k1", call);
  }
  // Opens the page and waits for its first join to end (joined or failed).
  CallScreen *open(bool outgoing, bool group = false, bool video = false, bool waitForJoin = true) {
    auto route = Destinations::route(destination::call, destination::CallPage{"k1", "chat1", "Bob", video, group, std::nullopt, outgoing});
    kit::detach(f.navigator->push(std::move(route)), "test");
    talvik::test::runQueuedWork();
    CallScreen *page = f.top<CallScreen>();
    if (page && waitForJoin) {
      // The page may close and be deleted during the wait, hence the QPointer. Besides the join,
      // the wait needs the page to show the same status as the stored document, so that later
      // checks do not run before its first reading of the call.
      QPointer<CallScreen> alive(page);
      (void)talvik::test::waitUntil([&] { return !alive || (!alive->state().connecting && alive->state().callStatus == statusOf()); });
    }
    return page;
  }
  QString statusOf() { return doc()["status"].asString(); }
  kit::fakes::FakeMediaRoom *room() { return media().lastRoom(); }
  // Queued work runs first so that timers about to be set exist before the clock moves. It runs
  // again afterwards so that whatever those timers started gets going too.
  void elapse(std::chrono::milliseconds ms) {
    talvik::test::runQueuedWork();
    f.bed->clock()->advance(ms);
    talvik::test::runQueuedWork();
  }
  void settle() { talvik::test::runQueuedWork(); }
  kit::Map doc() { return kit::test::await(f.bed->admin().doc("calls/k1").get()).data(); }
  // The page's telemetry, as "type" or "type:reason", oldest first.
  QStringList events() {
    const auto all = kit::test::await(f.bed->admin().collection("calls/k1/events").get());
    QList<std::pair<QString, QString>> rows;
    for (const auto &d : all.docs()) {
      const kit::Map e = d.data();
      if (e.value("type").asString().startsWith("connect_")) continue;  // the room connection's own
      QString row = e.value("type").asString();
      if (!e.value("reason").asString().isEmpty()) row += ":" + e.value("reason").asString();
      // The key is the client's time followed by the document id. The time gives the order, and
      // the id keeps events of the same instant in a fixed place.
      rows << std::pair{e.value("clientAt").asString() + d.id(), row};
    }
    std::sort(rows.begin(), rows.end());
    QStringList out;
    for (const auto &r : rows) out << r.second;
    return out;
  }
  QString snack() { return talvik::test::snackText(*f.navigator, '|'); }
  // The page learns of the answer from the call document alone. The answer time is the clock's
  // present moment, from which the duration on screen runs.
  void answerElsewhere() {
    f.putElsewhere("calls/k1", {{"status", "answered"}, {"answeredAt", kit::isoLocal(kit::Clock::now())}}, true);
  }
};

}  // namespace call_screen_tests

using namespace call_screen_tests;

class CallScreenTest : public QObject {
  Q_OBJECT
 private slots:
  // The hour appears from 3600 seconds on, without a leading zero, while minutes and seconds keep
  // two digits. So 249 is 4 × 60 + 9 and reads 04:09, and 3723 is 3600 + 2 × 60 + 3 and reads
  // 1:02:03.
  void durationText_data() {
    QTest::addColumn<int>("seconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("4:09") << 249 << "04:09";
    QTest::newRow("59:59") << 3599 << "59:59";
    QTest::newRow("one hour") << 3600 << "1:00:00";
    QTest::newRow("1:02:03") << 3723 << "1:02:03";
    QTest::newRow("ten hours") << 36000 << "10:00:00";
  }
  void durationText() {
    QFETCH(int, seconds);
    QFETCH(QString, text);
    QCOMPARE(CallScreen::formatDuration(std::chrono::seconds(seconds)), text);
  }

  // The shown text depends on words found in the error. An "Exception: " in front does not count:
  // with nothing behind it the general text appears. A sentence that is already meant for the user
  // passes through unchanged.
  void joinErrors_data() {
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("shown");
    QTest::newRow("time-out") << "Exception: connect timed out" << "The network is too weak to connect right now. Please try again.";
    QTest::newRow("token") << "token refused" << "Could not get permission to join this call. Leave the call and join again.";
    QTest::newRow("device") << "no microphone" << "Could not start your camera or microphone. Check device permissions and try again.";
    QTest::newRow("server") << "HTTP 500" << "The call server could not prepare this call. Please try again shortly.";
    QTest::newRow("no room") << "Talvik could not join this call." << "Talvik could not join this call.";
    QTest::newRow("empty") << "Exception: " << "Could not join this call. Please try again.";
  }
  void joinErrors() {
    QFETCH(QString, error);
    QFETCH(QString, shown);
    QCOMPARE(CallScreen::friendlyJoinError(error), shown);
  }

  // Every attempt fails: the texts and waits of the schedule, then the page gives up and ends the call.
  void reconnectScheduleUntilGivingUp() {
    Page p;
    p.putCall("answered", true);
    // Forty failures are more than the 25 connects expected below. A connect without a scripted
    // outcome succeeds, so a list that ran out would let the page recover.
    p.media().script->connectOutcomes = QStringList(40, "token refused");
    CallScreen *page = p.open(true);
    QVERIFY(page);
    // The page deletes itself when it gives up, so the last loop must be able to notice that it is
    // gone.
    QPointer<CallScreen> alive(page);
    QStringList texts;
    // changed is emitted for other state as well, so a text is noted only when it differs from the
    // last one noted.
    connect(page, &CallScreen::changed, page, [&] {
      const QString t = page->state().problemText.value_or(QString());
      if (!t.isEmpty() && (texts.isEmpty() || texts.last() != t)) texts << t;
    });
    // The first join already failed inside open(), so the first reconnect is now waiting for its
    // timer.
    QCOMPARE(page->state().reconnectAttempts, 1);
    QCOMPARE(page->statusText(), QString("Reconnecting..."));
    // Seconds before each reconnect: two more each time, up to ten.
    const int waits[] = {2, 4, 6, 8, 10, 10};
    for (int n = 1; n <= 6; ++n) {
      // One millisecond before the wait is over, just the earlier connects have been made: the
      // first join and n - 1 reconnects, n in all. The last millisecond starts reconnect n.
      p.elapse(std::chrono::seconds(waits[n - 1]) - 1ms);
      QCOMPARE(p.media().script->connectCalls, n);
      p.elapse(1ms);
      QVERIFY(talvik::test::waitUntil([&] { return page->state().reconnectAttempts == n + 1; }));
      QCOMPARE(p.media().script->connectCalls, n + 1);
    }
    QCOMPARE(texts.mid(0, 4), (QStringList{"Talvik is reconnecting this call...", "Talvik is still trying to reconnect this call.",
                                           "Talvik is reconnecting this call. Attempt 2 of 24...", "Talvik is reconnecting this call..."}));
    // The waits are 10 seconds by now, so each round allows one more attempt. The bound of 40
    // keeps the loop finite should the page never close.
    for (int i = 0; i < 40 && alive; ++i) {
      p.elapse(10s);
      (void)talvik::test::waitUntil([&] { return !alive || !alive->state().connecting; });
    }
    QVERIFY(!alive);
    // The first join plus the 24 reconnects that the texts announce.
    QCOMPARE(p.media().script->connectCalls, 25);
    QVERIFY(talvik::test::waitUntil([&] { return p.doc()["status"].asString() == "ended"; }));
    QCOMPARE(p.doc()["endReason"].asString(), QString("reconnect_failed"));
    const QStringList events = p.events();
    QVERIFY(events.contains("ended:reconnect_failed"));
    QVERIFY(events.contains("gave_up"));
    // Media never connected: none of what a connection writes.
    for (const char *never : {"connected", "devices", "stats"})
      QVERIFY2(!events.contains(never), never);
    QVERIFY(std::none_of(events.begin(), events.end(), [](const QString &e) { return e.startsWith("route"); }));
  }

  void aSuccessfulReconnectStartsTheCountAgain() {
    Page p;
    p.putCall("answered", false);
    // An empty outcome is a success: the first join works, the first reconnect is refused and the
    // second one joins.
    p.media().script->connectOutcomes = {"", "token refused", ""};
    CallScreen *page = p.open(false);
    QVERIFY(page->state().connected);
    p.room()->dropConnection(kit::MediaDisconnectReason::signalClose);
    p.settle();
    QCOMPARE(page->state().reconnectAttempts, 1);
    QCOMPARE(page->state().problemText, std::optional<QString>("Connection interrupted. Talvik is reconnecting this call..."));
    p.elapse(2s);  // fails
    QVERIFY(talvik::test::waitUntil([&] { return page->state().reconnectAttempts == 2; }));
    QCOMPARE(page->state().problemText, std::optional<QString>("Talvik is reconnecting this call. Attempt 2 of 24..."));
    // The second attempt waits 4 seconds, as in the schedule above. Success then clears both the
    // count and the text.
    p.elapse(4s);  // joins
    QVERIFY(talvik::test::waitUntil([&] { return page->state().connected; }));
    QCOMPARE(page->state().reconnectAttempts, 0);
    QVERIFY(!page->state().problemText);
    // A later drop starts at attempt 1 again, and resuming the app runs it at once.
    p.room()->dropConnection(kit::MediaDisconnectReason::signalClose);
    p.settle();
    QCOMPARE(page->state().reconnectAttempts, 1);
    // The three scripted outcomes are used up, so this connect succeeds. It comes after 2 seconds,
    // not 6, because the count began anew.
    p.elapse(2s);
    QVERIFY(talvik::test::waitUntil([&] { return page->state().connected; }));
    const QStringList events = p.events();
    QCOMPARE(events.count("connected"), 1);  // reconnects write no second "connected" or "devices"
    QCOMPARE(events.count("devices"), 1);
    QVERIFY(events.contains("disconnected:DisconnectReason.signalClose"));
  }

  void resumingStartsAReconnectAtOnce() {
    Page p;
    p.putCall("answered", false);
    p.media().script->connectOutcomes = {"token refused", "token refused", ""};
    CallScreen *page = p.open(false);
    QCOMPARE(page->state().reconnectAttempts, 1);
    page->applicationResumed();  // a reconnect is pending: nothing more
    QCOMPARE(page->state().reconnectAttempts, 1);
    p.elapse(2s);
    QVERIFY(talvik::test::waitUntil([&] { return page->state().reconnectAttempts == 2; }));
    p.elapse(1s);
    // One second into the 4 second wait: the first join and one reconnect have been made. Resuming
    // must neither add a connect nor raise the count while a reconnect is pending.
    QCOMPARE(p.media().script->connectCalls, 2);
    page->applicationResumed();  // still pending
    QCOMPARE(page->state().reconnectAttempts, 2);
  }

  void endedElsewhereClosesWithoutWriting() {
    Page p;
    p.putCall("answered", false);
    CallScreen *page = p.open(false);
    QVERIFY(page && page->state().connected);
    // The other person hangs up, which this page sees as a change of the document. It has to close
    // without putting its own uid or reason over Bob's, and without recording an end of its own.
    p.f.putElsewhere("calls/k1", {{"status", "ended"}, {"endedBy", "bob"}, {"endReason", "hangup"}}, true);
    QVERIFY(talvik::test::waitUntil([&] { return p.f.top<CallScreen>() == nullptr; }));
    p.settle();
    QCOMPARE(p.doc()["endedBy"].asString(), QString("bob"));
    QVERIFY(!CallSessionManager::instance().isConnectedFor("k1"));  // the media are released with the page
    // No call counts as open any more once the page is gone.
    QCOMPARE(CallScreen::openCallId(), std::nullopt);
    QVERIFY(p.events().filter("ended").isEmpty());
  }

  void endingPaths_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("reason");
    QTest::newRow("end button") << "button" << "hangup";
    QTest::newRow("leave sheet") << "sheet" << "hangup";
    QTest::newRow("navigation") << "remove" << "screen_closed";
    QTest::newRow("platform hang-up") << "system" << "hangup_system";
    QTest::newRow("removed by admin") << "removed" << "removed_by_admin";
    QTest::newRow("room deleted") << "deleted" << "remote_ended";
  }
  // Whoever or whatever ends the call, the outcome has the same shape: the document says "ended"
  // with the reason for that way out, the page is gone and one matching event is recorded.
  void endingPaths() {
    QFETCH(QString, how);
    QFETCH(QString, reason);
    Page p;
    p.putCall("answered", false);
    CallScreen *page = p.open(false);
    QVERIFY(page && page->room());
    if (how == "button") QTest::mouseClick(page->view()->control("callEnd"), Qt::LeftButton);
    if (how == "sheet") {
      kit::detach(p.f.navigator->maybePop(), "test");  // back asks first
      QVERIFY(talvik::test::waitUntil([&] { return p.f.navigator->findChild<QPushButton *>("endCallConfirm") != nullptr; }));
      p.f.navigator->findChild<QPushButton *>("endCallConfirm")->click();
    }
    // Takes the route away without asking, so the page learns of its end just by being closed.
    // That is why this has a reason of its own, screen_closed.
    if (how == "remove") p.f.navigator->removeRoute(p.f.navigator->current());
    if (how == "system") page->systemHangUp();
    if (how == "removed") p.room()->dropConnection(kit::MediaDisconnectReason::participantRemoved);
    if (how == "deleted") p.room()->dropConnection(kit::MediaDisconnectReason::roomDeleted);
    QVERIFY(talvik::test::waitUntil([&] { return p.doc()["status"].asString() == "ended"; }));
    QCOMPARE(p.doc()["endReason"].asString(), reason);
    QVERIFY(!p.f.top<CallScreen>());
    QVERIFY(talvik::test::waitUntil([&] { return p.events().contains("ended:" + reason); }));
    // Ending a call also closes its page, and closing a page can end a call. A single event shows
    // that the second step did not record the end again.
    QCOMPARE(p.events().filter("ended").size(), 1);
  }

  void stayingOnTheCallKeepsIt() {
    Page p;
    p.putCall("answered", false);
    CallScreen *page = p.open(false);
    // Going back does not close the page straight away but asks first. Choosing to stay leaves the
    // very same page on top and the call untouched.
    kit::detach(p.f.navigator->maybePop(), "test");
    QVERIFY(talvik::test::waitUntil([&] { return p.f.navigator->findChild<QPushButton *>("stayOnCall") != nullptr; }));
    p.f.navigator->findChild<QPushButton *>("stayOnCall")->click();
    p.settle();
    QCOMPARE(p.f.top<CallScreen>(), page);
    QCOMPARE(p.doc()["status"].asString(), QString("answered"));
  }

  void anotherDeviceTakesTheCallOver() {
    Page p;
    p.putCall("answered", false);
    p.open(false);
    // The media server reports a second connection under the same identity. The user is still on
    // the call, only elsewhere, so this page must leave without ending it for both sides.
    p.room()->dropConnection(kit::MediaDisconnectReason::duplicateIdentity);
    QVERIFY(talvik::test::waitUntil([&] { return !p.f.top<CallScreen>(); }));
    QVERIFY(talvik::test::waitUntil([&] { return p.events().contains("moved_to_other_device"); }));
    QCOMPARE(p.doc()["status"].asString(), QString("answered"));
    QVERIFY(p.events().filter("ended").isEmpty());
  }

  // Leaving takes the user out of joinedParticipants and nothing more. The status stays "started"
  // for those still talking.
  void groupCallsAreLeftNotEnded() {
    Page p;
    p.putCall("started", true, true);
    CallScreen *page = p.open(true, true);
    page->endCall();
    QVERIFY(talvik::test::waitUntil([&] { return !p.doc()["joinedParticipants"].asStringList().contains(p.f.uid()); }));
    QCOMPARE(p.doc()["status"].asString(), QString("started"));
  }

  void aGroupCallLeftWhileJoiningCanBeJoinedAgain() {
    Page p;
    p.putCall("started", false, true);
    p.media().script->holdConnects = true;
    // The connect is held, so open() is told not to wait for a join that cannot finish yet.
    CallScreen *page = p.open(false, true, false, false);
    QVERIFY(talvik::test::waitUntil([&] { return p.room() && p.room()->connectHeld(); }));
    // Kept because the page opened later gets a room of its own, and lastRoom() would then name
    // that one.
    kit::fakes::FakeMediaRoom *first = p.room();
    page->endCall();
    QVERIFY(talvik::test::waitUntil([&] { return !p.f.top<CallScreen>(); }));
    p.settle();
    // The server's answer arrives after the page has closed. The join must drop its room here,
    // otherwise the call would stay connected with no page to end it.
    first->finishConnect();
    p.settle();
    QVERIFY(!CallSessionManager::instance().isConnectedFor("k1"));  // the abandoned join kept no room

    // Bob and Cy are still on the call: the page opened again joins it.
    p.media().script->holdConnects = false;
    CallScreen *again = p.open(false, true);
    QVERIFY(again);
    QVERIFY(again->state().connected);
    QVERIFY(again->room());
    QVERIFY(CallSessionManager::instance().isConnectedFor("k1"));
  }

  // While an outgoing video call rings, the room is joined but the camera stays off, and
  // cameraAwaitingAnswer remembers that it is wanted. The answer turns the camera on and stops the
  // ringback.
  void outgoingVideoWaitsForTheAnswer() {
    Page p;
    p.putCall("started", true, false, true);
    CallScreen *page = p.open(true, false, true);
    QVERIFY(page->state().connected);
    QVERIFY(page->state().cameraAwaitingAnswer);
    QVERIFY(!p.room()->cameraEnabled());
    QCOMPARE(page->statusText(), QString("Ringing..."));
    QCOMPARE(page->bodyMessage(), QString("Ringing Bob..."));
    QVERIFY(talvik::test::waitUntil([&] { return page->ringbackPlaying(); }));
    p.answerElsewhere();
    QVERIFY(talvik::test::waitUntil([&] { return p.room()->cameraEnabled(); }));
    QCOMPARE(p.room()->lastCameraOptions->width, 640);
    QCOMPARE(p.room()->lastCameraOptions->frameRate, 20);
    QVERIFY(!page->ringbackPlaying());
    // Answered, but the other side's media have not arrived.
    QCOMPARE(page->statusText(), QString("Waiting for them to join..."));
    QCOMPARE(page->bodyMessage(), QString("Connected"));
    // Fifteen seconds after the answer with nobody else in the room, the text changes and
    // no_remote is recorded once the watchdog runs out.
    p.elapse(15s);
    QCOMPARE(page->statusText(), QString("Still connecting them..."));
    QVERIFY(p.events().contains("no_remote"));
    QVERIFY(p.f.top<CallScreen>());  // the watchdog ends nothing
    // The other side's arrival in the room, not the answer, is what brings up the connected view.
    p.room()->addRemote("bob", "Bob");
    p.settle();
    QVERIFY(page->connectedView());
    QCOMPARE(page->view()->encryptionBadgeText(), QString("Encrypted"));
    p.elapse(65s);  // 80 s since the answer
    QCOMPARE(page->view()->topStatus(), QString("01:20"));
    // Reconnects neither restart the statistics nor repeat the route record.
    QVERIFY(talvik::test::waitUntil([&] { return p.events().filter("stats").size() >= 2; }));
    QCOMPARE(p.events().filter("route").size(), 1);
  }

  // An answered incoming call has no answer to wait for, so the camera starts with the join.
  void incomingVideoTurnsTheCameraOnAtOnce() {
    Page p;
    p.putCall("answered", false, false, true);
    CallScreen *page = p.open(false, false, true);
    QVERIFY(page->state().connected);
    QVERIFY(p.room()->cameraEnabled());
    // The controls hide 4 s after media connect, and a tap shows them again.
    QVERIFY(page->view()->controlsShown());
    p.elapse(4s);
    QVERIFY(!page->view()->controlsShown());
    // The tap also starts a new 4 second wait, after which the controls hide again.
    page->handleBodyTap();
    QVERIFY(page->view()->controlsShown());
    p.elapse(4s);
    QVERIFY(!page->view()->controlsShown());
  }

  void voiceCallControlsNeverHide() {
    Page p;
    p.putCall("answered", false);
    CallScreen *page = p.open(false);
    // Longer than the 4 seconds after which a video call hides its controls. The tap that follows
    // must not hide them either.
    p.elapse(5s);
    page->handleBodyTap();
    QVERIFY(page->view()->controlsShown());
    // There is no camera to flip in a voice call and nobody to manage in a one-to-one call, but
    // people can still be added.
    QVERIFY(!page->view()->control("flipCamera")->isVisibleTo(page));
    QVERIFY(!page->view()->control("managePeople")->isVisibleTo(page));
    QVERIFY(page->view()->control("addPeople")->isEnabled());
  }

  // micMuted holds what the user last chose. A choice made before the room exists is kept and
  // applied when the join completes, so the microphone must not open for a moment on the way.
  void microphoneAndAdminMute() {
    Page p;
    p.putCall("started", false, true);
    p.media().script->holdConnects = true;
    CallScreen *page = p.open(false, true, false, false);
    kit::test::await(page->toggleAudio());  // before the join: remembered
    QVERIFY(talvik::test::waitUntil([&] { return p.room() && p.room()->connectHeld(); }));
    p.room()->finishConnect();
    QVERIFY(talvik::test::waitUntil([&] { return page->state().connected; }));
    QVERIFY(page->state().micMuted);
    QVERIFY(!p.room()->microphoneEnabled());
    kit::test::await(page->toggleAudio());
    QVERIFY(p.room()->microphoneEnabled());
    // An admin's mute reaches the page as the loss of the right to publish. It sets mutedByAdmin
    // next to micMuted, because the two end separately: the first with the right, the second by
    // the user's hand.
    p.room()->setCanPublish(p.f.uid(), false);
    p.settle();
    QVERIFY(page->state().mutedByAdmin);
    QVERIFY(page->state().micMuted);
    QVERIFY(p.snack().endsWith("|A group admin muted you."));
    kit::test::await(page->toggleAudio());  // refused while muted by an admin
    QVERIFY(page->state().micMuted);
    p.room()->setCanPublish(p.f.uid(), true);
    p.settle();
    QVERIFY(!page->state().mutedByAdmin);
    QVERIFY(page->state().micMuted);  // the user unmutes by hand
    // The fake now refuses to start the microphone, so the attempt to unmute has to return to the
    // muted state instead of showing a microphone that is not running.
    p.media().script->microphoneError = "device busy";
    kit::test::await(page->toggleAudio());
    QVERIFY(page->state().micMuted);  // a failed switch goes back
    QCOMPARE(page->view()->control("callMic")->toolTip(), QString("Unmute microphone"));
  }

  // No microphone on this computer (none listed, or the one listed will not start): the call connects
  // all the same and its page says so, instead of rejoining for ever.
  void aComputerWithoutAMicrophoneStillJoins_data() {
    QTest::addColumn<bool>("listed");
    QTest::newRow("none listed") << false;
    QTest::newRow("listed but not starting") << true;
  }
  void aComputerWithoutAMicrophoneStillJoins() {
    QFETCH(bool, listed);
    Page p;
    p.putCall("answered", false);
    // Two ways to have no microphone: the list is empty, or the device is listed and fails on
    // starting. Both must lead to a connected call with noMicrophone set, no problem text and no
    // reconnect.
    if (!listed) p.media().audioInputs.clear();
    else p.media().script->microphoneError = "microphone: the media pipeline cannot start";
    CallScreen *page = p.open(false);
    QVERIFY(talvik::test::waitUntil([&] { return page->state().connected; }));
    QVERIFY(page->state().noMicrophone);
    QVERIFY(!page->state().problemText);
    QCOMPARE(page->state().reconnectAttempts, 0);
    auto *badge = page->findChild<QLabel *>("noMicrophone");
    QVERIFY(badge && badge->isVisible());
    QCOMPARE(badge->text(), QString("No microphone"));
    // Its words are drawn: over the call's dark ground, ink unlike the badge's own tint.
    QImage shot(badge->size(), QImage::Format_ARGB32);
    // An opaque dark fill comes first, so that the lightness of any see-through part of the badge
    // is that of the badge as laid over a call.
    shot.fill(QColor(0x10, 0x18, 0x20));
    {
      QPainter painter(&shot);
      painter.drawImage(0, 0, badge->grab().toImage());
    }
    // One pixel near the right edge, halfway down, stands for the badge's background, on the
    // understanding that no letter reaches that far.
    const QColor ground = shot.pixelColor(shot.width() - 4, shot.height() / 2);
    int ink = 0;
    for (int y = 0; y < shot.height(); ++y)
      for (int x = 0; x < shot.width(); ++x)
        if (std::abs(shot.pixelColor(x, y).lightness() - ground.lightness()) > 60) ++ink;
    // Lightness runs from 0 to 255. A pixel more than 60 away from the background counts as ink,
    // and more than 40 such pixels are taken as drawn words. The count itself is the failure
    // message.
    QVERIFY2(ink > 40, qPrintable(QString::number(ink)));
    kit::test::await(page->toggleAudio());
    QVERIFY(p.snack().endsWith("No microphone was found on this computer. Connect one, and it works from your next call."));
  }

  // The next camera is one facing the other way, judged by its label. If none does, the list is
  // walked in order and wraps at its end: c1 of three leads to c2, c1 of two back to c0. With no
  // known current camera a rear one is chosen.
  void nextCamera_data() {
    QTest::addColumn<QStringList>("labels");
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("next");
    QTest::newRow("one camera") << QStringList{"Integrated Webcam"} << "c0" << "c0";
    QTest::newRow("front to rear") << QStringList{"Front Camera", "Rear Camera"} << "c0" << "c1";
    QTest::newRow("rear to front") << QStringList{"Front Camera", "Rear Camera"} << "c1" << "c0";
    QTest::newRow("unknown current: a rear one") << QStringList{"Front Camera", "Back Camera"} << "" << "c1";
    QTest::newRow("all front: cycles") << QStringList{"Front A", "Front B", "Front C"} << "c1" << "c2";
    QTest::newRow("all front: wraps") << QStringList{"Front A", "Front B"} << "c1" << "c0";
  }
  void nextCamera() {
    QFETCH(QStringList, labels);
    QFETCH(QString, current);
    QFETCH(QString, next);
    QList<kit::MediaDevice> cameras;
    // The ids are made from positions, so the table can name the first camera c0 and the second
    // c1.
    for (int i = 0; i < labels.size(); ++i) cameras << kit::MediaDevice{"c" + QString::number(i), labels[i], kit::MediaDeviceKind::camera};
    QCOMPARE(CallScreen::nextCameraDevice(cameras, current).id, next);
  }

  void cameraChoiceAndSwitch() {
    QCOMPARE(CallScreen::cameraPreferenceScore({"x", "USB Camera", kit::MediaDeviceKind::camera}), 1);
    // "User facing" reads as a front camera and beats both the neutral USB name and the
    // world-facing one, although it comes last in the list.
    QCOMPARE(CallScreen::preferredCameraDevice({{"a", "World cam", kit::MediaDeviceKind::camera},
                                                {"b", "USB Camera", kit::MediaDeviceKind::camera},
                                                {"c", "User facing", kit::MediaDeviceKind::camera}})
                 ->id,
             QString("c"));
    Page p;
    p.media().cameras = {{"usb", "USB Camera", kit::MediaDeviceKind::camera}, {"back", "Back Camera", kit::MediaDeviceKind::camera}};
    p.putCall("answered", false, false, true);
    CallScreen *page = p.open(false, false, true);
    // A camera named neither front nor rear is left to the client's default, not remembered.
    QCOMPARE(p.room()->lastCameraOptions->deviceId, QString());
    QVERIFY(page->state().cameraDeviceId.isEmpty());
    // No current camera is remembered, so the switch goes to the rear one, like the "unknown
    // current" row above.
    kit::test::await(page->switchCamera());
    QCOMPARE(p.room()->selectedDevice(kit::MediaDeviceKind::camera), QString("back"));
    QCOMPARE(p.room()->lastCameraOptions->width, 1280);
    QCOMPARE(p.room()->lastCameraOptions->frameRate, 30);
    QCOMPARE(p.snack(), QString("Camera switched to rear."));
    QVERIFY(!page->state().switchingCamera);
    p.media().cameras.clear();
    // The message about the rear camera is cleared first, so that the text compared below is the
    // new one alone.
    p.f.navigator->snackBars()->removeAll();
    kit::test::await(page->switchCamera());
    TRY_COMPARE(p.snack(), QString("No camera was found on this PC."));
  }

  void upgradeToVideoAndItsFailure() {
    Page p;
    p.putCall("answered", false);
    CallScreen *page = p.open(false);
    QCOMPARE(page->view()->control("callVideo")->toolTip(), QString("Switch to video call"));
    // Turning the camera on in a voice call makes it a video call and writes isVideo to the
    // document. That field is how the other side's page gets to know of it.
    kit::test::await(page->toggleVideo());
    QVERIFY(page->state().videoMode);
    QVERIFY(p.room()->cameraEnabled());
    QCOMPARE(p.doc()["isVideo"].asBool(), true);
    QCOMPARE(page->view()->control("callVideo")->toolTip(), QString("Turn camera off"));
    // The scripted error concerns starting the camera, so switching it off still works. The failed
    // start has to leave cameraOff set, with the button offering to turn it on.
    p.media().script->cameraError = "camera busy";
    kit::test::await(page->toggleVideo());  // off: works
    kit::test::await(page->toggleVideo());  // on again: fails and goes back
    QVERIFY(page->state().cameraOff);
    QCOMPARE(page->view()->control("callVideo")->toolTip(), QString("Turn camera on"));
  }

  void theOtherSideUpgradesToVideo() {
    Page p;
    p.putCall("answered", false);
    CallScreen *page = p.open(false);
    QVERIFY(!page->state().videoMode);
    // Only the document changes here; no video has arrived in the room. That is enough for the
    // page to change to video mode.
    p.f.putElsewhere("calls/k1", {{"isVideo", true}}, true);
    QVERIFY(talvik::test::waitUntil([&] { return page->state().videoMode; }));
  }

  void statistics() {
    kit::MediaRoomStats stats;
    // Without measurements the map is empty; zeros would read as perfect values.
    QCOMPARE(CallScreen::statsMetrics(stats), kit::Map{});
    // Times are in seconds and are reported in rounded milliseconds: a round trip of 0.0421
    // becomes 42, and a jitter of 0.0035 becomes 4.
    stats.audioSender = kit::MediaSenderStats{0.0421, 0.0035, 2, 900};
    kit::MediaReceiverStats down;
    down.jitter = 0.004;
    down.packetsReceived = 880;
    down.concealedSamples = 480;
    down.totalSamplesDuration = 1;
    // Bob has no statistics yet, so the download figures must come from Cy and not fail on the
    // first entry.
    stats.remotes = {{"bob", std::nullopt, std::nullopt}, {"cy", down, std::nullopt}};
    const kit::Map m = CallScreen::statsMetrics(stats);
    QCOMPARE(m.value("rttMs").asInt(), 42);
    QCOMPARE(m.value("upJitterMs").asInt(), 4);
    QCOMPARE(m.value("upSent").asInt(), 900);
    QCOMPARE(m.value("downReceived").asInt(), 880);
    // The share of concealed sound: 480 samples in one second of audio give 1 percent, which
    // corresponds to 48,000 samples a second.
    QCOMPARE(m.value("patchedPct").asDouble(), 1.0);
    // The number of lost packets was never set, so its key is missing instead of being zero.
    QVERIFY(!m.contains("downLost"));

    const QList<kit::MediaDevice> mics{{"m1", "Headset", kit::MediaDeviceKind::audioInput}, {"m2", "", kit::MediaDeviceKind::audioInput}};
    const QList<kit::MediaDevice> outs{{"o1", "", kit::MediaDeviceKind::audioOutput}};
    // No input is chosen, which reads as "system default". The output has no label and is named by
    // its id. In the list of microphones an unlabelled one stays blank, hence the comma and space
    // at the end.
    QCOMPARE(CallScreen::audioDevicesDetail(mics, outs, {}, "o1"), QString("in: system default | out: o1 | mics: Headset, "));
    const QList<kit::MediaDevice> many(60, {"m", "A long microphone name", kit::MediaDeviceKind::audioInput});
    const QString cut = CallScreen::audioDevicesDetail(many, outs, "m", {});
    // Sixty names are far too long for one record, so the text is cut to 480 characters and "..."
    // is added.
    QCOMPARE(cut.size(), 483);
    QVERIFY(cut.endsWith("..."));
  }

  void devicesSheetPicksAnInput() {
    Page p;
    p.media().audioInputs << kit::MediaDevice{"mic-2", "Headset", kit::MediaDeviceKind::audioInput};
    p.putCall("answered", false);
    CallScreen *page = p.open(false);
    kit::detach(page->showAudioDevices(), "test");
    QVERIFY(talvik::test::waitUntil([&] { return p.f.navigator->findChild<QWidget *>("callAudioDevicesSheet") != nullptr; }));
    QPushButton *headset = nullptr;
    // The rows share one object name, so the right one is found by its text.
    for (auto *b : p.f.navigator->findChildren<QPushButton *>("deviceRow"))
      if (b->text() == "Headset") headset = b;
    QVERIFY(headset);
    headset->click();
    // The choice is recorded as one device_change event, and the room itself must have switched to
    // the new input.
    QVERIFY(talvik::test::waitUntil([&] { return p.events().filter("device_change").size() == 1; }));
    QCOMPARE(p.room()->selectedDevice(kit::MediaDeviceKind::audioInput), QString("mic-2"));
  }

  void moderationSheet() {
    Page p;
    // The right to moderate comes from the admins of the group chat, not from the call document,
    // so the page has it only after the chat has been read.
    p.f.put("chats/chat1", {{"participants", kit::List{p.f.uid(), "bob", "cy"}}, {"admins", kit::List{p.f.uid()}}, {"isGroup", true}});
    p.f.put("users/cy", {{"displayName", "Cy"}});
    p.putCall("started", true, true);
    CallScreen *page = p.open(true, true);
    QVERIFY(talvik::test::waitUntil([&] { return page->state().canModerate; }));
    QVERIFY(page->view()->control("managePeople")->isVisibleTo(page));
    p.room()->addRemote("cy", "Cy");
    // Bob's name in the room is empty, so the sheet has to take "Bob" from his profile.
    p.room()->addRemote("bob", "");
    p.settle();
    kit::detach(page->showModerationSheet(), "test");
    QVERIFY(talvik::test::waitUntil([&] { return p.f.navigator->findChild<QWidget *>("callModerationSheet") != nullptr; }));
    auto *sheet = p.f.navigator->findChild<QWidget *>("callModerationSheet");
    QStringList names;
    for (auto *l : sheet->findChildren<QLabel *>("moderationName")) names << l->text();
    QCOMPARE(names, (QStringList{"Bob", "Cy"}));  // by identity, without the admin
    auto *remove = sheet->findChild<QWidget *>("moderationRow:cy")->findChild<QToolButton *>("moderateRemove");
    remove->click();
    remove->click();  // ignored while the first runs
    QVERIFY(talvik::test::waitUntil([&] { return p.f.navigator->findChild<QWidget *>("callModerationSheet") == nullptr; }));
    // Two clicks made one request, and the sheet closed after it.
    QCOMPARE(p.rooms->moderated, QStringList{"cy:2"});
  }

  void invitingOnePersonMakesAGroupCall() {
    Page p;
    p.putCall("answered", false);
    CallScreen *page = p.open(false);
    QVERIFY(!page->state().groupCall);
    kit::detach(page->inviteParticipants(), "test");
    QVERIFY(talvik::test::waitUntil([&] { return p.f.navigator->findChild<CallInviteSheet *>() != nullptr; }));
    auto *sheet = p.f.navigator->findChild<CallInviteSheet *>();
    // The picked person has a uid and no name, so the chip shows the general "Talvik user".
    UserModel dayo;
    dayo.uid = "dayo";
    sheet->toggleUser(dayo);
    QCOMPARE(sheet->inviteButton()->text(), QString("Invite 1"));
    QCOMPARE(sheet->findChild<QWidget *>("inviteChip")->findChildren<QLabel *>().last()->text(), QString("Talvik user"));
    QTest::mouseClick(sheet->inviteButton(), Qt::LeftButton);
    QVERIFY(talvik::test::waitUntil([&] { return p.snack() == "Invited 1 person to this call."; }));
    // A third person turns the one-to-one call into a group call, and the new uid joins the
    // participants in the document.
    QVERIFY(page->state().groupCall);
    QVERIFY(p.doc()["participants"].asStringList().contains("dayo"));
  }

  void inviteSheetSearchAndPicks() {
    Page p;
    CallInviteSheet *sheet = nullptr;
    // The outer optional says whether the sheet has returned at all, the inner one whether it
    // returned a choice. The shared pointer is also held by the coroutine, so the place it writes
    // to stays valid even if the test leaves early.
    auto picking = std::make_shared<std::optional<std::optional<QList<UserModel>>>>();
    ChatService chats;
    // What the coroutine needs comes in as parameters, which are kept in its frame. Captures would
    // belong to the lambda object and end with it, even if the coroutine were still suspended.
    auto run = [](QWidget *context, const ChatService *chats, auto out) -> kit::Task<void> {
      auto pick = CallInviteSheet::pick(context, chats, {"bob"});
      *out = co_await pick;
    };
    kit::detach(run(p.f.navigator.get(), &chats, picking), "test");
    QVERIFY(talvik::test::waitUntil([&] { return (sheet = p.f.navigator->findChild<CallInviteSheet *>()) != nullptr; }));
    QCOMPARE(sheet->hint(), QString("Search for people to invite."));
    QCOMPARE(sheet->inviteButton()->text(), QString("Select people"));
    QVERIFY(!sheet->inviteButton()->isEnabled());
    // Typing puts the sheet into its searching state at once and empties the hint. The result
    // appears only after the clock has moved on.
    sheet->findChild<QLineEdit *>("inviteSearch")->setText("a");
    QVERIFY(sheet->searching());
    QCOMPARE(sheet->hint(), QString());
    p.elapse(140ms);
    QVERIFY(talvik::test::waitUntil([&] { return !sheet->searching(); }));
    QCOMPARE(sheet->hint(), QString("No available people found."));
    // Clearing the field brings the first hint back directly, with no time passing.
    sheet->findChild<QLineEdit *>("inviteSearch")->clear();
    QCOMPARE(sheet->hint(), QString("Search for people to invite."));
    QVERIFY(!sheet->searching());
    UserModel a, b, c;
    a.uid = "a";
    a.displayName = "Ada";
    b.uid = "b";
    b.displayName = "Bola";
    c.uid = "c";
    c.displayName = "Cy";
    // The picks are kept in the order made: c, a, b. Taking a off and adding it again puts it
    // behind b, so the result is c, b, a.
    for (const UserModel &u : {c, a, b}) sheet->toggleUser(u);
    sheet->toggleUser(a);
    sheet->toggleUser(a);  // off and on again: now last
    QCOMPARE(sheet->inviteButton()->text(), QString("Invite 3"));
    QTest::mouseClick(sheet->inviteButton(), Qt::LeftButton);
    QVERIFY(talvik::test::waitUntil([&] { return picking->has_value(); }));
    QVERIFY(picking->value().has_value());
    QStringList ids;
    for (const UserModel &u : *picking->value()) ids << u.uid;
    QCOMPARE(ids, (QStringList{"c", "b", "a"}));
  }

  void layoutTexts() {
    Page p;
    // Cy has neither a name nor a mail address, which leaves "Talvik user" as the label.
    p.f.put("users/cy", {{"displayName", ""}, {"email", ""}});
    p.putCall("started", true, true);
    CallScreen *page = p.open(true, true);
    QVERIFY(page->connectedView());  // a group call counts from its start, alone or not
    QCOMPARE(page->view()->topTitle(), QString("Group call"));
    QCOMPARE(page->view()->encryptionBadgeText(), QString("Encrypted"));
    QVERIFY(!page->view()->control("managePeople")->isVisibleTo(page));  // not an admin
    // Everyone of the call, with a fallback name for a profile without one; the user first.
    QVERIFY(talvik::test::waitUntil([&] { return page->profiles().size() == 3; }));
    QStringList labels;
    for (const CallTile &t : page->view()->tiles()) labels << t.label;
    QCOMPARE(labels, (QStringList{"You", "Bob", "Talvik user"}));
    QCOMPARE(page->view()->layoutKind(), QString("voice-grid"));
    // Who left disappears, and comes back with the room.
    p.f.putElsewhere("calls/k1", {{"joinedParticipants", kit::List{p.f.uid(), "cy"}}}, true);
    QVERIFY(talvik::test::waitUntil([&] { return page->state().departed.contains("bob"); }));
    QCOMPARE(page->view()->tiles().size(), 2);
    p.room()->addRemote("bob", "Bob");
    p.settle();
    QCOMPARE(page->view()->tiles().size(), 3);
    QCOMPARE(p.snack(), QString("Bob joined the call"));
    // Quality: only poor and lost show.
    p.room()->setQuality("bob", kit::MediaConnectionQuality::good);
    p.settle();
    QCOMPARE(page->view()->qualityBadgeText(), QString());
    // This sets the user's own connection, not Bob's. A good connection shows no badge, a poor one
    // does and is recorded as an event too.
    p.room()->setQuality(p.f.uid(), kit::MediaConnectionQuality::poor);
    p.settle();
    QCOMPARE(page->view()->qualityBadgeText(), QString("Poor connection"));
    QVERIFY(talvik::test::waitUntil([&] { return p.events().contains("quality"); }));
    // Someone known only to the room is still named when they leave.
    p.room()->addRemote("eve", "Eve");
    p.settle();
    p.f.navigator->snackBars()->removeAll();
    p.room()->removeRemote("eve");
    p.settle();
    QCOMPARE(p.snack(), QString("Eve left the call"));
  }

  void videoStage() {
    Page p;
    p.putCall("started", true, true, true);
    CallScreen *page = p.open(true, true, true);
    CallScreenView *view = page->view();
    // The layout follows the number of tiles: alone the user gets the stage, two people share
    // "video-two", and from the third on the stage returns with one person featured.
    QCOMPARE(view->layoutKind(), QString("video-stage"));
    QCOMPARE(view->tiles().size(), 1);
    QCOMPARE(view->banners(), QStringList{"Waiting for other participants to join."});
    p.room()->addRemote("bob", "Bob");
    p.settle();
    QCOMPARE(view->layoutKind(), QString("video-two"));
    QVERIFY(view->banners().isEmpty());
    p.room()->addRemote("zed", "");
    p.settle();
    QCOMPARE(view->layoutKind(), QString("video-stage"));
    QCOMPARE(view->featured(), std::optional<QString>("bob"));
    QCOMPARE(view->tiles().at(2).label, QString("zed"));  // no profile or room name: the identity
    // Tapping a thumbnail pins that person to the stage. The pin outranks a speaker, so three
    // seconds of Bob talking change nothing.
    view->tapThumbnail("zed");
    QCOMPARE(view->featured(), std::optional<QString>("zed"));
    QVERIFY(p.f.navigator->findChild<QLabel *>("pinChip"));
    p.room()->setSpeaking("bob", true);
    p.elapse(3s);
    QCOMPARE(view->featured(), std::optional<QString>("zed"));  // the pin holds
    // A trouble text lays its banner over the video.
    p.room()->dropConnection(kit::MediaDisconnectReason::signalClose);
    p.settle();
    QCOMPARE(view->banners().last(), QString("Talvik could not join this call: Connection interrupted. Talvik is reconnecting this call..."));
  }

  void speakerStageChoice() {
    SpeakerStageChoice stage;
    // The chooser gets the time with each call, so fixed moments replace the clock and the waits
    // can be followed from the numbers.
    const QDateTime t0 = QDateTime::fromMSecsSinceEpoch(1'000'000);
    // Three tiles that differ between calls only in who speaks: the user, A without video and B
    // with video.
    auto tiles = [](bool aSpeaks, bool bSpeaks) {
      return QList<CallTile>{{"You", "me", {}, {}, false, true, false}, {"A", "a", {}, {}, false, false, aSpeaks},
                             {"B", "b", {}, {}, true, false, bSpeaks}};
    };
    QCOMPARE(stage.choose(tiles(false, false), t0), std::optional<QString>("b"));  // the first with video
    // A begins to speak here, and the time that A needs to take the stage from B counts from this
    // call.
    QCOMPARE(stage.choose(tiles(true, false), t0.addMSecs(100)), std::optional<QString>("b"));
    QCOMPARE(stage.choose(tiles(true, false), t0.addMSecs(750)), std::optional<QString>("b"));  // 650 ms of speech
    // A has now spoken for 900 - 100 = 800 ms. The check before, at 650 ms, was too early, so the
    // change happens somewhere between the two.
    QCOMPARE(stage.choose(tiles(true, false), t0.addMSecs(900)), std::optional<QString>("a"));
    // A speaking featured person gives way only after 5.4 s, to someone who spoke since before.
    QCOMPARE(stage.choose(tiles(true, true), t0.addMSecs(1000)), std::optional<QString>("a"));
    stage.togglePin("b");
    // A pin works at once, without any time of speech, and against A, who is speaking. Toggling
    // the same identity again removes it.
    QCOMPARE(stage.choose(tiles(true, false), t0.addMSecs(1100)), std::optional<QString>("b"));
    stage.togglePin("b");
    QCOMPARE(stage.pinned(), std::nullopt);
    // Nobody featured yet: the first remote who speaks, at once.
    SpeakerStageChoice fresh;
    // With nobody on stage yet, speaking comes before video: A is chosen although B is the one
    // with a picture.
    QCOMPARE(fresh.choose(tiles(true, false), t0), std::optional<QString>("a"));
  }
};

TALVIK_TEST(CallScreenTest)
#include "tst_call_screen.moc"
