// talvik-cloud's limits and ids as an outsider meets them over HTTP: the assistant's costly calls
// counted per account, ids that carry path characters answered 400 on every route, and limits keyed
// on a phone number counting one number however it is written.
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <sodium.h>

#include "cloud/local/accounts/accounts.h"
#include "server/cloud_server.h"
#include "support/kit_metatypes.h"
#include "support/test_main.h"
#include "support/wait.h"
#include "tests/server/server_client.h"

using namespace Qt::StringLiterals;
using namespace talvik::test;
using cloud::server::CloudServer;

// Each test, and each data row, runs against its own server on an empty folder, reached through
// `http` or, where the path must stay untouched, through `raw`. The limits set in `init` are tiny,
// so one or two calls use them up, and the numbers the tests expect depend on them.
class ServerLimitsTest : public QObject {
  Q_OBJECT

  std::unique_ptr<QTemporaryDir> dir;
  std::unique_ptr<CloudServer> server;
  std::unique_ptr<WireClient> http;

  struct Account {
    QString uid, idToken;
  };
  // The reply's status is not checked here, so a refused sign-up shows only when a later call with
  // this token fails.
  Account signUp(const QString &name) {
    const WireReply r = http->post(u"/v1/auth/signUp"_s, kit::Map{{"email", name + u"@example.com"_s}, {"password", "correct horse 9"}});
    return Account{r.json["user"]["uid"].asString(), r.json["idToken"].asString()};
  }
  // The request line exactly as written: no client library tidies its path first.
  WireReply raw(const QByteArray &method, const QString &path, const QString &token) {
    QTcpSocket socket;
    // The server answers on this same thread, yet this may block: the system completes a
    // connection to a listening port before the server accepts it.
    socket.connectToHost(QHostAddress::LocalHost, server->port());
    WireReply out;
    if (!socket.waitForConnected(5000)) return out;
    const QByteArray body = method == "POST" ? QByteArray("{}") : QByteArray();
    // Connection: close makes the server hang up after its reply, and the wait below takes that as
    // the end of the reply.
    socket.write(method + ' ' + path.toLatin1() + " HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + token.toLatin1() +
                 "\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) +
                 "\r\nConnection: close\r\n\r\n" + body);
    QByteArray got;
    // The wait must keep the event loop turning, or the server could not answer.
    if (!waitUntil([&] {
          got += socket.readAll();
          return socket.state() == QAbstractSocket::UnconnectedState;
        }))
      return out;
    got += socket.readAll();
    // "HTTP/1.1 " is 9 characters long, so "HTTP/1.1 400 Bad Request" gives 400. A reply cut short
    // gives 0, which no caller expects.
    out.status = got.mid(9, 3).toInt();
    const QByteArray payload = got.mid(got.indexOf("\r\n\r\n") + 4);
    if (payload.startsWith('{')) out.json = kit::json::decode(payload);
    return out;
  }

 private slots:
  // Qt Test calls this before every data row too, so no count carries over from one row to the
  // next.
  void init() {
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
    CloudServer::Options o;
    o.folder = dir->path();
    // The cheapest password hashing keeps the many sign-ups quick.
    o.accounts.opsLimit = crypto_pwhash_OPSLIMIT_MIN;
    o.accounts.memLimit = crypto_pwhash_MEMLIMIT_MIN;
    // The phone sign-in check counts on this: two guesses pass and the third is refused.
    o.attemptsPerAccount = 2;
    // These three must agree with the "allowed" column of assistantWorkIsLimitedPerAccount_data.
    o.assistantCalls.exports = 2;
    o.assistantCalls.voice = 1;
    o.assistantCalls.mediaJobs = 1;
    server = std::make_unique<CloudServer>(std::move(o));
    server->start();
    http = std::make_unique<WireClient>(server->baseUrl());
  }
  // The client goes before the server it talks to, and the server before the folder it keeps its
  // data in.
  void cleanup() {
    http.reset();
    server.reset();
    dir.reset();
  }

