/*
 * Compares disconnect reasons with the exact texts other code reads, then takes one fake room
 * through a failed join, a held join and a remote participant's arrival. The test joins through
 * the room that the facility created and uses a second pointer from the facility to play the far
 * side.
 */
#include "kit/media_room.h"
#include "support/test_main.h"

#include <QTest>

#include "kit/media_room_fake.h"
#include "support/wait.h"

using namespace Qt::StringLiterals;

// The room's disconnect reasons are read as text by the call page, and the fake's joins follow their
// script: widget tests rely on both.
class MediaRoomTest : public QObject {
  Q_OBJECT
 private slots:
  void disconnectReasonTexts_data() {
    QTest::addColumn<kit::MediaDisconnectReason>("reason");
    QTest::addColumn<QString>("text");
    QTest::newRow("removed") << kit::MediaDisconnectReason::participantRemoved << "DisconnectReason.participantRemoved";
    QTest::newRow("duplicate") << kit::MediaDisconnectReason::duplicateIdentity << "DisconnectReason.duplicateIdentity";
    QTest::newRow("deleted") << kit::MediaDisconnectReason::roomDeleted << "DisconnectReason.roomDeleted";
    QTest::newRow("unknown") << kit::MediaDisconnectReason::unknown << "DisconnectReason.unknown";
  }
  void disconnectReasonTexts() {
    QFETCH(kit::MediaDisconnectReason, reason);
    QFETCH(QString, text);
    QCOMPARE(kit::mediaDisconnectReasonText(reason), text);
  }

  void fakeJoinsFollowTheScript() {
    kit::fakes::FakeMediaRoomFacility facility;
    // Each connect takes the next outcome: the first join throws with this text, the second
    // succeeds.
    facility.script->connectOutcomes = {u"network unreachable"_s, QString()};
    auto room = facility.createRoom({});
    auto *fake = facility.lastRoom();
    QVERIFY_THROWS_EXCEPTION(kit::MediaRoomError, kit::test::await(room->connect(u"ws://a"_s, u"t"_s)));
    QCOMPARE(room->state(), kit::MediaConnectionState::disconnected);

    // Listening starts after the failed join, so the three events belong to the second one: one
    // before the participant arrives, the arrival at index 1, then the speaking change.
    QList<kit::MediaRoomEvent> seen;
    auto sub = room->events().listen(this, [&](const kit::MediaRoomEvent &e) { seen.append(e); });
    // A held join stays pending until finishConnect, so that call must come before the await.
    facility.script->holdConnects = true;
    auto joining = room->connect(u"ws://a"_s, u"t"_s);
    QVERIFY(fake->connectHeld());
    QVERIFY(!joining.isReady());
    fake->finishConnect();
    kit::test::await(std::move(joining));
    QCOMPARE(room->state(), kit::MediaConnectionState::connected);
    fake->addRemote(u"bola"_s, u"Bola"_s);
    fake->setSpeaking(u"bola"_s, true);
    QCOMPARE(seen.size(), 3);
    QCOMPARE(seen.at(1).kind, kit::MediaRoomEventKind::participantConnected);
    QVERIFY(room->remoteParticipants().at(0).speaking);

    // Destroying the room also takes it off the facility's list, so `fake` must not be used from
    // here on.
    room.reset();
    QVERIFY(facility.rooms().empty());
  }
};

TALVIK_TEST(MediaRoomTest)
#include "tst_media_room.moc"
