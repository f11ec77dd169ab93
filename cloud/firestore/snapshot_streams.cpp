// snapshots(): snapshot listeners as kit streams.
//
// The stream owns its state directly rather than through a kit::StreamController: a controller would
// have to be owned by the stream it feeds, a cycle that keeps every unlistened stream alive. The hooks
// are the controller's (first listener starts, last one stops) and hold the state only weakly.

#include "cloud/firestore/firestore.h"

namespace cloud {

namespace {

template <class Snapshot>
using Start = std::function<ListenerRegistration(std::function<void(const Snapshot &)>, ErrorCallback)>;

template <class Snapshot>
kit::Stream<Snapshot> listenerStream(Start<Snapshot> start) {
  using State = kit::detail::StreamState<Snapshot>;
  auto state = std::make_shared<State>();
  state->broadcast = true;
  // A subscriber joining a running listener gets the current snapshot first.
  state->replayLast = true;
  struct Hold {
    ListenerRegistration registration;
    quint64 generation = 0;
  };
  auto hold = std::make_shared<Hold>();
  std::weak_ptr<State> weak = state;
  state->onListen = [weak, hold, start] {
    const quint64 gen = ++hold->generation;
    auto onData = [weak](const Snapshot &s) {
      if (auto st = weak.lock()) st->emitData(s);
    };
    auto onError = [weak, hold, gen](const FirestoreError &e) {
      auto st = weak.lock();
      if (!st || hold->generation != gen) return;
      st->emitError(std::make_exception_ptr(e));
      st->emitDone(false);  // the listener has stopped; a later subscriber starts a new one
    };
    ListenerRegistration reg;
    try {
      reg = start(onData, onError);
    } catch (const FirestoreError &e) {
      onError(e);
      return;
    }
    // The first snapshot arrives inside start(): everyone may have left or failed by now.
    if (hold->generation == gen) hold->registration = std::move(reg);
  };
  state->onCancel = [weak, hold] {
    ++hold->generation;
    hold->registration.remove();
    // A later subscriber must not see a stale snapshot before the new listener's first one.
    if (auto st = weak.lock()) {
      st->lastValue.reset();
      st->lastError = nullptr;
    }
  };
  return kit::Stream<Snapshot>(state);
}

}  // namespace

kit::Stream<DocumentSnapshot> DocumentReference::snapshots(bool includeMetadataChanges) const {
  DocumentReference self = *this;
  return listenerStream<DocumentSnapshot>(
      [self, includeMetadataChanges](std::function<void(const DocumentSnapshot &)> onData, ErrorCallback onError) {
        return self.addSnapshotListener(std::move(onData), std::move(onError), includeMetadataChanges);
      });
}

kit::Stream<QuerySnapshot> Query::snapshots(bool includeMetadataChanges) const {
  Query self = *this;
  return listenerStream<QuerySnapshot>(
      [self, includeMetadataChanges](std::function<void(const QuerySnapshot &)> onData, ErrorCallback onError) {
        return self.addSnapshotListener(std::move(onData), std::move(onError), includeMetadataChanges);
      });
}

}  // namespace cloud
