// A picture between two apps on different "machines": each in a process and profile of its own with no
// shared folder, both on a talvik-cloud server program. The upload, its metadata and the receiver's
// download all go through the server's file routes.
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "media_peer.h"
#include "support/acceptance_steps.h"
#include "support/cloud_testbed.h"
#include "support/peer_process.h"
#include "support/test_main.h"
#include "support/wait.h"

using talvik::test::CloudTestbed;
using talvik::test::PeerProcess;
using namespace talvik::test::acceptance;

// Both apps get only the server's address, so a chat or picture that one shows and the other made
// can only have come through the server.
class RemoteMediaAcceptanceTest : public QObject {
  Q_OBJECT

 private slots:
  void pictureThroughTheServer() {
    QTemporaryDir root;
    const QString folder = root.path() + QStringLiteral("/server");
    QString ada, bola;
    {
      // The block ends the testbed before the server program starts on the same folder; the two
      // accounts stay behind in it, and only their ids are kept here.
      CloudTestbed bed(talvik::test::CloudTestbedOptions{false, true, folder});
      ada = signedUpPerson(bed, "ada", "Ada", "ada");
      bola = signedUpPerson(bed, "bola", "Bola", "bola");
    }
    QProcess server;
    server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    server.start(QStringLiteral(TALVIK_CLOUD_PROGRAM), {"--folder", folder, "--port", "0"});
    QVERIFY(server.waitForStarted(10000));
    QByteArray out;
    // The wait also ends when the server exits, so a failed start shows at once with whatever it
    // printed instead of after the full minute.
    QVERIFY(talvik::test::waitUntil([&] {
      out += server.readAllStandardOutput();
      return out.contains('\n') || server.state() == QProcess::NotRunning;
    }, 60000));
    QVERIFY2(out.startsWith("listening "), out.constData());
    QProcessEnvironment env;
    // "listening " is ten characters, so mid(10) leaves the address, and trimmed() drops the line
    // end after it.
    env.insert(QStringLiteral("TALVIK_CLOUD_URL"), QString::fromUtf8(out.mid(10).trimmed()));

    // The folder is empty on purpose: the address in env is what joins the two apps.
    PeerProcess adaApp({QString(), "media_peer", {}, {}, env});
    PeerProcess bolaApp({QString(), "media_peer", {}, {}, env});
    QVERIFY(adaApp.start() && bolaApp.start());
    QCOMPARE(adaApp.waitForLine("ready", answerPatienceMs), std::optional<QString>("ready"));
    QCOMPARE(bolaApp.waitForLine("ready", answerPatienceMs), std::optional<QString>("ready"));
    QCOMPARE(told(adaApp, "signin " + CloudTestbed::emailOf("ada") + " " + CloudTestbed::passwordOf("ada")), "ok " + ada);
    QCOMPARE(told(bolaApp, "signin " + CloudTestbed::emailOf("bola") + " " + CloudTestbed::passwordOf("bola")), "ok " + bola);
    const QString opened = told(adaApp, "chat-with " + bola + " Bola");
    QVERIFY2(opened.startsWith("ok chat "), qPrintable(opened));
    QCOMPARE(told(bolaApp, "chat-with " + ada + " Ada"), "ok chat " + opened.section(' ', 2, 2));

    const QString picture = told(adaApp, "send-picture The market at dawn");
    QVERIFY2(picture.startsWith("ok sent "), qPrintable(picture));
    QCOMPARE(told(bolaApp, "sees image"), "ok sees " + idIn(picture) + " Photo | The market at dawn | image/jpeg");
    // The receiver reads the bytes the sender stored, from the server.
    const QString mine = told(adaApp, "fetch " + idIn(picture));
    // "ok " alone is three characters, so this asks for at least eight more; without it two empty
    // answers would compare equal below.
    QVERIFY2(mine.startsWith("ok ") && mine.size() > 10, qPrintable(mine));
    QCOMPARE(told(bolaApp, "fetch " + idIn(picture)), mine);

    QVERIFY(adaApp.finish());
    QVERIFY(bolaApp.finish());
    // The apps finish first, while their server still runs. Waiting for its end keeps it from
    // writing into the folder while QTemporaryDir removes it.
    server.kill();
    server.waitForFinished(10000);
  }
};

TALVIK_TEST(RemoteMediaAcceptanceTest)
#include "tst_remote_media.moc"