  // One kind's calls past its limit are refused in words; the other kinds and other people go on.
  void assistantWorkIsLimitedPerAccount_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("then");  // the call past the limit
    QTest::addColumn<kit::Map>("body");
    QTest::addColumn<int>("allowed");
    // Two PDFs use up the 2 exports, so the slides are refused although none were made before: the
    // formats share one count.
    QTest::newRow("exports, of any kind together") << u"/api/ai/export/pdf"_s << u"/api/ai/export/slides"_s
                                                   << kit::Map{{"markdown", "# Stock\n\nRice: 4 bags"}} << 2;
    QTest::newRow("voice") << u"/api/voice/transcribe"_s << u"/api/voice/transcribe"_s
                           << kit::Map{{"audioBase64", "AAAA"}, {"format", "wav"}} << 1;
    // One picture spends the single media job, and the video after it is refused.
    QTest::newRow("pictures and videos together") << u"/api/ai/image/generate"_s << u"/api/ai/video/generate"_s
                                                  << kit::Map{{"prompt", "rice"}} << 1;
  }
  void assistantWorkIsLimitedPerAccount() {
    QFETCH(QString, path);
    QFETCH(QString, then);
    QFETCH(kit::Map, body);
    QFETCH(int, allowed);
    const Account ada = signUp(u"ada"_s), bola = signUp(u"bola"_s);
    // Any answer but 429 will do, so the test does not depend on the work itself succeeding. The
    // refusal that follows shows these calls were counted whatever they answered.
    for (int i = 0; i < allowed; ++i) QVERIFY(http->post(path, body, ada.idToken).status != 429);
    const WireReply refused = http->post(then, body, ada.idToken);
    QCOMPARE(refused.status, 429);
    QVERIFY2(refused.json["message"].asString().startsWith(u"You have "_s), qPrintable(refused.json["message"].asString()));
    // The same call from an account that has made none shows that the count belongs to the person,
    // not to the server or the network address.
    QVERIFY(http->post(then, body, bola.idToken).status != 429);
    // Other kinds of work, and asking what a job is doing, go on.
    const QString other = path.contains(u"/export/"_s) ? u"/api/voice/transcribe"_s : u"/api/ai/export/word"_s;
    // The body is still the row's own and may not suit this route, so again only 429 is ruled out.
    QVERIFY(http->post(other, body, ada.idToken).status != 429);
    // In the pictures row ada's only media job is spent by now, yet asking after a job must still
    // be answered.
    QVERIFY(http->getPath(u"/api/ai/video/nope"_s, ada.idToken).status != 429);
  }

  // An id with path characters is no id on any route: 400 with a sentence, never a 500.
  void idsWithPathCharactersAreRefused_data() {
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("path");
    // %2F is an encoded slash: the id is one path segment on the wire and becomes "../../users"
    // only once decoded, so the check has to hold for the decoded text.
    QTest::newRow("a ride") << QByteArray("GET") << u"/api/drive/rides/..%2F..%2Fusers"_s;
    QTest::newRow("arriving") << QByteArray("POST") << u"/api/drive/rides/a%2Fb/arrive"_s;
    // The dots stand plain where the id belongs. A client that tidies paths would send
    // /api/drive/start instead, which is why `raw` is used.
    QTest::newRow("starting, as written") << QByteArray("POST") << u"/api/drive/rides/../start"_s;
    QTest::newRow("a lesson") << QByteArray("POST") << u"/api/learn/lessons/%2E%2E/check"_s;
    QTest::newRow("a lesson seen") << QByteArray("POST") << u"/api/learn/lessons/x%2F..%2Fy/seen"_s;
    // Ada is not staff, yet 400 is expected here and not 403: the id is judged before the person's
    // rights.
    QTest::newRow("a certificate") << QByteArray("POST") << u"/api/admin/learn/certificates/a%2Fb"_s;
    QTest::newRow("a certificate's page") << QByteArray("GET") << u"/cert/..%2Fx/pdf"_s;
    QTest::newRow("a video job") << QByteArray("GET") << u"/api/ai/video/..%2Fx"_s;
    // %5C is a backslash, refused like a slash.
    QTest::newRow("a reading job") << QByteArray("GET") << u"/api/ai/files/jobs/..%5Cx"_s;
    QTest::newRow("a poster") << QByteArray("GET") << u"/api/flow/a%2Fb/poster"_s;
    QTest::newRow("a business") << QByteArray("GET") << u"/api/business/..%2Fx/health"_s;
    QTest::newRow("a place") << QByteArray("GET") << u"/api/maps/places/a%2F.."_s;
    QTest::newRow("a counter sale") << QByteArray("GET") << u"/api/counter/sales/a%2Fb/status"_s;
    QTest::newRow("a business wallet") << QByteArray("GET") << u"/api/wallet/business/..%2Fusers/virtual-account"_s;
  }
  void idsWithPathCharactersAreRefused() {
    QFETCH(QByteArray, method);
    QFETCH(QString, path);
    // A valid token keeps a missing sign-in from being the reason for the refusal.
    const Account ada = signUp(u"ada"_s);
    const WireReply r = raw(method, path, ada.idToken);
    QCOMPARE(r.status, 400);
    QVERIFY2(r.json["message"].asString().endsWith(u'.'), qPrintable(r.json["message"].asString()));
  }

  // A number's local and international forms are one number to each limit that counts by it.
  void limitsKeyedOnAPhoneNumberCountOneNumber() {
    const auto reset = [&](const QString &number) {
      return http->post(u"/api/auth/password-reset/send"_s, kit::Map{{"identifier", number}, {"channel", "sms"}}).status;
    };
    // One request per number passes. No account has been made with this number, and the answer is
    // 200 all the same.
    QCOMPARE(reset(u"+234 807 700 0001"_s), 200);
    // The leading 0 of the local form stands for +234.
    QCOMPARE(reset(u"08077000001"_s), 429);
    // Here the local 0 is kept after the country code and has to be dropped for the number to
    // match.
    QCOMPARE(reset(u"+23408077000001"_s), 429);
    // Another number passes from the same client, so the refusals above came from the number's own
    // count.
    QCOMPARE(reset(u"+2348077000002"_s), 200);

    const auto apply = [&](const QString &number) {
      return http->post(u"/api/partners/apply"_s, kit::Map{{"name", "Ada Obi"}, {"phone", number}, {"type", "state"}, {"state", "Lagos"}})
          .status;
    };
    // Applications have their own count: this number was just refused a reset and still passes
    // here.
    QCOMPARE(apply(u"08077000001"_s), 200);
    QCOMPARE(apply(u"+2348077000001"_s), 429);
    QCOMPARE(apply(u"234 807 700 0001"_s), 429);

    // A phone account's sign-in address names its number: written with the local form, it is the same
    // account's count.
    const auto signIn = [&](const QString &digits) {
      return http->post(u"/v1/auth/signIn"_s, kit::Map{{"email", u"phone-"_s + digits + u'@' + cloud::local::Accounts::phoneAccountDomain()},
                                                        {"password", "guess"}})
          .code();
    };
    // Both wrong guesses must fail for some other reason than the limit. They use up the 2
    // attempts per account, so the third, in the local form, is refused.
    QVERIFY(signIn(u"2348077000001"_s) != u"too-many-requests"_s);
    QVERIFY(signIn(u"2348077000001"_s) != u"too-many-requests"_s);
    QCOMPARE(signIn(u"08077000001"_s), u"too-many-requests"_s);
  }
};

TALVIK_TEST(ServerLimitsTest)
#include "tst_server_limits.moc"
