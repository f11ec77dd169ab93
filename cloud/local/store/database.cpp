#include "cloud/local/store/database.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QStandardPaths>

#include <sqlite3.h>
#include <sys/stat.h>

#include "cloud/firestore/firestore_error.h"
#include "cloud/local/store/wal_vfs.h"
#include "kit/platform.h"

namespace cloud::local {
namespace {

QString errorCodeFor(int rc) {
  switch (rc & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
    case SQLITE_CANTOPEN:
    case SQLITE_IOERR:
    case SQLITE_FULL:
    case SQLITE_READONLY:
    case SQLITE_PERM: return QStringLiteral("unavailable");
    default: return QStringLiteral("internal");
  }
}

}  // namespace

Database::Database(sqlite3 *handle, QString folder, QString uri)
    : db(handle), dir(std::move(folder)), address(std::move(uri)) {}

Database::~Database() {
  for (auto &[sql, kept] : statements)
    for (sqlite3_stmt *st : kept) sqlite3_finalize(st);
  sqlite3_close_v2(db);
}

sqlite3_stmt *Database::acquire(const char *sql) {
  if (auto it = statements.find(sql); it != statements.end() && !it->second.empty()) {
    sqlite3_stmt *st = it->second.back();
    it->second.pop_back();
    --statementCount;
    return st;
  }
  sqlite3_stmt *st = nullptr;
  const int rc = sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
  if (rc != SQLITE_OK) {
    sqlite3_finalize(st);
    fail(rc, QStringLiteral("prepare"));
  }
  return st;
}

void Database::release(const char *sql, sqlite3_stmt *statement) {
  sqlite3_reset(statement);
  sqlite3_clear_bindings(statement);
  // Queries spell their SQL from their filters: the cache stays small whatever they ask.
  constexpr size_t keepAtMost = 256;
  if (statementCount >= keepAtMost) {
    sqlite3_finalize(statement);
    return;
  }
  statements[sql].push_back(statement);
  ++statementCount;
}

void Database::fail(int rc, const QString &what) const {
  throw FirestoreError(errorCodeFor(rc), QStringLiteral("The cloud database is not available (%1: %2)")
                                             .arg(what, QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc))));
}

void Database::exec(const char *sql) {
  char *err = nullptr;
  int rc = sqlite3_exec(db, sql, nullptr, nullptr, &err);
  if (rc != SQLITE_OK) {
    QString text = QString::fromUtf8(err ? err : sqlite3_errstr(rc));
    sqlite3_free(err);
    throw FirestoreError(errorCodeFor(rc), QStringLiteral("The cloud database is not available (%1)").arg(text));
  }
}

bool Database::tryBeginImmediate() {
  sqlite3_busy_timeout(db, briefWaitMs);
  const int rc = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
  sqlite3_busy_timeout(db, busyTimeoutMs);
  if (rc == SQLITE_OK) return true;
  if ((rc & 0xff) == SQLITE_BUSY) return false;
  fail(rc, QStringLiteral("BEGIN IMMEDIATE"));
}

std::unique_ptr<Database> Database::open(const QString &target, const QString &folder, bool mayCreate) {
  // Memory statistics take one mutex of the whole library on every allocation: the committing thread
  // and the reading one met there thousands of times a second. Nothing reads them. (Refused, harmlessly,
  // once SQLite has started.)
  static const int configured = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
  (void)configured;
  sqlite3 *handle = nullptr;
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
  if (mayCreate) flags |= SQLITE_OPEN_CREATE;
  // A cloud file's log takes each commit's frames in one write (see wal_vfs.h); an address names its own.
  const char *vfs = folder.isEmpty() ? nullptr : bufferedWalVfs();
  int rc = sqlite3_open_v2(target.toUtf8().constData(), &handle, flags, vfs);
  if (rc != SQLITE_OK) {
    QString text = QString::fromUtf8(handle ? sqlite3_errmsg(handle) : sqlite3_errstr(rc));
    sqlite3_close_v2(handle);
    throw FirestoreError(QStringLiteral("unavailable"),
                         QStringLiteral("The cloud database is not available (%1: %2)").arg(target, text));
  }
  std::unique_ptr<Database> out(new Database(handle, folder, target));
  sqlite3_busy_timeout(handle, busyTimeoutMs);
  sqlite3_extended_result_codes(handle, 1);
  // Reading the schema is what detects a file that is not a database; nothing is rewritten on failure.
  out->exec("SELECT count(*) FROM sqlite_schema");
  if (!folder.isEmpty()) {
    out->exec("PRAGMA journal_mode=WAL");
    out->exec("PRAGMA synchronous=NORMAL");
    // Index walks jump between pages; the default 2 MB page cache would send most of them to the OS.
    out->exec("PRAGMA cache_size=-65536");
  }
  out->exec("PRAGMA foreign_keys=ON");
  // A commit is a savepoint of its group's transaction: its undo pages stay in memory, not a temp file.
  out->exec("PRAGMA temp_store=MEMORY");
  return out;
}

std::unique_ptr<Database> Database::openDefault() { return openFolder(defaultFolder()); }

QString Database::defaultFolder() { return kit::defaultCloudFolder(); }

std::unique_ptr<Database> Database::openFolder(const QString &folder) {
  QDir dir(folder);
  if (!dir.exists()) {
    if (!QDir().mkpath(folder))
      throw FirestoreError(QStringLiteral("unavailable"),
                           QStringLiteral("The cloud folder %1 cannot be created").arg(folder));
    ::chmod(QFile::encodeName(folder).constData(), 0700);
  }
  const QString path = dir.absoluteFilePath(QStringLiteral("cloud.db"));
  const bool existed = QFile::exists(path);
  auto db = open(path, dir.absolutePath(), true);
  if (!existed) ::chmod(QFile::encodeName(path).constData(), 0600);
  return db;
}

std::unique_ptr<Database> Database::openInMemory() {
  // The memdb VFS rather than a shared cache: connections on other threads then wait for each other's
  // locks in the busy handler, as with a file, instead of failing at once with SQLITE_LOCKED.
  const QString uri = QStringLiteral("file:/talvik-%1?vfs=memdb")
                          .arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0'));
  return open(uri, QString(), true);
}

std::unique_ptr<Database> Database::openUri(const QString &uri) {
  QString folder;
  if (!uri.startsWith(QLatin1String("file:"))) folder = QFileInfo(uri).absolutePath();
  return open(uri, folder, false);
}

}  // namespace cloud::local
