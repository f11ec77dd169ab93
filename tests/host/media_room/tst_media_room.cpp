// The real media room facility against the local cloud's media server: two rooms in one process, with
// test sources, join one call's room.
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <memory>

#include "cloud/local/media/janus_server.h"
#include "cloud/local/media/media_rooms.h"
#include "host/plugins/media_room/gst_media_room.h"
#include "support/test_main.h"
#include "support/wait.h"

using namespace Qt::StringLiterals;
using cloud::local::JanusMediaRooms;
using cloud::local::JanusServer;

namespace {

// The result points into the given statistics, so they must outlive it.
const kit::MediaRemoteStats *remoteStats(const kit::MediaRoomStats &s, const QString &identity) {
  for (const auto &r : s.remotes)
    if (r.identity == identity) return &r;
  return nullptr;
}

// Returns a copy taken at the time of the call; a later change shows only when it is called again.
std::optional<kit::MediaParticipant> remoteOf(kit::MediaRoom &room, const QString &identity) {
  for (const auto &p : room.remoteParticipants())
    if (p.identity == identity) return p;
  return std::nullopt;
}

// An unknown participant, missing audio statistics and a missing packet count all give 0, so it
// can be asked before any audio has arrived.
qint64 audioPackets(kit::MediaRoom &room, const QString &identity) {
  const auto stats = kit::test::await(room.statistics());
  const auto *r = remoteStats(stats, identity);
  return r && r->audio && r->audio->packetsReceived ? *r->audio->packetsReceived : 0;
}

}  // namespace

class MediaRoomTest : public QObject {
  Q_OBJECT
 private:
  // Declared first and so destroyed last: the directory is removed after the members that work
  // with it are gone.
  QTemporaryDir dir;
  std::shared_ptr<JanusServer> server;
  std::unique_ptr<JanusMediaRooms> rooms;
  std::shared_ptr<kit::MediaRoomFacility> facility;
  QString url;

  QString tokenFor(const QString &room, const QString &uid, const QString &name) { return rooms->joinToken(room, uid, name, 3600); }

 private slots:
  void initTestCase() {
    // Skipping here skips all the test functions, and the pointers below stay null.
    if (JanusServer::programPath().isEmpty()) QSKIP("The media server is not installed");
    server = std::make_shared<JanusServer>(dir.path());
    rooms = std::make_unique<JanusMediaRooms>(server);
    url = kit::test::await(rooms->serverUrl());
    facility = host::media::makeMediaRoomFacility({.testSources = true});
  }

  void cleanupTestCase() {
    // The rooms were built on the server, so they go first. Resetting is also fine when the setup
    // was skipped and both are null.
    rooms.reset();
    server.reset();
  }

  void twoPeopleHearAndSeeEachOther() {
    kit::test::await(rooms->ensureRoom(u"talvik_call1"_s));
    auto ada = facility->createRoom({});
    auto bola = facility->createRoom({});
    kit::test::await(ada->connect(url, tokenFor(u"talvik_call1"_s, u"ada"_s, u"Ada"_s)));
    // Ada publishes before Bola connects, so he has to learn of her from what the room already
    // holds.
    kit::test::await(ada->setMicrophoneEnabled(true));
    QCOMPARE(ada->state(), kit::MediaConnectionState::connected);

    QList<kit::MediaRoomEvent> bolaEvents;
    // Listening starts before the connect, so that events raised while joining are caught too.
    auto listening = bola->events().listen(nullptr, [&](const kit::MediaRoomEvent &e) { bolaEvents.append(e); });
    kit::test::await(bola->connect(url, tokenFor(u"talvik_call1"_s, u"bola"_s, u"Bola"_s)));
    // The first half guards the second, since an empty optional must not be dereferenced. The
    // later checks dereference directly and rely on Ada staying in the list until she disconnects.
    TRY_VERIFY(remoteOf(*bola, u"ada"_s) && remoteOf(*bola, u"ada"_s)->audioPublished);
    QCOMPARE(remoteOf(*bola, u"ada"_s)->name, u"Ada"_s);
    // Checked once, without waiting: the event must have been delivered by the time Ada is in the
    // list.
    QVERIFY(std::any_of(bolaEvents.begin(), bolaEvents.end(), [](const auto &e) {
      return e.kind == kit::MediaRoomEventKind::participantConnected && e.identity == u"ada"_s;
    }));
    // Ada is heard: packets arrive and her tone has a level.
    TRY_VERIFY(audioPackets(*bola, u"ada"_s) > 20);
    TRY_VERIFY(remoteOf(*bola, u"ada"_s)->audioLevel > 0.05);
    QVERIFY(!remoteOf(*bola, u"ada"_s)->audioMuted);
    // Bola has not published yet: Ada knows him once he joins.
    TRY_VERIFY(remoteOf(*ada, u"bola"_s).has_value());

    // Video flows only once Ada's camera is on.
    QCOMPARE(bola->videoFramesReceived(u"ada"_s), 0);
    kit::test::await(ada->setCameraEnabled(true, {}));
    // Frames arrive some time after the camera call has completed, so the count is waited for.
    TRY_VERIFY(bola->videoFramesReceived(u"ada"_s) > 5);
    TRY_VERIFY(remoteOf(*bola, u"ada"_s)->videoPublished && !remoteOf(*bola, u"ada"_s)->videoMuted);
    // Without a parent the widget belongs to this pointer. It is declared after the room and so
    // destroyed before it.
    std::unique_ptr<QWidget> tile(bola->createVideoView(u"ada"_s, nullptr));
    tile->resize(160, 90);

    // Mute reaches Bola, and what he hears of Ada falls silent.
    kit::test::await(ada->setMicrophoneEnabled(false));
    TRY_VERIFY(remoteOf(*bola, u"ada"_s)->audioMuted);
    // The bounds leave a gap between heard and silent: a level of 0.03 would pass neither this
    // check nor the one above 0.05.
    TRY_VERIFY(remoteOf(*bola, u"ada"_s)->audioLevel < 0.01);
    kit::test::await(ada->setCameraEnabled(false, {}));
    TRY_VERIFY(remoteOf(*bola, u"ada"_s)->videoMuted);

    // Ada's sending statistics name the connection path.
    const auto stats = kit::test::await(ada->statistics());
    // The microphone is already off here, so this also requires that muting keeps the sender and
    // its packet count.
    QVERIFY(stats.audioSender.has_value());
    QVERIFY(stats.audioSender->packetsSent.value_or(0) > 0);
    // Looks only for a report of this type, whatever state the pair is in.
    QVERIFY(std::any_of(stats.audioSenderReports.begin(), stats.audioSenderReports.end(),
                        [](const auto &r) { return r.type == u"candidate-pair"_s; }));

    // Ada leaves: Bola sees her go.
    kit::test::await(ada->disconnect());
    QCOMPARE(ada->state(), kit::MediaConnectionState::disconnected);
    // Ada's own state is settled once her disconnect completes, but Bola hears of it through the
    // server, so his side is waited for.
    TRY_VERIFY(!remoteOf(*bola, u"ada"_s));
    kit::test::await(bola->disconnect());
  }
};

TALVIK_TEST(MediaRoomTest)
#include "tst_media_room.moc"
