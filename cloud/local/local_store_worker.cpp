#include "cloud/local/local_store_worker.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QMetaObject>

#include <sqlite3.h>

#include "kit/urgent.h"

#include <condition_variable>
#include <pthread.h>
#include <thread>

namespace cloud::local {

namespace {

// Copies the write-ahead log back into the cloud file on a thread and connection of its own, once the
// worker's commits have grown it past a mark: left to the committing connection, that copy
// and its sync to disk would hold up the commit that crossed the mark, and every task queued behind it.
// Passive, so it never waits for a writer or reader. The log starts again from its beginning only once
// every frame is copied before the next write, which a copy beside a busy writer never sees: so after
// each copy here, the writer's next commit past the mark copies the few frames written meanwhile itself.
class WalCheckpointer {
 public:
  static constexpr int framesLeftToWriter = 64, maxPasses = 4;
  static constexpr int logFramesBound = 3 * StoreWorker::logFramesMark;

  WalCheckpointer(Database &writer, QString uri) : uri(std::move(uri)) {
    sqlite3_wal_hook(writer.handle(), &WalCheckpointer::committed, this);
    worker = std::thread([this] { loop(); });
  }
  ~WalCheckpointer() {
    {
      std::lock_guard hold(lock);
      stopping = true;
    }
    wake.notify_one();
    copyEnded.notify_all();
    worker.join();
  }
  WalCheckpointer(const WalCheckpointer &) = delete;
  WalCheckpointer &operator=(const WalCheckpointer &) = delete;

 private:
  // One copy at a time, so that the two never meet on SQLite's checkpoint lock.
  enum Phase { idle, copying, copied };

