// talvik-cloud with its documents in PostgreSQL: an outside client writes and queries over HTTP.

#include <QTemporaryDir>
#include <QTest>

#include <sodium.h>

#include "cloud/firestore/firestore_error.h"
#include "cloud/local/pg/pg_connection.h"
#include "cloud/remote/wire_codec.h"
#include "server/cloud_server.h"
#include "support/pg_cluster.h"
#include "support/test_main.h"
#include "tests/server/server_client.h"

using namespace talvik::test;
using cloud::server::CloudServer;

class PgServerTest : public QObject {
  Q_OBJECT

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
    return node;
  }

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
};

TALVIK_TEST(PgServerTest)
#include "tst_pg_server.moc"
