#include <QBuffer>
#include <QCryptographicHash>
#include <QFile>

#include <algorithm>
#include <cstring>

#include "cloud/local/api/json_body.h"
#include "cloud/local/files/file_uploads.h"
#include "cloud/local/files/files_engine.h"
#include "cloud/local/pg/pg_connection.h"
#include "kit/clock.h"

namespace cloud::local {
namespace {

// Advisory lock classes (two-key form) of the files: the schema, and each path's writes.
constexpr int kFilesSchemaLock = 0x7f110;
constexpr int kFilesPathLock = 0x7f111;
// Bytes go in rows of at most this much, so that no statement carries a whole large file.
constexpr qint64 kChunkBytes = 1 << 20;

// An object's bytes are the chunks of its blob, by offset; a blob is written once and never changed,
// so a replaced object is a new blob and a row that names it. An upload's pieces are the chunks of
// the blob named after its session, which becomes the object's at the finish.
const char *const kFilesPgSchema =
    "CREATE TABLE IF NOT EXISTS files_objects (path text PRIMARY KEY, blob text NOT NULL, content_type text,"
    " size bigint, cache_control text, custom_metadata text, md5 text, sha256 text, created_at bigint,"
    " updated_at bigint, tokens text);"
    "CREATE TABLE IF NOT EXISTS files_chunks (blob text NOT NULL, at bigint NOT NULL, data bytea NOT NULL,"
    " PRIMARY KEY (blob, at));"
    "CREATE TABLE IF NOT EXISTS files_uploads (id text PRIMARY KEY, path text NOT NULL, total_bytes bigint NOT NULL,"
    " received bigint NOT NULL, content_type text, cache_control text, custom_metadata text,"
    " owner_uid text NOT NULL, owner_server boolean NOT NULL, touched_at bigint NOT NULL);"
    "CREATE INDEX IF NOT EXISTS files_uploads_owner ON files_uploads (owner_uid, owner_server);";

const char *const kPgFileColumns =
    "path, content_type, size, cache_control, custom_metadata, md5, sha256, created_at, updated_at, tokens";

FileObject readPgObject(const pg::Result &r, int row) {
  FileObject o;
  o.path = r.text(row, 0);
  o.name = o.path.section(QLatin1Char('/'), -1);
  o.contentType = r.text(row, 1);
  o.size = r.integer(row, 2);
  o.cacheControl = r.text(row, 3);
  try {
    o.customMetadata = decodeJson(r.text(row, 4).toUtf8()).asMap();
  } catch (const std::exception &) {
  }
  o.md5Hash = r.text(row, 5);
  o.sha256 = r.text(row, 6);
  o.createdAt = QDateTime::fromMSecsSinceEpoch(r.integer(row, 7), Qt::UTC);
  o.updatedAt = QDateTime::fromMSecsSinceEpoch(r.integer(row, 8), Qt::UTC);
  o.downloadTokens = r.text(row, 9).split(QLatin1Char(','), Qt::SkipEmptyParts);
  return o;
}

StorageError filesDatabaseError(const std::exception &e) {
  return StorageError(QStringLiteral("unknown"), QStringLiteral("The file store's database failed: %1").arg(QString::fromUtf8(e.what())));
}

// An object's bytes read a row at a time, on a connection of its own inside one read-only snapshot:
// a replacement or removal committed meanwhile (which deletes the old rows) does not cut it short, and
// the reader may be on another thread than the engine's (a server's I/O thread sends the reply).
class PgChunkStream final : public QIODevice {
 public:
  // Null when there is no object at `path`.
  static std::unique_ptr<PgChunkStream> open(const QString &address, const QString &path) {
    auto conn = pg::Connection::open(address);
    conn->exec("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
    const pg::Result r = conn->exec("SELECT blob, size FROM files_objects WHERE path = $1", {path});
    if (!r.rows()) return nullptr;
    auto stream = std::unique_ptr<PgChunkStream>(new PgChunkStream(std::move(conn), r.text(0, 0), r.integer(0, 1)));
    stream->QIODevice::open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    return stream;
  }

  qint64 size() const override { return total; }
  // Read in order only: the rows are fetched one after another.
  bool seek(qint64 to) override { return to == served && QIODevice::seek(to); }

 protected:
  // As much as asked for, a row fetched whenever the one held is used up.
  qint64 readData(char *data, qint64 maxSize) override {
    qint64 done = 0;
    while (done < maxSize && served < total) {
      if (held.size() == heldFrom && !fetch()) return done ? done : -1;
      const qint64 n = std::min({maxSize - done, qint64(held.size()) - heldFrom, total - served});
      std::memcpy(data + done, held.constData() + heldFrom, size_t(n));
      heldFrom += n;
      served += n;
      done += n;
    }
    if (served >= total) conn.reset();  // the snapshot ends with its connection
    return done;
  }
  qint64 writeData(const char *, qint64) override { return -1; }

 private:
  PgChunkStream(std::unique_ptr<pg::Connection> connection, QString blob, qint64 size)
      : conn(std::move(connection)), blob(std::move(blob)), total(size) {}

  // The row that starts where the bytes held end: anything else is not this object's bytes.
  bool fetch() {
    if (!conn) return false;
    try {
      const pg::Result r = conn->exec("SELECT at, data FROM files_chunks WHERE blob = $1 AND at >= $2::bigint ORDER BY at LIMIT 1",
                                      {blob, served});
      if (!r.rows() || r.integer(0, 0) != served) return fail(QStringLiteral("a piece of the file is missing"));
      held = r.bytes(0, 1);
      heldFrom = 0;
      if (held.isEmpty()) return fail(QStringLiteral("a piece of the file is empty"));
      return true;
    } catch (const pg::Error &e) {
      return fail(QString::fromUtf8(e.what()));
    }
  }

  bool fail(const QString &why) {
    setErrorString(why);
    held.clear();
    heldFrom = 0;
    conn.reset();
    return false;
  }

  std::unique_ptr<pg::Connection> conn;
  QString blob;
  qint64 total = 0;
  qint64 served = 0;
  QByteArray held;  // the row being read
  qint64 heldFrom = 0;
};

class PgFilesEngine final : public FilesEngine {
 public:
  explicit PgFilesEngine(std::unique_ptr<pg::Connection> connection) : db(std::move(connection)) {
    // Nodes starting together on a fresh database would otherwise race to create the same tables.
    locked(kFilesSchemaLock, QStringLiteral("schema"), [this] { db->script(kFilesPgSchema); });
  }

