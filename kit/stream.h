#pragma once
// Streams of values over time: a controller feeds a stream, listeners subscribe to it. Delivery is
// synchronous in add(); listeners may cancel themselves or others, and the controller may be destroyed,
// while an event is being delivered.

#include <QObject>
#include <QString>

#include <concepts>
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

#include "kit/completer.h"
#include "kit/task.h"

namespace kit {

namespace detail {
class SubscriptionCore {
 public:
  virtual ~SubscriptionCore() = default;
  void cancel() {
    if (!active) return;
    active = false;
    if (contextConnection) QObject::disconnect(contextConnection);
    detach();
  }
  bool isActive() const { return active; }
  QMetaObject::Connection contextConnection;

 protected:
  virtual void detach() = 0;

 private:
  bool active = true;
};
}  // namespace detail

// One listener's hold on a stream. Move-only; cancels on destruction.
class Subscription {
 public:
  Subscription() = default;
  explicit Subscription(std::shared_ptr<detail::SubscriptionCore> core) : core(std::move(core)) {}
  Subscription(Subscription &&other) noexcept = default;
  Subscription &operator=(Subscription &&other) noexcept {
    if (this != &other) {
      cancel();
      core = std::move(other.core);
    }
    return *this;
  }
  Subscription(const Subscription &) = delete;
  Subscription &operator=(const Subscription &) = delete;
  ~Subscription() { cancel(); }

  void cancel() {
    if (auto c = std::move(core)) c->cancel();
  }
  bool isActive() const { return core && core->isActive(); }

 private:
  std::shared_ptr<detail::SubscriptionCore> core;
};

struct StreamOptions {
  bool broadcast = true;    // false: one listener, ever; events before it arrives are kept for it
  bool replayLast = false;  // a new listener first gets the last value, and the last error if it came later
};

template <class T>
class Stream;

namespace detail {

template <class T>
struct Callbacks {
  std::function<void(const T &)> onData;
  std::function<void(std::exception_ptr)> onError;
  std::function<void()> onDone;
};

template <class T>
class StreamState;

template <class T>
class Listener final : public SubscriptionCore {
 public:
  std::shared_ptr<StreamState<T>> state;  // keeps a derived stream's chain alive while listened to
  std::shared_ptr<Callbacks<T>> callbacks;

 protected:
  void detach() override;
};

template <class T>
class StreamState : public std::enable_shared_from_this<StreamState<T>> {
 public:
  using ListenerPtr = std::shared_ptr<Listener<T>>;

  bool broadcast = true;
  bool replayLast = false;
  bool closed = false;
  bool everListened = false;
  bool live = false;  // between the first listener's arrival and the last one's leaving
  std::optional<T> lastValue;
  std::exception_ptr lastError;  // only while it is newer than lastValue
  struct Event {
    std::optional<T> data;
    std::exception_ptr error;
  };
  std::vector<Event> pending;  // single-listener events before the listener; an empty Event is the end
  bool pendingDone = false;
  std::vector<ListenerPtr> listeners;
  std::function<void()> onListen;
  std::function<void()> onCancel;
  // Derived streams: the source subscription and what else to stop with it.
  Subscription upstream;
  std::function<void()> teardown;

  Subscription listen(QObject *context, std::function<void(const T &)> onData,
                      std::function<void(std::exception_ptr)> onError, std::function<void()> onDone) {
    auto self = this->shared_from_this();
    if (!broadcast && everListened) throw std::logic_error("Stream has already been listened to");
    everListened = true;
    auto l = std::make_shared<Listener<T>>();
    l->state = self;
    l->callbacks = std::make_shared<Callbacks<T>>(Callbacks<T>{std::move(onData), std::move(onError), std::move(onDone)});
    if (context) {
      l->contextConnection = QObject::connect(context, &QObject::destroyed, [weak = std::weak_ptr<Listener<T>>(l)] {
        if (auto s = weak.lock()) s->cancel();
      });
    }
    listeners.push_back(l);
    Subscription sub(l);
    if (!broadcast) {
      auto events = std::move(pending);
      pending.clear();
      for (auto &e : events) {
        if (!l->isActive()) break;
        if (e.data)
          deliverData(l, *e.data);
        else if (e.error)
          deliverError(l, e.error);
      }
      if (pendingDone) closed = true;
    } else if (replayLast) {
      if (lastValue) deliverData(l, *lastValue);
      if (lastError && l->isActive()) deliverError(l, lastError);
    }
    if (closed) {
      if (l->isActive()) finish(l);
      return sub;
    }
    if (l->isActive() && !live) {
      live = true;
      if (auto hook = onListen) hook();
    }
    return sub;
  }

