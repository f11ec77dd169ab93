#pragma once
// A prepared SQLite statement with RAII and typed binds, shared by the accounts and files tables.
// Failures throw std::runtime_error with SQLite's message.

#include <QByteArray>
#include <QString>

#include <sqlite3.h>

#include <map>
#include <stdexcept>
#include <string>

#include "cloud/local/store/database.h"

namespace cloud::local {

// Statements of one connection kept prepared between uses: the lookups that every request makes cost
// more to prepare than to run.
class LiteStatementCache {
 public:
  explicit LiteStatementCache(sqlite3 *db) : db(db) {}
  ~LiteStatementCache() {
    for (auto &[sql, st] : kept) sqlite3_finalize(st);
  }
  LiteStatementCache(const LiteStatementCache &) = delete;
  LiteStatementCache &operator=(const LiteStatementCache &) = delete;

  // The kept statement of `sql`, or a new one when it is not kept (or in use): null on failure.
  sqlite3_stmt *take(const std::string &sql) {
    if (auto it = kept.find(sql); it != kept.end()) {
      sqlite3_stmt *st = it->second;
      kept.erase(it);
      return st;
    }
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v3(db, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr) != SQLITE_OK) {
      sqlite3_finalize(st);
      return nullptr;
    }
    return st;
  }
  void give(const std::string &sql, sqlite3_stmt *st) {
    sqlite3_reset(st);
    sqlite3_clear_bindings(st);
    if (!kept.emplace(sql, st).second) sqlite3_finalize(st);
  }

 private:
  sqlite3 *db;
  std::map<std::string, sqlite3_stmt *> kept;
};

class LiteStatement {
 public:
  LiteStatement(sqlite3 *db, const char *sql) : db(db) {
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK) fail();
  }
  LiteStatement(sqlite3 *db, LiteStatementCache &cache, const char *sql) : db(db), cache(&cache), sql(sql) {
    stmt = cache.take(this->sql);
    if (!stmt) fail();
  }
  // One of the connection's kept statements: `sql` must outlive this.
  LiteStatement(Database &database, const char *sql)
      : db(database.handle()), kept(&database), keptSql(sql), stmt(database.acquire(sql)) {}
  ~LiteStatement() {
    if (cache) cache->give(sql, stmt);
    else if (kept) kept->release(keptSql, stmt);
    else sqlite3_finalize(stmt);
  }
  LiteStatement(const LiteStatement &) = delete;
  LiteStatement &operator=(const LiteStatement &) = delete;

  LiteStatement &bind(int i, const QString &s) {
    const QByteArray u = s.toUtf8();
    check(sqlite3_bind_text(stmt, i, u.constData(), int(u.size()), SQLITE_TRANSIENT));
    return *this;
  }
  LiteStatement &bind(int i, const char *s) { return bind(i, QString::fromUtf8(s)); }
  LiteStatement &bindBlob(int i, const QByteArray &b) {
    check(sqlite3_bind_blob(stmt, i, b.constData(), int(b.size()), SQLITE_TRANSIENT));
    return *this;
  }
  LiteStatement &bind(int i, qint64 v) {
    check(sqlite3_bind_int64(stmt, i, v));
    return *this;
  }
  LiteStatement &bind(int i, int v) { return bind(i, qint64(v)); }
  LiteStatement &bind(int i, bool v) { return bind(i, qint64(v ? 1 : 0)); }
  LiteStatement &bindNull(int i) {
    check(sqlite3_bind_null(stmt, i));
    return *this;
  }

  // True while a row is available.
  bool step() {
    const int rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    fail();
    return false;
  }
  void exec() {
    while (step()) {
    }
  }

  QString text(int col) const {
    const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(stmt, col));
    return p ? QString::fromUtf8(p, sqlite3_column_bytes(stmt, col)) : QString();
  }
  QByteArray blob(int col) const {
    const auto *p = static_cast<const char *>(sqlite3_column_blob(stmt, col));
    return p ? QByteArray(p, sqlite3_column_bytes(stmt, col)) : QByteArray();
  }
  qint64 integer(int col) const { return sqlite3_column_int64(stmt, col); }
  bool isNull(int col) const { return sqlite3_column_type(stmt, col) == SQLITE_NULL; }

  static void execute(sqlite3 *db, const char *sql) {
    char *err = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
      const std::string msg = err ? err : "sqlite error";
      sqlite3_free(err);
      throw std::runtime_error(msg);
    }
  }

 private:
  sqlite3 *db;
  LiteStatementCache *cache = nullptr;
  std::string sql;
  Database *kept = nullptr;
  const char *keptSql = nullptr;
  sqlite3_stmt *stmt = nullptr;
  void check(int rc) {
    if (rc != SQLITE_OK) fail();
  }
  [[noreturn]] void fail() { throw std::runtime_error(std::string("sqlite: ") + sqlite3_errmsg(db)); }
};

}  // namespace cloud::local
