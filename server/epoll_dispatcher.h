#pragma once
// An event dispatcher for a thread that holds thousands of sockets (the server's I/O threads): the
// sockets wait in one epoll set, so a wake-up costs what is ready, not what is open. Qt's own
// dispatchers hand the kernel every socket of the thread at every wake-up, which with 10,000 idle apps
// pinging every 2 s took two cores doing nothing. Timers, posted events, wake-ups from other threads
// and socket notifiers behave as with Qt's dispatcher (level-triggered notifiers, timers fired in the
// order they fall due, none while it is being fired).

#include <QAbstractEventDispatcher>
#include <QElapsedTimer>

#include <atomic>
#include <map>
#include <unordered_map>

namespace cloud::server {

class EpollDispatcher final : public QAbstractEventDispatcher {
 public:
  EpollDispatcher();
  ~EpollDispatcher() override;

  bool processEvents(QEventLoop::ProcessEventsFlags flags) override;
  void registerSocketNotifier(QSocketNotifier *notifier) override;
  void unregisterSocketNotifier(QSocketNotifier *notifier) override;
  void registerTimer(int timerId, qint64 interval, Qt::TimerType timerType, QObject *object) override;
  bool unregisterTimer(int timerId) override;
  bool unregisterTimers(QObject *object) override;
  QList<TimerInfo> registeredTimers(QObject *object) const override;
  int remainingTime(int timerId) override;
  void wakeUp() override;
  void interrupt() override;

 private:
  struct Watch {
    QSocketNotifier *read = nullptr, *write = nullptr, *exception = nullptr;
  };
  struct Timer {
    QObject *object;
    qint64 intervalMs;
    Qt::TimerType type;
    qint64 dueMs;
    bool firing = false;
  };
  void watch(int fd, const Watch &w, bool known);
  bool fireTimers();
  qint64 waitMs() const;

  int poller = -1, waker = -1;
  int wakerOnly = -1;  // a set of the waker alone, for a turn that leaves the sockets out
  std::atomic<bool> interrupted{false};
  std::atomic<bool> woken{false};  // the waker written and not yet read by a turn
  std::unordered_map<int, Watch> watches;
  std::map<int, Timer> timers;
  QElapsedTimer clock;
};

}  // namespace cloud::server
