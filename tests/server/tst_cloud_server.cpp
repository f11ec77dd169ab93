/*
 * Drives a CloudServer inside the test process over loopback connections: JSON posts through
 * WireClient, live listens through WireListener, and raw sockets where a client has to misbehave.
 * init gives each test a fresh folder with a server on it; a test that needs other limits resets
 * the server and calls startServer again on the same folder. A listen follows a fixed order: auth,
 * answered by authOk, then listen, answered by a change if there are documents, and then synced.
 * As the server shares the process, tests can also reach its store, its access rules and its count
 * of live connections directly.
 */
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QTest>

#include <cmath>
#include <sodium.h>

#include "cloud/firestore/field_value.h"
#include "kit/clock.h"
#include "server/cloud_server.h"
#include "cloud/remote/wire_codec.h"
#include "support/test_main.h"
#include "support/wait.h"
#include "tests/server/server_client.h"

using namespace talvik::test;
using cloud::server::CloudServer;
namespace wire = cloud::wire;

namespace {

// The base that tests start from: they copy it, change single limits and pass it to startServer.
CloudServer::Options serverOptions(const QString &folder) {
  CloudServer::Options o;
  o.folder = folder;
  // The lowest costs libsodium accepts for password hashing, since nearly every test signs
  // somebody up. usernameGuessesSentTogetherAllCount raises them again because it needs slow
  // hashes.
  o.accounts.opsLimit = crypto_pwhash_OPSLIMIT_MIN;
  o.accounts.memLimit = crypto_pwhash_MEMLIMIT_MIN;
  o.ioThreads = 3;  // several, whatever the machine's cores
  return o;
}

// What a sign-up hands back. signUp returns one even after a failure, with just a warning, so the
// trouble then shows at the first check that uses the token.
struct Person {
  QString uid, idToken, refreshToken;
};

// Encodes a write for commit without sending it, so that several can go into one list.
kit::Map setWrite(const QString &path, const kit::Map &data) {
  return wire::encodeWrite(cloud::Write::set(path, data));
}

// Joins the paths in the order received, so a single comparison with "scratch/a,scratch/b" checks
// both which documents came and how they were sorted.
QString listOfPaths(const kit::Value &docs) {
  QStringList paths;
  for (const kit::Value &d : docs.asList()) paths << d["path"].asString();
  return paths.join(u',');
}

}  // namespace

// The three fields belong together: the server works on the folder in dir, and http points at the
// server. Tests replace the server in the middle of a run, and the client is then pointed at the
// new one.
class CloudServerTest : public QObject {
  Q_OBJECT

  std::unique_ptr<QTemporaryDir> dir;
  // Declared after dir and so destroyed before it, the same order that cleanup keeps.
  std::unique_ptr<CloudServer> server;
  std::unique_ptr<WireClient> http;

  // The options are taken by value, so a test can start twice from the same o. The new server is
  // built before the old one would be replaced, so a caller has to reset server first, or two of
  // them would hold the same folder.
  void startServer(CloudServer::Options o) {
    server = std::make_unique<CloudServer>(std::move(o));
    server->start();
    // Test documents live in a collection of their own that signed-in people may use.
    server->cloud().store().rules().allow(QStringLiteral("scratch/{id}"), [](const cloud::local::AccessRequest &r) { return !r.uid.isEmpty(); });
    // After a restart the existing client is kept and given the new address, so references to it
    // and its settings stay good.
    if (http)
      http->setBase(server->baseUrl());
    else
      http = std::make_unique<WireClient>(server->baseUrl());
  }
  // Takes the plain options again: limits that a test set for itself do not survive this restart.
  void restartServer() {
    server.reset();
    startServer(serverOptions(dir->path()));
  }

  Person signUp(const QString &name) {
    const WireReply r = http->post(QStringLiteral("/v1/auth/signUp"),
                                   kit::Map{{"email", name + QStringLiteral("@example.com")}, {"password", "correct horse 9"}});
    if (r.status != 200) qWarning() << "sign-up failed" << r.status << r.json.debugString();
    return Person{r.json["user"]["uid"].asString(), r.json["idToken"].asString(), r.json["refreshToken"].asString()};
  }

  // All the writes go in one request and take effect together or not at all, which
  // transactionConflict relies on.
  WireReply commit(const kit::List &writes, const QString &token) {
    return http->post(QStringLiteral("/v1/documents/commit"), kit::Map{{"writes", writes}}, token);
  }
  WireReply get(const QString &path, const QString &token) {
    return http->post(QStringLiteral("/v1/documents/get"), kit::Map{{"path", path}}, token);
  }

  // A listener signed in as `p`, following the scratch collection ordered by "n".
  static kit::Map scratchQuery() {
    // The false in orderBy sorts upwards, so n alone decides the order that the listen tests
    // expect.
    cloud::QuerySpec q;
    q.collectionPath = QStringLiteral("scratch");
    q.orderBy.push_back({QStringLiteral("n"), false});
    return wire::encodeQuery(q);
  }

 private slots:
  // QTest calls init before each test function and before each row of a data-driven one, so every
  // row gets an empty folder too.
  void init() {
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
    startServer(serverOptions(dir->path()));
  }
  // Runs after each test, also after a failed one. The server goes first and the folder last,
  // because the server still has files open in it.
  void cleanup() {
    server.reset();
    http.reset();
    dir.reset();
  }

  // Every value type keeps its type on the wire: ints stay ints (all 64 bits), whole doubles stay
  // doubles, and maps that look like tags stay maps.
  void valuesKeepTheirTypes() {
    // Each entry is one that plain JSON could blur. 9007199254740993 is 2^53 + 1, the first whole
    // number a double cannot hold: it would come back ending in 992. 2.0 could turn into an int,
    // and the lookalike map has the very shape of the int tag.
    const kit::Map data{{"none", nullptr},
                        {"yes", true},
                        {"big", qint64(9007199254740993LL)},
                        {"negative", qint64(-42)},
                        {"whole", 2.0},
                        {"fraction", 0.1},
                        {"infinite", -HUGE_VAL},
                        {"text", QStringLiteral("Ẹ ku àárọ̀ 😀")},
                        {"raw", kit::Value::bytes(QByteArray("\x00\xff\x10", 3))},
                        {"when", kit::Timestamp{1700000000, 123456789}},
                        {"where", kit::GeoPoint{6.5244, 3.3792}},
                        {"ref", kit::DocRef{QStringLiteral("users/abc")}},
                        {"list", kit::List{qint64(1), 1.5, QStringLiteral("x"), kit::List{}}},
                        {"lookalike", kit::Map{{"$int", QStringLiteral("7")}}},
                        {"nested", kit::Map{{"a", kit::Map{{"b", qint64(3)}}}}}};
    // Tags the values, goes through real JSON text and back, and takes the tags off, all without
    // the server. A failure here lies in the codec or the JSON code, not in the store.
    const kit::Value decoded = wire::decodeValue(kit::json::decode(kit::json::encode(wire::encodeValue(data))));
    QCOMPARE(decoded.toMap().size(), data.size());
    // Types are compared on their own, so that a 2 in place of 2.0 is caught even if the two
    // should count as equal.
    for (const auto &e : data) {
      const kit::Value &got = decoded[e.key];
      QVERIFY2(got.type() == e.value.type(), qPrintable(e.key));
      QVERIFY2(got == e.value || (e.key == u"infinite" && std::isinf(got.toDouble())), qPrintable(e.key));
    }
    QVERIFY(decoded["lookalike"].isMap() && decoded["lookalike"]["$int"].isString());
    // NaN is tried apart from the rest because it is not equal to itself, so the comparison in the
    // loop could never pass for it.
    const kit::Value nan = wire::decodeValue(kit::json::decode(kit::json::encode(wire::encodeValue(std::nan("")))));
    QVERIFY(nan.isDouble() && std::isnan(nan.toDouble()));

    // Through the server: the stored document reads back exactly, sentinels resolved on the server.
    const Person ada = signUp(QStringLiteral("ada"));
    QVERIFY(!ada.uid.isEmpty());
    // A copy takes the sentinel, so data stays as it was and can be compared with the stored
    // document.
    kit::Map withSentinels = data;
    withSentinels.insert("at", cloud::FieldValue::serverTimestamp());
    WireReply r = commit({setWrite(QStringLiteral("scratch/all"), withSentinels)}, ada.idToken);
    QCOMPARE(r.status, 200);
    // The update names three fields. Counting big up from ...993 must give ...994; arithmetic in
    // doubles would round it back to ...992.
    r = commit({wire::encodeWrite(cloud::Write::update(QStringLiteral("scratch/all"),
                                                       kit::Map{{"big", cloud::FieldValue::increment(qint64(1))},
                                                                {"list", cloud::FieldValue::arrayUnion({QStringLiteral("y")})},
                                                                {"none", cloud::FieldValue::deleteField()}}))},
               ada.idToken);
    QCOMPARE(r.status, 200);
    r = get(QStringLiteral("scratch/all"), ada.idToken);
    QCOMPARE(r.status, 200);
    const cloud::Document doc = wire::decodeDocument(r.json["document"]);
    QCOMPARE(doc.data["big"].type(), kit::Value::Type::Int);
    QCOMPARE(doc.data["big"].toInt(), qint64(9007199254740994LL));
    QCOMPARE(doc.data["whole"].type(), kit::Value::Type::Double);
    QVERIFY(!doc.data.contains(QStringLiteral("none")));
    // The list had four elements and the union adds "y", which was not among them.
    QCOMPARE(doc.data["list"].asList().size(), size_t(5));
    QVERIFY(doc.data["at"].isTimestamp());
    // The timestamp was filled in by the commit that created the document, so it equals
    // createTime. The update that followed must not move it.
    QCOMPARE(doc.data["at"].toTimestamp(), doc.createTime);
    // None of these fields was named in the update, so each has to come back with its value and
    // type unchanged.
    for (const char *key : {"raw", "when", "where", "ref", "lookalike", "nested", "text", "negative", "fraction"})
      QVERIFY2(doc.data[key] == data[key] && doc.data[key].type() == data[key].type(), key);

    // A missing document is an answer, not an error.
    r = get(QStringLiteral("scratch/none"), ada.idToken);
    QCOMPARE(r.status, 200);
    QVERIFY(r.json["document"].isNull());
  }

