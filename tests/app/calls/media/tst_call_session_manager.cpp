/*
 * Exercises CallSessionManager, the singleton that owns a call's media connection, against an
 * in-process cloud and a fake media facility. A test writes a call document as admin, asks the
 * manager to connect, then reads the returned room pointer, the stage string kept in the
 * preferences and the event records under the call. Several tests hold the fake's connect open, so
 * that a second connect or a disconnect arrives while the join is still running. Because the
 * manager outlives each test bed, it is reset both before and after a test.
 */
#include <QTest>

#include "app/calls/call_session_manager.h"
#include "cloud/local/local_cloud.h"
#include "cloud/local/media/media_rooms.h"
#include "kit/preferences.h"
#include "support/app_testbed.h"
#include "support/test_main.h"
#include "support/wait.h"

using namespace Qt::StringLiterals;

namespace {

// The media server as the token route sees it: every room exists.
class ManagerReadyRooms : public cloud::local::MediaRooms {
 public:
  kit::Task<QString> serverUrl() override { co_return u"ws://127.0.0.1:9"_s; }
  kit::Task<void> ensureRoom(QString) override { co_return; }
  kit::Task<void> destroyRoom(QString) override { co_return; }
  kit::Task<bool> moderate(QString, QString, cloud::local::ModerationAction) override { co_return true; }
  // The token spells out its room and identity, so a test can read from the string for whom it was
  // made: room talvik_c1 and Bola's uid give "talvik_c1:" followed by that uid.
  QString joinToken(const QString &room, const QString &identity, const QString &, qint64) override { return room + u":"_s + identity; }
};

}  // namespace

class CallSessionManagerTest : public QObject {
  Q_OBJECT
  std::unique_ptr<talvik::test::AppTestbed> bed;
  // Account uids. Bola is signed in and is the one the manager connects as; Ada is just the caller
  // and second participant.
  QString ada, bola;

  kit::fakes::FakeMediaRoomFacility &media() { return bed->mediaRoom(); }
  CallSessionManager &manager() { return CallSessionManager::instance(); }
  // Both uids go into participants because the token route refuses anyone who is not listed there.
  // The id "c1" gives the document calls/c1 and the channel talvik_c1.
  void writeCall(const QString &id) {
    kit::test::await(bed->admin().doc("calls/" + id).set(kit::Map{
        {"status", "started"}, {"channelId", "talvik_" + id}, {"callerId", ada}, {"participants", kit::List{kit::Value(ada), kit::Value(bola)}}}));
  }
  QString stage() const { return kit::Preferences::instance().getString(CallSessionManager::stageKey); }
  // Each event becomes "type#attempt", such as "connect_retry#1". The list is sorted because
  // documents need not come back in the order they were written, so expected lists must be
  // alphabetical: connect_failed#2 stands before connect_retry#1.
  QStringList eventTypes(const QString &callId) {
    QStringList out;
    const auto events = kit::test::await(bed->admin().collection("calls/" + callId + "/events").get());
    for (const auto &d : events.docs()) {
      const kit::Map data = d.data();
      out.append(data.value(u"type"_s).asString() + u"#"_s + QString::number(data.value(u"attempt"_s).asInt()));
    }
    out.sort();
    return out;
  }

 private slots:
  void init() {
    bed = std::make_unique<talvik::test::AppTestbed>();
    bed->cloud().setMediaRooms(std::make_shared<ManagerReadyRooms>());
    bed->cloud().store().rules().allow(u"calls/{id}/events/{e}"_s, [](const auto &) { return true; });
    ada = bed->ensureAccount(u"ada"_s);
    bola = bed->signInAs(u"bola"_s);
    manager().resetForTests();
  }
  // The order matters: the manager lets go of its room first, then work it has queued runs while
  // the bed still exists, and the bed goes last.
  void cleanup() {
    manager().resetForTests();
    talvik::test::runQueuedWork();
    bed.reset();
  }

  void concurrentConnectsShareOneJoin() {
    writeCall(u"c1"_s);
    media().script->holdConnects = true;
    auto first = manager().connect(u"c1"_s);
    auto second = manager().connect(u"c1"_s);
    // connect() runs asynchronously, so there is no room at first. Once the fake holds the
    // connect, the first join is certainly unfinished and the second caller must be sharing it.
    TRY_VERIFY(media().lastRoom() && media().lastRoom()->connectHeld());
    QCOMPARE(media().lastRoom()->token, u"talvik_c1:"_s + bola);
    media().lastRoom()->finishConnect();
    kit::MediaRoom *room = kit::test::await(std::move(first));
    QVERIFY(room);
    QCOMPARE(kit::test::await(std::move(second)), room);
    QCOMPARE(media().roomsCreated, 1);
    QVERIFY(room->microphoneEnabled());
    QCOMPARE(stage(), u"done"_s);
    QVERIFY(manager().isConnectedFor(u"c1"_s));
    QCOMPARE(kit::test::await(manager().connect(u"c1"_s)), room);  // at once, no second join
    QCOMPARE(media().script->connectCalls, 1);
    TRY_VERIFY(eventTypes(u"c1"_s).contains(u"connect_ok#1"_s));

    // A reconnect after dropping the room reuses the token: the route is not asked again.
    kit::test::await(manager().disconnect(u"c1"_s, false));
    QVERIFY(!manager().roomFor(u"c1"_s));
    // With Bola taken out of the participants, a new token request would be refused, so the
    // connect below can succeed only with the token kept from the first join.
    kit::test::await(bed->admin().doc(u"calls/c1"_s).update(kit::Map{{"participants", kit::List{kit::Value(ada)}}}));
    media().script->holdConnects = false;
    QVERIFY(kit::test::await(manager().connect(u"c1"_s)));
    QCOMPARE(stage(), u"done"_s);
  }

