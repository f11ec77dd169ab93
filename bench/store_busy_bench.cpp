// Another process holding the cloud file's write lock while this one writes: how long the UI thread's
// event loop stands still. A child process takes BEGIN IMMEDIATE for hold_ms; meanwhile the parent
// writes (1) straight through Store::commit, which waits in SQLite's busy handler, (2) through the
// Firestore client, (3) in a client transaction, and (4) runs a query that would learn an index.
// Then large work: (5) a query that decodes a whole collection of big_docs documents, on the UI
// thread's own store, through the client over a backend that answers on the calling thread (as before
// the store worker), through the worker's backend alone, and through the client over it.
// Prints `name: value` lines (milliseconds).

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <sqlite3.h>


#include <cstdio>
#include <thread>

#include "cloud/firestore/firestore.h"
#include "cloud/local/local_cloud.h"
#include "kit/task.h"

namespace {

constexpr int holdMs = 1500;
constexpr int bigDocs = 50000;

int holdLock(const QString &file) {
  sqlite3 *db = nullptr;
  if (sqlite3_open(file.toUtf8().constData(), &db) != SQLITE_OK) return 1;
  sqlite3_busy_timeout(db, 5000);  // the parent's store worker may be writing
  if (sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) return 1;
  std::printf("held\n");
  std::fflush(stdout);
  std::this_thread::sleep_for(std::chrono::milliseconds(holdMs));
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(db);
  return 0;
}

struct Holder {
  QProcess child;
  explicit Holder(const QString &file) {
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--hold"), file});
    child.waitForStarted();
    while (!child.canReadLine()) child.waitForReadyRead(5000);
    child.readLine();
  }
  ~Holder() { child.waitForFinished(10000); }
};

struct Stall {
  QTimer timer;
  QElapsedTimer since;
  qint64 longest = 0;
  Stall() {
    timer.setInterval(5);
    QObject::connect(&timer, &QTimer::timeout, [this] { longest = std::max(longest, since.restart()); });
    since.start();
    timer.start();
  }
  qint64 stop() {
    timer.stop();
    return std::max(longest, since.elapsed());
  }
};

// The clients' backend as it was before the store worker: every call answered on the calling thread.
class CallingThreadBackend : public cloud::DocumentBackend {
 public:
  explicit CallingThreadBackend(cloud::local::Store &s) : store(s) {}
  kit::Task<std::optional<cloud::Document>> get(QString path, cloud::Caller caller) override {
    co_return store.get(path, caller);
  }
  kit::Task<std::vector<cloud::Document>> query(cloud::QuerySpec spec, cloud::Caller caller) override {
    co_return store.query(spec, caller);
  }
  kit::Task<qint64> count(cloud::QuerySpec spec, cloud::Caller caller) override { co_return store.count(spec, caller); }
  kit::Task<void> commit(std::vector<cloud::Write> writes, cloud::Caller caller) override {
    store.commit(writes, caller);
    co_return;
  }
  int watch(cloud::WatchTarget, std::function<void()>) override { return 1; }
  void unwatch(int) override {}

 private:
  cloud::local::Store &store;
};

void report(const char *name, qint64 ms) { std::printf("%s: %lld\n", name, static_cast<long long>(ms)); }

}  // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  if (argc == 3 && QByteArray(argv[1]) == "--hold") return holdLock(QString::fromLocal8Bit(argv[2]));

  QTemporaryDir dir;
  cloud::local::LocalCloud::Options options;
  auto local = cloud::local::LocalCloud::openFolder(dir.path(), options);
  const QString file = dir.path() + QStringLiteral("/cloud.db");
  cloud::Firestore db(local->documentBackend());
  db.setServerRights(true);
  kit::test::await(db.doc(QStringLiteral("bench/a")).set(kit::Map{{"room", "x"}, {"at", 1}}));
  report("hold_ms", holdMs);

  {
    Holder other(file);
    Stall stall;
    QTimer::singleShot(0, [&] {
      local->store().commit({cloud::local::Write::set(QStringLiteral("bench/b"), kit::Map{{"n", 1}})},
                            cloud::local::Caller::serverRights());
    });
    QEventLoop loop;
    QTimer::singleShot(holdMs + 300, &loop, &QEventLoop::quit);
    loop.exec();
    report("store_commit_stall_ms", stall.stop());
  }
  {
    Holder other(file);
    Stall stall;
    QElapsedTimer took;
    took.start();
    kit::test::await(db.doc(QStringLiteral("bench/c")).set(kit::Map{{"n", 2}}));
    report("client_write_ms", took.elapsed());
    report("client_write_stall_ms", stall.stop());
  }
  {
    Holder other(file);
    Stall stall;
    auto ref = db.doc(QStringLiteral("bench/d"));
    kit::test::await(db.runTransaction([ref](cloud::Transaction &tx) -> kit::Task<void> {
      tx.set(ref, kit::Map{{"n", 3}});
      co_return;
    }));
    report("client_transaction_stall_ms", stall.stop());
  }
  {
    Holder other(file);
    Stall stall;
    QElapsedTimer took;
    took.start();
    kit::test::await(db.collection(QStringLiteral("bench")).whereEqualTo(QStringLiteral("room"), QStringLiteral("x"))
                         .orderBy(QStringLiteral("at")).get(cloud::Source::server));
    report("learning_query_ms", took.elapsed());
    report("learning_query_stall_ms", stall.stop());
  }

  // A collection large enough that decoding it all takes a while.
  std::vector<cloud::local::Write> batch;
  for (int i = 0; i < bigDocs; ++i)
    batch.push_back(cloud::local::Write::set(QStringLiteral("big/d%1").arg(i),
                                             kit::Map{{"n", i}, {"text", QStringLiteral("some words of a message %1").arg(i)}}));
  local->store().commit(batch, cloud::local::Caller::serverRights());
  report("big_docs", bigDocs);
  // "n != -1" is answered by decoding every document of the collection.
  cloud::QuerySpec scan;
  scan.collectionPath = QStringLiteral("big");
  scan.filters.push_back(cloud::Filter::where(QStringLiteral("n"), cloud::FilterOp::NotEqual, kit::Value(-1)));
  {
    Stall stall;
    QElapsedTimer took;
    took.start();
    local->store().query(scan, cloud::local::Caller::serverRights());
    QCoreApplication::processEvents();
    report("big_query_ui_thread_store_ms", took.elapsed());
    report("big_query_ui_thread_store_stall_ms", stall.stop());
  }
  {
    cloud::Firestore before(std::make_shared<CallingThreadBackend>(local->store()));
    before.setServerRights(true);
    Stall stall;
    QElapsedTimer took;
    took.start();
    kit::test::await(before.collection(QStringLiteral("big")).whereNotEqualTo(QStringLiteral("n"), -1).get(cloud::Source::server));
    report("big_query_client_without_worker_ms", took.elapsed());
    report("big_query_client_without_worker_stall_ms", stall.stop());
  }
  {
    Stall stall;
    QElapsedTimer took;
    took.start();
    kit::test::await(local->documentBackend()->query(scan, cloud::local::Caller::serverRights()));
    report("big_query_backend_ms", took.elapsed());
    report("big_query_backend_stall_ms", stall.stop());
  }
  {
    Stall stall;
    QElapsedTimer took;
    took.start();
    kit::test::await(db.collection(QStringLiteral("big")).whereNotEqualTo(QStringLiteral("n"), -1).get(cloud::Source::server));
    report("big_query_client_ms", took.elapsed());
    report("big_query_client_stall_ms", stall.stop());
  }
  return 0;
}
