#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QTest>

#include <QCoro/QCoroNetworkReply>

#include <signal.h>

#include "cloud/local/media/janus_server.h"
#include "cloud/local/media/media_rooms.h"
#include "support/test_main.h"
#include "support/wait.h"

using namespace Qt::StringLiterals;
using cloud::local::JanusMediaRooms;
using cloud::local::JanusServer;


namespace {

// The tokens a room lets in, as the media server lists them.
QStringList allowedTokensOf(JanusServer &server, const QString &room) {
  const QJsonObject created = kit::test::await(server.post(QString(), QJsonObject{{"janus", "create"}}));
  const QString session = "/" + QString::number(qint64(created["data"].toObject()["id"].toDouble()));
  const QJsonObject attached =
      kit::test::await(server.post(session, QJsonObject{{"janus", "attach"}, {"plugin", "janus.plugin.videoroom"}}));
  const QString handle = session + "/" + QString::number(qint64(attached["data"].toObject()["id"].toDouble()));
  const QJsonObject body{{"request", "allowed"}, {"room", room}, {"secret", server.roomSecret(room)}, {"action", "enable"}};
  const QJsonObject answer = kit::test::await(server.post(handle, QJsonObject{{"janus", "message"}, {"body", body}}));
  kit::test::await(server.post(session, QJsonObject{{"janus", "destroy"}}));
  QStringList tokens;
  for (const auto &t : answer["plugindata"].toObject()["data"].toObject()["allowed"].toArray()) tokens << t.toString();
  return tokens;
}

}  // namespace

class JanusServerTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() {
    if (JanusServer::programPath().isEmpty()) QSKIP("The media server is not installed");
  }

  void startsOncePerFolderWithItsOwnSecrets() {
    QTemporaryDir dir;
    auto owner = std::make_shared<JanusServer>(dir.path());
    const auto e = kit::test::await(owner->endpoint());
    QVERIFY(e.clientPort > 0 && e.apiPort > 0 && e.clientPort != e.apiPort);
    QVERIFY(owner->isOwner());
    QVERIFY(owner->processId() > 0);
    QCOMPARE(QFileInfo(dir.path() + "/media/secrets.json").permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions{});
    QVERIFY(QFileInfo(dir.path() + "/media/janus.jcfg").exists());

    // Another opener of the folder uses the running server and keeps its secrets.
    JanusServer other(dir.path());
    const auto found = kit::test::await(other.endpoint());
    QCOMPARE(found.clientPort, e.clientPort);
    QVERIFY(!other.isOwner());
    QCOMPARE(other.processId(), 0);
    QCOMPARE(other.secrets().tokenSecret, owner->secrets().tokenSecret);
    QCOMPARE(other.roomSecret("r"), owner->roomSecret("r"));
    QVERIFY(owner->roomSecret("r") != owner->roomSecret("s"));

    // When the owner goes, its server goes with it and the other takes over on the same ports.
    owner.reset();
    TRY_VERIFY(other.isOwner() && other.processId() > 0);
    const auto taken = kit::test::await(other.endpoint());
    QCOMPARE(taken.clientPort, e.clientPort);
  }

  void roomsAreMadeAndRemovedOnce() {
    QTemporaryDir dir;
    auto server = std::make_shared<JanusServer>(dir.path());
    JanusMediaRooms rooms(server);
    const QString url = kit::test::await(rooms.serverUrl());
    QVERIFY(url.startsWith("ws://127.0.0.1:"));
    kit::test::await(rooms.ensureRoom("talvik_a"));
    kit::test::await(rooms.ensureRoom("talvik_a"));  // already there: fine
    kit::test::await(rooms.ensureRoom("talvik_b"));

    // Nobody of that identity is in the room.
    QVERIFY(!kit::test::await(rooms.moderate("talvik_a", "u2", cloud::local::ModerationAction::mute)));
    QVERIFY(server->roomToken("talvik_a", "u1") != server->roomToken("talvik_b", "u1"));
    QVERIFY(server->roomToken("talvik_a", "u1") != server->roomToken("talvik_a", "u2"));

    // People's tokens go on the room's list and off it again.
    kit::test::await(rooms.allow("talvik_a", {"u1", "u2"}));
    QStringList allowed = allowedTokensOf(*server, "talvik_a");
    QVERIFY(allowed.contains(server->roomToken("talvik_a", "u1")));
    QVERIFY(allowed.contains(server->roomToken("talvik_a", "u2")));
    kit::test::await(rooms.disallow("talvik_a", {"u1"}));
    allowed = allowedTokensOf(*server, "talvik_a");
    QVERIFY(!allowed.contains(server->roomToken("talvik_a", "u1")));
    QVERIFY(allowed.contains(server->roomToken("talvik_a", "u2")));

    kit::test::await(rooms.destroyRoom("talvik_a"));
    kit::test::await(rooms.destroyRoom("talvik_a"));  // gone already: fine
    kit::test::await(rooms.disallow("talvik_a", {"u2"}));  // nobody to take off a room that is gone
  }

  void aServerThatDiesIsRestartedOnItsPorts() {
    QTemporaryDir dir;
    JanusServer server(dir.path());
    int starts = 0;
    server.onStarted = [&] { ++starts; };
    const auto e = kit::test::await(server.endpoint());
    const qint64 first = server.processId();
    QCOMPARE(starts, 1);
    ::kill(pid_t(first), SIGKILL);
    TRY_COMPARE(starts, 2);
    QVERIFY(server.processId() != first);
    const auto again = kit::test::await(server.endpoint());
    QCOMPARE(again.clientPort, e.clientPort);
    QCOMPARE(again.apiPort, e.apiPort);
  }

  // A request that comes while the dead server is about to be restarted waits for that restart: it must
  // not launch a server of its own that the restart then replaces.
  void aRequestRightAfterADeathWaitsForTheRestart() {
    QTemporaryDir dir;
    JanusServer server(dir.path());
    int starts = 0;
    server.onStarted = [&] { ++starts; };
    const auto e = kit::test::await(server.endpoint());
    const qint64 first = server.processId();
    ::kill(pid_t(first), SIGKILL);
    TRY_COMPARE(server.processId(), 0);  // its death is noticed; the restart is due
    const auto during = kit::test::await(server.endpoint());
    QCOMPARE(starts, 2);
    QCOMPARE(during.clientPort, e.clientPort);
    QCOMPARE(during.apiPort, e.apiPort);
    const qint64 second = server.processId();
    QVERIFY(second > 0 && second != first);
    QCOMPARE(kit::test::await(server.endpoint()).clientPort, e.clientPort);
    QCOMPARE(server.processId(), second);
    QCOMPARE(starts, 2);
  }
};

TALVIK_TEST(JanusServerTest)
#include "tst_janus_server.moc"
