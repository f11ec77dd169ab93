// talvik-cloud with its documents in PostgreSQL: an outside client writes and queries over HTTP.

#include <QDirIterator>
#include <QProcess>
#include <QScopeGuard>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <sodium.h>

#include "cloud/firestore/firestore_error.h"
#include "cloud/local/pg/pg_connection.h"
#include "cloud/remote/wire_codec.h"
#include "cloud/storage/storage_location.h"
#include "server/cloud_server.h"
#include "support/pg_cluster.h"
#include "support/test_main.h"
#include "tests/server/server_client.h"

using namespace talvik::test;
using cloud::server::CloudServer;

namespace {

QStringList pgServerChangedPaths(const kit::Value &message) {
  QStringList out;
  if (message["type"].asString() != u"change") return out;
  for (const kit::Value &d : message["docs"].asList()) out << d["path"].asString();
  return out;
}

int pgServerListening(const QString &address) {
  auto pg = cloud::local::pg::Connection::open(address);
  return int(pg->exec("SELECT count(*) FROM pg_stat_activity WHERE datname = current_database()"
                      " AND application_name = 'talvik-store-listen'")
                 .integer(0, 0));
}

}  // namespace

class PgServerTest : public QObject {
  Q_OBJECT

  // Two nodes on one database, each with a folder of its own (their own accounts), a person signed up
  // on each, and a live query of the scratch collection on node B that has its first answer.
  struct TwoNodes {
    QTemporaryDir folderA, folderB;
    QString database;
    std::unique_ptr<CloudServer> a, b;
    QString adaOnA, bolaOnB;
    WireListener onB;
    std::unique_ptr<WireClient> httpA, httpB;
    int write(WireClient &http, const QString &token, const QString &path) {
      const kit::List writes{cloud::wire::encodeWrite(cloud::Write::set(path, kit::Map{{"at", path}}))};
      return http.post(QStringLiteral("/v1/documents/commit"), kit::Map{{"writes", writes}}, token).status;
    }
    int writeOnA(const QString &path) { return write(*httpA, adaOnA, path); }
    int writeOnB(const QString &path) { return write(*httpB, bolaOnB, path); }
    // Messages from node B until every one of `paths` has been in a change (false when some never came).
    bool hear(const QStringList &paths, std::vector<kit::Value> &messages) {
      QSet<QString> missing(paths.cbegin(), paths.cend());
      while (!missing.isEmpty()) {
        const kit::Value m = onB.next();
        if (m.isNull()) return false;
        messages.push_back(m);
        for (const QString &p : pgServerChangedPaths(m)) missing.remove(p);
      }
      return true;
    }
  };
  static std::unique_ptr<TwoNodes> twoNodes(bool slowPolls) {
    auto n = std::make_unique<TwoNodes>();
    n->database = pg_cluster::freshDatabase();
    if (n->database.isEmpty()) return nullptr;
    n->a = startNode(n->folderA.path(), n->database);
    n->b = startNode(n->folderB.path(), n->database);
    // An hour between looks at the log: only the database's word can bring the other node's writes.
    if (slowPolls)
      for (CloudServer *node : {n->a.get(), n->b.get()}) node->cloud().store().setPollInterval(60 * 60 * 1000);
    n->httpA = std::make_unique<WireClient>(n->a->baseUrl());
    n->httpB = std::make_unique<WireClient>(n->b->baseUrl());
    const auto signUp = [](WireClient &http, const char *email) {
      return http.post(QStringLiteral("/v1/auth/signUp"), kit::Map{{"email", email}, {"password", "correct horse 9"}})
          .json["idToken"]
          .asString();
    };
    n->adaOnA = signUp(*n->httpA, "ada@example.com");
    n->bolaOnB = signUp(*n->httpB, "bola@example.com");
    if (!n->onB.open(n->b->baseUrl())) return nullptr;
    n->onB.send(kit::Map{{"type", "auth"}, {"token", n->bolaOnB}});
    if (n->onB.next()["type"].asString() != u"authOk") return nullptr;
    cloud::QuerySpec q;
    q.collectionPath = QStringLiteral("scratch");
    n->onB.send(kit::Map{{"type", "listen"}, {"id", 1}, {"target", kit::Map{{"query", cloud::wire::encodeQuery(q)}}}});
    for (kit::Value m = n->onB.next(); m["type"].asString() != u"synced"; m = n->onB.next())
      if (m.isNull()) return nullptr;
    return n;
  }

