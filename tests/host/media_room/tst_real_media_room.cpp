// The real media room facility against the local cloud's media server: two rooms in one process, with
// test sources, join one call's room.
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWebSocket>
#include <QWebSocketServer>
#include <QWidget>

#include <csignal>
#include <functional>
#include <memory>

#include "cloud/local/media/janus_server.h"
#include "cloud/local/media/media_rooms.h"
#include "host/plugins/media_room/gst_media_room.h"
#include "support/test_main.h"
#include "kit/media_room_grant.h"
#include "support/wait.h"

using namespace Qt::StringLiterals;
using cloud::local::JanusMediaRooms;
using cloud::local::JanusServer;

namespace {

const kit::MediaRemoteStats *remoteStats(const kit::MediaRoomStats &s, const QString &identity) {
  for (const auto &r : s.remotes)
    if (r.identity == identity) return &r;
  return nullptr;
}

std::optional<kit::MediaParticipant> remoteOf(kit::MediaRoom &room, const QString &identity) {
  for (const auto &p : room.remoteParticipants())
    if (p.identity == identity) return p;
  return std::nullopt;
}

qint64 audioPackets(kit::MediaRoom &room, const QString &identity) {
  const auto stats = kit::test::await(room.statistics());
  const auto *r = remoteStats(stats, identity);
  return r && r->audio && r->audio->packetsReceived ? *r->audio->packetsReceived : 0;
}

// Whether a count comes to stand still over a whole second (a window is the only way to see that
// something does not happen; packets already on their way may still arrive in the first one).
bool standsStill(const std::function<qint64()> &count) {
  const qint64 before = count();
  QTest::qWait(1000);
  return count() == before;
}

// Stands between the rooms of one app and the media server and passes everything on, but answers
// the first `refusals` subscriptions with a refusal of the server's form.
class SignallingProxy : public QObject {
 public:
  explicit SignallingProxy(const QString &serverUrl) : target(serverUrl), listener(u"proxy"_s, QWebSocketServer::NonSecureMode) {
    listener.setSupportedSubprotocols({u"janus-protocol"_s});
    listener.listen(QHostAddress::LocalHost, 0);
    connect(&listener, &QWebSocketServer::newConnection, this, [this] {
      while (QWebSocket *client = listener.nextPendingConnection()) relay(client);
    });
  }
  QString url() const { return u"ws://127.0.0.1:%1"_s.arg(listener.serverPort()); }
  int refusals = 0;
  int refused = 0;

 private:
  QUrl target;
  QWebSocketServer listener;

  void relay(QWebSocket *client) {
    auto *server = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, client);
    auto early = std::make_shared<QStringList>();
    connect(server, &QWebSocket::connected, server, [server, early] {
      for (const QString &m : std::exchange(*early, {})) server->sendTextMessage(m);
    });
    connect(server, &QWebSocket::textMessageReceived, client, [client](const QString &m) { client->sendTextMessage(m); });
    connect(server, &QWebSocket::disconnected, client, [client] { client->close(); });
    connect(client, &QWebSocket::disconnected, client, [client] { client->deleteLater(); });
    connect(client, &QWebSocket::textMessageReceived, server, [this, client, server, early](const QString &m) {
      const QJsonObject o = QJsonDocument::fromJson(m.toUtf8()).object();
      const QJsonObject body = o[u"body"_s].toObject();
      if (refusals > 0 && body[u"request"_s] == u"join"_s && body[u"ptype"_s] == u"subscriber"_s) {
        --refusals;
        ++refused;
        const QJsonObject data{{"videoroom", "event"}, {"error_code", 499}, {"error", "the subscription failed"}};
        const QJsonObject reply{{"janus", "event"}, {"session_id", o[u"session_id"_s]}, {"sender", o[u"handle_id"_s]},
                                {"transaction", o[u"transaction"_s]},
                                {"plugindata", QJsonObject{{"plugin", "janus.plugin.videoroom"}, {"data", data}}}};
        client->sendTextMessage(QString::fromUtf8(QJsonDocument(reply).toJson(QJsonDocument::Compact)));
        return;
      }
      if (server->state() == QAbstractSocket::ConnectedState) server->sendTextMessage(m);
      else early->append(m);
    });
    QNetworkRequest request(target);
    request.setRawHeader("Sec-WebSocket-Protocol", "janus-protocol");
    server->open(request);
  }
};

}  // namespace

