/*
 * Serves documents, queries, batches, transactions and live listeners from a backend, echoing
 * writes locally before they are sent. References and queries are light values sharing one core,
 * which holds the cache, the queue of unsent writes and the listeners. Plain writes and batches
 * join that queue, show at once in the listeners they touch, and go out in order through flush().
 * Reads take the backend's answer or the cache and lay the caller's queued writes over it.
 * Listeners refresh through readAndDeliver(), which calls back when the snapshot differs.
 * Transactions bypass the queue and commit directly, with retries on conflict.
 */
#include "cloud/firestore/firestore.h"

#include <numeric>
#include <tuple>

#include <QPointer>
#include <QRandomGenerator>
#include <QTimer>

#include "cloud/firestore/firestore_core.h"
#include "kit/live_counts.h"
#include "cloud/backend/preparing_backend.h"
#include "cloud/backend/values.h"

namespace cloud {

namespace {
// A listener given no error callback still has its error seen: it goes to the recorded-error hook.
ErrorCallback orReported(ErrorCallback onError, const QString &context) {
  if (onError) return onError;
  return [context](const FirestoreError &e) { kit::reportDetachedError(std::make_exception_ptr(e), context); };
}
}  // namespace

namespace detail {

// The completion is taken by value so that the suspended coroutine owns a share of it: flush()
// drops the queue's entry, while the caller may still be waiting on the result.
kit::Task<void> awaitCompletion(std::shared_ptr<Completion> completion) {
  auto finished = completion->outcome.future();
  co_await finished;
}

// The optional abilities of the backend are found once by cast; offline and pushing stay null when
// it lacks them, so each use tests the pointer first. Both casts read the backend member, not the
// moved-from argument, so backend has to be declared before them in the class.
FirestoreCore::FirestoreCore(std::shared_ptr<DocumentBackend> b)
    : backend(std::move(b)),
      offline(dynamic_cast<OfflineBackend *>(backend.get())),
      pushing(dynamic_cast<PushingBackend *>(backend.get())) {}

void FirestoreCore::reachabilityChanged() {
  std::erase_if(reachabilityWatchers, [](const auto &w) { return w.first.isNull(); });
  const bool now = connected();
  // The loop runs over a copy because a callback may register another watcher and so change the
  // list while it is being walked. The context is tested again at each step, as an earlier
  // callback may have destroyed it.
  for (const auto watchers = reachabilityWatchers; const auto &[context, fn] : watchers)
    if (context) fn(now);
  if (!online) return;  // switched off: enableNetwork() catches up
  // Every listener reads again even if no document changed, since gaining or losing the backend
  // also changes whether its snapshot counts as coming from the cache.
  refresh({}, true);
  scheduleFlush();
}

FirestoreCore::~FirestoreCore() {
  for (const auto &[id, l] : listeners)
    if (l.watchId) backend->unwatch(l.watchId);
  kit::detail::liveQueryCount().fetch_sub(int(listeners.size()), std::memory_order_relaxed);
  // Writes still queued will not be sent by this core, so their callers get a `cancelled` error
  // instead of waiting for ever. The queue is moved aside first, so finishing a completion cannot
  // disturb the list being walked.
  auto left = std::move(queue);
  for (auto &p : left)
    p.completion->finish(std::make_exception_ptr(
        FirestoreError(QStringLiteral("cancelled"), QStringLiteral("The client was closed before the write was sent"))));
}

// Server rights win over a signed-in user. Without a uid function the caller is a user with an
// empty uid.
Caller FirestoreCore::caller() const {
  if (server) return Caller::serverRights();
  return Caller::user(uid ? uid() : QString());
}

// A queued write keeps the caller it was made under. After another user signs in, the comparison
// fails, so the earlier user's writes no longer show in reads, and flush() rejects them instead of
// sending them under the new identity.
bool FirestoreCore::madeByCaller(const PendingWrite &p) const { return caller() == p.caller; }

void FirestoreCore::requireOnline() const {
  if (!connected())
    throw FirestoreError(QStringLiteral("unavailable"), QStringLiteral("The client is offline"));
}

// A Verify entry only checks a document and changes nothing, so it does not make the document
// pending.
bool FirestoreCore::hasPendingFor(const QString &path) const {
  for (const auto &p : queue) {
    if (!madeByCaller(p)) continue;
    for (const auto &w : p.writes)
      if (w.path == path && w.kind != Write::Kind::Verify) return true;
  }
  return false;
}

// Applies the caller's queued writes to one document in queue order, each on the result of the one
// before. No value in or out means no document: a queued set on a missing document yields its
// data, and a queued remove after it yields nothing again. A write that cannot be applied leaves
// the result as it stood.
std::optional<kit::Map> FirestoreCore::overlay(const QString &path, std::optional<kit::Map> base) const {
  for (const auto &p : queue) {
    if (!madeByCaller(p)) continue;
    for (const auto &w : p.writes) {
      if (w.path != path) continue;
      try {
        base = applyWrite(w, base, std::nullopt);  // server timestamps read as null while pending
      } catch (const FirestoreError &) {
        // An update of a document this client does not know: the store decides when it commits.
      }
    }
  }
  return base;
}

// The cache has three states per path: a document, an empty entry for one known to be missing, and
// no entry at all when nothing is known. Offline reads depend on telling the last two apart.
void FirestoreCore::remember(const Document &doc) { cache.insert(doc.path, doc); }
void FirestoreCore::rememberMissing(const QString &path) { cache.insert(path, std::nullopt); }

// Reads one document from the first source that applies: the answer a pushing backend already
// holds, the backend itself, or the cache. `held` without a value means there is no such answer;
// an empty vector means the backend knows the document is missing. Queued writes are laid over the
// result whichever source gave it.
kit::Task<DocRead> FirestoreCore::readDocument(QString path, Source source, std::optional<std::vector<Document>> held) {
  auto self = shared_from_this();  // the core stays while the backend answers
  std::optional<Document> base;
  DocRead out;
  out.fromCache = source == Source::cache || (source == Source::serverAndCache && !connected());
  if (!out.fromCache && held) {
    if (held->empty()) {
      rememberMissing(path);
    } else {
      base = std::move(held->front());
      remember(*base);
    }
  } else if (!out.fromCache) {
    requireOnline();
    bool lostReach = false;
    try {
      auto reading = backend->get(path, caller());
      base = co_await reading;
    } catch (const FirestoreError &e) {
      // The backend lost its cloud on the way: a read that may use the cache still answers.
      lostReach = offline && source == Source::serverAndCache && e.code() == QLatin1String("unavailable");
      if (!lostReach) throw;
    }
    out.fromCache = lostReach;
    if (!lostReach) {
      if (base)
        remember(*base);
      else
        rememberMissing(path);
    }
  }
  if (out.fromCache) {
    auto it = cache.find(path);
    // The outer optional says whether anything is known about the path, the inner one whether the
    // document exists. This process's own cache is asked first, and the backend's cache only when
    // it has no entry.
    std::optional<std::optional<Document>> kept;
    if (it != cache.end())
      kept = *it;
    else if (offline)
      kept = offline->cachedDocument(path);
    // A queued write is enough to answer from: a document never seen before but set while offline
    // reads back as the data that was set. Only with neither a cached state nor a queued write
    // does the read fail.
    if (!kept && !hasPendingFor(path))
      throw FirestoreError(QStringLiteral("unavailable"),
                           QStringLiteral("The document is not in the cache and the client is offline"));
    if (kept) base = *kept;
  }
  const bool pending = hasPendingFor(path);
  std::optional<kit::Map> data = base ? std::optional<kit::Map>(base->data) : std::nullopt;
  if (pending) data = overlay(path, std::move(data));
  // Reached both when the document is missing and when a queued write removes it; out.doc then
  // stays empty.
  if (!data) co_return out;
  std::optional<kit::Timestamp> updated;
  // A document known only from queued writes has no base, and therefore no update time.
  if (base) updated = base->updateTime;
  out.doc = DocView{path, std::move(*data), pending, updated, std::nullopt};
  co_return out;
}

namespace {
// Collects distinct paths, so five queued writes to one document count once when the limit is
// widened. Only the path decides here; whether the document still matches the filters is settled
// later, when the query runs over the merged data.
QSet<QString> pendingPathsIn(const FirestoreCore &core, const QuerySpec &spec) {
  QSet<QString> paths;
  for (const auto &p : core.queue)
    for (const auto &w : p.writes)
      if (core.madeByCaller(p) && w.kind != Write::Kind::Verify && inScope(spec, w.path)) paths.insert(w.path);
  return paths;
}
}  // namespace

// Answers a query from the held answer, the backend or the cache, then lays queued writes over it.
// `spares` asks for a second copy of each document's data, which Query::get() uses for its change
// list; listeners pass false. Taking the spec by value keeps it intact while the backend answers.
kit::Task<QueryRead> FirestoreCore::readQuery(QuerySpec spec, Source source, bool spares,
                                              std::optional<std::vector<Document>> held) {
  auto self = shared_from_this();
  validateQuery(spec);
  QueryRead out;
  out.fromCache = source == Source::cache || (source == Source::serverAndCache && !connected());
  // Each pending write can take at most one document out of a limited answer: ask for that many more.
  QSet<QString> pendingPaths = pendingPathsIn(*this, spec);
  std::vector<Document> base;
  std::vector<kit::Map> spareData;
  const bool fromHeld = !out.fromCache && held;
  if (fromHeld) {
    base = std::move(*held);
    for (const auto &d : base) remember(d);
  } else if (!out.fromCache) {
    requireOnline();
    QuerySpec wider = spec;
    // With a limit of 10 and two pending paths the backend is asked for 12, so 10 can remain even
    // if both pending writes take a document out of the answer.
    if (wider.limit && !pendingPaths.isEmpty()) *wider.limit += pendingPaths.size();
    if (auto *preparing = dynamic_cast<PreparingBackend *>(backend.get())) {
      // The copies for the cache (and the spares) are made where the answer arrives; this thread
      // only moves them into place.
      struct Copies {
        std::vector<Document> cached;
        std::vector<kit::Map> spares;
      };
      // The callback and this coroutine share ownership of the copies, so the storage stays valid
      // wherever the callback runs. They are read only after the await, when the answer is
      // complete.
      auto copies = std::make_shared<Copies>();
      auto reading = preparing->queryPrepared(std::move(wider), caller(),
                                              [copies, spares](const std::vector<Document> &answer) {
                                                copies->cached = answer;
                                                if (!spares) return;
                                                copies->spares.reserve(answer.size());
                                                for (const auto &d : answer) copies->spares.push_back(d.data);
                                              });
      base = co_await reading;
      for (auto &d : copies->cached) {
        QString path = d.path;
        cache.emplace(std::move(path), std::move(d));
      }
      spareData = std::move(copies->spares);
    } else {
      bool lostReach = false;
      try {
        auto reading = backend->query(std::move(wider), caller());
        base = co_await reading;
      } catch (const FirestoreError &e) {
        lostReach = offline && source == Source::serverAndCache && e.code() == QLatin1String("unavailable");
        if (!lostReach) throw;
      }
      out.fromCache = lostReach;
      for (const auto &d : base) remember(d);
    }
    pendingPaths = pendingPathsIn(*this, spec);  // the queue may have moved on meanwhile
  }
  if (out.fromCache) {
    base.clear();
    QSet<QString> seen;
    for (auto it = cache.cbegin(); it != cache.cend(); ++it) {
      if (!inScope(spec, it.key())) continue;
      // The path is noted even when the cache knows the document to be missing. Otherwise an older
      // copy in the backend's cache would bring a deleted document back into the answer.
      seen.insert(it.key());
      if (it.value()) base.push_back(*it.value());
    }
    // The backend's cache outlives the process: what this one has not seen yet comes from there.
    if (offline)
      for (auto &d : offline->cachedDocuments(spec))
        if (!seen.contains(d.path)) base.push_back(std::move(d));
  }
  // Lay pending writes over the answer, then evaluate the query again on the result.
  if (!pendingPaths.isEmpty()) {
    // Positions are recorded before the loop below moves documents out of base. Documents with
    // pending writes are not moved by it, so base[index[path]] still holds their full content
    // afterwards.
    QHash<QString, size_t> index;
    for (size_t i = 0; i < base.size(); ++i) index.insert(base[i].path, i);
    std::vector<Document> merged;
    for (auto &d : base)
      if (!pendingPaths.contains(d.path)) merged.push_back(std::move(d));
    for (const QString &path : pendingPaths) {
      std::optional<kit::Map> start;
      // The starting point for a path outside the answer and the cache is an empty document with
      // version 0, which later marks it as having no update time.
      Document doc{path, {}, {}, {}, 0};
      if (index.contains(path)) {
        doc = base[index[path]];
        start = doc.data;
      } else if (auto c = cache.find(path); c != cache.end() && c.value()) {
        doc = *c.value();
        start = doc.data;
      }
      auto data = overlay(path, start);
      // A queued write removed the document, or could not be applied to one this client does not
      // know; either way there is nothing to show.
      if (!data) continue;
      doc.data = std::move(*data);
      merged.push_back(std::move(doc));
    }
    // A pending write can move a document into or out of the filters, or change its place in the
    // order, so filters, order and limit are evaluated afresh. This uses the caller's spec and its
    // original limit, not the widened one.
    base = runQuery(spec, std::move(merged));
  } else if (out.fromCache || fromHeld) {
    base = runQuery(spec, std::move(base));
  }
  // Spares line up with the backend's answer unless pending writes reordered it.
  const bool withSpares = pendingPaths.isEmpty() && spareData.size() == base.size();
  out.docs.reserve(base.size());
  for (size_t i = 0; i < base.size(); ++i) {
    Document &d = base[i];
    const bool pending = pendingPaths.contains(d.path);
    out.docs.push_back({d.path, std::move(d.data), pending, d.version ? std::optional(d.updateTime) : std::nullopt,
                        withSpares ? std::optional<kit::Map>(std::move(spareData[i])) : std::nullopt});
  }
  co_return out;
}

// This is a plain function, not a coroutine: by the time it returns, the write is queued and its
// refresh started, whether or not the caller awaits the task. An invalid path throws before
// anything is queued. All writes given in one call form one entry and go to the backend in one
// commit.
kit::Task<void> FirestoreCore::enqueue(std::vector<Write> writes) {
  for (const auto &w : writes) requireDocumentPath(w.path);
  auto completion = std::make_shared<Completion>();
  QSet<QString> paths;
  for (const auto &w : writes) paths.insert(w.path);
  // The caller is captured now, since another user may have signed in by the time the write is
  // sent. The entry must be in the queue before refresh(), because the refreshed reads find the
  // write there.
  queue.push_back({std::move(writes), completion, caller()});
  refresh(paths, false);  // shows at once in every live view, marked pending
  scheduleFlush();
  return awaitCompletion(completion);
}

void FirestoreCore::scheduleFlush() {
  // At most one flush waits on the timer, so several writes made in the same turn of the event
  // loop share it. Without a connection nothing is scheduled; reachabilityChanged() and
  // enableNetwork() call here again.
  if (flushScheduled || !connected() || queue.empty()) return;
  flushScheduled = true;
  // Passing the core as the timer's context means the callback does not run if the core is
  // destroyed first.
  QTimer::singleShot(0, this, [this] {
    flushScheduled = false;
    kit::detach(flush(shared_from_this()), QStringLiteral("Firestore.flush"));
  });
}

// One write at a time, in order: a write stays in the queue (and in every view) until the backend has
// answered, and the changes the backend reports meanwhile wait, so that no view shows it twice.
kit::Task<void> FirestoreCore::flush(std::shared_ptr<FirestoreCore> self) {
  // Only one flush runs at a time. Returning here loses nothing, because the running loop tests
  // the queue again after each write and so picks up later ones.
  if (self->flushing) co_return;
  self->flushing = true;
  while (self->connected() && !self->queue.empty()) {
    PendingWrite &front = self->queue.front();
    std::exception_ptr error;
    try {
      if (!self->madeByCaller(front))
        throw FirestoreError(QStringLiteral("unauthenticated"),
                             QStringLiteral("The write was made by a user who is no longer signed in"));
      auto sending = self->backend->commit(front.writes, front.caller);
      co_await sending;
    } catch (...) {
      // The error is kept, not rethrown, so a rejected write reaches its own caller through the
      // completion and the loop goes on to the next. The write leaves the queue as well, and views
      // drop its effect.
      error = std::current_exception();
    }
    // The order matters here. The write leaves the queue before the refresh, so that views stop
    // counting it as pending. The flag is cleared, so that a backend notice arriving during the
    // refresh is handled directly and not held until the next write. The caller's completion comes
    // last, after the refreshes have been started.
    PendingWrite p = std::move(self->queue.front());
    self->queue.pop_front();
    self->flushing = false;
    const QSet<int> waiting = std::move(self->changedWhileFlushing);
    self->changedWhileFlushing.clear();
    QSet<QString> paths;
    for (const auto &w : p.writes) paths.insert(w.path);
    self->refresh(paths, false);
    for (int id : waiting) self->refreshListener(id);
    p.completion->finish(error);
    self->flushing = true;
  }
  self->flushing = false;
}

int FirestoreCore::addListener(Listener listener) {
  const int id = nextListenerId++;
  WatchTarget target;
  if (listener.isQuery)
    target.query = listener.spec;
  else
    target.documentPath = listener.docPath;
  // The backend's callback holds only a weak pointer: the core owns the backend, so a strong one
  // would keep both alive in a circle.
  std::weak_ptr<FirestoreCore> weak = weak_from_this();
  listener.watchId = backend->watch(std::move(target), [weak, id] {
    if (auto self = weak.lock()) self->backendChanged(id);
  });
  listeners.emplace(id, std::move(listener));
  kit::detail::liveQueryCount().fetch_add(1, std::memory_order_relaxed);
  // Starts the first snapshot explicitly. A notice raised inside watch() itself would have found
  // no listener under this id yet and been ignored.
  refreshListener(id);
  return id;
}

// Removing an unknown or already removed id does nothing, so a failed listener that stopped itself
// can still be removed by its registration, and the live count goes down once.
void FirestoreCore::removeListener(int id) {
  auto it = listeners.find(id);
  if (it == listeners.end()) return;
  if (it->second.watchId) backend->unwatch(it->second.watchId);
  listeners.erase(it);
  kit::detail::liveQueryCount().fetch_sub(1, std::memory_order_relaxed);
}

// The waiting ids form a set, so many notices for one listener during a single commit lead to one
// refresh.
void FirestoreCore::backendChanged(int id) {
  if (flushing)
    changedWhileFlushing.insert(id);
  else
    refreshListener(id);
}

void FirestoreCore::refresh(const QSet<QString> &paths, bool everything) {
  // Ids are collected before any refresh starts, since a callback may add or remove listeners and
  // so invalidate the iteration. refreshListener() then skips an id that has gone meanwhile.
  std::vector<int> ids;
  for (const auto &[id, l] : listeners) {
    bool relevant = everything;
    for (auto it = paths.cbegin(); !relevant && it != paths.cend(); ++it)
      relevant = l.isQuery ? inScope(l.spec, *it) : *it == l.docPath;
    if (relevant) ids.push_back(id);
  }
  for (int id : ids) refreshListener(id);
}

void FirestoreCore::refreshListener(int id) {
  if (!listeners.count(id)) return;
  kit::detach(readAndDeliver(shared_from_this(), id), QStringLiteral("Firestore.listen"));
}

namespace {
// Compares data only. Both callers already know that the paths agree, and handle the pending flag
// separately.
bool sameDoc(const DocView &a, const DocView &b) { return kit::Value(a.data) == kit::Value(b.data); }
}  // namespace

// Worked example: from [A, B, C] to [C, A, D] with equal data, C is the unchanged anchor. B is
// removed at index 1, leaving [A, C]; A is modified from index 0 to 1, giving [C, A]; D is added
// at index 2. A counts as modified although its data is the same, because it moved behind C.
std::vector<DocDiff> diffDocuments(const std::vector<DocView> &last, const std::vector<DocView> &now,
                                   bool includeMetadata) {
  // Changes in the order they apply: removals, then additions and modifications in the new order. As in
  // a sorted set, each index is the document's place in the list as the earlier changes left it, so
  // applying the changes one by one turns the last list into the new one. The documents that did not
  // change keep their relative order and anchor everything else; old and new versions of the others are
  // placed between them, and a Fenwick tree over that merged order gives each index in log time.
  QHash<QString, int> nowByPath, lastByPath;
  nowByPath.reserve(qsizetype(now.size()));
  lastByPath.reserve(qsizetype(last.size()));
  for (size_t n = 0; n < now.size(); ++n) nowByPath.insert(now[n].path, int(n));
  for (size_t i = 0; i < last.size(); ++i) lastByPath.insert(last[i].path, int(i));

  std::vector<int> lastOf(now.size(), -1);  // for each new document, its index in last (-1: added)
  std::vector<char> changed(now.size(), 1);
  int highest = -1;  // an unchanged document out of its old order moves, so it counts as changed
  for (size_t n = 0; n < now.size(); ++n) {
    const int i = lastByPath.value(now[n].path, -1);
    lastOf[n] = i;
    if (i < 0) continue;
    const DocView &old = last[size_t(i)];
    // Going from [A, B, C] to [C, A, B], C is met first and sets highest to 2; A and B, with old
    // indexes 0 and 1, fall below it and count as moved. The pending flag matters only to
    // listeners that asked for metadata.
    changed[n] = !sameDoc(old, now[n]) || (includeMetadata && old.pending != now[n].pending) || i < highest;
    if (!changed[n]) highest = i;
  }
  std::vector<char> unchangedInLast(last.size(), 0);
  for (size_t n = 0; n < now.size(); ++n)
    if (!changed[n]) unchangedInLast[size_t(lastOf[n])] = 1;

  // Merged order: (anchor, group, order). Anchor = unchanged documents before it in its own list; group 0
  // holds old versions, 1 new versions, 2 the unchanged document that closes the anchor's slot.
  struct Item {
    int anchor, group, order;
    bool operator<(const Item &o) const { return std::tie(anchor, group, order) < std::tie(o.anchor, o.group, o.order); }
  };
  std::vector<Item> items;
  items.reserve(last.size() + now.size());
  // These map a document's index to its item. An unchanged document has one item shared by both
  // lists; a modified one has two, so a move is the old item leaving and the new one entering.
  std::vector<int> lastItem(last.size()), nowItem(now.size());
  int anchor = 0;
  for (size_t i = 0; i < last.size(); ++i) {
    if (unchangedInLast[i]) {
      lastItem[i] = int(items.size());
      // The item takes the anchor's value before the increment. Group 2 sorts it behind the old
      // and new versions in the same slot, and the documents that follow it open the next slot.
      items.push_back({anchor++, 2, int(i)});
    } else {
      lastItem[i] = int(items.size());
      items.push_back({anchor, 0, int(i)});
    }
  }
  anchor = 0;
  for (size_t n = 0; n < now.size(); ++n) {
    if (!changed[n]) {
      nowItem[n] = lastItem[size_t(lastOf[n])];
      ++anchor;
    } else {
      nowItem[n] = int(items.size());
      items.push_back({anchor, 1, int(n)});
    }
  }
  std::vector<int> order(items.size());
  std::iota(order.begin(), order.end(), 0);
  std::sort(order.begin(), order.end(), [&](int x, int y) { return items[size_t(x)] < items[size_t(y)]; });
  // The inverse of order: it gives each item's place in the merged sequence, which is what the
  // tree is indexed by.
  std::vector<int> position(items.size());
  for (size_t p = 0; p < order.size(); ++p) position[size_t(order[p])] = int(p);

  const int m = int(items.size());
  std::vector<int> tree(size_t(m) + 1, 0);
  auto add = [&](int item, int delta) {
    // Tree slots count from 1, so an item at position p is added at slot p + 1. indexOf() starts
    // at slot p and so leaves out the item itself: for position 2 it sums the members at positions
    // 0 and 1.
    for (int i = position[size_t(item)] + 1; i <= m; i += i & -i) tree[size_t(i)] += delta;
  };
  auto indexOf = [&](int item) {  // members before it
    int sum = 0;
    for (int i = position[size_t(item)]; i > 0; i -= i & -i) sum += tree[size_t(i)];
    return sum;
  };
  // The tree starts out holding exactly the last list; each change below updates it, so that the
  // next index is measured on the list as it then stands.
  for (size_t i = 0; i < last.size(); ++i) add(lastItem[i], 1);

  std::vector<DocDiff> out;
  for (size_t i = 0; i < last.size(); ++i) {
    if (nowByPath.contains(last[i].path)) continue;
    // The index is read before the item is taken out. Removing A and then B from [A, B, C]
    // therefore reports index 0 both times.
    out.push_back({DocumentChange::Type::removed, indexOf(lastItem[i]), -1, int(i), -1});
    add(lastItem[i], -1);
  }
  for (size_t n = 0; n < now.size(); ++n) {
    if (!changed[n]) continue;
    const int i = lastOf[n];
    int oldIndex = -1;
    if (i >= 0) {
      oldIndex = indexOf(lastItem[size_t(i)]);
      // The old version leaves before the new index is computed, so a document never counts itself
      // when it moves towards the end of the list.
      add(lastItem[size_t(i)], -1);
    }
    add(nowItem[n], 1);
    out.push_back({i < 0 ? DocumentChange::Type::added : DocumentChange::Type::modified, oldIndex,
                   indexOf(nowItem[n]), i, int(n)});
  }
  return out;
}

// Reads the listener's target and shows what changed since its last snapshot. Reads may overlap when
// the backend answers later; only the latest one's answer is shown.
kit::Task<void> FirestoreCore::readAndDeliver(std::shared_ptr<FirestoreCore> self, int id) {
  auto found = self->listeners.find(id);
  if (found == self->listeners.end()) co_return;
  // Numbers this read. If reads 4 and 5 overlap, read 4 later finds the counter at 5 and is
  // dropped, even when its answer arrives last.
  const quint64 read = ++found->second.reads;
  const bool isQuery = found->second.isQuery;
  std::vector<DocView> now;
  bool fromCache = false;
  std::optional<FirestoreError> failure;
  // The pushed changes are already in the answer the backend holds. A limited answer with pending
  // writes over it is read instead: each pending write may take a document out, and the read asks for
  // spares.
  std::optional<std::vector<Document>> held;
  if (self->pushing && self->connected()) {
    held = self->pushing->heldAnswer(found->second.watchId);
    if (held && isQuery && found->second.spec.limit && !pendingPathsIn(*self, found->second.spec).isEmpty()) held.reset();
  }
  try {
    if (isQuery) {
      auto reading = self->readQuery(found->second.spec, Source::serverAndCache, false, std::move(held));
      QueryRead r = co_await reading;
      now = std::move(r.docs);
      fromCache = r.fromCache;
    } else {
      auto reading = self->readDocument(found->second.docPath, Source::serverAndCache, std::move(held));
      DocRead r = co_await reading;
      if (r.doc) now.push_back(std::move(*r.doc));
      fromCache = r.fromCache;
    }
  } catch (const FirestoreError &e) {
    failure = e;
  }
  // The listener is looked up again because it may have been removed, or the container changed,
  // while the read was suspended; the earlier iterator must not be used after the await.
  auto it = self->listeners.find(id);
  if (it == self->listeners.end() || it->second.reads != read) co_return;
  Listener &l = it->second;
  if (failure) {
    if (!isQuery && failure->code() == QLatin1String("unavailable") && !self->connected()) {
      fromCache = true;  // offline and never seen: a snapshot that does not exist, from the cache
    } else {
      // The callback is copied out first, since removeListener() destroys the listener that `l`
      // refers to.
      ErrorCallback onError = l.onError;
      self->removeListener(id);  // a failed listener stops, as its stream ends with the error
      if (onError) onError(*failure);
      co_return;
    }
  }
  SnapshotMetadata meta{std::any_of(now.begin(), now.end(), [](const DocView &d) { return d.pending; }), fromCache};
  auto snap = [&](const DocView &d, bool exists = true) {
    return DocumentSnapshot(DocumentReference(self, d.path), exists ? std::optional<kit::Map>(d.data) : std::nullopt,
                            SnapshotMetadata{d.pending, fromCache}, d.updateTime);
  };

  if (!l.isQuery) {
    // The first answer is delivered even when the document does not exist. After that a callback
    // needs a change of data or existence, or of metadata if the listener asked for it.
    bool changed = !l.delivered || now.size() != l.last.size() || (!now.empty() && !sameDoc(now[0], l.last[0]));
    if (!changed && !(l.includeMetadata && meta != l.lastMeta)) co_return;
    l.delivered = true;
    l.last = now;
    l.lastMeta = meta;
    // State is stored and the callback copied before the call, because the callback may remove
    // this very listener and destroy `l` while it runs.
    auto onDoc = l.onDoc;
    DocumentSnapshot s = now.empty() ? DocumentSnapshot(DocumentReference(self, l.docPath), std::nullopt, meta)
                                     : snap(now[0]);
    onDoc(s);
    co_return;
  }

  std::vector<DocumentChange> changes;
  // A removed document is absent from the new list, so its change carries the data from the last
  // snapshot. This has to run before l.last is overwritten.
  for (const auto &c : diffDocuments(l.last, now, l.includeMetadata))
    changes.push_back({c.type, c.inNow < 0 ? snap(l.last[size_t(c.inLast)]) : snap(now[size_t(c.inNow)]),
                       c.oldIndex, c.newIndex});
  if (l.delivered && changes.empty() && !(l.includeMetadata && meta != l.lastMeta)) {
    l.last = now;  // pending flags may differ without a data change
    co_return;
  }
  l.delivered = true;
  l.last = now;
  l.lastMeta = meta;
  std::vector<DocumentSnapshot> docs;
  docs.reserve(now.size());
  for (const auto &d : now) docs.push_back(snap(d));
  // Copied for the same reason as onDoc above: the listener may be removed from within its own
  // callback.
  auto onQuery = l.onQuery;
  onQuery(QuerySnapshot(std::move(docs), std::move(changes), meta));
}

}  // namespace detail

// ---- ListenerRegistration ----

ListenerRegistration::ListenerRegistration(ListenerRegistration &&other) noexcept
    : core(std::move(other.core)), listenerId(std::exchange(other.listenerId, 0)) {}

ListenerRegistration &ListenerRegistration::operator=(ListenerRegistration &&other) noexcept {
  if (this != &other) {
    // The listener held so far is stopped first; once its id is overwritten, this object could no
    // longer remove it.
    remove();
    core = std::move(other.core);
    listenerId = std::exchange(other.listenerId, 0);
  }
  return *this;
}

// An id of 0 means nothing is registered, so a second call, or one on a moved-from object, does
// nothing. The core is held weakly: a registration that outlives it has nothing left to stop.
void ListenerRegistration::remove() {
  if (!listenerId) return;
  if (auto c = core.lock()) c->removeListener(listenerId);
  listenerId = 0;
}

// ---- writes shared by references, batches and transactions ----

namespace {

// Giving mergeFields turns merging on even if options.merge is false.
Write setWrite(const QString &path, const kit::Map &data, const SetOptions &options) {
  Write w = Write::set(path, data, options.merge || options.mergeFields.has_value());
  w.mergeFields = options.mergeFields;
  return w;
}

// Twenty characters from 62 give about 7e35 ids, so no lookup is made for an id already in use.
// The upper bound of bounded() is exclusive, which keeps the string's closing zero byte out of the
// id.
QString autoId() {
  static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  QString id;
  id.reserve(20);
  for (int i = 0; i < 20; ++i) id += QLatin1Char(alphabet[QRandomGenerator::system()->bounded(62)]);
  return id;
}

}  // namespace

// ---- DocumentReference ----

DocumentReference::DocumentReference(std::shared_ptr<detail::FirestoreCore> c, QString path)
    : core(std::move(c)), docPath(std::move(path)) {}

QString DocumentReference::id() const { return lastSegment(docPath); }
CollectionReference DocumentReference::parent() const { return CollectionReference(core, parentPath(docPath)); }
CollectionReference DocumentReference::collection(const QString &subPath) const {
  return CollectionReference(core, docPath + u'/' + subPath);
}

kit::Task<DocumentSnapshot> DocumentReference::get(Source source) const {
  // Core and path are copied into the coroutine, because the reference itself may be a temporary
  // that is gone before the backend answers.
  auto c = core;
  QString path = docPath;
  auto reading = c->readDocument(path, source);
  const detail::DocRead r = co_await reading;
  if (!r.doc) co_return DocumentSnapshot(DocumentReference(c, path), std::nullopt, {false, r.fromCache});
  co_return DocumentSnapshot(DocumentReference(c, path), r.doc->data, {r.doc->pending, r.fromCache}, r.doc->updateTime);
}

// As with update() and remove(), local views show the write before the returned task completes;
// the task waits for the backend's answer, which for a write made offline means until it can be
// sent.
kit::Task<void> DocumentReference::set(const kit::Map &data, SetOptions options) const {
  return core->enqueue({setWrite(docPath, data, options)});
}

kit::Task<void> DocumentReference::update(const kit::Map &fields) const {
  return core->enqueue({Write::update(docPath, fields)});
}

kit::Task<void> DocumentReference::remove() const { return core->enqueue({Write::remove(docPath)}); }

ListenerRegistration DocumentReference::addSnapshotListener(std::function<void(const DocumentSnapshot &)> onData,
                                                            ErrorCallback onError, bool includeMetadataChanges) const {
  // A malformed path throws to the caller here and does not go through onError.
  requireDocumentPath(docPath);
  detail::FirestoreCore::Listener l;
  l.docPath = docPath;
  l.onDoc = std::move(onData);
  l.onError = orReported(std::move(onError), QStringLiteral("DocumentReference.addSnapshotListener"));
  l.includeMetadata = includeMetadataChanges;
  return ListenerRegistration(core, core->addListener(std::move(l)));
}

// ---- DocumentSnapshot ----

DocumentSnapshot::DocumentSnapshot(DocumentReference r, std::optional<kit::Map> data, SnapshotMetadata metadata,
                                   std::optional<kit::Timestamp> updateTime)
    : ref(std::move(r)), fields(std::move(data)), meta(metadata), updated(updateTime) {}

// A missing document and a missing field both give an empty value; exists() tells the first case
// apart.
kit::Value DocumentSnapshot::get(const QString &fieldPath) const {
  if (!fields) return {};
  if (fieldPath == FieldPath::documentId()) return ref.id();
  const kit::Value *v = fieldAt(*fields, fieldPath);
  return v ? *v : kit::Value();
}

// ---- Query ----

Query::Query(std::shared_ptr<detail::FirestoreCore> c, QuerySpec spec) : core(std::move(c)), querySpec(std::move(spec)) {}

Query Query::where(const QString &field, const QString &op, const kit::Value &value) const {
  return where(Filter::where(field, filterOpFromString(op), value));
}

// Builder methods copy the spec and return a new query, so one base query can be kept and refined
// in several ways without the variants affecting each other.
Query Query::where(const Filter &filter) const {
  QuerySpec s = querySpec;
  s.filters.push_back(filter);
  return Query(core, std::move(s));
}

Query Query::orderBy(const QString &field, bool descending) const {
  QuerySpec s = querySpec;
  s.orderBy.push_back({field, descending});
  return Query(core, std::move(s));
}

// limit() and limitToLast() write the same two fields, so the later call wins: limit(5) followed
// by limitToLast(3) leaves the last three.
Query Query::limit(qint64 n) const {
  QuerySpec s = querySpec;
  s.limit = n;
  s.limitToLast = false;
  return Query(core, std::move(s));
}

Query Query::limitToLast(qint64 n) const {
  QuerySpec s = querySpec;
  s.limit = n;
  s.limitToLast = true;
  return Query(core, std::move(s));
}

// The flag in the bound says whether a document exactly at the cursor is included. startAt() and
// startAfter() set the same bound, so the later call replaces the earlier; endAt() and endBefore()
// likewise.
Query Query::startAt(const kit::List &values) const {
  QuerySpec s = querySpec;
  s.startAt = Bound{values, true};
  return Query(core, std::move(s));
}
Query Query::startAfter(const kit::List &values) const {
  QuerySpec s = querySpec;
  s.startAt = Bound{values, false};
  return Query(core, std::move(s));
}
Query Query::endAt(const kit::List &values) const {
  QuerySpec s = querySpec;
  s.endAt = Bound{values, true};
  return Query(core, std::move(s));
}
Query Query::endBefore(const kit::List &values) const {
  QuerySpec s = querySpec;
  s.endAt = Bound{values, false};
  return Query(core, std::move(s));
}

// Takes one value per ordering field, in ordering sequence, from the query as it stands now.
// Orderings must therefore be added before a document cursor is set, or the values no longer line
// up with them. The document id goes in as a reference with the full path, unlike the bare id that
// DocumentSnapshot::get() returns.
kit::List Query::cursorValues(const DocumentSnapshot &doc) const {
  if (!doc.exists())
    throw FirestoreError(QStringLiteral("invalid-argument"), QStringLiteral("A cursor document must exist"));
  kit::List values;
  for (const auto &o : effectiveOrdering(querySpec)) {
    if (o.field == documentIdField()) {
      values.push_back(kit::DocRef{doc.reference().path()});
    } else {
      values.push_back(doc.get(o.field));
    }
  }
  return values;
}

Query Query::startAtDocument(const DocumentSnapshot &doc) const { return startAt(cursorValues(doc)); }
Query Query::startAfterDocument(const DocumentSnapshot &doc) const { return startAfter(cursorValues(doc)); }
Query Query::endAtDocument(const DocumentSnapshot &doc) const { return endAt(cursorValues(doc)); }
Query Query::endBeforeDocument(const DocumentSnapshot &doc) const { return endBefore(cursorValues(doc)); }

kit::Task<QuerySnapshot> Query::get(Source source) const {
  auto c = core;
  auto reading = c->readQuery(querySpec, source, true);
  detail::QueryRead r = co_await reading;
  const bool fromCache = r.fromCache;
  auto &views = r.docs;
  std::vector<DocumentSnapshot> docs;
  std::vector<DocumentChange> changes;
  docs.reserve(views.size());
  changes.reserve(views.size());
  bool pending = false;
  for (auto &v : views) {
    pending = pending || v.pending;
    const SnapshotMetadata meta{v.pending, fromCache};
    DocumentReference ref(c, v.path);
    // The change list holds a second copy: the spare when the backend made one.
    std::optional<kit::Map> second = v.spare ? std::move(v.spare) : std::optional<kit::Map>(v.data);
    docs.emplace_back(ref, std::move(v.data), meta, v.updateTime);
    // A one-time read has no earlier snapshot, so every document is reported as added, with -1 as
    // its old index and its own position as the new one.
    changes.push_back({DocumentChange::Type::added, DocumentSnapshot(std::move(ref), std::move(second), meta, v.updateTime),
                       -1, int(docs.size() - 1)});
  }
  co_return QuerySnapshot(std::move(docs), std::move(changes), {pending, fromCache});
}

// The backend does the counting, so queued writes are not included, and the call fails offline
// instead of counting the cache.
kit::Task<qint64> Query::count() const {
  auto c = core;
  c->requireOnline();
  auto counting = c->backend->count(querySpec, c->caller());
  const qint64 n = co_await counting;
  co_return n;
}

ListenerRegistration Query::addSnapshotListener(std::function<void(const QuerySnapshot &)> onData, ErrorCallback onError,
                                                bool includeMetadataChanges) const {
  // An invalid query throws here, before a listener exists, and so does not reach onError.
  validateQuery(querySpec);
  detail::FirestoreCore::Listener l;
  l.isQuery = true;
  l.spec = querySpec;
  l.onQuery = std::move(onData);
  l.onError = orReported(std::move(onError), QStringLiteral("Query.addSnapshotListener"));
  l.includeMetadata = includeMetadataChanges;
  return ListenerRegistration(core, core->addListener(std::move(l)));
}

// ---- CollectionReference ----

CollectionReference::CollectionReference(std::shared_ptr<detail::FirestoreCore> c, const QString &path)
    : Query(std::move(c), [&] {
        QuerySpec s;
        s.collectionPath = path;
        return s;
      }()) {
  // Firestore::collection() and DocumentReference::collection() make no check of their own and
  // rely on this one.
  requireCollectionPath(path);
}

QString CollectionReference::id() const { return lastSegment(path()); }

std::optional<DocumentReference> CollectionReference::parent() const {
  // A path without a slash is a top-level collection, which has no parent document.
  if (!path().contains(u'/')) return std::nullopt;
  return DocumentReference(core, parentPath(path()));
}

DocumentReference CollectionReference::doc() const { return doc(autoId()); }

DocumentReference CollectionReference::doc(const QString &id) const {
  const QString p = path() + u'/' + id;
  // The joined path is checked, not the id alone, so an id that breaks the path's shape is
  // rejected before a reference to it exists.
  requireDocumentPath(p);
  return DocumentReference(core, p);
}

// Completes only after the backend has accepted the write. A caller that needs the new id sooner
// can call doc() and then set(), as done here.
kit::Task<DocumentReference> CollectionReference::add(const kit::Map &data) const {
  DocumentReference ref = doc();
  auto saving = ref.set(data);
  co_await saving;
  co_return ref;
}

// ---- WriteBatch ----

WriteBatch &WriteBatch::set(const DocumentReference &ref, const kit::Map &data, SetOptions options) {
  // Batch methods only collect; paths are checked and the writes become visible when commit()
  // queues them together.
  writes.push_back(setWrite(ref.path(), data, options));
  return *this;
}
WriteBatch &WriteBatch::update(const DocumentReference &ref, const kit::Map &fields) {
  writes.push_back(Write::update(ref.path(), fields));
  return *this;
}
WriteBatch &WriteBatch::remove(const DocumentReference &ref) {
  writes.push_back(Write::remove(ref.path()));
  return *this;
}

kit::Task<void> WriteBatch::commit() {
  if (committed)
    throw FirestoreError(QStringLiteral("failed-precondition"), QStringLiteral("A batch can be committed only once"));
  // Set before the writes are moved out. A second commit would otherwise queue an empty batch and
  // appear to succeed.
  committed = true;
  return core->enqueue(std::move(writes));
}

// ---- Transaction ----

kit::Task<DocumentSnapshot> Transaction::get(const DocumentReference &ref) {
  // Reads go to the store and would not show this transaction's own writes, so a read after a
  // write is refused.
  if (!writes.empty())
    throw FirestoreError(QStringLiteral("invalid-argument"), QStringLiteral("A transaction reads before it writes"));
  auto c = core;
  c->requireOnline();
  QString path = ref.path();
  requireDocumentPath(path);
  // The cache and the queued writes are passed over on purpose of the later check: the update time
  // recorded must be the store's own for commitWrites() to compare against.
  auto reading = c->backend->get(path, c->caller());
  const std::optional<Document> doc = co_await reading;
  if (doc) {
    reads.insert(path, doc->updateTime);
    c->remember(*doc);
    co_return DocumentSnapshot(DocumentReference(c, path), doc->data, {}, doc->updateTime);
  }
  // An empty entry records that the document was missing when read, and commitWrites() turns it
  // into a condition that it still does not exist.
  reads.insert(path, std::nullopt);
  c->rememberMissing(path);
  co_return DocumentSnapshot(DocumentReference(c, path), std::nullopt, {});
}

Transaction &Transaction::set(const DocumentReference &ref, const kit::Map &data, SetOptions options) {
  writes.push_back(setWrite(ref.path(), data, options));
  return *this;
}
Transaction &Transaction::update(const DocumentReference &ref, const kit::Map &fields) {
  writes.push_back(Write::update(ref.path(), fields));
  return *this;
}
Transaction &Transaction::remove(const DocumentReference &ref) {
  writes.push_back(Write::remove(ref.path()));
  return *this;
}

std::vector<Write> Transaction::commitWrites() const {
  // Every document read must be as it was read: checked in the same commit as the writes.
  std::vector<Write> out;
  // If A was read with update time t and B was found missing, the commit opens with a check that A
  // is still at t and one that B does not exist, followed by the writes in the order they were
  // made.
  for (auto it = reads.cbegin(); it != reads.cend(); ++it) {
    Precondition p;
    if (it.value())
      p.updateTime = *it.value();
    else
      p.exists = false;
    out.push_back(Write::verify(it.key(), p));
  }
  out.insert(out.end(), writes.begin(), writes.end());
  return out;
}

// ---- Firestore ----

Firestore::Firestore(std::shared_ptr<DocumentBackend> backend, std::function<QString()> currentUid)
    : core(std::make_shared<detail::FirestoreCore>(std::move(backend))) {
  core->uid = std::move(currentUid);
  if (core->offline)
    core->offline->setReachabilityHandler([weak = std::weak_ptr<detail::FirestoreCore>(core)] {
      if (auto c = weak.lock()) c->reachabilityChanged();
    });
}

bool Firestore::reachable() const { return core->connected(); }

void Firestore::onReachabilityChanged(QObject *context, std::function<void(bool)> fn) {
  // The callback is not called now, only on later changes; reachable() gives the present state. It
  // lives as long as its context object, and a null context means it is never called.
  core->reachabilityWatchers.emplace_back(QPointer<QObject>(context), std::move(fn));
}

void Firestore::setCurrentUid(std::function<QString()> currentUid) { core->uid = std::move(currentUid); }
void Firestore::setServerRights(bool server) { core->server = server; }

CollectionReference Firestore::collection(const QString &path) const { return CollectionReference(core, path); }

DocumentReference Firestore::doc(const QString &path) const {
  requireDocumentPath(path);
  return DocumentReference(core, path);
}

Query Firestore::collectionGroup(const QString &collectionId) const {
  QuerySpec s;
  s.collectionId = collectionId;
  s.allDescendants = true;
  // The id is checked here because a collection group does not pass through CollectionReference
  // and its path check.
  validateQuery(s);
  return Query(core, std::move(s));
}

WriteBatch Firestore::batch() const { return WriteBatch(core); }

kit::Task<void> Firestore::runTransactionCore(std::function<kit::Task<void>(Transaction &)> fn) const {
  auto c = core;
  for (int attempt = 1;; ++attempt) {
    c->requireOnline();
    // Each attempt starts with a fresh Transaction, without the reads and writes of the last one,
    // and runs fn again. So fn may run several times, and any effect it has outside the
    // transaction is repeated.
    Transaction t(c);
    auto running = fn(t);
    // Awaited outside the try block, so an error thrown by fn itself ends the transaction at once
    // and is not taken for a conflict.
    co_await running;
    try {
      auto committing = c->backend->commit(t.commitWrites(), c->caller());
      co_await committing;
      co_return;
    } catch (const FirestoreError &e) {
      // Only these two codes count as a conflict worth another attempt; other errors pass straight
      // to the caller. A conflict on the last permitted attempt is reported as `aborted`.
      const bool conflict = e.code() == QLatin1String("failed-precondition") || e.code() == QLatin1String("already-exists");
      if (!conflict) throw;
      if (attempt >= maxTransactionAttempts)
        throw FirestoreError(QStringLiteral("aborted"),
                             QStringLiteral("The transaction kept conflicting with other writes"));
    }
  }
}

kit::Task<void> Firestore::disableNetwork() {
  auto c = core;
  if (c->online) {
    c->online = false;
    // Listeners read again at once, so their snapshots switch to the cache and say so. A repeated
    // call changes nothing.
    c->refresh({}, true);
  }
  co_return;
}

kit::Task<void> Firestore::enableNetwork() {
  auto c = core;
  if (!c->online) {
    c->online = true;
    c->refresh({}, true);
    // Sends what was queued while the network was off. The task does not wait for those writes;
    // each caller learns of its own through the task it was given.
    c->scheduleFlush();
  }
  co_return;
}

bool Firestore::networkEnabled() const { return core->online; }
std::shared_ptr<DocumentBackend> Firestore::backend() const { return core->backend; }

}  // namespace cloud
