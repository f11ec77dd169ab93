#include "kit/clock.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QTimeZone>
#include <QTimer>

#include <algorithm>
#include <limits>
#include <mutex>
#include <unordered_set>

namespace kit {

namespace detail {
struct FakeEntry {
  qint64 due = 0;
  quint64 seq = 0;
  qint64 interval = 0;
  bool periodic = false;
  bool queued = false;
  FakeClock *owner = nullptr;
  std::function<void()> fn;
};
}  // namespace detail

namespace {
std::atomic<FakeClock *> currentFake{nullptr};  // read by now() on any thread

// Every kit::Timer, for the process's live counts.
struct TimerRegistry {
  std::mutex lock;
  std::unordered_set<const Timer *> timers;
};
TimerRegistry &timerRegistry() {
  static TimerRegistry registry;
  return registry;
}

// Longer intervals may be coalesced by the system; short ones (polls, debounces, time-outs in tests)
// should fire on time.
constexpr qint64 preciseUpToMs = 5000;
}  // namespace

// ---- Clock ----

QDateTime Clock::now() {
  if (FakeClock *fake = currentFake) return QDateTime::fromMSecsSinceEpoch(fake->nowMs());
  return QDateTime::currentDateTime();
}

QDateTime Clock::nowUtc() {
  if (FakeClock *fake = currentFake) return QDateTime::fromMSecsSinceEpoch(fake->nowMs(), QTimeZone::utc());
  return QDateTime::currentDateTimeUtc();
}

qint64 Clock::nowMs() {
  if (FakeClock *fake = currentFake) return fake->nowMs();
  return QDateTime::currentMSecsSinceEpoch();
}

Timestamp Clock::nowTimestamp() {
  if (FakeClock *fake = currentFake) return Timestamp::fromMillis(fake->nowMs());
  using namespace std::chrono;
  return Timestamp::fromMicros(duration_cast<microseconds>(system_clock::now().time_since_epoch()).count());
}

// ---- scheduling ----

namespace detail {
std::atomic<int> &scheduledCallCount() {
  static std::atomic<int> count{0};
  return count;
}

int timerCount() {
  TimerRegistry &r = timerRegistry();
  std::lock_guard<std::mutex> held(r.lock);
  return int(r.timers.size());
}

int activeTimerCount() {
  TimerRegistry &r = timerRegistry();
  std::lock_guard<std::mutex> held(r.lock);
  return int(std::count_if(r.timers.begin(), r.timers.end(), [](const Timer *t) { return t->isActive(); }));
}


void ScheduledCall::cancel() {
  if (fake) {
    if (fake->queued && fake->owner) fake->owner->unschedule(*fake);
    fake->periodic = false;
  }
  if (real) {
    real->stop();
    real->deleteLater();
    real = nullptr;
  }
}

bool ScheduledCall::isPending() const {
  if (fake) return fake->queued;
  return real && real->isActive();
}

ScheduledCall callLater(std::chrono::milliseconds delay, std::function<void()> fn, bool periodic) {
  ScheduledCall call;
  const qint64 ms = std::max<qint64>(0, delay.count());
  if (FakeClock *fake = currentFake) {
    call.fake = fake->schedule(ms, std::move(fn), periodic);
    return call;
  }
  auto *timer = new QTimer;
  scheduledCallCount().fetch_add(1, std::memory_order_relaxed);
  QObject::connect(timer, &QObject::destroyed, [] { scheduledCallCount().fetch_sub(1, std::memory_order_relaxed); });
  timer->setSingleShot(!periodic);
  timer->setTimerType(ms <= preciseUpToMs ? Qt::PreciseTimer : Qt::CoarseTimer);
  QObject::connect(timer, &QTimer::timeout, timer, [timer, periodic, fn = std::move(fn)] {
    if (!periodic) timer->deleteLater();
    fn();
  });
  timer->start(int(std::min<qint64>(ms, std::numeric_limits<int>::max())));
  call.real = timer;
  return call;
}

}  // namespace detail

// ---- FakeClock ----

FakeClock::FakeClock(const QDateTime &start)
    : wallOffsetMs((start.isValid() ? start : defaultStart()).toMSecsSinceEpoch()), previous(currentFake) {
  currentFake = this;
}

FakeClock::~FakeClock() {
  for (auto &[key, entry] : queue) {
    entry->queued = false;
    entry->owner = nullptr;
  }
  queue.clear();
  if (currentFake == this) {
    currentFake = previous;
  } else {
    for (FakeClock *c = currentFake; c; c = c->previous) {
      if (c->previous == this) {
        c->previous = previous;
        break;
      }
    }
  }
}

QDateTime FakeClock::defaultStart() { return QDateTime(QDate(2026, 1, 15), QTime(9, 0), QTimeZone::utc()); }

FakeClock *FakeClock::current() { return currentFake; }

std::shared_ptr<detail::FakeEntry> FakeClock::schedule(qint64 delayMs, std::function<void()> fn, bool periodic) {
  auto entry = std::make_shared<detail::FakeEntry>();
  // A zero period would never let time move on.
  entry->interval = periodic ? std::max<qint64>(1, delayMs) : delayMs;
  entry->due = elapsedMs + delayMs;
  entry->seq = nextSeq++;
  entry->periodic = periodic;
  entry->owner = this;
  entry->fn = std::move(fn);
  entry->queued = true;
  queue.emplace(std::make_pair(entry->due, entry->seq), entry);
  return entry;
}

void FakeClock::unschedule(detail::FakeEntry &entry) {
  queue.erase({entry.due, entry.seq});
  entry.queued = false;
}

void FakeClock::runPostedEvents() {
  if (QCoreApplication::instance()) QCoreApplication::sendPostedEvents();
}

void FakeClock::advance(qint64 ms) {
  const qint64 target = elapsedMs + std::max<qint64>(0, ms);
  runPostedEvents();
  while (!queue.empty()) {
    auto it = queue.begin();
    if (it->first.first > target) break;
    std::shared_ptr<detail::FakeEntry> entry = it->second;
    queue.erase(it);
    entry->queued = false;
    elapsedMs = std::max(elapsedMs.load(), entry->due);
    // Rescheduled before it fires, so that the callback can stop it.
    if (entry->periodic) {
      entry->due += entry->interval;
      entry->seq = nextSeq++;
      entry->queued = true;
      queue.emplace(std::make_pair(entry->due, entry->seq), entry);
    }
    entry->fn();
    runPostedEvents();
  }
  elapsedMs = target;
  runPostedEvents();
}

void FakeClock::setNow(const QDateTime &now) {
  if (now.isValid()) wallOffsetMs = now.toMSecsSinceEpoch() - elapsedMs;
}

QDateTime FakeClock::now() const { return QDateTime::fromMSecsSinceEpoch(nowMs(), QTimeZone::utc()); }

qint64 FakeClock::nowMs() const { return wallOffsetMs + elapsedMs; }

int FakeClock::pendingTimers() const { return int(queue.size()); }

// ---- Timer ----

Timer::Timer(QObject *parent) : QObject(parent) {
  TimerRegistry &r = timerRegistry();
  std::lock_guard<std::mutex> held(r.lock);
  r.timers.insert(this);
}

Timer::~Timer() {
  call.cancel();
  TimerRegistry &r = timerRegistry();
  std::lock_guard<std::mutex> held(r.lock);
  r.timers.erase(this);
}

void Timer::start(std::chrono::milliseconds interval, bool periodic) {
  call.cancel();
  every = interval;
  repeats = periodic;
  call = detail::callLater(interval, [this] { fire(); }, periodic);
}

void Timer::stop() {
  call.cancel();
  call = {};
}

bool Timer::isActive() const { return call.isPending(); }

void Timer::fire() { emit timeout(); }

void Timer::singleShot(std::chrono::milliseconds delay, QObject *context, std::function<void()> fn) {
  const bool guarded = context != nullptr;
  detail::callLater(delay, [guard = QPointer<QObject>(context), guarded, fn = std::move(fn)] {
    if (guarded && !guard) return;
    fn();
  });
}

Task<void> delay(std::chrono::milliseconds duration) {
  // Held by the scheduled call: a scheduler that goes away with it resumes the waiter with an error.
  auto elapsed = std::make_shared<Completer<void>>();
  auto done = elapsed->future();
  detail::callLater(duration, [elapsed = std::move(elapsed)] { elapsed->complete(); });
  co_await done;
}

// ---- ISO-8601 ----

namespace {
QString pad(qint64 n, int width) { return QStringLiteral("%1").arg(n, width, 10, QLatin1Char('0')); }

QString yearText(int qtYear) {
  // Qt has no year 0; the text uses astronomical numbering (year 0 is 1 BC).
  const int y = qtYear < 0 ? qtYear + 1 : qtYear;
  const int a = std::abs(y);
  if (y >= -9999 && y <= 9999) return (y < 0 ? QStringLiteral("-") : QString()) + pad(a, 4);
  return (y < 0 ? QStringLiteral("-") : QStringLiteral("+")) + pad(a, 6);
}

QString format(const QDateTime &t, int micros, bool utc) {
  const QDate d = t.date();
  const QTime c = t.time();
  QString s = yearText(d.year()) + QLatin1Char('-') + pad(d.month(), 2) + QLatin1Char('-') + pad(d.day(), 2) +
              QLatin1Char('T') + pad(c.hour(), 2) + QLatin1Char(':') + pad(c.minute(), 2) + QLatin1Char(':') +
              pad(c.second(), 2) + QLatin1Char('.') + pad(c.msec(), 3);
  if (micros != 0) s += pad(micros, 3);
  if (utc) s += QLatin1Char('Z');
  return s;
}

// Whole milliseconds (rounded down) and the microseconds left over.
std::pair<qint64, int> splitMicros(const Timestamp &t) {
  const qint64 us = t.toMicros();
  qint64 ms = us / 1000;
  if (us % 1000 < 0) --ms;
  return {ms, int(us - ms * 1000)};
}
}  // namespace

QString isoLocal(const QDateTime &t) { return t.isValid() ? format(t.toLocalTime(), 0, false) : QString(); }

QString isoUtc(const QDateTime &t) { return t.isValid() ? format(t.toUTC(), 0, true) : QString(); }

QString isoLocal(const Timestamp &t) {
  const auto [ms, us] = splitMicros(t);
  return format(QDateTime::fromMSecsSinceEpoch(ms), us, false);
}

QString isoUtc(const Timestamp &t) {
  const auto [ms, us] = splitMicros(t);
  return format(QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::utc()), us, true);
}