class RealMediaRoomTest : public QObject {
  Q_OBJECT
 private:
  QTemporaryDir dir;
  std::shared_ptr<JanusServer> server;
  std::unique_ptr<JanusMediaRooms> rooms;
  std::shared_ptr<kit::MediaRoomFacility> facility;
  QString url;

  QString tokenFor(const QString &room, const QString &uid, const QString &name) { return rooms->joinToken(room, uid, name, 3600); }


 private slots:
  void initTestCase() {
    if (JanusServer::programPath().isEmpty()) QSKIP("The media server is not installed");
    server = std::make_shared<JanusServer>(dir.path());
    rooms = std::make_unique<JanusMediaRooms>(server);
    url = kit::test::await(rooms->serverUrl());
    facility = host::media::makeMediaRoomFacility({.testSources = true});
  }

  void cleanupTestCase() {
    rooms.reset();
    server.reset();
  }

  void twoPeopleHearAndSeeEachOther() {
    kit::test::await(rooms->ensureRoom(u"talvik_call1"_s));
    kit::test::await(rooms->allow(u"talvik_call1"_s, {u"ada"_s, u"bola"_s}));
    auto ada = facility->createRoom({});
    auto bola = facility->createRoom({});
    kit::test::await(ada->connect(url, tokenFor(u"talvik_call1"_s, u"ada"_s, u"Ada"_s)));
    kit::test::await(ada->setMicrophoneEnabled(true));
    QCOMPARE(ada->state(), kit::MediaConnectionState::connected);

    QList<kit::MediaRoomEvent> bolaEvents;
    auto listening = bola->events().listen(nullptr, [&](const kit::MediaRoomEvent &e) { bolaEvents.append(e); });
    kit::test::await(bola->connect(url, tokenFor(u"talvik_call1"_s, u"bola"_s, u"Bola"_s)));
    TRY_VERIFY(remoteOf(*bola, u"ada"_s) && remoteOf(*bola, u"ada"_s)->audioPublished);
    QCOMPARE(remoteOf(*bola, u"ada"_s)->name, u"Ada"_s);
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
    TRY_VERIFY(bola->videoFramesReceived(u"ada"_s) > 5);
    TRY_VERIFY(remoteOf(*bola, u"ada"_s)->videoPublished && !remoteOf(*bola, u"ada"_s)->videoMuted);
    std::unique_ptr<QWidget> tile(bola->createVideoView(u"ada"_s, nullptr));
    tile->resize(160, 90);

    // Mute reaches Bola, and what he hears of Ada falls silent.
    kit::test::await(ada->setMicrophoneEnabled(false));
    TRY_VERIFY(remoteOf(*bola, u"ada"_s)->audioMuted);
    TRY_VERIFY(remoteOf(*bola, u"ada"_s)->audioLevel < 0.01);
    kit::test::await(ada->setCameraEnabled(false, {}));
    TRY_VERIFY(remoteOf(*bola, u"ada"_s)->videoMuted);

    // Ada's sending statistics name the connection path.
    const auto stats = kit::test::await(ada->statistics());
    QVERIFY(stats.audioSender.has_value());
    QVERIFY(stats.audioSender->packetsSent.value_or(0) > 0);
    QVERIFY(std::any_of(stats.audioSenderReports.begin(), stats.audioSenderReports.end(),
                        [](const auto &r) { return r.type == u"candidate-pair"_s; }));

    // Ada leaves: Bola sees her go.
    kit::test::await(ada->disconnect());
    QCOMPARE(ada->state(), kit::MediaConnectionState::disconnected);
    TRY_VERIFY(!remoteOf(*bola, u"ada"_s));
    kit::test::await(bola->disconnect());
  }