  void emitData(const T &value) {
    if (closed || pendingDone) return;
    if (replayLast) {
      lastValue = value;
      lastError = nullptr;
    }
    if (!broadcast && !everListened) {
      pending.push_back({value, nullptr});
      return;
    }
    auto self = this->shared_from_this();
    const auto snapshot = listeners;
    for (const auto &l : snapshot) deliverData(l, value);
  }

  void emitError(std::exception_ptr error) {
    if (closed || pendingDone) return;
    if (replayLast) lastError = error;
    if (!broadcast && !everListened) {
      pending.push_back({std::nullopt, error});
      return;
    }
    auto self = this->shared_from_this();
    const auto snapshot = listeners;
    for (const auto &l : snapshot) deliverError(l, error);
  }

  // Ends the current listeners. `permanent` closes the stream; a derived stream is not closed, so that a
  // later listener subscribes to its source afresh.
  void emitDone(bool permanent) {
    if (closed || pendingDone) return;
    if (!broadcast && !everListened) {
      pendingDone = true;
      return;
    }
    if (permanent) closed = true;
    auto self = this->shared_from_this();
    const auto snapshot = listeners;
    for (const auto &l : snapshot) {
      if (l->isActive()) finish(l);
    }
  }

  void remove(Listener<T> *l) {
    ListenerPtr removed;
    for (auto it = listeners.begin(); it != listeners.end(); ++it) {
      if (it->get() == l) {
        removed = std::move(*it);
        listeners.erase(it);
        break;
      }
    }
    if (removed && listeners.empty() && live) {
      live = false;
      if (auto hook = onCancel) hook();
    }
  }

 private:
  static void reportUnhandled(std::exception_ptr error) {
    reportDetachedError(error, QStringLiteral("Stream.listen"));
  }

  // The callbacks are held for the call, so that cancelling inside one does not destroy it mid-call.
  static void deliverData(const ListenerPtr &l, const T &value) {
    if (!l->isActive()) return;
    const auto cb = l->callbacks;
    if (!cb || !cb->onData) return;
    try {
      cb->onData(value);
    } catch (...) {
      reportUnhandled(std::current_exception());
    }
  }

  static void deliverError(const ListenerPtr &l, std::exception_ptr error) {
    if (!l->isActive()) return;
    const auto cb = l->callbacks;
    if (!cb) return;
    if (!cb->onError) {
      reportUnhandled(error);
      return;
    }
    try {
      cb->onError(error);
    } catch (...) {
      reportUnhandled(std::current_exception());
    }
  }

  static void finish(const ListenerPtr &l) {
    const auto cb = l->callbacks;
    l->cancel();
    if (!cb || !cb->onDone) return;
    try {
      cb->onDone();
    } catch (...) {
      reportUnhandled(std::current_exception());
    }
  }
};

template <class T>
void Listener<T>::detach() {
  auto s = std::move(state);
  callbacks.reset();
  if (s) s->remove(this);
}

// What a derived stream does with its source's events, built afresh for each subscription to the source.
template <class T>
struct SourceHandlers {
  std::function<void(const T &)> onData;
  std::function<void(std::exception_ptr)> onError;
  std::function<void()> onDone;
  std::function<void()> teardown;
};

template <class U>
void forwardError(const std::weak_ptr<StreamState<U>> &out, std::exception_ptr e) {
  if (auto o = out.lock()) o->emitError(e);
}

template <class U>
void forwardDone(const std::weak_ptr<StreamState<U>> &out) {
  if (auto o = out.lock()) o->emitDone(false);
}

// A broadcast stream that subscribes to `source` when its first listener arrives and cancels that
// subscription when its last listener leaves.
template <class U, class T, class Make>
Stream<U> derive(Stream<T> source, Make make) {
  auto out = std::make_shared<StreamState<U>>();
  std::weak_ptr<StreamState<U>> weak = out;
  out->onListen = [weak, source, make] {
    auto o = weak.lock();
    if (!o) return;
    SourceHandlers<T> h = make(weak);
    auto sub = source.listen(nullptr, std::move(h.onData), std::move(h.onError), std::move(h.onDone));
    if (o->listeners.empty()) {
      // Every listener left while the source replayed.
      sub.cancel();
      if (h.teardown) h.teardown();
      return;
    }
    o->upstream = std::move(sub);
    o->teardown = std::move(h.teardown);
  };
  out->onCancel = [weak] {
    auto o = weak.lock();
    if (!o) return;
    auto up = std::move(o->upstream);
    auto td = std::move(o->teardown);
    o->teardown = nullptr;
    up.cancel();
    if (td) td();
  };
  return Stream<U>(out);
}

template <class T>
struct FirstState {
  Completer<T> outcome;
  Subscription sub;

