#pragma once
// Asynchronous operations: QCoro tasks, fire-and-forget starts with an error hook, and a blocking wait
// for tests.

#include <QEventLoop>
#include <QString>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

#include "kit/errors.h"

namespace kit {

template <typename T = void>
using Task = QCoro::Task<T>;

// Where an error that escapes a detached task goes. The app installs its error reporter here; until
// then the error is written to standard error.
using DetachErrorHook = std::function<void(std::exception_ptr error, const QString &context)>;
void setDetachErrorHook(DetachErrorHook hook);
void reportDetachedError(std::exception_ptr error, const QString &context);

namespace detail {
template <typename T>
Task<void> runDetached(Task<T> task, QString context) {
  try {
    co_await std::move(task);
  } catch (...) {
    reportDetachedError(std::current_exception(), context);
  }
}
}  // namespace detail

// Starts nothing new: the task already runs. This only makes sure an escaping error is reported
// under `context` ("Class.method") instead of being lost.
template <typename T>
void detach(Task<T> task, const QString &context) {
  detail::runDetached(std::move(task), context);
}

namespace test {
namespace detail {
template <typename T>
struct AwaitState {
  std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> result{};
  std::exception_ptr error;
  bool done = false;
  QEventLoop *loop = nullptr;
};

template <typename T>
Task<void> runInto(Task<T> task, std::shared_ptr<AwaitState<T>> state) {
  try {
    if constexpr (std::is_void_v<T>) {
      co_await std::move(task);
      state->result = true;
    } else {
      state->result.emplace(co_await std::move(task));
    }
  } catch (...) {
    state->error = std::current_exception();
  }
  state->done = true;
  if (state->loop) state->loop->quit();
}
}  // namespace detail

// Runs the event loop until `task` completes, then returns its value or rethrows its error. Gives up
// with kit::TimeoutError after `realTimeoutMs` of wall-clock time (the task keeps running).
template <typename T>
T await(Task<T> task, int realTimeoutMs = 30000) {
  auto state = std::make_shared<detail::AwaitState<T>>();
  detail::runInto<T>(std::move(task), state);
  if (!state->done) {
    QEventLoop loop;
    state->loop = &loop;
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
    guard.start(realTimeoutMs);
    loop.exec();
    state->loop = nullptr;
    if (!state->done) throw TimeoutError(QStringLiteral("test::await timeout"));
  }
  if (state->error) std::rethrow_exception(state->error);
  if constexpr (!std::is_void_v<T>) return std::move(*state->result);
}
}  // namespace test

}  // namespace kit