  void queriesAndCounts() {
    const Person ada = signUp(QStringLiteral("ada"));
    kit::List writes;
    for (int i = 0; i < 6; ++i)
      writes.push_back(setWrite(QStringLiteral("scratch/d%1").arg(i), kit::Map{{"n", i}, {"even", i % 2 == 0}}));
    QCOMPARE(commit(writes, ada.idToken).status, 200);
    cloud::QuerySpec q;
    q.collectionPath = QStringLiteral("scratch");
    // Of n = 0 to 5 the even ones are 0, 2 and 4. Sorted downwards, which is what true stands for
    // in orderBy, and cut to two, that gives d4 and d2.
    q.filters.push_back(cloud::Filter::where(QStringLiteral("even"), cloud::FilterOp::Equal, true));
    q.orderBy.push_back({QStringLiteral("n"), true});
    q.limit = 2;
    WireReply r = http->post(QStringLiteral("/v1/documents/query"), kit::Map{{"query", wire::encodeQuery(q)}}, ada.idToken);
    QCOMPARE(r.status, 200);
    QCOMPARE(listOfPaths(r.json["documents"]), QStringLiteral("scratch/d4,scratch/d2"));
    // Without the limit the count finds all three even documents.
    q.limit.reset();
    r = http->post(QStringLiteral("/v1/documents/count"), kit::Map{{"query", wire::encodeQuery(q)}}, ada.idToken);
    QCOMPARE(wire::decodeValue(r.json["count"]).asInt(), 3);
    // A malformed query is the caller's fault.
    r = http->post(QStringLiteral("/v1/documents/query"), kit::Map{{"query", kit::Map{{"collectionPath", "scratch"}, {"limit", -1}}}}, ada.idToken);
    QCOMPARE(r.status, 400);
    QCOMPARE(r.code(), QStringLiteral("invalid-argument"));
  }

  // A transaction's writes carry the update time it read: a commit in between fails it whole.
  void transactionConflict() {
    // The steps play two clients by hand: one reads, the other commits, and then the first tries
    // to write on the strength of its old read.
    const Person ada = signUp(QStringLiteral("ada"));
    QCOMPARE(commit({setWrite(QStringLiteral("scratch/counter"), kit::Map{{"n", 1}})}, ada.idToken).status, 200);
    const cloud::Document read = wire::decodeDocument(get(QStringLiteral("scratch/counter"), ada.idToken).json["document"]);
    // This commit moves the document's update time, so the time in read is now out of date.
    QCOMPARE(commit({setWrite(QStringLiteral("scratch/counter"), kit::Map{{"n", 5}})}, ada.idToken).status, 200);

    cloud::Precondition pre;
    pre.updateTime = read.updateTime;
    // The verify write changes nothing by itself and just carries the condition. The write to
    // scratch/other meets no conflict of its own, so its absence later shows that the whole list
    // was dropped.
    const kit::List transaction{wire::encodeWrite(cloud::Write::verify(QStringLiteral("scratch/counter"), pre)),
                                setWrite(QStringLiteral("scratch/counter"), kit::Map{{"n", 2}}),
                                setWrite(QStringLiteral("scratch/other"), kit::Map{{"n", 2}})};
    WireReply r = commit(transaction, ada.idToken);
    QCOMPARE(r.status, 409);
    QCOMPARE(r.code(), QStringLiteral("failed-precondition"));
    // The 5 is from the commit in between: neither the 2 for the counter nor the other document
    // got through.
    QCOMPARE(wire::decodeDocument(get(QStringLiteral("scratch/counter"), ada.idToken).json["document"]).data["n"].asInt(), 5);
    QVERIFY(get(QStringLiteral("scratch/other"), ada.idToken).json["document"].isNull());

    // Retried over a fresh read, it goes through.
    const cloud::Document again = wire::decodeDocument(get(QStringLiteral("scratch/counter"), ada.idToken).json["document"]);
    pre.updateTime = again.updateTime;
    kit::List retry = transaction;
    // Just the verify in first place is exchanged; the two sets are the same as in the failed try.
    retry[0] = wire::encodeWrite(cloud::Write::verify(QStringLiteral("scratch/counter"), pre));
    QCOMPARE(commit(retry, ada.idToken).status, 200);
  }

  void signInRefreshAndSignOut() {
    const Person ada = signUp(QStringLiteral("ada"));
    WireReply r = http->post(QStringLiteral("/v1/auth/signIn"), kit::Map{{"email", "ada@example.com"}, {"password", "wrong"}});
    QCOMPARE(r.code(), QStringLiteral("wrong-password"));
    r = http->post(QStringLiteral("/v1/auth/signIn"), kit::Map{{"email", "ada@example.com"}, {"password", "correct horse 9"}});
    QCOMPARE(r.status, 200);
    QCOMPARE(r.json["user"]["uid"].asString(), ada.uid);
    QVERIFY(!r.json["isNewUser"].asBool());
    // The refresh token is the one from the sign-up, so the second sign-in has not made it
    // invalid.
    r = http->post(QStringLiteral("/v1/auth/refresh"), kit::Map{{"refreshToken", ada.refreshToken}});
    QCOMPARE(r.status, 200);
    const QString fresh = r.json["idToken"].asString();
    // The request body is empty: the server finds the account from the fresh ID token alone.
    r = http->post(QStringLiteral("/v1/auth/lookup"), kit::Map{}, fresh);
    QCOMPARE(r.json["user"]["email"].asString(), QStringLiteral("ada@example.com"));
    // Signing out names the refresh token, and from then on that token yields no new ID token.
    QCOMPARE(http->post(QStringLiteral("/v1/auth/signOut"), kit::Map{{"refreshToken", ada.refreshToken}}).status, 200);
    r = http->post(QStringLiteral("/v1/auth/refresh"), kit::Map{{"refreshToken", ada.refreshToken}});
    QCOMPARE(r.status, 401);
    QVERIFY(!r.code().isEmpty());
  }

