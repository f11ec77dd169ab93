// Another process holding the cloud file's write lock while this one writes: how long the UI thread's
// event loop stands still. A child process takes BEGIN IMMEDIATE for hold_ms; meanwhile the parent
// writes (1) straight through Store::commit, which waits in SQLite's busy handler, (2) through the
// Firestore client, (3) in a client transaction, and (4) runs a query that would learn an index.
// Then large work: (5) a query that decodes a whole collection of big_docs documents, on the UI
// thread's own store, through the client over a backend that answers on the calling thread (as before
// the store worker), through the worker's backend alone, through the client over it with the answer
// copied on the UI thread (unprepared) and as the client does it, the copies made on the worker; each
// with the UI thread's processor time until it holds the answer (letting go of it is not counted).
// Prints `name: value` lines (milliseconds).

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <sqlite3.h>


#include <algorithm>
#include <cstdio>
#include <ctime>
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

// Processor time of the calling thread: unlike a stall, it does not grow when the machine is busy.
qint64 threadCpuUs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return qint64(t.tv_sec) * 1'000'000 + t.tv_nsec / 1000;
}

// The worker's backend behind a plain backend: the client then copies the answer on its own thread,
// as it did before backends could prepare answers on theirs.
class PlainBackend : public cloud::DocumentBackend {
 public:
  explicit PlainBackend(std::shared_ptr<cloud::DocumentBackend> inner) : inner(std::move(inner)) {}
  kit::Task<std::optional<cloud::Document>> get(QString path, cloud::Caller caller) override {
    auto reading = inner->get(std::move(path), std::move(caller));
    auto doc = co_await reading;
    co_return doc;
  }
  kit::Task<std::vector<cloud::Document>> query(cloud::QuerySpec spec, cloud::Caller caller) override {
    auto reading = inner->query(std::move(spec), std::move(caller));
    auto docs = co_await reading;
    co_return docs;
  }
  kit::Task<qint64> count(cloud::QuerySpec spec, cloud::Caller caller) override {
    auto counting = inner->count(std::move(spec), std::move(caller));
    const qint64 n = co_await counting;
    co_return n;
  }
  kit::Task<void> commit(std::vector<cloud::Write> writes, cloud::Caller caller) override {
    auto committing = inner->commit(std::move(writes), std::move(caller));
    co_await committing;
  }
  int watch(cloud::WatchTarget target, std::function<void()> changed) override {
    return inner->watch(std::move(target), std::move(changed));
  }
  void unwatch(int id) override { inner->unwatch(id); }

 private:
  std::shared_ptr<cloud::DocumentBackend> inner;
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
    const qint64 cpuFrom = threadCpuUs();
    auto docs = local->store().query(scan, cloud::local::Caller::serverRights());
    QCoreApplication::processEvents();
    report("big_query_ui_thread_store_ui_cpu_ms", (threadCpuUs() - cpuFrom) / 1000);
    report("big_query_ui_thread_store_ms", took.elapsed());
    report("big_query_ui_thread_store_stall_ms", stall.stop());
  }
  {
    cloud::Firestore before(std::make_shared<CallingThreadBackend>(local->store()));
    before.setServerRights(true);
    Stall stall;
    QElapsedTimer took;
    took.start();
    const qint64 cpuFrom = threadCpuUs();
    auto snap = kit::test::await(
        before.collection(QStringLiteral("big")).whereNotEqualTo(QStringLiteral("n"), -1).get(cloud::Source::server));
    report("big_query_client_without_worker_ui_cpu_ms", (threadCpuUs() - cpuFrom) / 1000);
    report("big_query_client_without_worker_ms", took.elapsed());
    report("big_query_client_without_worker_stall_ms", stall.stop());
  }
  {
    Stall stall;
    QElapsedTimer took;
    took.start();
    const qint64 cpuFrom = threadCpuUs();
    auto docs = kit::test::await(local->documentBackend()->query(scan, cloud::local::Caller::serverRights()));
    report("big_query_backend_ui_cpu_ms", (threadCpuUs() - cpuFrom) / 1000);
    report("big_query_backend_ms", took.elapsed());
    report("big_query_backend_stall_ms", stall.stop());
  }
  // The client's two ways in turns, each with a fresh cache; the least of each counts, as the machine
  // may be busy with other work.
  struct Best {
    qint64 cpuMs = -1, stallMs = -1;
    void add(qint64 cpu, qint64 stall) {
      cpuMs = cpuMs < 0 ? cpu : std::min(cpuMs, cpu);
      stallMs = stallMs < 0 ? stall : std::min(stallMs, stall);
    }
  } unprepared, prepared;
  for (int round = 0; round < 3; ++round) {
    for (const bool plainBackend : {true, false}) {
      std::shared_ptr<cloud::DocumentBackend> backend = local->documentBackend();
      if (plainBackend) backend = std::make_shared<PlainBackend>(backend);
      cloud::Firestore client(backend);
      client.setServerRights(true);
      Stall stall;
      const qint64 cpuFrom = threadCpuUs();
      auto snap = kit::test::await(
          client.collection(QStringLiteral("big")).whereNotEqualTo(QStringLiteral("n"), -1).get(cloud::Source::server));
      const qint64 cpuMs = (threadCpuUs() - cpuFrom) / 1000;
      (plainBackend ? unprepared : prepared).add(cpuMs, stall.stop());
    }
  }
  report("big_query_client_unprepared_ui_cpu_ms", unprepared.cpuMs);
  report("big_query_client_unprepared_stall_ms", unprepared.stallMs);
  report("big_query_client_ui_cpu_ms", prepared.cpuMs);
  report("big_query_client_stall_ms", prepared.stallMs);
  return 0;
}
