/*
 * Stores a profile's preferences in SQLite and offers them through two front ends over the same
 * file format. Preferences reads from a memory copy and writes on the calling thread, while
 * AsyncPreferences sends its calls to a one-thread pool where they query or change the file
 * directly. Both go through PrefsFile, which opens its connection on first use and applies changes
 * in transactions, but each store has its own connection and its own table. Scalars become typed
 * rows and other values become a tagged blob. Failures become text in the store's last error and
 * go to one process-wide recorder, shared under a mutex.
 */
#include "kit/preferences.h"

#include <QDataStream>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <sqlite3.h>

#include <cerrno>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace kit {

// ---------------------------------------------------------------------------------------------------
// Profiles

bool isValidProfileName(const QString &profile) {
  // Anchoring makes the whole name match, not just a part of it: without it "a/b" would pass
  // because "a" alone fits. The static pattern is built once, on the first call.
  static const QRegularExpression pattern(
      QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9_-]{1,64}")));
  return pattern.match(profile).hasMatch();
}

namespace {
// mkdir -p where every folder this creates gets `mode` from the start (no window with wider rights).
bool makePath(const QString &path, mode_t mode) {
  // Collects the missing folders by walking up from the target, outermost first. If only /data
  // exists, /data/x/y gives [/data/x, /data/x/y], which is the order mkdir needs.
  QStringList missing;
  QString p = QDir::cleanPath(path);
  while (!p.isEmpty() && !QFileInfo(p).exists()) {
    missing.prepend(p);
    const QString parent = QFileInfo(p).path();
    // The root is its own parent, so this ends the walk even when nothing on the way up was found.
    if (parent == p) break;
    p = parent;
  }
  for (const QString &dir : missing) {
    // EEXIST is accepted because another process may create the same folder between the check
    // above and this call.
    if (::mkdir(QFile::encodeName(dir).constData(), mode) != 0 && errno != EEXIST) return false;
  }
  // EEXIST is also what mkdir reports when a plain file has the name, so the result depends on a
  // real folder being there at the end.
  return QFileInfo(path).isDir();
}
}  // namespace

QString profileDirectory(const QString &profile) {
  // The check comes before the name is joined to a path, so a refused name creates nothing on
  // disk.
  if (!isValidProfileName(profile))
    throw std::invalid_argument("profile names are 1 to 64 of A-Z, a-z, 0-9, '_' and '-'");
  const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  const QString dir = base + QStringLiteral("/Talvik/profiles/") + profile;
  // mkdir applies its mode only to folders it creates; the chmod narrows a profile folder that was
  // already there with wider rights. The path is returned even when creation failed, and opening
  // the database there then reports the error.
  if (makePath(dir, 0700)) ::chmod(QFile::encodeName(dir).constData(), 0700);
  return dir;
}

QString preferencesFilePath(const QString &profile) {
  return profileDirectory(profile) + QStringLiteral("/preferences.sqlite");
}

// ---------------------------------------------------------------------------------------------------
// Error records

namespace {
QMutex recorderMutex;
// A function-local static is built on first use, so the slot exists even if a recorder is set
// while other static objects are still being initialized. Access it only while holding
// recorderMutex.
StoreErrorRecorder &recorderSlot() {
  static StoreErrorRecorder r;
  return r;
}

void recordError(const QString &context, const QString &message) {
  // The recorder is copied under the lock and called after the lock is released. QMutex is not
  // recursive, so a recorder that itself called setErrorRecorder would otherwise deadlock. The
  // recorder runs on the thread that reports the error.
  StoreErrorRecorder r;
  {
    QMutexLocker lock(&recorderMutex);
    r = recorderSlot();
  }
  if (r) r(context, message);
}
}  // namespace

void Preferences::setErrorRecorder(StoreErrorRecorder recorder) {
  QMutexLocker lock(&recorderMutex);
  recorderSlot() = std::move(recorder);
}

// ---------------------------------------------------------------------------------------------------
// Values in the file. Scalars are stored as SQLite values with their type name, so ints stay ints and
// doubles stay doubles; everything else is a tagged binary form under the type "value".

