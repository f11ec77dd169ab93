#pragma once
// A thread of its own with a second connection to a store's database and a Store on it, so that a
// caller's SQLite work (queries, commits, index building, another process's lock) keeps off the
// caller's thread. Tasks run in the order given; their outcome resumes the caller on its own thread.

#include <QObject>
#include <QPointer>
#include <QThread>

#include <atomic>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "cloud/firestore/firestore_error.h"
#include "cloud/local/store/store.h"
#include "kit/completer.h"

namespace cloud::local {

class StoreWorker {
 public:
  // Gives a fresh Store its access rules (which may read that store); LocalCloud uses one for its own
  // store and the worker's.
  using Setup = std::function<void(Store &)>;
  using ChangeHandler = std::function<void(const QStringList &paths, bool everything)>;

  // `store` (on the constructing thread) is the one followed: its database is opened again on the
  // worker, whose store copies `store`'s access hook and poll interval and, without a `setup` (which
  // then makes them on the worker), its rules and triggers. What is copied runs on the worker, so it
  // must not hold on to `store` or other objects of the constructing thread (a rule reads, and a
  // trigger writes, through the store it runs in). Later rules, hooks, triggers and poll intervals set
  // on `store` reach the worker's store too, and each store hears of the other's commits at once. Work
  // the worker's store defers (triggers) counts as calls in flight until it is done.
  // `changed` hears, on the constructing thread, the paths the worker's store sees change (without
  // one, the worker's store neither listens nor looks for other stores' commits). `name`
  // names the thread (as profilers and the benches show it). With `Replies::urgent` every reply goes
  // ahead of the events still waiting on the constructing thread (all of this worker's, so their order
  // holds): for a worker whose callers wait on each answer behind a busy thread's other work.
  enum class Replies { inTurn, urgent };
  StoreWorker(Store &store, Setup setup, ChangeHandler changed, const QString &name = QStringLiteral("cloud store"),
              Replies replies = Replies::inTurn);
  // Waits for the task that runs, drops the queued ones; their callers fail with "unavailable".
  ~StoreWorker();
  StoreWorker(const StoreWorker &) = delete;
  StoreWorker &operator=(const StoreWorker &) = delete;

  // The write-ahead log's frames past which a cloud file's log is copied back into it (some 40 MB at
  // 4 KB pages): the writer's share of each copy waits on the disk, tens of milliseconds under load,
  // so it comes seldom.
  static constexpr int logFramesMark = 10000;

  // Runs `work` on the worker's store. Errors are what `work` throws (FirestoreError), "unavailable"
  // when the database cannot be opened again, the followed store has been closed, or this worker goes
  // before the task ends. Await it as a named local.
  template <class T>
  kit::Task<T> run(std::function<T(Store &)> work);
  // The same for work that writes `writes` (document paths) for the caller `uid`, which a batch may read
  // ahead for it (see Store::readAhead), or that reads the documents `reads` gives when its batch begins.
  using Reads = std::function<QStringList()>;
  template <class T>
  kit::Task<T> run(std::function<T(Store &)> work, QStringList writes, QString uid = {}, Reads reads = nullptr);

  // Calls of every worker whose outcome has still to reach its caller (for tests that wait for the work).
  static int callsInFlight() { return inFlight.load(); }
  // Counts as a call in flight while it lives: for a caller that waits to call again.
  struct Waiting {
    Waiting() { ++inFlight; }
    ~Waiting() { --inFlight; }
    Waiting(const Waiting &) = delete;
    Waiting &operator=(const Waiting &) = delete;
  };

 private:
  struct Shared;  // owned by the worker thread while it runs
  template <class T>
  struct Outcome {
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> value;
    std::exception_ptr error;
  };

  // `again`: the job may run again when its batch loses to another transaction (store work).
  void onWorker(std::function<void(Store *, std::exception_ptr)> job, bool again = false, QStringList writes = {},
                QString uid = {}, Reads reads = nullptr);
  void onHome(std::function<void()> reply);
  void noticeHome(std::function<void()> notice);
  // A task's answer, sent home once the batch it ran in is on disk, or with the error that kept it off.
  void answerHome(std::function<void(std::exception_ptr batchError)> answer);
  static void drain(const std::shared_ptr<Shared> &shared);
  void poke();
  quint64 track(std::shared_ptr<void> completer);
  std::shared_ptr<void> untrack(quint64 id);
  [[noreturn]] static void closed();

  static inline std::atomic<int> inFlight{0};
  QPointer<Store> followed;
  int followerId = 0;
  QThread thread;
  QObject *agent = nullptr;  // lives on the worker thread: its queue is the task queue
  QObject *home = nullptr;   // lives on the constructing thread: replies are queued to it
  std::shared_ptr<Shared> shared;
  std::map<quint64, std::shared_ptr<void>> pending;  // completers of calls not yet answered
  quint64 nextCall = 1;
};

template <class T>
kit::Task<T> StoreWorker::run(std::function<T(Store &)> work) {
  return run<T>(std::move(work), QStringList());
}

template <class T>
kit::Task<T> StoreWorker::run(std::function<T(Store &)> work, QStringList writes, QString uid, Reads reads) {
  if (!followed) closed();
  // The answer travels by pointer: a completer hands each waiter a copy, and answers can be large.
  using Answer = std::conditional_t<std::is_void_v<T>, void, std::shared_ptr<T>>;
  auto completer = std::make_shared<kit::Completer<Answer>>();
  auto outcome = completer->future();
  const quint64 id = track(completer);
  onWorker([this, id, work = std::move(work)](Store *store, std::exception_ptr openError) {
    auto result = std::make_shared<Outcome<T>>();
    try {
      if (!store) std::rethrow_exception(openError);
      if constexpr (std::is_void_v<T>) {
        work(*store);
        result->value = true;
      } else {
        result->value.emplace(work(*store));
      }
    } catch (...) {
      result->error = std::current_exception();
    }
    answerHome([this, id, result](std::exception_ptr batchError) {
      auto c = std::static_pointer_cast<kit::Completer<Answer>>(untrack(id));
      if (!c) return;
      if (batchError) c->completeError(batchError);
      else if (result->error) c->completeError(result->error);
      else if constexpr (std::is_void_v<T>) c->complete();
      else c->complete(std::make_shared<T>(std::move(*result->value)));
    });
  }, true, std::move(writes), std::move(uid), std::move(reads));
  completer.reset();
  // Past this point the worker may be gone: only locals are used.
  try {
    if constexpr (std::is_void_v<T>) {
      co_await outcome;
    } else {
      Answer answer = co_await outcome;
      T value = std::move(*answer);
      co_return value;
    }
  } catch (const kit::AbandonedError &) {
    closed();
  }
}

}  // namespace cloud::local
