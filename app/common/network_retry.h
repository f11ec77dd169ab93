#pragma once

#include "cloud/api_client.h"
#include "kit/clock.h"
#include "kit/errors.h"
#include "kit/task.h"

#include <chrono>
#include <type_traits>

namespace network_retry_detail {
template <typename>
struct TaskResult;
template <typename T>
struct TaskResult<QCoro::Task<T>> {
  using type = T;
};
}  // namespace network_retry_detail

// Runs `action` and, when it fails with a time-out or a connection failure of the HTTP client, once
// more after a second. The second outcome is final; any other failure passes through at once. Never use
// it for requests that move money.
template <typename Action,
          typename T = typename network_retry_detail::TaskResult<std::invoke_result_t<Action &>>::type>
kit::Task<T> withNetworkRetry(Action action) {
  try {
    auto first = action();
    co_return co_await first;
  } catch (const kit::TimeoutError &) {
  } catch (const cloud::ApiError &e) {
    if (e.code() != QLatin1String("network")) throw;
  }
  co_await kit::delay(std::chrono::seconds(1));
  auto second = action();
  co_return co_await second;
}
