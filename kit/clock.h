#pragma once
// Time for the whole process: the current time, timers, delays and time-outs all go through one
// scheduler, which is Qt's event loop normally and a FakeClock while a test has one installed.

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>

#include <atomic>
#include <chrono>
#include <coroutine>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include "kit/completer.h"
#include "kit/errors.h"
#include "kit/task.h"
#include "kit/value.h"

class QTimer;

namespace kit {

class Clock {
 public:
  static QDateTime now();     // local time
  static QDateTime nowUtc();  // UTC
  static qint64 nowMs();      // milliseconds since the epoch
  static Timestamp nowTimestamp();  // microsecond precision under the real clock
};

namespace detail {
struct FakeEntry;

// A cancellable call on the current scheduler. Copies share the one call; destroying a handle does not
// cancel it.
class ScheduledCall {
 public:
  ScheduledCall() = default;
  void cancel();
  bool isPending() const;

 private:
  friend ScheduledCall callLater(std::chrono::milliseconds, std::function<void()>, bool);
  std::shared_ptr<FakeEntry> fake;
  QPointer<QTimer> real;
};

// Runs `fn` after `delay` (repeatedly when `periodic`) on the scheduler current at the time of the call.
ScheduledCall callLater(std::chrono::milliseconds delay, std::function<void()> fn, bool periodic = false);
}  // namespace detail

// While an instance lives it is the process clock and the only scheduler of kit timers. Time stands
// still until advance() moves it. The default start is 2026-01-15T09:00:00Z (a Thursday, 10:00 in
// West Africa Time). Timers run on elapsed time: setNow() moves the wall clock without firing anything.
// Instances nest; the newest one is current.
class FakeClock {
 public:
  explicit FakeClock(const QDateTime &start = defaultStart());
  ~FakeClock();
  FakeClock(const FakeClock &) = delete;
  FakeClock &operator=(const FakeClock &) = delete;

  static QDateTime defaultStart();
  static FakeClock *current();  // nullptr under the real clock

  // Fires every timer due within the next `ms`, in due order (ties in scheduling order), with now() at
  // each timer's due time, and lets queued continuations run after each one. Timers scheduled while
  // advancing fire too when they fall inside the window.
  void advance(qint64 ms);
  template <class Rep, class Period>
  void advance(std::chrono::duration<Rep, Period> d) {
    advance(qint64(std::chrono::duration_cast<std::chrono::milliseconds>(d).count()));
  }
  void setNow(const QDateTime &now);
  QDateTime now() const;  // UTC
  qint64 nowMs() const;
  int pendingTimers() const;

 private:
  friend detail::ScheduledCall detail::callLater(std::chrono::milliseconds, std::function<void()>, bool);
  friend class detail::ScheduledCall;
  std::shared_ptr<detail::FakeEntry> schedule(qint64 delayMs, std::function<void()> fn, bool periodic);
  void unschedule(detail::FakeEntry &entry);
  static void runPostedEvents();

  // Read by now() on any thread (the cloud's store worker checks times in its rules); set on the test's.
  std::atomic<qint64> wallOffsetMs;  // wall time = wallOffsetMs + elapsedMs
  std::atomic<qint64> elapsedMs{0};
  quint64 nextSeq = 0;
  std::map<std::pair<qint64, quint64>, std::shared_ptr<detail::FakeEntry>> queue;
  FakeClock *previous;
};

// A single-shot or periodic timer on the current scheduler. Destroying it cancels it.
class Timer : public QObject {
  Q_OBJECT
 public:
  explicit Timer(QObject *parent = nullptr);
  ~Timer() override;

  // Restarts the timer when it is already running.
  void start(std::chrono::milliseconds interval, bool periodic = false);
  void stop();
  bool isActive() const;
  std::chrono::milliseconds interval() const { return every; }
  bool isPeriodic() const { return repeats; }

  // Calls `fn` once after `delay`, unless `context` (when given) has been destroyed by then.
  static void singleShot(std::chrono::milliseconds delay, QObject *context, std::function<void()> fn);

 signals:
  void timeout();

 private:
  void fire();
  detail::ScheduledCall call;
  std::chrono::milliseconds every{0};
  bool repeats = false;
};


Task<void> delay(std::chrono::milliseconds duration);

namespace detail {
template <class T>
Task<void> runForTimeout(Task<T> task, std::shared_ptr<Completer<T>> outcome) {
  try {
    if constexpr (std::is_void_v<T>) {
      co_await std::move(task);
      outcome->complete();
    } else {
      T value = co_await std::move(task);
      outcome->complete(std::move(value));
    }
  } catch (...) {
    outcome->completeError(std::current_exception());
  }
}
}  // namespace detail

// The task's value or error when it completes within `limit`, else kit::TimeoutError. The task is not
// cancelled: it runs on and its late outcome is dropped.
template <class T>
Task<T> withTimeout(Task<T> task, std::chrono::milliseconds limit) {
  auto outcome = std::make_shared<Completer<T>>();
  detail::runForTimeout<T>(std::move(task), outcome);
  detail::ScheduledCall timer;
  if (!outcome->isCompleted()) {
    timer = detail::callLater(limit, [weak = std::weak_ptr<Completer<T>>(outcome)] {
      if (auto c = weak.lock()) c->completeError(TimeoutError(QStringLiteral("Operation timeout")));
    });
  }
  auto settled = outcome->future();
  std::exception_ptr error;
  if constexpr (std::is_void_v<T>) {
    try {
      co_await settled;
    } catch (...) {
      error = std::current_exception();
    }
    timer.cancel();
    if (error) std::rethrow_exception(error);
  } else {
    std::optional<T> value;
    try {
      value.emplace(co_await settled);
    } catch (...) {
      error = std::current_exception();
    }
    timer.cancel();
    if (error) std::rethrow_exception(error);
    co_return std::move(*value);
  }
}

// ISO-8601 text as stored times are compared in: "YYYY-MM-DDTHH:MM:SS.mmm", then three more digits only
// when the microseconds are not zero; isoUtc adds "Z", isoLocal writes local time without an offset.
QString isoLocal(const QDateTime &t);
QString isoUtc(const QDateTime &t);
QString isoLocal(const Timestamp &t);
QString isoUtc(const Timestamp &t);

// Reads "YYYY-MM-DD" with an optional time ("T" or a space, then HH:MM[:SS[.fraction]]) and an optional
// "Z" or offset (±HH, ±HHMM, ±HH:MM). Without a zone the time is local. nullopt when malformed.
std::optional<QDateTime> parseIso(const QString &text);

// As parseIso, but only a text that names its zone: another machine cannot tell which instant a
// zone-less text meant, so the backend reads a client's time only in this form.
std::optional<QDateTime> parseIsoInstant(const QString &text);

// Whether stored time text `a` names an earlier instant than `b`, either of them zone-less (read as
// local) or with its zone; texts that do not parse compare as texts, after those that do.
bool isoEarlier(const QString &a, const QString &b);

}  // namespace kit
