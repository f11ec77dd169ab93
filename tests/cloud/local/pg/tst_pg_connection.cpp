#include <QTest>
#include <QtConcurrent>

#include "cloud/firestore/firestore_error.h"
#include "cloud/local/pg/pg_connection.h"
#include "support/pg_cluster.h"
#include "support/test_main.h"

using namespace cloud::local;
using namespace Qt::StringLiterals;

class PgConnectionTest : public QObject {
  Q_OBJECT

 private slots:
  // Values travel as parameters, so quotes, zero bytes and nulls arrive as they were sent.
  void parametersRoundTrip() {
    auto db = pg::Connection::open(pg_cluster::freshDatabase());
    db->script("CREATE TABLE t (s text, n bigint, b bytea)");
    const QByteArray raw("a\0b'\\", 5);
    db->exec("INSERT INTO t VALUES ($1, $2, $3)", {u"it's; DROP TABLE t; --"_s, qint64(1) << 40, pg::Param::bytes(raw)});
    db->exec("INSERT INTO t VALUES ($1, $2, $3)", {nullptr, nullptr, nullptr});
    const pg::Result r = db->exec("SELECT s, n, b FROM t ORDER BY s NULLS LAST");
    QCOMPARE(r.rows(), 2);
    QCOMPARE(r.text(0, 0), u"it's; DROP TABLE t; --"_s);
    QCOMPARE(r.integer(0, 1), qint64(1) << 40);
    QCOMPARE(r.bytes(0, 2), raw);
    QVERIFY(r.isNull(1, 0) && r.isNull(1, 1) && r.isNull(1, 2));
  }

  // Arrays go in the binary form, so their elements arrive as sent, empty ones included; a named
  // statement is prepared once, is prepared again after a statement before it in its pipeline failed
  // (which skips its preparing), and again on a connection that was opened anew.
  void arraysAndPreparedStatementsInPipelines() {
    auto db = pg::Connection::open(pg_cluster::freshDatabase());
    db->script("CREATE TABLE a (s text, n bigint, i integer, b bytea)");
    const QByteArray raw("a\0b'\\", 5);
    const pg::Connection::Statement insert{"INSERT INTO a SELECT * FROM unnest($1::text[], $2::bigint[], $3::integer[], $4::bytea[])",
                                           {pg::Param::texts({u"it's \"quoted\", {braced}"_s, u"ẹ̀dá"_s}),
                                            pg::Param::bigints({-(qint64(1) << 40), 7}), pg::Param::integers({-3, 0}),
                                            pg::Param::byteArrays({raw, QByteArray()})},
                                           "insert_rows"};
    const pg::Connection::Statement none{insert.sql,
                                         {pg::Param::texts({}), pg::Param::bigints({}), pg::Param::integers({}), pg::Param::byteArrays({})},
                                         "insert_rows"};
    const pg::Connection::Statement failing{"SELECT 1 / 0", {}};
    const pg::Connection::Statement count{"SELECT count(*) FROM a", {}, "count_rows"};
    db->exec("BEGIN");
    QVERIFY_THROWS_EXCEPTION(pg::Error, db->pipeline({failing, insert, count}));
    db->exec("ROLLBACK");
    db->exec("BEGIN");
    std::vector<pg::Result> results = db->pipeline({insert, none, count});
    db->exec("COMMIT");
    QCOMPARE(results.size(), size_t(3));
    QCOMPARE(results[2].integer(0, 0), 2);
    const pg::Result r = db->exec("SELECT s, n, i, b FROM a ORDER BY n");
    QCOMPARE(r.text(0, 0), u"it's \"quoted\", {braced}"_s);
    QCOMPARE(r.integer(0, 1), -(qint64(1) << 40));
    QCOMPARE(r.integer(0, 2), -3);
    QCOMPARE(r.bytes(0, 3), raw);
    QCOMPARE(r.text(1, 0), u"ẹ̀dá"_s);
    QCOMPARE(r.bytes(1, 3), QByteArray());
    QVERIFY(db->reopen());
    db->exec("BEGIN");
    results = db->pipeline({count, insert, count});
    db->exec("COMMIT");
    QCOMPARE(results[0].integer(0, 0), 2);
    QCOMPARE(results[2].integer(0, 0), 4);
  }