std::optional<QDateTime> parseIso(const QString &text) {
  static const QRegularExpression re(QStringLiteral(
      R"(^([+-]?\d{4,6})-?(\d\d)-?(\d\d)(?:[ T](\d\d)(?::?(\d\d)(?::?(\d\d)(?:[.,](\d+))?)?)?( ?[zZ]| ?([-+])(\d\d)(?::?(\d\d))?)?)?$)"));
  const auto m = re.match(text.trimmed());
  if (!m.hasMatch()) return std::nullopt;
  int year = m.captured(1).toInt();
  if (year <= 0) --year;  // astronomical to Qt numbering
  const QDate date(year, m.captured(2).toInt(), m.captured(3).toInt());
  if (!date.isValid()) return std::nullopt;
  const QString fraction = m.captured(7);
  const int ms = fraction.isEmpty() ? 0 : fraction.left(3).leftJustified(3, QLatin1Char('0')).toInt();
  const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt(), ms);
  if (!time.isValid()) return std::nullopt;
  if (m.captured(8).isEmpty()) return QDateTime(date, time);
  QDateTime utc(date, time, QTimeZone::utc());
  if (!m.captured(9).isEmpty()) {
    const int hours = m.captured(10).toInt();
    const int minutes = m.captured(11).toInt();
    if (hours > 23 || minutes > 59) return std::nullopt;
    const int offset = (hours * 3600 + minutes * 60) * (m.captured(9) == QLatin1String("-") ? -1 : 1);
    utc = utc.addSecs(-offset);
  }
  return utc;
}

std::optional<QDateTime> parseIsoInstant(const QString &text) {
  std::optional<QDateTime> at = parseIso(text);
  if (at && at->timeSpec() == Qt::LocalTime) return std::nullopt;
  return at;
}

bool isoEarlier(const QString &a, const QString &b) {
  const std::optional<QDateTime> x = parseIso(a), y = parseIso(b);
  if (x && y) return x->toMSecsSinceEpoch() < y->toMSecsSinceEpoch();
  if (x || y) return bool(x);
  return a < b;
}

}  // namespace kit
