#include "cloud/local/local_store_worker.h"

#include <QDebug>
#include <QMetaObject>

namespace cloud::local {

// Made and used on the worker thread only, but for `closing`.
struct StoreWorker::Shared {
  std::unique_ptr<Database> db;
  std::unique_ptr<Store> store;
  std::exception_ptr openError;
  std::atomic<bool> closing{false};
  std::atomic<int> deferred{0};  // work the store put off (triggers) whose end has still to reach home
  bool ownerGone = false;  // on the owner's thread only
};

StoreWorker::StoreWorker(Store &store, Setup setup, ChangeHandler changed)
    : followed(&store), agent(new QObject), home(new QObject), shared(std::make_shared<Shared>()) {
  thread.setObjectName(QStringLiteral("cloud store"));
  agent->moveToThread(&thread);
  const QString uri = store.database().uri();
  Store::Configuration copy = store.configuration();
  // A setup makes the rules and triggers for the worker's store, on its thread, as they read it.
  if (setup) {
    copy.rules = AccessRules();
    copy.triggers.clear();
  }
  // The first task opens the connection; building a missing index happens there, off the caller.
  const quint64 opening = track(nullptr);
  onWorker([this, opening, uri, setup = std::move(setup), copy = std::move(copy), changed = std::move(changed)](
               Store *, std::exception_ptr) mutable {
    try {
      shared->db = Database::openUri(uri);
      shared->store = std::make_unique<Store>(*shared->db);
      Store &s = *shared->store;
      // Counted as calls in flight until done, and their news home, like the tasks.
      s.deferring = [this](std::function<void()> job) {
        ++inFlight;
        ++shared->deferred;
        QMetaObject::invokeMethod(
            agent,
            [this, job = std::move(job)] {
              if (!shared->closing) job();
              onHome([this] {
                --shared->deferred;
                --inFlight;
              });
            },
            Qt::QueuedConnection);
      };
      s.adopt(std::move(copy));
      if (setup) setup(s);
      s.addChangeListener([this, changed](const QStringList &paths, bool everything) {
        onHome([changed, paths, everything] { changed(paths, everything); });
      });
      s.committedHere = [this] {
        onHome([this] {
          if (followed) followed->followerCommitted(followerId);
        });
      };
    } catch (...) {
      shared->store.reset();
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
  follower.poll = [this] { poke(); };
  followerId = store.addFollower(std::move(follower));
  // The store and the connection close on their own thread, as it ends.
  QObject::connect(
      &thread, &QThread::finished, &thread,
      [shared = shared, agent = agent] {
        shared->store.reset();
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

void StoreWorker::onWorker(std::function<void(Store *, std::exception_ptr)> job) {
  QMetaObject::invokeMethod(
      agent,
      [shared = shared, job = std::move(job)] {
        if (shared->closing) return;
        job(shared->store.get(), shared->openError);
      },
      Qt::QueuedConnection);
}

void StoreWorker::onHome(std::function<void()> reply) {
  QMetaObject::invokeMethod(
      home,
      [shared = shared, reply = std::move(reply)] {
        if (!shared->ownerGone) reply();
      },
      Qt::QueuedConnection);
}

// Another store of this process committed: the worker's store looks for it now rather than at its
// next poll. Counted as a call, so that tests waiting for the work also wait for the news it brings.
void StoreWorker::poke() {
  const quint64 id = track(nullptr);
  onWorker([this, id](Store *s, std::exception_ptr) {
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
