#pragma once
// Waiting in tests without fixed sleeps: wait for the state a test asserts next, or run the queued work
// until the event loop is idle. The time-outs are generous so that a loaded machine only makes a test
// slower, never red; a passing wait returns as soon as its condition holds.

#include <QTest>

#include <functional>

namespace talvik::test {

inline constexpr int patienceMs = 20000;

// Runs the event loop (and deferred deletes) until `done()` holds; false after `timeoutMs`.
[[nodiscard]] bool waitUntil(const std::function<bool()> &done, int timeoutMs = patienceMs);

// Runs posted events, deferred deletes and timers due now (on the fake clock too, without moving it)
// until a few passes in a row deliver no event and no worker (the global thread pool, the preferences'
// workers) has a result still to deliver: the work queued in this process has run. Real-time timers,
// other processes and sockets are not covered: wait for their result with waitUntil or TRY_*.
void runQueuedWork();

}  // namespace talvik::test

// QTRY_* with the generous time-out.
#define TRY_VERIFY(expr) QTRY_VERIFY_WITH_TIMEOUT(expr, ::talvik::test::patienceMs)
#define TRY_COMPARE(expr, expected) QTRY_COMPARE_WITH_TIMEOUT(expr, expected, ::talvik::test::patienceMs)
