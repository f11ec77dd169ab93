#pragma once
// The one SQLite file of the local cloud, shared by the document store, accounts and files.

#include <QString>

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace cloud::local {

class Database {
 public:
  // The cloud file: cloud.db in defaultFolder().
  static std::unique_ptr<Database> openDefault();
  // kit::defaultCloudFolder().
  static QString defaultFolder();
  // A file in `folder` (created 0700; the file is made 0600). Throws FirestoreError "unavailable" when
  // the file cannot be opened, is locked or is not a database; an existing file is never replaced.
  static std::unique_ptr<Database> openFolder(const QString &folder);
  // A fresh private in-memory database that other connections can join through uri().
  static std::unique_ptr<Database> openInMemory();
  // Another connection to the database at `uri` (a file path or a "file:" URI).
  static std::unique_ptr<Database> openUri(const QString &uri);

  ~Database();
  Database(const Database &) = delete;
  Database &operator=(const Database &) = delete;

  sqlite3 *handle() const { return db; }
  QString folder() const { return dir; }  // empty for in-memory databases
  QString uri() const { return address; }
  bool inMemory() const { return dir.isEmpty(); }

  // How long a statement waits for another connection's lock before it fails as busy.
  static constexpr int busyTimeoutMs = 5000;
  // Starts a write transaction (BEGIN IMMEDIATE) only if the write lock is free within about
  // briefWaitMs: false when another connection holds it, so a caller on the UI thread can try again
  // from its event loop instead of sleeping in SQLite for up to busyTimeoutMs.
  static constexpr int briefWaitMs = 5;
  bool tryBeginImmediate();

  // Runs SQL without results; throws FirestoreError (code "unavailable" for busy/corrupt/io errors,
  // "internal" otherwise).
  void exec(const char *sql);
  // Throws the FirestoreError matching sqlite's last error on this connection.
  [[noreturn]] void fail(int rc, const QString &what) const;

  // A prepared statement of `sql`, kept from an earlier use when there is one: preparing costs more
  // than running the short statements of a busy store. Give it back, reset, with release().
  sqlite3_stmt *acquire(const char *sql);
  void release(const char *sql, sqlite3_stmt *statement);

 private:
  Database(sqlite3 *db, QString folder, QString uri);
  static std::unique_ptr<Database> open(const QString &target, const QString &folder, bool mayCreate);
  sqlite3 *db;
  std::unordered_map<std::string, std::vector<sqlite3_stmt *>> statements;
  size_t statementCount = 0;
  QString dir;
  QString address;
};

}  // namespace cloud::local