  // Attempts count per account and per address, and the counts are in the store: a restart keeps them.
  void signInAttemptsAreLimited() {
    auto o = serverOptions(dir->path());
    o.attemptsPerAccount = 3;
    // The address's six attempts are used up like this: the sign-up 1, three wrong passwords 4,
    // the refused right password 5, bola after the restart 6. The sign-in of cyd is the seventh
    // and is refused.
    o.attemptsPerAddress = 6;
    server.reset();
    startServer(o);
    signUp(QStringLiteral("ada"));  // one attempt of the address
    const kit::Map wrong{{"email", "ada@example.com"}, {"password", "wrong"}};
    for (int i = 0; i < 3; ++i) QCOMPARE(http->post(QStringLiteral("/v1/auth/signIn"), wrong).code(), QStringLiteral("wrong-password"));
    // The fourth try has the right password and is refused all the same, so the count is consulted
    // before the password has any say.
    WireReply r = http->post(QStringLiteral("/v1/auth/signIn"), kit::Map{{"email", "ada@example.com"}, {"password", "correct horse 9"}});
    QCOMPARE(r.status, 429);
    QCOMPARE(r.code(), QStringLiteral("too-many-requests"));
    // The address has one attempt left (the refused one counted for it too): another account's sign-in passes once, then the address is shut.
    server.reset();
    startServer(o);
    r = http->post(QStringLiteral("/v1/auth/signIn"), kit::Map{{"email", "bola@example.com"}, {"password", "x"}});
    // user-not-found means that the request passed the limits and got as far as looking up the
    // account.
    QCOMPARE(r.code(), QStringLiteral("user-not-found"));
    r = http->post(QStringLiteral("/v1/auth/signIn"), kit::Map{{"email", "cyd@example.com"}, {"password", "x"}});
    QCOMPARE(r.code(), QStringLiteral("too-many-requests"));
    // Signing up draws on the same count per address, so a shut address cannot make new accounts
    // either.
    r = http->post(QStringLiteral("/v1/auth/signUp"), kit::Map{{"email", "dee@example.com"}, {"password", "correct horse 9"}});
    QCOMPARE(r.code(), QStringLiteral("too-many-requests"));
    // Clients cannot read or reset the counters.
    QCOMPARE(server->cloud().store().rules().check(cloud::local::AccessRequest{
                 QStringLiteral("someone"), false, cloud::local::Operation::Update,
                 QStringLiteral("serverSignInLimits/x"), kit::Map{}, kit::Map{}, {}}),
             false);
  }

  // A raw client's 40 guesses at a user name's password, sent at once: each is counted before its hash
  // is checked, so no more are checked than the accounts' lock-out allows (10); the rest are refused.
  void usernameGuessesSentTogetherAllCount() {
    auto o = serverOptions(dir->path());
    // A hash slow enough that every guess is in before the first is checked.
    o.accounts.opsLimit = 3;
    o.accounts.memLimit = 16 * 1024 * 1024;
    // Both of the server's own limits are far above 40, so a 429 here has to come from the
    // accounts' lock-out.
    o.attemptsPerAccount = 1000;
    o.attemptsPerAddress = 1000;
    server.reset();
    startServer(o);
    const Person ada = signUp(QStringLiteral("ada"));
    // signUp knows nothing of user names, so the entry that leads from "ada" to her uid is written
    // straight into the store with the server's rights.
    server->cloud().store().commit({cloud::local::Write::set(QStringLiteral("usernames/ada"), kit::Map{{"uid", ada.uid}})},
                                   cloud::local::Caller::serverRights());
    std::vector<kit::Map> guesses;
    for (int i = 0; i < 39; ++i) guesses.push_back(kit::Map{{"username", "ada"}, {"password", QStringLiteral("wrong %1").arg(i)}});
    // The last guess is the right one. It may be answered 200 or be refused with the rest,
    // depending on how many were counted before it.
    guesses.push_back(kit::Map{{"username", "ada"}, {"password", "correct horse 9"}});
    const std::vector<WireReply> replies = postTogether(server->port(), QStringLiteral("/api/auth/username-login"), guesses);
    // Both 401 and 200 mean that a password was really compared, so both count as checked. Any
    // status besides these and 429 fails the test.
    int checked = 0;
    // Collects the statuses just so that a failure can print the whole row of answers.
    QStringList seen;
    for (const WireReply &r : replies) {
      seen << QString::number(r.status);
      if (r.status == 401 || r.status == 200) ++checked;
      else QVERIFY2(r.status == 429, qPrintable(seen.join(u',')));
    }
    QVERIFY2(checked <= 10, qPrintable(seen.join(u',')));
  }

  // The user-name sign-in draws on the same count of attempts per account as the e-mail one.
  void usernameSignInCountsWithTheOthers() {
    auto o = serverOptions(dir->path());
    // Three attempts are allowed: one goes by e-mail and two by user name. The next one is refused
    // on either route.
    o.attemptsPerAccount = 3;
    server.reset();
    startServer(o);
    const Person ada = signUp(QStringLiteral("ada"));
    server->cloud().store().commit({cloud::local::Write::set(QStringLiteral("usernames/ada"), kit::Map{{"uid", ada.uid}})},
                                   cloud::local::Caller::serverRights());
    const QString login = QStringLiteral("/api/auth/username-login");
    QCOMPARE(http->post(QStringLiteral("/v1/auth/signIn"), kit::Map{{"email", "ada@example.com"}, {"password", "x"}}).code(),
             QStringLiteral("wrong-password"));
    // The name is given as "@Ada" and still counts for ada, so a different spelling opens no fresh
    // count.
    QCOMPARE(http->post(login, kit::Map{{"username", "@Ada"}, {"password", "x"}}).status, 401);
    // The third attempt succeeds but does not clear the count: the same right password is refused
    // straight after it.
    QCOMPARE(http->post(login, kit::Map{{"username", "ada"}, {"password", "correct horse 9"}}).status, 200);
    WireReply r = http->post(login, kit::Map{{"username", "ada"}, {"password", "correct horse 9"}});
    QCOMPARE(r.status, 429);
    QVERIFY(!r.json["message"].asString().isEmpty());
    QCOMPARE(http->post(QStringLiteral("/v1/auth/signIn"), kit::Map{{"email", "ada@example.com"}, {"password", "correct horse 9"}})
                 .code(),
             QStringLiteral("too-many-requests"));
  }