  template <class... V>
  void finish(V &&...value) {
    sub.cancel();
    outcome.complete(std::forward<V>(value)...);
  }
  void fail(std::exception_ptr error) {
    sub.cancel();
    outcome.completeError(std::move(error));
  }
};

template <class T>
Task<T> firstOf(Stream<T> stream) {
  auto state = std::make_shared<FirstState<T>>();
  std::weak_ptr<FirstState<T>> weak = state;
  auto sub = stream.listen(
      nullptr,
      [weak](const T &v) {
        auto s = weak.lock();
        if (!s || s->outcome.isCompleted()) return;
        s->finish(v);
      },
      [weak](std::exception_ptr e) {
        auto s = weak.lock();
        if (!s || s->outcome.isCompleted()) return;
        s->fail(e);
      },
      [weak] {
        auto s = weak.lock();
        if (!s || s->outcome.isCompleted()) return;
        s->fail(std::make_exception_ptr(std::runtime_error("No element")));
      });
  if (state->outcome.isCompleted())
    sub.cancel();
  else
    state->sub = std::move(sub);
  auto first = state->outcome.future();
  co_return co_await first;
}

template <class T>
Task<void> feedFromTask(Task<T> task, std::shared_ptr<StreamState<T>> state) {
  try {
    T value = co_await std::move(task);
    state->emitData(value);
  } catch (...) {
    state->emitError(std::current_exception());
  }
  state->emitDone(true);
}

}  // namespace detail

// A handle on a stream; copies share it. A default-constructed stream is empty: it ends at once.
template <class T>
class Stream {
 public:
  using value_type = T;

  Stream() = default;
  explicit Stream(std::shared_ptr<detail::StreamState<T>> state) : state(std::move(state)) {}

  // `context` (may be nullptr) cancels the subscription when it is destroyed. An error without
  // `onError` goes to the detached-error hook.
  [[nodiscard]] Subscription listen(QObject *context, std::function<void(const T &)> onData,
                                    std::function<void(std::exception_ptr)> onError = {},
                                    std::function<void()> onDone = {}) const {
    if (!state) {
      if (onDone) onDone();
      return {};
    }
    return state->listen(context, std::move(onData), std::move(onError), std::move(onDone));
  }

  // An exception thrown by `fn` becomes an error of the new stream.
  template <class F>
  auto map(F fn) const -> Stream<std::decay_t<std::invoke_result_t<F &, const T &>>> {
    using U = std::decay_t<std::invoke_result_t<F &, const T &>>;
    return detail::derive<U>(*this, [fn](std::weak_ptr<detail::StreamState<U>> out) {
      return detail::SourceHandlers<T>{
          [out, fn](const T &v) mutable {
            auto o = out.lock();
            if (!o) return;
            std::optional<U> mapped;
            try {
              mapped.emplace(fn(v));
            } catch (...) {
              o->emitError(std::current_exception());
              return;
            }
            o->emitData(*mapped);
          },
          [out](std::exception_ptr e) { detail::forwardError(out, e); }, [out] { detail::forwardDone(out); }, {}};
    });
  }

  template <class P>
  Stream<T> where(P pred) const {
    return detail::derive<T>(*this, [pred](std::weak_ptr<detail::StreamState<T>> out) {
      return detail::SourceHandlers<T>{
          [out, pred](const T &v) mutable {
            auto o = out.lock();
            if (!o) return;
            bool keep = false;
            try {
              keep = bool(pred(v));
            } catch (...) {
              o->emitError(std::current_exception());
              return;
            }
            if (keep) o->emitData(v);
          },
          [out](std::exception_ptr e) { detail::forwardError(out, e); }, [out] { detail::forwardDone(out); }, {}};
    });
  }

  // Drops a value equal to the one before it.
  Stream<T> distinct() const {
    return detail::derive<T>(*this, [](std::weak_ptr<detail::StreamState<T>> out) {
      auto last = std::make_shared<std::optional<T>>();
      return detail::SourceHandlers<T>{
          [out, last](const T &v) {
            if (*last && **last == v) return;
            *last = v;
            if (auto o = out.lock()) o->emitData(v);
          },
          [out](std::exception_ptr e) { detail::forwardError(out, e); }, [out] { detail::forwardDone(out); }, {}};
    });
  }

