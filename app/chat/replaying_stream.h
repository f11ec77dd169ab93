#pragma once
// A live stream that remembers: one subscription to its source serves every consumer, and a consumer
// that arrives late first gets the last value (and the last error, when no value came after it). The
// source is followed from the moment the object is built, so the last value stays current while
// nobody listens; dispose() stops that, and the source is then followed only while consumers remain.
// A source that stops (a document listener stops when it fails) leaves the object stopped for good:
// its last value is then only a memory, and the owner makes a new one.

#include <QString>

#include <memory>
#include <optional>

#include "cloud/firestore/firestore.h"
#include "kit/stream.h"

class UserModel;

template <class T>
class ReplayingStream : public std::enable_shared_from_this<ReplayingStream<T>> {
 public:
  static std::shared_ptr<ReplayingStream> create(kit::Stream<T> source) {
    auto made = std::shared_ptr<ReplayingStream>(new ReplayingStream(std::move(source)));
    made->wire();
    made->follow();
    return made;
  }
  ReplayingStream(const ReplayingStream &) = delete;
  ReplayingStream &operator=(const ReplayingStream &) = delete;

  // The same stream for every call; each consumer has its own subscription to it.
  kit::Stream<T> stream() const { return out->stream(); }

  // The source has stopped: nothing this stream holds or tells will change again.
  bool stopped() const { return ended; }

  // Ends the keep-alive. Consumers that still listen keep receiving events until they leave.
  void dispose() {
    if (!keptAlive) return;
    keptAlive = false;
    if (!out->hasListener()) release();
  }

 private:
  explicit ReplayingStream(kit::Stream<T> source)
      : source(std::move(source)),
        out(std::make_shared<kit::StreamController<T>>(kit::StreamOptions{.broadcast = true, .replayLast = true})) {}

  // The hooks hold this object while consumers listen, so an evicted entry lives on for them.
  void wire() {
    auto self = this->shared_from_this();
    out->setOnListen([self] {
      if (!self->feed.isActive() && !self->ended) self->follow();
    });
    out->setOnCancel([self] {
      if (!self->keptAlive) self->release();
    });
  }

  void follow() {
    std::weak_ptr<ReplayingStream> weak = this->shared_from_this();
    feed = source.listen(
        nullptr,
        [weak](const T &value) {
          if (auto s = weak.lock()) s->out->add(value);
        },
        [weak](std::exception_ptr error) {
          if (auto s = weak.lock()) s->out->addError(error);
        },
        [weak] {
          if (auto s = weak.lock()) {
            s->ended = true;
            s->out->close();
          }
        });
  }

  void release() {
    feed.cancel();
    out->setOnListen(nullptr);
    out->setOnCancel(nullptr);
  }

  kit::Stream<T> source;
  std::shared_ptr<kit::StreamController<T>> out;
  kit::Subscription feed;
  bool keptAlive = true;
  bool ended = false;
};

// A chat document's raw snapshots; consumers check existence and read the keys they need.
using ReplayingDocStream = ReplayingStream<cloud::DocumentSnapshot>;
// A user document as a model; none while the document does not exist.
using ReplayingUserStream = ReplayingStream<std::optional<UserModel>>;
