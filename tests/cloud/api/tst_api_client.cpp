/*
 * Runs ApiClient against a scripted HTTP server on the local machine and checks both ends of a
 * call: the reply the client hands back and the request the server recorded. Qt Test calls init()
 * before each test and cleanup() after it, so no script or recorded request passes from one test
 * to the next. A test first scripts the reply for a method and path, then awaits the call, then
 * reads what arrived. The two timeout tests work with two clocks: the server holds its reply back
 * in real time while the app's clock is moved by hand.
 */
#include "cloud/api_client.h"
#include "kit/clock.h"
#include "support/scripted_http_server.h"
#include "support/test_main.h"

#include <QFile>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include "support/wait.h"

using namespace cloud;
using namespace std::chrono_literals;
using talvik::test::ScriptedHttpServer;
using talvik::test::ScriptedReply;

namespace {
// The string is taken by value so that the coroutine frame owns it; a reference to the caller's
// temporary could dangle once the coroutine is suspended.
kit::Task<QString> tokenTask(QString t) { co_return t; }

QString apiErrorCode(kit::Task<ApiReply> task) {
  try {
    kit::test::await(std::move(task));
  } catch (const ApiError &e) {
    return e.code();
  }
  return QStringLiteral("<none>");
}
}  // namespace

class ApiClientTest : public QObject {
  Q_OBJECT
  std::unique_ptr<ScriptedHttpServer> server;
  // Declared after the server, so it is also destroyed first, the same order cleanup() follows.
  std::unique_ptr<ApiClient> client;

 private slots:
  void init() {
    server = std::make_unique<ScriptedHttpServer>();
    // The prefix belongs to the base address, so a call to /pdf arrives as /api/pdf and is
    // scripted under that path.
    client = std::make_unique<ApiClient>(server->baseUrl() + QStringLiteral("/api"));
    client->setTokenProvider([] { return tokenTask(QStringLiteral("id-token-1")); });
  }
  void cleanup() {
    client.reset();
    server.reset();
  }

  void sendsJsonWithTokenAndEncodedPath() {
    // The script is keyed by the decoded path, where the slash inside the second segment looks
    // like a separator. Only rawPath below can tell the two apart.
    server->reply("POST", QStringLiteral("/api/users/a/b é/posts"),
                  ScriptedReply::ofJson(kit::Map{{"status", true}, {"data", kit::Map{{"n", 5}, {"x", 5.0}}}}));
    ApiCallOptions o;
    // An unescaped & would start a new pair, and a bare + can be read back as a space.
    o.query = {{"q", "x&y=z +1"}, {"lang", "fr"}};
    const ApiReply r = kit::test::await(client->call(
        "POST", ApiClient::path({"users", "a/b é", "posts"}), kit::Map{{"amountKobo", 1500}, {"note", "hé"}}, o));
    QCOMPARE(r.status, 200);
    QCOMPARE(r.body["status"].asBool(), true);
    // 5 and 5.0 are equal as numbers but must keep their own types on the way through JSON.
    QCOMPARE(r.body["data"]["n"].type(), kit::Value::Type::Int);
    QCOMPARE(r.body["data"]["x"].type(), kit::Value::Type::Double);

    const auto req = server->last();
    QCOMPARE(req.rawPath, QByteArray("/api/users/a%2Fb%20%C3%A9/posts"));  // the slash stays in its segment
    QCOMPARE(req.queryValue("q"), QStringLiteral("x&y=z +1"));
    QCOMPARE(req.queryValue("lang"), QStringLiteral("fr"));
    QCOMPARE(req.header("authorization"), QByteArray("Bearer id-token-1"));
    QCOMPARE(req.header("content-type"), QByteArray("application/json"));
    QCOMPARE(req.json()["amountKobo"].asInt(), qint64(1500));
    QCOMPARE(req.json()["note"].asString(), QStringLiteral("hé"));
  }