  pg::Connection &connection() { return *db; }

  std::optional<FileObject> object(const QString &path) override {
    const pg::Result r = run([&] {
      return db->exec((QByteArray("SELECT ") + kPgFileColumns + " FROM files_objects WHERE path = $1").constData(), {path});
    });
    if (!r.rows()) return std::nullopt;
    return readPgObject(r, 0);
  }

  std::vector<FileObject> objects(const QString &prefix) override {
    const pg::Result r = run([&] {
      return db->exec((QByteArray("SELECT ") + kPgFileColumns +
                       " FROM files_objects WHERE left(path, length($1)) = $1 ORDER BY path COLLATE \"C\"").constData(),
                      {prefix});
    });
    std::vector<FileObject> out;
    for (int i = 0; i < r.rows(); ++i) out.push_back(readPgObject(r, i));
    return out;
  }

  void store(const FileObject &row, const QByteArray &data) override {
    const QString blob = FileUploads::newSessionId();
    locked(kFilesPathLock, row.path, [&] {
      for (qint64 at = 0; at < data.size(); at += kChunkBytes) writeChunk(blob, at, data.mid(at, kChunkBytes));
      point(row, blob);
    });
  }

  void storeFile(const FileObject &row, const QString &localFile) override {
    QFile source(localFile);
    if (!source.open(QIODevice::ReadOnly))
      throw StorageError(QStringLiteral("unknown"), QStringLiteral("Cannot read the upload: %1").arg(source.errorString()));
    const QString blob = FileUploads::newSessionId();
    locked(kFilesPathLock, row.path, [&] {
      for (qint64 at = 0; !source.atEnd(); at += kChunkBytes) {
        const QByteArray piece = source.read(kChunkBytes);
        if (piece.isEmpty()) break;
        writeChunk(blob, at, piece);
      }
      point(row, blob);
    });
    source.close();
    QFile::remove(localFile);
  }