  void aRejoinWaitsOutTheCancelledJoin() {
    writeCall(u"c2"_s);
    media().script->holdConnects = true;
    auto joining = manager().connect(u"c2"_s);
    auto sharing = manager().connect(u"c2"_s);
    TRY_VERIFY(media().lastRoom() && media().lastRoom()->connectHeld());
    // Taken now because lastRoom() will name the rejoin's room later, while this join still has to
    // be finished by hand.
    kit::fakes::FakeMediaRoom *first = media().lastRoom();
    kit::test::await(manager().disconnect(u"c2"_s));
    // The page opens again while the cancelled join still waits on the server.
    auto rejoining = manager().connect(u"c2"_s);
    first->finishConnect();
    // Both callers of the cancelled join get null, also the one who merely shared it.
    QVERIFY(!kit::test::await(std::move(joining)));
    QVERIFY(!kit::test::await(std::move(sharing)));
    // The cancelled join's room is gone; the rejoin has one of its own.
    TRY_COMPARE(media().roomsCreated, 2);
    TRY_VERIFY(media().script->rooms.size() == 1 && media().lastRoom()->connectHeld());
    media().lastRoom()->finishConnect();
    kit::MediaRoom *room = kit::test::await(std::move(rejoining));
    QVERIFY(room);
    QCOMPARE(manager().roomFor(u"c2"_s), room);
    QCOMPARE(stage(), u"done"_s);
  }

  // Unlike the rejoin above, the cancelled join here finishes before the next connect starts, so
  // its stage stays readable instead of being overwritten by "done".
  void aCancelledJoinDoesNotBarTheNextOne() {
    writeCall(u"c7"_s);
    media().script->holdConnects = true;
    auto joining = manager().connect(u"c7"_s);
    TRY_VERIFY(media().lastRoom() && media().lastRoom()->connectHeld());
    kit::test::await(manager().disconnect(u"c7"_s));
    media().lastRoom()->finishConnect();
    QVERIFY(!kit::test::await(std::move(joining)));
    QCOMPARE(stage(), u"cancelled_while_connecting"_s);
    TRY_VERIFY(media().script->rooms.empty());
    media().script->holdConnects = false;
    QVERIFY(kit::test::await(manager().connect(u"c7"_s)));
  }

  void onlyNetworkFailuresAreRetried() {
    writeCall(u"c3"_s);
    // Each connect takes the next scripted outcome as its error. This one is no network failure,
    // so a single room shows that no second try was made.
    media().script->connectOutcomes = {u"401 Unauthorized"_s};
    QVERIFY(!kit::test::await(manager().connect(u"c3"_s)));
    QCOMPARE(media().roomsCreated, 1);
    QCOMPARE(stage(), u"failed: 401 Unauthorized"_s);
    kit::test::await(bed->admin().doc(u"calls/c3"_s).update(kit::Map{{"status", "ended"}}));  // else Bola is busy in it

    writeCall(u"c4"_s);
    media().script->connectOutcomes = {u"network unreachable"_s, u"network unreachable"_s};
    media().script->connectCalls = 0;
    QVERIFY(!kit::test::await(manager().connect(u"c4"_s)));
    // The count runs on from c3: one room there plus two attempts here make 3.
    QCOMPARE(media().roomsCreated, 3);
    TRY_COMPARE(eventTypes(u"c4"_s), (QStringList{u"connect_failed#2"_s, u"connect_retry#1"_s}));
  }

  // Bola is not among the participants. The route's message ends up behind "failed: " in the
  // stage, and no room is made because the token is needed first.
  void noTokenForSomeoneOutsideTheCall() {
    kit::test::await(bed->admin().doc(u"calls/c5"_s).set(kit::Map{{"status", "started"}, {"participants", kit::List{kit::Value(ada)}}}));
    QVERIFY(!kit::test::await(manager().connect(u"c5"_s)));
    QCOMPARE(stage(), u"failed: You are not a participant in this call."_s);
    QCOMPARE(media().roomsCreated, 0);
  }

  // The prefetch already creates a room and prepares it with the token. The connect then uses that
  // room, so the count stays at 1.
  void aPrefetchedTokenJoinsTheWarmRoom() {
    writeCall(u"c6"_s);
    kit::test::await(manager().prefetchToken(u"c6"_s));
    QCOMPARE(media().roomsCreated, 1);
    QCOMPARE(media().lastRoom()->preparedToken, u"talvik_c6:"_s + bola);
    QVERIFY(kit::test::await(manager().connect(u"c6"_s)));
    QCOMPARE(media().roomsCreated, 1);
  }
};

TALVIK_TEST(CallSessionManagerTest)
#include "tst_call_session_manager.moc"
