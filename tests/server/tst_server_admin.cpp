// The console's routes over the network as an outsider meets them with curl: a signed-in person who
// is not staff is refused on every one, before anything is read or written.
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <sodium.h>

#include "server/cloud_server.h"
#include "support/test_main.h"
#include "support/wait.h"
#include "tests/server/server_client.h"

using namespace Qt::StringLiterals;
using namespace talvik::test;
using cloud::server::CloudServer;

class ServerAdminTest : public QObject {
  Q_OBJECT

  // status, body of one curl request
  static std::pair<int, kit::Value> curl(const QByteArray &method, const QString &url, const QString &token) {
    QProcess p;
    QStringList args{u"-s"_s, u"-o"_s, u"-"_s, u"-w"_s, u"\n%{http_code}"_s, u"-X"_s, QString::fromLatin1(method),
                     u"-H"_s, u"Authorization: Bearer "_s + token, u"-H"_s, u"Content-Type: application/json"_s};
    if (method != "GET") args << u"--data"_s << u"{\"note\":\"looking\",\"reason\":\"because\"}"_s;
    args << url;
    p.start(u"curl"_s, args);
    // The server answers on this thread: keep its event loop turning while curl waits.
    if (!waitUntil([&p] { return p.state() == QProcess::NotRunning; }, 30000)) return {0, {}};
    const QByteArray out = p.readAllStandardOutput();
    const qsizetype cut = out.lastIndexOf('\n');
    const QByteArray body = out.left(cut).trimmed();
    return {out.mid(cut + 1).trimmed().toInt(), body.startsWith('{') ? kit::json::decode(body) : kit::Value()};
  }

 private slots:
  void everyConsoleRouteRefusesAPersonWhoIsNotStaff() {
    QTemporaryDir dir;
    CloudServer::Options o;
    o.folder = dir.path();
    o.accounts.opsLimit = crypto_pwhash_OPSLIMIT_MIN;
    o.accounts.memLimit = crypto_pwhash_MEMLIMIT_MIN;
    CloudServer server(std::move(o));
    server.start();
    WireClient http(server.baseUrl());
    const WireReply signedUp =
        http.post(u"/v1/auth/signUp"_s, kit::Map{{"email", "bola@example.com"}, {"password", "correct horse 9"}});
    const QString token = signedUp.json["idToken"].asString();
    QVERIFY(!token.isEmpty());

    const auto routes = server.cloud().router().routesUnder(u"/api/admin/"_s);
    QVERIFY(routes.size() >= 5);
    static const QRegularExpression parameter(u"\\{[^}]*\\}"_s);
    for (const auto &[method, pattern] : routes) {
      QString path = pattern;
      path.replace(parameter, u"x1"_s);
      const auto [status, body] = curl(method, server.baseUrl() + path, token);
      QVERIFY2(status == 403, qPrintable(QString::fromLatin1(method) + u' ' + path + u" answered "_s + QString::number(status)));
      QCOMPARE(body["status"].asBool(true), false);
      QVERIFY(!body["message"].asString().isEmpty());
    }
  }
};

TALVIK_TEST(ServerAdminTest)
#include "tst_server_admin.moc"