namespace {
// Bounds the recursion of readValue, so a damaged blob cannot exhaust the stack. The outermost
// value has depth 0, so a value at depth 64 is still read and one at 65 is refused.
constexpr int kMaxDepth = 64;

// Writes one tag byte and then the payload, calling itself for the members of lists and maps. The
// tag is the numeric value of the Value::Type enumerator, so renumbering that enum would change
// the meaning of blobs already on disk. Payload types and their order must match readValue
// exactly.
void writePrefValue(QDataStream &out, const Value &v) {
  out << quint8(v.type());
  switch (v.type()) {
    case Value::Type::Null: break;
    case Value::Type::Bool: out << v.toBool(); break;
    case Value::Type::Int: out << qint64(v.toInt()); break;
    case Value::Type::Double: out << v.toDouble(); break;
    case Value::Type::String: out << v.toString(); break;
    case Value::Type::Bytes: out << v.toBytes(); break;
    case Value::Type::Timestamp: out << qint64(v.toTimestamp().seconds) << qint32(v.toTimestamp().nanoseconds); break;
    case Value::Type::GeoPoint: out << v.toGeoPoint().latitude << v.toGeoPoint().longitude; break;
    case Value::Type::Reference: out << v.toReference().path; break;
    case Value::Type::List:
      // The count goes first because the elements carry no end marker; readValue relies on it to
      // know when to stop.
      out << quint32(v.toList().size());
      for (const Value &e : v.toList()) writePrefValue(out, e);
      break;
    case Value::Type::Map:
      out << quint32(v.toMap().size());
      for (const auto &e : v.toMap()) {
        out << e.key;
        writePrefValue(out, e.value);
      }
      break;
    case Value::Type::Sentinel: break;  // refused before encoding
  }
}

// The mirror of writePrefValue. Individual reads are mostly not checked: QDataStream keeps its
// first error, so the status test at the end catches a blob that stops short. On a false result, v
// may already have been assigned and must not be used.
bool readValue(QDataStream &in, Value &v, int depth) {
  if (depth > kMaxDepth) return false;
  quint8 tag = 0;
  in >> tag;
  switch (Value::Type(tag)) {
    case Value::Type::Null: v = Value(); break;
    case Value::Type::Bool: { bool b = false; in >> b; v = b; break; }
    case Value::Type::Int: { qint64 i = 0; in >> i; v = i; break; }
    case Value::Type::Double: { double d = 0; in >> d; v = d; break; }
    case Value::Type::String: { QString s; in >> s; v = s; break; }
    case Value::Type::Bytes: { QByteArray b; in >> b; v = Value::bytes(b); break; }
    case Value::Type::Timestamp: {
      qint64 s = 0;
      qint32 ns = 0;
      in >> s >> ns;
      // Nanoseconds are the part within one second, so 999'999'999 is accepted while -1 and
      // 1'000'000'000 are refused as damage.
      if (ns < 0 || ns > 999'999'999) return false;
      v = Timestamp{s, ns};
      break;
    }
    case Value::Type::GeoPoint: { GeoPoint g; in >> g.latitude >> g.longitude; v = g; break; }
    case Value::Type::Reference: { DocRef r; in >> r.path; v = r; break; }
    case Value::Type::List: {
      quint32 n = 0;
      in >> n;
      // An element takes at least its tag byte, so a count above the number of bytes left cannot
      // be genuine. A count of 1,000,000 with 10 bytes left is refused here, before reserve would
      // allocate for it.
      if (in.status() != QDataStream::Ok || n > quint32(in.device()->bytesAvailable())) return false;
      List list;
      list.reserve(n);
      for (quint32 i = 0; i < n; ++i) {
        Value e;
        if (!readValue(in, e, depth + 1)) return false;
        list.push_back(std::move(e));
      }
      v = std::move(list);
      break;
    }
    case Value::Type::Map: {
      quint32 n = 0;
      in >> n;
      // The same bound as for lists; a map entry takes even more than one byte, as its key comes
      // before the tag.
      if (in.status() != QDataStream::Ok || n > quint32(in.device()->bytesAvailable())) return false;
      Map map;
      for (quint32 i = 0; i < n; ++i) {
        QString key;
        in >> key;
        Value e;
        if (!readValue(in, e, depth + 1)) return false;
        map.insert(key, std::move(e));
      }
      v = std::move(map);
      break;
    }
    // A tag without a case here, the sentinel's included, makes the whole blob unreadable, because
    // the length of its payload is unknown.
    default: return false;
  }
  return in.status() == QDataStream::Ok;
}

QByteArray encodeBlob(const Value &v) {
  QByteArray bytes;
  QDataStream out(&bytes, QIODevice::WriteOnly);
  // Pins the stream format so that blobs stay readable when the program is built against a newer
  // Qt. decodeBlob must name the same version.
  out.setVersion(QDataStream::Qt_6_0);
  writePrefValue(out, v);
  return bytes;
}

std::optional<Value> decodeBlob(const QByteArray &bytes) {
  QDataStream in(bytes);
  in.setVersion(QDataStream::Qt_6_0);
  Value v;
  // Bytes left over after a complete value count as damage too, so a blob is accepted only when it
  // is consumed exactly.
  if (!readValue(in, v, 0) || !in.atEnd()) return std::nullopt;
  return v;
}

// Searches lists and maps to any depth, since a sentinel nested in a container would otherwise be
// written as a bare tag that readValue refuses. Both stores call this before they change anything.
bool containsSentinel(const Value &v) {
  if (v.isSentinel()) return true;
  if (v.isList())
    return std::any_of(v.toList().begin(), v.toList().end(), [](const Value &e) { return containsSentinel(e); });
  if (v.isMap())
    return std::any_of(v.toMap().begin(), v.toMap().end(), [](const auto &e) { return containsSentinel(e.value); });
  return false;
}

// ---------------------------------------------------------------------------------------------------
// The file: one connection, the two tables, per-key upserts.

const char *const kLegacyTable = "preferences";
// Table names are joined into the SQL text, because SQLite cannot bind an identifier as a
// parameter. They must stay constants and never come from input.
const char *const kAsyncTable = "async_preferences";
// How long SQLite keeps retrying when another connection holds a lock before the call fails as
// busy. Preferences waits this out on the calling thread, so a larger value can stall its caller
// for longer.
constexpr int kBusyTimeoutMs = 200;

using KeyValues = std::vector<std::pair<QString, Value>>;
using Change = std::pair<QString, std::optional<Value>>;  // nullopt: remove the key

// Owns one prepared statement and finalizes it when the scope ends, on early returns as well.
// Check ok() before binding or stepping. When preparing fails, stmt is null, and finalizing null
// does nothing.
class Statement {
 public:
  Statement(sqlite3 *db, const QByteArray &sql) { rc = sqlite3_prepare_v2(db, sql.constData(), -1, &stmt, nullptr); }
  ~Statement() { sqlite3_finalize(stmt); }
  Statement(const Statement &) = delete;
  Statement &operator=(const Statement &) = delete;
  bool ok() const { return rc == SQLITE_OK; }
  sqlite3_stmt *get() const { return stmt; }
  void bindText(int i, const QString &s) {
    // The UTF-8 copy ends with this function, so SQLITE_TRANSIENT is needed to make SQLite take
    // its own. An empty string still has a non-null data pointer and is bound as empty text, not
    // as SQL NULL.
    const QByteArray u = s.toUtf8();
    sqlite3_bind_text(stmt, i, u.constData(), int(u.size()), SQLITE_TRANSIENT);
  }

