// Calls whose media go through the cloud folder's media server, each person at the app in a process of
// their own with a test tone for a microphone and a test pattern for a camera: what one side sends, the
// others hear and see; a computer without a microphone joins with silence and says so; a group admin's
// mute silences a member for everyone; and a media server that dies during a call is started again and
// every page rejoins on its own.
#include <QDir>
#include <QFile>
#include <QTest>

#include <signal.h>

#include "call_peer.h"
#include "cloud/local/media/janus_server.h"
#include "support/acceptance_steps.h"
#include "support/cloud_testbed.h"
#include "support/peer_process.h"
#include "support/test_main.h"
#include "support/wait.h"

using talvik::test::CloudTestbed;
using talvik::test::PeerProcess;
using call_acceptance::mediaPeer;
using call_acceptance::signIn;
using namespace talvik::test::acceptance;

TALVIK_TEST_CHILD(mediaServerCaller, call_acceptance::realMediaCallerMain)
TALVIK_TEST_CHILD(mediaServerCallerWithoutMicrophone, call_acceptance::realMediaCallerWithoutMicrophoneMain)

namespace {

// The media server process of a cloud folder, found by the configuration it was started with; 0 when
// none runs.
qint64 mediaServerPid(const QString &cloudFolder) {
  const QByteArray config = QFile::encodeName(cloudFolder + QStringLiteral("/media/janus.jcfg"));
  for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
    bool number = false;
    const qint64 pid = entry.toLongLong(&number);
    if (!number) continue;
    QFile cmdline(QStringLiteral("/proc/") + entry + QStringLiteral("/cmdline"));
    if (!cmdline.open(QIODevice::ReadOnly)) continue;
    const QList<QByteArray> args = cmdline.readAll().split('\0');
    if (args.contains(config)) return pid;
  }
  return 0;
}

}  // namespace

class MediaServerCallAcceptanceTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    if (cloud::local::JanusServer::programPath().isEmpty()) QSKIP("The media server is not installed");
  }

  void bolaHearsAndSeesAda() {
    CloudTestbed bed(talvik::test::CloudTestbedOptions{false, true, {}});
    const QString ada = call_acceptance::signedUpCaller(bed, "ada", "Ada", "ada");
    const QString bola = call_acceptance::signedUpCaller(bed, "bola", "Bola", "bola_b");
    kit::test::await(bed.admin().doc("chats/ab").set({{"participants", kit::List{ada, bola}}, {"isGroup", false}}));

    PeerProcess adaApp(mediaPeer(bed));
    PeerProcess bolaApp(mediaPeer(bed));
    QVERIFY(adaApp.start());
    QVERIFY(bolaApp.start());
    QCOMPARE(signIn(adaApp, "ada"), "ok " + ada);
    QCOMPARE(signIn(bolaApp, "bola"), "ok " + bola);

    QCOMPARE(told(adaApp, "open-chat ab"), QStringLiteral("ok chat Bola"));
    QCOMPARE(told(adaApp, "call"), QStringLiteral("ok calling Bola"));
    QCOMPARE(told(bolaApp, "rings"), QStringLiteral("ok rings Ada"));
    QCOMPARE(told(bolaApp, "accept"), QStringLiteral("ok in call Ada"));
    QVERIFY(told(bolaApp, "first-audio " + ada).startsWith(QStringLiteral("ok first audio after ")));
    QCOMPARE(told(bolaApp, "timer"), QStringLiteral("ok timer runs"));
    QCOMPARE(told(bolaApp, "hears " + ada), QStringLiteral("ok hears Ada"));
    QCOMPARE(told(adaApp, "hears " + bola), QStringLiteral("ok hears Bola"));

    // A voice call that Ada turns into a video call: her pattern moves in Bola's tile of her.
    QCOMPARE(told(adaApp, "camera-on"), QStringLiteral("ok camera on"));
    QCOMPARE(told(bolaApp, "sees-video " + ada), QStringLiteral("ok sees video of Ada"));

    QCOMPARE(told(adaApp, "end"), QStringLiteral("ok ended"));
    QCOMPARE(told(bolaApp, "closed"), QStringLiteral("ok closed"));
    QVERIFY(adaApp.finish());
    QVERIFY(bolaApp.finish());
  }

  void aCallToAComputerWithoutAMicrophoneConnects() {
    CloudTestbed bed(talvik::test::CloudTestbedOptions{false, true, {}});
    const QString ada = call_acceptance::signedUpCaller(bed, "ada", "Ada", "ada");
    const QString bola = call_acceptance::signedUpCaller(bed, "bola", "Bola", "bola_b");
    kit::test::await(bed.admin().doc("chats/ab").set({{"participants", kit::List{ada, bola}}, {"isGroup", false}}));

    PeerProcess adaApp(mediaPeer(bed));
    PeerProcess bolaApp(mediaPeer(bed, false));
    QVERIFY(adaApp.start());
    QVERIFY(bolaApp.start());
    QCOMPARE(signIn(adaApp, "ada"), "ok " + ada);
    QCOMPARE(signIn(bolaApp, "bola"), "ok " + bola);

    QCOMPARE(told(adaApp, "open-chat ab"), QStringLiteral("ok chat Bola"));
    QCOMPARE(told(adaApp, "call"), QStringLiteral("ok calling Bola"));
    QCOMPARE(told(bolaApp, "rings"), QStringLiteral("ok rings Ada"));
    QCOMPARE(told(bolaApp, "accept"), QStringLiteral("ok in call Ada"));
    // Bola's computer has no microphone: his call connects all the same, and his page says why Ada
    // hears nothing of him.
    QCOMPARE(told(bolaApp, "timer"), QStringLiteral("ok timer runs"));
    QCOMPARE(told(bolaApp, "no-microphone"), QStringLiteral("ok No microphone"));
    QCOMPARE(told(bolaApp, "hears " + ada), QStringLiteral("ok hears Ada"));
    QCOMPARE(told(adaApp, "hears-silence " + bola), QStringLiteral("ok silence from Bola"));

    QCOMPARE(told(adaApp, "end"), QStringLiteral("ok ended"));
    QCOMPARE(told(bolaApp, "closed"), QStringLiteral("ok closed"));
    QVERIFY(adaApp.finish());
    QVERIFY(bolaApp.finish());
  }

  void groupCallThroughAModeratedMuteAndAServerRestart() {
    CloudTestbed bed(talvik::test::CloudTestbedOptions{false, true, {}});
    const auto [ada, bola, dayo] = call_acceptance::familyGroup(bed);

    PeerProcess adaApp(mediaPeer(bed));
    PeerProcess bolaApp(mediaPeer(bed));
    PeerProcess dayoApp(mediaPeer(bed));
    const std::initializer_list<PeerProcess *> everyone{&adaApp, &bolaApp, &dayoApp};
    for (PeerProcess *peer : everyone) QVERIFY(peer->start());
    QCOMPARE(signIn(adaApp, "ada"), "ok " + ada);
    QCOMPARE(signIn(bolaApp, "bola"), "ok " + bola);
    QCOMPARE(signIn(dayoApp, "dayo"), "ok " + dayo);

    QCOMPARE(told(adaApp, "open-chat fam"), QStringLiteral("ok chat Family"));
    QVERIFY(told(adaApp, "call").startsWith("ok calling"));
    QCOMPARE(told(bolaApp, "rings"), QStringLiteral("ok rings Family"));
    QVERIFY(told(bolaApp, "accept").startsWith("ok in call"));
    QCOMPARE(told(dayoApp, "rings"), QStringLiteral("ok rings Family"));
    QVERIFY(told(dayoApp, "accept").startsWith("ok in call"));
    QCOMPARE(told(adaApp, "group"), QStringLiteral("ok Group call: Bola,Dayo,You"));
    QCOMPARE(told(bolaApp, "group"), QStringLiteral("ok Group call: Ada,Dayo,You"));
    QCOMPARE(told(dayoApp, "group"), QStringLiteral("ok Group call: Ada,Bola,You"));
    QCOMPARE(told(dayoApp, "hears " + bola), QStringLiteral("ok hears Bola"));

    // Ada, the group's admin, mutes Bola: he is told, and nothing of him goes out or reaches Dayo.
    QCOMPARE(told(adaApp, "mute " + bola), QStringLiteral("ok Bola is muted."));
    QCOMPARE(told(bolaApp, "muted-by-admin"), QStringLiteral("ok A group admin muted you. Nothing is sent."));
    QCOMPARE(told(dayoApp, "silent " + bola), QStringLiteral("ok silent Bola"));

    // The media server dies: it is started again, and every page rejoins on its reconnect schedule.
    for (PeerProcess *peer : everyone) QCOMPARE(told(*peer, "follow-rejoin"), QStringLiteral("ok following"));
    const qint64 server = mediaServerPid(bed.folder());
    QVERIFY(server > 0);
    QCOMPARE(::kill(pid_t(server), SIGKILL), 0);
    // Latched: the try macro looks once more after success, and a just-launched server may still be
    // replaced by the restart's next attempt; what the pages do afterwards is checked below.
    bool restarted = false;
    TRY_VERIFY(restarted = restarted || [&] {
      const qint64 now = mediaServerPid(bed.folder());
      return now > 0 && now != server;
    }());
    const QString rejoined = QStringLiteral("ok rejoined after Connection interrupted. Talvik is reconnecting this call...");
    for (PeerProcess *peer : everyone) QCOMPARE(told(*peer, "rejoined"), rejoined);
    QCOMPARE(told(dayoApp, "hears " + ada), QStringLiteral("ok hears Ada"));
    QCOMPARE(told(adaApp, "hears " + dayo), QStringLiteral("ok hears Dayo"));
    // The new server never heard of the mute: Bola is held muted all the same.
    QCOMPARE(told(bolaApp, "muted-by-admin"), QStringLiteral("ok A group admin muted you. Nothing is sent."));
    QCOMPARE(told(dayoApp, "silent " + bola), QStringLiteral("ok silent Bola"));

    for (PeerProcess *peer : everyone) QVERIFY(peer->finish());
  }
};

TALVIK_TEST(MediaServerCallAcceptanceTest)
#include "tst_media_server_call.moc"