  std::optional<QByteArray> bytes(const QString &path) override {
    // One statement, one snapshot: a replacement committed meanwhile is seen whole or not at all.
    const pg::Result r = run([&] {
      return db->exec("SELECT c.data FROM files_objects o LEFT JOIN files_chunks c ON c.blob = o.blob"
                      " WHERE o.path = $1 ORDER BY c.at",
                      {path});
    });
    if (!r.rows()) return std::nullopt;
    QByteArray out;
    for (int i = 0; i < r.rows(); ++i)
      if (!r.isNull(i, 0)) out += r.bytes(i, 0);
    return out;
  }

  std::unique_ptr<QIODevice> openBytes(const QString &path) override {
    const std::optional<FileObject> o = object(path);
    if (!o) return nullptr;
    if (o->size > kChunkBytes) return run([&] { return std::unique_ptr<QIODevice>(PgChunkStream::open(db->address(), path)); });
    // One row at most: read here, without a connection of its own.
    auto data = bytes(path);
    if (!data) return nullptr;
    auto buffer = std::make_unique<QBuffer>();
    buffer->setData(*data);
    buffer->open(QIODevice::ReadOnly);
    return buffer;
  }

  bool remove(const QString &path) override {
    return locked(kFilesPathLock, path, [&] {
      const pg::Result gone = db->exec("DELETE FROM files_objects WHERE path = $1 RETURNING blob", {path});
      if (!gone.rows()) return false;
      db->exec("DELETE FROM files_chunks WHERE blob = $1", {gone.text(0, 0)});
      return true;
    });
  }

  QString firstToken(const QString &path, const QString &fresh) override {
    const pg::Result r = run([&] {
      return db->exec("UPDATE files_objects SET tokens = CASE WHEN coalesce(tokens, '') = '' THEN $2 ELSE tokens END"
                      " WHERE path = $1 RETURNING tokens",
                      {path, fresh});
    });
    if (!r.rows()) return {};
    return r.text(0, 0).section(QLatin1Char(','), 0, 0);
  }

  std::unique_ptr<FileUploads> uploads(Files &files) override;

  QString partFolder() const override { return {}; }

  // In rows of at most kChunkBytes, however large the piece.
  void writeChunk(const QString &blob, qint64 at, const QByteArray &data) {
    for (qint64 from = 0; from < data.size(); from += kChunkBytes)
      db->exec("INSERT INTO files_chunks (blob, at, data) VALUES ($1, $2, $3)",
               {blob, at + from, pg::Param::bytes(data.mid(from, kChunkBytes))});
  }

  // Inside a path's lock: `row` names `blob`, whose chunks are written, and the blob it named before
  // goes. An object already there keeps its creation time and tokens, whichever node wrote it.
  void point(const FileObject &row, const QString &blob) {
    const pg::Result before = db->exec("SELECT blob FROM files_objects WHERE path = $1", {row.path});
    db->exec("INSERT INTO files_objects (path, blob, content_type, size, cache_control, custom_metadata, md5, sha256,"
             " created_at, updated_at, tokens) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11)"
             " ON CONFLICT (path) DO UPDATE SET blob = excluded.blob, content_type = excluded.content_type,"
             " size = excluded.size, cache_control = excluded.cache_control, custom_metadata = excluded.custom_metadata,"
             " md5 = excluded.md5, sha256 = excluded.sha256, updated_at = excluded.updated_at,"
             " tokens = CASE WHEN coalesce(files_objects.tokens, '') = '' THEN excluded.tokens ELSE files_objects.tokens END",
             {row.path, blob, row.contentType, row.size, row.cacheControl, QString::fromUtf8(encodeJson(row.customMetadata)),
              row.md5Hash, row.sha256, row.createdAt.toMSecsSinceEpoch(), row.updatedAt.toMSecsSinceEpoch(),
              row.downloadTokens.join(QLatin1Char(','))});
    if (before.rows() && before.text(0, 0) != blob) db->exec("DELETE FROM files_chunks WHERE blob = $1", {before.text(0, 0)});
  }

