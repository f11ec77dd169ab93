#include "support/wait.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEvent>

#include <QThreadPool>

#include "cloud/local/local_store_worker.h"
#include "kit/clock.h"
#include "kit/preferences.h"

namespace talvik::test {

namespace {

// Counts every event the application delivers in the main thread (an application-wide filter sees them all).
class DeliveredEvents : public QObject {
 public:
  quint64 count = 0;
  bool eventFilter(QObject *, QEvent *) override {
    ++count;
    return false;
  }
};

DeliveredEvents &deliveredEvents() {
  static DeliveredEvents *counter = [] {
    auto *c = new DeliveredEvents;
    c->moveToThread(QCoreApplication::instance()->thread());
    QCoreApplication::instance()->installEventFilter(c);
    return c;
  }();
  return *counter;
}

void onePass() {
  if (auto *clock = kit::FakeClock::current()) clock->advance(0);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace

bool waitUntil(const std::function<bool()> &done, int timeoutMs) {
  if (done()) return true;
  QDeadlineTimer deadline(timeoutMs);
  while (!deadline.hasExpired()) {
    onePass();
    if (done()) return true;
    QTest::qWait(2);
  }
  return done();
}

// Work on a worker thread whose result the main thread has still to take.
bool workersBusy() {
  return QThreadPool::globalInstance()->activeThreadCount() > 0 || kit::AsyncPreferences::callsInFlight() > 0 ||
         cloud::local::StoreWorker::callsInFlight() > 0;
}

void runQueuedWork() {
  auto &counter = deliveredEvents();
  // A pass may only start work that a later pass finishes; a few idle passes in a row mean nothing is left.
  constexpr int idlePassesNeeded = 3;
  int idle = 0;
  QDeadlineTimer workers(patienceMs);
  for (int pass = 0; pass < 10000 && idle < idlePassesNeeded; ++pass) {
    const quint64 before = counter.count;
    onePass();
    if (counter.count != before) {
      idle = 0;
    } else if (workersBusy() && !workers.hasExpired()) {
      idle = 0;
      QTest::qSleep(1);  // their results arrive as events
    } else {
      ++idle;
    }
  }
}

}  // namespace talvik::test
