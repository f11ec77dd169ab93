// Another connection (another app process) holding the cloud file's write lock: the writing client's
// event loop keeps turning while it waits, its write lands once the lock is free, and a query that
// would learn an index does not wait at all.

#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

#include <sqlite3.h>

#include <atomic>
#include <thread>

#include "support/cloud_testbed.h"
#include "support/test_main.h"
#include "support/wait.h"

using kit::test::await;
using talvik::test::CloudTestbed;
using talvik::test::CloudTestbedOptions;

namespace {

constexpr int heldMs = 1200;

// Holds BEGIN IMMEDIATE on its own connection to the file for `heldMs`, from another thread.
class LockHolder {
 public:
  explicit LockHolder(const QString &file) {
    worker = std::thread([this, path = file.toUtf8()] {
      sqlite3 *db = nullptr;
      // (the bed's own store worker may be writing as it starts)
      if (sqlite3_open(path.constData(), &db) == SQLITE_OK && sqlite3_busy_timeout(db, 5000) == SQLITE_OK &&
          sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK) {
        held = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(heldMs));
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
      } else {
        failed = true;
      }
      sqlite3_close(db);
      released = true;
    });
    while (!held && !failed) std::this_thread::yield();
  }
  ~LockHolder() { worker.join(); }
  std::atomic<bool> held{false}, failed{false}, released{false};

 private:
  std::thread worker;
};

// The longest time the event loop went without running a 5 ms timer.
struct StallMeter {
  QTimer timer;
  QElapsedTimer sinceTick;
  qint64 longestMs = 0;
  StallMeter() {
    timer.setInterval(5);
    QObject::connect(&timer, &QTimer::timeout, [this] { longestMs = std::max(longestMs, sinceTick.restart()); });
    sinceTick.start();
    timer.start();
  }
  qint64 stop() {
    timer.stop();
    return std::max(longestMs, sinceTick.elapsed());
  }
};

}  // namespace

class StoreBusyTest : public QObject {
  Q_OBJECT

  std::unique_ptr<CloudTestbed> bed;
  QString file() const { return bed->folder() + "/cloud.db"; }

 private slots:
  void init() {
    bed = std::make_unique<CloudTestbed>(CloudTestbedOptions{false, true, {}});
    bed->cloud().store().rules().allow(QStringLiteral("busyNotes/{id}"),
                                       [](const cloud::local::AccessRequest &r) { return !r.uid.isEmpty(); });
    bed->signInAs("ada");
  }
  void cleanup() { bed.reset(); }

  void writeWaitsOnTheEventLoop_data() {
    QTest::addColumn<bool>("transaction");
    QTest::newRow("queued write") << false;
    QTest::newRow("transaction") << true;
  }
  void writeWaitsOnTheEventLoop() {
    QFETCH(bool, transaction);
    auto note = bed->firestore().collection("busyNotes").doc("n1");
    QElapsedTimer took;
    qint64 stall = 0;
    {
      LockHolder other(file());
      QVERIFY(other.held);
      StallMeter meter;
      took.start();
      if (transaction) {
        await(bed->firestore().runTransaction([note](cloud::Transaction &tx) -> kit::Task<void> {
          tx.set(note, kit::Map{{"text", "hello"}});
          co_return;
        }));
      } else {
        await(note.set(kit::Map{{"text", "hello"}}));
      }
      stall = meter.stop();
      QVERIFY2(other.released, "the write was committed while another connection held the lock");
    }
    QVERIFY2(took.elapsed() >= heldMs - 200, qPrintable(QString("the write took %1 ms").arg(took.elapsed())));
    QVERIFY2(stall < heldMs / 3, qPrintable(QString("the event loop stood still for %1 ms").arg(stall)));
    QCOMPARE(await(bed->admin().doc("busyNotes/n1").get()).data()["text"].asString(), QString("hello"));
  }

  // The cloud's start-up work (here the suggested people it writes into a fresh file) meets the lock
  // on the application's thread: it is done once the lock is free, without stopping the event loop.
  void startUpWorkWaitsOnTheEventLoop() {
    CloudTestbed fresh(CloudTestbedOptions{false, true, {}});
    LockHolder other(fresh.folder() + "/cloud.db");
    QVERIFY(other.held);
    auto &store = fresh.cloud().store();
    const auto caller = cloud::local::Caller::serverRights();
    QVERIFY2(!store.get("discover/activeUsers", caller), "the start-up work ran before the lock was taken");
    StallMeter meter;
    QVERIFY(talvik::test::waitUntil([&] { return store.get("discover/activeUsers", caller).has_value(); }));
    const qint64 stall = meter.stop();
    QVERIFY(other.released);
    QVERIFY2(stall < heldMs / 3, qPrintable(QString("the event loop stood still for %1 ms").arg(stall)));
  }

  // A query that the store would answer with a new learnt index runs without it instead of waiting.
  void queryDoesNotWaitForTheLock() {
    await(bed->firestore().collection("busyNotes").doc("a").set(kit::Map{{"room", "x"}, {"at", 2}}));
    await(bed->firestore().collection("busyNotes").doc("b").set(kit::Map{{"room", "x"}, {"at", 1}}));
    LockHolder other(file());
    QVERIFY(other.held);
    QElapsedTimer took;
    took.start();
    const auto found = await(bed->firestore()
                                 .collection("busyNotes")
                                 .whereEqualTo("room", "x")
                                 .orderBy("at")
                                 .get(cloud::Source::server));
    QVERIFY2(took.elapsed() < heldMs / 3, qPrintable(QString("the query took %1 ms").arg(took.elapsed())));
    QVERIFY(!other.released);
    QCOMPARE(found.size(), 2);
    QCOMPARE(found.docs().front().id(), QString("b"));
  }
};

TALVIK_TEST(StoreBusyTest)
#include "tst_store_busy.moc"
