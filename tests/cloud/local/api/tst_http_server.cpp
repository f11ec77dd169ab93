/*
 * Tests the HTTP server over real loopback sockets, from routing and sign-in to malformed input,
 * time-outs and file downloads. For each test, init() builds accounts and files on an in-memory
 * database, a router with the application's routes plus a few of its own, and a listening server;
 * cleanup() takes them down in reverse. RawClient writes raw bytes and cuts the replies out of the
 * stream itself, so a test can send broken, partial or pipelined requests. A test that needs other
 * limits calls startServer() again before it connects a client.
 */
#include "cloud/local/accounts/accounts.h"
#include "cloud/local/api/http_server.h"
#include "cloud/local/api/json_body.h"
#include "cloud/local/api/routes.h"
#include "cloud/local/files/files.h"
#include "support/test_main.h"

#include <QTcpSocket>
#include <QTest>

#include <qcoro/qcorotimer.h>
#include <sodium.h>
#include <sqlite3.h>
#include "support/wait.h"

using namespace cloud::local;
using namespace std::chrono_literals;

namespace {

struct RawResponse {
  int status = 0;
  QHash<QByteArray, QByteArray> headers;  // lower-case names
  QByteArray body;
  kit::Value json() const { return decodeJson(body); }
};

// A byte-exact client: what it sends is exactly what the server reads.
class RawClient {
 public:
  // Returns once connected or when the wait runs out. The outcome is not reported here, so a
  // failed connection shows up later as a missing response.
  explicit RawClient(quint16 port) {
    QObject::connect(&socket, &QTcpSocket::readyRead, [this] { got += socket.readAll(); });
    socket.connectToHost(QHostAddress::LocalHost, port);
    (void)talvik::test::waitUntil([this] { return socket.state() == QAbstractSocket::ConnectedState; });
  }
  void send(const QByteArray &bytes) {
    socket.write(bytes);
    socket.flush();
  }
  // One complete response, or nothing when none arrives in time.
  std::optional<RawResponse> response(int timeoutMs = talvik::test::patienceMs) {
    // Tries take() again as bytes arrive. Each call removes one response, so calling this
    // repeatedly yields pipelined answers in the order they came.
    std::optional<RawResponse> r;
    (void)talvik::test::waitUntil([&] { return (r = take()).has_value(); }, timeoutMs);
    return r;
  }
  bool waitClosed(int timeoutMs = talvik::test::patienceMs) {
    // Bytes received before the close stay in `got`, so response() can still return an answer
    // after the connection has ended.
    return talvik::test::waitUntil([this] { return socket.state() == QAbstractSocket::UnconnectedState; }, timeoutMs);
  }
  bool isOpen() const { return socket.state() == QAbstractSocket::ConnectedState; }

 private:
  QTcpSocket socket;
  QByteArray got;

  // Cuts one response off the front of `got`, or leaves `got` untouched while the head or body is
  // incomplete. With the blank line at index 40 and a length of 5, it needs 40 + 4 + 5 = 49 bytes
  // and removes exactly those, so the next response starts at index 0.
  std::optional<RawResponse> take() {
    const qsizetype end = got.indexOf("\r\n\r\n");
    if (end < 0) return std::nullopt;
    RawResponse r;
    // Splitting at '\n' leaves a '\r' at the end of the lines, which trimmed() removes below. The
    // status is the second word of the first line: "HTTP/1.1 404 Not Found" gives 404.
    const QList<QByteArray> lines = got.left(end).split('\n');
    r.status = lines[0].split(' ').value(1).toInt();
    for (qsizetype i = 1; i < lines.size(); ++i) {
      const qsizetype c = lines[i].indexOf(':');
      r.headers.insert(lines[i].left(c).trimmed().toLower(), lines[i].mid(c + 1).trimmed());
    }
    // Without a Content-Length header this is 0, and the response counts as complete with an empty
    // body.
    const qint64 length = r.headers.value("content-length").toLongLong();
    if (got.size() < end + 4 + length) return std::nullopt;
    r.body = got.mid(end + 4, length);
    got.remove(0, end + 4 + length);
    return r;
  }
};

// `extra` holds whole header lines, each with its own "\r\n", because the blank line that ends the
// head follows it directly.
QByteArray get(const QByteArray &target, const QByteArray &extra = {}) {
  return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + extra + "\r\n";
}

// Content-Length counts the bytes of `body`, so `extra` must not give a length of its own.
QByteArray post(const QByteArray &target, const QByteArray &body, const QByteArray &extra = {}) {
  return "POST " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\nContent-Length: " +
         QByteArray::number(body.size()) + "\r\n" + extra + "\r\n" + body;
}

}  // namespace

