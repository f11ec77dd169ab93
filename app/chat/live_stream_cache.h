#pragma once
// A bounded map of replaying streams by document id, oldest request first: a request moves its entry to
// the newest place, and a new entry in a full cache evicts the least recently requested one; an entry
// whose source stopped is made anew. Only the UI thread touches it.

#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

#include "app/chat/replaying_stream.h"

template <class T>
class LiveStreamCache {
 public:
  using Entry = std::shared_ptr<ReplayingStream<T>>;

  explicit LiveStreamCache(int capacity) : capacity(capacity) {}
  ~LiveStreamCache() { clear(); }
  LiveStreamCache(const LiveStreamCache &) = delete;
  LiveStreamCache &operator=(const LiveStreamCache &) = delete;

  // The id's stream; `source` is asked for the live source only when the id has no entry.
  kit::Stream<T> request(const QString &id, const std::function<kit::Stream<T>()> &source) {
    Entry entry = entries.take(id);
    if (entry && entry->stopped()) {
      // Its listener failed and stopped (a busy database, a moment without access): replaying its last
      // value would show that moment for as long as the process runs. A new listener reads afresh.
      order.removeOne(id);
      entry->dispose();
      entry.reset();
    }
    if (entry) {
      order.removeOne(id);
    } else {
      entry = ReplayingStream<T>::create(source());
      while (order.size() >= capacity) {
        const QString oldest = order.takeFirst();
        if (Entry evicted = entries.take(oldest)) evicted->dispose();
      }
    }
    entries.insert(id, entry);
    order.append(id);
    return entry->stream();
  }

  bool contains(const QString &id) const { return entries.contains(id); }
  int size() const { return int(order.size()); }
  // Ids from the least to the most recently requested.
  const QList<QString> &ids() const { return order; }

  void clear() {
    for (const QString &id : order)
      if (Entry e = entries.value(id)) e->dispose();
    entries.clear();
    order.clear();
  }

 private:
  int capacity;
  QHash<QString, Entry> entries;
  QList<QString> order;
};
