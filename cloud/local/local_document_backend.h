#pragma once
// The embedded cloud's store as the document database client's backend. Calls run on a store worker
// (a thread with its own connection to the cloud file), so neither a large query nor another process's
// write lock holds up the calling thread; their outcome, and word of changes, come back on it.

#include <deque>
#include <map>
#include <mutex>
#include <memory>
#include <set>

#include <QHash>
#include <QSet>

#include "cloud/backend/document_backend.h"
#include "cloud/backend/preparing_backend.h"
#include "cloud/local/local_store_worker.h"
#include "cloud/local/store/store.h"
#include "kit/completer.h"

namespace cloud::local {

class ChangeInterest;
class ChangeKeys;

class LocalDocumentBackend : public DocumentBackend, public PreparingBackend {
 public:
  // Follows `store` (see StoreWorker for `setup`). The store may go before this object: calls then
  // fail with "unavailable", as do calls still running when this object goes. With `readerSetup` (the
  // rules of a store that only reads), a cloud file's live answers (queryAmong) are read on a worker of
  // their own, beside the one that commits. On a database server's engine, `writers` workers (each a
  // connection) commit side by side, each caller's commits on one of them in their order; the first
  // worker then reads, answers the live queries and tells of every change, from the change log.
  // Fewer of the writers take new callers while other nodes share the database (writersInUse()).
  explicit LocalDocumentBackend(Store &store, StoreWorker::Setup setup = {}, StoreWorker::Setup readerSetup = {}, int writers = 0);
  ~LocalDocumentBackend() override;
  // A database's batches grow small, and each costs it about as much as a large one, once its nodes
  // together commit through more connections than this.
  static constexpr int writersOfAllNodes = 8;
  // The writers that callers' commits go through now: at most this node's share of writersOfAllNodes.
  size_t writersInUse() const;
  // What the store's change log says of the changed documents' array elements (nullptr: nothing).
  std::shared_ptr<ChangeKeys> changeKeys() const;
  // What this node's watches follow, for its engine to pass over other commits none of them can take
  // (nullptr: the engine cannot).
  std::shared_ptr<ChangeInterest> changeInterest() const { return interest; }
  LocalDocumentBackend(const LocalDocumentBackend &) = delete;
  LocalDocumentBackend &operator=(const LocalDocumentBackend &) = delete;

  kit::Task<std::optional<Document>> get(QString path, Caller caller) override;
  kit::Task<std::vector<Document>> query(QuerySpec spec, Caller caller) override;
  kit::Task<std::vector<Document>> queryPrepared(QuerySpec spec, Caller caller, Prepare prepare) override;
  kit::Task<qint64> count(QuerySpec spec, Caller caller) override;
  kit::Task<void> commit(std::vector<Write> writes, Caller caller) override;
  int watch(WatchTarget target, std::function<void()> changed) override;
  void unwatch(int id) override;
  // For a server that answers many live queries: as watch(), naming the changed paths (none with
  // `everything`, when they are not known), and the few documents of those paths that a query admits
  // for a caller (Store::queryAmong).
  // A `narrowed` watch of a collection takes only what its caller tells changeInterest() it may.
  using PathsChanged = std::function<void(const QStringList &paths, bool everything)>;
  int watchPaths(WatchTarget target, PathsChanged changed, bool narrowed = false);
  kit::Task<std::vector<Document>> queryAmong(QuerySpec spec, QStringList paths, Caller caller);
  // A document as the server reads it, for the live answers: read where queryAmong() reads, off the
  // worker that commits when the two go apart.
  kit::Task<std::optional<Document>> peek(QString path);
  static constexpr int busyRetryMs = 20;

 private:
  struct Watch {
    WatchTarget target;
    PathsChanged changed;
    bool narrowed = false;
  };
  void follow(const Watch &w, int delta);
  void storeChanged(const QStringList &paths, bool everything);
  static QString keyOf(const WatchTarget &target);

  // queryAmong() calls made while one is still waiting for the worker go with it, in one task: a busy
  // server asks a few documents of many listens for each change.
  struct AmongAsk {
    QuerySpec spec;
    QStringList paths;
    Caller caller;
  };
  struct AmongOutcome {
    std::vector<Document> docs;
    std::exception_ptr error;
  };
  using AmongAnswer = kit::Completer<std::shared_ptr<std::vector<Document>>>;
  struct Among {
    std::mutex lock;
    std::vector<AmongAsk> asks;  // not yet taken by the worker
    std::deque<std::shared_ptr<AmongAnswer>> answers;  // of every ask not yet answered, in order; home only
  };
  static kit::Task<void> answerAmong(std::shared_ptr<Among> among, kit::Task<std::vector<AmongOutcome>> running);
  std::shared_ptr<Among> among = std::make_shared<Among>();

  std::shared_ptr<int> lifetime = std::make_shared<int>();  // a commit's retry checks it after its pause
  std::map<int, Watch> watches;
  // Watches by the document path or collection path they follow; collection groups apart. A server
  // follows thousands, and a change reaches only a few.
  QHash<QString, QSet<int>> watchesByKey;
  std::set<int> groupWatches;
  int nextWatchId = 1;
  // The worker for queryAmong(): its own where reads may go apart, made with the backend.
  StoreWorker &amongWorker();
  QPointer<Store> followed;
  std::shared_ptr<ChangeInterest> interest;
  StoreWorker::Setup readerSetup;
  std::unique_ptr<StoreWorker> worker;  // last: it goes first, while the watches still exist
  std::unique_ptr<StoreWorker> reader;  // declared after `worker`, so it goes first
  std::vector<std::unique_ptr<StoreWorker>> writers;  // none: `worker` commits
  StoreWorker &writerFor(const Caller &caller, const std::vector<Write> &writes);
  QHash<QString, size_t> writerOf;  // callers' writers, as they first came
  size_t nextWriter = 0;
};

}  // namespace cloud::local