 private:
  sqlite3_stmt *stmt = nullptr;
  int rc = SQLITE_ERROR;
};

// Wraps one SQLite connection and opens it lazily: the public operations start with ready(), so a
// file that could not be opened is tried again on the next call. There is no locking here; the
// owner has to keep calls from overlapping.
class PrefsFile {
 public:
  explicit PrefsFile(QString path) : path(std::move(path)) {}
  ~PrefsFile() {
    if (db) sqlite3_close_v2(db);
  }
  PrefsFile(const PrefsFile &) = delete;
  PrefsFile &operator=(const PrefsFile &) = delete;

  const QString path;

  // Opens the connection and makes sure both tables exist. A corrupt file is never touched: SQLite
  // refuses it as "not a database" before anything is written, and the next call simply tries again.
  bool ready(QString &error) {
    // The connection, the WAL setup and the schema are tracked separately, so a call after a
    // partial failure resumes at the step that failed instead of opening the file again.
    if (db && schemaReady) return true;
    if (!db) {
      const QByteArray name = QFile::encodeName(path);
      // Create a missing file user-only; SQLite gives its journal the same rights.
      const int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
      if (fd >= 0) ::close(fd);
      const int rc = sqlite3_open_v2(name.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
      if (rc != SQLITE_OK) {
        // The message is taken before closing because its text belongs to the handle. SQLite
        // usually hands back a handle even when opening fails, so it has to be closed, and
        // resetting db lets the next call start over.
        error = message(rc);
        sqlite3_close_v2(db);
        db = nullptr;
        return false;
      }
      sqlite3_extended_result_codes(db, 1);
      sqlite3_busy_timeout(db, kBusyTimeoutMs);
    }
    // Write-ahead log with NORMAL syncing: a write costs no fsync, readers never wait for a writer, and
    // a crash loses at most the last writes, never the file.
    if (!walReady) {
      // The journal mode is kept in the file, but synchronous applies to this connection only, so
      // it has to be set again after each open.
      if (!exec("PRAGMA journal_mode=WAL", error) || !exec("PRAGMA synchronous=NORMAL", error)) return false;
      walReady = true;
    }
    for (const char *table : {kLegacyTable, kAsyncTable}) {
      // The value column has no declared type, so SQLite converts nothing on the way in: a double
      // 3.0 stays a float and an int stays an integer. columnValue depends on this when it
      // compares storage classes.
      const QByteArray sql = QByteArray("CREATE TABLE IF NOT EXISTS ") + table +
                             " (key TEXT PRIMARY KEY NOT NULL, type TEXT NOT NULL, value)";
      if (!exec(sql, error)) return false;
    }
    schemaReady = true;
    return true;
  }

  // Every row of `table`; rows that cannot be read are skipped and named in `skipped`.
  std::optional<KeyValues> readAll(const char *table, QString &error, QString &skipped) {
    if (!ready(error)) return std::nullopt;
    // Rowid order is roughly the order in which keys were first added. An upsert of an existing
    // key keeps its row, so changing a value does not move the key.
    Statement st(db, QByteArray("SELECT key, type, value FROM ") + table + " ORDER BY rowid");
    if (!st.ok()) return fail(error);
    KeyValues rows;
    int rc;
    while ((rc = sqlite3_step(st.get())) == SQLITE_ROW) {
      const QString key = columnText(st.get(), 0);
      if (auto v = columnValue(st.get())) {
        rows.emplace_back(key, std::move(*v));
      } else {
        // A bad row does not fail the read; the others are still returned. The text is the same
        // for one skipped row or several, and leaves the key out.
        skipped = QStringLiteral("an unreadable entry was skipped");
      }
    }
    // The loop ends on anything that is not a row, so this tells the normal end from an error
    // midway. Rows collected before an error are dropped rather than passed off as the full table.
    if (rc != SQLITE_DONE) return fail(error);
    return rows;
  }

  // The value of one key (null when missing), or nothing when the file could not be read.
  std::optional<Value> readOne(const char *table, const QString &key, QString &error) {
    if (!ready(error)) return std::nullopt;
    Statement st(db, QByteArray("SELECT type, value FROM ") + table + " WHERE key = ?1");
    if (!st.ok()) return fail(error);
    st.bindText(1, key);
    const int rc = sqlite3_step(st.get());
    if (rc == SQLITE_DONE) return Value();
    if (rc != SQLITE_ROW) return fail(error);
    // This query does not select the key, so the type is column 0 here, where readAll has it in
    // column 1.
    auto v = columnValue(st.get(), 0);
    if (!v) {
      error = QStringLiteral("the stored entry could not be read");
      return std::nullopt;
    }
    return v;
  }

  std::optional<QStringList> keys(const char *table, QString &error) {
    if (!ready(error)) return std::nullopt;
    Statement st(db, QByteArray("SELECT key FROM ") + table + " ORDER BY rowid");
    if (!st.ok()) return fail(error);
    QStringList out;
    int rc;
    while ((rc = sqlite3_step(st.get())) == SQLITE_ROW) out << columnText(st.get(), 0);
    if (rc != SQLITE_DONE) return fail(error);
    return out;
  }

  // Applies the changes in one transaction: per-key upserts and deletes, after deleting every row
  // first when `clearFirst`. Nothing else in the file is touched.
  bool apply(const char *table, bool clearFirst, const std::vector<Change> &changes, QString &error) {
    if (!ready(error)) return false;
    // IMMEDIATE takes the write lock at the start, so a busy file fails here, before any row has
    // changed, and not halfway through the list.
    if (!exec("BEGIN IMMEDIATE", error)) return false;
    bool ok = true;
    // The delete shares the transaction with the upserts. After a clear followed by setting "a",
    // other readers see either the old rows or just "a", never an empty table in between.
    if (clearFirst) ok = exec(QByteArray("DELETE FROM ") + table, error);
    for (const auto &[key, value] : changes) {
      if (!ok) break;
      ok = value ? upsert(table, key, *value, error) : erase(table, key, error);
    }
    if (ok) ok = exec("COMMIT", error);
    // A failed COMMIT can leave the transaction open, which would make the next BEGIN fail, so
    // this path covers it too. The rollback writes its own error to a separate string to keep the
    // one that explains the failure.
    if (!ok) {
      QString ignored;
      exec("ROLLBACK", ignored);
    }
    return ok;
  }

 private:
  sqlite3 *db = nullptr;
  bool schemaReady = false;
  bool walReady = false;

  // Builds texts such as "preferences.sqlite: database is locked (5)", with the file name only and
  // not its folder.
  QString message(int rc) const {
    const QString text = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
    return QStringLiteral("%1: %2 (%3)").arg(QFileInfo(path).fileName(), text).arg(rc);
  }
  // Returns nullopt_t so that functions giving different optional types can all end with "return
  // fail(error)"; failed() is the counterpart for functions that give a bool. Call it right after
  // the failing call, since the next SQLite call on the connection may replace the error.
  std::nullopt_t fail(QString &error) const {
    error = message(sqlite3_extended_errcode(db));
    return std::nullopt;
  }
  bool failed(QString &error) const {
    fail(error);
    return false;
  }

  bool exec(const QByteArray &sql, QString &error) {
    const int rc = sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK) return true;
    error = message(rc);
    return false;
  }