  static CloudServer::Options nodeOptions(const QString &folder, const QString &database) {
    CloudServer::Options o;
    o.folder = folder;
    o.database = database;
    o.accounts.opsLimit = crypto_pwhash_OPSLIMIT_MIN;
    o.accounts.memLimit = crypto_pwhash_MEMLIMIT_MIN;
    o.ioThreads = 2;
    return o;
  }
  static std::unique_ptr<CloudServer> startNode(const QString &folder, const QString &database) {
    auto node = std::make_unique<CloudServer>(nodeOptions(folder, database));
    node->start();
    node->cloud().store().rules().allow(QStringLiteral("scratch/{id}"),
                                        [](const cloud::local::AccessRequest &r) { return !r.uid.isEmpty(); });
    node->cloud().files().rules().open(QStringLiteral("scratch"));
    return node;
  }
  static kit::Map commitOf(const cloud::Write &write) { return kit::Map{{"writes", kit::List{cloud::wire::encodeWrite(write)}}}; }

 private slots:
  // Written and queried over HTTP, the documents are the database's: a node started again on it
  // answers with them, and the folder's file holds none.
  void documentsLiveInTheDatabase() {
    QTemporaryDir folder;
    const QString database = pg_cluster::freshDatabase();
    QVERIFY(!database.isEmpty());
    auto node = startNode(folder.path(), database);
    WireClient http(node->baseUrl());
    const WireReply signedUp = http.post(QStringLiteral("/v1/auth/signUp"),
                                         kit::Map{{"email", "ada@example.com"}, {"password", "correct horse 9"}});
    QCOMPARE(signedUp.status, 200);
    const QString token = signedUp.json["idToken"].asString();
    kit::List writes;
    for (int i = 0; i < 5; ++i)
      writes.push_back(cloud::wire::encodeWrite(
          cloud::Write::set(QStringLiteral("scratch/d%1").arg(i), kit::Map{{"n", i}, {"odd", i % 2 == 1}})));
    QCOMPARE(http.post(QStringLiteral("/v1/documents/commit"), kit::Map{{"writes", writes}}, token).status, 200);

    cloud::QuerySpec q;
    q.collectionPath = QStringLiteral("scratch");
    q.filters.push_back(cloud::Filter::where(QStringLiteral("odd"), cloud::FilterOp::Equal, false));
    q.orderBy.push_back({QStringLiteral("n"), true});
    const auto paths = [&](const WireReply &r) {
      QStringList out;
      for (const kit::Value &d : r.json["documents"].asList()) out << d["path"].asString();
      return out;
    };
    const kit::Map query{{"query", cloud::wire::encodeQuery(q)}};
    const QStringList expected{"scratch/d4", "scratch/d2", "scratch/d0"};
    QCOMPARE(paths(http.post(QStringLiteral("/v1/documents/query"), query, token)), expected);
    // Closed collections stay closed on this engine too.
    QCOMPARE(http.post(QStringLiteral("/v1/documents/get"), kit::Map{{"path", "closed/x"}}, token).status, 403);

    node.reset();
    node = startNode(folder.path(), database);
    http.setBase(node->baseUrl());
    QCOMPARE(paths(http.post(QStringLiteral("/v1/documents/query"), query, token)), expected);

    auto pg = cloud::local::pg::Connection::open(database);
    QCOMPARE(pg->exec("SELECT count(*) FROM store_documents WHERE parent = $1", {"scratch"}).integer(0, 0), 5);
    QVERIFY_THROWS_EXCEPTION(cloud::FirestoreError, node->cloud().database().exec("SELECT count(*) FROM store_documents"));
  }

