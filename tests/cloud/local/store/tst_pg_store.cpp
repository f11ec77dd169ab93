// The store on PostgreSQL with several nodes on one database: what one engine alone cannot show.

#include <QTest>
#include <QThread>
#include <QtConcurrent>

#include <atomic>
#include <set>

#include "cloud/local/store/pg_store_engine.h"
#include "cloud/local/store/store.h"
#include "support/pg_cluster.h"
#include "support/test_main.h"

using namespace cloud::local;

namespace {

kit::Value pgStoreIncrement(qint64 by) {
  return kit::Sentinel{kit::Sentinel::Kind::Increment, std::make_shared<const kit::List>(kit::List{by})};
}

}  // namespace

class PgStoreTest : public QObject {
  Q_OBJECT
 private slots:
  // Nodes committing at once to one document: no write is lost (a commit that lost its serializable
  // transaction runs again), and no two commits share a time, however close they come.
  void nodesCommittingAtOnceLoseNothingAndNeverShareATime() {
    const QString address = pg_cluster::freshDatabase();
    QVERIFY(!address.isEmpty());
    auto accounts = Database::openInMemory();
    Store watcher(*accounts, std::make_unique<PgStoreEngine>(address));
    watcher.commit({Write::set("counters/c", kit::Map{{"n", qint64(0)}})}, Caller::serverRights());
    QStringList heard;
    watcher.addChangeListener([&](const QStringList &paths, bool) { heard << paths; });
    constexpr int nodes = 4, each = 15;
    struct NodeRun {
      std::vector<kit::Timestamp> times;
      QString failure;
    };
    QList<QFuture<NodeRun>> running;
    for (int n = 0; n < nodes; ++n)
      running << QtConcurrent::run([address, n] {
        NodeRun run;
        try {
          auto db = Database::openInMemory();
          Store node(*db, std::make_unique<PgStoreEngine>(address));
          for (int i = 0; i < each; ++i)
            run.times.push_back(node.commit({Write::update("counters/c", kit::Map{{"n", pgStoreIncrement(1)}}),
                                             Write::set(QStringLiteral("seen/n%1-%2").arg(n).arg(i), kit::Map{})},
                                            Caller::serverRights()));
        } catch (const std::exception &e) {
          run.failure = QString::fromUtf8(e.what());
        }
        return run;
      });
    std::set<std::pair<qint64, qint32>> times;
    for (auto &f : running) {
      const NodeRun run = f.result();
      QVERIFY2(run.failure.isEmpty(), qPrintable(run.failure));
      for (const kit::Timestamp &t : run.times) times.insert({t.seconds, t.nanoseconds});
    }
    QCOMPARE(int(times.size()), nodes * each);
    const auto counter = watcher.get("counters/c", Caller::serverRights());
    QCOMPARE(counter->data.value("n").asInt(), qint64(nodes * each));
    QCOMPARE(counter->version, qint64(nodes * each + 1));
    QCOMPARE(counter->updateTime, (kit::Timestamp{std::prev(times.end())->first, std::prev(times.end())->second}));
    // The other nodes' commits reach this one through the change log.
    watcher.pollNow();
    QCOMPARE(heard.count(QStringLiteral("counters/c")), 1);
    QCOMPARE(heard.filter(QStringLiteral("seen/")).size(), nodes * each);
  }

  // A node whose group of commits starts while another node's group is open waits for that one and
  // then commits: it does not lose its whole group to the other's (both write the clock).
  void aGroupStartedWhileAnotherIsOpenWaitsAndCommits() {
    const QString address = pg_cluster::freshDatabase();
    QVERIFY(!address.isEmpty());
    auto db = Database::openInMemory();
    Store second(*db, std::make_unique<PgStoreEngine>(address));
    std::atomic<bool> opened = false;
    QFuture<QString> first = QtConcurrent::run([address, &opened] {
      try {
        auto own = Database::openInMemory();
        Store node(*own, std::make_unique<PgStoreEngine>(address));
        node.beginGroup();
        node.commit({Write::set("docs/a1", kit::Map{{"by", "first"}})}, Caller::serverRights());
        opened = true;
        QThread::msleep(300);
        node.commit({Write::set("docs/a2", kit::Map{{"by", "first"}})}, Caller::serverRights());
        node.endGroup();
      } catch (const std::exception &e) {
        opened = true;
        return QString::fromUtf8(e.what());
      }
      return QString();
    });
    QTRY_VERIFY(opened.load());
    try {
      second.beginGroup();
      second.commit({Write::set("docs/b1", kit::Map{{"by", "second"}})}, Caller::serverRights());
      second.endGroup();
    } catch (const std::exception &e) {
      QFAIL(e.what());
    }
    QCOMPARE(first.result(), QString());
    for (const char *path : {"docs/a1", "docs/a2", "docs/b1"}) QVERIFY2(second.get(path, Caller::serverRights()), path);
  }
};

TALVIK_TEST(PgStoreTest)
#include "tst_pg_store.moc"
