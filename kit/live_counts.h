#pragma once
// How many live queries and timers the process holds right now, for benchmarks and diagnostics that
// ask what stays alive at rest. Counted where they are made and ended, never on a hot path.

#include <atomic>

namespace kit {

struct LiveCounts {
  int liveQueries = 0;     // snapshot listeners of the cloud clients
  int timers = 0;          // kit::Timer objects
  int activeTimers = 0;    // of those, started and not yet fired (single-shot) or stopped
  int scheduledCalls = 0;  // calls waiting on the real scheduler: timers, delays and time-outs
};

// Reads the timers' states: call on the thread that owns the timers (the UI thread).
LiveCounts liveCounts();

namespace detail {
std::atomic<int> &liveQueryCount();
}  // namespace detail

}  // namespace kit
