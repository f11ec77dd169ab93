#include "kit/live_counts.h"

namespace kit {

namespace detail {
std::atomic<int> &liveQueryCount() {
  static std::atomic<int> count{0};
  return count;
}
// Kept by the scheduler in clock.cpp.
int timerCount();
int activeTimerCount();
std::atomic<int> &scheduledCallCount();
}  // namespace detail

LiveCounts liveCounts() {
  using namespace detail;
  return {liveQueryCount().load(std::memory_order_relaxed), timerCount(), activeTimerCount(),
          scheduledCallCount().load(std::memory_order_relaxed)};
}

}  // namespace kit