  static QString columnText(sqlite3_stmt *st, int i) {
    return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, i)), sqlite3_column_bytes(st, i));
  }

  // Columns (type, value) starting at `first`.
  static std::optional<Value> columnValue(sqlite3_stmt *st, int first = 1) {
    const QString type = columnText(st, first);
    const int col = first + 1;
    const int stored = sqlite3_column_type(st, col);
    if (type == QLatin1String("string") && stored == SQLITE_TEXT) return Value(columnText(st, col));
    if (type == QLatin1String("int") && stored == SQLITE_INTEGER) return Value(qint64(sqlite3_column_int64(st, col)));
    // An integer is accepted for a double as well, because SQLite can widen it without changing
    // what the row means.
    if (type == QLatin1String("double") && (stored == SQLITE_FLOAT || stored == SQLITE_INTEGER))
      return Value(sqlite3_column_double(st, col));
    if (type == QLatin1String("bool") && stored == SQLITE_INTEGER) return Value(sqlite3_column_int64(st, col) != 0);
    if (type == QLatin1String("value") && stored == SQLITE_BLOB) {
      const auto *bytes = static_cast<const char *>(sqlite3_column_blob(st, col));
      return decodeBlob(QByteArray(bytes, sqlite3_column_bytes(st, col)));
    }
    return std::nullopt;
  }

  bool upsert(const char *table, const QString &key, const Value &value, QString &error) {
    // The conflict clause updates the row in place, type included, so a key can change from int to
    // string. INSERT OR REPLACE would instead delete and re-insert the row, giving it a new rowid
    // and a new place in the key order.
    Statement st(db, QByteArray("INSERT INTO ") + table +
                         " (key, type, value) VALUES (?1, ?2, ?3) "
                         "ON CONFLICT(key) DO UPDATE SET type = excluded.type, value = excluded.value");
    if (!st.ok()) return failed(error);
    st.bindText(1, key);
    switch (value.type()) {
      case Value::Type::String:
        st.bindText(2, QStringLiteral("string"));
        st.bindText(3, value.toString());
        break;
      case Value::Type::Int:
        st.bindText(2, QStringLiteral("int"));
        sqlite3_bind_int64(st.get(), 3, value.toInt());
        break;
      case Value::Type::Double:
        st.bindText(2, QStringLiteral("double"));
        sqlite3_bind_double(st.get(), 3, value.toDouble());
        break;
      case Value::Type::Bool:
        st.bindText(2, QStringLiteral("bool"));
        sqlite3_bind_int64(st.get(), 3, value.toBool() ? 1 : 0);
        break;
      // Lists, maps, bytes and the remaining kinds share this branch. Nulls and sentinels do not
      // get this far as top-level values: the stores turn a null into a removal and refuse a
      // sentinel.
      default: {
        st.bindText(2, QStringLiteral("value"));
        const QByteArray blob = encodeBlob(value);
        sqlite3_bind_blob(st.get(), 3, blob.constData(), int(blob.size()), SQLITE_TRANSIENT);
      }
    }
    if (sqlite3_step(st.get()) != SQLITE_DONE) return failed(error);
    return true;
  }

  // Deleting a key that is not there also ends in SQLITE_DONE, so removing a missing key counts as
  // success.
  bool erase(const char *table, const QString &key, QString &error) {
    Statement st(db, QByteArray("DELETE FROM ") + table + " WHERE key = ?1");
    if (!st.ok()) return failed(error);
    st.bindText(1, key);
    if (sqlite3_step(st.get()) != SQLITE_DONE) return failed(error);
    return true;
  }
};

