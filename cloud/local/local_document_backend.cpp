#include "cloud/local/local_document_backend.h"

#include <qcoro/qcorotimer.h>

#include "cloud/firestore/firestore_error.h"

namespace cloud::local {

LocalDocumentBackend::LocalDocumentBackend(Store &store, StoreWorker::Setup setup)
    : worker(std::make_unique<StoreWorker>(store, std::move(setup), [this](const QStringList &paths, bool everything) {
        storeChanged(paths, everything);
      })) {}

LocalDocumentBackend::~LocalDocumentBackend() = default;

kit::Task<std::optional<Document>> LocalDocumentBackend::get(QString path, Caller caller) {
  auto reading = worker->run<std::optional<Document>>([path, caller](Store &s) { return s.get(path, caller); });
  std::optional<Document> doc = co_await reading;
  co_return doc;
}

kit::Task<std::vector<Document>> LocalDocumentBackend::query(QuerySpec spec, Caller caller) {
  auto reading = queryPrepared(std::move(spec), std::move(caller), {});
  std::vector<Document> docs = co_await reading;
  co_return docs;
}

kit::Task<std::vector<Document>> LocalDocumentBackend::queryPrepared(QuerySpec spec, Caller caller, Prepare prepare) {
  auto reading = worker->run<std::vector<Document>>([spec, caller, prepare = std::move(prepare)](Store &s) {
    std::vector<Document> docs = s.query(spec, caller);
    if (prepare) prepare(docs);
    return docs;
  });
  std::vector<Document> docs = co_await reading;
  co_return docs;
}

kit::Task<qint64> LocalDocumentBackend::count(QuerySpec spec, Caller caller) {
  auto counting = worker->run<qint64>([spec, caller](Store &s) { return s.count(spec, caller); });
  const qint64 n = co_await counting;
  co_return n;
}

// Another process holding the write lock is waited for here rather than in SQLite's busy sleep on the
// worker: reads keep being answered meanwhile, and the client keeps showing the write as pending.
kit::Task<void> LocalDocumentBackend::commit(std::vector<Write> writes, Caller caller) {
  const std::weak_ptr<int> alive = lifetime;
  for (;;) {
    if (alive.expired())
      throw FirestoreError(QStringLiteral("unavailable"), QStringLiteral("The cloud has been closed"));
    auto trying = worker->run<bool>([writes, caller](Store &s) { return s.tryCommit(writes, caller).has_value(); });
    const bool done = co_await trying;
    if (done) co_return;
    StoreWorker::Waiting stillToCommit;
    auto pause = QCoro::sleepFor(std::chrono::milliseconds(busyRetryMs));
    co_await pause;
  }
}

int LocalDocumentBackend::watch(WatchTarget target, std::function<void()> changed) {
  const int id = nextWatchId++;
  watches.emplace(id, Watch{std::move(target), std::move(changed)});
  return id;
}

void LocalDocumentBackend::unwatch(int id) { watches.erase(id); }

void LocalDocumentBackend::storeChanged(const QStringList &paths, bool everything) {
  std::vector<int> due;
  for (const auto &[id, w] : watches) {
    bool relevant = everything;
    for (auto it = paths.cbegin(); !relevant && it != paths.cend(); ++it)
      relevant = w.target.isQuery() ? inScope(*w.target.query, *it) : *it == w.target.documentPath;
    if (relevant) due.push_back(id);
  }
  // A callback may end other watches: each is looked up again.
  for (int id : due) {
    auto it = watches.find(id);
    if (it == watches.end()) continue;
    auto changed = it->second.changed;
    changed();
  }
}

}  // namespace cloud::local
