/*
 * Connects reactions to a store and keeps their failures away from whoever made the write. react
 * wraps each function and hands it to the store's commit hook, while later and laterWhenFree queue
 * one-off work; all of them end in runRecorded, which logs an exception and passes it to record.
 * The two register functions at the end attach the same reactions, but only the first queues
 * start-up work and registers message expiry.
 */
#include "cloud/local/triggers/triggers.h"
#include "cloud/local/triggers/planner.h"
#include "cloud/local/api/common/counter_sales.h"
#include "cloud/local/api/rides/drive_life.h"

#include <QCoreApplication>
#include <QDebug>
#include <QThread>
#include <QMetaObject>
#include <QPointer>

#include <qcoro/qcorotimer.h>

#include "kit/task.h"

namespace cloud::local {

namespace triggers {

namespace {

// The error hook belongs to the application's thread (it may show the error): a store on another
// thread sends it there.
void record(std::exception_ptr error, const QString &name) {
  const QString context = QStringLiteral("LocalCloud.trigger ") + name;
  auto *app = QCoreApplication::instance();
  // Without an application object there is no thread to send the error to, so it is reported right
  // here.
  if (!app || QThread::currentThread() == app->thread()) {
    kit::reportDetachedError(error, context);
    return;
  }
  // The call runs after this function has returned, so the lambda holds copies; the exception_ptr
  // keeps the exception alive until then.
  QMetaObject::invokeMethod(app, [error, context] { kit::reportDetachedError(error, context); }, Qt::QueuedConnection);
}

// Lets no exception out: callers carry on after a failure as after a success, and must track the
// outcome themselves if they need it.
void runRecorded(const QString &name, const std::function<void()> &fn) {
  try {
    fn();
  } catch (const std::exception &e) {
    qWarning() << "cloud trigger" << name << "failed:" << e.what();
    record(std::current_exception(), name);
  } catch (...) {
    qWarning() << "cloud trigger" << name << "failed";
    record(std::current_exception(), name);
  }
}

}  // namespace

void later(Store &store, const QString &name, std::function<void(Store &)> fn) {
  Store *s = &store;  // the store runs what it was given only while it lives
  store.later([s, name, fn = std::move(fn)] { runRecorded(name, [&] { fn(*s); }); });
}

namespace {
constexpr int lockRetryMs = 50;

// The parameters are taken by value because the coroutine outlives its caller's arguments across
// the pause. The QPointer turns null if the store is destroyed meanwhile, which ends the retries.
kit::Task<void> againAfterPause(QPointer<Store> store, QString name, std::function<void(Store &)> fn) {
  auto pause = QCoro::sleepFor(std::chrono::milliseconds(lockRetryMs));
  co_await pause;
  // Queues the whole run again, so a lock that stays held leads to another attempt about every 50
  // ms, with no upper limit.
  if (store) laterWhenFree(*store, name, std::move(fn));
}
}  // namespace

void laterWhenFree(Store &store, const QString &name, std::function<void(Store &)> fn) {
  Store *s = &store;
  store.later([s, name, fn = std::move(fn)] {
    // Starts as true so that only a false from runWithoutWaiting leads to a retry. If an exception
    // escapes that call, the assignment never happens: the error is recorded and the work is
    // dropped.
    bool done = true;
    runRecorded(name, [&] { done = s->runWithoutWaiting([&] { fn(*s); }); });
    if (!done) kit::detach(againAfterPause(s, name, fn), QStringLiteral("LocalCloud.trigger ") + name);
  });
}

void react(Store &store, On on, const QString &pattern, const QString &name, TriggerFn fn) {
  react(store, on, pattern, name, nullptr, std::move(fn));
}

void react(Store &store, On on, const QString &pattern, const QString &name, Store::TriggerWhen when, TriggerFn fn) {
  // A lost transaction is the store's to run again; anything else is this reaction's failure.
  TriggerFn recorded = [name, fn = std::move(fn)](const TriggerEvent &event) {
    try {
      fn(event);
    } catch (const StoreEngine::Conflict &) {
      // This handler has to stand before the catch-all, which would otherwise record the conflict
      // and hide it from the store, and the reaction would not be run again.
      throw;
    } catch (...) {
      // The bare throw raises the exception now being handled once more inside runRecorded, whose
      // handlers then log it. It works only while this catch block is active.
      runRecorded(name, [] { throw; });
    }
  };
  const auto kind = [on] {
    switch (on) {
      case On::Create: return Store::TriggerKind::Create;
      case On::Update: return Store::TriggerKind::Update;
      case On::Write: return Store::TriggerKind::Write;
      case On::Delete: return Store::TriggerKind::Delete;
    }
    return Store::TriggerKind::Write;
  }();
  store.onCommitted(kind, pattern, std::move(recorded), std::move(when));
}

}  // namespace triggers

ExpiryNotice registerAllTriggers(Store &store, TimedJobs *jobs) {
  // registerFollowerTriggers repeats this list down to registerRepeats; a reaction added to one
  // list alone is not registered on stores set up by the other.
  triggers::registerUnreadCounters(store);
  triggers::registerSearchCards(store);
  triggers::registerNotificationDelivery(store);
  triggers::registerFeedCounters(store);
  triggers::registerActiveUsers(store);
  triggers::registerBroadcasts(store);
  triggers::registerStoryCounters(store);
  triggers::registerExploreCounters(store);
  triggers::registerBusinessTeamFollowers(store);
  triggers::registerBusinessFollows(store);
  // Rides: the trip under way is priced from the positions its driver writes.
  triggers::registerRideTracks(store);
  triggers::registerBusinessAlerts(store);
  triggers::registerBusinessWalletBalances(store);
  triggers::registerCallPresence(store);
  counter::registerCloseReopening(store);
  planner::registerRepeats(store);
  // A run cut short by a lock can start over: batches already committed compare equal the next
  // time and are not written again.
  triggers::laterWhenFree(store, QStringLiteral("userSearch backfill"), [](Store &s) { triggers::backfillSearchCards(s); });
  triggers::laterWhenFree(store, QStringLiteral("discover refresh"), [](Store &s) { triggers::refreshActiveUsers(s); });
  return triggers::registerMessageExpiry(store, jobs);
}

void registerFollowerTriggers(Store &store, ExpiryNotice notice) {
  triggers::registerUnreadCounters(store);
  triggers::registerSearchCards(store);
  triggers::registerNotificationDelivery(store);
  triggers::registerFeedCounters(store);
  triggers::registerActiveUsers(store);
  triggers::registerBroadcasts(store);
  triggers::registerStoryCounters(store);
  triggers::registerExploreCounters(store);
  triggers::registerBusinessTeamFollowers(store);
  triggers::registerBusinessFollows(store);
  // Rides: the trip under way is priced from the positions its driver writes.
  triggers::registerRideTracks(store);
  triggers::registerBusinessAlerts(store);
  triggers::registerBusinessWalletBalances(store);
  triggers::registerCallPresence(store);
  counter::registerCloseReopening(store);
  planner::registerRepeats(store);
  // Takes the place of registerMessageExpiry: this store passes on the ends of its messages
  // through the notice.
  triggers::forwardMessageEnds(store, std::move(notice));
}

}  // namespace cloud::local