class HttpServerTest : public QObject {
  Q_OBJECT
  sqlite3 *db = nullptr;
  std::unique_ptr<Accounts> accounts;
  std::unique_ptr<Files> files;
  // Holds plain pointers to `accounts` and `files`, which stay owned by the test and must outlive
  // the server that uses them.
  ApiContext context;
  std::unique_ptr<Router> router;
  std::unique_ptr<HttpServer> server;
  // The /api/slow handlers begun and ended (the counters outlive every handler).
  std::shared_ptr<int> slowStarted, slowEnded;

  // Replaces any running server, so a client has to be created afterwards with the new port. Files
  // needs that port as well, because resolveUrl() builds local download addresses from it.
  void startServer(HttpServer::Options options = {}) {
    server = std::make_unique<HttpServer>(*router, options);
    QVERIFY(server->listen());
    files->setServerPort(server->port());
  }

 private slots:
  // Qt Test calls this before each test function and again for each data row, so no accounts,
  // files or connections carry over from one row to the next.
  void init() {
    sqlite3_open(":memory:", &db);
    Accounts::Options o;
    // The lowest hashing cost libsodium accepts keeps signUp() quick; these tests do not depend on
    // password strength.
    o.opsLimit = crypto_pwhash_OPSLIMIT_MIN;
    o.memLimit = crypto_pwhash_MEMLIMIT_MIN;
    accounts = std::make_unique<Accounts>(db, o);
    files = std::make_unique<Files>(db, QString());
    context = ApiContext{accounts.get(), files.get(), nullptr, {}, {}, {}, {}};
    router = std::make_unique<Router>();
    registerAllRoutes(*router, context);
    // Echoes what the router made of the request, so a test can compare decoded values with the
    // encoded ones it sent.
    router->add("GET", QStringLiteral("/api/things/{id}/parts/{part}"), Access::Public, [](const Request &r) {
      return Response::ofJson(kit::Map{{"id", r.param("id")}, {"part", r.param("part")},
                                       {"q", r.queryValue("q")}, {"path", r.path}});
    });
    router->add("POST", QStringLiteral("/api/echo"), Access::Public, [](const Request &r) {
      return Response::ofJson(kit::Map{{"json", r.json}, {"size", qint64(r.body.size())}});
    });
    router->add("GET", QStringLiteral("/api/me"), Access::SignedIn,
                [](const Request &r) { return Response::ofJson(kit::Map{{"uid", r.uid}}); });
    slowStarted = std::make_shared<int>(0);
    slowEnded = std::make_shared<int>(0);
    // The request is taken by value, so the coroutine keeps its own copy across the wait; a
    // reference could dangle by the time it resumes.
    router->add("GET", QStringLiteral("/api/slow"), Access::Public, [started = slowStarted, ended = slowEnded](Request) -> kit::Task<Response> {
      std::shared_ptr<int> endings = ended;  // the captures may be gone after the wait
      ++*started;
      auto sleeping = QCoro::sleepFor(150ms);
      co_await sleeping;
      ++*endings;
      co_return Response::ofBytes("late", "text/plain");
    });
    // Two ways for a handler to fail: an ordinary exception must become a 500 that does not reveal
    // its text, while an HttpError chooses its own status, here 409.
    router->add("GET", QStringLiteral("/api/fails"), Access::Public,
                [](const Request &) -> Response { throw std::runtime_error("secret detail"); });
    router->add("GET", QStringLiteral("/api/conflict"), Access::Public,
                [](const Request &) -> Response { throw HttpError(409, QStringLiteral("Already taken")); });
    startServer();
  }
  // Reverse order of construction: the server refers to the router, the context points at files
  // and accounts, and both of those work on `db`, which therefore closes last.
  void cleanup() {
    server.reset();
    router.reset();
    files.reset();
    accounts.reset();
    sqlite3_close(db);
  }

