#include "cloud/local/local_document_backend.h"

#include <qcoro/qcorotimer.h>

#include "cloud/firestore/firestore_error.h"

namespace cloud::local {

LocalDocumentBackend::LocalDocumentBackend(Store &s) : store(&s) {
  storeListener = s.addChangeListener(
      [this](const QStringList &paths, bool everything) { storeChanged(paths, everything); });
}

LocalDocumentBackend::~LocalDocumentBackend() {
  if (store) store->removeChangeListener(storeListener);
}

Store &LocalDocumentBackend::require() const {
  if (!store) throw FirestoreError(QStringLiteral("unavailable"), QStringLiteral("The cloud has been closed"));
  return *store;
}

kit::Task<std::optional<Document>> LocalDocumentBackend::get(QString path, Caller caller) {
  co_return require().get(path, caller);
}

kit::Task<std::vector<Document>> LocalDocumentBackend::query(QuerySpec spec, Caller caller) {
  co_return require().query(spec, caller);
}

kit::Task<qint64> LocalDocumentBackend::count(QuerySpec spec, Caller caller) {
  co_return require().count(spec, caller);
}

// Another process holding the write lock is waited for here, off SQLite's busy sleep: the caller's event
// loop keeps running, and the client keeps showing the write as pending meanwhile.
kit::Task<void> LocalDocumentBackend::commit(std::vector<Write> writes, Caller caller) {
  while (!require().tryCommit(writes, caller)) {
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