  // Statements sent ahead run while the caller goes on; a named one is prepared once across the sends.
  // The first failure among them is what the next statement throws, and the transaction then ends
  // rolled back, its COMMIT saying so.
  void statementsSentAheadRunBeforeTheNext() {
    auto db = pg::Connection::open(pg_cluster::freshDatabase());
    db->script("CREATE TABLE a (n bigint)");
    const auto insert = [](qint64 n) { return pg::Connection::Statement{"INSERT INTO a VALUES ($1::bigint)", {n}, "insert_one"}; };
    const pg::Connection::Statement count{"SELECT count(*), coalesce(sum(n), 0) FROM a", {}};
    db->exec("BEGIN");
    for (qint64 n = 1; n <= 100; ++n) db->sendAhead({insert(n), {"SAVEPOINT s", {}}, {"RELEASE SAVEPOINT s", {}}});
    std::vector<pg::Result> results = db->pipeline({count, {"COMMIT", {}}});
    QCOMPARE(results[0].integer(0, 0), 100);
    QCOMPARE(results[0].integer(0, 1), 5050);
    QCOMPARE(results[1].command(), QByteArray("COMMIT"));
    QCOMPARE(db->exec("SELECT count(*) FROM a").integer(0, 0), 100);

    db->exec("BEGIN");
    db->sendAhead({insert(1000)});
    db->sendAhead({{"SELECT 1 / 0", {}}});
    db->sendAhead({insert(2000)});
    try {
      db->pipeline({count});
      QFAIL("a failure sent ahead went unnoticed");
    } catch (const pg::Error &e) {
      QCOMPARE(e.state(), QByteArray("22012"));  // the division, not what it made fail after it
    }
    results = db->pipeline({{"COMMIT", {}}});
    QCOMPARE(results[0].command(), QByteArray("ROLLBACK"));
    QCOMPARE(db->exec("SELECT count(*) FROM a").integer(0, 0), 100);

    // Dropped before a rollback; the connection goes on as before.
    db->exec("BEGIN");
    db->sendAhead({insert(3000)});
    db->dropAhead();
    db->exec("ROLLBACK");
    QCOMPARE(db->exec("SELECT count(*) FROM a").integer(0, 0), 100);
  }

  void failuresCarryTheirState() {
    auto db = pg::Connection::open(pg_cluster::freshDatabase());
    db->script("CREATE TABLE u (k text PRIMARY KEY)");
    db->exec("INSERT INTO u VALUES ($1)", {"x"});
    try {
      db->exec("INSERT INTO u VALUES ($1)", {"x"});
      QFAIL("a duplicate key was taken");
    } catch (const pg::Error &e) {
      QVERIFY(e.uniqueViolation());
      QVERIFY(!e.retryable());
    }
    // The connection stays usable after a failed statement outside a transaction.
    QCOMPARE(db->exec("SELECT count(*) FROM u").integer(0, 0), 1);
    QVERIFY_THROWS_EXCEPTION(cloud::FirestoreError, pg::Connection::open(u"postgresql://talvik@/none?host=/nonexistent"_s));
  }

  // Read-modify-write transactions from several connections at once lose no update: a serializable
  // conflict runs the loser again.
  void conflictingTransactionsAreRetried() {
    const QString address = pg_cluster::freshDatabase();
    pg::Connection::open(address)->script("CREATE TABLE c (id int PRIMARY KEY, n bigint); INSERT INTO c VALUES (1, 0);");
    constexpr int writers = 4, each = 10;
    QList<QFuture<void>> running;
    for (int w = 0; w < writers; ++w)
      running << QtConcurrent::run([address] {
        auto db = pg::Connection::open(address);
        for (int i = 0; i < each; ++i)
          db->transaction([&] {
            const qint64 n = db->exec("SELECT n FROM c WHERE id = 1").integer(0, 0);
            db->exec("UPDATE c SET n = $1 WHERE id = 1", {n + 1});
          });
      });
    for (auto &f : running) f.waitForFinished();
    QCOMPARE(pg::Connection::open(address)->exec("SELECT n FROM c").integer(0, 0), qint64(writers * each));
  }

  void notificationsArrive() {
    const QString address = pg_cluster::freshDatabase();
    auto listener = pg::Connection::open(address);
    listener->exec("LISTEN commits");
    pg::Connection::open(address)->exec("SELECT pg_notify('commits', $1)", {"42"});
    std::vector<pg::Connection::Notification> got;
    const auto arrived = [&] {
      for (auto &n : listener->notifications()) got.push_back(std::move(n));
      return !got.empty();
    };
    QTRY_VERIFY(arrived());
    QCOMPARE(got.front().channel, u"commits"_s);
    QCOMPARE(got.front().payload, u"42"_s);
  }
};

TALVIK_TEST(PgConnectionTest)
#include "tst_pg_connection.moc"