  void routesDecodeParamsAndQuery() {
    RawClient c(server->port());
    // The query has to be split before it is decoded. In "q=x%26y+z&other=1" the encoded "&"
    // belongs to the value and the plain one ends it, giving "x&y z"; decoding first would cut q
    // down to "x".
    c.send(get("/api/things/a%20b/parts/%C3%A9t%C3%A9?q=x%26y+z&other=1"));
    auto r = c.response();
    QVERIFY(r);
    QCOMPARE(r->status, 200);
    QVERIFY(r->headers.value("content-type").startsWith("application/json"));
    const kit::Value j = r->json();
    QCOMPARE(j["id"].asString(), QStringLiteral("a b"));
    QCOMPARE(j["part"].asString(), QStringLiteral("été"));
    QCOMPARE(j["q"].asString(), QStringLiteral("x&y z"));
    // The same connection serves the next request (keep-alive), and pipelined ones in order.
    c.send(get("/api/things/1/parts/2") + get("/nowhere") + post("/api/echo", "[1,2.5]"));
    // Initialised left to right, so a, b and d take the answers in the order of the requests. The
    // 404 in the middle must not close the connection, or d would stay empty.
    auto a = c.response(), b = c.response(), d = c.response();
    QVERIFY(a && b && d);
    QCOMPARE(a->json()["id"].asString(), QStringLiteral("1"));
    QCOMPARE(b->status, 404);
    // A whole number and a fraction keep their separate types through decoding in the server and
    // encoding back.
    QCOMPARE(d->json()["json"].at(0).type(), kit::Value::Type::Int);
    QCOMPARE(d->json()["json"].at(1).type(), kit::Value::Type::Double);
    // An encoded slash would make one id two segments of a path: no route is given such an id.
    c.send(get("/api/things/a%2Fb/parts/2"));
    auto slashed = c.response();
    QVERIFY(slashed);
    QCOMPARE(slashed->status, 400);
    QVERIFY(!slashed->json()["message"].asString().isEmpty());
  }

  void statusesForWrongRequests_data() {
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<int>("status");
    QTest::newRow("unknown route") << get("/api/unknown") << 404;
    // The route exists for GET only. Without a token the answer is still 405 and not 401, so the
    // method is settled before sign-in.
    QTest::newRow("wrong method") << post("/api/me", "{}") << 405;
    QTest::newRow("bad json") << post("/api/echo", "{\"a\": ") << 400;
    QTest::newRow("no token") << get("/api/me") << 401;
    QTest::newRow("bad token") << get("/api/me", "Authorization: Bearer abc.def.ghi\r\n") << 401;
    QTest::newRow("not bearer") << get("/api/me", "Authorization: Basic Zm9vOmJhcg==\r\n") << 401;
    QTest::newRow("handler throws") << get("/api/fails") << 500;
    QTest::newRow("handler http error") << get("/api/conflict") << 409;
  }
  void statusesForWrongRequests() {
    QFETCH(QByteArray, request);
    QFETCH(int, status);
    RawClient c(server->port());
    c.send(request);
    auto r = c.response();
    QVERIFY(r);
    QCOMPARE(r->status, status);
    // Each refusal carries a readable message in JSON, whether it came from the router, the token
    // check or a handler.
    QVERIFY(!r->json()["message"].asString().isEmpty());
    QVERIFY(!r->json()["message"].asString().contains("secret detail"));
  }

  void signedInRoutesSeeTheVerifiedUid() {
    const auto s = accounts->signUp(QStringLiteral("amy@example.com"), QStringLiteral("password1"));
    RawClient c(server->port());
    c.send(get("/api/me", "Authorization: Bearer " + s.idToken.toLatin1() + "\r\n"));
    auto r = c.response();
    QVERIFY(r);
    QCOMPARE(r->status, 200);
    QCOMPARE(r->json()["uid"].asString(), s.user.uid);
    // The token itself does not change, yet it stops working on the next request over the same
    // connection: the account's state is checked per request, not only when the token is issued.
    accounts->setDisabled(s.user.uid, true);
    c.send(get("/api/me", "Authorization: Bearer " + s.idToken.toLatin1() + "\r\n"));
    r = c.response();
    QVERIFY(r);
    QCOMPARE(r->status, 401);
    QCOMPARE(r->json()["code"].asString(), QStringLiteral("user-disabled"));
  }