// The typed reading rules shared by both stores.
std::optional<QString> typedString(const Value &v) {
  if (v.isString()) return v.toString();
  return std::nullopt;
}
std::optional<qint64> typedInt(const Value &v) {
  if (v.isInt()) return v.toInt();
  return std::nullopt;
}
// Wider than typedInt on purpose of the reading rules: a stored int 3 reads as 3.0, but a stored
// 3.0 gives nothing when read as an int.
std::optional<double> typedDouble(const Value &v) {
  if (v.isNumber()) return v.toDouble();
  return std::nullopt;
}
std::optional<bool> typedBool(const Value &v) {
  if (v.isBool()) return v.toBool();
  return std::nullopt;
}
// All or nothing: ["a", 1] gives nothing, so the caller falls back to its default. An empty list
// is a valid result and gives an empty QStringList, not the default.
std::optional<QStringList> typedStringList(const Value &v) {
  if (!v.isList()) return std::nullopt;
  QStringList out;
  for (const Value &e : v.toList()) {
    if (!e.isString()) return std::nullopt;
    out << e.toString();
  }
  return out;
}

const QString kSentinelRefused = QStringLiteral("a field-value sentinel cannot be stored in preferences");
}  // namespace

// ---------------------------------------------------------------------------------------------------
// Preferences