  void refusedCallers() {
    const Person ada = signUp(QStringLiteral("ada"));
    const Person bola = signUp(QStringLiteral("bola"));
    const Person cyd = signUp(QStringLiteral("cyd"));
    const kit::Map chat{{"participants", kit::List{ada.uid, bola.uid}}, {"createdBy", ada.uid}, {"isGroup", false}};
    // The smaller uid goes first, so the path is the same whichever of the two people builds it.
    const QString chatPath = QStringLiteral("chats/") + (ada.uid < bola.uid ? ada.uid + u'_' + bola.uid : bola.uid + u'_' + ada.uid);

    // A server-only field is refused whatever else the write holds; the same write without it passes.
    kit::Map withCounts = chat;
    withCounts.insert("unreadCounts", kit::Map{{bola.uid, 0}});
    WireReply r = commit({setWrite(chatPath, withCounts)}, ada.idToken);
    QCOMPARE(r.status, 403);
    QCOMPARE(r.code(), QStringLiteral("permission-denied"));
    QCOMPARE(commit({setWrite(chatPath, chat)}, ada.idToken).status, 200);
    // The other participant can read the chat, so the refusals that follow are due to who is
    // asking and not to the document.
    QCOMPARE(get(chatPath, bola.idToken).status, 200);

    // Another person's chat: neither read, nor query, nor listen.
    QCOMPARE(get(chatPath, cyd.idToken).code(), QStringLiteral("permission-denied"));
    // No token at all is not an error in itself: the caller counts as nobody and the rules refuse
    // it with permission-denied. A token that fails its check gets 401 instead, as further down.
    QCOMPARE(get(chatPath, QString()).code(), QStringLiteral("permission-denied"));
    cloud::QuerySpec q;
    q.collectionPath = QStringLiteral("chats");
    // The filter asks for Ada's chats while Cyd is the caller. The answer is a refusal of the
    // whole query, not an empty list.
    q.filters.push_back(cloud::Filter::where(QStringLiteral("participants"), cloud::FilterOp::ArrayContains, ada.uid));
    r = http->post(QStringLiteral("/v1/documents/query"), kit::Map{{"query", wire::encodeQuery(q)}}, cyd.idToken);
    QCOMPARE(r.status, 403);
    WireListener listener;
    QVERIFY(listener.open(server->baseUrl()));
    listener.send(kit::Map{{"type", "auth"}, {"token", cyd.idToken}});
    QCOMPARE(listener.next()["type"].asString(), QStringLiteral("authOk"));
    // The client picks the id, by which several listens on one socket are told apart. A refused
    // listen leaves the socket open for the next.
    listener.send(kit::Map{{"type", "listen"}, {"id", 1}, {"target", kit::Map{{"path", chatPath}}}});
    kit::Value m = listener.next();
    QCOMPARE(m["type"].asString(), QStringLiteral("listenError"));
    QCOMPARE(m["code"].asString(), QStringLiteral("permission-denied"));
    listener.send(kit::Map{{"type", "listen"}, {"id", 2}, {"target", kit::Map{{"query", wire::encodeQuery(q)}}}});
    QCOMPARE(listener.next()["code"].asString(), QStringLiteral("permission-denied"));
    // A malformed listen ends alone; the socket stays.
    listener.send(kit::Map{{"type", "listen"}, {"id", 3}, {"target", kit::Map{{"path", "chats"}}}});
    // The target names the collection "chats" where a document path is needed, which is a faulty
    // request rather than a forbidden one.
    m = listener.next();
    QCOMPARE(m["type"].asString(), QStringLiteral("listenError"));
    QCOMPARE(m["code"].asString(), QStringLiteral("invalid-argument"));
    QVERIFY(!listener.closed);

    // A forged token: Ada's with Cyd's uid inside, or its signature changed.
    QStringList parts = ada.idToken.split(u'.');
    // The token has three parts between dots; the middle one names the person and the last is the
    // signature. With Cyd's middle part under Ada's signature the two no longer match.
    QCOMPARE(parts.size(), 3);
    QString tampered = parts[0] + u'.' + cyd.idToken.split(u'.')[1] + u'.' + parts[2];
    r = get(chatPath, tampered);
    QCOMPARE(r.status, 401);
    QCOMPARE(r.code(), QStringLiteral("unauthenticated"));
    // Changes one character of the signature. The choice between A and B makes sure that it really
    // becomes a different one.
    parts[2][3] = parts[2][3] == u'A' ? u'B' : u'A';
    QCOMPARE(get(chatPath, parts.join(u'.')).status, 401);
    QCOMPARE(commit({setWrite(QStringLiteral("scratch/x"), kit::Map{{"n", 1}})}, QStringLiteral("not-a-token")).status, 401);
    WireListener forged;
    QVERIFY(forged.open(server->baseUrl()));
    forged.send(kit::Map{{"type", "auth"}, {"token", tampered}});
    // The error arrives before the socket closes, so a client can learn the reason. Unlike a
    // refused listen, a failed auth ends the whole connection.
    QCOMPARE(forged.next()["code"].asString(), QStringLiteral("unauthenticated"));
    TRY_VERIFY(forged.closed);
    // A listen before any token is refused and the socket closed.
    WireListener early;
    QVERIFY(early.open(server->baseUrl()));
    early.send(kit::Map{{"type", "listen"}, {"id", 1}, {"target", kit::Map{{"path", "scratch/x"}}}});
    QCOMPARE(early.next()["code"].asString(), QStringLiteral("unauthenticated"));
    TRY_VERIFY(early.closed);
  }

  // An expired token is refused on requests, and a live connection pauses until it gets a fresh one,
  // then delivers what it held back.
  void expiredTokens() {
    // Starts at the present time and is in place before the sign-up, so the token is issued by the
    // same clock that is moved on later. The server sees the change because it runs in this
    // process.
    kit::FakeClock clock(QDateTime::currentDateTimeUtc());
    const Person ada = signUp(QStringLiteral("ada"));
    WireListener listener;
    QVERIFY(listener.open(server->baseUrl()));
    listener.send(kit::Map{{"type", "auth"}, {"token", ada.idToken}});
    QCOMPARE(listener.next()["type"].asString(), QStringLiteral("authOk"));
    listener.send(kit::Map{{"type", "listen"}, {"id", 7}, {"target", kit::Map{{"path", "scratch/a"}}}});
    // The document does not exist yet, so synced comes at once with no change before it.
    QCOMPARE(listener.next()["type"].asString(), QStringLiteral("synced"));
    QCOMPARE(get(QStringLiteral("scratch/a"), ada.idToken).status, 200);  // the token is known good now

    // Moves time on by 3700 seconds without waiting. The token was accepted just before, so this
    // also shows that an earlier good verdict does not outlast the token's own expiry.
    clock.setNow(clock.now().addSecs(3700));
    WireReply r = get(QStringLiteral("scratch/a"), ada.idToken);
    QCOMPARE(r.status, 401);
    // The message sets an expired token apart from a forged one, which is 401 too; a client can
    // tell from it that a refresh will help.
    QVERIFY(r.json["error"]["message"].asString().contains(QLatin1String("user-token-expired")));
    auto *backend = server->cloud().documentBackend().get();
    // Written with the server's rights through the backend, because Ada's own token would no
    // longer get a commit through.
    auto writing = backend->commit({cloud::Write::set(QStringLiteral("scratch/a"), kit::Map{{"n", 1}})}, cloud::Caller::serverRights());
    kit::test::await(std::move(writing));
    // The write would have been pushed to this listener. It is told that its token has run out
    // instead, and the document is held back.
    QCOMPARE(listener.next()["type"].asString(), QStringLiteral("authExpired"));
    r = http->post(QStringLiteral("/v1/auth/refresh"), kit::Map{{"refreshToken", ada.refreshToken}});
    QCOMPARE(r.status, 200);
    // A new auth on the same socket is enough: listen 7 is still there and is not sent again.
    listener.send(kit::Map{{"type", "auth"}, {"token", r.json["idToken"].asString()}});
    QCOMPARE(listener.next()["type"].asString(), QStringLiteral("authOk"));
    const kit::Value change = listener.next();
    QCOMPARE(change["type"].asString(), QStringLiteral("change"));
    // The change is numbered 1, so the pause has used up no number.
    QCOMPARE(change["seq"].asInt(), 1);
    QCOMPARE(listOfPaths(change["docs"]), QStringLiteral("scratch/a"));
  }