  void oversizedBodyIsRefusedBeforeItIsSent() {
    HttpServer::Options o;
    o.maxBodyBytes = 1024;
    startServer(o);
    RawClient c(server->port());
    // Only the head is sent: the answer must not wait for the announced 40 MB.
    c.send("POST /api/echo HTTP/1.1\r\nContent-Type: application/json\r\nContent-Length: 41943040\r\n\r\n");
    auto r = c.response();
    QVERIFY(r);
    QCOMPARE(r->status, 413);
    QVERIFY(c.waitClosed());
    // At the limit is fine.
    RawClient ok(server->port());
    // 1022 letters and two quotes make exactly 1024 bytes, the limit itself, which must still be
    // accepted.
    ok.send(post("/api/echo", "\"" + QByteArray(1022, 'a') + "\""));
    r = ok.response();
    QVERIFY(r);
    QCOMPARE(r->json()["size"].asInt(), qint64(1024));
  }

  void malformedInputNeverBreaksTheServer_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("status");  // 0: only closing is expected
    QTest::newRow("garbage") << QByteArray("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03\r\n\r\n", 17) << 400;
    QTest::newRow("no version") << QByteArray("GET /\r\n\r\n") << 400;
    QTest::newRow("http2 preface") << QByteArray("PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n") << 400;
    QTest::newRow("absolute target") << QByteArray("GET http://x/ HTTP/1.1\r\n\r\n") << 400;
    QTest::newRow("header without colon") << QByteArray("GET / HTTP/1.1\r\nHost 1\r\n\r\n") << 400;
    QTest::newRow("folded header") << QByteArray("GET / HTTP/1.1\r\nA: b\r\n c\r\n\r\n") << 400;
    QTest::newRow("negative length") << QByteArray("POST /api/echo HTTP/1.1\r\nContent-Length: -5\r\n\r\n") << 400;
    // The two lengths disagree about where the body ends, so the request is refused rather than
    // one of them picked.
    QTest::newRow("two lengths") << QByteArray("POST /api/echo HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nab") << 400;
    // Chunked bodies are not accepted; 411 tells the client to send a Content-Length instead.
    QTest::newRow("chunked") << QByteArray("POST /api/echo HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n") << 411;
    QTest::newRow("huge header") << QByteArray("GET / HTTP/1.1\r\nX: " + QByteArray(100 * 1024, 'x') + "\r\n\r\n") << 431;
    // Unlike the row above, the blank line never comes, so the server has to refuse by size while
    // the head is still incomplete.
    QTest::newRow("endless header") << QByteArray("GET / HTTP/1.1\r\nX: " + QByteArray(100 * 1024, 'x')) << 431;
    QTest::newRow("nul bytes") << QByteArray(64, '\0') + "\r\n\r\n" << 400;
  }
  void malformedInputNeverBreaksTheServer() {
    QFETCH(QByteArray, bytes);
    QFETCH(int, status);
    {
      RawClient c(server->port());
      c.send(bytes);
      auto r = c.response();
      QVERIFY(r);
      QCOMPARE(r->status, status);
      QVERIFY(c.waitClosed());
    }
    // A new connection shows that the bad input cost only the client that sent it.
    RawClient after(server->port());
    after.send(get("/api/things/1/parts/2"));
    auto r = after.response();
    QVERIFY(r);
    QCOMPARE(r->status, 200);
  }

  void slowPartialRequestsAreDroppedOnTimeout() {
    HttpServer::Options o;
    o.requestTimeoutMs = 400;
    o.idleTimeoutMs = 400;
    startServer(o);
    RawClient slow(server->port());
    // The request line is complete but the head is not; each "X" sent below only lengthens an
    // unfinished header line. The time-out therefore has to run from the start of the request,
    // since one restarted by each byte would never expire at 100 ms a byte against 400 ms.
    slow.send("GET /api/things/1/parts/2 HTTP/1.1\r\n");
    // A byte now and then must not keep the request alive past its time-out: the server ends it while
    // a client that trickles for 30 times that long is still sending.
    constexpr int trickles = 120;
    int sent = 0;
    for (; sent < trickles && slow.isOpen(); ++sent) {
      QTest::qWait(100);  // the slow client's pace, in real time as the server's time-out runs
      slow.send("X");
    }
    // 120 sends at 100 ms take about 12 seconds, so reaching the full count means the server never
    // hung up.
    QVERIFY2(sent < trickles, "the trickle kept the request alive");
    auto r = slow.response();
    QVERIFY(r);
    QCOMPARE(r->status, 408);
    QVERIFY(slow.waitClosed());

    // An idle connection that never sends is closed quietly.
    RawClient idle(server->port());
    QVERIFY(idle.waitClosed());
    // Polled, because the server may drop a connection from its count a little after the client
    // sees it close.
    TRY_COMPARE(server->openConnections(), 0);
  }

  void coroutineHandlersAndClientsThatLeaveEarly() {
    {
      RawClient gone(server->port());
      gone.send(get("/api/slow"));
      // Makes sure the handler has begun before the client goes; otherwise the connection could
      // close before the request was routed, and the case would not be tested.
      TRY_COMPARE(*slowStarted, 1);
    }  // closed while the handler waits
    RawClient c(server->port());
    c.send(get("/api/slow"));
    auto r = c.response();
    QVERIFY(r);
    QCOMPARE(r->body, QByteArray("late"));
    QCOMPARE(r->headers.value("content-type"), QByteArray("text/plain"));
    TRY_COMPARE(*slowEnded, 2);  // the first handler finishes after its client left
    // Lets work still queued by the finished handlers run while the server and router exist, as
    // cleanup() destroys both next.
    talvik::test::runQueuedWork();
  }

  void downloadsNeedTheirToken() {
    FileMetadata meta;
    meta.contentType = QStringLiteral("image/jpeg");
    meta.cacheControl = QStringLiteral("max-age=60");
    files->put(QStringLiteral("chats/abc/photo 1.jpg"), QByteArray("\xff\xd8 jpeg bytes"), meta);
    const QString url = files->downloadUrl(QStringLiteral("chats/abc/photo 1.jpg"));
    const QUrl served = files->resolveUrl(QUrl(url));
    QVERIFY(served.toString(QUrl::FullyEncoded)
                .startsWith(QStringLiteral("http://127.0.0.1:%1/v0/b/talvik-local/o/chats%2Fabc%2Fphoto%201.jpg?alt=media&token=")
                                .arg(server->port())));
    // Leaves only the path and query, still percent-encoded, which is the form a request line
    // needs.
    const QByteArray target = served.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority);
    // The token is the last query parameter, so the text after the last "=" is the token alone.
    const QByteArray token = QUrl(url).query().section('=', -1).toLatin1();

    RawClient c(server->port());
    c.send(get(target));
    auto r = c.response();
    QVERIFY(r);
    QCOMPARE(r->status, 200);
    QCOMPARE(r->body, QByteArray("\xff\xd8 jpeg bytes"));
    QCOMPARE(r->headers.value("content-type"), QByteArray("image/jpeg"));
    QCOMPARE(r->headers.value("cache-control"), QByteArray("max-age=60"));

    // A wrong token and a missing one both give 403. The two requests after them carry the valid
    // token, so their 404 comes from the unknown object or bucket and not from the token.
    c.send(get("/v0/b/talvik-local/o/chats%2Fabc%2Fphoto%201.jpg?alt=media&token=wrong"));
    QCOMPARE(c.response()->status, 403);
    c.send(get("/v0/b/talvik-local/o/chats%2Fabc%2Fphoto%201.jpg?alt=media"));
    QCOMPARE(c.response()->status, 403);
    c.send(get("/v0/b/talvik-local/o/chats%2Fabc%2Fmissing.jpg?alt=media&token=" + token));
    QCOMPARE(c.response()->status, 404);
    c.send(get("/v0/b/other-bucket/o/chats%2Fabc%2Fphoto%201.jpg?alt=media&token=" + token));
    QCOMPARE(c.response()->status, 404);
    // Unencoded slashes reach the same object.
    c.send(get("/v0/b/talvik-local/o/chats/abc/photo%201.jpg?alt=media&token=" + token));
    QCOMPARE(c.response()->status, 200);
  }
};

TALVIK_TEST(HttpServerTest)
#include "tst_http_server.moc"