  static int committed(void *self, sqlite3 *db, const char *name, int frames) {
    if (frames < StoreWorker::logFramesMark) return SQLITE_OK;
    auto *c = static_cast<WalCheckpointer *>(self);
    int phase = idle;
    if (c->phase.compare_exchange_strong(phase, copying)) {
      {
        std::lock_guard hold(c->lock);
        c->due = true;
      }
      c->wake.notify_one();
      return SQLITE_OK;
    }
    // A disk slow to sync (other programs writing) holds the copy up while commits go on: past a
    // bound the writer waits for it, or the log would grow with every commit until the disk is free.
    if (phase == copying && frames >= logFramesBound) {
      std::unique_lock hold(c->lock);
      c->copyEnded.wait(hold, [c] { return c->phase != copying || c->stopping; });
      phase = c->phase;
    }
    if (phase == copied) {
      sqlite3_wal_checkpoint_v2(db, name, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
      c->phase = idle;
    }
    return SQLITE_OK;
  }

  // A copy that does not reach the log's end leaves the pages it wrote to the cloud file unsynced, and
  // the log's newer frames too: the writer's own copy would then wait for all of them on disk (tens of
  // milliseconds, every commit queued behind it waiting too). Synced here first, they leave it a few.
  static void syncFiles(sqlite3 *db) {
    for (const int op : {SQLITE_FCNTL_JOURNAL_POINTER, SQLITE_FCNTL_FILE_POINTER}) {
      sqlite3_file *file = nullptr;
      if (sqlite3_file_control(db, "main", op, &file) == SQLITE_OK && file && file->pMethods)
        file->pMethods->xSync(file, SQLITE_SYNC_NORMAL);
    }
  }

  void loop() {
    // Named apart from the committing thread it was started from, so that profiles and the benches
    // tell the two apart.
    pthread_setname_np(pthread_self(), "cloud wal");
    std::unique_ptr<Database> own;
    for (;;) {
      {
        std::unique_lock hold(lock);
        wake.wait(hold, [this] { return due || stopping; });
        if (stopping) return;
        due = false;
      }
      try {
        if (!own) own = Database::openUri(uri);
        // Frames still to copy, or -1 when the copy failed.
        const auto copy = [&] {
          int logFrames = 0, copiedFrames = 0;
          const int rc = sqlite3_wal_checkpoint_v2(own->handle(), nullptr, SQLITE_CHECKPOINT_PASSIVE, &logFrames, &copiedFrames);
          if (rc != SQLITE_OK && (rc & 0xff) != SQLITE_BUSY)
            qWarning() << "cloud store worker: checkpoint failed:" << sqlite3_errstr(rc);
          return rc == SQLITE_OK ? logFrames - copiedFrames : -1;
        };
        // Copied again while the writer has added many frames meanwhile, so that what is left to it
        // is a few.
        int left = copy();
        for (int pass = 1; pass < maxPasses && left > framesLeftToWriter; ++pass) left = copy();
        if (left >= 0) syncFiles(own->handle());
        endCopy(copied);
      } catch (const std::exception &e) {
        qWarning() << "cloud store worker: cannot open the cloud file to checkpoint it:" << e.what();
        endCopy(idle);  // the next commit past the mark tries again
      }
    }
  }

  void endCopy(Phase next) {
    {
      std::lock_guard hold(lock);
      phase = next;
    }
    copyEnded.notify_all();
  }

  QString uri;
  std::mutex lock;
  std::condition_variable wake, copyEnded;
  bool due = false, stopping = false;
  std::atomic<int> phase{idle};
  std::thread worker;
};

}  // namespace

// Made and used on the worker thread only, but for `closing` and the queue.
struct StoreWorker::Shared {
  std::unique_ptr<Database> db;
  std::unique_ptr<WalCheckpointer> checkpointer;  // for a file's connection; goes before `db`
  std::unique_ptr<Store> store;
  std::exception_ptr openError;
  std::atomic<bool> closing{false};
  std::atomic<int> deferred{0};  // work the store put off (triggers) whose end has still to reach home
  std::atomic<bool> pokeQueued{false};  // a look for other stores' commits waits in the queue
  bool ownerGone = false;  // on the owner's thread only
  bool urgent = false;      // its replies go ahead of the home thread's ordinary events
  void toHome(std::function<void()> reply) {
    if (urgent) kit::postUrgent(home, std::move(reply));
    else QMetaObject::invokeMethod(home, std::move(reply), Qt::QueuedConnection);
  }
  QObject *agent = nullptr;
  QObject *home = nullptr;
  std::mutex queueLock;
  struct Task {
    std::function<void()> run;
    bool again = false;  // run again when its batch lost to another transaction
    QStringList writes;  // the documents it will write, to read ahead
    QString uid;  // whose commit it is: the account its access rules read, read ahead too
    Reads reads;         // the documents it will read, asked as its batch begins
  };
  std::vector<Task> queue;  // tasks in their order; one drain is posted for them
  bool drainPosted = false;
  // Answers of the tasks of the batch that runs, held until it is on disk.
  std::vector<std::function<void(std::exception_ptr)>> held;
  // Change notices of that batch: they go home after its answers, as they would unbatched, so that an
  // answer read before a commit never lands after the notice of that commit.
  std::vector<std::function<void()>> heldNotices;
  // The rest of what the batch sends home (the ends of deferred work), after its notices.
  std::vector<std::function<void()>> heldReplies;
  bool inBatch = false;
  // What the batch's commits defer (their triggers), run before it ends, so that their writes share its
  // transaction and their news goes out with its own; only where nothing else comes between the two
  // (see drain()).
  bool batchTakesDeferred = false;
  std::vector<std::function<void()>> deferredInBatch;
};

namespace {
// Long enough to gather what a busy server queues while one batch runs; short enough that a read
// answered from a batch, and another process waiting for the write lock, hardly notice.
constexpr qint64 batchBudgetNs = 20'000'000;
}  // namespace

StoreWorker::StoreWorker(Store &store, Setup setup, ChangeHandler changed, const QString &name, Replies replies)
    : followed(&store), agent(new QObject), home(new kit::UrgentRunner), shared(std::make_shared<Shared>()) {
  shared->agent = agent;
  shared->home = home;
  shared->urgent = replies == Replies::urgent;
  thread.setObjectName(name);
  agent->moveToThread(&thread);
  const QString uri = store.database().uri();
  // The caller's store may be gone before the first task runs: nothing of it is kept.
  StoreEngine::Maker makeEngine = store.storeEngine().another();
  Store::Configuration copy = store.configuration();
  // A setup makes the rules and triggers for the worker's store, on its thread, as they read it.
  if (setup) {
    copy.rules = AccessRules();
    copy.triggers.clear();
  }
  const bool tells = bool(changed);
  // The first task opens the connection; building a missing index happens there, off the caller.
  const quint64 opening = track(nullptr);
  onWorker([this, opening, uri, makeEngine = std::move(makeEngine), setup = std::move(setup), copy = std::move(copy), changed = std::move(changed)](
               Store *, std::exception_ptr) mutable {
    try {
      shared->db = Database::openUri(uri);
      if (!shared->db->inMemory()) shared->checkpointer = std::make_unique<WalCheckpointer>(*shared->db, uri);
      shared->store = std::make_unique<Store>(*shared->db, makeEngine(*shared->db));
      Store &s = *shared->store;
      // Counted as calls in flight until done, and their news home, like the tasks.
      s.deferring = [this](std::function<void()> job) {
        ++inFlight;
        ++shared->deferred;
        // Run again with its batch, but counted once.
        std::function<void()> run = [this, job = std::move(job), counted = std::make_shared<bool>(false)] {
          job();
          if (std::exchange(*counted, true)) return;
          onHome([this] {
            --shared->deferred;
            --inFlight;
          });
        };
        if (shared->inBatch && shared->batchTakesDeferred) {
          shared->deferredInBatch.push_back(std::move(run));
          return;
        }
        onWorker([run = std::move(run)](Store *, std::exception_ptr) { run(); }, true);
      };
      s.adopt(std::move(copy));
      s.keepsAccounts = true;  // this connection is the store's alone
      if (setup) setup(s);
      if (changed)
        s.addChangeListener([this, changed](const QStringList &paths, bool everything) {
          noticeHome([changed, paths, everything] { changed(paths, everything); });
        });
      s.committedHere = [this] {
        noticeHome([this] {
          if (followed) followed->followerCommitted(followerId);
        });
      };
    } catch (...) {
      shared->store.reset();
      shared->checkpointer.reset();
      shared->db.reset();
      shared->openError = std::current_exception();
      try {
        throw;
      } catch (const std::exception &e) {
        qWarning() << "cloud store worker: cannot open the store:" << e.what();
      }
    }
    onHome([this, opening] { untrack(opening); });
  });
  // Configuration given to the followed store from now on, in order with the tasks.
  Store::Follower follower;
  follower.configure = [this](std::function<void(Store &)> change) {
    onWorker([change = std::move(change)](Store *s, std::exception_ptr) {
      if (s) change(*s);
    });
  };
  // A worker that tells nobody of changes need not look for other stores' commits: its groups read
  // the log anyway.
  follower.poll = [this, tells] {
    if (tells) poke();
  };
  followerId = store.addFollower(std::move(follower));
  // The store and the connection close on their own thread, as it ends.
  QObject::connect(
      &thread, &QThread::finished, &thread,
      [shared = shared, agent = agent] {
        shared->store.reset();
        shared->checkpointer.reset();
        shared->db.reset();
        delete agent;
      },
      Qt::DirectConnection);
  thread.start();
}

StoreWorker::~StoreWorker() {
  if (followed) followed->removeFollower(followerId);
  shared->closing = true;
  // Tasks still queued are skipped; quit() needs no posted event, so this also ends the thread when
  // the worker goes after the application object (a client kept in a static at exit).
  thread.quit();
  thread.wait();
  // Replies not yet delivered are dropped. Not deleted at once: this may run inside one of them.
  shared->ownerGone = true;
  home->deleteLater();
  inFlight -= int(pending.size()) + shared->deferred.exchange(0);
  pending.clear();  // their callers resume with "unavailable"
}

void StoreWorker::onWorker(std::function<void(Store *, std::exception_ptr)> job, bool again, QStringList writes, QString uid,
                           Reads reads) {
  std::lock_guard lock(shared->queueLock);
  shared->queue.push_back({[s = shared.get(), job = std::move(job)] { job(s->store.get(), s->openError); }, again, std::move(writes),
                           std::move(uid), std::move(reads)});
  if (std::exchange(shared->drainPosted, true)) return;
  QMetaObject::invokeMethod(shared->agent, [shared = shared] { drain(shared); }, Qt::QueuedConnection);
}

// Runs the queued tasks; their commits share a transaction per batch (see Store::beginBatch), which is
// what lets a busy worker keep up: one write of the pages for many small commits. A batch that loses to
// another node's transaction runs again, each task from its start, so that its callers see no conflict.
void StoreWorker::drain(const std::shared_ptr<Shared> &shared) {
  std::vector<Shared::Task> tasks;
  {
    std::lock_guard lock(shared->queueLock);
    tasks.swap(shared->queue);
    shared->drainPosted = false;
  }
  // Everything a batch sends home goes in one hand-off: the home thread wakes once for it, not once per
  // answer, and runs the answers, then the notices, then the rest, in that order.
  const auto send = [&](std::exception_ptr error) {
    auto answers = std::exchange(shared->held, {});
    auto notices = std::exchange(shared->heldNotices, {});
    auto replies = std::exchange(shared->heldReplies, {});
    if (answers.empty() && notices.empty() && replies.empty()) return;
    shared->toHome([shared, answers = std::move(answers), notices = std::move(notices), replies = std::move(replies), error] {
      for (const auto &answer : answers)
        if (!shared->ownerGone) answer(error);
      for (const auto &notice : notices)
        if (!shared->ownerGone) notice();
      for (const auto &reply : replies)
        if (!shared->ownerGone) reply();
    });
  };
  const auto lostBatch = [](const std::exception_ptr &error) {
    try {
      std::rethrow_exception(error);
    } catch (const StoreEngine::Conflict &) {
      return true;
    } catch (...) {
      return false;
    }
  };
  QElapsedTimer clock;
  size_t next = 0;
  while (next < tasks.size() && !shared->closing) {
    // The store opens in the first task, so it is looked at again for each batch.
    Store *store = shared->store.get();
    if (!store) {
      tasks[next++].run();
      continue;
    }
    const size_t first = next;
    size_t end = tasks.size();
    store->beginBatch();
    shared->inBatch = true;
    // An engine that reads the log once per batch counts on every task of it having been asked before
    // that look: its deferred work waits for a batch of its own, as do the trigger runs it keeps.
    shared->batchTakesDeferred = !store->knownByLog;
    if (store->readsAhead()) {
      QStringList writes, reads, uids;
      for (size_t i = first; i < end; ++i) {
        writes << tasks[i].writes;
        if (tasks[i].reads) reads << tasks[i].reads();
        if (!tasks[i].uid.isEmpty()) uids << tasks[i].uid;
      }
      store->readAhead(writes, reads, uids);
    }
    clock.start();
    bool lost = false;
    for (size_t i = first; i < end && !shared->closing; ++i) {
      tasks[i].run();
      if (clock.nsecsElapsed() > batchBudgetNs) end = i + 1;
      if (store->groupLost()) {
        end = i + 1;
        lost = true;
        break;
      }
    }
    // Deferred work defers more in turn (triggers of triggers), as deep as the store lets it.
    while (!lost && !shared->closing && !shared->deferredInBatch.empty())
      for (const auto &run : std::exchange(shared->deferredInBatch, {})) run();
    shared->batchTakesDeferred = false;
    // Left over only when the worker closes: dropped with the queue.
    shared->deferredInBatch.clear();
    std::exception_ptr error;
    if (lost) {
      store->abandonBatch();
      error = std::make_exception_ptr(StoreEngine::Conflict(QStringLiteral("The batch lost to another transaction")));
    } else {
      try {
        store->endBatch();
      } catch (...) {
        error = std::current_exception();
      }
    }
    shared->inBatch = false;
    if (error && lostBatch(error) && !shared->closing) {
      // Nothing of it happened: its tasks run again, each alone, in short transactions that the store
      // runs again by themselves when they lose too. Their answers are made again.
      shared->held.clear();
      send(nullptr);
      for (size_t i = first; i < end && !shared->closing; ++i)
        if (tasks[i].again) tasks[i].run();
    } else {
      send(error);
    }
    next = end;
  }
}

void StoreWorker::answerHome(std::function<void(std::exception_ptr)> answer) {
  if (shared->inBatch) {
    shared->held.push_back(std::move(answer));
    return;
  }
  onHome([answer = std::move(answer)] { answer(nullptr); });
}

void StoreWorker::noticeHome(std::function<void()> notice) {
  if (shared->inBatch) {
    shared->heldNotices.push_back(std::move(notice));
    return;
  }
  onHome(std::move(notice));
}

void StoreWorker::onHome(std::function<void()> reply) {
  if (shared->inBatch) {
    shared->heldReplies.push_back(std::move(reply));
    return;
  }
  shared->toHome([shared = shared, reply = std::move(reply)] {
    if (!shared->ownerGone) reply();
  });
}

// Another store of this process committed: the worker's store looks for it now rather than at its
// next poll. Counted as a call, so that tests waiting for the work also wait for the news it brings.
// A look that has not begun sees every commit made before it: the words that come meanwhile (one per
// batch of each writer of the node) wait for it instead of each asking the database again.
void StoreWorker::poke() {
  if (shared->pokeQueued.exchange(true)) return;
  const quint64 id = track(nullptr);
  onWorker([this, id](Store *s, std::exception_ptr) {
    shared->pokeQueued = false;
    if (s) s->pollNow();
    onHome([this, id] { untrack(id); });
  });
}

quint64 StoreWorker::track(std::shared_ptr<void> completer) {
  const quint64 id = nextCall++;
  pending.emplace(id, std::move(completer));
  ++inFlight;
  return id;
}

std::shared_ptr<void> StoreWorker::untrack(quint64 id) {
  auto it = pending.find(id);
  if (it == pending.end()) return nullptr;
  auto completer = std::move(it->second);
  pending.erase(it);
  --inFlight;
  return completer;
}

void StoreWorker::closed() {
  throw FirestoreError(QStringLiteral("unavailable"), QStringLiteral("The cloud has been closed"));
}

}  // namespace cloud::local