  // Pushes are numbered per listen; a client that comes back, even to a restarted server, names the
  // last number and what it holds, and gets exactly the difference: nothing missed, nothing twice.
  void listenResumesWithoutGapOrRepeat() {
    const Person ada = signUp(QStringLiteral("ada"));
    QCOMPARE(commit({setWrite(QStringLiteral("scratch/a"), kit::Map{{"n", 1}}),
                     setWrite(QStringLiteral("scratch/b"), kit::Map{{"n", 2}})},
                    ada.idToken).status, 200);
    WireListener listener;
    QVERIFY(listener.open(server->baseUrl()));
    listener.send(kit::Map{{"type", "auth"}, {"token", ada.idToken}});
    QCOMPARE(listener.next()["type"].asString(), QStringLiteral("authOk"));
    listener.send(kit::Map{{"type", "listen"}, {"id", 3}, {"target", kit::Map{{"query", scratchQuery()}}}});
    kit::Value m = listener.next();
    QCOMPARE(m["type"].asString(), QStringLiteral("change"));
    QCOMPARE(m["seq"].asInt(), 1);
    QCOMPARE(listOfPaths(m["docs"]), QStringLiteral("scratch/a,scratch/b"));
    QCOMPARE(listener.next()["type"].asString(), QStringLiteral("synced"));

    // What the client holds, as it would keep it: path to update time.
    QHash<QString, kit::Value> held;
    // Takes in one push: documents it names are added or get their new update time, and removed
    // paths go. Everything else held stays as it is.
    auto apply = [&](const kit::Value &change) {
      for (const kit::Value &d : change["docs"].asList()) held[d["path"].asString()] = d["updateTime"];
      for (const kit::Value &p : change["removed"].asList()) held.remove(p.asString());
    };
    apply(m);
    QCOMPARE(commit({setWrite(QStringLiteral("scratch/c"), kit::Map{{"n", 3}})}, ada.idToken).status, 200);
    m = listener.next();
    QCOMPARE(m["seq"].asInt(), 2);
    QCOMPARE(listOfPaths(m["docs"]), QStringLiteral("scratch/c"));  // the others are not sent again
    apply(m);
    const qint64 lastSeq = m["seq"].asInt();

    // The connection is dropped before the commit, so none of the three changes can reach this
    // listener live.
    listener.drop();
    // Changes while the client is away, and a restart of the server on the same folder.
    QCOMPARE(commit({setWrite(QStringLiteral("scratch/b"), kit::Map{{"n", 20}}),
                     wire::encodeWrite(cloud::Write::remove(QStringLiteral("scratch/a"))),
                     setWrite(QStringLiteral("scratch/d"), kit::Map{{"n", 4}})},
                    ada.idToken).status, 200);
    // The new server process state knows nothing of the old connection, so it can work out the
    // difference just from the resume data and the stored documents.
    restartServer();

    QVERIFY(listener.open(server->baseUrl()));
    listener.send(kit::Map{{"type", "auth"}, {"token", ada.idToken}});
    QCOMPARE(listener.next()["type"].asString(), QStringLiteral("authOk"));
    // Each entry is a pair of path and update time. That is enough to tell an unchanged document
    // from a changed or deleted one.
    kit::List have;
    for (auto it = held.cbegin(); it != held.cend(); ++it) have.push_back(kit::List{it.key(), it.value()});
    listener.send(kit::Map{{"type", "listen"},
                           {"id", 3},
                           {"target", kit::Map{{"query", scratchQuery()}}},
                           {"resume", kit::Map{{"seq", lastSeq}, {"have", have}}}});
    m = listener.next();
    QCOMPARE(m["type"].asString(), QStringLiteral("change"));
    QCOMPARE(m["seq"].asInt(), lastSeq + 1);
    // The order is that of the query: d has n = 4 and b went from 2 to 20, so d comes first. c did
    // not change and is left out, and a turns up under removed.
    QCOMPARE(listOfPaths(m["docs"]), QStringLiteral("scratch/d,scratch/b"));
    QCOMPARE(m["removed"].asStringList(), QStringList{QStringLiteral("scratch/a")});
    m = listener.next();
    QCOMPARE(m["type"].asString(), QStringLiteral("synced"));
    // synced repeats the number of the last change and does not use up one of its own.
    QCOMPARE(m["seq"].asInt(), lastSeq + 1);

    // Nothing changed while away: no change at all, just the sync at the same number.
    WireListener second;
    QVERIFY(second.open(server->baseUrl()));
    second.send(kit::Map{{"type", "auth"}, {"token", ada.idToken}});
    QCOMPARE(second.next()["type"].asString(), QStringLiteral("authOk"));
    have.clear();
    // Read afresh over HTTP, so have matches the stored state exactly and there is nothing left to
    // send.
    const kit::Value now = http->post(QStringLiteral("/v1/documents/query"), kit::Map{{"query", scratchQuery()}}, ada.idToken).json;
    for (const kit::Value &d : now["documents"].asList()) have.push_back(kit::List{d["path"], d["updateTime"]});
    second.send(kit::Map{{"type", "listen"}, {"id", 1}, {"target", kit::Map{{"query", scratchQuery()}}},
                         {"resume", kit::Map{{"seq", 9}, {"have", have}}}});
    m = second.next();
    QCOMPARE(m["type"].asString(), QStringLiteral("synced"));
    // The 9 is a number this server never gave out. It is taken over from the client as the point
    // to count on from.
    QCOMPARE(m["seq"].asInt(), 9);
  }

  // A live answer that takes in changes keeps equal to the query read afresh: documents that enter,
  // change, leave the filter, go, or fall beyond the limit, at either end.
  void liveAnswerFollowsTheQuery_data() {
    // QTest pairs a slot whose name ends in _data with the test of the same name and runs that
    // test once per row.
    QTest::addColumn<bool>("lastN");
    QTest::newRow("first n") << false;
    QTest::newRow("last n") << true;
  }
  void liveAnswerFollowsTheQuery() {
    QFETCH(bool, lastN);
    const Person ada = signUp(QStringLiteral("ada"));
    auto doc = [](int n, bool even) { return kit::Map{{"n", n}, {"even", even}}; };
    QCOMPARE(commit({setWrite(QStringLiteral("scratch/a"), doc(1, true)), setWrite(QStringLiteral("scratch/b"), doc(2, true)),
                     setWrite(QStringLiteral("scratch/c"), doc(3, false))},
                    ada.idToken).status, 200);
    cloud::QuerySpec q;
    q.collectionPath = QStringLiteral("scratch");
    q.filters.push_back(cloud::Filter::where(QStringLiteral("even"), cloud::FilterOp::Equal, true));
    q.orderBy.push_back({QStringLiteral("n"), false});
    // At most three documents are in the answer while up to six match, so changes push documents
    // over the edge and pull others back in.
    q.limit = 3;
    q.limitToLast = lastN;
    const kit::Map query = wire::encodeQuery(q);
    WireListener listener;
    QVERIFY(listener.open(server->baseUrl()));
    listener.send(kit::Map{{"type", "auth"}, {"token", ada.idToken}});
    QCOMPARE(listener.next()["type"].asString(), QStringLiteral("authOk"));
    listener.send(kit::Map{{"type", "listen"}, {"id", 1}, {"target", kit::Map{{"query", query}}}});

    // Keeping the update time next to the path means that a held document with stale contents
    // counts as a difference, not just a missing one.
    std::map<QString, QString> held;  // path to update time, as the client keeps them
    qint64 seq = 0;
    // Empties the inbox into held. Messages other than changes are skipped, and the changes must
    // be numbered 1, 2, 3 and so on. A failed comparison leaves just the lambda, but QTest still
    // marks the test as failed.
    auto drain = [&] {
      while (!listener.inbox.empty()) {
        const kit::Value m = listener.inbox.front();
        listener.inbox.pop_front();
        if (m["type"].asString() != u"change") continue;
        QCOMPARE(m["seq"].asInt(), ++seq);
        for (const kit::Value &d : m["docs"].asList()) held[d["path"].asString()] = kit::json::encodeToString(d["updateTime"]);
        for (const kit::Value &p : m["removed"].asList()) held.erase(p.asString());
      }
    };
    // The yardstick: the same query asked over HTTP, which has to agree with what the pushes have
    // built up.
    auto expected = [&] {
      std::map<QString, QString> now;
      const kit::Value r = http->post(QStringLiteral("/v1/documents/query"), kit::Map{{"query", query}}, ada.idToken).json;
      for (const kit::Value &d : r["documents"].asList()) now[d["path"].asString()] = kit::json::encodeToString(d["updateTime"]);
      return now;
    };
    // For the first three: a b, then d a b; e at 5 stays outside; g and h make it g d a; moving a
    // to 10 lets b back in; without b it is g d e, without d it is g e h; c makes it g c e, and f
    // changes nothing. The last three end as e h a. A new step builds on the documents left by
    // those before it.
    const std::vector<std::pair<const char *, kit::List>> steps{
        {"first answer", {}},
        {"enters at the top", {setWrite(QStringLiteral("scratch/d"), doc(0, true))}},
        {"beyond the limit", {setWrite(QStringLiteral("scratch/e"), doc(5, true))}},
        {"two at once", {setWrite(QStringLiteral("scratch/g"), doc(-1, true)), setWrite(QStringLiteral("scratch/h"), doc(7, true))}},
        {"a held one moves down", {setWrite(QStringLiteral("scratch/a"), doc(10, true))}},
        {"leaves the filter", {setWrite(QStringLiteral("scratch/b"), doc(2, false))}},
        {"deleted", {wire::encodeWrite(cloud::Write::remove(QStringLiteral("scratch/d")))}},
        {"joins the filter", {setWrite(QStringLiteral("scratch/c"), doc(3, true))}},
        {"elsewhere", {setWrite(QStringLiteral("scratch/f"), doc(4, false))}},
    };
    for (const auto &[name, writes] : steps) {
      // The first step writes nothing and just waits for the listen's opening answer.
      if (!writes.empty()) QCOMPARE(commit(writes, ada.idToken).status, 200);
      const std::map<QString, QString> want = expected();
      // A push can arrive after the commit's own answer, so the held state is compared again and
      // again until it fits or five seconds are over. Nobody else writes, so want stays right
      // meanwhile.
      const bool same = waitUntil([&] {
        drain();
        return held == want;
      }, 5000);
      QVERIFY2(same, name);
    }
  }

