#include "cloud/local/store/sqlite_store_engine.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMutex>
#include <QSocketNotifier>
#include <QTimer>

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <atomic>
#include <chrono>
#include <set>
#include <tuple>
#include <utility>
#include <variant>

#ifdef Q_OS_LINUX
#include <fcntl.h>
#include <sys/inotify.h>
#include <unistd.h>
#endif

#include "cloud/local/store/codec.h"
#include "cloud/local/store/store.h"
#include "cloud/local/store/values.h"

namespace cloud::local {
namespace {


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
  // A statement that writes one row: false when the row would break a uniqueness constraint (SQLite
  // undoes the statement alone), instead of failing.
  bool stepUnlessTaken() {
    const int rc = sqlite3_step(st);
    if (rc == SQLITE_DONE || rc == SQLITE_ROW) return true;
    if (rc == SQLITE_CONSTRAINT_UNIQUE || rc == SQLITE_CONSTRAINT_PRIMARYKEY) return false;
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

}  // namespace

kit::Map storedDocumentFields(const QByteArray &bytes, const QString &path) {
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

namespace {

Document sqliteRowDocument(const Stmt &s) {
  Document d;
  d.path = s.text(0);
  d.data = storedDocumentFields(s.blob(1), d.path);
  d.createTime = timestampOfNs(s.integer(2));
  d.updateTime = timestampOfNs(s.integer(3));
  d.version = s.integer(4);
  return d;
}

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

SqliteStoreEngine::SqliteStoreEngine(Database &database, bool buildIndex) : db(database) {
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
}

SqliteStoreEngine::~SqliteStoreEngine() = default;

// Current when written in this layout and not since by a build that indexes every field: that one marks
// the file with 'index_version' and keeps no learnt fields.
bool SqliteStoreEngine::indexCurrent() {
  Stmt version(db, "SELECT (SELECT value FROM store_meta WHERE name = 'index_layout'),"
                   " EXISTS(SELECT 1 FROM store_meta WHERE name = 'index_version')");
  return version.step() && version.integer(0) >= Store::indexVersion && version.integer(1) == 0;
}

void SqliteStoreEngine::buildMissingIndex() {
  if (indexCurrent()) return;
  // An older layout's entries go; the queries that come learn the fields they need again.
  db.exec("BEGIN IMMEDIATE");
  try {
    if (!indexCurrent()) {
      db.exec("DELETE FROM store_index; DELETE FROM store_pairs; DELETE FROM store_pair_defs;"
              " DELETE FROM store_index_fields; DELETE FROM store_meta WHERE name = 'index_version'");
      Stmt mark(db, "INSERT INTO store_meta(name, value) VALUES('index_layout', ?)"
                    " ON CONFLICT(name) DO UPDATE SET value = excluded.value");
      mark.bind(1, qint64(Store::indexVersion));
      mark.step();
      markIndexedFieldsChanged(db);
    }
    db.exec("COMMIT");
  } catch (...) {
    sqlite3_exec(db.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
}

void SqliteStoreEngine::refreshIndexedFields() {
  // Pair definitions are only ever added (or all dropped with the entries, which marks the fields too):
  // their count and last id tell whether the set read still holds.
  Stmt mark(db, "SELECT (SELECT value FROM store_meta WHERE name = 'index_fields'),"
                " (SELECT coalesce(max(id), 0) FROM store_pair_defs), (SELECT count(*) FROM store_pair_defs)");
  const bool read = mark.step();
  const qint64 now = read ? mark.integer(0) : 0;
  const std::pair<qint64, qint64> defs{read ? mark.integer(1) : 0, read ? mark.integer(2) : 0};
  if (pairScopes.mark != now || pairScopes.defs != defs) {
    pairScopes = {now, defs, {}};
    Stmt all(db, "SELECT scope_column, scope FROM store_pair_defs");
    while (all.step()) pairScopes.scopes.insert(all.text(0) + u'\n' + all.text(1));
  }
  if (indexedFields.mark == now) return;
  indexedFields = {now, {}};
  Stmt all(db, "SELECT collection_id, field FROM store_index_fields");
  while (all.step()) indexedFields.byCollection[all.text(0)].insert(all.text(1));
}

// A document has pairs only where a definition covers its collection.
bool SqliteStoreEngine::pairsCover(const QString &parent, const QString &group) const {
  if (pairScopes.scopes.isEmpty()) return false;
  return pairScopes.scopes.contains(QStringLiteral("parent\n") + parent) ||
         pairScopes.scopes.contains(QStringLiteral("collection_id\n") + group);
}

bool SqliteStoreEngine::ensureIndexed(const QString &collectionId, const QStringList &fields) {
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
        forEachIndexEntry(storedDocumentFields(docs.blob(2), path), [&](const QString &field, IndexKind kind, const QByteArray &key) {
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

namespace {
// Whether two values make the same index entries: of the same types throughout (an int and a double of
// one number make different keys), doubles by their bits.
bool sameEntries(const kit::Value &a, const kit::Value &b) {
  using T = kit::Value::Type;
  if (a.type() != b.type()) return false;
  const auto sameBits = [](double x, double y) { return std::memcmp(&x, &y, sizeof x) == 0; };
  switch (a.type()) {
    case T::Double: return sameBits(a.toDouble(), b.toDouble());
    case T::GeoPoint:
      return sameBits(a.toGeoPoint().latitude, b.toGeoPoint().latitude) &&
             sameBits(a.toGeoPoint().longitude, b.toGeoPoint().longitude);
    case T::List:
      return a.toList().size() == b.toList().size() &&
             std::equal(a.toList().begin(), a.toList().end(), b.toList().begin(), sameEntries);
    case T::Map: {
      const kit::Map &m = a.toMap(), &n = b.toMap();
      if (m.size() != n.size()) return false;
      for (const auto &e : m) {
        const kit::Value *other = n.find(e.key);
        if (!other || !sameEntries(e.value, *other)) return false;
      }
      return true;
    }
    default: return a == b;
  }
}
}  // namespace

// Called with the indexed fields current (refreshIndexedFields() inside the write transaction).
void SqliteStoreEngine::writeIndex(qint64 rowid, const QString &path, const kit::Map &data, const kit::Map *before) {
  using Entry = std::tuple<QString, IndexKind, QByteArray>;
  const QString parent = parentPath(path);
  const QString group = lastSegment(parent);
  // Only the fields queries asked for have entries (and pairs, which need two of them).
  const auto known = indexedFields.byCollection.constFind(group);
  if (known == indexedFields.byCollection.cend() || known->isEmpty()) return;
  const QSet<QString> &wanted = *known;
  // An update that leaves every indexed field as it was (a chat's summary line, its counters) changes no
  // entry: told without working the entries out.
  if (before && std::all_of(wanted.cbegin(), wanted.cend(), [&](const QString &field) {
        const kit::Value *was = fieldAt(*before, field), *now = fieldAt(data, field);
        return was ? now && sameEntries(*was, *now) : !now;
      }))
    return;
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
  const bool paired = pairsCover(parent, group);
  if (before && paired) {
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
  if (!paired) return;
  Stmt pairs(db, "INSERT OR IGNORE INTO store_pairs(def, eq_key, order_key, path_key, doc)"
                 " SELECT p.id, e.key, o.key, e.path_key, e.doc FROM store_pair_defs p"
                 " JOIN store_index e ON e.doc = ? AND e.field = p.eq_field AND e.kind = 0"
                 " JOIN store_index o ON o.doc = e.doc AND o.field = p.order_field AND o.kind = 0"
                 " WHERE (p.scope_column = 'parent' AND p.scope = ?) OR (p.scope_column = 'collection_id' AND p.scope = ?)");
  pairs.bind(1, rowid).bind(2, parent).bind(3, group);
  pairs.step();
}

std::optional<qint64> SqliteStoreEngine::pairDefinition(const QString &scopeColumn, const QString &scope, const QString &eqField,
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
std::optional<IndexPlan> SqliteStoreEngine::pairPlan(const QuerySpec &spec) {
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

void SqliteStoreEngine::removeIndex(qint64 rowid) {
  Stmt s(db, "DELETE FROM store_index WHERE doc = ?");
  s.bind(1, rowid);
  s.step();
  Stmt p(db, "DELETE FROM store_pairs WHERE doc = ?");
  p.bind(1, rowid);
  p.step();
}

StoreEngine::Maker SqliteStoreEngine::another() const {
  return [](Database &database) { return std::make_unique<SqliteStoreEngine>(database, true); };
}

std::optional<Document> SqliteStoreEngine::read(const QString &path) {
  if (auto it = unwritten.constFind(path); it != unwritten.cend())
    return Document{path, it->data, it->createTime, it->updateTime, it->version};
  Stmt s(db, "SELECT path, data, create_ns, update_ns, version FROM store_documents WHERE path = ?");
  s.bind(1, path);
  if (s.step()) return sqliteRowDocument(s);
  return std::nullopt;
}

std::vector<Document> SqliteStoreEngine::inScope(const QuerySpec &spec) {
  writeUnwritten();
  std::vector<Document> out;
  if (spec.allDescendants) {
    Stmt s(db, "SELECT path, data, create_ns, update_ns, version FROM store_documents WHERE collection_id = ?");
    s.bind(1, spec.collectionId);
    while (s.step()) out.push_back(sqliteRowDocument(s));
  } else {
    Stmt s(db, "SELECT path, data, create_ns, update_ns, version FROM store_documents WHERE parent = ?");
    s.bind(1, spec.collectionPath);
    while (s.step()) out.push_back(sqliteRowDocument(s));
  }
  return out;
}

QStringList SqliteStoreEngine::pathsBelow(const QString &documentPath) {
  writeUnwritten();
  // Paths between "<doc>/" and "<doc>0" ('0' follows '/') are exactly those below the document.
  Stmt s(db, "SELECT path FROM store_documents WHERE path > ? AND path < ? ORDER BY path");
  s.bind(1, documentPath + QLatin1Char('/')).bind(2, documentPath + QLatin1Char('0'));
  QStringList out;
  while (s.step()) out << s.text(0);
  return out;
}

bool SqliteStoreEngine::walk(const QuerySpec &spec, const Take &take) {
  writeUnwritten();
  if (!indexReady && !(indexReady = indexCurrent())) return false;
  if (!ensureIndexed(spec.allDescendants ? spec.collectionId : lastSegment(spec.collectionPath), indexedFieldsOf(spec)))
    return false;
  auto plan = pairPlan(spec);
  if (!plan) plan = planIndexedQuery(spec);
  if (!plan) return false;
  Stmt s(db, plan->sql.constData());
  for (size_t i = 0; i < plan->binds.size(); ++i) s.bind(int(i + 1), plan->binds[i]);
  Stmt fetch(db, "SELECT path, data, create_ns, update_ns, version FROM store_documents WHERE rowid = ?");
  // A document reached through several array elements is the same neighbour each time.
  qint64 previous = -1;
  while (s.step()) {
    const qint64 rowid = s.integer(0);
    if (rowid == previous) continue;
    previous = rowid;
    fetch.bind(1, rowid);
    bool more = true;
    if (fetch.step()) {
      Document d = sqliteRowDocument(fetch);
      more = take(d);
    }
    fetch.reset();
    if (!more) break;
  }
  return true;
}

// The number of documents a query admits, counted in the index without reading a document: for
// equalities and ranges on fields, without order, cursors or limit. nullopt: only reading them answers.
std::optional<qint64> SqliteStoreEngine::count(const QuerySpec &spec) {
  writeUnwritten();
  if (!indexReady && !(indexReady = indexCurrent())) return std::nullopt;
  if (spec.startAt || spec.endAt || spec.limit || spec.limitToLast || !spec.orderBy.empty()) return std::nullopt;
  const bool group = spec.allDescendants;
  const QString scope = group ? spec.collectionId : spec.collectionPath;
  const QByteArray scopeColumn = group ? "collection_id" : "parent";
  QStringList fields;
  for (const Filter &f : spec.filters) {
    if (f.kind != Filter::Kind::Field || f.field == documentIdField()) return std::nullopt;
    const bool range = f.op == FilterOp::Less || f.op == FilterOp::LessOrEqual || f.op == FilterOp::Greater ||
                       f.op == FilterOp::GreaterOrEqual;
    if (f.op != FilterOp::Equal && !range) return std::nullopt;
    // NaN equals nothing, though it shares a key with itself.
    if (f.value.isDouble() && std::isnan(f.value.toDouble())) return std::nullopt;
    if (!fields.contains(f.field)) fields << f.field;
  }
  if (fields.isEmpty()) {
    const QByteArray sql = "SELECT count(*) FROM store_documents WHERE " + scopeColumn + " = ?";
    Stmt all(db, sql.constData());
    all.bind(1, scope);
    return all.step() ? all.integer(0) : 0;
  }
  if (!ensureIndexed(group ? scope : lastSegment(scope), fields)) return std::nullopt;
  // One entry of each filtered field per document (its whole value): a join of one alias per field.
  QByteArray from = "FROM store_index f0", where;
  std::vector<std::variant<QString, QByteArray, qint64>> joinBinds, whereBinds;
  for (qsizetype i = 0; i < fields.size(); ++i) {
    const QByteArray alias = "f" + QByteArray::number(i);
    QByteArray terms = alias + ".field = ? AND " + alias + ".kind = 0";
    std::vector<std::variant<QString, QByteArray, qint64>> binds{fields[i]};
    for (const Filter &f : spec.filters) {
      if (f.field != fields[i]) continue;
      const QByteArray key = indexKey(f.value);
      if (f.op == FilterOp::Equal) {
        terms += " AND " + alias + ".key = ?";
        binds.emplace_back(key);
        continue;
      }
      // Ranges never cross types: keys of the value's type lie in [type byte, type byte + 1).
      terms += " AND " + alias + ".key >= ? AND " + alias + ".key < ?";
      binds.emplace_back(key.left(1));
      binds.emplace_back(QByteArray(1, char(key.at(0) + 1)));
      const char *cmp = f.op == FilterOp::Less ? " < ?" : f.op == FilterOp::LessOrEqual ? " <= ?"
                        : f.op == FilterOp::Greater ? " > ?" : " >= ?";
      terms += " AND " + alias + ".key" + cmp;
      binds.emplace_back(key);
    }
    if (i == 0) {
      where = " WHERE f0." + scopeColumn + " = ? AND " + terms;
      whereBinds.emplace_back(scope);
      whereBinds.insert(whereBinds.end(), binds.begin(), binds.end());
    } else {
      from += " JOIN store_index " + alias + " ON " + alias + ".doc = f0.doc AND " + terms;
      joinBinds.insert(joinBinds.end(), binds.begin(), binds.end());
    }
  }
  Stmt s(db, ("SELECT count(*) " + from + where).constData());
  int n = 1;
  for (const auto &b : joinBinds) s.bind(n++, b);
  for (const auto &b : whereBinds) s.bind(n++, b);
  return s.step() ? s.integer(0) : 0;
}

void SqliteStoreEngine::learnFields(const QString &collectionId, const QStringList &fields) {
  writeUnwritten();
  if (!indexReady && !(indexReady = indexCurrent())) return;
  ensureIndexed(collectionId, fields);  // when it must wait, each query learns its own later
}

std::optional<qint64> SqliteStoreEngine::changeToken() {
  Stmt v(db, "PRAGMA data_version");
  if (!v.step()) return std::nullopt;
  return v.integer(0);
}

namespace {

// Every commit to a cloud file, from any connection of any process on this machine, writes the file's
// write-ahead log; the kernel tells of those writes (inotify), and the store then looks at the change
// log. The folder is watched rather than the log, which SQLite may remove and make again. Where no
// watch can be had (the user's inotify instances used up) this polls as the store would without it.
class WalListener : public QObject {
 public:
  WalListener(const QString &folder, const QString &databaseName, StoreEngine::Woken woken)
      : logName(QFile::encodeName(databaseName) + "-wal"), woken(std::move(woken)) {
    gap.setSingleShot(true);
    gap.setTimerType(Qt::PreciseTimer);
    connect(&gap, &QTimer::timeout, this, &WalListener::tell);
    settle.setSingleShot(true);
    settle.setInterval(int(settleMs));
    connect(&settle, &QTimer::timeout, this, &WalListener::tell);
#ifdef Q_OS_LINUX
    fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd >= 0 && inotify_add_watch(fd, QFile::encodeName(folder).constData(), IN_MODIFY) < 0) {
      ::close(fd);
      fd = -1;
    }
    if (fd >= 0) {
      notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
      connect(notifier.get(), &QSocketNotifier::activated, this, &WalListener::readable);
      // A commit between the store's last look and the watch is looked for once, off the caller's stack.
      QTimer::singleShot(0, this, &WalListener::tell);
      return;
    }
#else
    (void)folder;
#endif
    qWarning() << "cloud store: cannot watch" << folder << "for other connections' commits; polling";
    connect(&fallback, &QTimer::timeout, this, [this] { this->woken(0); });
    fallback.start(pollWithoutWatchMs);
  }
  ~WalListener() override {
    notifier.reset();
#ifdef Q_OS_LINUX
    if (fd >= 0) ::close(fd);
#endif
  }

 private:
  static constexpr int pollWithoutWatchMs = 50;
  // A busy file's commits are told a few at a time, at most once each wordGapMs: the store reads all
  // that are news to it at the first.
  static constexpr qint64 wordGapMs = 2;
  // A commit writes its last frame to the log a moment before it makes it visible to readers (the
  // shared index, which tells no one): a writer held up in between, on a busy machine, would leave
  // the look that the word brought seeing nothing new until the safety poll. One more look after the
  // writes have gone quiet covers that.
  static constexpr qint64 settleMs = 20;

  void readable() {
    bool heard = false;
#ifdef Q_OS_LINUX
    alignas(inotify_event) char buffer[4096];
    for (;;) {
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n <= 0) break;
      for (ssize_t at = 0; at + ssize_t(sizeof(inotify_event)) <= n;) {
        const auto *e = reinterpret_cast<const inotify_event *>(buffer + at);
        // An overflowed queue lost words: the log may have moved.
        if ((e->mask & IN_Q_OVERFLOW) || (e->len && logName == e->name)) heard = true;
        at += ssize_t(sizeof(inotify_event)) + e->len;
      }
    }
#endif
    if (!heard) return;
    settle.start();
    if (gap.isActive()) return;
    const qint64 since = lastTold.isValid() ? lastTold.elapsed() : wordGapMs;
    if (since >= wordGapMs) tell();
    else gap.start(int(wordGapMs - since));
  }

  void tell() {
    lastTold.start();
    woken(0);
  }

  QByteArray logName;
  StoreEngine::Woken woken;
  int fd = -1;
  std::unique_ptr<QSocketNotifier> notifier;
  QTimer gap, settle, fallback;
  QElapsedTimer lastTold;
};

}  // namespace

std::unique_ptr<QObject> SqliteStoreEngine::hearCommits(Woken woken) {
  if (db.inMemory()) return nullptr;
  return std::make_unique<WalListener>(db.folder(), QFileInfo(db.uri()).fileName(), std::move(woken));
}

int SqliteStoreEngine::pollIntervalMs() const { return db.inMemory() ? StoreEngine::pollIntervalMs() : safetyPollMs; }

// Every commit opens and ends a savepoint and every group a transaction: kept prepared, as the store's
// other statements are, rather than parsed again each time.
namespace {
void runPrepared(Database &db, const char *sql) {
  Stmt s(db, sql);
  s.step();
}
}  // namespace

bool SqliteStoreEngine::begin(bool wait) {
  fieldsReadInTransaction = false;
  unwritten.clear();
  admitted.clear();
  commitWrote = doomed = false;
  if (!wait) return db.tryBeginImmediate();
  runPrepared(db, "BEGIN IMMEDIATE");
  return true;
}

void SqliteStoreEngine::commit() {
  // Part of a failed commit is in the transaction: none of it may reach the file.
  if (doomed) throw Conflict(QStringLiteral("A commit of the group failed after it had written"));
  writeUnwritten();
  fieldsReadInTransaction = false;
  runPrepared(db, "COMMIT");
}

void SqliteStoreEngine::rollback() noexcept {
  fieldsReadInTransaction = false;
  unwritten.clear();
  admitted.clear();
  commitWrote = doomed = false;
  sqlite3_exec(db.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
}

bool SqliteStoreEngine::inTransaction() { return !sqlite3_get_autocommit(db.handle()); }

// A commit of a group opens no SQLite savepoint: one would copy every page the commit's statements touch
// into its journal first, some twentieth of a busy writer's time. What makes a commit fail (its rules, its
// preconditions, a document the store refuses: see admit()) is known before it writes, and a commit
// that fails then leaves nothing to undo. One that fails after writing (the disk, the file) leaves the
// transaction doomed: lost() says so, and the group is rolled back whole, not committed.
void SqliteStoreEngine::savepoint() {
  commitWrote = false;
  admitted.clear();
}

void SqliteStoreEngine::release() {
  commitWrote = false;
  admitted.clear();
}

void SqliteStoreEngine::rollbackToSavepoint() noexcept {
  fieldsReadInTransaction = false;
  if (commitWrote) doomed = true;
  commitWrote = false;
  admitted.clear();
}

void SqliteStoreEngine::admit(const QString &path, const kit::Map &data) { admitted.insert(path, encodeDocument(data)); }

// Each entry leaves only once written: one that fails to be stays, and is written again later (its
// statements are the same again), or goes with its transaction.
void SqliteStoreEngine::writeUnwritten() {
  if (unwritten.isEmpty()) return;
  for (const QString &path : unwritten.keys()) writeUnwritten(path);
}

void SqliteStoreEngine::writeUnwritten(const QString &path) {
  auto node = unwritten.find(path);
  if (node == unwritten.end()) return;
  writeOut(path, *node);
  unwritten.erase(node);
}

void SqliteStoreEngine::writeOut(const QString &path, const Unwritten &u) {
  Stmt w(db, "UPDATE store_documents SET data = ?, update_ns = ?, version = ? WHERE path = ? RETURNING rowid");
  w.bind(1, u.encoded).bind(2, timestampNs(u.updateTime)).bind(3, u.version).bind(4, path);
  if (!w.step()) throw FirestoreError(QStringLiteral("internal"), QStringLiteral("A document the commit updates has gone: %1").arg(path));
  const qint64 rowid = w.integer(0);
  while (w.step()) {}
  writeIndex(rowid, path, u.data, &u.inFile);
}

// Shared by the engines of the process (they sit on different threads), so that two commits never get
// one update time.
kit::Timestamp SqliteStoreEngine::startCommit() {
  if (!fieldsReadInTransaction || !indexedFields.mark || !inTransaction()) {
    refreshIndexedFields();
    fieldsReadInTransaction = inTransaction();
  }
  using namespace std::chrono;
  static std::atomic<qint64> lastCommitNs{0};
  const qint64 now = duration_cast<microseconds>(system_clock::now().time_since_epoch()).count() * 1000;
  qint64 last = lastCommitNs.load();
  qint64 ns = 0;
  do {
    ns = now > last ? now : last + 1000;
  } while (!lastCommitNs.compare_exchange_weak(last, ns));
  return timestampOfNs(ns);
}

StoreEngine::Stored SqliteStoreEngine::put(const QString &path, const kit::Map &data, kit::Timestamp createTime,
                                           kit::Timestamp updateTime, const Document *stored) {
  commitWrote = true;
  const kit::Map *before = stored ? &stored->data : nullptr;
  // An encoding is never empty: a null one is a document admit() did not see.
  QByteArray encoded = admitted.take(path);
  if (encoded.isNull()) encoded = encodeDocument(data);
  // Inside a transaction a stored document's update waits for its end (see Unwritten).
  if (stored && inTransaction()) {
    const auto held = unwritten.find(path);
    kit::Map inFile = held != unwritten.end() ? std::move(held->inFile) : stored->data;
    Unwritten next{std::move(encoded), data, std::move(inFile), stored->createTime, updateTime, stored->version + 1};
    const Stored written{next.createTime, next.version};
    unwritten.insert(path, std::move(next));
    return written;
  }
  writeUnwritten(path);
  // A stored document is updated in place: its path, parent and collection stay.
  if (stored) {
    Stmt u(db, "UPDATE store_documents SET data = ?, update_ns = ?, version = version + 1 WHERE path = ?"
               " RETURNING rowid, create_ns, version");
    u.bind(1, encoded).bind(2, timestampNs(updateTime)).bind(3, path);
    if (u.step()) {
      const qint64 rowid = u.integer(0);
      const Stored written{timestampOfNs(u.integer(1)), u.integer(2)};
      while (u.step()) {}
      writeIndex(rowid, path, data, before);
      return written;
    }
  }
  const QString parent = parentPath(path);
  // Read as missing: a plain insert, half the upsert's work for SQLite. Knowledge gone stale (the row is
  // there after all) fails it on the path, and the upsert below writes it.
  if (!stored) {
    Stmt fresh(db, "INSERT INTO store_documents(path, parent, collection_id, data, create_ns, update_ns, version)"
                   " VALUES(?, ?, ?, ?, ?, ?, 1)");
    fresh.bind(1, path).bind(2, parent).bind(3, lastSegment(parent)).bind(4, encoded);
    fresh.bind(5, timestampNs(createTime)).bind(6, timestampNs(updateTime));
    if (fresh.stepUnlessTaken()) {
      writeIndex(sqlite3_last_insert_rowid(db.handle()), path, data, nullptr);
      return Stored{timestampOfNs(timestampNs(createTime)), 1};
    }
  }
  Stmt s(db,
         "INSERT INTO store_documents(path, parent, collection_id, data, create_ns, update_ns, version)"
         " VALUES(?, ?, ?, ?, ?, ?, 1) ON CONFLICT(path) DO UPDATE SET data = excluded.data,"
         " update_ns = excluded.update_ns, version = version + 1 RETURNING rowid, create_ns, version");
  s.bind(1, path).bind(2, parent).bind(3, lastSegment(parent)).bind(4, encoded);
  s.bind(5, timestampNs(createTime)).bind(6, timestampNs(updateTime));
  s.step();
  const qint64 rowid = s.integer(0);
  const Stored written{timestampOfNs(s.integer(1)), s.integer(2)};
  while (s.step()) {}
  writeIndex(rowid, path, data, before);
  return written;
}

void SqliteStoreEngine::erase(const QString &path) {
  commitWrote = true;
  // The file's row goes with its index entries, whatever update of it was still to be written.
  unwritten.remove(path);
  Stmt s(db, "DELETE FROM store_documents WHERE path = ? RETURNING rowid");
  s.bind(1, path);
  if (s.step()) {
    const qint64 rowid = s.integer(0);
    while (s.step()) {}
    removeIndex(rowid);
  }
}

// A commit's paths go in a few to a statement, in their order (which the sequence keeps).
qint64 SqliteStoreEngine::append(const QStringList &paths, kit::Timestamp commitTime) {
  commitWrote = true;
  static const char *const rows[] = {
      nullptr,
      "INSERT INTO store_changes(path, commit_ns) VALUES(?, ?)",
      "INSERT INTO store_changes(path, commit_ns) VALUES(?, ?), (?, ?)",
      "INSERT INTO store_changes(path, commit_ns) VALUES(?, ?), (?, ?), (?, ?)",
      "INSERT INTO store_changes(path, commit_ns) VALUES(?, ?), (?, ?), (?, ?), (?, ?)",
  };
  constexpr qsizetype most = 4;
  const qint64 ns = timestampNs(commitTime);
  for (qsizetype at = 0; at < paths.size();) {
    const qsizetype n = std::min(most, paths.size() - at);
    Stmt s(db, rows[n]);
    for (qsizetype i = 0; i < n; ++i) s.bind(int(2 * i + 1), paths[at + i]).bind(int(2 * i + 2), ns);
    s.step();
    at += n;
  }
  return sqlite3_last_insert_rowid(db.handle());
}

void SqliteStoreEngine::changesAfter(qint64 &seq, QStringList &paths, bool &everything) {
  // One statement: the log's first entry comes with the rows (SQLite answers a lone min() from the key).
  Stmt s(db, "SELECT seq, path, (SELECT min(seq) FROM store_changes) FROM store_changes WHERE seq > ? ORDER BY seq");
  s.bind(1, seq);
  QSet<QString> seen(paths.cbegin(), paths.cend());
  bool first = true;
  while (s.step()) {
    if (std::exchange(first, false) && s.integer(2) > seq + 1) everything = true;
    seq = s.integer(0);
    QString p = s.text(1);
    if (!seen.contains(p)) {
      seen.insert(p);
      paths << p;
    }
  }
}

qint64 SqliteStoreEngine::lastSequence() {
  Stmt last(db, "SELECT coalesce(max(seq), 0) FROM store_changes");
  return last.step() ? last.integer(0) : 0;
}

void SqliteStoreEngine::prune(qint64 seq) {
  commitWrote = true;
  Stmt s(db, "DELETE FROM store_changes WHERE seq <= ?");
  s.bind(1, seq);
  s.step();
}

}  // namespace cloud::local