  // The operator's grant works on a PostgreSQL cloud while a node serves it: the node's staff check
  // lets the person into the console at once, and the dashboard's counts come from the database.
  void staffAreGrantedOnTheDatabase() {
    QTemporaryDir folder, home;
    const QString database = pg_cluster::freshDatabase();
    QVERIFY(!database.isEmpty());
    auto node = startNode(folder.path(), database);
    WireClient http(node->baseUrl());
    const WireReply signedUp = http.post(QStringLiteral("/v1/auth/signUp"),
                                         kit::Map{{"email", "ops@example.com"}, {"password", "correct horse 9"}});
    QCOMPARE(signedUp.status, 200);
    const QString token = signedUp.json["idToken"].asString();
    const QString uid = signedUp.json["user"]["uid"].asString();
    node->cloud().store().commit({cloud::local::Write::set("users/" + uid, {{"displayName", "Ops"}, {"emailVerified", true}})},
                                 cloud::local::Caller::serverRights());
    QCOMPARE(http.getPath(QStringLiteral("/api/admin/dashboard/metrics"), token).status, 403);

    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(TALVIK_CLOUD_PROGRAM), {"admin", "grant", "ops@example.com", "--database", database});
    QVERIFY(program.waitForFinished(60000));
    const QByteArray said = program.readAllStandardOutput() + program.readAllStandardError();
    QVERIFY2(program.exitCode() == 0 && said.contains(uid.toUtf8()), said.constData());