  // Connections spread over the I/O threads: every listener gets every change exactly once, numbered
  // without a gap, whichever thread serves it.
  void listenersOnEveryThreadGetEveryChangeOnce() {
    const Person ada = signUp(QStringLiteral("ada"));
    std::vector<std::unique_ptr<WireListener>> listeners;
    // Nine connections on the three I/O threads of serverOptions: spread evenly, each thread
    // serves three.
    for (int i = 0; i < 9; ++i) {
      auto l = std::make_unique<WireListener>();
      QVERIFY(l->open(server->baseUrl()));
      // auth and listen go out back to back, without waiting for authOk, so the server has to take
      // them in order.
      l->send(kit::Map{{"type", "auth"}, {"token", ada.idToken}});
      l->send(kit::Map{{"type", "listen"}, {"id", 1}, {"target", kit::Map{{"query", scratchQuery()}}}});
      listeners.push_back(std::move(l));
    }
    // Each listener has to be synced before the first write. Otherwise a document could come with
    // the opening answer instead of as a change, and the check for synced would fail.
    for (auto &l : listeners) {
      QCOMPARE(l->next()["type"].asString(), QStringLiteral("authOk"));
      QCOMPARE(l->next()["type"].asString(), QStringLiteral("synced"));
    }
    // Writes from several HTTP connections at once, which the lanes also serve.
    constexpr int writes = 30;
    std::vector<std::unique_ptr<WireClient>> writers;
    for (int w = 0; w < 3; ++w) writers.push_back(std::make_unique<WireClient>(server->baseUrl()));
    for (int i = 0; i < writes; ++i) {
      // The three writers take turns, so commits arrive over changing connections, each one
      // answered before the next is sent.
      const WireReply r = writers[size_t(i % 3)]->post(
          QStringLiteral("/v1/documents/commit"), kit::Map{{"writes", kit::List{setWrite(QStringLiteral("scratch/p%1").arg(i), kit::Map{{"n", i}})}}},
          ada.idToken);
      QCOMPARE(r.status, 200);
    }
    for (auto &l : listeners) {
      QMap<QString, int> seen;
      qint64 seq = 0;
      // One push may carry several documents, so the loop counts the different paths and not the
      // messages.
      while (seen.size() < writes) {
        const kit::Value m = l->next();
        QCOMPARE(m["type"].asString(), QStringLiteral("change"));
        QCOMPARE(m["seq"].asInt(), ++seq);
        QVERIFY(m["removed"].asList().empty());
        for (const kit::Value &d : m["docs"].asList()) ++seen[d["path"].asString()];
      }
      QCOMPARE(seen.size(), writes);
      // A path seen twice would not make the map any larger, so the count of each has to be looked
      // at too.
      for (auto it = seen.cbegin(); it != seen.cend(); ++it) QVERIFY2(it.value() == 1, qPrintable(it.key()));
      QVERIFY(l->next(200).isNull());  // and nothing after
    }
  }

  // A connection that goes on its I/O thread while the main thread reads its answers: the answers find
  // it gone and are dropped, and the server serves the next ones.
  void connectionsThatGoWhileAnswered() {
    const Person ada = signUp(QStringLiteral("ada"));
    // 200 documents make each answer long enough to be still in the works when its connection
    // goes.
    kit::List many;
    for (int i = 0; i < 200; ++i) many.push_back(setWrite(QStringLiteral("scratch/p%1").arg(i), kit::Map{{"n", i}}));
    QCOMPARE(commit(many, ada.idToken).status, 200);
    for (int round = 0; round < 20; ++round) {
      WireListener gone;
      QVERIFY(gone.open(server->baseUrl()));
      gone.send(kit::Map{{"type", "auth"}, {"token", ada.idToken}});
      for (int id = 1; id <= 5; ++id)
        gone.send(kit::Map{{"type", "listen"}, {"id", id}, {"target", kit::Map{{"query", scratchQuery()}}}});
      // Odd rounds wait for a first message and even rounds drop at once, so connections go both
      // before and during the sending.
      if (round % 2) QVERIFY(waitUntil([&] { return !gone.inbox.empty(); }));  // some while answers go out
      gone.drop();
      // An HTTP request whose connection goes before its answer comes.
      QTcpSocket raw;
      raw.connectToHost(QHostAddress::LocalHost, server->port());
      QVERIFY(raw.waitForConnected(5000));
      const QByteArray body = kit::json::encode(kit::Map{{"query", scratchQuery()}});
      raw.write("POST /v1/documents/query HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\nAuthorization: Bearer " +
                ada.idToken.toUtf8() + "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body);
      // The request has to have left before the abort, or the server would have nothing to answer.
      QVERIFY(raw.waitForBytesWritten(5000));
      // abort closes at once and throws away whatever is unsent, without the orderly end that
      // close would give.
      raw.abort();
    }
    // The count returning to 0 shows that none of the dropped listeners is still registered.
    TRY_COMPARE(server->liveConnections(), 0);
    WireListener after;
    QVERIFY(after.open(server->baseUrl()));
    after.send(kit::Map{{"type", "auth"}, {"token", ada.idToken}});
    QCOMPARE(after.next()["type"].asString(), QStringLiteral("authOk"));
    after.send(kit::Map{{"type", "listen"}, {"id", 1}, {"target", kit::Map{{"path", "scratch/p7"}}}});
    const kit::Value m = after.next();
    QCOMPARE(m["type"].asString(), QStringLiteral("change"));
    QCOMPARE(listOfPaths(m["docs"]), QStringLiteral("scratch/p7"));
    QCOMPARE(get(QStringLiteral("scratch/p8"), ada.idToken).json["document"]["path"].asString(), QStringLiteral("scratch/p8"));
  }

  // Garbage, a request that never completes, and a listener that never reads do not hold up others.
  void badClientsDoNotHoldUpOthers() {
    auto o = serverOptions(dir->path());
    // 262144 bytes hold one of the 250000-character documents sent below but not two, so a few
    // unread pushes are enough once the system's own buffers are full.
    o.maxSocketBacklog = 256 * 1024;
    o.handshakeTimeoutMs = 120000;  // what cuts the lazy listener off is its backlog, not a time-out
    server.reset();
    startServer(o);
    const Person ada = signUp(QStringLiteral("ada"));

    // Three bad neighbours: one sends no HTTP at all, one announces 100000 bytes of body and sends
    // four, and one says nothing.
    QTcpSocket garbage, stalled, silent;
    garbage.connectToHost(QHostAddress::LocalHost, server->port());
    stalled.connectToHost(QHostAddress::LocalHost, server->port());
    silent.connectToHost(QHostAddress::LocalHost, server->port());
    QVERIFY(garbage.waitForConnected(5000) && stalled.waitForConnected(5000) && silent.waitForConnected(5000));
    garbage.write(QByteArray(4096, '\x01') + "\r\n\r\n");
    stalled.write("POST /v1/documents/get HTTP/1.1\r\nContent-Length: 100000\r\n\r\n{\"pa");

    // A listener that stops reading: a raw WebSocket handshake over a socket with a tiny buffer.
    QTcpSocket lazy;
    lazy.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 4096);
    // With a bounded read buffer Qt stops taking data from the system once 4096 bytes are waiting,
    // so unread pushes pile up on the server's side and not in this socket.
    lazy.setReadBufferSize(4096);
    lazy.connectToHost(QHostAddress::LocalHost, server->port());
    QVERIFY(lazy.waitForConnected(5000));
    lazy.write("GET /v1/listen HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
               "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n");
    QByteArray handshake;
    // This is the last time the socket is read. Whatever the server sends from here on stays
    // unread.
    QVERIFY(waitUntil([&] {
      handshake += lazy.readAll();
      return handshake.contains("\r\n\r\n");
    }));
    QVERIFY(handshake.startsWith("HTTP/1.1 101"));
    // Client frames are masked; a zero mask keeps the bytes as they are.
    auto frame = [](const QByteArray &text) {
      QByteArray f;
      // 0x81 marks a text frame that is complete in itself.
      f.append(char(0x81));
      // The high bit of the second byte says that the frame is masked, and the rest is the length.
      // From 126 on, that place holds 126 and two length bytes follow, the higher one first: 300
      // bytes give fe 01 2c. This form reaches up to 65535 bytes.
      if (text.size() < 126) {
        f.append(char(0x80 | text.size()));
      } else {
        f.append(char(0x80 | 126));
        f.append(char(text.size() >> 8));
        f.append(char(text.size() & 0xff));
      }
      f.append(QByteArray(4, '\0'));
      return f + text;
    };
    lazy.write(frame(kit::json::encode(kit::Map{{"type", "auth"}, {"token", ada.idToken}})));
    lazy.write(frame(kit::json::encode(kit::Map{{"type", "listen"}, {"id", 1}, {"target", kit::Map{{"query", scratchQuery()}}}})));
    // Just listen connections are counted: the three sockets above are connected as well, and the
    // count is still 1.
    TRY_COMPARE(server->liveConnections(), 1);
    QVERIFY(waitUntil([&] { return lazy.bytesAvailable() > 0; }));  // authOk and the first answer: it is listening

    WireListener good;
    QVERIFY(good.open(server->baseUrl()));
    good.send(kit::Map{{"type", "auth"}, {"token", ada.idToken}});
    QCOMPARE(good.next()["type"].asString(), QStringLiteral("authOk"));
    good.send(kit::Map{{"type", "listen"}, {"id", 1}, {"target", kit::Map{{"path", "scratch/p0"}}}});
    QCOMPARE(good.next()["type"].asString(), QStringLiteral("synced"));

    // Large documents pile up behind the lazy listener until the server cuts it off.
    const QString filler(250000, u'x');
    // The count starts at 2 and the loop ends when the lazy listener is gone. The 200 rounds are a
    // ceiling, so a server that never cuts it off fails the check below and does not loop for
    // ever.
    for (int i = 0; i < 200 && server->liveConnections() > 1; ++i) {
      QCOMPARE(commit({setWrite(QStringLiteral("scratch/p%1").arg(i), kit::Map{{"n", i}, {"filler", filler}})}, ada.idToken).status, 200);
      // The good listener follows p0 alone, so the first round is the one that concerns it. Its
      // message is taken out here, or the later next would be handed this old one.
      if (i == 0) {
        const kit::Value m = good.next();
        QCOMPARE(m["type"].asString(), QStringLiteral("change"));
      }
    }
    TRY_COMPARE(server->liveConnections(), 1);
    QVERIFY(!good.closed);

    // Garbage over the WebSocket closes that socket only.
    WireListener rude;
    QVERIFY(rude.open(server->baseUrl()));
    rude.sendText(QStringLiteral("{not json"));
    // The reason is sent before the socket closes.
    QCOMPARE(rude.next()["code"].asString(), QStringLiteral("invalid-argument"));
    TRY_VERIFY(rude.closed);

    // Meanwhile the others are answered at once, and the stalled request is still pending.
    QElapsedTimer t;
    t.start();
    QCOMPARE(get(QStringLiteral("scratch/p0"), ada.idToken).status, 200);
    // Generous for one small request; it would be missed if the answer had to wait for one of the
    // bad clients.
    QVERIFY2(t.elapsed() < 5000, qPrintable(QString::number(t.elapsed())));
    QCOMPARE(commit({setWrite(QStringLiteral("scratch/p0"), kit::Map{{"n", 100}})}, ada.idToken).status, 200);
    QCOMPARE(good.next()["type"].asString(), QStringLiteral("change"));
    // Either outcome will do: the connection may have been closed already, or an answer to the
    // garbage may be waiting to be read.
    TRY_VERIFY(garbage.state() == QAbstractSocket::UnconnectedState || garbage.bytesAvailable() > 0);
    QCOMPARE(stalled.state(), QAbstractSocket::ConnectedState);
  }