  // Runs `body` in a read-committed transaction holding the advisory lock of (`lockClass`, `key`).
  template <class F>
  auto locked(int lockClass, const QString &key, F &&body) -> decltype(body()) {
    return run([&]() -> decltype(body()) { return db->lockedTransaction(lockClass, key, body); });
  }

  // The database's failures as the file store's.
  template <class F>
  static auto run(F &&body) -> decltype(body()) {
    try {
      return body();
    } catch (const pg::Error &e) {
      throw filesDatabaseError(e);
    }
  }

 private:
  std::unique_ptr<pg::Connection> db;
};

// Sessions in the database: any node takes the next piece of an upload another node began.
class PgUploads final : public FileUploads {
 public:
  PgUploads(Files &files, PgFilesEngine &engine) : files(files), engine(engine), db(engine.connection()) {}

  QString begin(const QString &rawPath, qint64 totalBytes, const FileMetadata &metadata, const Caller &owner) override {
    sweep();
    const QString path = Files::normalisePath(rawPath);
    const QString id = newSessionId();
    const qint64 now = kit::Clock::nowMs();
    // Counted and added under the owner's lock, so that sessions begun at once on several nodes count.
    engine.locked(kFilesPathLock, QStringLiteral("uploads:") + (owner.server ? QStringLiteral("*") : owner.uid), [&] {
      const pg::Result held = db.exec("SELECT count(*) FROM files_uploads WHERE owner_uid = $1 AND owner_server = $2",
                                      {owner.uid, owner.server});
      checkBegin(totalBytes, owner, int(held.integer(0, 0)));
      db.exec("INSERT INTO files_uploads (id, path, total_bytes, received, content_type, cache_control, custom_metadata,"
              " owner_uid, owner_server, touched_at) VALUES ($1, $2, $3, 0, $4, $5, $6, $7, $8, $9)",
              {id, path, totalBytes, metadata.contentType, metadata.cacheControl,
               QString::fromUtf8(encodeJson(metadata.customMetadata)), owner.uid, owner.server, now});
    });
    return id;
  }

  Session session(const QString &id, const Caller &caller) override {
    sweep();
    return owned(id, caller);
  }

  qint64 append(const QString &id, qint64 offset, const QByteArray &piece, const Caller &caller) override {
    const Session s = session(id, caller);
    checkPiece(s, offset, piece.size());
    // The count moves only from the offset the piece was sent for: the same piece sent twice, to two
    // nodes, is taken once.
    const qint64 received = engine.locked(kFilesPathLock, QStringLiteral("upload:") + id, [&]() -> qint64 {
      const pg::Result moved = db.exec(
          "UPDATE files_uploads SET received = received + $3::bigint, touched_at = $4"
          " WHERE id = $1 AND received = $2::bigint AND total_bytes - received >= $3::bigint RETURNING received",
          {id, offset, qint64(piece.size()), kit::Clock::nowMs()});
      if (!moved.rows()) return -1;
      if (!piece.isEmpty()) engine.writeChunk(id, offset, piece);
      return moved.integer(0, 0);
    });
    if (received < 0) {
      // Another piece or the end came first: say what holds now.
      checkPiece(session(id, caller), offset, piece.size());
      throw noSession();
    }
    return received;
  }

