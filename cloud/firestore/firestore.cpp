#include "cloud/firestore/firestore.h"

#include <numeric>
#include <tuple>

#include <QPointer>
#include <QRandomGenerator>
#include <QTimer>

#include <qcoro/qcorotimer.h>

#include "cloud/firestore/firestore_core.h"
#include "cloud/local/store/values.h"

namespace cloud {

using local::Write;

namespace {
// A listener given no error callback still has its error seen: it goes to the recorded-error hook.
ErrorCallback orReported(ErrorCallback onError, const QString &context) {
  if (onError) return onError;
  return [context](const FirestoreError &e) { kit::reportDetachedError(std::make_exception_ptr(e), context); };
}
}  // namespace

namespace detail {

kit::Task<void> awaitCompletion(std::shared_ptr<Completion> completion) {
  auto finished = completion->outcome.future();
  co_await finished;
}

FirestoreCore::FirestoreCore(local::Store &s) : store(s), storeAlive(&s) {
  storeListener = store.addChangeListener([this](const QStringList &paths, bool everything) {
    QSet<QString> set(paths.begin(), paths.end());
    if (flushing) {
      changedWhileFlushing.unite(set);
      return;
    }
    refresh(set, everything);
  });
}

FirestoreCore::~FirestoreCore() {
  if (storeAlive) store.removeChangeListener(storeListener);
  auto left = std::move(queue);
  for (auto &p : left)
    p.completion->finish(std::make_exception_ptr(
        FirestoreError(QStringLiteral("cancelled"), QStringLiteral("The client was closed before the write was sent"))));
}

local::Caller FirestoreCore::caller() const {
  if (server) return local::Caller::serverRights();
  return local::Caller::user(uid ? uid() : QString());
}

bool FirestoreCore::madeByCaller(const PendingWrite &p) const {
  const local::Caller now = caller();
  return now.server == p.caller.server && now.uid == p.caller.uid;
}

void FirestoreCore::requireOnline() const {
  if (!online)
    throw FirestoreError(QStringLiteral("unavailable"), QStringLiteral("The client is offline"));
}

bool FirestoreCore::hasPendingFor(const QString &path) const {
  for (const auto &p : queue) {
    if (!madeByCaller(p)) continue;
    for (const auto &w : p.writes)
      if (w.path == path && w.kind != Write::Kind::Verify) return true;
  }
  return false;
}

std::optional<kit::Map> FirestoreCore::overlay(const QString &path, std::optional<kit::Map> base) const {
  for (const auto &p : queue) {
    if (!madeByCaller(p)) continue;
    for (const auto &w : p.writes) {
      if (w.path != path) continue;
      try {
        base = local::applyWrite(w, base, std::nullopt);  // server timestamps read as null while pending
      } catch (const FirestoreError &) {
        // An update of a document this client does not know: the store decides when it commits.
      }
    }
  }
  return base;
}

void FirestoreCore::remember(const local::Document &doc) { cache.insert(doc.path, doc); }
void FirestoreCore::rememberMissing(const QString &path) { cache.insert(path, std::nullopt); }

std::optional<DocView> FirestoreCore::readDocument(const QString &path, Source source, bool &fromCache) {
  std::optional<local::Document> base;
  fromCache = source == Source::cache || (source == Source::serverAndCache && !online);
  if (!fromCache) {
    requireOnline();
    base = store.get(path, caller());
    if (base)
      remember(*base);
    else
      rememberMissing(path);
  } else {
    auto it = cache.find(path);
    if (it == cache.end() && !hasPendingFor(path))
      throw FirestoreError(QStringLiteral("unavailable"),
                           QStringLiteral("The document is not in the cache and the client is offline"));
    if (it != cache.end()) base = *it;
  }
  const bool pending = hasPendingFor(path);
  std::optional<kit::Map> data = base ? std::optional<kit::Map>(base->data) : std::nullopt;
  if (pending) data = overlay(path, std::move(data));
  if (!data) return std::nullopt;
  std::optional<kit::Timestamp> updated;
  if (base) updated = base->updateTime;
  return DocView{path, std::move(*data), pending, updated};
}

std::vector<DocView> FirestoreCore::readQuery(const local::QuerySpec &spec, Source source, bool &fromCache) {
  local::validateQuery(spec);
  fromCache = source == Source::cache || (source == Source::serverAndCache && !online);
  // Each pending write can take at most one document out of a limited answer: ask for that many more.
  QSet<QString> pendingPaths;
  for (const auto &p : queue)
    for (const auto &w : p.writes)
      if (madeByCaller(p) && w.kind != Write::Kind::Verify && local::inScope(spec, w.path)) pendingPaths.insert(w.path);
  std::vector<local::Document> base;
  if (!fromCache) {
    requireOnline();
    local::QuerySpec wider = spec;
    if (wider.limit && !pendingPaths.isEmpty()) *wider.limit += pendingPaths.size();
    base = store.query(wider, caller());
    for (const auto &d : base) remember(d);
  } else {
    for (auto it = cache.cbegin(); it != cache.cend(); ++it)
      if (it.value() && local::inScope(spec, it.key())) base.push_back(*it.value());
  }
  // Lay pending writes over the answer, then evaluate the query again on the result.
  if (!pendingPaths.isEmpty()) {
    QHash<QString, size_t> index;
    for (size_t i = 0; i < base.size(); ++i) index.insert(base[i].path, i);
    std::vector<local::Document> merged;
    for (auto &d : base)
      if (!pendingPaths.contains(d.path)) merged.push_back(std::move(d));
    for (const QString &path : pendingPaths) {
      std::optional<kit::Map> start;
      local::Document doc{path, {}, {}, {}, 0};
      if (index.contains(path)) {
        doc = base[index[path]];
        start = doc.data;
      } else if (auto c = cache.find(path); c != cache.end() && c.value()) {
        doc = *c.value();
        start = doc.data;
      }
      auto data = overlay(path, start);
      if (!data) continue;
      doc.data = std::move(*data);
      merged.push_back(std::move(doc));
    }
    base = local::runQuery(spec, std::move(merged));
  } else if (fromCache) {
    base = local::runQuery(spec, std::move(base));
  }
  std::vector<DocView> out;
  out.reserve(base.size());
  for (auto &d : base) {
    const bool pending = pendingPaths.contains(d.path);
    out.push_back({d.path, std::move(d.data), pending, d.version ? std::optional(d.updateTime) : std::nullopt});
  }
  return out;
}

kit::Task<void> FirestoreCore::enqueue(std::vector<Write> writes) {
  for (const auto &w : writes) local::requireDocumentPath(w.path);
  auto completion = std::make_shared<Completion>();
  QSet<QString> paths;
  for (const auto &w : writes) paths.insert(w.path);
  queue.push_back({std::move(writes), completion, caller()});
  refresh(paths, false);  // shows at once in every live view, marked pending
  scheduleFlush();
  return awaitCompletion(completion);
}

void FirestoreCore::scheduleFlush() {
  if (flushScheduled || !online || queue.empty()) return;
  flushScheduled = true;
  QTimer::singleShot(0, this, [this] {
    flushScheduled = false;
    flush();
  });
}

void FirestoreCore::retryFlushLater() {
  if (flushScheduled) return;
  flushScheduled = true;
  QTimer::singleShot(busyRetryMs, this, [this] {
    flushScheduled = false;
    if (storeAlive) flush();
  });
}

void FirestoreCore::flush() {
  if (flushing) return;
  while (online && !queue.empty()) {
    PendingWrite p = std::move(queue.front());
    queue.pop_front();
    std::exception_ptr error;
    flushing = true;
    try {
      if (!madeByCaller(p))
        throw FirestoreError(QStringLiteral("unauthenticated"),
                             QStringLiteral("The write was made by a user who is no longer signed in"));
      if (!store.tryCommit(p.writes, p.caller)) {
        // Another process holds the write lock: try again shortly rather than wait for it here.
        flushing = false;
        queue.push_front(std::move(p));
        retryFlushLater();
        return;
      }
    } catch (...) {
      error = std::current_exception();
    }
    flushing = false;
    QSet<QString> paths = std::move(changedWhileFlushing);
    changedWhileFlushing.clear();
    for (const auto &w : p.writes) paths.insert(w.path);
    refresh(paths, false);
    p.completion->finish(error);
  }
}

int FirestoreCore::addListener(Listener listener) {
  const int id = nextListenerId++;
  listeners.emplace(id, std::move(listener));
  refreshListener(id);
  return id;
}

void FirestoreCore::removeListener(int id) { listeners.erase(id); }

void FirestoreCore::refresh(const QSet<QString> &paths, bool everything) {
  std::vector<int> ids;
  for (const auto &[id, l] : listeners) {
    bool relevant = everything;
    for (auto it = paths.cbegin(); !relevant && it != paths.cend(); ++it)
      relevant = l.isQuery ? local::inScope(l.spec, *it) : *it == l.docPath;
    if (relevant) ids.push_back(id);
  }
  for (int id : ids) refreshListener(id);
}

namespace {
bool sameDoc(const DocView &a, const DocView &b) { return kit::Value(a.data) == kit::Value(b.data); }
}  // namespace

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
  std::vector<int> lastItem(last.size()), nowItem(now.size());
  int anchor = 0;
  for (size_t i = 0; i < last.size(); ++i) {
    if (unchangedInLast[i]) {
      lastItem[i] = int(items.size());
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
  std::vector<int> position(items.size());
  for (size_t p = 0; p < order.size(); ++p) position[size_t(order[p])] = int(p);

  const int m = int(items.size());
  std::vector<int> tree(size_t(m) + 1, 0);
  auto add = [&](int item, int delta) {
    for (int i = position[size_t(item)] + 1; i <= m; i += i & -i) tree[size_t(i)] += delta;
  };
  auto indexOf = [&](int item) {  // members before it
    int sum = 0;
    for (int i = position[size_t(item)]; i > 0; i -= i & -i) sum += tree[size_t(i)];
    return sum;
  };
  for (size_t i = 0; i < last.size(); ++i) add(lastItem[i], 1);

  std::vector<DocDiff> out;
  for (size_t i = 0; i < last.size(); ++i) {
    if (nowByPath.contains(last[i].path)) continue;
    out.push_back({DocumentChange::Type::removed, indexOf(lastItem[i]), -1, int(i), -1});
    add(lastItem[i], -1);
  }
  for (size_t n = 0; n < now.size(); ++n) {
    if (!changed[n]) continue;
    const int i = lastOf[n];
    int oldIndex = -1;
    if (i >= 0) {
      oldIndex = indexOf(lastItem[size_t(i)]);
      add(lastItem[size_t(i)], -1);
    }
    add(nowItem[n], 1);
    out.push_back({i < 0 ? DocumentChange::Type::added : DocumentChange::Type::modified, oldIndex,
                   indexOf(nowItem[n]), i, int(n)});
  }
  return out;
}

void FirestoreCore::refreshListener(int id) {
  auto it = listeners.find(id);
  if (it == listeners.end()) return;
  Listener &l = it->second;
  std::vector<DocView> now;
  bool fromCache = false;
  try {
    if (l.isQuery) {
      now = readQuery(l.spec, Source::serverAndCache, fromCache);
    } else {
      auto d = readDocument(l.docPath, Source::serverAndCache, fromCache);
      if (d) now.push_back(std::move(*d));
    }
  } catch (const FirestoreError &e) {
    if (!l.isQuery && e.code() == QLatin1String("unavailable") && !online) {
      fromCache = true;  // offline and never seen: a snapshot that does not exist, from the cache
    } else {
      ErrorCallback onError = l.onError;
      listeners.erase(it);  // a failed listener stops, as its stream ends with the error
      if (onError) onError(e);
      return;
    }
  }
  SnapshotMetadata meta{std::any_of(now.begin(), now.end(), [](const DocView &d) { return d.pending; }), fromCache};
  auto self = shared_from_this();
  auto snap = [&](const DocView &d, bool exists = true) {
    return DocumentSnapshot(DocumentReference(self, d.path), exists ? std::optional<kit::Map>(d.data) : std::nullopt,
                            SnapshotMetadata{d.pending, fromCache}, d.updateTime);
  };

  if (!l.isQuery) {
    bool changed = !l.delivered || now.size() != l.last.size() || (!now.empty() && !sameDoc(now[0], l.last[0]));
    if (!changed && !(l.includeMetadata && meta != l.lastMeta)) return;
    l.delivered = true;
    l.last = now;
    l.lastMeta = meta;
    auto onDoc = l.onDoc;
    DocumentSnapshot s = now.empty() ? DocumentSnapshot(DocumentReference(self, l.docPath), std::nullopt, meta)
                                     : snap(now[0]);
    onDoc(s);
    return;
  }

  std::vector<DocumentChange> changes;
  for (const auto &c : diffDocuments(l.last, now, l.includeMetadata))
    changes.push_back({c.type, c.inNow < 0 ? snap(l.last[size_t(c.inLast)]) : snap(now[size_t(c.inNow)]),
                       c.oldIndex, c.newIndex});
  if (l.delivered && changes.empty() && !(l.includeMetadata && meta != l.lastMeta)) {
    l.last = now;  // pending flags may differ without a data change
    return;
  }
  l.delivered = true;
  l.last = now;
  l.lastMeta = meta;
  std::vector<DocumentSnapshot> docs;
  docs.reserve(now.size());
  for (const auto &d : now) docs.push_back(snap(d));
  auto onQuery = l.onQuery;
  onQuery(QuerySnapshot(std::move(docs), std::move(changes), meta));
}

}  // namespace detail

// ---- ListenerRegistration ----

ListenerRegistration::ListenerRegistration(ListenerRegistration &&other) noexcept
    : core(std::move(other.core)), listenerId(std::exchange(other.listenerId, 0)) {}

ListenerRegistration &ListenerRegistration::operator=(ListenerRegistration &&other) noexcept {
  if (this != &other) {
    remove();
    core = std::move(other.core);
    listenerId = std::exchange(other.listenerId, 0);
  }
  return *this;
}

void ListenerRegistration::remove() {
  if (!listenerId) return;
  if (auto c = core.lock()) c->removeListener(listenerId);
  listenerId = 0;
}

// ---- writes shared by references, batches and transactions ----

namespace {

Write setWrite(const QString &path, const kit::Map &data, const SetOptions &options) {
  Write w = Write::set(path, data, options.merge || options.mergeFields.has_value());
  w.mergeFields = options.mergeFields;
  return w;
}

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

QString DocumentReference::id() const { return local::lastSegment(docPath); }
CollectionReference DocumentReference::parent() const { return CollectionReference(core, local::parentPath(docPath)); }
CollectionReference DocumentReference::collection(const QString &subPath) const {
  return CollectionReference(core, docPath + u'/' + subPath);
}

kit::Task<DocumentSnapshot> DocumentReference::get(Source source) const {
  auto c = core;
  QString path = docPath;
  bool fromCache = false;
  auto view = c->readDocument(path, source, fromCache);
  if (!view) co_return DocumentSnapshot(DocumentReference(c, path), std::nullopt, {false, fromCache});
  co_return DocumentSnapshot(DocumentReference(c, path), view->data, {view->pending, fromCache}, view->updateTime);
}

kit::Task<void> DocumentReference::set(const kit::Map &data, SetOptions options) const {
  return core->enqueue({setWrite(docPath, data, options)});
}

kit::Task<void> DocumentReference::update(const kit::Map &fields) const {
  return core->enqueue({Write::update(docPath, fields)});
}

kit::Task<void> DocumentReference::remove() const { return core->enqueue({Write::remove(docPath)}); }

ListenerRegistration DocumentReference::addSnapshotListener(std::function<void(const DocumentSnapshot &)> onData,
                                                            ErrorCallback onError, bool includeMetadataChanges) const {
  local::requireDocumentPath(docPath);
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

kit::Value DocumentSnapshot::get(const QString &fieldPath) const {
  if (!fields) return {};
  if (fieldPath == FieldPath::documentId()) return ref.id();
  const kit::Value *v = local::fieldAt(*fields, fieldPath);
  return v ? *v : kit::Value();
}

// ---- Query ----

Query::Query(std::shared_ptr<detail::FirestoreCore> c, local::QuerySpec spec) : core(std::move(c)), querySpec(std::move(spec)) {}

Query Query::where(const QString &field, const QString &op, const kit::Value &value) const {
  return where(Filter::where(field, local::filterOpFromString(op), value));
}

Query Query::where(const Filter &filter) const {
  local::QuerySpec s = querySpec;
  s.filters.push_back(filter);
  return Query(core, std::move(s));
}

Query Query::orderBy(const QString &field, bool descending) const {
  local::QuerySpec s = querySpec;
  s.orderBy.push_back({field, descending});
  return Query(core, std::move(s));
}

Query Query::limit(qint64 n) const {
  local::QuerySpec s = querySpec;
  s.limit = n;
  s.limitToLast = false;
  return Query(core, std::move(s));
}

Query Query::limitToLast(qint64 n) const {
  local::QuerySpec s = querySpec;
  s.limit = n;
  s.limitToLast = true;
  return Query(core, std::move(s));
}

Query Query::startAt(const kit::List &values) const {
  local::QuerySpec s = querySpec;
  s.startAt = local::Bound{values, true};
  return Query(core, std::move(s));
}
Query Query::startAfter(const kit::List &values) const {
  local::QuerySpec s = querySpec;
  s.startAt = local::Bound{values, false};
  return Query(core, std::move(s));
}
Query Query::endAt(const kit::List &values) const {
  local::QuerySpec s = querySpec;
  s.endAt = local::Bound{values, true};
  return Query(core, std::move(s));
}
Query Query::endBefore(const kit::List &values) const {
  local::QuerySpec s = querySpec;
  s.endAt = local::Bound{values, false};
  return Query(core, std::move(s));
}

kit::List Query::cursorValues(const DocumentSnapshot &doc) const {
  if (!doc.exists())
    throw FirestoreError(QStringLiteral("invalid-argument"), QStringLiteral("A cursor document must exist"));
  kit::List values;
  for (const auto &o : local::effectiveOrdering(querySpec)) {
    if (o.field == local::documentIdField()) {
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
  bool fromCache = false;
  auto views = c->readQuery(querySpec, source, fromCache);
  std::vector<DocumentSnapshot> docs;
  std::vector<DocumentChange> changes;
  bool pending = false;
  for (auto &v : views) {
    pending = pending || v.pending;
    docs.emplace_back(DocumentReference(c, v.path), std::move(v.data), SnapshotMetadata{v.pending, fromCache},
                      v.updateTime);
    changes.push_back({DocumentChange::Type::added, docs.back(), -1, int(docs.size() - 1)});
  }
  co_return QuerySnapshot(std::move(docs), std::move(changes), {pending, fromCache});
}

kit::Task<qint64> Query::count() const {
  auto c = core;
  c->requireOnline();
  co_return c->store.count(querySpec, c->caller());
}

ListenerRegistration Query::addSnapshotListener(std::function<void(const QuerySnapshot &)> onData, ErrorCallback onError,
                                                bool includeMetadataChanges) const {
  local::validateQuery(querySpec);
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
        local::QuerySpec s;
        s.collectionPath = path;
        return s;
      }()) {
  local::requireCollectionPath(path);
}

QString CollectionReference::id() const { return local::lastSegment(path()); }

std::optional<DocumentReference> CollectionReference::parent() const {
  if (!path().contains(u'/')) return std::nullopt;
  return DocumentReference(core, local::parentPath(path()));
}

DocumentReference CollectionReference::doc() const { return doc(autoId()); }

DocumentReference CollectionReference::doc(const QString &id) const {
  const QString p = path() + u'/' + id;
  local::requireDocumentPath(p);
  return DocumentReference(core, p);
}

kit::Task<DocumentReference> CollectionReference::add(const kit::Map &data) const {
  DocumentReference ref = doc();
  auto saving = ref.set(data);
  co_await saving;
  co_return ref;
}

// ---- WriteBatch ----

WriteBatch &WriteBatch::set(const DocumentReference &ref, const kit::Map &data, SetOptions options) {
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
  committed = true;
  return core->enqueue(std::move(writes));
}

// ---- Transaction ----

kit::Task<DocumentSnapshot> Transaction::get(const DocumentReference &ref) {
  if (!writes.empty())
    throw FirestoreError(QStringLiteral("invalid-argument"), QStringLiteral("A transaction reads before it writes"));
  auto c = core;
  c->requireOnline();
  QString path = ref.path();
  local::requireDocumentPath(path);
  auto doc = c->store.get(path, c->caller());
  if (doc) {
    reads.insert(path, doc->updateTime);
    c->remember(*doc);
    co_return DocumentSnapshot(DocumentReference(c, path), doc->data, {}, doc->updateTime);
  }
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
  for (auto it = reads.cbegin(); it != reads.cend(); ++it) {
    local::Precondition p;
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

Firestore::Firestore(local::Store &store, std::function<QString()> currentUid)
    : core(std::make_shared<detail::FirestoreCore>(store)) {
  core->uid = std::move(currentUid);
}

void Firestore::setCurrentUid(std::function<QString()> currentUid) { core->uid = std::move(currentUid); }
void Firestore::setServerRights(bool server) { core->server = server; }

CollectionReference Firestore::collection(const QString &path) const { return CollectionReference(core, path); }

DocumentReference Firestore::doc(const QString &path) const {
  local::requireDocumentPath(path);
  return DocumentReference(core, path);
}

Query Firestore::collectionGroup(const QString &collectionId) const {
  local::QuerySpec s;
  s.collectionId = collectionId;
  s.allDescendants = true;
  local::validateQuery(s);
  return Query(core, std::move(s));
}

WriteBatch Firestore::batch() const { return WriteBatch(core); }

kit::Task<void> Firestore::runTransactionCore(std::function<kit::Task<void>(Transaction &)> fn) const {
  auto c = core;
  for (int attempt = 1;; ++attempt) {
    c->requireOnline();
    Transaction t(c);
    auto running = fn(t);
    co_await running;
    try {
      const std::vector<local::Write> writes = t.commitWrites();
      // Another process holding the write lock is waited for here, off SQLite's sleep.
      while (!c->store.tryCommit(writes, c->caller())) {
        auto pause = QCoro::sleepFor(std::chrono::milliseconds(detail::FirestoreCore::busyRetryMs));
        co_await pause;
        if (!c->storeAlive) throw FirestoreError(QStringLiteral("unavailable"), QStringLiteral("The cloud is closed"));
      }
      co_return;
    } catch (const FirestoreError &e) {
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
    c->refresh({}, true);
  }
  co_return;
}

kit::Task<void> Firestore::enableNetwork() {
  auto c = core;
  if (!c->online) {
    c->online = true;
    c->refresh({}, true);
    c->scheduleFlush();
  }
  co_return;
}

bool Firestore::networkEnabled() const { return core->online; }
local::Store &Firestore::store() const { return core->store; }

}  // namespace cloud