  // Clients that misbehave over HTTP, or before their WebSocket is open, are cut off by the limits the
  // protocol gives (answered first when there is an answer), and others are answered meanwhile.
  void misbehavingConnectionsAreCutOff_data() {
    QTest::addColumn<QByteArray>("opening");  // sent at once
    QTest::addColumn<QByteArray>("drip");     // then one byte every 50 ms, over and over
    QTest::addColumn<QByteArray>("answer");   // how the server's last words start (empty: none)
    // The head is left open, without the blank line that ends it, so that rows can add headers of
    // their own.
    const QByteArray post = "POST /v1/documents/get HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    QTest::newRow("garbage") << QByteArray(4096, '\x01') + "\r\n\r\n" << QByteArray() << QByteArray("HTTP/1.1 400");
    QTest::newRow("huge headers") << post + "X-Filler: " + QByteArray(70000, 'a') << QByteArray() << QByteArray("HTTP/1.1 431");
    // No body is sent at all: the announced length by itself has to bring the refusal.
    QTest::newRow("huge body") << post + "Content-Length: 999999999\r\n\r\n" << QByteArray() << QByteArray("HTTP/1.1 413");
    // Four of the hundred announced bytes arrive, so the request is well formed but never
    // complete.
    QTest::newRow("half-open request") << post + "Content-Length: 100\r\n\r\n{\"pa" << QByteArray() << QByteArray("HTTP/1.1 408");
    // The connection is never idle here. The time limit has to run from the start of the request,
    // for one that began anew with each byte would never be reached.
    QTest::newRow("slowloris headers") << post << QByteArray("X-A: b\r\n") << QByteArray("HTTP/1.1 408");
    // Every byte array starts with an empty one, so in the rows without an answer it is the
    // closing that is tested.
    QTest::newRow("silent") << QByteArray() << QByteArray() << QByteArray();
    QTest::newRow("listen handshake never ends") << QByteArray("GET /v1/listen HTTP/1.1\r\nHost: 127.0.0.1\r\n") << QByteArray() << QByteArray();
    QTest::newRow("huge listen handshake") << "GET /v1/listen HTTP/1.1\r\nX-Filler: " + QByteArray(20000, 'a') << QByteArray() << QByteArray();
    QTest::newRow("slowloris listen handshake") << QByteArray("GET /v1/listen HTTP/1.1\r\n") << QByteArray("X-A: b\r\n") << QByteArray();
  }
  void misbehavingConnectionsAreCutOff() {
    QFETCH(QByteArray, opening);
    QFETCH(QByteArray, drip);
    QFETCH(QByteArray, answer);
    auto o = serverOptions(dir->path());
    // One second for each limit, so that the ten seconds allowed for the cut-off below leave
    // plenty of room.
    o.handshakeTimeoutMs = 1000;
    o.requestTimeoutMs = 1000;
    server.reset();
    startServer(o);
    const Person ada = signUp(QStringLiteral("ada"));
    // A well-behaved listener that has to get its change while the bad connection is still there,
    // and must be open at the end.
    WireListener good;
    QVERIFY(good.open(server->baseUrl()));
    good.send(kit::Map{{"type", "auth"}, {"token", ada.idToken}});
    QCOMPARE(good.next()["type"].asString(), QStringLiteral("authOk"));
    good.send(kit::Map{{"type", "listen"}, {"id", 1}, {"target", kit::Map{{"path", "scratch/p"}}}});
    QCOMPARE(good.next()["type"].asString(), QStringLiteral("synced"));

    QTcpSocket bad;
    bad.connectToHost(QHostAddress::LocalHost, server->port());
    QVERIFY(bad.waitForConnected(5000));
    bad.write(opening);
    QByteArray heard;
    // Keeps the answer as it comes in; what arrives together with the close is picked up by the
    // readAll after the wait.
    QObject::connect(&bad, &QTcpSocket::readyRead, [&] { heard += bad.readAll(); });
    QTimer dripping;
    qsizetype at = 0;
    QObject::connect(&dripping, &QTimer::timeout, [&] {
      // Goes round the eight bytes of the drip one at a time, so a whole header line takes 400 ms
      // and the blank line that would end the headers never comes.
      if (bad.state() == QAbstractSocket::ConnectedState) bad.write(drip.mid(at++ % drip.size(), 1));
    });
    // Started just for rows with a drip, which also keeps the remainder above from dividing by
    // zero.
    if (!drip.isEmpty()) dripping.start(50);

    // While it hangs on, the others are answered at once.
    QElapsedTimer t;
    t.start();
    QCOMPARE(commit({setWrite(QStringLiteral("scratch/p"), kit::Map{{"n", 1}})}, ada.idToken).status, 200);
    QCOMPARE(good.next()["type"].asString(), QStringLiteral("change"));
    // Covers both the commit and the push to the good listener.
    QVERIFY2(t.elapsed() < 2000, qPrintable(QString::number(t.elapsed())));

    QVERIFY(waitUntil([&] { return bad.state() == QAbstractSocket::UnconnectedState; }, 10000));
    heard += bad.readAll();
    // On a failure the first 80 bytes are printed, enough to show the status line that came
    // instead.
    QVERIFY2(heard.startsWith(answer), heard.left(80).constData());
    QVERIFY(!good.closed);
  }