  void tokenRulesAndStatuses() {
    server->reply("GET", QStringLiteral("/api/plans"), ScriptedReply::ofJson(kit::Map{{"message", "Nope"}}, 422));
    ApiCallOptions open;
    open.withToken = false;
    // The base ends in a slash and the path begins with one; the call must still arrive as
    // /api/plans, the path scripted above.
    ApiClient signedOut(server->baseUrl() + QStringLiteral("/api/"));
    const ApiReply r = kit::test::await(signedOut.get(QStringLiteral("/plans"), open));
    QCOMPARE(r.status, 422);  // any status is a reply; judging it is the caller's
    QCOMPARE(r.body["message"].asString(), QStringLiteral("Nope"));
    QVERIFY(server->last().header("authorization").isEmpty());

    // Without a signed-in user a call that needs the token fails before anything is sent.
    server->clear();
    QCOMPARE(apiErrorCode(signedOut.get(QStringLiteral("/plans"))), QStringLiteral("unauthenticated"));
    // A provider that gives an empty token counts as signed out, just like having no provider.
    signedOut.setTokenProvider([] { return tokenTask(QString()); });
    QCOMPARE(apiErrorCode(signedOut.get(QStringLiteral("/plans"))), QStringLiteral("unauthenticated"));
    // Stands for both refused calls above: neither reached the server.
    QVERIFY(server->requests().empty());
    // A client made without a base address has nowhere to send. The options ask for no token, so
    // the missing token cannot be what fails here.
    QCOMPARE(apiErrorCode(ApiClient().get(QStringLiteral("/plans"), open)), QStringLiteral("invalid-argument"));
  }

  void nonJsonRepliesStayRaw() {
    server->reply("GET", QStringLiteral("/api/pdf"), ScriptedReply::ofBytes("%PDF-1.7 bytes", "application/pdf"));
    // The type promises JSON but the bytes do not parse. That is no error for the client: the
    // caller still gets the status and the bytes, with a null body.
    server->reply("GET", QStringLiteral("/api/broken"), ScriptedReply::ofBytes("{not json", "application/json", 502));
    server->reply("GET", QStringLiteral("/api/empty"), ScriptedReply::ofBytes({}, {}, 200));
    ApiReply r = kit::test::await(client->get(QStringLiteral("/pdf")));
    QCOMPARE(r.raw, QByteArray("%PDF-1.7 bytes"));
    QVERIFY(r.body.isNull());
    QCOMPARE(r.header("Content-Type"), QByteArray("application/pdf"));
    r = kit::test::await(client->get(QStringLiteral("/broken")));
    QCOMPARE(r.status, 502);
    QVERIFY(r.body.isNull());
    QCOMPARE(r.raw, QByteArray("{not json"));
    r = kit::test::await(client->get(QStringLiteral("/empty")));
    QCOMPARE(r.status, 200);
    QVERIFY(r.raw.isEmpty());
  }

  void timeoutAbortsTheCall() {
    kit::FakeClock clock;
    // Real time: the reply is still out when the app's clock runs out.
    server->reply("POST", QStringLiteral("/api/slow"), ScriptedReply::ofJson(kit::Map{}).after(2s));
    ApiCallOptions o;
    o.timeout = 200ms;
    QString error;
    // The lambda has to be a named local: its coroutine reaches the captures through the lambda
    // object, so a temporary would be gone when the coroutine resumes.
    auto call = [&]() -> kit::Task<void> {
      try {
        auto task = client->post(QStringLiteral("/slow"), kit::Map{}, o);
        co_await task;
        error = QStringLiteral("<a reply>");
      } catch (const kit::TimeoutError &e) {
        error = QString::fromUtf8(e.what());
      }
    };
    auto running = call();
    // Waits until the request is out before moving the clock, so that what gets aborted is a call
    // already on its way.
    TRY_COMPARE(int(server->requests().size()), 1);
    clock.advance(200ms);
    TRY_VERIFY(!error.isEmpty());
    QVERIFY2(error.contains(QStringLiteral("timeout")), qPrintable(error));
    QCOMPARE(server->answered(), 0);  // given up on, not answered late
    // The client is still usable afterwards.
    server->reply("GET", QStringLiteral("/api/ok"), ScriptedReply::ofJson(kit::Map{{"ok", true}}));
    QCOMPARE(kit::test::await(client->get(QStringLiteral("/ok"))).body["ok"].asBool(), true);
  }

