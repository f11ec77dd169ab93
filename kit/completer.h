#pragma once
// A one-shot outcome that producers complete and coroutines await (`co_await` a named future), and a
// guard that tells a coroutine whether its object outlived a wait.

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

#include "kit/task.h"

namespace kit {

// What a waiter gets when the completer it waits on is destroyed without an outcome.
class AbandonedError : public std::runtime_error {
 public:
  AbandonedError() : std::runtime_error("The operation ended before it completed") {}
};

// Where waiters resume once an outcome arrives: inside complete() itself, or from the event loop (for
// producers that complete from bookkeeping the waiter must not run inside).
enum class ResumeFrom { caller, eventLoop };

namespace detail {

inline void resumeFromEventLoop(std::coroutine_handle<> h) {
  if (auto *app = QCoreApplication::instance())
    QMetaObject::invokeMethod(app, [h] { h.resume(); }, Qt::QueuedConnection);
  else
    h.resume();
}

template <class T>
struct CompleterState {
  ResumeFrom resume = ResumeFrom::caller;
  bool done = false;
  std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> value{};
  std::exception_ptr error;
  std::vector<std::coroutine_handle<>> waiters;

  void settle(bool fromEventLoop) {
    done = true;
    const auto ready = std::exchange(waiters, {});
    for (auto h : ready) {
      if (fromEventLoop)
        resumeFromEventLoop(h);
      else
        h.resume();
    }
  }
};

// Holds a plain pointer: GCC 12 may destroy a non-trivial temporary inside a co_await expression twice.
template <class T>
struct CompleterAwaiter {
  CompleterState<T> *state;
  bool await_ready() const noexcept { return state->done; }
  void await_suspend(std::coroutine_handle<> h) { state->waiters.push_back(h); }
  void await_resume() const noexcept {}
};

template <class T>
Task<T> futureOf(std::shared_ptr<CompleterState<T>> state) {
  if (!state->done) {
    CompleterAwaiter<T> settled{state.get()};
    co_await settled;
  }
  if (state->error) std::rethrow_exception(state->error);
  if constexpr (!std::is_void_v<T>) {
    T value = *state->value;  // a copy: every waiter gets the same outcome
    co_return value;
  }
}

}  // namespace detail

// complete(value) / completeError(error) once (later calls do nothing); future() is a task that any
// number of waiters await. Destroyed without an outcome, it resumes its waiters with AbandonedError from
// the event loop, so a waiter is never left suspended when the object owning the completer goes away.
template <class T = void>
class Completer {
 public:
  explicit Completer(ResumeFrom from = ResumeFrom::caller) : state(std::make_shared<detail::CompleterState<T>>()) {
    state->resume = from;
  }
  Completer(const Completer &) = delete;
  Completer &operator=(const Completer &) = delete;
  Completer(Completer &&other) noexcept = default;
  Completer &operator=(Completer &&other) noexcept {
    if (this != &other) {
      abandon();
      state = std::move(other.state);
    }
    return *this;
  }
  ~Completer() { abandon(); }

  template <class... V>
  void complete(V &&...value) {
    if (!state || state->done) return;
    auto keep = state;  // a resumed waiter may destroy this completer
    if constexpr (std::is_void_v<T>) {
      static_assert(sizeof...(V) == 0, "Completer<void>::complete takes no value");
      keep->value = true;
    } else {
      static_assert(sizeof...(V) == 1, "Completer<T>::complete takes one value");
      keep->value.emplace(std::forward<V>(value)...);
    }
    keep->settle(keep->resume == ResumeFrom::eventLoop);
  }

  void completeError(std::exception_ptr error) {
    if (!state || state->done) return;
    auto keep = state;
    keep->error = std::move(error);
    keep->settle(keep->resume == ResumeFrom::eventLoop);
  }
  template <class E>
    requires std::is_base_of_v<std::exception, std::decay_t<E>>
  void completeError(E &&error) {
    completeError(std::make_exception_ptr(std::forward<E>(error)));
  }

  bool isCompleted() const { return !state || state->done; }

  // Await it as a named local: `auto done = completer.future(); co_await done;`.
  Task<T> future() const { return detail::futureOf<T>(state); }

 private:
  void abandon() {
    if (!state || state->done) return;
    auto keep = std::move(state);
    keep->error = std::make_exception_ptr(AbandonedError());
    keep->settle(true);
  }

  std::shared_ptr<detail::CompleterState<T>> state;
};

// Taken before a wait in a QObject's coroutine: `kit::Alive alive(this); co_await x; if (!alive) co_return;`
class Alive {
 public:
  explicit Alive(const QObject *owner) : guard(const_cast<QObject *>(owner)) {}
  explicit operator bool() const { return !guard.isNull(); }

 private:
  QPointer<QObject> guard;
};

}  // namespace kit