struct Preferences::State {
  explicit State(const QString &path) : file(path) {}
  PrefsFile file;
  // What the getters read. A key that is in pending but missing here stands for a removal.
  Map memory;
  bool loaded = false;         // the memory copy holds the file's rows
  bool clearPending = false;   // clear() has not reached the file yet
  QStringList pending;         // keys whose memory state has not reached the file yet, in write order
  // Holds the latest failure; a later success does not clear it.
  QString lastError;

  void record(const char *context, const QString &message) {
    lastError = message;
    recordError(QString::fromLatin1(context), message);
  }

  // Reads the file into the memory copy; keys changed in memory since (pending) keep their memory state.
  bool load(const char *context) {
    QString error, skipped;
    auto rows = file.readAll(kLegacyTable, error, skipped);
    // On failure memory and loaded stay untouched, so the store keeps answering from what it had.
    if (!rows) {
      record(context, error);
      return false;
    }
    if (!skipped.isEmpty()) record(context, skipped);
    Map fresh;
    // While a clear is waiting, the file's rows are due to be deleted, so reading them in would
    // bring cleared keys back. Otherwise a pending key is skipped here and takes its state from
    // memory below; one that was removed is in neither place and stays gone.
    if (!clearPending)
      for (auto &[key, value] : *rows)
        if (!pending.contains(key)) fresh.insert(key, std::move(value));
    for (const QString &key : pending)
      if (const Value *v = memory.find(key)) fresh.insert(key, *v);
    memory = std::move(fresh);
    loaded = true;
    return true;
  }

  bool persist(const char *context) {
    // If opening could not read the file, the first write tries again. The load merges the file's
    // rows with the pending keys, so memory is complete before the store counts as loaded.
    if (!loaded && !load(context)) return false;
    if (pending.isEmpty() && !clearPending) return true;
    std::vector<Change> changes;
    for (const QString &key : pending) {
      // Changes are built from the current memory, not from the value at the time of the call. If
      // setting "n" to 1 fails and "n" is then set to 2, a single change with 2 is written.
      const Value *v = memory.find(key);
      changes.emplace_back(key, v ? std::optional<Value>(*v) : std::nullopt);
    }
    QString error;
    if (!file.apply(kLegacyTable, clearPending, changes, error)) {
      record(context, error);
      return false;
    }
    // Emptied only after the commit. Any earlier return leaves the keys in place, and the next
    // write sends them again.
    pending.clear();
    clearPending = false;
    return true;
  }
};

Preferences::Preferences(std::unique_ptr<State> state) : d(std::move(state)) {}
// Defaulted here and not in the header because unique_ptr needs the complete State type to destroy
// it.
Preferences::~Preferences() = default;

Preferences &Preferences::instance() {
  static std::unique_ptr<Preferences> shared = open(preferencesFilePath());
  return *shared;
}

std::unique_ptr<Preferences> Preferences::open(const QString &filePath) {
  std::unique_ptr<Preferences> p(new Preferences(std::make_unique<State>(filePath)));
  // The result is dropped on purpose of giving a usable store in any case: on failure the store
  // starts empty with loaded still false, and the error has been recorded.
  p->d->load("Preferences.open");
  return p;
}

Value Preferences::get(const QString &key) const { return d->memory.value(key); }
QString Preferences::getString(const QString &key, const QString &def) const {
  return typedString(get(key)).value_or(def);
}
std::optional<QString> Preferences::string(const QString &key) const { return typedString(get(key)); }
qint64 Preferences::getInt(const QString &key, qint64 def) const { return typedInt(get(key)).value_or(def); }
double Preferences::getDouble(const QString &key, double def) const { return typedDouble(get(key)).value_or(def); }
bool Preferences::getBool(const QString &key, bool def) const { return typedBool(get(key)).value_or(def); }
QStringList Preferences::getStringList(const QString &key, const QStringList &def) const {
  return typedStringList(get(key)).value_or(def);
}
bool Preferences::containsKey(const QString &key) const { return d->memory.contains(key); }
QStringList Preferences::keys() const { return d->memory.keys(); }

// The common path of the setters and remove(). Memory changes before the file does, so a getter
// sees the new value even when this returns false. A sentinel is refused before memory or pending
// is touched.
bool Preferences::write(const QString &key, const Value &value, const char *context) {
  if (containsSentinel(value)) {
    d->record(context, kSentinelRefused);
    return false;
  }
  if (value.isNull()) {
    d->memory.remove(key);
  } else {
    d->memory.insert(key, value);
  }
  // Listing a key once is enough, since persist looks up its latest state in memory.
  if (!d->pending.contains(key)) d->pending.append(key);
  return d->persist(context);
}