  void timeoutFollowsTheAppClock() {
    kit::FakeClock clock;
    server->reply("POST", QStringLiteral("/api/slow"), ScriptedReply::ofJson(kit::Map{}).after(2s));  // real time: the reply is still out when the app clock runs out
    ApiCallOptions o;
    o.timeout = 30s;
    QString outcome;
    auto call = [&]() -> kit::Task<void> {
      try {
        auto task = client->post(QStringLiteral("/slow"), kit::Map{}, o);
        co_await std::move(task);
        outcome = QStringLiteral("reply");
      } catch (const kit::TimeoutError &) {
        outcome = QStringLiteral("timeout");
      }
    };
    auto running = call();
    TRY_COMPARE(int(server->requests().size()), 1);  // no time passes on the app's clock meanwhile
    clock.advance(29s);
    // Runs whatever the 29 seconds may have released, so the empty outcome means no timeout and
    // not merely one still queued.
    talvik::test::runQueuedWork();
    QVERIFY(outcome.isEmpty());
    // 29 s and 1 s make exactly the 30 s limit, and reaching it is enough.
    clock.advance(1s);
    TRY_COMPARE(outcome, QStringLiteral("timeout"));
  }

  void networkFailureIsAnApiError() {
    // Listening and closing again yields a port number that was free a moment ago, so the
    // connection is refused.
    QTcpServer closed;
    QVERIFY(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    ApiClient c(QStringLiteral("http://127.0.0.1:%1/api").arg(port));
    ApiCallOptions o;
    // This client has no token provider; with the token asked for, the call would end as
    // unauthenticated before it touched the network.
    o.withToken = false;
    QCOMPARE(apiErrorCode(c.get(QStringLiteral("/x"), o)), QStringLiteral("network"));
  }

  void bytesAndStreamedDownloads() {
    QByteArray big(3 * 1024 * 1024, '\0');
    // The pattern repeats every 251 bytes, which is out of step with blocks sized by powers of
    // two, so a lost or swapped block changes the content.
    for (int i = 0; i < big.size(); ++i) big[i] = char(i * 31 % 251);
    server->reply("GET", QStringLiteral("/media/big.bin"), ScriptedReply::ofBytes(big));
    server->reply("GET", QStringLiteral("/media/gone"), ScriptedReply::ofJson(kit::Map{{"message", "Gone"}}, 404));
    const QString url = server->baseUrl() + QStringLiteral("/media/big.bin");

    ApiReply r = kit::test::await(client->getBytes(url));
    QCOMPARE(r.status, 200);
    QCOMPARE(r.raw, big);
    // The client has a token provider, yet a fetch by full address carries no token.
    QVERIFY(server->last().header("authorization").isEmpty());

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("big.bin"));
    std::vector<std::pair<qint64, qint64>> steps;
    r = kit::test::await(client->download(url, file, [&](qint64 got, qint64 total) { steps.emplace_back(got, total); }));
    QCOMPARE(r.status, 200);
    // The bytes went to the file, so the reply does not hold them a second time.
    QVERIFY(r.raw.isEmpty());
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), big);
    QVERIFY(!steps.empty());
    // The last step reports the whole size as both received and total, here 3145728 of 3145728.
    QCOMPARE(steps.back(), std::make_pair(qint64(big.size()), qint64(big.size())));
    for (size_t i = 1; i < steps.size(); ++i) QVERIFY(steps[i].first >= steps[i - 1].first);

    // A failed download leaves an existing file alone and gives the error body.
    const QString kept = dir.filePath(QStringLiteral("kept.bin"));
    QFile k(kept);
    QVERIFY(k.open(QIODevice::WriteOnly));
    k.write("old");
    k.close();
    r = kit::test::await(client->download(server->baseUrl() + QStringLiteral("/media/gone"), kept));
    QCOMPARE(r.status, 404);
    QCOMPARE(r.body["message"].asString(), QStringLiteral("Gone"));
    QVERIFY(k.open(QIODevice::ReadOnly));
    QCOMPARE(k.readAll(), QByteArray("old"));
  }
};

TALVIK_TEST(ApiClientTest)
#include "tst_api_client.moc"
