#include "cloud/local/store/store.h"

#include <QDebug>
#include <QMutex>
#include <QScopeGuard>

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <set>
#include <tuple>

#include "cloud/firestore/firestore_error.h"
#include "cloud/local/store/codec.h"
#include "cloud/local/store/index.h"
#include "cloud/local/store/values.h"

namespace cloud::local {
namespace {

qint64 toNs(const kit::Timestamp &t) { return t.seconds * 1'000'000'000 + t.nanoseconds; }
kit::Timestamp fromNs(qint64 ns) {
  qint64 s = ns / 1'000'000'000, r = ns % 1'000'000'000;
  if (r < 0) {
    r += 1'000'000'000;
    --s;
  }
  return {s, qint32(r)};
}

// A prepared statement that finalizes itself.
class Stmt {
 public:
  Stmt(Database &db, const char *sql) : db(db), sql(sql), st(db.acquire(sql)) {}
  ~Stmt() { db.release(sql, st); }
  Stmt &bind(int i, const QString &s) {
    QByteArray u = s.toUtf8();
    sqlite3_bind_text(st, i, u.constData(), int(u.size()), SQLITE_TRANSIENT);
    return *this;
  }
  Stmt &bind(int i, const QByteArray &b) {
    sqlite3_bind_blob(st, i, b.constData(), int(b.size()), SQLITE_TRANSIENT);
    return *this;
  }
  Stmt &bind(int i, qint64 v) {
    sqlite3_bind_int64(st, i, v);
    return *this;
  }
  bool step() {
    int rc = sqlite3_step(st);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    db.fail(rc, QStringLiteral("step"));
  }
  QString text(int i) const {
    return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, i)), sqlite3_column_bytes(st, i));
  }
  QByteArray blob(int i) const {
    return QByteArray(static_cast<const char *>(sqlite3_column_blob(st, i)), sqlite3_column_bytes(st, i));
  }
  Stmt &bind(int i, const std::variant<QString, QByteArray, qint64> &v) {
    std::visit([&](const auto &x) { bind(i, x); }, v);
    return *this;
  }
  void reset() {
    sqlite3_reset(st);
    sqlite3_clear_bindings(st);
  }
  qint64 integer(int i) const { return sqlite3_column_int64(st, i); }

 private:
  Database &db;
  const char *sql;
  sqlite3_stmt *st = nullptr;
};

// A stored document that cannot be decoded (written before the writer kept to the reader's limits, or
// damaged) reads as one without fields, so that it fails no query of its collection and can still be
// overwritten or deleted. Told once per path and process.
kit::Map storedFields(const QByteArray &bytes, const QString &path) {
  try {
    return decodeMap(bytes);
  } catch (const FirestoreError &e) {
    static QMutex toldLock;
    static QSet<QString> told;
    const QMutexLocker locked(&toldLock);
    if (!told.contains(path)) {
      told.insert(path);
      qWarning() << "cloud store: the stored document" << path << "cannot be read, so it reads as empty:" << e.what();
    }
    return {};
  }
}

Document rowToDocument(const Stmt &s) {
  Document d;
  d.path = s.text(0);
  d.data = storedFields(s.blob(1), d.path);
  d.createTime = fromNs(s.integer(2));
  d.updateTime = fromNs(s.integer(3));
  d.version = s.integer(4);
  return d;
}

[[noreturn]] void denied(const QString &path) {
  throw FirestoreError(QStringLiteral("permission-denied"),
                       QStringLiteral("Missing or insufficient permissions (%1)").arg(path));
}

}  // namespace

Store::Store(Database &database, QObject *parent) : QObject(parent), db(database) { open(true); }

Store::Store(Database &database, IndexBuiltElsewhere, QObject *parent) : QObject(parent), db(database) {
  open(false);
}

void Store::open(bool buildIndex) {
  db.exec(
      "CREATE TABLE IF NOT EXISTS store_documents("
      " path TEXT NOT NULL UNIQUE, parent TEXT NOT NULL, collection_id TEXT NOT NULL, data BLOB NOT NULL,"
      " create_ns INTEGER NOT NULL, update_ns INTEGER NOT NULL, version INTEGER NOT NULL);"
      "CREATE INDEX IF NOT EXISTS store_documents_parent ON store_documents(parent);"
      "CREATE INDEX IF NOT EXISTS store_documents_group ON store_documents(collection_id);"
      "CREATE TABLE IF NOT EXISTS store_changes("
      " seq INTEGER PRIMARY KEY AUTOINCREMENT, path TEXT NOT NULL, commit_ns INTEGER NOT NULL);"
      // One entry per field of a document (and per distinct element of its arrays), keyed so that SQLite
      // walks a field's values in the store's order.
      "CREATE TABLE IF NOT EXISTS store_index("
      " doc INTEGER NOT NULL, field TEXT NOT NULL, kind INTEGER NOT NULL, key BLOB NOT NULL,"
      " parent TEXT NOT NULL, collection_id TEXT NOT NULL, path_key BLOB NOT NULL,"
      " PRIMARY KEY(doc, field, kind, key)) WITHOUT ROWID;"
      "CREATE INDEX IF NOT EXISTS store_index_parent ON store_index(parent, field, kind, key, path_key);"
      "CREATE INDEX IF NOT EXISTS store_index_group ON store_index(collection_id, field, kind, key, path_key);"
      // Pairs of (equality field, order field) that queries asked for, learnt on first use: SQLite walks
      // one value of the first in the order of the second without sorting.
      "CREATE TABLE IF NOT EXISTS store_pair_defs(id INTEGER PRIMARY KEY, scope_column TEXT NOT NULL,"
      " scope TEXT NOT NULL, eq_field TEXT NOT NULL, order_field TEXT NOT NULL,"
      " UNIQUE(scope_column, scope, eq_field, order_field));"
      "CREATE TABLE IF NOT EXISTS store_pairs(def INTEGER NOT NULL, eq_key BLOB NOT NULL, order_key BLOB NOT NULL,"
      " path_key BLOB NOT NULL, doc INTEGER NOT NULL, PRIMARY KEY(def, eq_key, order_key, path_key, doc)) WITHOUT ROWID;"
      "CREATE INDEX IF NOT EXISTS store_pairs_doc ON store_pairs(doc);"
      // The fields that have entries, per collection id: those a query has asked for.
      "CREATE TABLE IF NOT EXISTS store_index_fields(collection_id TEXT NOT NULL, field TEXT NOT NULL,"
      " PRIMARY KEY(collection_id, field)) WITHOUT ROWID;"
      "CREATE TABLE IF NOT EXISTS store_meta(name TEXT PRIMARY KEY, value INTEGER NOT NULL);");
  if (buildIndex) buildMissingIndex();
  else indexReady = indexCurrent();
  Stmt last(db, "SELECT coalesce(max(seq), 0) FROM store_changes");
  if (last.step()) lastSeq = last.integer(0);
  Stmt version(db, "PRAGMA data_version");
  if (version.step()) dataVersion = version.integer(0);
  pollTimer.setInterval(50);
  connect(&pollTimer, &QTimer::timeout, this, &Store::pollNow);
  accessRules.relay = [this](std::function<void(AccessRules &)> change) {
    if (!followers.empty()) forward([change](Store &s) { change(s.accessRules); });
  };
}

