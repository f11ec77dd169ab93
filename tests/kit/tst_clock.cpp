/*
 * Checks the ISO time texts, the replaceable process clock, the timers and the delay and time-out
 * coroutines built on them. Most timing tests hold a FakeClock, which stands in for the process
 * clock while it lives and moves when a test calls advance() or setNow(), so a timer must be
 * started after the fake clock that is to drive it. Coroutines under a fake clock go through
 * track(), which leaves their result in a shared Outcome to be read between advances. Tests on the
 * real scheduler run the event loop through await, a signal spy or the TRY_ macros instead. The
 * expected local texts hold only where local time is UTC+1.
 */
#include "kit/clock.h"
#include "kit/live_counts.h"
#include "support/test_main.h"

#include <QSignalSpy>
#include <QTest>
#include <QTimeZone>
#include "support/wait.h"

using namespace std::chrono_literals;

namespace {
// Records how a task ended without running an event loop, so fake-clock tests can look at it between
// advances.
template <class T>
struct Outcome {
  // Set on success and on failure alike, so a finished task without a value is one that threw.
  bool done = false;
  std::optional<T> value;
  QString error;
};

// Turns the end of a task into plain state. The shared pointer is taken by value, so the coroutine
// frame keeps the Outcome alive even if the test lets go of its copy first.
template <class T>
kit::Task<void> capture(kit::Task<T> task, std::shared_ptr<Outcome<T>> out) {
  try {
    out->value.emplace(co_await std::move(task));
  } catch (const std::exception &e) {
    out->error = QString::fromUtf8(e.what());
  }
  // Comes last, after either path, so a reader that sees done also sees the final value or error.
  out->done = true;
}

// The task returned by capture() is dropped here, so this relies on a coroutine starting when it
// is called and running on without its handle.
template <class T>
std::shared_ptr<Outcome<T>> track(kit::Task<T> task) {
  auto out = std::make_shared<Outcome<T>>();
  capture<T>(std::move(task), out);
  return out;
}

// The flag is written after the delay, which lets a test see that the body ran on even though its
// caller had already been given a time-out.
kit::Task<int> valueAfter(std::chrono::milliseconds wait, int value, bool *sideEffect = nullptr) {
  co_await kit::delay(wait);
  if (sideEffect) *sideEffect = true;
  co_return value;
}

// The co_await makes this a coroutine, so the exception is kept in the task and reaches whoever
// awaits it, not the caller that starts it.
kit::Task<int> failAfter(std::chrono::milliseconds wait) {
  co_await kit::delay(wait);
  throw std::runtime_error("inner failed");
}

// Unlike in valueAfter, the pointer is written without a check and must not be null.
kit::Task<void> voidAfter(std::chrono::milliseconds wait, bool *sideEffect) {
  co_await kit::delay(wait);
  *sideEffect = true;
}

// Logs the clock reading at each resume, counted from the default start, so the numbers make sense
// only under a FakeClock built without a start time of its own.
kit::Task<int> delayChain(QStringList *log) {
  co_await kit::delay(10ms);
  *log << QStringLiteral("first@%1").arg(kit::Clock::nowMs() - kit::FakeClock::defaultStart().toMSecsSinceEpoch());
  co_await kit::delay(10ms);
  *log << QStringLiteral("second@%1").arg(kit::Clock::nowMs() - kit::FakeClock::defaultStart().toMSecsSinceEpoch());
  co_return 1;
}

// QDateTime stops at milliseconds, so finer time is added separately. The extra may pass 1000:
// 123'456 gives 123 ms and 456 µs.
kit::Timestamp micros(const QDateTime &t, qint64 extraMicros) {
  return kit::Timestamp::fromMicros(t.toMSecsSinceEpoch() * 1000 + extraMicros);
}
}  // namespace

