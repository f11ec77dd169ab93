#include "server/epoll_dispatcher.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSocketNotifier>

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <vector>

namespace cloud::server {

EpollDispatcher::EpollDispatcher() {
  poller = epoll_create1(EPOLL_CLOEXEC);
  waker = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  epoll_event e{};
  e.events = EPOLLIN;
  e.data.fd = waker;
  epoll_ctl(poller, EPOLL_CTL_ADD, waker, &e);
  wakerOnly = epoll_create1(EPOLL_CLOEXEC);
  epoll_ctl(wakerOnly, EPOLL_CTL_ADD, waker, &e);
  clock.start();
}

EpollDispatcher::~EpollDispatcher() {
  ::close(waker);
  ::close(wakerOnly);
  ::close(poller);
}

void EpollDispatcher::watch(int fd, const Watch &w, bool known) {
  epoll_event e{};
  if (w.read) e.events |= EPOLLIN | EPOLLRDHUP;
  if (w.write) e.events |= EPOLLOUT;
  if (w.exception) e.events |= EPOLLPRI;
  e.data.fd = fd;
  if (!e.events) {
    epoll_ctl(poller, EPOLL_CTL_DEL, fd, &e);
    watches.erase(fd);
    return;
  }
  // A descriptor closed while watched leaves the set by itself; another one may then get its number.
  if (epoll_ctl(poller, known ? EPOLL_CTL_MOD : EPOLL_CTL_ADD, fd, &e) != 0) {
    if (errno == ENOENT) epoll_ctl(poller, EPOLL_CTL_ADD, fd, &e);
    else if (errno == EEXIST) epoll_ctl(poller, EPOLL_CTL_MOD, fd, &e);
  }
}

void EpollDispatcher::registerSocketNotifier(QSocketNotifier *notifier) {
  const int fd = int(notifier->socket());
  auto [it, fresh] = watches.try_emplace(fd);
  switch (notifier->type()) {
    case QSocketNotifier::Read: it->second.read = notifier; break;
    case QSocketNotifier::Write: it->second.write = notifier; break;
    case QSocketNotifier::Exception: it->second.exception = notifier; break;
  }
  watch(fd, it->second, !fresh);
}

void EpollDispatcher::unregisterSocketNotifier(QSocketNotifier *notifier) {
  const int fd = int(notifier->socket());
  auto it = watches.find(fd);
  if (it == watches.end()) return;
  for (QSocketNotifier **slot : {&it->second.read, &it->second.write, &it->second.exception})
    if (*slot == notifier) *slot = nullptr;
  watch(fd, it->second, true);
}

void EpollDispatcher::registerTimer(int timerId, qint64 interval, Qt::TimerType timerType, QObject *object) {
  timers[timerId] = Timer{object, interval, timerType, clock.elapsed() + interval};
}

bool EpollDispatcher::unregisterTimer(int timerId) { return timers.erase(timerId) > 0; }

bool EpollDispatcher::unregisterTimers(QObject *object) {
  bool any = false;
  for (auto it = timers.begin(); it != timers.end();) {
    if (it->second.object == object) {
      it = timers.erase(it);
      any = true;
    } else {
      ++it;
    }
  }
  return any;
}

QList<QAbstractEventDispatcher::TimerInfo> EpollDispatcher::registeredTimers(QObject *object) const {
  QList<TimerInfo> out;
  for (const auto &[id, t] : timers)
    if (t.object == object) out.push_back(TimerInfo(id, int(t.intervalMs), t.type));
  return out;
}

int EpollDispatcher::remainingTime(int timerId) {
  auto it = timers.find(timerId);
  if (it == timers.end()) return -1;
  return int(std::max<qint64>(0, it->second.dueMs - clock.elapsed()));
}

// One write a turn: the posts that follow the first before the thread's next turn are in the queue that
// turn reads anyway, and each write is a system call of the posting thread's.
void EpollDispatcher::wakeUp() {
  if (woken.exchange(true, std::memory_order_acq_rel)) return;
  const quint64 one = 1;
  [[maybe_unused]] const ssize_t written = ::write(waker, &one, sizeof one);
}

void EpollDispatcher::interrupt() {
  interrupted = true;
  wakeUp();
}

qint64 EpollDispatcher::waitMs() const {
  qint64 soonest = -1;
  const qint64 now = clock.elapsed();
  for (const auto &[id, t] : timers) {
    if (t.firing) continue;
    const qint64 in = std::max<qint64>(0, t.dueMs - now);
    if (soonest < 0 || in < soonest) soonest = in;
  }
  return soonest;
}

// Each timer that has fallen due fires once, in the order they fell due; a timer that fell behind by
// more than its interval is not fired again to catch up.
bool EpollDispatcher::fireTimers() {
  const qint64 now = clock.elapsed();
  std::vector<std::pair<qint64, int>> due;
  for (const auto &[id, t] : timers)
    if (!t.firing && t.dueMs <= now) due.emplace_back(t.dueMs, id);
  std::sort(due.begin(), due.end());
  for (const auto &[when, id] : due) {
    auto it = timers.find(id);
    if (it == timers.end() || it->second.firing) continue;  // stopped by an earlier one
    Timer &t = it->second;
    t.dueMs += t.intervalMs;
    if (t.dueMs < now) t.dueMs = now + t.intervalMs;
    t.firing = true;
    QObject *object = t.object;
    QTimerEvent event(id);
    QCoreApplication::sendEvent(object, &event);
    // The handler may have stopped it, or stopped and started another with the same id.
    if (auto again = timers.find(id); again != timers.end()) again->second.firing = false;
  }
  return !due.empty();
}

bool EpollDispatcher::processEvents(QEventLoop::ProcessEventsFlags flags) {
  interrupted = false;
  emit awake();
  // Cleared before the queue is read: a post from now on writes to the waker, so the wait below ends at
  // once.
  woken.store(false, std::memory_order_release);
  QCoreApplication::sendPostedEvents();
  const bool mayWait = (flags & QEventLoop::WaitForMoreEvents) && !interrupted;
  int timeout = 0;
  if (mayWait) {
    const qint64 ms = waitMs();
    timeout = ms < 0 ? -1 : int(std::min<qint64>(ms, INT_MAX));
  }
  if (timeout != 0) emit aboutToBlock();
  epoll_event events[256];
  // Sockets left out of a turn must not end its wait either.
  const bool sockets = !(flags & QEventLoop::ExcludeSocketNotifiers);
  int n = epoll_wait(sockets ? poller : wakerOnly, events, 256, timeout);
  if (n < 0) n = 0;  // interrupted by a signal
  if (timeout != 0) emit awake();

  bool any = false;
  std::vector<QPointer<QSocketNotifier>> ready;
  for (int i = 0; i < n; ++i) {
    const int fd = events[i].data.fd;
    if (fd == waker) {
      quint64 count;
      [[maybe_unused]] const ssize_t got = ::read(waker, &count, sizeof count);
      any = true;
      continue;
    }
    auto it = watches.find(fd);
    if (it == watches.end()) continue;
    const quint32 e = events[i].events;
    if (it->second.read && (e & (EPOLLIN | EPOLLRDHUP | EPOLLHUP | EPOLLERR))) ready.emplace_back(it->second.read);
    if (it->second.write && (e & (EPOLLOUT | EPOLLHUP | EPOLLERR))) ready.emplace_back(it->second.write);
    if (it->second.exception && (e & EPOLLPRI)) ready.emplace_back(it->second.exception);
  }
  for (const QPointer<QSocketNotifier> &notifier : ready) {
    // One activated before may have disabled or deleted it.
    if (!notifier || !notifier->isEnabled()) continue;
    QEvent event(QEvent::SockAct);
    QCoreApplication::sendEvent(notifier.data(), &event);
    any = true;
  }
  if (!(flags & QEventLoop::X11ExcludeTimers) && fireTimers()) any = true;
  return any;
}

}  // namespace cloud::server
