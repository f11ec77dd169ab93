// Read-modify-write with server rights across two connections to one cloud file, as two processes
// answering at once would have it.

#include <QTemporaryDir>
#include <QTest>

#include "cloud/firestore/firestore_error.h"
#include "cloud/local/store/server_transaction.h"
#include "store_engines.h"
#include "support/error_code.h"
#include "support/test_main.h"

using namespace cloud::local;

namespace {

struct TwoConnections {
  QTemporaryDir dir;
  std::unique_ptr<Database> dbA = Database::openFolder(dir.path());
  std::unique_ptr<Database> dbB = Database::openUri(dbA->uri());
  QString address;  // PostgreSQL: both nodes on one database
  Store a{*dbA, store_engines::storeEngine(*dbA, &address)};
  Store b{*dbB, store_engines::storeEngine(*dbB, &address)};

  qint64 countIn(Store &store, const QString &path) {
    auto d = store.get(path, Caller::serverRights());
    return d ? d->data.value(QStringLiteral("count")).asInt() : -1;
  }
};

// One answerer's step: read the counter, write it back one higher.
void bump(Store &store, const QString &path, const std::function<void()> &betweenReadAndWrite = {}) {
  runServerTransaction(store, [&](ServerTransaction &tx) {
    const auto doc = tx.get(path);
    const qint64 count = doc ? (*doc)[QStringLiteral("count")].asInt() : 0;
    if (betweenReadAndWrite) betweenReadAndWrite();
    tx.set(path, kit::Map{{"count", count + 1}});
  });
}

}  // namespace

class ServerTransactionTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase_data() { store_engines::rows(); }
  void concurrentIncrementsAreNotLost_data() {
    QTest::addColumn<bool>("existsBefore");
    QTest::newRow("existing document") << true;
    QTest::newRow("missing document") << false;
  }
  void concurrentIncrementsAreNotLost() {
    QFETCH(bool, existsBefore);
    TwoConnections c;
    const QString path = QStringLiteral("counters/c1");
    if (existsBefore) c.a.commit({Write::set(path, kit::Map{{"count", 10}})}, Caller::serverRights());
    const qint64 start = existsBefore ? 10 : 0;
    int runsOfA = 0;
    // B answers completely while A sits between its read and its write.
    bump(c.a, path, [&] {
      if (++runsOfA == 1) bump(c.b, path);
    });
    QCOMPARE(runsOfA, 2);  // A's first try met B's write and ran again on fresh reads
    QCOMPARE(c.countIn(c.a, path), start + 2);
    QCOMPARE(c.countIn(c.b, path), start + 2);
  }

  void resultOfTheCommittedRunAndErrorsPassThrough() {
    TwoConnections c;
    int runs = 0;
    const int result = runServerTransaction(c.a, [&](ServerTransaction &tx) {
      tx.get(QStringLiteral("counters/x"));
      if (++runs == 1) c.b.commit({Write::set(QStringLiteral("counters/x"), kit::Map{{"count", 1}})}, Caller::serverRights());
      tx.set(QStringLiteral("counters/y"), kit::Map{{"seen", runs}});
      return runs;
    });
    QCOMPARE(result, 2);
    QCOMPARE(c.a.get(QStringLiteral("counters/y"), Caller::serverRights())->data.value("seen").asInt(), 2);

    // An error in the body leaves nothing written.
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, runServerTransaction(c.a, [&](ServerTransaction &tx) {
      tx.set(QStringLiteral("counters/z"), kit::Map{{"count", 1}});
      throw std::runtime_error("refused");
    }));
    QVERIFY(!c.a.get(QStringLiteral("counters/z"), Caller::serverRights()));

    // A document that keeps changing under it ends the transaction with "aborted".
    QCOMPARE(talvik::test::errorCodeOf<cloud::FirestoreError>([&] {
               runServerTransaction(c.a, [&](ServerTransaction &tx) {
                 const auto d = tx.get(QStringLiteral("counters/x"));
                 bump(c.b, QStringLiteral("counters/x"));
                 tx.set(QStringLiteral("counters/x"), *d);
               });
             }),
             QStringLiteral("aborted"));
  }
};

TALVIK_TEST(ServerTransactionTest)
#include "tst_server_transaction.moc"