class ClockTest : public QObject {
  Q_OBJECT
 private slots:
  void isoForms_data() {
    QTest::addColumn<kit::Timestamp>("time");
    QTest::addColumn<QString>("local");
    QTest::addColumn<QString>("utc");
    const QDateTime base(QDate(2026, 1, 15), QTime(9, 0), QTimeZone::utc());
    // The fraction has three digits when the time falls on a whole millisecond and six otherwise:
    // 5'000 µs prints as .005, but 1 µs as .000001.
    QTest::newRow("whole second") << micros(base, 0) << "2026-01-15T10:00:00.000" << "2026-01-15T09:00:00.000Z";
    QTest::newRow("milliseconds") << micros(base, 5'000) << "2026-01-15T10:00:00.005" << "2026-01-15T09:00:00.005Z";
    QTest::newRow("microseconds") << micros(base, 123'456) << "2026-01-15T10:00:00.123456"
                                  << "2026-01-15T09:00:00.123456Z";
    QTest::newRow("one microsecond") << micros(base, 1) << "2026-01-15T10:00:00.000001" << "2026-01-15T09:00:00.000001Z";
    // 14 h 30 min after 09:00Z is 23:30Z, which is already 00:30 on the next day at UTC+1, so the
    // date must be taken after the zone shift.
    QTest::newRow("local next day") << micros(base.addSecs(14 * 3600 + 1800), 0) << "2026-01-16T00:30:00.000"
                                    << "2026-01-15T23:30:00.000Z";
    // One microsecond before the epoch has to round down, not towards zero. The millisecond checks
    // below need toMillis() to give -1 here; 0 would print as 1970.
    QTest::newRow("before epoch") << kit::Timestamp::fromMicros(-1) << "1970-01-01T00:59:59.999999"
                                  << "1969-12-31T23:59:59.999999Z";
    QTest::newRow("five-digit year") << micros(QDateTime(QDate(10000, 1, 1), QTime(0, 0), QTimeZone::utc()), 0)
                                     << "+010000-01-01T01:00:00.000" << "+010000-01-01T00:00:00.000Z";
  }
  void isoForms() {
    QFETCH(kit::Timestamp, time);
    QFETCH(QString, local);
    QFETCH(QString, utc);
    QCOMPARE(kit::isoLocal(time), local);
    QCOMPARE(kit::isoUtc(time), utc);
    // The QDateTime forms drop the microseconds; whatever zone the input is in, the output zone is fixed.
    const QDateTime ms = QDateTime::fromMSecsSinceEpoch(time.toMillis(), QTimeZone::utc());
    QString utcMs = utc;
    // Cuts the last three of six digits and keeps the Z: in "00.123456Z" the fourth character from
    // the end is the 4, so "00.123Z" remains.
    if (time.toMicros() % 1000 != 0) utcMs.remove(utcMs.size() - 4, 3);
    QCOMPARE(kit::isoUtc(ms), utcMs);
    QCOMPARE(kit::isoUtc(ms.toLocalTime()), utcMs);
    QCOMPARE(kit::isoLocal(ms), kit::isoLocal(ms.toLocalTime()));
    QCOMPARE(kit::parseIso(utc)->toMSecsSinceEpoch(), ms.toMSecsSinceEpoch());
    // The local text carries no zone, so this passes only if parseIso reads such a text as local
    // time.
    QCOMPARE(kit::parseIso(local)->toMSecsSinceEpoch(), ms.toMSecsSinceEpoch());
  }

  void parseIso_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("msSinceEpoch");  // -1: rejected
    const qint64 base = QDateTime(QDate(2026, 1, 15), QTime(9, 0), QTimeZone::utc()).toMSecsSinceEpoch();
    QTest::newRow("utc") << "2026-01-15T09:00:00.000Z" << base;
    QTest::newRow("local") << "2026-01-15T10:00:00" << base;
    // Local midnight at UTC+1 is 23:00Z on the day before, ten hours ahead of the 09:00Z base.
    QTest::newRow("date only, local midnight") << "2026-01-15" << base - 10 * 3600'000;
    QTest::newRow("space separator, minutes only") << "2026-01-15 09:00Z" << base;
    QTest::newRow("positive offset") << "2026-01-15T11:30:00+02:30" << base;
    QTest::newRow("negative offset, short") << "2026-01-15T04:00:00-05" << base;
    QTest::newRow("compact offset") << "2026-01-15T10:00:00.250+0100" << base + 250;
    // Digits past the third are cut, not rounded: .1239999 gives 123 ms, not 124.
    QTest::newRow("long fraction truncated") << "2026-01-15T09:00:00.1239999Z" << base + 123;
    QTest::newRow("basic format") << "20260115T090000Z" << base;
    QTest::newRow("bad month") << "2026-13-01T00:00:00Z" << qint64(-1);
    QTest::newRow("bad hour") << "2026-01-15T25:00:00Z" << qint64(-1);
    QTest::newRow("garbage") << "yesterday" << qint64(-1);
    QTest::newRow("trailing text") << "2026-01-15T09:00:00Zx" << qint64(-1);
    QTest::newRow("empty") << "" << qint64(-1);
  }
  void parseIso() {
    QFETCH(QString, text);
    QFETCH(qint64, msSinceEpoch);
    const auto parsed = kit::parseIso(text);
    // A negative number can mark rejection because the accepted rows all lie after the epoch.
    if (msSinceEpoch < 0) {
      QVERIFY(!parsed);
    } else {
      QVERIFY(parsed);
      QCOMPARE(parsed->toMSecsSinceEpoch(), msSinceEpoch);
    }
  }

  // The backend reads a client's time only with its zone; lists order stored texts of either form by
  // the instants they name (the tests run at UTC+1, so "10:00" without a zone is 09:00Z).
  void instantsOfStoredTexts() {
    // parseIso accepts the first two of these as local time; parseIsoInstant must refuse them,
    // since without a zone they name no fixed instant.
    QVERIFY(!kit::parseIsoInstant("2026-01-15T10:00:00.000"));
    QVERIFY(!kit::parseIsoInstant("2026-01-15"));
    QVERIFY(!kit::parseIsoInstant("yesterday"));
    const qint64 base = QDateTime(QDate(2026, 1, 15), QTime(9, 0), QTimeZone::utc()).toMSecsSinceEpoch();
    QCOMPARE(kit::parseIsoInstant("2026-01-15T09:00:00.000Z")->toMSecsSinceEpoch(), base);
    QCOMPARE(kit::parseIsoInstant("2026-01-15T04:00:00.000-05:00")->toMSecsSinceEpoch(), base);

    // Equal instants are not earlier in either direction, as a sort comparison requires, and an
    // unreadable text sorts after a readable one. With an offset, 04:30-05:00 is 09:30Z and so not
    // earlier than 09:00Z.
    const struct {
      const char *a, *b;
      bool earlier;
    } cases[] = {
        {"2026-01-15T10:00:00.000", "2026-01-15T09:30:00.000Z", true},   // text order says otherwise
        {"2026-01-15T09:30:00.000Z", "2026-01-15T10:00:00.000", false},
        {"2026-01-15T04:30:00.000-05:00", "2026-01-15T09:00:00.000Z", false},
        {"2026-01-15T09:00:00.000Z", "2026-01-15T09:00:00.000Z", false},
        {"2026-01-15T09:00:00.000Z", "unreadable", true},
        {"unreadable", "2026-01-15T09:00:00.000Z", false},
    };
    for (const auto &c : cases) QVERIFY2(kit::isoEarlier(c.a, c.b) == c.earlier, c.a);
  }

  void fakeClockIsTheProcessClock() {
    const qint64 real = kit::Clock::nowMs();
    {
      kit::FakeClock clock;
      QCOMPARE(kit::Clock::nowUtc(), kit::FakeClock::defaultStart());
      QCOMPARE(kit::isoLocal(kit::Clock::now()), QStringLiteral("2026-01-15T10:00:00.000"));
      clock.advance(1500ms);
      QCOMPARE(kit::isoUtc(kit::Clock::nowTimestamp()), QStringLiteral("2026-01-15T09:00:01.500Z"));
      {
        // Fake clocks nest: the inner one answers while it lives, and its destructor must hand the
        // process clock back to the outer one, which the check after this block confirms.
        kit::FakeClock inner(QDateTime(QDate(2030, 6, 1), QTime(12, 0), QTimeZone::utc()));
        QCOMPARE(kit::Clock::nowUtc().date(), QDate(2030, 6, 1));
      }
      QCOMPARE(kit::FakeClock::current(), &clock);
      // Moving the wall clock fires nothing: timers run on elapsed time.
      bool fired = false;
      kit::Timer t;
      connect(&t, &kit::Timer::timeout, [&] { fired = true; });
      t.start(1000ms);
      // Jumps the wall clock by most of a year while a 1000 ms timer is pending, far past the time
      // at which it would be due if it followed the date.
      clock.setNow(QDateTime(QDate(2027, 1, 1), QTime(0, 0), QTimeZone::utc()));
      QCOMPARE(kit::isoUtc(kit::Clock::nowUtc()), QStringLiteral("2027-01-01T00:00:00.000Z"));
      QVERIFY(!fired);
      clock.advance(1000);
      QVERIFY(fired);
      QCOMPARE(kit::isoUtc(kit::Clock::nowUtc()), QStringLiteral("2027-01-01T00:00:01.000Z"));
    }
    QVERIFY(kit::FakeClock::current() == nullptr);
    // Wide enough for a slow run, yet narrow enough to tell real time from a leftover fake date.
    QVERIFY(qAbs(kit::Clock::nowMs() - real) < 60'000);
  }

  void fakeTimersFireInOrder() {
    kit::FakeClock clock;
    const qint64 start = clock.nowMs();
    QStringList log;
    // Stamps each firing with the clock as seen inside the callback, which must stand at the
    // timer's own due time and not at the end of the advance.
    auto note = [&](const QString &name) { log << QStringLiteral("%1@%2").arg(name).arg(kit::Clock::nowMs() - start); };

    kit::Timer periodic, once, tieA, tieB, doomed, added;
    connect(&periodic, &kit::Timer::timeout, [&] {
      note("p");
      // Stopping from inside its own callback must also cancel the next run, or p@80 and p@100
      // would follow.
      if (kit::Clock::nowMs() - start == 60) periodic.stop();
    });
    connect(&once, &kit::Timer::timeout, [&] {
      note("once");
      doomed.stop();           // stopped before it is due
      added.start(5ms);        // lands inside the window
    });
    connect(&tieA, &kit::Timer::timeout, [&] { note("tieA"); });
    connect(&tieB, &kit::Timer::timeout, [&] { note("tieB"); });
    connect(&doomed, &kit::Timer::timeout, [&] { note("doomed"); });
    connect(&added, &kit::Timer::timeout, [&] {
      note("added");
      // A one-shot timer already counts as stopped when its signal goes out, so a handler may
      // start it again.
      QVERIFY(!added.isActive());
    });
    periodic.start(20ms, true);
    tieA.start(40ms);
    once.start(30ms);
    tieB.start(40ms);
    doomed.start(50ms);
    // Five and not six, because added exists but has not been started yet.
    QCOMPARE(clock.pendingTimers(), 5);

    clock.advance(100ms);
    // At 40 ms the periodic timer's second run was scheduled at 20 ms, after both ties.
    QCOMPARE(log, (QStringList{"p@20", "once@30", "added@35", "tieA@40", "tieB@40", "p@40", "p@60"}));
    QCOMPARE(clock.pendingTimers(), 0);
    // The clock ends at the full 100 ms although the last timer fired at 60.
    QCOMPARE(clock.nowMs() - start, qint64(100));
  }

  void periodicTimerKeepsFiringAcrossAdvances() {
    kit::FakeClock clock;
    int count = 0;
    kit::Timer t;
    connect(&t, &kit::Timer::timeout, [&] { ++count; });
    t.start(4s, true);
    clock.advance(3999);
    QCOMPARE(count, 0);
    clock.advance(1);
    QCOMPARE(count, 1);
    // One advance runs a periodic timer as often as it falls due: from 4 s to 16 s it fires at 8,
    // 12 and 16, which makes four in total.
    clock.advance(12s);
    QCOMPARE(count, 4);
    QVERIFY(t.isActive());
    {
      kit::Timer gone;
      gone.start(1s);
      QCOMPARE(clock.pendingTimers(), 2);
    }
    QCOMPARE(clock.pendingTimers(), 1);  // destroying a timer cancels it
  }

  // The timer is declared outside the block so that it outlives the fake clock. It must then be
  // inactive, not left pointing at a scheduler that is gone, and be usable again.
  void timerOutlivesItsFakeClock() {
    kit::Timer t;
    {
      kit::FakeClock clock;
      t.start(10ms, true);
      QVERIFY(t.isActive());
    }
    QVERIFY(!t.isActive());  // its clock took it along
    t.start(5ms);            // now on the real scheduler
    QSignalSpy spy(&t, &kit::Timer::timeout);
    QVERIFY(spy.wait(talvik::test::patienceMs));
  }

  // Each callback adds a different power of ten, so the sum names the ones that ran: 110 is the
  // live context and the null one. A null context means there is no object whose death could
  // cancel the call.
  void singleShotSkipsDeadContext() {
    kit::FakeClock clock;
    int calls = 0;
    auto *dead = new QObject;
    QObject alive;
    kit::Timer::singleShot(10ms, dead, [&] { calls += 1; });
    kit::Timer::singleShot(10ms, &alive, [&] { calls += 10; });
    kit::Timer::singleShot(10ms, nullptr, [&] { calls += 100; });
    delete dead;
    clock.advance(10ms);
    QCOMPARE(calls, 110);
  }

  void delayChainsResumeDuringAdvance() {
    kit::FakeClock clock;
    QStringList log;
    auto chain = track(delayChain(&log));
    // Stops between the two delays. The second one is counted from the resume at 10 ms and is due
    // at 20; if it were counted from the end of this advance, it would log second@25.
    clock.advance(15ms);
    QCOMPARE(log, QStringList{"first@10"});
    clock.advance(10ms);
    QCOMPARE(log, (QStringList{"first@10", "second@20"}));
    QVERIFY(chain->done);
  }

  void withTimeoutUnderFakeClock() {
    kit::FakeClock clock;
    // In time: the value, and the time-out timer is gone.
    auto ok = track(kit::withTimeout(valueAfter(10ms, 7), 50ms));
    clock.advance(10ms);
    QVERIFY(ok->done);
    QCOMPARE(*ok->value, 7);
    // The limit had 40 ms left to run, so zero pending timers shows that finishing in time cancels
    // it.
    QCOMPARE(clock.pendingTimers(), 0);

    auto failed = track(kit::withTimeout(failAfter(10ms), 50ms));
    clock.advance(10ms);
    QVERIFY(failed->done);
    QCOMPARE(failed->error, QStringLiteral("inner failed"));

    // Too late: the time-out, and the inner task still runs to its end afterwards.
    bool sideEffect = false;
    auto late = track(kit::withTimeout(valueAfter(100ms, 1, &sideEffect), 50ms));
    // 49 ms and then 1 ms pin the time-out to exactly 50 ms.
    clock.advance(49ms);
    QVERIFY(!late->done);
    clock.advance(1ms);
    QVERIFY(late->done);
    QVERIFY(!late->value);
    QVERIFY(late->error.contains("timeout"));
    QVERIFY(!sideEffect);
    // Brings the total to 100 ms, when the inner delay ends. The time-out ended the wait, not the
    // work.
    clock.advance(50ms);
    QVERIFY(sideEffect);
    QCOMPARE(clock.pendingTimers(), 0);

    // A late error is dropped.
    auto lateError = track(kit::withTimeout(failAfter(100ms), 50ms));
    clock.advance(100ms);
    QVERIFY(lateError->error.contains("timeout"));
    QCOMPARE(clock.pendingTimers(), 0);

    // A task that is already complete does not wait at all.
    auto ready = track(kit::withTimeout([]() -> kit::Task<int> { co_return 3; }(), 10ms));
    QVERIFY(ready->done);
    QCOMPARE(*ready->value, 3);
  }

  void withTimeoutUnderRealClock() {
    QCOMPARE(kit::test::await(kit::withTimeout(valueAfter(5ms, 9), 2000ms)), 9);

    bool voidDone = false;
    kit::test::await(kit::withTimeout(voidAfter(5ms, &voidDone), 2000ms));
    QVERIFY(voidDone);

    bool sideEffect = false;
    try {
      // Far apart: a process stalled past both deadlines fires every due timer in one pass.
      kit::test::await(kit::withTimeout(valueAfter(1000ms, 1, &sideEffect), 20ms));
      QFAIL("expected a time-out");
    } catch (const kit::TimeoutError &e) {
      QVERIFY(QString::fromUtf8(e.what()).contains("timeout"));
    }
    QVERIFY(!sideEffect);
    // Also keeps the local flag alive: the inner coroutine still holds its address and writes to
    // it about a second after the start.
    TRY_VERIFY(sideEffect);

    try {
      kit::test::await(kit::withTimeout(failAfter(5ms), 2000ms));
      QFAIL("expected the inner error");
    } catch (const kit::TimeoutError &) {
      QFAIL("not a time-out");
    } catch (const std::runtime_error &e) {
      QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("inner failed"));
    }
  }

  void realTimers() {
    kit::Timer t;
    int count = 0;
    connect(&t, &kit::Timer::timeout, [&] {
      if (++count == 3) t.stop();
    });
    t.start(5ms, true);
    QVERIFY(t.isActive());
    TRY_COMPARE(count, 3);
    QVERIFY(!t.isActive());

    int shots = 0;
    auto *dead = new QObject;
    kit::Timer::singleShot(5ms, dead, [&] { ++shots; });
    kit::Timer::singleShot(10ms, this, [&] { shots += 10; });
    delete dead;
    // The dropped shot was due first, so had it run, the sum would go from 1 to 11 and never equal
    // 10.
    TRY_COMPARE(shots, 10);
  }

  // The counts a bench reads at rest: timers alive, those started, and calls waiting on the scheduler,
  // each back where it was once a timer has fired, been stopped or gone.
  void liveCountsFollowTheTimers() {
    // Clears objects that earlier tests left for deferred deletion, which would otherwise go
    // during this test and skew the differences. Counts are compared with this starting point, not
    // with zero.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const kit::LiveCounts before = kit::liveCounts();
    {
      // The idle timer is never started, so it adds to the timers alive but not to the active
      // ones: three against two. The one-hour period keeps periodic from firing during the test.
      kit::Timer periodic, once, idle;
      periodic.start(1h, true);
      once.start(5ms);
      kit::LiveCounts now = kit::liveCounts();
      QCOMPARE(now.timers, before.timers + 3);
      QCOMPARE(now.activeTimers, before.activeTimers + 2);
      QCOMPARE(now.scheduledCalls, before.scheduledCalls + 2);
      QSignalSpy fired(&once, &kit::Timer::timeout);
      QVERIFY(fired.wait(2000));
      QCOMPARE(kit::liveCounts().activeTimers, before.activeTimers + 1);
      periodic.stop();
      QCOMPARE(kit::liveCounts().activeTimers, before.activeTimers);
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const kit::LiveCounts after = kit::liveCounts();
    QCOMPARE(after.timers, before.timers);
    QCOMPARE(after.scheduledCalls, before.scheduledCalls);
  }
};

TALVIK_TEST(ClockTest)
#include "tst_clock.moc"