  FileObject finish(const QString &id, const Caller &caller) override {
    const Session s = session(id, caller);
    checkComplete(s);
    QCryptographicHash md5(QCryptographicHash::Md5);
    QCryptographicHash sha(QCryptographicHash::Sha256);
    for (qint64 at = 0;;) {
      const pg::Result r = PgFilesEngine::run([&] {
        return db.exec("SELECT at, data FROM files_chunks WHERE blob = $1 AND at >= $2::bigint ORDER BY at LIMIT 16", {id, at});
      });
      if (!r.rows()) break;
      for (int i = 0; i < r.rows(); ++i) {
        const QByteArray data = r.bytes(i, 1);
        md5.addData(data);
        sha.addData(data);
        at = r.integer(i, 0) + 1;
      }
    }
    FileObject row = files.newRow(s.path, s.totalBytes, QString::fromLatin1(md5.result().toBase64()),
                                  QString::fromLatin1(sha.result().toHex()), s.metadata);
    const bool mine = engine.locked(kFilesPathLock, s.path, [&] {
      // Ended once: by this finish, not by a racing one or a sweep.
      const pg::Result ended = db.exec("DELETE FROM files_uploads WHERE id = $1 AND received = total_bytes", {id});
      if (ended.affected() == 0) return false;
      engine.point(row, id);
      return true;
    });
    if (!mine) throw noSession();
    return *files.metadata(s.path);
  }

  void abort(const QString &id, const Caller &caller) override {
    session(id, caller);
    drop(id);
  }

  void sweep() override {
    const qint64 stale = kit::Clock::nowMs() - idleLimitMs;
    PgFilesEngine::run([&] {
      const pg::Result idle = db.exec("DELETE FROM files_uploads WHERE touched_at < $1::bigint RETURNING id", {stale});
      for (int i = 0; i < idle.rows(); ++i) db.exec("DELETE FROM files_chunks WHERE blob = $1", {idle.text(i, 0)});
    });
  }

  int openSessions() override {
    return int(PgFilesEngine::run([&] { return db.exec("SELECT count(*) FROM files_uploads"); }).integer(0, 0));
  }

 private:
  Files &files;
  PgFilesEngine &engine;
  pg::Connection &db;

  Session owned(const QString &id, const Caller &caller) {
    const pg::Result r = PgFilesEngine::run([&] {
      return db.exec("SELECT path, total_bytes, received, content_type, cache_control, custom_metadata, owner_uid,"
                     " owner_server FROM files_uploads WHERE id = $1",
                     {id});
    });
    // Someone else's session is as unknown as one that never was.
    if (!r.rows() || !sameCaller(Caller{r.text(0, 6), r.text(0, 7) == QLatin1String("t")}, caller)) throw noSession();
    Session s;
    s.path = r.text(0, 0);
    s.totalBytes = r.integer(0, 1);
    s.received = r.integer(0, 2);
    s.metadata.contentType = r.text(0, 3);
    s.metadata.cacheControl = r.text(0, 4);
    try {
      s.metadata.customMetadata = decodeJson(r.text(0, 5).toUtf8()).asMap();
    } catch (const std::exception &) {
    }
    return s;
  }

  // The pieces go only with the session's row: a finish that took the row first made them an object's.
  void drop(const QString &id) {
    engine.locked(kFilesPathLock, QStringLiteral("upload:") + id, [&] {
      if (db.exec("DELETE FROM files_uploads WHERE id = $1", {id}).affected() > 0)
        db.exec("DELETE FROM files_chunks WHERE blob = $1", {id});
    });
  }
};

std::unique_ptr<FileUploads> PgFilesEngine::uploads(Files &files) { return std::make_unique<PgUploads>(files, *this); }

}  // namespace

std::unique_ptr<FilesEngine> pgFilesEngine(std::unique_ptr<pg::Connection> connection) {
  return std::make_unique<PgFilesEngine>(std::move(connection));
}

}  // namespace cloud::local