  // Follows the stream made from the latest value, cancelling the one before. Ends when this stream and
  // the current inner stream have both ended.
  template <class F>
  auto switchMap(F fn) const -> std::invoke_result_t<F &, const T &> {
    using Inner = std::invoke_result_t<F &, const T &>;
    using U = typename Inner::value_type;
    struct Switch {
      Subscription inner;
      quint64 generation = 0;
      bool innerActive = false;
      bool outerDone = false;
    };
    return detail::derive<U>(*this, [fn](std::weak_ptr<detail::StreamState<U>> out) {
      auto sw = std::make_shared<Switch>();
      auto onData = [out, fn, sw](const T &v) mutable {
        auto o = out.lock();
        if (!o) return;
        Inner next;
        try {
          next = fn(v);
        } catch (...) {
          o->emitError(std::current_exception());
          return;
        }
        sw->inner.cancel();
        const quint64 gen = ++sw->generation;
        sw->innerActive = true;
        auto sub = next.listen(
            nullptr,
            [out, sw, gen](const U &u) {
              if (sw->generation != gen) return;
              if (auto o = out.lock()) o->emitData(u);
            },
            [out, sw, gen](std::exception_ptr e) {
              if (sw->generation == gen) detail::forwardError(out, e);
            },
            [out, sw, gen] {
              if (sw->generation != gen) return;
              sw->innerActive = false;
              if (sw->outerDone) detail::forwardDone(out);
            });
        if (sw->generation == gen && sw->innerActive) sw->inner = std::move(sub);
      };
      auto onDone = [out, sw] {
        sw->outerDone = true;
        if (!sw->innerActive) detail::forwardDone(out);
      };
      auto teardown = [sw] {
        ++sw->generation;
        sw->inner.cancel();
      };
      return detail::SourceHandlers<T>{std::move(onData), [out](std::exception_ptr e) { detail::forwardError(out, e); },
                                       std::move(onDone), std::move(teardown)};
    });
  }

  // The first value; the first error is thrown; an end without a value throws std::runtime_error("No element").
  Task<T> first() const { return detail::firstOf<T>(*this); }

  // Emits `v` to each listener, then ends.
  static Stream<T> value(T v) {
    auto s = std::make_shared<detail::StreamState<T>>();
    s->replayLast = true;
    s->lastValue.emplace(std::move(v));
    s->closed = true;
    return Stream<T>(s);
  }

  // Gives each listener `error`, then ends.
  static Stream<T> error(std::exception_ptr e) {
    auto s = std::make_shared<detail::StreamState<T>>();
    s->replayLast = true;
    s->lastError = e;
    s->closed = true;
    return Stream<T>(s);
  }
  template <class E>
    requires std::derived_from<std::decay_t<E>, std::exception>
  static Stream<T> error(E &&e) {
    return error(std::make_exception_ptr(std::forward<E>(e)));
  }

  // The task's value or error once it completes, then the end; later listeners get the same.
  static Stream<T> fromTask(Task<T> task) {
    auto s = std::make_shared<detail::StreamState<T>>();
    s->replayLast = true;
    detail::feedFromTask<T>(std::move(task), s);
    return Stream<T>(s);
  }

 private:
  std::shared_ptr<detail::StreamState<T>> state;
};

template <class T>
class StreamController {
 public:
  explicit StreamController(StreamOptions options = {}) : state(std::make_shared<detail::StreamState<T>>()) {
    state->broadcast = options.broadcast;
    state->replayLast = options.replayLast;
  }
  StreamController(const StreamController &) = delete;
  StreamController &operator=(const StreamController &) = delete;
  // Existing streams outlive the controller, but its hooks (which usually reach its owner) are dropped.
  ~StreamController() {
    if (!state) return;
    state->onListen = nullptr;
    state->onCancel = nullptr;
  }

  void add(T value) {
    auto s = state;
    s->emitData(value);
  }
  void addError(std::exception_ptr error) {
    auto s = state;
    s->emitError(error);
  }
  template <class E>
    requires std::derived_from<std::decay_t<E>, std::exception>
  void addError(E &&e) {
    addError(std::make_exception_ptr(std::forward<E>(e)));
  }
  // Ends the stream: listeners get onDone, later events are ignored, later listeners end at once.
  void close() {
    auto s = state;
    s->emitDone(true);
  }
  bool isClosed() const { return state->closed || state->pendingDone; }
  bool hasListener() const { return !state->listeners.empty(); }
  Stream<T> stream() const { return Stream<T>(state); }

  // Called when the first listener arrives, and when the last one leaves (each time it happens).
  void setOnListen(std::function<void()> fn) { state->onListen = std::move(fn); }
  void setOnCancel(std::function<void()> fn) { state->onCancel = std::move(fn); }

 private:
  std::shared_ptr<detail::StreamState<T>> state;
};

}  // namespace kit
