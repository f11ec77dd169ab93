// The store on PostgreSQL with several nodes on one database: what one engine alone cannot show.

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QTest>
#include <QThread>
#include <QtConcurrent>

#include <atomic>
#include <mutex>
#include <libpq-fe.h>

#include <set>

#include "cloud/firestore/firestore_error.h"
#include "cloud/local/local_document_backend.h"
#include "cloud/local/local_store_worker.h"
#include "cloud/local/store/change_interest.h"
#include "cloud/local/store/pg_store_engine.h"
#include "cloud/local/store/store.h"
#include "cloud/local/timed_jobs.h"
#include "support/error_code.h"
#include "support/pg_cluster.h"
#include "support/test_main.h"
#include "support/wait.h"

using cloud::FirestoreError;
using namespace cloud::local;

namespace {

kit::Value pgStoreIncrement(qint64 by) {
  return kit::Sentinel{kit::Sentinel::Kind::Increment, std::make_shared<const kit::List>(kit::List{by})};
}

// Ends the connections that listen for commits on the database at `address`, as the database would.
int pgStoreEndListening(const QString &address) {
  auto pg = pg::Connection::open(address);
  return int(pg->exec("SELECT count(pg_terminate_backend(pid)) FROM pg_stat_activity WHERE datname = current_database()"
                      " AND application_name = 'talvik-store-listen'")
                 .integer(0, 0));
}

int pgStoreListening(const QString &address) {
  auto pg = pg::Connection::open(address);
  return int(pg->exec("SELECT count(*) FROM pg_stat_activity WHERE datname = current_database()"
                      " AND application_name = 'talvik-store-listen'")
                 .integer(0, 0));
}

// A trigger that counts the items created, as the unread counters do: a second run of it counts twice.
void countItems(Store &store) {
  store.onCommitted(Store::TriggerKind::Create, QStringLiteral("items/{id}"), [](const TriggerEvent &e) {
    e.store->commit({Write::update("counters/c", kit::Map{{"n", pgStoreIncrement(1)}})}, Caller::serverRights());
  });
}

qint64 pgStoreCount(Store &store) {
  const auto counter = store.get("counters/c", Caller::serverRights());
  return counter ? counter->data.value("n").asInt() : -1;
}

qint64 pgTriggerRunsLeft(const QString &address) {
  return pg::Connection::open(address)->exec("SELECT count(*) FROM store_trigger_runs").integer(0, 0);
}

// Waits for every call, and gives what each failed call said.
QStringList awaitAll(std::vector<kit::Task<void>> &calls) {
  QStringList failures;
  for (auto &call : calls) {
    try {
      kit::test::await(std::move(call));
    } catch (const std::exception &e) {
      failures << QString::fromUtf8(e.what());
    }
  }
  return failures;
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

  // A node keeps what it read and wrote between its groups. Another node's commit to such a document
  // is in the change log, which each group reads under its lock: nothing is built on the older copy,
  // whether the group read that entry itself or a poll read it before; and a read outside a group asks
  // the database.
  void whatANodeKnowsGivesWayToAnotherNodesCommits_data() {
    QTest::addColumn<bool>("pollFirst");
    QTest::newRow("the group reads the log") << false;
    QTest::newRow("a poll read it first") << true;
  }
  void whatANodeKnowsGivesWayToAnotherNodesCommits() {
    QFETCH(bool, pollFirst);
    const QString address = pg_cluster::freshDatabase();
    QVERIFY(!address.isEmpty());
    auto dbA = Database::openInMemory(), dbB = Database::openInMemory();
    Store a(*dbA, std::make_unique<PgStoreEngine>(address)), b(*dbB, std::make_unique<PgStoreEngine>(address));
    const Caller server = Caller::serverRights();
    const auto n = [&](Store &s) { return s.get("counters/c", server)->data.value("n").asInt(); };
    const auto otherNodeAdds = [&](qint64 by) {
      b.commit({Write::update("counters/c", kit::Map{{"n", pgStoreIncrement(by)}})}, server);
      if (pollFirst) a.pollNow();
    };

    const kit::Timestamp written = a.commit({Write::set("counters/c", kit::Map{{"n", qint64(1)}})}, server);
    otherNodeAdds(1);
    Write stale = Write::update("counters/c", kit::Map{{"n", qint64(100)}});
    stale.precondition.updateTime = written;
    try {
      a.commit({stale}, server);
      QFAIL("a commit on an update time another node has moved on went through");
    } catch (const FirestoreError &e) {
      QCOMPARE(e.code(), QStringLiteral("failed-precondition"));
    }

    a.commit({Write::set("counters/c", kit::Map{{"n", qint64(10)}})}, server);
    otherNodeAdds(1);
    a.beginGroup();
    a.commit({Write::update("counters/c", kit::Map{{"n", pgStoreIncrement(1)}})}, server);
    a.endGroup();
    QCOMPARE(n(b), qint64(12));

    a.commit({Write::set("counters/c", kit::Map{{"n", qint64(20)}})}, server);
    otherNodeAdds(5);
    QCOMPARE(n(a), qint64(25));
    qint64 together = -1;
    otherNodeAdds(5);
    a.readTogether({QStringLiteral("counters/c")}, [&] { together = n(a); });
    QCOMPARE(together, qint64(30));
  }

  // A batch trusts what the node knows only once it has looked at the log: another node's commit made
  // before the batch is what the batch reads (and its listeners hear of), and what its commit builds on.
  void aBatchReadsWhatAnotherNodeCommittedBeforeIt_data() {
    QTest::addColumn<bool>("together");
    QTest::newRow("a read") << false;
    QTest::newRow("reads together") << true;
  }
  void aBatchReadsWhatAnotherNodeCommittedBeforeIt() {
    QFETCH(bool, together);
    const QString address = pg_cluster::freshDatabase();
    QVERIFY(!address.isEmpty());
    auto dbA = Database::openInMemory(), dbB = Database::openInMemory();
    Store a(*dbA, std::make_unique<PgStoreEngine>(address)), b(*dbB, std::make_unique<PgStoreEngine>(address));
    const Caller server = Caller::serverRights();
    QStringList heard;
    a.addChangeListener([&](const QStringList &paths, bool) { heard << paths; });
    const auto n = [&](Store &s) { return s.get("counters/c", server)->data.value("n").asInt(); };
    const auto inBatch = [&] {
      qint64 seen = -1;
      if (together) a.readTogether({QStringLiteral("counters/c")}, [&] { seen = n(a); });
      else seen = n(a);
      return seen;
    };
    const auto add = [&](Store &s) { s.commit({Write::update("counters/c", kit::Map{{"n", pgStoreIncrement(1)}})}, server); };

    a.commit({Write::set("counters/c", kit::Map{{"n", qint64(1)}})}, server);
    a.beginBatch();
    QCOMPARE(inBatch(), qint64(1));
    a.endBatch();
    add(b);
    heard.clear();
    a.beginBatch();
    QCOMPARE(inBatch(), qint64(2));
    QCOMPARE(heard, QStringList{QStringLiteral("counters/c")});
    add(a);
    QCOMPARE(inBatch(), qint64(3));
    a.endBatch();
    QCOMPARE(n(b), qint64(3));
  }

  // A commit reads the documents it writes together with its time. Stored ones (whatever their paths
  // hold) keep their create times and count their writes; a missing one fails its update or is made.
  void aCommitReadsWhatItWritesWithItsTime() {
    const QString address = pg_cluster::freshDatabase();
    QVERIFY(!address.isEmpty());
    auto dbA = Database::openInMemory(), dbB = Database::openInMemory();
    Store a(*dbA, std::make_unique<PgStoreEngine>(address)), b(*dbB, std::make_unique<PgStoreEngine>(address));
    const Caller server = Caller::serverRights();
    const QStringList stored{QStringLiteral("docs/o'brien"), QStringLiteral("docs/back\\slash"), QStringLiteral("docs/'); DROP TABLE store_documents; --")};
    std::vector<Write> first;
    for (const QString &path : stored) first.push_back(Write::set(path, kit::Map{{"n", qint64(1)}}));
    const kit::Timestamp made = b.commit(first, server);

    try {
      a.commit({Write::update(stored[0], kit::Map{{"n", qint64(5)}}), Write::update("docs/missing", kit::Map{{"n", qint64(1)}})}, server);
      QFAIL("an update of a missing document went through");
    } catch (const FirestoreError &e) {
      QCOMPARE(e.code(), QStringLiteral("not-found"));
    }
    std::vector<Write> second;
    for (const QString &path : stored) second.push_back(Write::update(path, kit::Map{{"n", pgStoreIncrement(1)}}));
    second.push_back(Write::set("docs/new", kit::Map{{"n", qint64(1)}}));
    const kit::Timestamp updated = a.commit(second, server);
    for (const QString &path : stored) {
      const std::optional<Document> d = b.get(path, server);
      QVERIFY2(d, qPrintable(path));
      QCOMPARE(d->data.value("n").asInt(), qint64(2));
      QCOMPARE(d->createTime, made);
      QCOMPARE(d->updateTime, updated);
      QCOMPARE(d->version, qint64(2));
    }
    QCOMPARE(b.get("docs/new", server)->version, qint64(1));
    QVERIFY(!b.get("docs/missing", server));
  }

  // Two nodes' groups run side by side. One that writes other documents commits while the other is
  // still open; one that writes a document the other wrote makes one of them lose, and every commit of
  // the group that lost is undone until it runs again; and a node that polls the log all the while,
  // with commits becoming visible in any order, hears of every one of them.
  void groupsOfTwoNodesOverlapAllOrNothing() {
    const QString address = pg_cluster::freshDatabase();
    QVERIFY(!address.isEmpty());
    auto db = Database::openInMemory();
    Store b(*db, std::make_unique<PgStoreEngine>(address)), watcher(*db, std::make_unique<PgStoreEngine>(address));
    const Caller server = Caller::serverRights();
    b.commit({Write::set("counters/c", kit::Map{{"n", qint64(0)}})}, server);
    QStringList heard;
    watcher.addChangeListener([&](const QStringList &paths, bool) { heard << paths; });
    watcher.setPollInterval(60 * 60 * 1000);

    std::atomic<bool> opened = false, bDone = false, aEnded = false;
    QFuture<QString> a = QtConcurrent::run([&, address] {
      QString failure;
      auto own = Database::openInMemory();
      Store node(*own, std::make_unique<PgStoreEngine>(address));
      // Whichever of A's group and B's counter commit comes second loses and runs again (B's within its commit).
      for (int attempt = 0; attempt < 3; ++attempt) {
        try {
          node.beginGroup();
          node.commit({Write::set("docs/a1", kit::Map{{"by", "a"}})}, Caller::serverRights());
          node.commit({Write::update("counters/c", kit::Map{{"n", pgStoreIncrement(1)}})}, Caller::serverRights());
          opened = true;
          for (int waited = 0; waited < 10000 && !bDone; ++waited) QThread::msleep(1);
          node.commit({Write::set("docs/a2", kit::Map{{"by", "a"}})}, Caller::serverRights());
          node.endGroup();
          aEnded = true;
          return QString();
        } catch (const StoreEngine::Conflict &) {
          try {
            if (node.grouped()) node.endGroup();
          } catch (const StoreEngine::Conflict &) {
          }
          if (node.get("docs/a1", Caller::serverRights())) return QStringLiteral("a commit of the lost group stayed");
        } catch (const std::exception &e) {
          return QString::fromUtf8(e.what());
        }
      }
      return QStringLiteral("no attempt committed");
    });
    QTRY_VERIFY(opened.load());
    // B's commits, made while A's group is open: one beside it, one on the counter A has written.
    b.commit({Write::set("docs/b1", kit::Map{{"by", "b"}})}, server);
    QVERIFY(!aEnded.load());
    watcher.pollNow();
    QVERIFY(heard.contains(QStringLiteral("docs/b1")));
    QVERIFY(!heard.contains(QStringLiteral("docs/a1")));
    b.commit({Write::update("counters/c", kit::Map{{"n", pgStoreIncrement(1)}})}, server);
    bDone = true;
    while (!a.isFinished()) {
      watcher.pollNow();
      QThread::msleep(1);
    }
    QCOMPARE(a.result(), QString());
    watcher.pollNow();
    const auto counter = b.get("counters/c", server);
    QCOMPARE(counter->data.value("n").asInt(), qint64(2));
    QCOMPARE(counter->version, qint64(3));
    for (const char *path : {"docs/a1", "docs/a2", "docs/b1"}) {
      QVERIFY2(b.get(path, server), path);
      QVERIFY2(heard.contains(QString::fromLatin1(path)), path);
    }
  }

  // Many nodes commit at once while another polls the log as fast as it can: commits become visible in
  // an order of their own, and still the poller hears every path, each once.
  void aNodePollingWhileOthersCommitMissesNothing() {
    const QString address = pg_cluster::freshDatabase();
    QVERIFY(!address.isEmpty());
    auto db = Database::openInMemory();
    Store watcher(*db, std::make_unique<PgStoreEngine>(address));
    QStringList heard;
    watcher.addChangeListener([&](const QStringList &paths, bool) { heard << paths; });
    watcher.setPollInterval(60 * 60 * 1000);
    constexpr int nodes = 6, groups = 30, inGroup = 2;
    QList<QFuture<QString>> running;
    for (int n = 0; n < nodes; ++n)
      running << QtConcurrent::run([address, n] {
        try {
          auto own = Database::openInMemory();
          Store node(*own, std::make_unique<PgStoreEngine>(address));
          for (int g = 0; g < groups; ++g) {
            node.beginGroup();
            for (int i = 0; i < inGroup; ++i)
              node.commit({Write::set(QStringLiteral("seen/n%1-%2-%3").arg(n).arg(g).arg(i), kit::Map{})}, Caller::serverRights());
            node.endGroup();
          }
        } catch (const std::exception &e) {
          return QString::fromUtf8(e.what());
        }
        return QString();
      });
    while (std::any_of(running.cbegin(), running.cend(), [](const QFuture<QString> &f) { return !f.isFinished(); })) watcher.pollNow();
    for (auto &f : running) QCOMPARE(f.result(), QString());
    watcher.pollNow();
    QCOMPARE(heard.size(), nodes * groups * inGroup);
    QCOMPARE(QSet<QString>(heard.cbegin(), heard.cend()).size(), nodes * groups * inGroup);
  }

  // A transaction's reads that it does not write (its verify writes) hold as at its commit, even with
  // other nodes' transactions open beside it: of two that each read both documents and write one, the
  // second fails, rather than both going through on what the other has changed.
  void aTransactionsReadsHoldAgainstAnotherNodesWrites() {
    const QString address = pg_cluster::freshDatabase();
    QVERIFY(!address.isEmpty());
    auto db = Database::openInMemory();
    Store b(*db, std::make_unique<PgStoreEngine>(address));
    const Caller server = Caller::serverRights();
    b.commit({Write::set("duty/x", kit::Map{{"on", false}}), Write::set("duty/y", kit::Map{{"on", false}})}, server);
    const kit::Timestamp xRead = b.get("duty/x", server)->updateTime, yRead = b.get("duty/y", server)->updateTime;
    const auto verified = [](const char *path, kit::Timestamp at) {
      Precondition p;
      p.updateTime = at;
      return Write::verify(QString::fromLatin1(path), p);
    };
    std::atomic<bool> verifiedByA = false;
    QFuture<QString> a = QtConcurrent::run([&, address] {
      try {
        auto own = Database::openInMemory();
        Store node(*own, std::make_unique<PgStoreEngine>(address));
        node.beginGroup();
        node.commit({verified("duty/y", yRead), Write::update("duty/x", kit::Map{{"on", true}})}, Caller::serverRights());
        verifiedByA = true;
        QThread::msleep(300);
        node.endGroup();
      } catch (const std::exception &e) {
        verifiedByA = true;
        return QString::fromUtf8(e.what());
      }
      return QString();
    });
    QTRY_VERIFY(verifiedByA.load());
    try {
      b.commit({verified("duty/x", xRead), Write::update("duty/y", kit::Map{{"on", true}})}, server);
      QFAIL("both transactions went through on reads the other had changed");
    } catch (const FirestoreError &e) {
      QCOMPARE(e.code(), QStringLiteral("failed-precondition"));
    }
    QCOMPARE(a.result(), QString());
    QCOMPARE(b.get("duty/x", server)->data.value("on").asBool(), true);
    QCOMPARE(b.get("duty/y", server)->data.value("on").asBool(), false);
  }

  // With an hour between polls, only the database's word brings another node's commits: each reaches
  // the listener, also those made while its listening connection was ended, each once; and a node
  // whose log no longer reaches back hears that everything may have changed.
  void anotherNodesCommitsAreHeardWithoutPolling() {
    const QString address = pg_cluster::freshDatabase();
    QVERIFY(!address.isEmpty());
    auto dbA = Database::openInMemory(), dbB = Database::openInMemory();
    Store a(*dbA, std::make_unique<PgStoreEngine>(address));
    Store b(*dbB, std::make_unique<PgStoreEngine>(address));
    b.setPollInterval(60 * 60 * 1000);
    QMap<QString, int> heard;
    int everything = 0;
    b.addChangeListener([&](const QStringList &paths, bool all) {
      for (const QString &p : paths) ++heard[p];
      everything += all;
    });
    TRY_COMPARE(pgStoreListening(address), 1);
    a.commit({Write::set("notes/first", kit::Map{{"n", qint64(1)}})}, Caller::serverRights());
    TRY_COMPARE(heard.value("notes/first"), 1);

    QCOMPARE(pgStoreEndListening(address), 1);
    QStringList meanwhile;
    for (int i = 0; i < 5; ++i) {
      meanwhile << QStringLiteral("notes/m%1").arg(i);
      a.commit({Write::set(meanwhile.back(), kit::Map{{"n", qint64(i)}})}, Caller::serverRights());
    }
    TRY_VERIFY(std::all_of(meanwhile.cbegin(), meanwhile.cend(), [&](const QString &p) { return heard.value(p) == 1; }));
    TRY_COMPARE(pgStoreListening(address), 1);
    a.commit({Write::set("notes/after", kit::Map{})}, Caller::serverRights());
    TRY_COMPARE(heard.value("notes/after"), 1);
    QTest::qWait(200);
    for (auto it = heard.cbegin(); it != heard.cend(); ++it) QVERIFY2(it.value() == 1, qPrintable(it.key()));
    QCOMPARE(everything, 0);

    // B stops listening; the log is pruned past where it stopped while it does not hear.
    auto pg = pg::Connection::open(address);
    QCOMPARE(pgStoreEndListening(address), 1);
    a.commit({Write::set("notes/gone", kit::Map{})}, Caller::serverRights());
    pg->exec("DELETE FROM store_changes");
    a.commit({Write::set("notes/last", kit::Map{})}, Caller::serverRights());
    TRY_COMPARE(everything, 1);
  }

  // Busy nodes append more than the store's count of entries to the log in a second or two: a node
  // that many entries (but only a moment) behind still finds its place in the log, and hears of the
  // documents changed rather than of everything.
  void aNodeAMomentBehindABusyLogHearsWhatChanged() {
    const QString address = pg_cluster::freshDatabase();
    QVERIFY(!address.isEmpty());
    auto dbA = Database::openInMemory(), dbB = Database::openInMemory();
    Store a(*dbA, std::make_unique<PgStoreEngine>(address)), b(*dbB, std::make_unique<PgStoreEngine>(address));
    b.setPollInterval(60 * 60 * 1000);
    QSet<QString> heard;
    int everything = 0;
    b.addChangeListener([&](const QStringList &paths, bool all) {
      heard.unite(QSet<QString>(paths.cbegin(), paths.cend()));
      everything += all;
    });
    a.commit({Write::set("notes/first", kit::Map{})}, Caller::serverRights());
    TRY_VERIFY(heard.contains(QStringLiteral("notes/first")));
    // B's event loop does not turn meanwhile: it reads the log only afterwards.
    constexpr int groups = 16, commits = 32, writes = 25;
    static_assert(groups * commits * writes > Store::changeLogKeep + 2 * commits * writes);
    for (int g = 0; g < groups; ++g) {
      a.beginGroup();
      for (int c = 0; c < commits; ++c) {
        std::vector<Write> batch;
        for (int w = 0; w < writes; ++w) batch.push_back(Write::set(QStringLiteral("items/g%1c%2w%3").arg(g).arg(c).arg(w), kit::Map{}));
        a.commit(batch, Caller::serverRights());
      }
      a.endGroup();
    }
    TRY_VERIFY(heard.contains(QStringLiteral("items/g%1c%2w%3").arg(groups - 1).arg(commits - 1).arg(writes - 1)));
    QCOMPARE(everything, 0);
    QVERIFY(heard.contains(QStringLiteral("items/g0c0w0")));
  }

  // A store's connection that the database ended is opened again for the next read; a commit that was
  // open on it fails "unavailable" rather than landing half on the new one.
  void aStoreFollowsItsDatabaseThroughALostConnection() {
    const QString address = pg_cluster::freshDatabase();
    QVERIFY(!address.isEmpty());
    auto db = Database::openInMemory();
    auto *engine = new PgStoreEngine(address);
    Store store(*db, std::unique_ptr<StoreEngine>(engine));
    store.commit({Write::set("notes/a", kit::Map{{"n", qint64(1)}})}, Caller::serverRights());
    const auto endIt = [&] {
      auto pg = pg::Connection::open(address);
      const qint64 pid = PQbackendPID(engine->connection().handle());
      pg->exec("SELECT pg_terminate_backend($1)", {pid});
      QVERIFY(talvik::test::waitUntil(
          [&] { return pg->exec("SELECT count(*) FROM pg_stat_activity WHERE pid = $1", {pid}).integer(0, 0) == 0; }));
    };
    endIt();
    QCOMPARE(store.get("notes/a", Caller::serverRights())->data.value("n").asInt(), 1);

    store.beginGroup();
    store.commit({Write::set("notes/b", kit::Map{})}, Caller::serverRights());
    endIt();
    try {
      store.endGroup();
      QFAIL("the group's commit went through on a connection that had gone");
    } catch (const cloud::FirestoreError &e) {
      QCOMPARE(e.code(), QStringLiteral("unavailable"));
    }
    QVERIFY(!store.get("notes/b", Caller::serverRights()));
    store.commit({Write::set("notes/c", kit::Map{})}, Caller::serverRights());
    QVERIFY(store.get("notes/c", Caller::serverRights()));
  }

  // A node that goes between its commits and their triggers leaves them recorded: once their lease has
  // passed the other nodes take them over and run each once, shared out between them; a live node runs
  // its own at once.
  void triggersOfAGoneNodeRunOnceElsewhere() {
    const QString address = pg_cluster::freshDatabase();
    QVERIFY(!address.isEmpty());
    auto db = Database::openInMemory();
    constexpr int owed = 20;
    {
      Store gone(*db, std::make_unique<PgStoreEngine>(address));
      gone.setTriggerLease(300);
      countItems(gone);
      gone.commit({Write::set("counters/c", kit::Map{{"n", qint64(0)}})}, Caller::serverRights());
      for (int i = 0; i < owed; ++i)
        gone.commit({Write::set(QStringLiteral("items/i%1").arg(i), kit::Map{})}, Caller::serverRights());
      // Gone before its event loop turned: nothing ran.
    }
    QCOMPARE(pgTriggerRunsLeft(address), qint64(owed));
    Store first(*db, std::make_unique<PgStoreEngine>(address)), second(*db, std::make_unique<PgStoreEngine>(address));
    for (Store *s : {&first, &second}) {
      s->setTriggerLease(300);
      countItems(*s);
    }
    QTRY_COMPARE_WITH_TIMEOUT(pgStoreCount(first), qint64(owed), 10000);
    QCOMPARE(pgTriggerRunsLeft(address), qint64(0));
    first.commit({Write::set("items/live", kit::Map{})}, Caller::serverRights());
    QTRY_COMPARE_WITH_TIMEOUT(pgStoreCount(second), qint64(owed + 1), 5000);
    QTest::qWait(1000);  // past a few leases: nothing runs twice
    QCOMPARE(pgStoreCount(second), qint64(owed + 1));
    QCOMPARE(pgTriggerRunsLeft(address), qint64(0));
  }

  // A message's text, how its sender is shown, its status and its stars' own map, and a chat's summary
  // line and unread counts, have no index entries; a query that names one of them still finds what it
  // should, by reading its scope. A database made before drops the entries it holds of them when a node
  // opens it, and gets what else it lacks.
  void fieldsNoQueryNeedsHaveNoEntries() {
    const QString address = pg_cluster::freshDatabase();
    QVERIFY(!address.isEmpty());
    const auto fields = [&](const QString &path) {
      const pg::Result r = pg::Connection::open(address)->exec(
          "SELECT string_agg(i.field, ',' ORDER BY i.field, i.kind) FROM store_index i JOIN store_documents d ON d.id = i.doc"
          " WHERE d.path = $1",
          {path});
      return r.text(0, 0).split(u',', Qt::SkipEmptyParts);
    };
    const kit::Map message{{"senderId", "ada"}, {"senderDisplayName", "Ada"}, {"text", "hello there"}, {"type", "text"},
                           {"status", "sent"}, {"serverTime", kit::Timestamp{100, 0}}, {"reactions", kit::Map{{"bola", "+1"}}},
                           {"starredBy", kit::Map{{"bola", "2026-12-20"}}}};
    {
      auto db = Database::openInMemory();
      Store store(*db, std::make_unique<PgStoreEngine>(address));
      store.commit({Write::set("chats/c1", kit::Map{{"participants", kit::List{"ada", "bola"}}, {"lastMessage", "hello there"},
                                                     {"unreadCounts", kit::Map{{"bola", 1}}}, {"lastMessageTime", "2026-12-20T05:00:00Z"}}),
                    Write::set("chats/c1/messages/m1", message),
                    Write::set("notes/n1", kit::Map{{"text", "kept"}, {"lastMessage", "kept"}})},
                   Caller::serverRights());
      QCOMPARE(fields("chats/c1/messages/m1"),
               (QStringList{"senderId", "serverTime", "starredBy.bola", "type"}));
      QCOMPARE(fields("chats/c1"), (QStringList{"lastMessageTime", "participants", "participants", "participants"}));
      QCOMPARE(fields("notes/n1"), (QStringList{"lastMessage", "text"}));  // other collections keep every field
      // Queries on them, in a collection and across all of them, and on the fields that are kept.
      QuerySpec byText;
      byText.collectionPath = "chats/c1/messages";
      byText.filters.push_back(Filter::where("text", FilterOp::Equal, QStringLiteral("hello there")));
      QCOMPARE(store.query(byText, Caller::serverRights()).size(), size_t(1));
      QuerySpec sent = byText;
      sent.filters = {Filter::where("status", FilterOp::Equal, QStringLiteral("sent"))};
      QCOMPARE(store.query(sent, Caller::serverRights()).size(), size_t(1));
      QuerySpec reacted;
      reacted.allDescendants = true;
      reacted.collectionId = "messages";
      reacted.filters.push_back(Filter::where("reactions.bola", FilterOp::Equal, QStringLiteral("+1")));
      QCOMPARE(store.query(reacted, Caller::serverRights()).size(), size_t(1));
      QuerySpec unread;
      unread.collectionPath = "chats";
      unread.orderBy.push_back({"unreadCounts.bola", true});
      QCOMPARE(store.query(unread, Caller::serverRights()).size(), size_t(1));
      QuerySpec starred;
      starred.collectionPath = "chats/c1/messages";
      starred.filters.push_back(Filter::where("starredBy.bola", FilterOp::Greater, QString()));
      starred.orderBy.push_back({"starredBy.bola", true});
      QVERIFY(store.indexedQuery(starred).has_value());
      QCOMPARE(store.indexedQuery(starred)->size(), size_t(1));
      QVERIFY(!store.indexedQuery(byText).has_value());
      // An update changes the kept entries only.
      store.commit({Write::update("chats/c1", kit::Map{{"lastMessage", "next"}, {"unreadCounts.bola", pgStoreIncrement(1)},
                                                        {"lastMessageTime", "2026-12-20T05:01:00Z"}})},
                   Caller::serverRights());
      QCOMPARE(fields("chats/c1"), (QStringList{"lastMessageTime", "participants", "participants", "participants"}));
    }
    // As a database made before holds them: entries of those fields, which the next node to open it drops.
    {
      auto pg = pg::Connection::open(address);
      for (const auto &[path, stale] : {std::pair{"chats/c1/messages/m1", "{text,reactions.bola,status,starredBy}"}, std::pair{"chats/c1", "{unreadCounts,unreadCounts.bola}"}})
        pg->exec("INSERT INTO store_index(doc, field, kind, key, parent, collection_id, path_key)"
                 " SELECT id, f, 0, '\\x01'::bytea, parent, collection_id, '\\x01'::bytea FROM store_documents,"
                 " unnest($2::text[]) AS f WHERE path = $1",
                 {QString::fromLatin1(path), QString::fromLatin1(stale)});
      pg->exec("DROP FUNCTION store_index_unindexed_v2()");
      // Nor the functions that read the log and a batch's documents.
      pg->exec("DROP FUNCTION store_changes_after(bigint)");
      pg->exec("DROP FUNCTION store_read_paths(text[])");
    }
    auto db = Database::openInMemory();
    Store again(*db, std::make_unique<PgStoreEngine>(address));
    again.commit({Write::set("notes/n2", kit::Map{{"text", "after"}})}, Caller::serverRights());
    QCOMPARE(fields("notes/n2"), (QStringList{"text"}));
    QCOMPARE(fields("chats/c1/messages/m1"), (QStringList{"senderId", "serverTime", "starredBy.bola", "type"}));
    QCOMPARE(fields("chats/c1"), (QStringList{"lastMessageTime", "participants", "participants", "participants"}));
    QCOMPARE(fields("notes/n1"), (QStringList{"lastMessage", "text"}));
  }

  // A trigger whose `when` says a change owes it nothing records no run for it: a commit of such changes
  // alone owes none, while a change it wants is recorded with its commit and runs once, alone of those
  // in its commit.
  void aTriggerOwesRunsOnlyForTheChangesItWants() {
    const QString address = pg_cluster::freshDatabase();
    QVERIFY(!address.isEmpty());
    auto db = Database::openInMemory();
    Store store(*db, std::make_unique<PgStoreEngine>(address));
    QStringList ran;
    store.onCommitted(
        Store::TriggerKind::Write, QStringLiteral("items/{id}"), [&](const TriggerEvent &e) { ran << e.path; },
        [](const kit::Map *, const kit::Map *after) { return after && after->value("wanted").asBool(); });
    store.commit({Write::set("items/a", kit::Map{{"wanted", false}})}, Caller::serverRights());
    QCOMPARE(pgTriggerRunsLeft(address), qint64(0));  // the event loop has not turned yet
    store.commit({Write::set("items/b", kit::Map{{"wanted", false}}), Write::set("items/c", kit::Map{{"wanted", true}})},
                 Caller::serverRights());
    QCOMPARE(pgTriggerRunsLeft(address), qint64(1));
    QTRY_COMPARE(ran, QStringList{"items/c"});
    QCOMPARE(pgTriggerRunsLeft(address), qint64(0));
    // The same document no longer wanted: nothing more runs.
    store.commit({Write::set("items/c", kit::Map{{"wanted", false}})}, Caller::serverRights());
    QCOMPARE(pgTriggerRunsLeft(address), qint64(0));
    QTest::qWait(100);
    QCOMPARE(ran, QStringList{"items/c"});
  }

  // Two nodes' workers batching commits to one document: a batch that loses to the other node's runs
  // again, so no caller hears "aborted", no increment is lost, and what a commit does outside the store
  // happens once however often its batch ran; also when the batch reads the document ahead of its
  // commits, in a snapshot the other node's commits then pass.
  void batchesThatLoseRunAgain_data() {
    QTest::addColumn<bool>("readAhead");
    QTest::newRow("read as they commit") << false;
    QTest::newRow("read ahead for the batch") << true;
  }
  void batchesThatLoseRunAgain() {
    QFETCH(bool, readAhead);
    const QString address = pg_cluster::freshDatabase();
    QVERIFY(!address.isEmpty());
    auto db = Database::openInMemory();
    Store one(*db, std::make_unique<PgStoreEngine>(address)), two(*db, std::make_unique<PgStoreEngine>(address));
    one.commit({Write::set("counters/c", kit::Map{{"n", qint64(0)}})}, Caller::serverRights());
    auto outside = std::make_shared<std::atomic<int>>(0);
    {
      const auto ignore = [](const QStringList &, bool) {};
      StoreWorker a(one, {}, ignore), b(two, {}, ignore);
      constexpr int each = 60;
      std::vector<kit::Task<void>> calls;
      for (int i = 0; i < each; ++i)
        for (StoreWorker *w : {&a, &b})
          calls.push_back(w->run<void>([outside](Store &s) {
            s.commit({Write::update("counters/c", kit::Map{{"n", pgStoreIncrement(1)}})}, Caller::serverRights());
            s.afterCommit([outside] { ++*outside; });
          }, readAhead ? QStringList{QStringLiteral("counters/c")} : QStringList()));
      const QStringList failures = awaitAll(calls);
      QVERIFY2(failures.isEmpty(), qPrintable(failures.join(u'\n')));
      QCOMPARE(pgStoreCount(one), qint64(2 * each));
    }
    QCOMPARE(outside->load(), 120);
  }

  // Two nodes that each commit through three connections: callers on different connections of one
  // node write one document at once, and the counter they increment is exact, as is the one a trigger
  // of theirs keeps (each run once, where it was recorded); the node that reads hears of every commit,
  // its own connections' included, and reads them back.
  void writersOfOneNodeAndOfTwoKeepACounterExact() {
    const QString address = pg_cluster::freshDatabase();
    QVERIFY(!address.isEmpty());
    auto dbs = std::array{Database::openInMemory(), Database::openInMemory()};
    std::vector<std::unique_ptr<Store>> stores;
    std::vector<std::unique_ptr<LocalDocumentBackend>> nodes;
    for (auto &db : dbs) {
      stores.push_back(std::make_unique<Store>(*db, std::make_unique<PgStoreEngine>(address)));
      stores.back()->setAccessHook([](const AccessRequest &) { return true; });
      nodes.push_back(std::make_unique<LocalDocumentBackend>(*stores.back(), [](Store &s) { countItems(s); }, StoreWorker::Setup(), 3));
    }
    stores[0]->commit({Write::set("counters/direct", kit::Map{{"n", qint64(0)}}), Write::set("counters/c", kit::Map{{"n", qint64(0)}})},
                      Caller::serverRights());
    QStringList heard;
    nodes[0]->watchPaths(WatchTarget{QStringLiteral("counters/direct"), std::nullopt},
                         [&](const QStringList &paths, bool) { heard << paths; });
    constexpr int callers = 12, each = 10;
    std::vector<kit::Task<void>> calls;
    for (int k = 0; k < each; ++k)
      for (int c = 0; c < callers; ++c)
        calls.push_back(nodes[size_t(c % 2)]->commit({Write::update("counters/direct", kit::Map{{"n", pgStoreIncrement(1)}}),
                                                      Write::set(QStringLiteral("items/c%1-%2").arg(c).arg(k), kit::Map{})},
                                                     Caller::user(QStringLiteral("caller%1").arg(c))));
    const QStringList failures = awaitAll(calls);
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join(u'\n')));
    auto reading = nodes[0]->get(QStringLiteral("counters/direct"), Caller::serverRights());
    const std::optional<Document> direct = kit::test::await(std::move(reading));
    QVERIFY(direct);
    QCOMPARE(direct->data.value("n").asInt(), qint64(callers * each));
    QCOMPARE(direct->version, qint64(callers * each + 1));
    QTRY_COMPARE_WITH_TIMEOUT(pgStoreCount(*stores[1]), qint64(callers * each), 20000);
    QTRY_COMPARE(pgTriggerRunsLeft(address), qint64(0));
    QTest::qWait(300);
    QCOMPARE(pgStoreCount(*stores[1]), qint64(callers * each));
    // Node 0's watch hears of a commit through one of its own connections and through the other node.
    for (auto &node : nodes) {
      heard.clear();
      auto committing = node->commit({Write::update("counters/direct", kit::Map{{"n", pgStoreIncrement(1)}})}, Caller::user("late"));
      kit::test::await(std::move(committing));
      QTRY_VERIFY(heard.contains(QStringLiteral("counters/direct")));
    }
  }

  // Nodes on one database count one another: three of four writers each commit through two apiece,
  // and once one of them has gone the other two through all four; callers' commits go on across the
  // change, their counter exact.
  void nodesShareOutTheDatabasesWriters() {
    const QString address = pg_cluster::freshDatabase();
    QVERIFY(!address.isEmpty());
    std::vector<std::unique_ptr<Database>> dbs;
    std::vector<std::unique_ptr<Store>> stores;
    std::vector<std::unique_ptr<LocalDocumentBackend>> nodes;
    for (int n = 0; n < 3; ++n) {
      dbs.push_back(Database::openInMemory());
      stores.push_back(std::make_unique<Store>(*dbs.back(), std::make_unique<PgStoreEngine>(address)));
      stores.back()->setAccessHook([](const AccessRequest &) { return true; });
      nodes.push_back(std::make_unique<LocalDocumentBackend>(*stores.back(), StoreWorker::Setup(), StoreWorker::Setup(), 4));
    }
    stores[0]->commit({Write::set("counters/c", kit::Map{{"n", qint64(0)}})}, Caller::serverRights());
    const auto commitAll = [&](int round) {
      std::vector<kit::Task<void>> calls;
      for (int c = 0; c < 8; ++c)
        calls.push_back(nodes[size_t(c % nodes.size())]->commit(
            {Write::update("counters/c", kit::Map{{"n", pgStoreIncrement(1)}}), Write::set(QStringLiteral("items/c%1-%2").arg(c).arg(round), kit::Map{})},
            Caller::user(QStringLiteral("caller%1").arg(c))));
      return awaitAll(calls);
    };
    QStringList failures = commitAll(0);
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join(u'\n')));
    for (auto &node : nodes) QTRY_COMPARE_WITH_TIMEOUT(node->writersInUse(), size_t(2), 10000);
    failures = commitAll(1);
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join(u'\n')));
    nodes.pop_back();
    for (auto &node : nodes) QTRY_COMPARE_WITH_TIMEOUT(node->writersInUse(), size_t(4), 10000);
    failures = commitAll(2);
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join(u'\n')));
    QCOMPARE(pgStoreCount(*stores[0]), qint64(24));
  }

  // Callers whose commits share a batch are each judged by their own account, read for the batch
  // before its commits run (several in one call); a caller without one has none, and a name changed
  // between batches is the one the next batch sees.
  void callersOfOneBatchAreJudgedByTheirOwnAccounts() {
    const QString address = pg_cluster::freshDatabase();
    QVERIFY(!address.isEmpty());
    auto db = Database::openInMemory();
    Store store(*db, std::make_unique<PgStoreEngine>(address));
    std::mutex lock;
    QHash<QString, QString> names{{"ada", "Ada"}, {"bola", "Bola"}, {"cyd", "Cyd"}};
    int mostAskedAtOnce = 0;
    store.setAccountReader([&](Database &) -> AccountReader {
      return [&](const QStringList &uids) {
        std::lock_guard held(lock);
        mostAskedAtOnce = std::max(mostAskedAtOnce, int(uids.size()));
        std::vector<std::optional<UserRecord>> out;
        for (const QString &uid : uids) {
          if (!names.contains(uid)) {
            out.emplace_back();
            continue;
          }
          UserRecord u;
          u.uid = uid;
          u.displayName = names.value(uid);
          out.push_back(u);
        }
        return out;
      };
    });
    LocalDocumentBackend node(store, [](Store &s) {
      s.rules().allow(QStringLiteral("notes/{id}"), [&s](const AccessRequest &r) {
        const auto account = s.account(r.uid);
        return account && r.after && account->displayName == r.after->value(QStringLiteral("by")).asString();
      });
    }, StoreWorker::Setup(), 1);
    struct Case {
      const char *uid, *by;
      bool allowed;
    };
    const auto commitAll = [&](const std::vector<Case> &cases) {
      std::vector<kit::Task<void>> calls;
      for (size_t i = 0; i < cases.size(); ++i)
        calls.push_back(node.commit({Write::set(QStringLiteral("notes/%1-%2").arg(cases[i].uid).arg(i), kit::Map{{"by", cases[i].by}})},
                                    Caller::user(QString::fromUtf8(cases[i].uid))));
      for (size_t i = 0; i < cases.size(); ++i) {
        const QString code = talvik::test::errorCodeOf<FirestoreError>([&] { kit::test::await(std::move(calls[i])); });
        QCOMPARE(code, cases[i].allowed ? QStringLiteral("no error") : QStringLiteral("permission-denied"));
      }
    };
    // Several rounds, so that some land in one batch whatever the worker's timing.
    for (int round = 0; round < 5; ++round)
      commitAll({{"ada", "Ada", true}, {"bola", "Ada", false}, {"bola", "Bola", true}, {"ghost", "", false},
                 {"cyd", "Cyd", true}, {"ada", "Cyd", false}});
    QVERIFY(mostAskedAtOnce > 1);
    {
      std::lock_guard held(lock);
      names["bola"] = QStringLiteral("Bo");
    }
    commitAll({{"bola", "Bola", false}, {"bola", "Bo", true}, {"ada", "Ada", true}});
  }

  // A group's writes go to the database before its end without waiting: one that fails there (another
  // node changed the document since the group's snapshot) loses the group to the other node, to be run
  // again, also when the next commit is refused by the rules before asking the database anything and
  // its rollback is the statement that meets the failure.
  void aGroupWhoseWritesFailedOnTheWayCommitsNothing() {
    const QString address = pg_cluster::freshDatabase();
    QVERIFY(!address.isEmpty());
    auto dbA = Database::openInMemory(), dbB = Database::openInMemory();
    Store a(*dbA, std::make_unique<PgStoreEngine>(address)), b(*dbB, std::make_unique<PgStoreEngine>(address));
    a.setAccessHook([](const AccessRequest &r) { return r.server || !r.path.startsWith(QLatin1String("denied/")); });
    a.commit({Write::set("counters/c", kit::Map{{"n", qint64(0)}})}, Caller::serverRights());
    a.beginGroup();
    // Both known to the group from here on: the commits below ask the database nothing of their own.
    QVERIFY(a.get("counters/c", Caller::serverRights()));
    QVERIFY(!a.get("denied/x", Caller::serverRights()));
    b.commit({Write::update("counters/c", kit::Map{{"n", pgStoreIncrement(1)}})}, Caller::serverRights());
    a.commit({Write::update("counters/c", kit::Map{{"n", pgStoreIncrement(10)}}), Write::set("notes/with", kit::Map{})},
             Caller::user("u"));
    QCOMPARE(talvik::test::errorCodeOf<FirestoreError>([&] { a.commit({Write::set("denied/x", kit::Map{})}, Caller::user("u")); }),
             QStringLiteral("permission-denied"));
    QVERIFY_THROWS_EXCEPTION(StoreEngine::Conflict, a.endGroup());
    QCOMPARE(pgStoreCount(b), qint64(1));
    QVERIFY(!b.get("notes/with", Caller::serverRights()));
    // The store goes on: the same commit alone reads afresh and lands.
    a.commit({Write::update("counters/c", kit::Map{{"n", pgStoreIncrement(10)}})}, Caller::user("u"));
    QCOMPARE(pgStoreCount(b), qint64(11));
  }

  // A batch's callers share its transaction: when the database goes away before the batch's commit is
  // done, every one of them hears the failure, and none of their writes is there; nobody is answered
  // whose write is not there.
  void aBatchThatCannotCommitAnswersEveryCallerWithTheFailure() {
    const QString address = pg_cluster::freshDatabase();
    QVERIFY(!address.isEmpty());
    const QString writer = QStringLiteral("talvik-doomed-writer");
    auto db = Database::openInMemory();
    Store store(*db, std::make_unique<PgStoreEngine>(address + QStringLiteral("&application_name=") + writer));
    store.commit({Write::set("notes/first", kit::Map{})}, Caller::serverRights());
    const auto ignore = [](const QStringList &, bool) {};
    StoreWorker worker(store, {}, ignore);
    // The worker is held in a task of its own while the rest queue up: they then go as one batch.
    std::atomic<bool> held = false, release = false;
    std::vector<kit::Task<void>> calls;
    calls.push_back(worker.run<void>([&held, &release](Store &) {
      held = true;
      while (!release) QThread::msleep(5);
    }));
    QVERIFY(QTest::qWaitFor([&] { return held.load(); }, 10000));
    constexpr int callers = 12;
    for (int i = 0; i < callers; ++i) {
      calls.push_back(worker.run<void>([i](Store &s) {
        s.commit({Write::set(QStringLiteral("notes/n%1").arg(i), kit::Map{{"i", i}})}, Caller::serverRights());
      }));
      // Halfway through the batch, the database ends the batch's connection.
      if (i == callers / 2)
        calls.push_back(worker.run<void>([address, writer](Store &s) {
          s.commit({Write::set("notes/ender", kit::Map{})}, Caller::serverRights());
          pg::Connection::open(address)->exec("SELECT pg_terminate_backend(pid, 10000) FROM pg_stat_activity WHERE application_name = $1",
                                              {writer});
        }));
    }
    release = true;
    kit::test::await(std::move(calls.front()));
    std::vector<bool> answered;
    for (size_t i = 1; i < calls.size(); ++i) {
      try {
        kit::test::await(std::move(calls[i]));
        answered.push_back(true);
      } catch (const FirestoreError &) {
        answered.push_back(false);
      }
    }
    // Whichever batch each commit went in (a batch also ends on its time budget): a caller is answered
    // exactly when its write is there, and the batch that lost its connection answers with the failure,
    // also to the task that ended it.
    auto db2 = Database::openInMemory();
    Store reader(*db2, std::make_unique<PgStoreEngine>(address));
    QVERIFY(reader.get("notes/first", Caller::serverRights()));
    QVERIFY2(!answered[size_t(callers / 2 + 1)], "the batch that lost its connection was answered");
    QVERIFY(!reader.get("notes/ender", Caller::serverRights()));
    for (int i = 0, at = 0; i < callers; ++i, ++at) {
      if (i == callers / 2 + 1) ++at;  // the answer of the task that ended the connection
      const bool there = reader.get(QStringLiteral("notes/n%1").arg(i), Caller::serverRights()).has_value();
      QVERIFY2(there == answered[size_t(at)], qPrintable(QStringLiteral("caller %1: answered %2, written %3").arg(i).arg(answered[size_t(at)]).arg(there)));
    }
  }

  // On a durable database a commit is answered only once the database's log is on disk up to it,
  // though its COMMIT does not wait for that (it lets the clock table's lock go first): with the log's
  // background writer kept asleep, what flushed each commit before its answer is the commit's own wait.
  void aCommitIsAnsweredOnceItsLogIsOnDisk() {
    const QString server = pg_cluster::durableServerAddress();
    QVERIFY(!server.isEmpty());
    auto admin = pg::Connection::open(server);
    admin->exec("ALTER SYSTEM SET wal_writer_delay = '10s'");
    admin->exec("SELECT pg_reload_conf()");
    const auto awake = qScopeGuard([&] {
      admin->exec("ALTER SYSTEM RESET wal_writer_delay");
      admin->exec("SELECT pg_reload_conf()");
    });
    QTest::qWait(500);  // the writer takes the setting at its next turn
    const QString address = pg_cluster::freshDatabase(server);
    QVERIFY(!address.isEmpty());
    auto db = Database::openInMemory();
    Store store(*db, std::make_unique<PgStoreEngine>(address));
    auto watcher = pg::Connection::open(address);
    for (int i = 0; i < 10; ++i) {
      store.commit({Write::set(QStringLiteral("notes/n%1").arg(i), kit::Map{{"i", i}})}, Caller::serverRights());
      const pg::Result r = watcher->exec("SELECT pg_current_wal_flush_lsn() >= pg_current_wal_insert_lsn()");
      QVERIFY2(r.text(0, 0) == u"t", qPrintable(QStringLiteral("commit %1 was answered before its log was on disk").arg(i)));
    }
  }

  // Live delivery between nodes: callers of node A commit together (their commits share batches, the
  // rules reading each caller's account), and node B's watch, which hears of other nodes only through
  // the database's word (its poll is an hour away), hears of every document soon after its commit.
  void anotherNodesBatchesReachAWatchPromptly() {
    const QString address = pg_cluster::freshDatabase();
    QVERIFY(!address.isEmpty());
    auto dbs = std::array{Database::openInMemory(), Database::openInMemory()};
    std::vector<std::unique_ptr<Store>> stores;
    std::vector<std::unique_ptr<LocalDocumentBackend>> nodes;
    std::atomic<int> mostAskedAtOnce = 0;
    for (auto &db : dbs) {
      stores.push_back(std::make_unique<Store>(*db, std::make_unique<PgStoreEngine>(address)));
      stores.back()->setPollInterval(60 * 60 * 1000);
      stores.back()->setAccountReader([&](Database &) -> AccountReader {
        return [&](const QStringList &uids) {
          for (int seen = mostAskedAtOnce; seen < int(uids.size()) && !mostAskedAtOnce.compare_exchange_weak(seen, int(uids.size()));) {
          }
          std::vector<std::optional<UserRecord>> out;
          for (const QString &uid : uids) {
            UserRecord u;
            u.uid = uid;
            u.displayName = uid.toUpper();
            out.push_back(u);
          }
          return out;
        };
      });
      nodes.push_back(std::make_unique<LocalDocumentBackend>(*stores.back(), [](Store &s) {
        s.rules().allow(QStringLiteral("notes/{id}"), [&s](const AccessRequest &r) {
          const auto account = s.account(r.uid);
          return account && r.after && account->displayName == r.after->value(QStringLiteral("by")).asString();
        });
      }, StoreWorker::Setup(), 2));
    }
    // Node B's reading worker takes its place in the log when it starts: what was committed before
    // that reaches its watches' first answers, not their news.
    auto warming = nodes[1]->get(QStringLiteral("notes/none"), Caller::serverRights());
    QVERIFY(!kit::test::await(std::move(warming)).has_value());
    QuerySpec notes;
    notes.collectionPath = QStringLiteral("notes");
    QElapsedTimer clock;
    clock.start();
    QHash<QString, qint64> heardAt;
    nodes[1]->watchPaths(WatchTarget{QString(), notes}, [&](const QStringList &paths, bool) {
      for (const QString &p : paths) heardAt.insert(p, clock.elapsed());
    });
    constexpr int callers = 8, rounds = 6;
    QHash<QString, qint64> committedAt;
    for (int round = 0; round < rounds; ++round) {
      std::vector<kit::Task<void>> calls;
      QStringList paths;
      for (int c = 0; c < callers; ++c) {
        const QString uid = QStringLiteral("caller%1").arg(c);
        paths << QStringLiteral("notes/%1-%2").arg(uid).arg(round);
        calls.push_back(nodes[0]->commit({Write::set(paths.back(), kit::Map{{"by", uid.toUpper()}})}, Caller::user(uid)));
      }
      const QStringList failures = awaitAll(calls);
      QVERIFY2(failures.isEmpty(), qPrintable(failures.join(u'\n')));
      for (const QString &p : paths) committedAt.insert(p, clock.elapsed());
    }
    QVERIFY(mostAskedAtOnce > 1);
    for (auto it = committedAt.cbegin(); it != committedAt.cend(); ++it) {
      QTRY_VERIFY2_WITH_TIMEOUT(heardAt.contains(it.key()), qPrintable(it.key()), 5000);
      QVERIFY2(heardAt.value(it.key()) - it.value() < 2000, qPrintable(it.key()));
    }
  }

  // A node whose watches another node's commit cannot concern is not woken for it: a chat list's watch
  // of the chats (narrowed as the live answers narrow it) hears nothing of a chat its people are not
  // in, until a commit that concerns it, whose look at the log reads every entry since, in order. A
  // chat the list holds concerns it whatever its people now, and so does a word that says nothing.
  void wordsThatConcernNoWatchWakeNobody() {
    const QString address = pg_cluster::freshDatabase();
    QVERIFY(!address.isEmpty());
    auto dbs = std::array{Database::openInMemory(), Database::openInMemory()};
    std::vector<std::unique_ptr<Store>> stores;
    std::vector<std::unique_ptr<LocalDocumentBackend>> nodes;
    for (auto &db : dbs) {
      stores.push_back(std::make_unique<Store>(*db, std::make_unique<PgStoreEngine>(address)));
      stores.back()->setPollInterval(60 * 60 * 1000);
      nodes.push_back(std::make_unique<LocalDocumentBackend>(*stores.back(), StoreWorker::Setup(), StoreWorker::Setup(), 1));
    }
    auto warming = nodes[1]->get(QStringLiteral("chats/none"), Caller::serverRights());
    QVERIFY(!kit::test::await(std::move(warming)).has_value());
    const std::shared_ptr<ChangeInterest> interest = nodes[1]->changeInterest();
    QVERIFY(interest);
    QuerySpec chats;
    chats.collectionPath = QStringLiteral("chats");
    QStringList heard;
    nodes[1]->watchPaths(WatchTarget{QString(), chats}, [&](const QStringList &paths, bool all) {
      heard << paths;
      if (all) heard << QStringLiteral("everything");
    }, true);
    const QByteArray ada = indexKey(kit::Value(QStringLiteral("ada")));
    interest->select(QStringLiteral("chats"), QStringLiteral("participants"), true, ada, 1);
    TRY_COMPARE(pgStoreListening(address), 2);
    const auto commit = [&](const QString &path, const QStringList &people) {
      kit::List participants;
      for (const QString &p : people) participants.push_back(p);
      auto committing = nodes[0]->commit({Write::set(path, kit::Map{{"participants", participants}})}, Caller::serverRights());
      kit::test::await(std::move(committing));
    };
    commit(QStringLiteral("chats/carl_dan"), {QStringLiteral("carl"), QStringLiteral("dan")});
    commit(QStringLiteral("chats/bola_carl"), {QStringLiteral("bola"), QStringLiteral("carl")});
    commit(QStringLiteral("notes/n1"), {});
    QTest::qWait(300);
    QCOMPARE(heard, QStringList());
    commit(QStringLiteral("chats/ada_bola"), {QStringLiteral("ada"), QStringLiteral("bola")});
    TRY_VERIFY(heard.contains(QStringLiteral("chats/ada_bola")));
    QCOMPARE(heard, (QStringList{"chats/carl_dan", "chats/bola_carl", "chats/ada_bola"}));

    // Held: Ada's leaving concerns the list though the chat no longer holds her.
    heard.clear();
    interest->hold(QStringLiteral("chats"), QStringLiteral("chats/ada_bola"), 1);
    commit(QStringLiteral("chats/carl_dan"), {QStringLiteral("carl")});
    commit(QStringLiteral("chats/ada_bola"), {QStringLiteral("bola")});
    TRY_VERIFY(heard.contains(QStringLiteral("chats/ada_bola")));
    QCOMPARE(heard, (QStringList{"chats/carl_dan", "chats/ada_bola"}));

    // A word of an older node (its sequence alone) wakes the node, and so does one too long to say
    // what it concerns.
    heard.clear();
    commit(QStringLiteral("chats/dan_eve"), {QStringLiteral("dan"), QStringLiteral("eve")});
    QTest::qWait(300);
    QCOMPARE(heard, QStringList());
    pg::Connection::open(address)->exec("SELECT pg_notify('talvik_store_changes', (SELECT max(seq) FROM store_changes)::text)");
    TRY_COMPARE(heard, QStringList{"chats/dan_eve"});
    QStringList many;
    QList<QByteArray> none;
    for (int i = 0; i < 400; ++i) {
      many << QStringLiteral("chats/c%1_someone_with_a_long_name").arg(i);
      none << ChangeKeys::encodeNone();
    }
    QVERIFY(PgStoreEngine::noticeOf(many, none).isEmpty());
    QVERIFY(PgStoreEngine::noticeConcerns("17", *interest));
    QVERIFY(!PgStoreEngine::noticeConcerns("17" + PgStoreEngine::noticeOf(many.mid(0, 2), none.mid(0, 2)), *interest));
    QVERIFY(PgStoreEngine::noticeOf({QStringLiteral("chats/a\nb")}, {ChangeKeys::encodeNone()}).isEmpty());
  }

  // A job runs on one node at a time; when that node's lock goes with its connection, another takes
  // the job over at its next tick.
  void timedJobsRunOnOneNode() {
    const QString address = pg_cluster::freshDatabase();
    QVERIFY(!address.isEmpty());
    int ranOnFirst = 0, ranOnSecond = 0;
    auto first = std::make_unique<TimedJobs>(address);
    TimedJobs second(address);
    first->add(QStringLiteral("sweep"), std::chrono::milliseconds(50), [&] { ++ranOnFirst; });
    QTRY_VERIFY(ranOnFirst > 0);
    second.add(QStringLiteral("sweep"), std::chrono::milliseconds(50), [&] { ++ranOnSecond; });
    QTest::qWait(400);
    QVERIFY(ranOnFirst > 3);
    QCOMPARE(ranOnSecond, 0);
    QVERIFY(!second.holds(QStringLiteral("sweep")));
    first.reset();  // its connection, and the lock with it
    QTRY_VERIFY(ranOnSecond > 0);
    QVERIFY(second.holds(QStringLiteral("sweep")));
    // Without a database every node is its own: jobs just run.
    TimedJobs alone{QString()};
    QVERIFY(alone.holds(QStringLiteral("sweep")));
  }
};

TALVIK_TEST(PgStoreTest)
#include "tst_pg_store.moc"
