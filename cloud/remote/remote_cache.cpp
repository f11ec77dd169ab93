/*
 * Keeps documents as JSON text in one SQLite table, along with paths known to hold nothing. Each
 * document write goes through store, which stamps the row with a rising counter; at intervals trim
 * uses these stamps to drop the oldest rows. Reading leaves the stamp alone, so age counts from
 * the last write. A row that fails to decode reads as if it were not cached.
 */
#include "cloud/remote/remote_cache.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include "cloud/backend/values.h"
#include "cloud/remote/wire_codec.h"
#include "kit/json.h"

namespace cloud::remote {

namespace {

// One prepared statement for one call.
class CacheStatement {
 public:
  // When preparing fails, st stays null: bind then does nothing and step returns false. The column
  // readers have no such check, so they need a step that returned true first.
  CacheStatement(sqlite3 *db, const char *sql) {
    if (db) sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
  }
  ~CacheStatement() { sqlite3_finalize(st); }
  CacheStatement &bind(int i, const QString &text) {
    const QByteArray utf8 = text.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because utf8 is gone when bind
    // returns.
    if (st) sqlite3_bind_text(st, i, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    return *this;
  }
  CacheStatement &bind(int i, const QByteArray &bytes) {
    if (st) sqlite3_bind_text(st, i, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
    return *this;
  }
  CacheStatement &bind(int i, qint64 n) {
    if (st) sqlite3_bind_int64(st, i, n);
    return *this;
  }
  bool step() { return st && sqlite3_step(st) == SQLITE_ROW; }
  QByteArray text(int col) const {
    return QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(st, col)), sqlite3_column_bytes(st, col));
  }
  bool isNull(int col) const { return sqlite3_column_type(st, col) == SQLITE_NULL; }

 private:
  sqlite3_stmt *st = nullptr;
};

Document cachedDocumentOf(const QByteArray &body) { return wire::decodeDocument(kit::json::decode(body)); }

}  // namespace

RemoteCache::RemoteCache(const QString &path) {
  QString file = path;
  if (!file.isEmpty()) QDir().mkpath(QFileInfo(file).absolutePath());
  if (file.isEmpty() || sqlite3_open(QFile::encodeName(file).constData(), &db) != SQLITE_OK) {
    if (db) sqlite3_close(db);
    db = nullptr;
    sqlite3_open(":memory:", &db);
  }
  exec("PRAGMA journal_mode=WAL");
  exec("PRAGMA synchronous=NORMAL");
  exec("CREATE TABLE IF NOT EXISTS cached_docs (path TEXT PRIMARY KEY, parent TEXT NOT NULL, collection_id TEXT NOT NULL,"
       " body TEXT, touched INTEGER NOT NULL)");
  exec("CREATE INDEX IF NOT EXISTS cached_docs_parent ON cached_docs (parent)");
  exec("CREATE INDEX IF NOT EXISTS cached_docs_group ON cached_docs (collection_id)");
  exec("CREATE TABLE IF NOT EXISTS cache_meta (key TEXT PRIMARY KEY, value TEXT)");
  CacheStatement last(db, "SELECT max(touched) FROM cached_docs");
  // Carrying on from the highest stamp keeps new rows newer than those of earlier runs; starting
  // again at 0 would make trim drop the fresh ones. On an empty table max() still returns a row,
  // holding NULL.
  if (last.step() && !last.isNull(0)) tick = last.text(0).toLongLong();
}

RemoteCache::~RemoteCache() { sqlite3_close(db); }

void RemoteCache::exec(const char *sql) {
  if (db) sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
}

void RemoteCache::setOwner(const QString &uid) {
  CacheStatement read(db, "SELECT value FROM cache_meta WHERE key = 'owner'");
  const QString owner = read.step() ? QString::fromUtf8(read.text(0)) : QString();
  if (owner == uid) return;
  // Emptied before the new owner is written: if the program stops in between, the old owner is
  // still recorded and the next call empties again. The other order could leave one user's
  // documents under another's name.
  exec("DELETE FROM cached_docs");
  CacheStatement write(db, "INSERT OR REPLACE INTO cache_meta (key, value) VALUES ('owner', ?1)");
  write.bind(1, uid).step();
}

void RemoteCache::store(const QString &path, const QByteArray &body) {
  const QString parent = parentPath(path);
  CacheStatement st(db, "INSERT OR REPLACE INTO cached_docs (path, parent, collection_id, body, touched) VALUES (?1, ?2, ?3, ?4, ?5)");
  st.bind(1, path).bind(2, parent).bind(3, lastSegment(parent));
  // An unbound parameter is NULL in SQLite, and a NULL body records that the document is known not
  // to exist.
  if (!body.isNull()) st.bind(4, body);
  st.bind(5, ++tick).step();
  if (++puts % 200 == 0) trim();
}

void RemoteCache::put(const Document &doc) { store(doc.path, kit::json::encode(kit::Value(wire::encodeDocument(doc)))); }

void RemoteCache::putMissing(const QString &path) { store(path, QByteArray()); }

// An outer nullopt means the cache cannot tell, an inner one that the document is known to be
// missing. Callers have to keep the two apart.
std::optional<std::optional<Document>> RemoteCache::document(const QString &path) {
  CacheStatement st(db, "SELECT body FROM cached_docs WHERE path = ?1");
  st.bind(1, path);
  if (!st.step()) return std::nullopt;
  if (st.isNull(0)) return std::optional<Document>();
  try {
    return std::optional<Document>(cachedDocumentOf(st.text(0)));
  } catch (const std::exception &) {
    return std::nullopt;
  }
}

std::vector<Document> RemoteCache::inScope(const QuerySpec &spec) {
  const bool group = spec.allDescendants;
  CacheStatement st(db, group ? "SELECT body FROM cached_docs WHERE collection_id = ?1 AND body IS NOT NULL"
                              : "SELECT body FROM cached_docs WHERE parent = ?1 AND body IS NOT NULL");
  st.bind(1, group ? spec.collectionId : spec.collectionPath);
  std::vector<Document> out;
  while (st.step()) {
    try {
      Document d = cachedDocumentOf(st.text(0));
      if (cloud::inScope(spec, d.path)) out.push_back(std::move(d));
    } catch (const std::exception &) {
    }
  }
  return out;
}

int RemoteCache::size() {
  CacheStatement st(db, "SELECT count(*) FROM cached_docs");
  return st.step() ? st.text(0).toInt() : 0;
}

void RemoteCache::trim() {
  // The subquery finds the stamp of the first row past the limit. With stamps 1 to 5200 and a
  // limit of 5000 that is 200, so rows 1 to 200 go. With 5000 rows or fewer it yields NULL, the
  // comparison matches nothing and no row is deleted.
  CacheStatement st(db, "DELETE FROM cached_docs WHERE touched <= (SELECT touched FROM cached_docs ORDER BY touched DESC"
                        " LIMIT 1 OFFSET ?1)");
  st.bind(1, qint64(maxDocuments)).step();
}

}  // namespace cloud::remote