  void aRoomTheServerDestroysIsLeftByEveryone() {
    const QString call = u"talvik_call6"_s;
    kit::test::await(rooms->ensureRoom(call));
    kit::test::await(rooms->allow(call, {u"ada"_s, u"bola"_s}));
    auto ada = facility->createRoom({});
    auto bola = facility->createRoom({});
    QList<kit::MediaDisconnectReason> reasons;
    auto listening = bola->events().listen(nullptr, [&](const kit::MediaRoomEvent &e) {
      if (e.kind == kit::MediaRoomEventKind::disconnected) reasons.append(e.reason);
    });
    kit::test::await(ada->connect(url, tokenFor(call, u"ada"_s, u"Ada"_s)));
    kit::test::await(ada->setMicrophoneEnabled(true));
    kit::test::await(bola->connect(url, tokenFor(call, u"bola"_s, u"Bola"_s)));
    TRY_VERIFY(audioPackets(*bola, u"ada"_s) > 10);
    // The news arrives on the room's own signalling socket, which the room closes as it leaves.
    kit::test::await(rooms->destroyRoom(call));
    TRY_COMPARE(reasons, QList<kit::MediaDisconnectReason>{kit::MediaDisconnectReason::roomDeleted});
    TRY_COMPARE(ada->state(), kit::MediaConnectionState::disconnected);
    QVERIFY(ada->remoteParticipants().isEmpty());
    talvik::test::runQueuedWork();
  }

