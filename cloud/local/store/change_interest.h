#pragma once
// What a node's watches follow, for deciding from another commit's notice alone whether that commit can
// concern any of them: a node whose watches none of a commit's changes can reach neither wakes its
// reading worker for it nor reads the log for it. The changes it passes over are not lost: the next
// look at the log (for a notice that does concern it, a batch's reads, the safety poll) reads every
// entry since the last, and they meet the watches' own tests there. So an answer here only has to
// say "yes" whenever a watch might take the change; a wrong "yes" costs a look, a wrong "no" only
// delays until that next look.
//
// Filled from the node's main thread (its backend and live answers), asked on the reading worker's.

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>

#include <functional>

#include <mutex>
#include <utility>

#include "cloud/local/store/change_keys.h"

namespace cloud::local {

class ChangeInterest {
 public:
  // Until a node's backend follows its watches here, every change may concern the store's listeners.
  void engage(int delta) {
    std::lock_guard guard(lock);
    engaged += delta;
  }
  // A watch of a document (its path) or of a collection's documents (the collection's path).
  void watchPath(const QString &key, int delta) {
    std::lock_guard guard(lock);
    count(plain, key, delta);
  }
  // A watch of every collection with this id.
  void watchGroup(const QString &collectionId, int delta) {
    std::lock_guard guard(lock);
    count(groups, collectionId, delta);
  }
  // A collection's watch that takes a change of one of its documents only when a listen holds the
  // document, a listen selects by a whole field's value, or the document holds an array element that a
  // listen selects by (see ListenHub::passesOver(), the same test on the log's entry).
  void watchNarrowed(const QString &collection, int delta) {
    std::lock_guard guard(lock);
    Narrowed &n = narrowed[collection];
    n.watches += delta;
    if (n.watches <= 0) narrowed.remove(collection);
  }
  void select(const QString &collection, const QString &field, bool element, const QByteArray &key, int delta) {
    std::lock_guard guard(lock);
    auto it = narrowed.find(collection);
    if (it == narrowed.end()) return;
    if (!element) {
      it->byValue += delta;
      return;
    }
    count(it->elements, elementOf(field.toUtf8(), key), delta);
  }
  void hold(const QString &collection, const QString &path, int delta) {
    std::lock_guard guard(lock);
    auto it = narrowed.find(collection);
    if (it != narrowed.end()) count(it->held, path, delta);
  }
  // While a listen of the collection reads its answer, until what it holds is known here: a change
  // committed after that read, to a document the answer holds, may be passed over for want of it, so
  // once the collection settles, what was passed over meanwhile is read (whenOwed()).
  void unsettle(const QString &collection, int delta) {
    std::function<void()> wake;
    {
      std::lock_guard guard(lock);
      count(unsettled, collection, delta);
      if (!unsettled.contains(collection) && owed.remove(collection)) wake = owedWake;
    }
    if (wake) wake();
  }
  // Called on the thread that settles a collection; it must not call back into this object.
  void whenOwed(std::function<void()> wake) {
    std::lock_guard guard(lock);
    owedWake = std::move(wake);
  }

  // Whether a watch may take a change of `path` whose document's array elements are `keys` (ChangeKeys'
  // form; empty: not known).
  bool concerns(const QString &path, const QByteArray &keys) const {
    const qsizetype slash = path.lastIndexOf(u'/');
    if (slash <= 0) return true;
    const QString parent = path.left(slash);
    const QString collectionId = parent.mid(parent.lastIndexOf(u'/') + 1);
    std::lock_guard guard(lock);
    if (engaged <= 0) return true;
    if (plain.contains(path) || plain.contains(parent) || groups.contains(collectionId)) return true;
    const auto it = narrowed.constFind(parent);
    if (it == narrowed.cend()) return false;
    if (it->byValue > 0 || it->held.contains(path)) return true;
    bool selected = false;
    const bool known = ChangeKeys::forEachRaw(keys, [&](QByteArrayView field, QByteArrayView key) {
      if (!selected && it->elements.contains(elementOf(field, key))) selected = true;
    });
    if (!known || selected) return true;
    if (unsettled.contains(parent)) owed.insert(parent);
    return false;
  }

 private:
  // A field's name and an element's key, as one.
  static QByteArray elementOf(QByteArrayView field, QByteArrayView key) {
    QByteArray out;
    out.reserve(field.size() + key.size() + 1);
    out.append(field);
    out.append('\0');
    out.append(key);
    return out;
  }
  template <typename Key>
  static void count(QHash<Key, int> &counts, const Key &key, int delta) {
    int &n = counts[key];
    n += delta;
    if (n <= 0) counts.remove(key);
  }
  struct Narrowed {
    int watches = 0;
    int byValue = 0;
    QHash<QByteArray, int> elements;
    QHash<QString, int> held;
  };
  mutable std::mutex lock;
  int engaged = 0;
  QHash<QString, int> plain;
  QHash<QString, int> groups;
  QHash<QString, Narrowed> narrowed;
  QHash<QString, int> unsettled;  // apart: a listen's read may outlast its collection's watch
  mutable QSet<QString> owed;     // unsettled collections whose changes were passed over
  std::function<void()> owedWake;
};

}  // namespace cloud::local