Task<bool> Preferences::setString(const QString &key, const QString &value) {
  co_return write(key, Value(value), "Preferences.setString");
}
Task<bool> Preferences::setInt(const QString &key, qint64 value) {
  co_return write(key, Value(value), "Preferences.setInt");
}
Task<bool> Preferences::setDouble(const QString &key, double value) {
  co_return write(key, Value(value), "Preferences.setDouble");
}
Task<bool> Preferences::setBool(const QString &key, bool value) {
  co_return write(key, Value(value), "Preferences.setBool");
}
Task<bool> Preferences::setStringList(const QString &key, const QStringList &value) {
  co_return write(key, Value(value), "Preferences.setStringList");
}
Task<bool> Preferences::set(const QString &key, const Value &value) { co_return write(key, value, "Preferences.set"); }
Task<bool> Preferences::remove(const QString &key) { co_return write(key, Value(), "Preferences.remove"); }

Task<bool> Preferences::clear() {
  d->memory.clear();
  // Earlier changes are dropped because the table is emptied anyway. Keys set after this become
  // pending again and are applied after the delete, in the same transaction.
  d->pending.clear();
  d->clearPending = true;
  co_return d->persist("Preferences.clear");
}

Task<bool> Preferences::reload() {
  // Skipped when nothing has been loaded yet, as persist would then read the file itself just
  // before the load below. A failed persist does not stop the reload: its keys stay pending, and
  // load keeps their memory state.
  if (d->loaded) d->persist("Preferences.reload");
  co_return d->load("Preferences.reload");
}

QString Preferences::filePath() const { return d->file.path; }
QString Preferences::lastError() const { return d->lastError; }

// ---------------------------------------------------------------------------------------------------
// AsyncPreferences

namespace {
// Holds the last error of an asynchronous store behind its own mutex. It is shared by pointer so
// that a call finishing late can still write to it.
struct ErrorSlot {
  QMutex mutex;
  QString text;
  void set(const QString &t) {
    QMutexLocker lock(&mutex);
    text = t;
  }
  QString get() {
    QMutexLocker lock(&mutex);
    return text;
  }
};

// Carries a result from the worker back to the caller. An empty error means success, so work that
// fails has to set the text; otherwise its value is taken as genuine.
template <typename T>
struct Outcome {
  T value{};
  QString error;
};

// Runs `work` on the store's worker; its error becomes the record of `context` on the caller's thread.
int workerCallsInFlight = 0;  // touched on the callers' thread only

// A coroutine whose parameters are taken by value, so they live in its frame across the co_await.
// Only the pointer behind context is kept, so it must outlive the call, as the string literals
// passed here do.
template <typename T, typename Work>
Task<T> onWorker(std::shared_ptr<PrefsFile> file, QThreadPool *pool, std::shared_ptr<ErrorSlot> errors,
                 const char *context, T fallback, Work work) {
  // The lambda holds its own reference to the file, keeping the connection alive while the work
  // runs. It touches neither the error slot nor the recorder; both are handled after the co_await.
  QFuture<Outcome<T>> future = QtConcurrent::run(pool, [file, work = std::move(work)]() {
    Outcome<T> out;
    work(*file, out);
    return out;
  });
  ++workerCallsInFlight;
  Outcome<T> out = co_await future;
  --workerCallsInFlight;
  // On an error the worker's value is ignored and the caller gets the fallback.
  if (out.error.isEmpty()) co_return std::move(out.value);
  errors->set(out.error);
  recordError(QString::fromLatin1(context), out.error);
  co_return fallback;
}
}  // namespace

struct AsyncPreferences::State {
  explicit State(const QString &path) : file(std::make_shared<PrefsFile>(path)) {
    // One worker keeps the calls in order and the connection on one thread at a time.
    pool.setMaxThreadCount(1);
  }
  // Waits for running and queued work, so writes already handed to the pool are carried out before
  // the store goes away. This can block the destroying thread.
  ~State() { pool.waitForDone(); }
  std::shared_ptr<PrefsFile> file;
  std::shared_ptr<ErrorSlot> errors = std::make_shared<ErrorSlot>();
  QThreadPool pool;

  template <typename T, typename Work>
  Task<T> run(const char *context, T fallback, Work work) {
    return onWorker<T>(file, &pool, errors, context, std::move(fallback), std::move(work));
  }
};

AsyncPreferences::AsyncPreferences(std::unique_ptr<State> state) : d(std::move(state)) {}