  void wrongTokensAreRefused_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("made up room token") << u"garbage"_s;
    QTest::newRow("another call's token") << u"other call"_s;
    QTest::newRow("unreadable") << u"unreadable"_s;
  }
  void wrongTokensAreRefused() {
    QFETCH(QString, kind);
    kit::test::await(rooms->ensureRoom(u"talvik_call2"_s));
    kit::test::await(rooms->ensureRoom(u"talvik_call3"_s));
    kit::test::await(rooms->allow(u"talvik_call3"_s, {u"ada"_s}));
    QString token = u"not a token"_s;
    if (kind != u"unreadable"_s) {
      auto grant = kit::MediaRoomGrant::decode(tokenFor(u"talvik_call3"_s, u"ada"_s, u"Ada"_s));
      grant.room = u"talvik_call2"_s;  // a token of call 3 in the room of call 2
      if (kind == u"garbage"_s) grant.roomToken = u"0123456789abcdef"_s;
      token = kit::MediaRoomGrant::encode(grant);
    }
    auto room = facility->createRoom({});
    QString error;
    try {
      kit::test::await(room->connect(url, token));
    } catch (const kit::MediaRoomError &e) {
      error = QString::fromUtf8(e.what()).toLower();
    }
    QVERIFY2(error.contains(u"unauthorized"_s) || error.contains(u"token"_s), qPrintable(error));
    QCOMPARE(room->state(), kit::MediaConnectionState::disconnected);
  }

  void aForgedNameIsNotBelieved() {
    const QString call = u"talvik_call4"_s;
    kit::test::await(rooms->ensureRoom(call));
    kit::test::await(rooms->allow(call, {u"ada"_s, u"bola"_s, u"carol"_s}));
    auto carol = facility->createRoom({});
    kit::test::await(carol->connect(url, tokenFor(call, u"carol"_s, u"Carol"_s)));
    // Bola joins under Ada's name, once with his own claim and once with Ada's.
    auto forged = kit::MediaRoomGrant::decode(tokenFor(call, u"bola"_s, u"Bola"_s));
    const auto ada = kit::MediaRoomGrant::decode(tokenFor(call, u"ada"_s, u"Ada"_s));
    forged.identity = u"ada"_s;
    forged.name = u"Ada"_s;
    auto own = facility->createRoom({});
    kit::test::await(own->connect(url, kit::MediaRoomGrant::encode(forged)));
    kit::test::await(own->setMicrophoneEnabled(true));
    forged.claim = ada.claim;
    forged.publisherId.clear();
    auto copied = facility->createRoom({});
    kit::test::await(copied->connect(url, kit::MediaRoomGrant::encode(forged)));
    kit::test::await(copied->setMicrophoneEnabled(true));
    // The real Dayo comes after both: once Carol has him, she has seen the others too.
    kit::test::await(rooms->allow(call, {u"dayo"_s}));
    auto dayo = facility->createRoom({});
    kit::test::await(dayo->connect(url, tokenFor(call, u"dayo"_s, u"Dayo"_s)));
    kit::test::await(dayo->setMicrophoneEnabled(true));
    TRY_VERIFY(remoteOf(*carol, u"dayo"_s) && remoteOf(*carol, u"dayo"_s)->audioPublished);
    QCOMPARE(carol->remoteParticipants().size(), 1);
    QVERIFY(!remoteOf(*carol, u"ada"_s));
  }

  void anAdminMuteIsToldAndSilencesTheMember() {
    const QString call = u"talvik_call5"_s;
    kit::test::await(rooms->ensureRoom(call));
    kit::test::await(rooms->allow(call, {u"bola"_s, u"carol"_s}));
    auto bola = facility->createRoom({});
    auto carol = facility->createRoom({});
    kit::test::await(bola->connect(url, tokenFor(call, u"bola"_s, u"Bola"_s)));
    kit::test::await(bola->setMicrophoneEnabled(true));
    kit::test::await(carol->connect(url, tokenFor(call, u"carol"_s, u"Carol"_s)));
    TRY_VERIFY(audioPackets(*carol, u"bola"_s) > 10);
    QList<kit::MediaRoomEvent> told;
    auto listening = bola->events().listen(nullptr, [&](const kit::MediaRoomEvent &e) {
      if (e.kind == kit::MediaRoomEventKind::participantChanged && e.identity == u"bola"_s) told.append(e);
    });
    QVERIFY(kit::test::await(rooms->moderate(call, u"bola"_s, cloud::local::ModerationAction::mute)));
    TRY_VERIFY(!bola->localParticipant().canPublish);
    QVERIFY(!told.isEmpty());
    QVERIFY(bola->localParticipant().audioMuted);
    TRY_VERIFY(remoteOf(*carol, u"bola"_s)->audioMuted);
    // Nothing leaves Bola's side any more: his sent count and what Carol receives come to stand still.
    const auto sent = [&] { return kit::test::await(bola->statistics()).audioSender->packetsSent.value_or(0); };
    const auto heard = [&] { return audioPackets(*carol, u"bola"_s); };
    TRY_VERIFY(standsStill(sent));
    TRY_VERIFY(standsStill(heard));
    const qint64 heardBefore = heard();
    QVERIFY_THROWS_EXCEPTION(kit::MediaRoomError, kit::test::await(bola->setMicrophoneEnabled(true)));

    QVERIFY(kit::test::await(rooms->moderate(call, u"bola"_s, cloud::local::ModerationAction::unmute)));
    TRY_VERIFY(bola->localParticipant().canPublish);
    kit::test::await(bola->setMicrophoneEnabled(true));
    TRY_VERIFY(audioPackets(*carol, u"bola"_s) > heardBefore + 10);
  }

  void aFailedSubscriptionIsTriedAgain() {
    const QString call = u"talvik_call7"_s;
    kit::test::await(rooms->ensureRoom(call));
    kit::test::await(rooms->allow(call, {u"ada"_s, u"bola"_s, u"carol"_s}));
    SignallingProxy proxy(url);
    auto carol = facility->createRoom({});
    kit::test::await(carol->connect(proxy.url(), tokenFor(call, u"carol"_s, u"Carol"_s)));
    auto ada = facility->createRoom({});
    kit::test::await(ada->connect(url, tokenFor(call, u"ada"_s, u"Ada"_s)));
    kit::test::await(ada->setMicrophoneEnabled(true));
    TRY_VERIFY(audioPackets(*carol, u"ada"_s) > 20);
    QCOMPARE(proxy.refused, 0);

    // Carol's subscription to Bola fails twice: the third try, a pause later, holds.
    proxy.refusals = 2;
    auto bola = facility->createRoom({});
    kit::test::await(bola->connect(url, tokenFor(call, u"bola"_s, u"Bola"_s)));
    kit::test::await(bola->setMicrophoneEnabled(true));
    TRY_COMPARE(proxy.refused, 2);
    TRY_VERIFY(audioPackets(*carol, u"bola"_s) > 20);
    TRY_VERIFY(remoteOf(*carol, u"bola"_s)->audioLevel > 0.05);

    // A subscription that keeps failing is given up with its participant.
    proxy.refusals = 1000;
    auto dayo = facility->createRoom({});
    kit::test::await(rooms->allow(call, {u"dayo"_s}));
    kit::test::await(dayo->connect(url, tokenFor(call, u"dayo"_s, u"Dayo"_s)));
    kit::test::await(dayo->setMicrophoneEnabled(true));
    TRY_VERIFY(proxy.refused >= 3);  // the pause before the next try is 0.8 s by now, or a little more
    kit::test::await(dayo->disconnect());
    TRY_VERIFY(!remoteOf(*carol, u"dayo"_s));
    const int tries = proxy.refused;
    QTest::qWait(2500);  // longer than that pause
    QCOMPARE(proxy.refused, tries);
    QCOMPARE(carol->state(), kit::MediaConnectionState::connected);
  }

  void aMutedMemberStaysMutedWhenHeRejoinsAndAfterARestart() {
    const QString call = u"talvik_call8"_s;
    const auto joined = [&](const QString &uid) {
      auto room = facility->createRoom({});
      kit::test::await(room->connect(url, tokenFor(call, uid, uid.toUpper())));
      return room;
    };
    kit::test::await(rooms->ensureRoom(call));
    kit::test::await(rooms->allow(call, {u"bola"_s, u"carol"_s}));
    auto bola = joined(u"bola"_s);
    kit::test::await(bola->setMicrophoneEnabled(true));
    auto carol = joined(u"carol"_s);
    TRY_VERIFY(audioPackets(*carol, u"bola"_s) > 10);
    QVERIFY(kit::test::await(rooms->moderate(call, u"bola"_s, cloud::local::ModerationAction::mute)));
    rooms->keepMuted(call, {u"bola"_s});
    TRY_VERIFY(!bola->localParticipant().canPublish);

    // Bola's side rejoins with a room that has not heard of the mute and sends his microphone again:
    // the server mutes him once more, and Carol sees him but hears nothing.
    const auto silencedAgain = [&](kit::MediaRoom &member, kit::MediaRoom &listener) {
      kit::test::await(member.setMicrophoneEnabled(true));
      kit::test::await(member.setCameraEnabled(true, {}));
      TRY_VERIFY(listener.videoFramesReceived(u"bola"_s) > 5);  // what he sends is received, but for his voice
      TRY_VERIFY(!member.localParticipant().canPublish);
      TRY_VERIFY(remoteOf(listener, u"bola"_s) && remoteOf(listener, u"bola"_s)->audioMuted);
      TRY_VERIFY(standsStill([&] { return audioPackets(listener, u"bola"_s); }));
    };
    kit::test::await(bola->disconnect());
    TRY_VERIFY(!remoteOf(*carol, u"bola"_s));
    // (from another app: this one's rooms remember the mute)
    const auto unaware = [&] {
      auto room = host::media::makeMediaRoomFacility({.testSources = true})->createRoom({});
      kit::test::await(room->connect(url, tokenFor(call, u"bola"_s, u"Bola"_s)));
      return room;
    };
    bola = unaware();
    silencedAgain(*bola, *carol);
    if (QTest::currentTestFailed()) return;

    // The server dies and comes back without its rooms; the backend makes the room again.
    QSignalSpy restarted(server.get(), &JanusServer::started);
    const qint64 first = server->processId();
    QVERIFY(first > 0);
    QCOMPARE(::kill(pid_t(first), SIGKILL), 0);
    TRY_COMPARE(restarted.count(), 1);
    TRY_COMPARE(carol->state(), kit::MediaConnectionState::disconnected);
    kit::test::await(rooms->ensureRoom(call));
    kit::test::await(rooms->allow(call, {u"bola"_s, u"carol"_s}));
    carol = joined(u"carol"_s);
    // The app that was told joins muted.
    auto remembering = joined(u"bola"_s);
    QVERIFY(!remembering->localParticipant().canPublish);
    kit::test::await(remembering->disconnect());
    TRY_VERIFY(!remoteOf(*carol, u"bola"_s));
    bola = unaware();
    silencedAgain(*bola, *carol);
    if (QTest::currentTestFailed()) return;

    // Allowed again, he is heard once he unmutes.
    QVERIFY(kit::test::await(rooms->moderate(call, u"bola"_s, cloud::local::ModerationAction::unmute)));
    rooms->keepMuted(call, {});
    TRY_VERIFY(bola->localParticipant().canPublish);
    kit::test::await(bola->setMicrophoneEnabled(true));
    TRY_VERIFY(audioPackets(*carol, u"bola"_s) > 10);
  }
};

TALVIK_TEST(RealMediaRoomTest)
#include "tst_real_media_room.moc"
