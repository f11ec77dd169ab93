// A secret saved in the console's settings over the network server: answered only as set, and never in
// the server's log.
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "cloud/local/local_cloud.h"
#include "support/test_main.h"
#include "support/wait.h"
#include "tests/server/server_client.h"

using namespace Qt::StringLiterals;
using namespace talvik::test;

// Runs the built server program as a process of its own, so that everything it prints can be
// searched for the secret afterwards.
class SettingsSecretServerTest : public QObject {
  Q_OBJECT

 private slots:
  void aSavedSecretIsNeitherAnsweredNorLogged() {
    QTemporaryDir dir;
    QProcess server;
    // Port 0 lets the system pick a free port, which the server names in its first line.
    server.start(QStringLiteral(TALVIK_CLOUD_PROGRAM), {"--folder", dir.path(), "--port", "0"});
    QVERIFY(server.waitForStarted(10000));
    QByteArray out;
    QVERIFY(waitUntil([&] {
      // The line may come in pieces, so they are gathered; a server that exits early ends the wait
      // at once.
      out += server.readAllStandardOutput();
      return out.contains('\n') || server.state() == QProcess::NotRunning;
    }, 60000));
    QVERIFY2(out.startsWith("listening http://127.0.0.1:"), out.constData());
    // "listening " is 10 characters, so what remains is the base address, with its line end
    // trimmed.
    WireClient http(QString::fromUtf8(out.mid(10).trimmed()));
    const WireReply signedUp = http.post(u"/v1/auth/signUp"_s, kit::Map{{"email", "ops@example.com"}, {"password", "correct horse 9"}});
    QCOMPARE(signedUp.status, 200);
    const QString token = signedUp.json["idToken"].asString();
    const QString uid = signedUp.json["user"]["uid"].asString();
    {
      // Signing up gives no staff rights, so they are written straight into the server's folder by
      // a second opening of it, closed again at the end of this block.
      auto cloud = cloud::local::LocalCloud::openFolder(dir.path(), cloud::local::LocalCloud::Options{{}, false, false});
      cloud->store().commit({cloud::local::Write::set(u"users/"_s + uid, {{"displayName", "Ops"}, {"isAdmin", true}})},
                            cloud::Caller::serverRights());
    }
    const QString secret = u"dev-token-71c0ffee"_s;
    WireReply saved;
    // The server notices the other process's write within moments.
    QVERIFY(waitUntil([&] {
      // Until the server sees the new rights it refuses the save, so the same request is repeated.
      saved = http.post(u"/api/admin/config/ads"_s,
                        kit::Map{{"updates", kit::Map{{"config.developerToken", secret}}}, {"note", ""}}, token);
      return saved.status == 200;
    }, 10000));
    QVERIFY(!saved.json.debugString().contains(secret));
    const WireReply read = http.getPath(u"/api/admin/config/ads"_s, token);
    QCOMPARE(read.status, 200);
    QVERIFY(!read.json.debugString().contains(secret));
    // The answer names the key that is set, without its value.
    QCOMPARE(read.json["secretsSet"].asList(), kit::List{u"config.developerToken"_s});

    // The log is read only after the server has ended, so lines written while stopping are
    // searched as well.
    server.terminate();
    QVERIFY(server.waitForFinished(20000));
    const QByteArray log = server.readAllStandardError() + server.readAllStandardOutput();
    QVERIFY2(!log.contains(secret.toUtf8()), "the secret is in the log");
  }
};

TALVIK_TEST(SettingsSecretServerTest)
#include "tst_settings_secret_server.moc"