Store::~Store() = default;

namespace {

// A fresh token for the set of indexed fields: connections compare it with the one they read.
void markIndexedFieldsChanged(Database &db) {
  qint64 token = 0;
  sqlite3_randomness(sizeof token, &token);
  Stmt mark(db, "INSERT INTO store_meta(name, value) VALUES('index_fields', ?)"
                " ON CONFLICT(name) DO UPDATE SET value = excluded.value");
  mark.bind(1, token);
  mark.step();
}

}  // namespace

// Current when written in this layout and not since by a build that indexes every field: that one marks
// the file with 'index_version' and keeps no learnt fields.
bool Store::indexCurrent() {
  Stmt version(db, "SELECT (SELECT value FROM store_meta WHERE name = 'index_layout'),"
                   " EXISTS(SELECT 1 FROM store_meta WHERE name = 'index_version')");
  return version.step() && version.integer(0) >= indexVersion && version.integer(1) == 0;
}

void Store::buildMissingIndex() {
  if (indexCurrent()) return;
  // An older layout's entries go; the queries that come learn the fields they need again.
  db.exec("BEGIN IMMEDIATE");
  try {
    if (!indexCurrent()) {
      db.exec("DELETE FROM store_index; DELETE FROM store_pairs; DELETE FROM store_pair_defs;"
              " DELETE FROM store_index_fields; DELETE FROM store_meta WHERE name = 'index_version'");
      Stmt mark(db, "INSERT INTO store_meta(name, value) VALUES('index_layout', ?)"
                    " ON CONFLICT(name) DO UPDATE SET value = excluded.value");
      mark.bind(1, qint64(indexVersion));
      mark.step();
      markIndexedFieldsChanged(db);
    }
    db.exec("COMMIT");
  } catch (...) {
    sqlite3_exec(db.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
}

void Store::refreshIndexedFields() {
  Stmt mark(db, "SELECT value FROM store_meta WHERE name = 'index_fields'");
  const qint64 now = mark.step() ? mark.integer(0) : 0;
  if (indexedFields.mark == now) return;
  indexedFields = {now, {}};
  Stmt all(db, "SELECT collection_id, field FROM store_index_fields");
  while (all.step()) indexedFields.byCollection[all.text(0)].insert(all.text(1));
}

bool Store::ensureIndexed(const QString &collectionId, const QStringList &fields) {
  const auto missing = [&] {
    refreshIndexedFields();
    QStringList out;
    const QSet<QString> &known = indexedFields.byCollection[collectionId];
    for (const QString &f : fields)
      if (!known.contains(f)) out << f;
    return out;
  };
  if (missing().isEmpty()) return true;
  // Outside a transaction this takes the write lock if it is free; inside one (a group of commits), the
  // connection writes already.
  const bool own = sqlite3_get_autocommit(db.handle());
  try {
    if (own && !db.tryBeginImmediate()) return false;
    try {
      db.exec("SAVEPOINT store_learn");
      const QStringList learn = missing();
      const QSet<QString> wanted(learn.cbegin(), learn.cend());
      Stmt def(db, "INSERT OR IGNORE INTO store_index_fields(collection_id, field) VALUES(?, ?)");
      for (const QString &f : learn) {
        def.bind(1, collectionId).bind(2, f);
        def.step();
        def.reset();
      }
      Stmt entry(db, "INSERT OR IGNORE INTO store_index(doc, field, kind, key, parent, collection_id, path_key)"
                     " VALUES(?, ?, ?, ?, ?, ?, ?)");
      Stmt docs(db, "SELECT rowid, path, data FROM store_documents WHERE collection_id = ?");
      docs.bind(1, collectionId);
      while (docs.step()) {
        const qint64 rowid = docs.integer(0);
        const QString path = docs.text(1);
        const QString parent = parentPath(path);
        const QByteArray sortKey = pathKey(path);
        forEachIndexEntry(storedFields(docs.blob(2), path), [&](const QString &field, IndexKind kind, const QByteArray &key) {
          entry.bind(1, rowid).bind(2, field).bind(3, qint64(kind)).bind(4, key);
          entry.bind(5, parent).bind(6, collectionId).bind(7, sortKey);
          entry.step();
          entry.reset();
        }, &wanted);
      }
      markIndexedFieldsChanged(db);
      db.exec("RELEASE store_learn");
      if (own) db.exec("COMMIT");
    } catch (...) {
      if (own) sqlite3_exec(db.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
      else sqlite3_exec(db.handle(), "ROLLBACK TO store_learn; RELEASE store_learn", nullptr, nullptr, nullptr);
      throw;
    }
  } catch (const FirestoreError &e) {
    qWarning() << "cloud store: cannot learn a query index:" << e.what();
    indexedFields.mark.reset();
    return false;
  }
  return missing().isEmpty();
}

// Called with the indexed fields current (refreshIndexedFields() inside the write transaction).
void Store::writeIndex(qint64 rowid, const QString &path, const kit::Map &data, const kit::Map *before) {
  using Entry = std::tuple<QString, IndexKind, QByteArray>;
  const QString parent = parentPath(path);
  const QString group = lastSegment(parent);
  // Only the fields queries asked for have entries (and pairs, which need two of them).
  const auto known = indexedFields.byCollection.constFind(group);
  if (known == indexedFields.byCollection.cend() || known->isEmpty()) return;
  const QSet<QString> &wanted = *known;
  // An update rewrites only the entries of the fields it changed: a chat's summary line changes a few
  // of its many entries.
  std::set<Entry> stale;
  if (before)
    forEachIndexEntry(*before, [&](const QString &field, IndexKind kind, const QByteArray &key) {
      stale.emplace(field, kind, key);
    }, &wanted);
  std::vector<Entry> fresh;
  forEachIndexEntry(data, [&](const QString &field, IndexKind kind, const QByteArray &key) {
    Entry e{field, kind, key};
    if (!stale.erase(e)) fresh.push_back(std::move(e));
  }, &wanted);
  if (before && stale.empty() && fresh.empty()) return;
  if (!stale.empty()) {
    Stmt gone(db, "DELETE FROM store_index WHERE doc = ? AND field = ? AND kind = ? AND key = ?");
    for (const auto &[field, kind, key] : stale) {
      gone.bind(1, rowid).bind(2, field).bind(3, qint64(kind)).bind(4, key);
      gone.step();
      gone.reset();
    }
  }
  if (before) {
    Stmt p(db, "DELETE FROM store_pairs WHERE doc = ?");
    p.bind(1, rowid);
    p.step();
  }
  const QByteArray sortKey = pathKey(path);
  Stmt s(db, "INSERT OR IGNORE INTO store_index(doc, field, kind, key, parent, collection_id, path_key)"
             " VALUES(?, ?, ?, ?, ?, ?, ?)");
  for (const auto &[field, kind, key] : fresh) {
    s.bind(1, rowid).bind(2, field).bind(3, qint64(kind)).bind(4, key);
    s.bind(5, parent).bind(6, group).bind(7, sortKey);
    s.step();
    s.reset();
  }
  Stmt pairs(db, "INSERT OR IGNORE INTO store_pairs(def, eq_key, order_key, path_key, doc)"
                 " SELECT p.id, e.key, o.key, e.path_key, e.doc FROM store_pair_defs p"
                 " JOIN store_index e ON e.doc = ? AND e.field = p.eq_field AND e.kind = 0"
                 " JOIN store_index o ON o.doc = e.doc AND o.field = p.order_field AND o.kind = 0"
                 " WHERE (p.scope_column = 'parent' AND p.scope = ?) OR (p.scope_column = 'collection_id' AND p.scope = ?)");
  pairs.bind(1, rowid).bind(2, parent).bind(3, group);
  pairs.step();
}

std::optional<qint64> Store::pairDefinition(const QString &scopeColumn, const QString &scope, const QString &eqField,
                                            const QString &orderField) {
  auto find = [&]() -> std::optional<qint64> {
    Stmt s(db, "SELECT id FROM store_pair_defs WHERE scope_column = ? AND scope = ? AND eq_field = ? AND order_field = ?");
    s.bind(1, scopeColumn).bind(2, scope).bind(3, eqField).bind(4, orderField);
    if (s.step()) return s.integer(0);
    return std::nullopt;
  };
  if (auto id = find()) return id;
  if (!sqlite3_get_autocommit(db.handle())) return std::nullopt;
  try {
    // A query does not wait for another process's write: it runs without the pair this time.
    if (!db.tryBeginImmediate()) return std::nullopt;
    try {
      auto id = find();
      if (!id) {
        Stmt def(db, "INSERT INTO store_pair_defs(scope_column, scope, eq_field, order_field) VALUES(?, ?, ?, ?)");
        def.bind(1, scopeColumn).bind(2, scope).bind(3, eqField).bind(4, orderField);
        def.step();
        id = sqlite3_last_insert_rowid(db.handle());
        const QByteArray sql = "INSERT OR IGNORE INTO store_pairs(def, eq_key, order_key, path_key, doc)"
                               " SELECT ?, e.key, o.key, e.path_key, e.doc FROM store_index e"
                               " JOIN store_index o ON o.doc = e.doc AND o.field = ? AND o.kind = 0"
                               " WHERE e." + scopeColumn.toUtf8() + " = ? AND e.field = ? AND e.kind = 0";
        Stmt fill(db, sql.constData());
        fill.bind(1, *id).bind(2, orderField).bind(3, scope).bind(4, eqField);
        fill.step();
      }
      db.exec("COMMIT");
      return id;
    } catch (...) {
      sqlite3_exec(db.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
      throw;
    }
  } catch (const FirestoreError &e) {
    qWarning() << "cloud store: cannot learn a query index:" << e.what();
    return std::nullopt;
  }
}

// Equality on one field ordered by another (then the path): served by a learnt pair without sorting.
std::optional<IndexPlan> Store::pairPlan(const QuerySpec &spec) {
  const Filter *eq = nullptr;
  for (const Filter &f : spec.filters)
    if (f.kind == Filter::Kind::Field && f.op == FilterOp::Equal && f.field != documentIdField()) {
      eq = &f;
      break;
    }
  if (!eq) return std::nullopt;
  const std::vector<OrderBy> order = effectiveOrdering(spec);
  if (order.size() != 2 || order[0].field == documentIdField() || order[0].field == eq->field) return std::nullopt;
  const QString scopeColumn = spec.allDescendants ? QStringLiteral("collection_id") : QStringLiteral("parent");
  const QString scope = spec.allDescendants ? spec.collectionId : spec.collectionPath;
  auto def = pairDefinition(scopeColumn, scope, eq->field, order[0].field);
  if (!def) return std::nullopt;
  IndexPlan plan;
  plan.binds = {*def, indexKey(eq->value)};
  plan.sql = "SELECT doc FROM store_pairs WHERE def = ? AND eq_key = ?";
  const CursorKeyRange range = cursorKeyRange(spec, order);
  if (range.low) {
    plan.sql += " AND order_key >= ?";
    plan.binds.emplace_back(*range.low);
  }
  if (range.high) {
    plan.sql += " AND order_key <= ?";
    plan.binds.emplace_back(*range.high);
  }
  plan.sql += " ORDER BY order_key";
  if (order[0].descending != spec.limitToLast) plan.sql += " DESC";
  plan.sql += ", path_key";
  if (order[1].descending != spec.limitToLast) plan.sql += " DESC";
  return plan;
}

void Store::removeIndex(qint64 rowid) {
  Stmt s(db, "DELETE FROM store_index WHERE doc = ?");
  s.bind(1, rowid);
  s.step();
  Stmt p(db, "DELETE FROM store_pairs WHERE doc = ?");
  p.bind(1, rowid);
  p.step();
}

std::optional<Document> Store::load(const QString &path) {
  if (queryReads)
    if (auto it = queryReads->constFind(path); it != queryReads->cend()) return *it;
  checkKnown();
  if (auto it = known.constFind(path); it != known.cend()) return *it;
  Stmt s(db, "SELECT path, data, create_ns, update_ns, version FROM store_documents WHERE path = ?");
  s.bind(1, path);
  std::optional<Document> doc;
  if (s.step()) doc = rowToDocument(s);
  if (queryReads) queryReads->insert(path, doc);
  remember(path, doc);
  return doc;
}

// Another connection's commit changes data_version; this connection's own commits keep `known` current.
// While a group holds the write lock nobody else commits: one look at its start is enough.
void Store::checkKnown() {
  if (knownChecked) return;
  Stmt v(db, "PRAGMA data_version");
  const qint64 version = v.step() ? v.integer(0) : -1;
  if (version != knownVersion) known.clear();
  knownVersion = version;
  knownChecked = grouped();
}

void Store::remember(const QString &path, std::optional<Document> doc) {
  // Bounded: a store that reads many documents keeps the recent ones.
  constexpr qsizetype keepAtMost = 4096;
  if (known.size() >= keepAtMost) known.clear();
  known.insert(path, std::move(doc));
}

void Store::forgetKnown() {
  known.clear();
  knownChecked = false;
}

std::vector<Document> Store::candidates(const QuerySpec &spec) {
  std::vector<Document> out;
  if (spec.allDescendants) {
    Stmt s(db, "SELECT path, data, create_ns, update_ns, version FROM store_documents WHERE collection_id = ?");
    s.bind(1, spec.collectionId);
    while (s.step()) out.push_back(rowToDocument(s));
  } else {
    Stmt s(db, "SELECT path, data, create_ns, update_ns, version FROM store_documents WHERE parent = ?");
    s.bind(1, spec.collectionPath);
    while (s.step()) out.push_back(rowToDocument(s));
  }
  return out;
}

bool Store::allows(const AccessRequest &request) const {
  if (request.server) return true;
  if (!accessHook) return accessRules.check(request);
  AccessRequest asked = request;
  asked.storeRules = &accessRules;
  return accessHook(asked);
}

void Store::checkAccess(const AccessRequest &request) const {
  if (!allows(request)) denied(request.path);
}

std::optional<Document> Store::get(const QString &path, const Caller &caller) {
  requireDocumentPath(path);
  auto doc = load(path);
  AccessRequest r{caller.uid, caller.server, Operation::Get, path, std::nullopt, std::nullopt, {}, nullptr};
  if (doc) r.before = doc->data;
  checkAccess(r);
  if (doc && !caller.server && !accessHook) accessRules.redact(r, doc->data);
  return doc;
}

std::vector<Document> Store::fullScanQuery(const QuerySpec &spec) {
  validateQuery(spec);
  return runQuery(spec, candidates(spec));
}

std::optional<std::vector<Document>> Store::indexedQuery(const QuerySpec &spec) { return walkIndex(spec, nullptr); }

std::optional<std::vector<Document>> Store::walkIndex(const QuerySpec &spec, const Admit *admit) {
  validateQuery(spec);
  if (!indexReady && !(indexReady = indexCurrent())) return std::nullopt;
  if (!ensureIndexed(spec.allDescendants ? spec.collectionId : lastSegment(spec.collectionPath), indexedFieldsOf(spec)))
    return std::nullopt;
  auto plan = pairPlan(spec);
  if (!plan) plan = planIndexedQuery(spec);
  if (!plan) return std::nullopt;
  std::vector<Document> out;
  if (spec.limit && *spec.limit == 0) return out;
  Stmt s(db, plan->sql.constData());
  for (size_t i = 0; i < plan->binds.size(); ++i) s.bind(int(i + 1), plan->binds[i]);
  Stmt fetch(db, "SELECT path, data, create_ns, update_ns, version FROM store_documents WHERE rowid = ?");
  // Candidates come in query order; the filters and cursors decide on the whole document, then `admit`
  // (a client's right to read it), and the limit stops the walk. A document reached through several
  // array elements is the same neighbour each time.
  const std::vector<OrderBy> order = effectiveOrdering(spec);
  const bool cursors = spec.startAt || spec.endAt;
  qint64 previous = -1;
  while (s.step()) {
    const qint64 rowid = s.integer(0);
    if (rowid == previous) continue;
    previous = rowid;
    fetch.bind(1, rowid);
    if (fetch.step()) {
      Document d = rowToDocument(fetch);
      if (matchesFilters(spec, d) && (!cursors || withinCursors(spec, order, d)) && (!admit || (*admit)(d)))
        out.push_back(std::move(d));
    }
    fetch.reset();
    if (spec.limit && qint64(out.size()) >= *spec.limit) break;
  }
  if (spec.limitToLast) std::reverse(out.begin(), out.end());
  return out;
}

namespace {

bool namesField(const std::vector<Filter> &filters, const AccessRules &rules) {
  for (const Filter &f : filters)
    if (rules.mayHide(f.field) || namesField(f.children, rules)) return true;
  return false;
}

// Whether the query filters or orders by a field that some readers do not see.
bool touchesHiddenFields(const QuerySpec &spec, const AccessRules &rules) {
  if (!rules.hidesAny()) return false;
  for (const OrderBy &o : spec.orderBy)
    if (rules.mayHide(o.field)) return true;
  return namesField(spec.filters, rules);
}

// What the query's own terms say of every document it can find (its equalities and array-contains, and
// the id it names): the probe that rules judge when no stored document is there to judge.
void constrain(const std::vector<Filter> &filters, kit::Map &fields, QString &id) {
  for (const Filter &f : filters) {
    if (f.kind == Filter::Kind::And) constrain(f.children, fields, id);
    if (f.kind != Filter::Kind::Field) continue;
    if (f.field == documentIdField()) {
      if (f.op != FilterOp::Equal) continue;
      id = f.value.isReference() ? lastSegment(f.value.toReference().path) : f.value.asString();
    } else if (f.op == FilterOp::Equal) {
      setField(fields, f.field, f.value);
    } else if (f.op == FilterOp::ArrayContains) {
      setField(fields, f.field, kit::List{f.value});
    }
  }
}

// The query without its limit: every document it admits, in its order.
QuerySpec unlimited(const QuerySpec &spec) {
  QuerySpec all = spec;
  all.limit.reset();
  all.limitToLast = false;
  return all;
}

}  // namespace

// A client's answer holds the documents it may read, and only they and the query's shape decide it: a
// document it may not read neither refuses the query nor takes a place in its page, or a filter on a
// value the client cannot see would tell that value by whether the query fails or comes back short.
std::vector<Document> Store::query(const QuerySpec &spec, const Caller &caller) {
  if (caller.server) {
    auto indexed = indexedQuery(spec);
    return indexed ? std::move(*indexed) : fullScanQuery(spec);
  }
  const bool redacts = !accessHook;
  if (redacts && !accessRules.queryAllowed(spec, caller.uid)) denied(spec.allDescendants ? spec.collectionId : spec.collectionPath);
  // The rules of a page of messages read the same chat for every message: once per query is enough.
  QHash<QString, std::optional<Document>> reads;
  auto *const outer = std::exchange(queryReads, &reads);
  const auto forget = qScopeGuard([this, outer] { queryReads = outer; });
  const Admit admit = [&](Document &d) {
    const AccessRequest r{caller.uid, false, Operation::List, d.path, d.data, std::nullopt, {}, nullptr};
    if (!allows(r)) return false;
    if (redacts) accessRules.redact(r, d.data);  // (a no-op for documents already seen as this reader sees them)
    return true;
  };
  std::vector<Document> docs;
  if (redacts && touchesHiddenFields(spec, accessRules)) {
    // Answered over the documents as this reader sees them, so that a hidden value cannot be found by
    // searching for it.
    validateQuery(spec);
    std::vector<Document> seen = candidates(spec);
    for (auto &d : seen)
      accessRules.redact({caller.uid, false, Operation::List, d.path, d.data, std::nullopt, {}, nullptr}, d.data);
    docs = runQuery(spec, std::move(seen), admit);
  } else if (auto indexed = walkIndex(spec, &admit)) {
    docs = std::move(*indexed);
  } else {
    docs = runQuery(spec, candidates(spec), admit);
  }
  // An empty answer is refused when the query's shape is: its collection closed to clients, or what the
  // query asks for not the caller's to read.
  const QString scope = spec.allDescendants ? spec.collectionId : spec.collectionPath;
  if (docs.empty() && redacts && !accessRules.listable(scope, spec.allDescendants, caller.uid)) denied(scope);
  if (docs.empty() && !spec.allDescendants && !mayList(spec, caller)) denied(scope);
  return docs;
}

// Whether the rules would let the caller read some document of the query's shape: asked of a probe
// made from the query's terms alone, so that the answer cannot depend on what is stored. The probe
// takes the id the query names, else both an id of no one and the caller's own (the id of the
// documents that rules give their owner).
bool Store::mayList(const QuerySpec &spec, const Caller &caller) {
  kit::Map fields;
  QString named;
  constrain(spec.filters, fields, named);
  const QStringList ids = !named.isEmpty() && !named.contains(u'/') ? QStringList{named} : QStringList{QStringLiteral("{}"), caller.uid};
  for (const QString &id : ids) {
    if (id.isEmpty()) continue;
    const AccessRequest probe{caller.uid, false, Operation::List, spec.collectionPath + u'/' + id, fields, std::nullopt, {}, nullptr};
    if (allows(probe)) return true;
  }
  return false;
}

std::vector<Document> Store::queryAmong(const QuerySpec &spec, const QStringList &paths, const Caller &caller) {
  validateQuery(spec);
  if (!caller.server && !accessHook && !accessRules.queryAllowed(spec, caller.uid))
    denied(spec.allDescendants ? spec.collectionId : spec.collectionPath);
  std::vector<Document> seen;
  for (const QString &path : paths)
    if (inScope(spec, path))
      if (auto d = load(path)) seen.push_back(std::move(*d));
  const auto request = [&](const Document &d) {
    return AccessRequest{caller.uid, caller.server, Operation::List, d.path, d.data, std::nullopt, {}, nullptr};
  };
  const bool asSeen = !caller.server && !accessHook && touchesHiddenFields(spec, accessRules);
  if (asSeen)
    for (auto &d : seen) accessRules.redact(request(d), d.data);
  std::vector<Document> docs = runQuery(unlimited(spec), std::move(seen));
  if (caller.server) return docs;
  QHash<QString, std::optional<Document>> reads;
  auto *const outer = std::exchange(queryReads, &reads);
  const auto forget = qScopeGuard([this, outer] { queryReads = outer; });
  // As in query(): what the caller may not read leaves the answer, whatever it holds.
  std::vector<Document> out;
  for (auto &d : docs) {
    const AccessRequest r = request(d);
    if (!allows(r)) continue;
    if (!accessHook) accessRules.redact(r, d.data);
    out.push_back(std::move(d));
  }
  return out;
}

QStringList Store::pathsBelow(const QString &documentPath) {
  requireDocumentPath(documentPath);
  // Paths between "<doc>/" and "<doc>0" ('0' follows '/') are exactly those below the document.
  Stmt s(db, "SELECT path FROM store_documents WHERE path > ? AND path < ? ORDER BY path");
  s.bind(1, documentPath + QLatin1Char('/')).bind(2, documentPath + QLatin1Char('0'));
  QStringList out;
  while (s.step()) out << s.text(0);
  return out;
}

qint64 Store::count(const QuerySpec &spec, const Caller &caller) { return qint64(query(spec, caller).size()); }

// Called inside the write transaction. Shared by the stores of the process (they sit on different
// threads), so that two commits never get one update time.
kit::Timestamp Store::nextCommitTime() {
  using namespace std::chrono;
  static std::atomic<qint64> lastCommitNs{0};
  const qint64 now = duration_cast<microseconds>(system_clock::now().time_since_epoch()).count() * 1000;
  qint64 last = lastCommitNs.load();
  qint64 ns = 0;
  do {
    ns = now > last ? now : last + 1000;
  } while (!lastCommitNs.compare_exchange_weak(last, ns));
  return fromNs(ns);
}

kit::Timestamp Store::commit(const std::vector<Write> &writes, const Caller &caller) {
  for (const auto &w : writes) requireDocumentPath(w.path);
  if (grouped()) return commitInTransaction(writes, caller);
  beginGroup();
  if (batching) return commitInTransaction(writes, caller);
  return commitAlone(writes, caller);
}

std::optional<kit::Timestamp> Store::tryCommit(const std::vector<Write> &writes, const Caller &caller) {
  for (const auto &w : writes) requireDocumentPath(w.path);
  if (grouped()) return commitInTransaction(writes, caller);
  if (!db.tryBeginImmediate()) return std::nullopt;
  groupDepth = 1;
  groupNews = {{}, false, false, lastSeq};
  if (batching) return commitInTransaction(writes, caller);
  return commitAlone(writes, caller);
}

void Store::endBatch() {
  batching = false;
  if (grouped()) endGroup();
}

void Store::beginGroup() {
  if (groupDepth++ > 0) return;
  try {
    if (waitsForLock) db.exec("BEGIN IMMEDIATE");
    else if (!db.tryBeginImmediate()) throw LockTaken{};
  } catch (...) {
    groupDepth = 0;
    throw;
  }
  groupNews = {{}, false, false, lastSeq};
}

void Store::endGroup() {
  if (groupDepth <= 0 || --groupDepth > 0) return;
  GroupNews news = std::exchange(groupNews, {});
  knownChecked = false;
  try {
    db.exec("COMMIT");
  } catch (...) {
    sqlite3_exec(db.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
    forgetKnown();
    lastSeq = news.lastSeqBefore;
    throw;
  }
  told(news.paths, news.everything, news.committed);
}

void Store::abandonGroup() {
  groupDepth = 0;
  forgetKnown();
  sqlite3_exec(db.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
  lastSeq = std::exchange(groupNews, {}).lastSeqBefore;
}

// A commit outside a group is a group of its own, so that what its triggers write reaches the disk in
// the same transaction.
kit::Timestamp Store::commitAlone(const std::vector<Write> &writes, const Caller &caller) {
  kit::Timestamp at;
  try {
    at = commitInTransaction(writes, caller);
  } catch (...) {
    abandonGroup();
    throw;
  }
  endGroup();
  return at;
}

void Store::told(const QStringList &paths, bool everything, bool committed) {
  if (!paths.isEmpty() || everything) notify(paths, everything);
  if (committed) {
    for (const auto &[id, f] : followers) f.poll();
    if (committedHere) committedHere();
  }
}

// Runs in a savepoint of the group's transaction: a failure undoes only this commit.
kit::Timestamp Store::commitInTransaction(const std::vector<Write> &writes, const Caller &caller) {
  std::vector<Change> changes;
  QStringList foreign;
  bool everything = false;
  kit::Timestamp commitTime;
  db.exec("SAVEPOINT store_commit");
  const qint64 seqBefore = lastSeq;
  // What the commit stored, in the order of `order`, for the reads of the rest of the group.
  std::vector<std::optional<Document>> written;
  try {
    commitTime = nextCommitTime();
    refreshIndexedFields();
    // The state of each touched document as the batch goes, starting from the stored one.
    QHash<QString, std::optional<Document>> state;
    QHash<QString, std::optional<kit::Map>> original;
    QStringList order;
    QSet<QString> touched;
    for (const Write &w : writes) {
      if (!state.contains(w.path)) {
        state.insert(w.path, load(w.path));
        original.insert(w.path, state[w.path] ? std::optional<kit::Map>(state[w.path]->data) : std::nullopt);
        order << w.path;
      }
      std::optional<Document> &cur = state[w.path];
      if (w.precondition.exists && *w.precondition.exists != cur.has_value()) {
        if (w.kind == Write::Kind::Update && !cur)
          throw FirestoreError(QStringLiteral("not-found"), QStringLiteral("No document to update: %1").arg(w.path));
        throw FirestoreError(cur ? QStringLiteral("already-exists") : QStringLiteral("failed-precondition"),
                             QStringLiteral("Precondition failed for %1").arg(w.path));
      }
      if (w.precondition.updateTime && (!cur || cur->updateTime != *w.precondition.updateTime))
        throw FirestoreError(QStringLiteral("failed-precondition"),
                             QStringLiteral("The document changed since it was read: %1").arg(w.path));
      if (w.kind == Write::Kind::Verify) continue;
      touched.insert(w.path);
      std::optional<kit::Map> before = cur ? std::optional<kit::Map>(cur->data) : std::nullopt;
      std::optional<kit::Map> after = applyWrite(w, before, commitTime);
      Operation op = w.kind == Write::Kind::Delete ? Operation::Delete
                                                   : (before ? Operation::Update : Operation::Create);
      checkAccess({caller.uid, caller.server, op, w.path, before, after, {}, nullptr});
      if (after) {
        Document d = cur ? *cur : Document{w.path, {}, commitTime, commitTime, 0};
        d.data = std::move(*after);
        d.updateTime = commitTime;
        cur = std::move(d);
      } else {
        cur.reset();
      }
    }
    order.erase(std::remove_if(order.begin(), order.end(), [&](const QString &p) { return !touched.contains(p); }),
                order.end());
    for (const QString &path : order) {
      const std::optional<Document> &doc = state[path];
      if (doc) {
        const QString parent = parentPath(path);
        Stmt s(db,
               "INSERT INTO store_documents(path, parent, collection_id, data, create_ns, update_ns, version)"
               " VALUES(?, ?, ?, ?, ?, ?, 1) ON CONFLICT(path) DO UPDATE SET data = excluded.data,"
               " update_ns = excluded.update_ns, version = version + 1 RETURNING rowid, create_ns, version");
        s.bind(1, path).bind(2, parent).bind(3, lastSegment(parent)).bind(4, encodeDocument(doc->data));
        s.bind(5, toNs(doc->createTime)).bind(6, toNs(commitTime));
        s.step();
        const qint64 rowid = s.integer(0);
        written.push_back(Document{path, doc->data, fromNs(s.integer(1)), commitTime, s.integer(2)});
        while (s.step()) {}
        const std::optional<kit::Map> &stored = original[path];
        writeIndex(rowid, path, doc->data, stored ? &*stored : nullptr);
      } else {
        written.push_back(std::nullopt);
        Stmt s(db, "DELETE FROM store_documents WHERE path = ? RETURNING rowid");
        s.bind(1, path);
        if (s.step()) {
          const qint64 rowid = s.integer(0);
          while (s.step()) {}
          removeIndex(rowid);
        }
      }
      changes.push_back({path, original[path], doc ? std::optional<kit::Map>(doc->data) : std::nullopt});
    }
    // Commits of other connections since our last look: ours come after them in the log.
    readForeignChanges(foreign, everything);
    for (const QString &path : order) {
      Stmt s(db, "INSERT INTO store_changes(path, commit_ns) VALUES(?, ?)");
      s.bind(1, path).bind(2, toNs(commitTime));
      s.step();
    }
    if (!order.isEmpty()) lastSeq = sqlite3_last_insert_rowid(db.handle());
    if (++commitsSincePrune >= 256) {
      commitsSincePrune = 0;
      Stmt s(db, "DELETE FROM store_changes WHERE seq <= ?");
      s.bind(1, lastSeq - changeLogKeep);
      s.step();
    }
    db.exec("RELEASE store_commit");
    for (qsizetype i = 0; i < order.size(); ++i) remember(order[i], std::move(written[size_t(i)]));
  } catch (...) {
    sqlite3_exec(db.handle(), "ROLLBACK TO store_commit; RELEASE store_commit", nullptr, nullptr, nullptr);
    lastSeq = seqBefore;  // what it read of other connections is read again
    forgetKnown();
    throw;
  }
  groupNews.paths << foreign;
  for (const auto &c : changes) groupNews.paths << c.path;
  groupNews.everything = groupNews.everything || everything;
  groupNews.committed = groupNews.committed || !changes.empty();
  runTriggers(changes, commitTime);
  return commitTime;
}

void Store::readForeignChanges(QStringList &paths, bool &everything) {
  // Two subqueries: SQLite answers a lone min() or max() from the key, but scans the table for both.
  Stmt first(db,
             "SELECT coalesce((SELECT min(seq) FROM store_changes), 0),"
             " coalesce((SELECT max(seq) FROM store_changes), 0)");
  first.step();
  const qint64 minSeq = first.integer(0), maxSeq = first.integer(1);
  if (maxSeq <= lastSeq) return;
  if (minSeq > lastSeq + 1) everything = true;
  Stmt s(db, "SELECT seq, path FROM store_changes WHERE seq > ? ORDER BY seq");
  s.bind(1, lastSeq);
  QSet<QString> seen(paths.cbegin(), paths.cend());
  while (s.step()) {
    lastSeq = s.integer(0);
    QString p = s.text(1);
    if (!seen.contains(p)) {
      seen.insert(p);
      paths << p;
    }
  }
}

void Store::pollNow() {
  try {
    Stmt v(db, "PRAGMA data_version");
    if (!v.step()) return;
    const qint64 version = v.integer(0);
    if (version == dataVersion) return;
    dataVersion = version;
    QStringList paths;
    bool everything = false;
    readForeignChanges(paths, everything);
    if (!paths.isEmpty() || everything) notify(paths, everything);
  } catch (const FirestoreError &e) {
    qWarning() << "cloud store: polling for changes failed:" << e.what();
  }
}

void Store::later(std::function<void()> fn) {
  if (deferring) {
    deferring(std::move(fn));
    return;
  }
  QMetaObject::invokeMethod(this, std::move(fn), Qt::QueuedConnection);
}

bool Store::runWithoutWaiting(const std::function<void()> &work) {
  const bool waited = std::exchange(waitsForLock, false);
  try {
    work();
  } catch (const LockTaken &) {
    waitsForLock = waited;
    return false;
  } catch (...) {
    waitsForLock = waited;
    throw;
  }
  waitsForLock = waited;
  return true;
}

void Store::setPollInterval(int ms) {
  pollTimer.setInterval(ms);
  forward([ms](Store &s) { s.setPollInterval(ms); });
}

void Store::setAccessHook(AccessHook hook) {
  forward([hook](Store &s) { s.setAccessHook(hook); });
  accessHook = std::move(hook);
}

int Store::addFollower(Follower follower) {
  const int id = nextFollowerId++;
  followers.emplace(id, std::move(follower));
  return id;
}

void Store::removeFollower(int id) { followers.erase(id); }

void Store::followerCommitted(int id) {
  for (const auto &[other, f] : followers)
    if (other != id) f.poll();
  if (!listeners.empty()) pollNow();
}

void Store::forward(std::function<void(Store &)> change) {
  for (const auto &[id, f] : followers) f.configure(change);
}

Store::Configuration Store::configuration() const {
  Configuration c{accessRules, accessHook, triggers, pollTimer.interval()};
  c.rules.relay = nullptr;
  return c;
}

void Store::adopt(Configuration c) {
  c.rules.relay = std::move(accessRules.relay);
  accessRules = std::move(c.rules);
  accessHook = std::move(c.hook);
  triggers = std::move(c.triggers);
  pollTimer.setInterval(c.pollMs);
}

int Store::addChangeListener(ChangeListener listener) {
  const int id = nextListenerId++;
  listeners.emplace(id, std::move(listener));
  if (!pollTimer.isActive()) pollTimer.start();
  return id;
}

void Store::removeChangeListener(int id) {
  listeners.erase(id);
  if (listeners.empty()) pollTimer.stop();
}

void Store::notify(const QStringList &paths, bool everything) {
  // Listeners may add or remove listeners while being told.
  std::vector<int> ids;
  for (const auto &[id, fn] : listeners) ids.push_back(id);
  for (int id : ids) {
    auto it = listeners.find(id);
    if (it == listeners.end()) continue;
    ChangeListener fn = it->second;
    fn(paths, everything);
  }
}

void Store::onCreate(const QString &pattern, TriggerFn fn) {
  forward([pattern, fn](Store &s) { s.onCreate(pattern, fn); });
  triggers.push_back({TriggerKind::Create, pattern, std::move(fn)});
}
void Store::onUpdate(const QString &pattern, TriggerFn fn) {
  forward([pattern, fn](Store &s) { s.onUpdate(pattern, fn); });
  triggers.push_back({TriggerKind::Update, pattern, std::move(fn)});
}
void Store::onWrite(const QString &pattern, TriggerFn fn) {
  forward([pattern, fn](Store &s) { s.onWrite(pattern, fn); });
  triggers.push_back({TriggerKind::Write, pattern, std::move(fn)});
}
void Store::onDelete(const QString &pattern, TriggerFn fn) {
  forward([pattern, fn](Store &s) { s.onDelete(pattern, fn); });
  triggers.push_back({TriggerKind::Delete, pattern, std::move(fn)});
}

void Store::runTriggers(const std::vector<Change> &changes, kit::Timestamp commitTime) {
  if (triggers.empty()) return;
  if (triggerDepth >= maxTriggerDepth) {
    qWarning() << "cloud store: triggers nested too deep; not running them for" << changes.size() << "changes";
    return;
  }
  ++triggerDepth;
  const std::vector<Trigger> snapshot = triggers;
  for (const Change &c : changes) {
    for (const Trigger &t : snapshot) {
      bool fires = false;
      switch (t.kind) {
        case TriggerKind::Create: fires = !c.before && c.after; break;
        case TriggerKind::Update: fires = c.before && c.after; break;
        case TriggerKind::Delete: fires = c.before && !c.after; break;
        case TriggerKind::Write: fires = c.before || c.after; break;
      }
      if (!fires) continue;
      auto params = matchPattern(t.pattern, c.path);
      if (!params) continue;
      try {
        t.fn({c.path, c.before, c.after, *params, commitTime, this});
      } catch (const std::exception &e) {
        qWarning() << "cloud store: trigger on" << t.pattern << "failed:" << e.what();
      }
    }
  }
  --triggerDepth;
}

}  // namespace cloud::local
