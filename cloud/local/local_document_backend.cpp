#include "cloud/local/local_document_backend.h"

#include <qcoro/qcorotimer.h>

#include <algorithm>

#include "cloud/backend/values.h"
#include "cloud/firestore/firestore_error.h"
#include "cloud/local/store/change_interest.h"
#include "cloud/local/store/sqlite_store_engine.h"

namespace cloud::local {

LocalDocumentBackend::LocalDocumentBackend(Store &store, StoreWorker::Setup setup, StoreWorker::Setup readerSetup, int writers)
    : followed(&store),
      interest(store.storeEngine().changeInterest()),
      readerSetup(std::move(readerSetup)),
      worker(std::make_unique<StoreWorker>(store, setup, [this](const QStringList &paths, bool everything) {
        storeChanged(paths, everything);
      })) {
  if (interest) interest->engage(1);
  // Made now, so that the rules given to `store` from here on reach it as they reach the writer.
  amongWorker();
  // Their commits reach `worker` through the log, as another node's do: they tell nobody themselves.
  if (!dynamic_cast<SqliteStoreEngine *>(&store.storeEngine()))
    for (int i = 0; i < writers; ++i)
      this->writers.push_back(
          std::make_unique<StoreWorker>(store, setup, nullptr, QStringLiteral("cloud writes"), StoreWorker::Replies::urgent));
}

size_t LocalDocumentBackend::writersInUse() const {
  const int nodes = followed ? std::max(1, followed->storeEngine().nodesOnDatabase()) : 1;
  return std::clamp(size_t(writersOfAllNodes / nodes), size_t(1), std::max(writers.size(), size_t(1)));
}

// By the caller (server work by the document it writes first): each keeps its writer, so that its next
// commits and the triggers its last ones owe, which write the same documents, meet on one connection
// rather than conflict on two. New callers take the writers in use in turn, which spreads them evenly;
// a caller whose writer went out of use takes another.
StoreWorker &LocalDocumentBackend::writerFor(const Caller &caller, const std::vector<Write> &writes) {
  if (writers.empty()) return *worker;
  const size_t inUse = writersInUse();
  const QString &key = caller.uid.isEmpty() && !writes.empty() ? writes.front().path : caller.uid;
  auto it = writerOf.find(key);
  if (it == writerOf.end()) {
    constexpr qsizetype keptAtMost = 65536;
    if (writerOf.size() >= keptAtMost) writerOf.clear();
    it = writerOf.insert(key, nextWriter++ % inUse);
  } else if (*it >= inUse) {
    *it = nextWriter++ % inUse;
  }
  return *writers[*it];
}

LocalDocumentBackend::~LocalDocumentBackend() {
  if (interest) interest->engage(-1);
}

std::shared_ptr<ChangeKeys> LocalDocumentBackend::changeKeys() const {
  return followed ? followed->storeEngine().changeKeys() : nullptr;
}

// A server's live answers read a few documents for every listen a commit reaches: on the worker that
// commits they wait for its batches and hold up the next. A cloud file in write-ahead-log mode lets a
// second connection read beside the writer, each read seeing every commit whose notice came before it.
// Then a listen whose earlier answer came from the writer still reads nothing older here, for that
// answer went home only once its batch was on disk. An in-memory database shares its tables with the
// writer and would wait for its locks instead, and a database server's node reads by its change log.
StoreWorker &LocalDocumentBackend::amongWorker() {
  if (reader) return *reader;
  const bool apart = readerSetup && followed && !followed->database().inMemory() &&
                     dynamic_cast<SqliteStoreEngine *>(&followed->storeEngine());
  if (!apart) return *worker;
  // It only reads: what it hears of changes is what the writer already told.
  reader = std::make_unique<StoreWorker>(*followed, std::exchange(readerSetup, nullptr), [](const QStringList &, bool) {},
                                         QStringLiteral("cloud reads"));
  return *reader;
}

kit::Task<std::optional<Document>> LocalDocumentBackend::get(QString path, Caller caller) {
  auto reading = worker->run<std::optional<Document>>([path, caller](Store &s) { return s.get(path, caller); }, {}, {},
                                                      [path] { return QStringList{path}; });
  std::optional<Document> doc = co_await reading;
  co_return doc;
}

kit::Task<std::optional<Document>> LocalDocumentBackend::peek(QString path) {
  auto reading = amongWorker().run<std::optional<Document>>([path](Store &s) { return s.get(path, Caller::serverRights()); },
                                                            {}, {}, [path] { return QStringList{path}; });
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
    QStringList paths;
    for (const Write &w : writes) paths << w.path;
    auto trying = writerFor(caller, writes)
                      .run<bool>([writes, caller](Store &s) { return s.tryCommit(writes, caller).has_value(); }, paths,
                                 caller.server ? QString() : caller.uid);
    const bool done = co_await trying;
    if (done) co_return;
    StoreWorker::Waiting stillToCommit;
    auto pause = QCoro::sleepFor(std::chrono::milliseconds(busyRetryMs));
    co_await pause;
  }
}