  // Bad WebSocket frames close the socket that sent them; a frame announced larger than a message may
  // be is refused before its payload is taken in.
  void badFramesCloseTheirSocket_data() {
    QTest::addColumn<QByteArray>("frame");
    // Builds a complete client frame with a zero mask, which leaves the payload readable. The
    // length goes into a single byte, so the payload has to stay under 126 bytes.
    auto masked = [](quint8 opcode, const QByteArray &payload) {
      QByteArray f;
      f.append(char(0x80 | opcode));
      f.append(char(0x80 | payload.size()));
      return f + QByteArray(4, '\0') + payload;
    };
    QByteArray huge;
    huge.append(char(0x81));
    // 127 in the length place means that eight length bytes follow, the highest first.
    huge.append(char(0x80 | 127));
    // 100 MiB is 0x06400000, so the eight bytes are 00 00 00 00 06 40 00 00.
    for (int shift = 56; shift >= 0; shift -= 8) huge.append(char((quint64(100) * 1024 * 1024 >> shift) & 0xff));
    // Just 2 MiB of the announced 100 follow. A server that waited for the whole payload would
    // never close, and the test would run into its time limit.
    huge += QByteArray(4, '\0') + QByteArray(2 * 1024 * 1024, 'x');
    QTest::newRow("larger than a message") << huge;
    // Starts as 81 82, four mask bytes and "{}". Setting the second byte to 2 clears the mask bit,
    // and the four mask bytes are taken out, which leaves a frame that is correct except that a
    // client must mask.
    QByteArray unmasked = masked(0x1, "{}");
    unmasked[1] = char(2);
    unmasked.remove(2, 4);
    QTest::newRow("unmasked") << unmasked;
    // Opcode 3 has no meaning in the WebSocket protocol, while 2 in the next row is valid there
    // but means binary, and the messages here are text.
    QTest::newRow("reserved opcode") << masked(0x3, "{}");
    QTest::newRow("binary") << masked(0x2, "{}");
    // The byte ff cannot occur in UTF-8, so the text is invalid before anyone tries to read it as
    // JSON.
    QTest::newRow("bad utf-8") << masked(0x1, "\xff\xfe");
    QTest::newRow("not json") << masked(0x1, "{not json");
  }
  void badFramesCloseTheirSocket() {
    QFETCH(QByteArray, frame);
    const Person ada = signUp(QStringLiteral("ada"));
    QTcpSocket raw;
    raw.connectToHost(QHostAddress::LocalHost, server->port());
    QVERIFY(raw.waitForConnected(5000));
    raw.write("GET /v1/listen HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
              "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n");
    QByteArray handshake;
    QVERIFY(waitUntil([&] {
      handshake += raw.readAll();
      return handshake.contains("\r\n\r\n");
    }));
    QVERIFY(handshake.startsWith("HTTP/1.1 101"));
    // Waits until the raw socket is registered. The count then goes to 2 with the good listener,
    // and the 1 checked after the frame can stand for the good one alone.
    TRY_COMPARE(server->liveConnections(), 1);
    WireListener good;
    QVERIFY(good.open(server->baseUrl()));
    good.send(kit::Map{{"type", "auth"}, {"token", ada.idToken}});
    QCOMPARE(good.next()["type"].asString(), QStringLiteral("authOk"));

    raw.write(frame);
    // What the server still sends is read and thrown away; just the end of the connection matters
    // here.
    QVERIFY(waitUntil([&] {
      raw.readAll();
      return raw.state() == QAbstractSocket::UnconnectedState;
    }, 10000));
    TRY_COMPARE(server->liveConnections(), 1);
    // The listen is sent after the bad socket has gone, so it shows that the good one still works
    // and is not merely still open.
    good.send(kit::Map{{"type", "listen"}, {"id", 1}, {"target", kit::Map{{"path", "scratch/p"}}}});
    QCOMPARE(good.next()["type"].asString(), QStringLiteral("synced"));
  }

  // A client that sends request after request and reads no reply is held back by its own socket: the
  // server does not keep its replies in memory without end, and answers the others meanwhile.
  void unreadRepliesAreNotHeldWithoutEnd() {
    const Person ada = signUp(QStringLiteral("ada"));
    const QString filler(250000, u'x');
    QCOMPARE(commit({setWrite(QStringLiteral("scratch/big"), kit::Map{{"filler", filler}})}, ada.idToken).status, 200);
    const QByteArray body = kit::json::encode(kit::Map{{"path", "scratch/big"}});
    const QByteArray request = "POST /v1/documents/get HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\nAuthorization: Bearer " + ada.idToken.toUtf8() +
                               "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    // Reads this process's resident memory in kB from Linux's /proc: mid(6) skips "VmRSS:" and the
    // first word after it is the number. Where that file is missing it gives -1, and the check on
    // before at the end then fails.
    auto residentKb = [] {
      QFile status(QStringLiteral("/proc/self/status"));
      if (!status.open(QIODevice::ReadOnly)) return qint64(-1);
      for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toLongLong();
      return qint64(-1);
    };
    // Taken after the large document is stored, so that its own cost is not counted as growth.
    const qint64 before = residentKb();
    QTcpSocket lazy;
    lazy.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 4096);
    lazy.setReadBufferSize(4096);
    lazy.connectToHost(QHostAddress::LocalHost, server->port());
    QVERIFY(lazy.waitForConnected(5000));
    // 400 replies of a quarter megabyte each: 100 MB if the server kept them.
    for (int i = 0; i < 400; ++i) lazy.write(request);
    QElapsedTimer spell;
    spell.start();
    // Keeps the event loop turning for two seconds, so the server has time to work through the
    // requests. The get in each turn shows that another client is still answered meanwhile.
    while (spell.elapsed() < 2000) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
      QCOMPARE(get(QStringLiteral("scratch/none"), ada.idToken).status, 200);
    }
    // The server runs in this process, so replies it kept would show up here, along with whatever
    // the test itself has used.
    const qint64 grown = residentKb() - before;
    // The allowance is 40 MB, well below the 100 MB that all the replies would take and wide
    // enough for ordinary growth.
    QVERIFY2(before > 0 && grown < 40 * 1024, qPrintable(QStringLiteral("grew by %1 kB").arg(grown)));
  }

  // Tokens and passwords must not cross a network in the clear: plain HTTP stays on loopback.
  void plainHttpOnlyOnLoopback() {
    auto o = serverOptions(dir->path());
    // Any stands for every interface. No certificate is set, so start has to throw and not serve.
    o.address = QHostAddress::Any;
    CloudServer open(o);
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, open.start());
    // With certificate paths given, the address is no longer the obstacle. Now the missing files
    // have to stop the start; falling back to plain HTTP would be wrong.
    o.certPath = dir->filePath(QStringLiteral("missing.pem"));
    o.keyPath = dir->filePath(QStringLiteral("missing.key"));
    CloudServer noCert(o);
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, noCert.start());
  }

  void servesTls() {
    if (QStandardPaths::findExecutable(QStringLiteral("openssl")).isEmpty()) QSKIP("openssl is not installed");
    const QString cert = dir->filePath(QStringLiteral("cert.pem")), key = dir->filePath(QStringLiteral("key.pem"));
    QProcess openssl;
    // Makes a self-signed certificate. -nodes leaves the key without a passphrase, so the server
    // can load it unattended.
    openssl.start(QStringLiteral("openssl"), {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert,
                                              "-days", "2", "-subj", "/CN=127.0.0.1"});
    QVERIFY(openssl.waitForFinished(60000) && openssl.exitCode() == 0);
    auto o = serverOptions(dir->path());
    o.certPath = cert;
    o.keyPath = key;
    server.reset();
    startServer(o);
    QVERIFY(server->baseUrl().startsWith(QLatin1String("https://")));
    // Nobody vouches for a self-signed certificate, so the client has to be told to accept it
    // before the first request.
    http->ignoreTls = true;
    const Person ada = signUp(QStringLiteral("ada"));
    QVERIFY(!ada.idToken.isEmpty());
    QCOMPARE(get(QStringLiteral("scratch/none"), ada.idToken).status, 200);
    WireListener listener;
    // The WebSocket makes its own TLS connection and needs the same leave. It is connected before
    // open, since the error comes up during the handshake.
    QObject::connect(&listener.ws, &QWebSocket::sslErrors, &listener.ws, [&listener] { listener.ws.ignoreSslErrors(); });
    QVERIFY(listener.open(server->baseUrl()));
    listener.send(kit::Map{{"type", "auth"}, {"token", ada.idToken}});
    QCOMPARE(listener.next()["type"].asString(), QStringLiteral("authOk"));
  }
};

TALVIK_TEST(CloudServerTest)
#include "tst_cloud_server.moc"