    WireReply metrics;
    QVERIFY(waitUntil([&] { return (metrics = http.getPath(QStringLiteral("/api/admin/dashboard/metrics"), token)).status == 200; }, 10000));
    QCOMPARE(metrics.json["metrics"]["profiles"].asInt(), qint64(1));
    QCOMPARE(metrics.json["metrics"]["verifiedContacts"].asInt(), qint64(1));
    QCOMPARE(metrics.json["metrics"]["auditRecords"].asInt(), qint64(1));
  }

  // Two nodes on folders of their own and one database are one cloud to an outside client: an
  // account made on one signs in on the other, either node's tokens work on both, the rules of both
  // read the same accounts, and a file stored through one is served by the other. Neither folder
  // holds any of it.
  void twoNodesServeOneCloud() {
    QTemporaryDir folder1, folder2;
    const QString database = pg_cluster::freshDatabase();
    QVERIFY(!database.isEmpty());
    auto node1 = startNode(folder1.path(), database);
    auto node2 = startNode(folder2.path(), database);
    WireClient one(node1->baseUrl());
    WireClient two(node2->baseUrl());

    const kit::Map ada{{"email", "ada@example.com"}, {"password", "correct horse 9"}};
    const WireReply signedUp = one.post(QStringLiteral("/v1/auth/signUp"), ada);
    QCOMPARE(signedUp.status, 200);
    const QString uid = signedUp.json["user"]["uid"].asString();
    const QString token1 = signedUp.json["idToken"].asString();
    QCOMPARE(two.post(QStringLiteral("/v1/auth/signUp"), ada).code(), QStringLiteral("email-already-in-use"));
    const WireReply signedIn = two.post(QStringLiteral("/v1/auth/signIn"), ada);
    QCOMPARE(signedIn.status, 200);
    QCOMPARE(signedIn.json["user"]["uid"].asString(), uid);
    const QString token2 = signedIn.json["idToken"].asString();
    QCOMPARE(one.post(QStringLiteral("/v1/auth/lookup"), kit::Map{}, token2).json["user"]["uid"].asString(), uid);
    QCOMPARE(two.post(QStringLiteral("/v1/auth/lookup"), kit::Map{}, token1).json["user"]["uid"].asString(), uid);
    QCOMPARE(two.post(QStringLiteral("/v1/auth/refresh"), kit::Map{{"refreshToken", signedUp.json["refreshToken"]}}).status, 200);

    // The profile may carry the account's own address and no other: the rule reads the account on
    // the node that takes the write, in the database.
    const QString profile = QStringLiteral("users/") + uid;
    QCOMPARE(two.post(QStringLiteral("/v1/documents/commit"),
                      commitOf(cloud::Write::set(profile, kit::Map{{"email", "someone@example.com"}})), token1)
                 .status,
             403);
    QCOMPARE(two.post(QStringLiteral("/v1/documents/commit"), commitOf(cloud::Write::set(profile, kit::Map{{"email", "ada@example.com"}})),
                      token1)
                 .status,
             200);

    // A file put whole through node 1 and one sent in pieces through both, downloaded from node 2.
    QByteArray picture(3 * 1024 * 1024 + 17, Qt::Uninitialized);
    for (qsizetype i = 0; i < picture.size(); ++i) picture[i] = char((i * 131 + i / 7919) % 251);
    QCOMPARE(one.postBytes(QStringLiteral("/v1/files/upload?path=scratch/p.jpg"), picture, token1).status, 200);
    const WireReply begun = one.post(QStringLiteral("/v1/files/uploads/begin"),
                                     kit::Map{{"path", "scratch/v.mp4"}, {"size", 6}, {"contentType", "video/mp4"}}, token1);
    QCOMPARE(begun.status, 200);
    const QString session = begun.json["session"].asString();
    QCOMPARE(two.postBytes(QStringLiteral("/v1/files/uploads/append?session=%1&offset=0").arg(session), "abc", token2).status, 200);
    QCOMPARE(one.postBytes(QStringLiteral("/v1/files/uploads/append?session=%1&offset=0").arg(session), "abc", token1).status, 400);
    QCOMPARE(one.postBytes(QStringLiteral("/v1/files/uploads/append?session=%1&offset=3").arg(session), "def", token1).status, 200);
    QCOMPARE(two.post(QStringLiteral("/v1/files/uploads/finish"), kit::Map{{"session", session}}, token2).status, 200);

    const auto downloadFromTwo = [&](const QString &path) {
      const QString at = one.post(QStringLiteral("/v1/files/location"), kit::Map{{"path", path}}, token1).json["location"].asString();
      return two.fetchBytes(cloud::resolveStorageUrl(QUrl(at), QUrl(node2->baseUrl())));
    };
    const auto [status, body] = downloadFromTwo(QStringLiteral("scratch/p.jpg"));
    QCOMPARE(status, 200);
    QVERIFY(body == picture);
    QCOMPARE(downloadFromTwo(QStringLiteral("scratch/v.mp4")), (std::pair<int, QByteArray>{200, "abcdef"}));
    // The token is the object's: a made-up one opens nothing on either node.
    QCOMPARE(two.fetchBytes(QUrl(node2->baseUrl() + QStringLiteral("/v0/b/talvik-local/o/scratch%2Fp.jpg?alt=media&token=x"))).first, 403);

    // Nothing shared was written to either folder: no file bytes, no accounts in the cloud file.
    for (const QString &folder : {folder1.path(), folder2.path()}) {
      QDirIterator it(folder + QStringLiteral("/files"), QDir::Files, QDirIterator::Subdirectories);
      QVERIFY2(!it.hasNext(), qPrintable(folder));
    }
    QVERIFY_THROWS_EXCEPTION(cloud::FirestoreError, node2->cloud().database().exec("SELECT count(*) FROM accounts_users"));
    QVERIFY_THROWS_EXCEPTION(cloud::FirestoreError, node1->cloud().database().exec("SELECT count(*) FROM files_objects"));
  }

  // A live connection's account is looked at again before an answer once a second has passed since
  // the last look: disabled or deleted on the other node, it ends the connection with that reason and
  // nothing more is sent on it, while another person's connection, looked at in the same turn, goes on.
  void aLiveConnectionEndsOnceItsAccountRefusesIt_data() {
    QTest::addColumn<bool>("deleted");
    QTest::addColumn<QString>("reason");
    QTest::newRow("disabled") << false << QStringLiteral("user-disabled");
    QTest::newRow("deleted") << true << QStringLiteral("user-not-found");
  }
  void aLiveConnectionEndsOnceItsAccountRefusesIt() {
    QFETCH(bool, deleted);
    QFETCH(QString, reason);
    auto n = twoNodes(false);
    QVERIFY(n);
    WireListener adaOnB;
    QVERIFY(adaOnB.open(n->b->baseUrl()));
    adaOnB.send(kit::Map{{"type", "auth"}, {"token", n->adaOnA}});
    QCOMPARE(adaOnB.next()["type"].asString(), QStringLiteral("authOk"));
    cloud::QuerySpec q;
    q.collectionPath = QStringLiteral("scratch");
    adaOnB.send(kit::Map{{"type", "listen"}, {"id", 1}, {"target", kit::Map{{"query", cloud::wire::encodeQuery(q)}}}});
    QCOMPARE(adaOnB.next()["type"].asString(), QStringLiteral("synced"));

    const QString bola =
        n->httpB->post(QStringLiteral("/v1/auth/lookup"), kit::Map{}, n->bolaOnB).json["user"]["uid"].asString();
    QVERIFY(!bola.isEmpty());
    if (deleted) n->a->cloud().accounts().deleteUser(bola);
    else n->a->cloud().accounts().setDisabled(bola, true);
    QTest::qWait(int(1.1 * 1000));  // past the second a look at the account is good for
    QCOMPARE(n->writeOnA(QStringLiteral("scratch/after")), 200);

    std::vector<kit::Value> heard;
    for (kit::Value m = n->onB.next(); !m.isNull(); m = n->onB.next()) {
      heard.push_back(m);
      if (m["type"].asString() == u"error") break;
    }
    QVERIFY(!heard.empty());
    QCOMPARE(heard.back()["type"].asString(), QStringLiteral("error"));
    QCOMPARE(heard.back()["code"].asString(), QStringLiteral("unauthenticated"));
    QVERIFY2(heard.back()["message"].asString().contains(reason), qPrintable(heard.back()["message"].asString()));
    for (const kit::Value &m : heard) QVERIFY(!pgServerChangedPaths(m).contains(QStringLiteral("scratch/after")));
    TRY_VERIFY(n->onB.closed);
    const kit::Value toAda = adaOnB.next();
    QCOMPARE(pgServerChangedPaths(toAda), QStringList{QStringLiteral("scratch/after")});
  }

  // A request's token is taken again for a second without a look at its account; the look due then
  // (one read for the tokens of all the requests that ask in that turn) refuses an account disabled on
  // the other node, while another person's token goes on.
  void aRequestsTokenIsRefusedOnceItsAccountIs() {
    auto n = twoNodes(false);
    QVERIFY(n);
    QCOMPARE(n->writeOnB(QStringLiteral("scratch/bola1")), 200);
    QCOMPARE(n->write(*n->httpB, n->adaOnA, QStringLiteral("scratch/ada1")), 200);
    const QString bola =
        n->httpB->post(QStringLiteral("/v1/auth/lookup"), kit::Map{}, n->bolaOnB).json["user"]["uid"].asString();
    QVERIFY(!bola.isEmpty());
    n->a->cloud().accounts().setDisabled(bola, true);
    QTest::qWait(int(1.1 * 1000));  // past the second a look at the account is good for
    const kit::List writes{cloud::wire::encodeWrite(cloud::Write::set(QStringLiteral("scratch/bola2"), kit::Map{}))};
    const auto refused = n->httpB->post(QStringLiteral("/v1/documents/commit"), kit::Map{{"writes", writes}}, n->bolaOnB);
    QCOMPARE(refused.status, 401);
    QVERIFY2(refused.json["error"]["message"].asString().contains(QStringLiteral("user-disabled")),
             qPrintable(kit::json::encodeToString(refused.json)));
    QCOMPARE(n->write(*n->httpB, n->adaOnA, QStringLiteral("scratch/ada2")), 200);
    QVERIFY(!n->b->cloud().store().get(QStringLiteral("scratch/bola2"), cloud::local::Caller::serverRights()));
  }

  // A write on node A reaches a live query on node B through the database's notification, and no
  // later than a write made on B after it.
  void aLiveQueryOnOneNodeHearsAnotherNodesWrites() {
    auto n = twoNodes(true);
    QVERIFY(n);
    std::vector<kit::Value> messages;
    QCOMPARE(n->writeOnA(QStringLiteral("scratch/fromA")), 200);
    QVERIFY(n->hear({QStringLiteral("scratch/fromA")}, messages));

    messages.clear();
    QCOMPARE(n->writeOnA(QStringLiteral("scratch/a2")), 200);
    QCOMPARE(n->writeOnB(QStringLiteral("scratch/b2")), 200);
    QVERIFY(n->hear({QStringLiteral("scratch/a2"), QStringLiteral("scratch/b2")}, messages));
    const auto firstWith = [&](const QString &path) {
      for (size_t i = 0; i < messages.size(); ++i)
        if (pgServerChangedPaths(messages[i]).contains(path)) return int(i);
      return -1;
    };
    QVERIFY(firstWith(QStringLiteral("scratch/a2")) <= firstWith(QStringLiteral("scratch/b2")));
  }

  // The database ends the connections the nodes listen on: the writes made on A meanwhile all reach
  // B's live query, each once, and once B listens again a write is heard without a poll.
  void aNodeCatchesUpAfterItsListeningConnectionIsEnded() {
    auto n = twoNodes(true);
    QVERIFY(n);
    TRY_COMPARE(pgServerListening(n->database), 2);
    auto pg = cloud::local::pg::Connection::open(n->database);
    pg->exec("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = current_database()"
             " AND application_name = 'talvik-store-listen'");
    QStringList meanwhile;
    for (int i = 0; i < 5; ++i) {
      meanwhile << QStringLiteral("scratch/m%1").arg(i);
      QCOMPARE(n->writeOnA(meanwhile.back()), 200);
    }
    std::vector<kit::Value> messages;
    QVERIFY(n->hear(meanwhile, messages));
    TRY_COMPARE(pgServerListening(n->database), 2);
    QCOMPARE(n->writeOnA(QStringLiteral("scratch/after")), 200);
    QVERIFY(n->hear({QStringLiteral("scratch/after")}, messages));
    QTest::qWait(200);
    while (!n->onB.inbox.empty()) {
      messages.push_back(n->onB.inbox.front());
      n->onB.inbox.pop_front();
    }
    QMap<QString, int> times;
    for (const kit::Value &m : messages)
      for (const QString &p : pgServerChangedPaths(m)) ++times[p];
    for (const QString &p : meanwhile + QStringList{QStringLiteral("scratch/after")}) QCOMPARE(times.value(p), 1);
  }

  // While the database refuses the nodes, a node answers "unavailable" at once and keeps the live
  // queries it has (one asked for meanwhile too); when it is back they answer and hear again.
  void aNodeAnswersUnavailableWhileTheDatabaseIsAway() {
    auto n = twoNodes(false);
    QVERIFY(n);
    auto pg = cloud::local::pg::Connection::open(n->database);
    const QByteArray name = pg->exec("SELECT current_database()").text(0, 0).toUtf8();
    pg.reset();
    auto server = cloud::local::pg::Connection::open(pg_cluster::serverAddress());
    const auto allow = [&](bool yes) {
      server->exec(("ALTER DATABASE \"" + name + "\" ALLOW_CONNECTIONS " + (yes ? "true" : "false")).constData());
    };
    allow(false);
    server->exec("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = $1", {QString::fromUtf8(name)});
    const auto restore = qScopeGuard([&] { allow(true); });
    const auto connected = [&] {
      return server->exec("SELECT count(*) FROM pg_stat_activity WHERE datname = $1", {QString::fromUtf8(name)}).integer(0, 0);
    };
    TRY_COMPARE(connected(), qint64(0));

    cloud::QuerySpec q;
    q.collectionPath = QStringLiteral("scratch");
    const WireReply away = n->httpB->post(QStringLiteral("/v1/documents/query"), kit::Map{{"query", cloud::wire::encodeQuery(q)}}, n->bolaOnB);
    QCOMPARE(away.status, 503);
    QCOMPARE(away.code(), QStringLiteral("unavailable"));
    QCOMPARE(n->writeOnA(QStringLiteral("scratch/lost")), 503);
    n->onB.send(kit::Map{{"type", "listen"}, {"id", 2}, {"target", kit::Map{{"path", "scratch/later"}}}});
    QVERIFY(n->onB.next(1500).isNull());  // no listenError: the listen waits for the database

    allow(true);
    // Each node tries its database again at most once a second.
    QVERIFY(waitUntil([&] {
      return n->httpB->post(QStringLiteral("/v1/documents/query"), kit::Map{{"query", cloud::wire::encodeQuery(q)}}, n->bolaOnB).status == 200;
    }));
    QVERIFY(waitUntil([&] { return n->writeOnA(QStringLiteral("scratch/later")) == 200; }));
    bool heardLater = false, listen2Synced = false;
    while (!(heardLater && listen2Synced)) {
      const kit::Value m = n->onB.next();
      if (m.isNull()) break;
      QVERIFY2(m["type"].asString() != u"listenError", qPrintable(m["message"].asString()));
      if (m["id"].asInt() == 1 && pgServerChangedPaths(m).contains(QStringLiteral("scratch/later"))) heardLater = true;
      if (m["id"].asInt() == 2 && m["type"].asString() == u"synced") listen2Synced = true;
    }
    QVERIFY(heardLater);
    QVERIFY(listen2Synced);
  }
};

TALVIK_TEST(PgServerTest)
#include "tst_pg_server.moc"