kit::Task<std::vector<Document>> LocalDocumentBackend::queryAmong(QuerySpec spec, QStringList paths, Caller caller) {
  auto answer = std::make_shared<AmongAnswer>();
  auto outcome = answer->future();
  among->answers.push_back(std::move(answer));
  bool first = false;
  {
    std::lock_guard hold(among->lock);
    first = among->asks.empty();
    among->asks.push_back(AmongAsk{std::move(spec), std::move(paths), std::move(caller)});
  }
  if (first) {
    auto running = amongWorker().run<std::vector<AmongOutcome>>([among = among](Store &s) {
      std::vector<AmongAsk> asks;
      {
        std::lock_guard hold(among->lock);
        asks.swap(among->asks);
      }
      std::vector<AmongOutcome> outcomes(asks.size());
      // Listens of one change ask for the same documents: each is read once for all of them.
      QStringList paths;
      for (const AmongAsk &ask : asks) paths << ask.paths;
      paths.removeDuplicates();
      s.readTogether(paths, [&] {
        for (size_t i = 0; i < asks.size(); ++i) {
          try {
            outcomes[i].docs = s.queryAmong(asks[i].spec, asks[i].paths, asks[i].caller);
          } catch (...) {
            outcomes[i].error = std::current_exception();
          }
        }
      });
      return outcomes;
    }, {}, {}, [among = among] {
      // What the asks made by the time the batch begins will read, and the documents that hold theirs
      // (a message's chat), which their rules read: known after the batch's one look, not asked one by one.
      QStringList paths;
      std::lock_guard hold(among->lock);
      for (const AmongAsk &ask : among->asks)
        for (const QString &path : ask.paths) {
          paths << path;
          if (const QString holder = parentPath(parentPath(path)); !holder.isEmpty()) paths << holder;
        }
      return paths;
    });
    kit::detach(answerAmong(among, std::move(running)), QStringLiteral("LocalDocumentBackend.queryAmong"));
  }
  std::shared_ptr<std::vector<Document>> found;
  try {
    found = co_await outcome;
  } catch (const kit::AbandonedError &) {
    throw FirestoreError(QStringLiteral("unavailable"), QStringLiteral("The cloud has been closed"));
  }
  std::vector<Document> docs = std::move(*found);
  co_return docs;
}

// The worker answers the asks in the order they were made, a task's at a time.
kit::Task<void> LocalDocumentBackend::answerAmong(std::shared_ptr<Among> among, kit::Task<std::vector<AmongOutcome>> running) {
  std::vector<AmongOutcome> outcomes;
  try {
    outcomes = co_await running;
  } catch (...) {
    // The worker has gone: nothing still asked will be answered.
    const std::exception_ptr error = std::current_exception();
    {
      std::lock_guard hold(among->lock);
      among->asks.clear();
    }
    for (const auto &answer : std::exchange(among->answers, {})) answer->completeError(error);
    co_return;
  }
  for (AmongOutcome &o : outcomes) {
    if (among->answers.empty()) break;
    const std::shared_ptr<AmongAnswer> answer = std::move(among->answers.front());
    among->answers.pop_front();
    if (o.error) answer->completeError(o.error);
    else answer->complete(std::make_shared<std::vector<Document>>(std::move(o.docs)));
  }
}

QString LocalDocumentBackend::keyOf(const WatchTarget &target) {
  return target.isQuery() ? target.query->collectionPath : target.documentPath;
}

int LocalDocumentBackend::watch(WatchTarget target, std::function<void()> changed) {
  return watchPaths(std::move(target), [changed = std::move(changed)](const QStringList &, bool) { changed(); });
}

int LocalDocumentBackend::watchPaths(WatchTarget target, PathsChanged changed, bool narrowed) {
  const int id = nextWatchId++;
  if (target.isQuery() && target.query->allDescendants)
    groupWatches.insert(id);
  else
    watchesByKey[keyOf(target)].insert(id);
  const Watch &w = watches.emplace(id, Watch{std::move(target), std::move(changed), narrowed}).first->second;
  follow(w, 1);
  return id;
}

// Before the watch's first answer is read: a commit after that read is told of whatever it changed.
void LocalDocumentBackend::follow(const Watch &w, int delta) {
  if (!interest) return;
  if (w.target.isQuery() && w.target.query->allDescendants) interest->watchGroup(w.target.query->collectionId, delta);
  else if (w.narrowed && w.target.isQuery()) interest->watchNarrowed(keyOf(w.target), delta);
  else interest->watchPath(keyOf(w.target), delta);
}

void LocalDocumentBackend::unwatch(int id) {
  auto it = watches.find(id);
  if (it == watches.end()) return;
  follow(it->second, -1);
  if (!groupWatches.erase(id)) {
    auto key = watchesByKey.find(keyOf(it->second.target));
    if (key != watchesByKey.end()) {
      key->remove(id);
      if (key->isEmpty()) watchesByKey.erase(key);
    }
  }
  watches.erase(it);
}

void LocalDocumentBackend::storeChanged(const QStringList &paths, bool everything) {
  // Each due watch with the changed paths it follows, in the order the watches were made.
  std::map<int, QStringList> due;
  if (everything) {
    for (const auto &[id, w] : watches) due[id];
  } else {
    for (const QString &path : paths) {
      const QString parent = path.left(std::max(qsizetype(0), path.lastIndexOf(u'/')));
      for (const QString &key : {path, parent})
        if (auto it = watchesByKey.constFind(key); it != watchesByKey.cend())
          for (int id : *it) due[id].push_back(path);
      for (int id : groupWatches)
        if (inScope(*watches.at(id).target.query, path)) due[id].push_back(path);
    }
  }
  // A callback may end other watches: each is looked up again.
  for (const auto &[id, changedPaths] : due) {
    auto it = watches.find(id);
    if (it == watches.end()) continue;
    auto changed = it->second.changed;
    changed(changedPaths, everything);
  }
}

}  // namespace cloud::local