int AsyncPreferences::callsInFlight() { return workerCallsInFlight; }
AsyncPreferences::~AsyncPreferences() = default;

AsyncPreferences &AsyncPreferences::instance() {
  static std::unique_ptr<AsyncPreferences> shared = open(preferencesFilePath());
  return *shared;
}

// Unlike Preferences::open this does not touch the file; the first call opens it on the worker,
// and a file that cannot be opened shows up as that call's error.
std::unique_ptr<AsyncPreferences> AsyncPreferences::open(const QString &filePath) {
  return std::unique_ptr<AsyncPreferences>(new AsyncPreferences(std::make_unique<State>(filePath)));
}

Task<Value> AsyncPreferences::get(const QString &key) {
  // The key is captured by value because the work may run after the caller's string is gone.
  return d->run<Value>("AsyncPreferences.get", Value(), [key](PrefsFile &f, Outcome<Value> &out) {
    if (auto v = f.readOne(kAsyncTable, key, out.error)) out.value = std::move(*v);
  });
}

Task<std::optional<QString>> AsyncPreferences::getString(const QString &key) {
  // get() copies the key into its work before the co_await, so the reference is not needed after
  // the suspension. The other typed getters follow the same pattern and differ only in the reading
  // rule they apply.
  auto reading = get(key);
  co_return typedString(co_await reading);
}
Task<std::optional<qint64>> AsyncPreferences::getInt(const QString &key) {
  auto reading = get(key);
  co_return typedInt(co_await reading);
}
Task<std::optional<double>> AsyncPreferences::getDouble(const QString &key) {
  auto reading = get(key);
  co_return typedDouble(co_await reading);
}
Task<std::optional<bool>> AsyncPreferences::getBool(const QString &key) {
  auto reading = get(key);
  co_return typedBool(co_await reading);
}
Task<std::optional<QStringList>> AsyncPreferences::getStringList(const QString &key) {
  auto reading = get(key);
  co_return typedStringList(co_await reading);
}

Task<bool> AsyncPreferences::containsKey(const QString &key) {
  auto reading = get(key);
  const Value v = co_await reading;
  // Built on get(), so a file or entry that could not be read also gives false, with the failure
  // recorded.
  co_return !v.isNull();
}

Task<QStringList> AsyncPreferences::getKeys() {
  return d->run<QStringList>("AsyncPreferences.getKeys", {}, [](PrefsFile &f, Outcome<QStringList> &out) {
    if (auto k = f.keys(kAsyncTable, out.error)) out.value = std::move(*k);
  });
}

// Not a coroutine itself, so the sentinel check and its error record happen during the call, and a
// refused value never reaches the worker.
Task<bool> AsyncPreferences::set(const QString &key, const Value &value) {
  if (containsSentinel(value)) {
    d->errors->set(kSentinelRefused);
    recordError(QStringLiteral("AsyncPreferences.set"), kSentinelRefused);
    // Makes a task that just gives false. The lambda captures nothing, which matters because the
    // lambda object is gone at the end of this statement while its coroutine may live on.
    return []() -> Task<bool> { co_return false; }();
  }
  std::optional<Value> change = value.isNull() ? std::nullopt : std::optional<Value>(value);
  return d->run<bool>("AsyncPreferences.set", false, [key, change](PrefsFile &f, Outcome<bool> &out) {
    // One change without clearing first, so other keys keep their rows. A null value has become
    // nullopt by now, which apply treats as a delete.
    out.value = f.apply(kAsyncTable, false, {{key, change}}, out.error);
  });
}

Task<bool> AsyncPreferences::setString(const QString &key, const QString &value) { return set(key, Value(value)); }
Task<bool> AsyncPreferences::setInt(const QString &key, qint64 value) { return set(key, Value(value)); }
Task<bool> AsyncPreferences::setDouble(const QString &key, double value) { return set(key, Value(value)); }
Task<bool> AsyncPreferences::setBool(const QString &key, bool value) { return set(key, Value(value)); }
Task<bool> AsyncPreferences::setStringList(const QString &key, const QStringList &value) {
  return set(key, Value(value));
}
Task<bool> AsyncPreferences::remove(const QString &key) { return set(key, Value()); }

Task<bool> AsyncPreferences::clear() {
  return d->run<bool>("AsyncPreferences.clear", false, [](PrefsFile &f, Outcome<bool> &out) {
    // With no changes after it, the delete is the whole transaction. It empties only the
    // asynchronous table and leaves the rows of Preferences in the same file.
    out.value = f.apply(kAsyncTable, true, {}, out.error);
  });
}

QString AsyncPreferences::filePath() const { return d->file->path; }
QString AsyncPreferences::lastError() const { return d->errors->get(); }

}  // namespace kit
