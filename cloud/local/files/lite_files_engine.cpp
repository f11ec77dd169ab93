/*
 * Keeps file objects in SQLite, with one row of metadata per path and the bytes under a name
 * derived from that path. Whether `dir` is empty decides in each method if the bytes are in files
 * or in a table. Writes put the bytes down first and the row second, while removal goes the other
 * way, and lookups treat the row as the proof that an object exists. Pieces of uploads wait in
 * partFolder() until storeFile() takes the finished file over.
 */
#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <cstdio>

#include "cloud/local/accounts/lite_statement.h"
#include "cloud/local/api/json_body.h"
#include "cloud/local/files/file_uploads.h"
#include "cloud/local/files/files_engine.h"

namespace cloud::local {
namespace {

// readLiteObject() reads these by position, so a change of order here must be made there too.
const char *kLiteFileColumns =
    "path, content_type, size, cache_control, custom_metadata, md5, sha256, created_at, updated_at, tokens";

FileObject readLiteObject(const LiteStatement &s) {
  FileObject o;
  o.path = s.text(0);
  o.name = o.path.section(QLatin1Char('/'), -1);
  o.contentType = s.text(1);
  o.size = s.integer(2);
  o.cacheControl = s.text(3);
  // Metadata that cannot be decoded leaves the map empty, so that one such row does not make a
  // whole listing fail.
  try {
    o.customMetadata = decodeJson(s.text(4).toUtf8()).asMap();
  } catch (const std::exception &) {
  }
  o.md5Hash = s.text(5);
  o.sha256 = s.text(6);
  o.createdAt = QDateTime::fromMSecsSinceEpoch(s.integer(7), Qt::UTC);
  o.updatedAt = QDateTime::fromMSecsSinceEpoch(s.integer(8), Qt::UTC);
  // Tokens are stored joined by commas, which newly made ones (hex digits and hyphens) never
  // contain. Skipping empty parts turns an empty column into no tokens instead of one empty token.
  o.downloadTokens = s.text(9).split(QLatin1Char(','), Qt::SkipEmptyParts);
  return o;
}

class LiteFilesEngine final : public FilesEngine {
 public:
  // Safe to repeat on an existing database, as the tables are created only when absent. With an
  // empty `folder`, `dir` stays empty and no directory is made.
  LiteFilesEngine(sqlite3 *db, const QString &folder) : db(db) {
    LiteStatement::execute(db,
                           "CREATE TABLE IF NOT EXISTS files_objects (path TEXT PRIMARY KEY, blob TEXT NOT NULL,"
                           " content_type TEXT, size INTEGER, cache_control TEXT, custom_metadata TEXT, md5 TEXT,"
                           " sha256 TEXT, created_at INTEGER, updated_at INTEGER, tokens TEXT);"
                           "CREATE TABLE IF NOT EXISTS files_blobs (name TEXT PRIMARY KEY, data BLOB NOT NULL);");
    if (!folder.isEmpty()) {
      dir = QDir(folder).filePath(QStringLiteral("files"));
      if (!QDir().mkpath(dir)) throw StorageError(QStringLiteral("unknown"), QStringLiteral("Cannot create %1").arg(dir));
      // The execute right is what lets the owner open files inside a directory.
      QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
  }

  std::optional<FileObject> object(const QString &path) override {
    LiteStatement s(db, (QByteArray("SELECT ") + kLiteFileColumns + " FROM files_objects WHERE path = ?").constData());
    s.bind(1, path);
    if (!s.step()) return std::nullopt;
    return readLiteObject(s);
  }

  std::vector<FileObject> objects(const QString &prefix) override {
    // Compares the first length(?1) characters, 6 for "chats/". Unlike LIKE, this takes "%" and
    // "_" in a prefix literally and minds upper and lower case.
    LiteStatement s(db, (QByteArray("SELECT ") + kLiteFileColumns +
                         " FROM files_objects WHERE substr(path, 1, length(?1)) = ?1 ORDER BY path").constData());
    s.bind(1, prefix);
    std::vector<FileObject> out;
    while (s.step()) out.push_back(readLiteObject(s));
    return out;
  }

  void store(const FileObject &row, const QByteArray &data) override {
    // If writing the bytes throws, the row is left as it was, and a new path gets no row without
    // bytes.
    writeBlob(blobName(row.path), data);
    record(row);
  }

  void storeFile(const FileObject &row, const QString &localFile) override {
    const QString name = blobName(row.path);
    if (dir.isEmpty()) {
      QFile source(localFile);
      if (!source.open(QIODevice::ReadOnly))
        throw StorageError(QStringLiteral("unknown"), QStringLiteral("Cannot read the upload: %1").arg(source.errorString()));
      // The table takes the bytes as one value, so the whole upload is in memory here. The local
      // file is removed only after the write has succeeded.
      writeBlob(name, source.readAll());
      source.close();
      QFile::remove(localFile);
    } else {
      // A rename within the folder: readers see the old bytes or the new ones, never a part.
      const QString target = QDir(dir).filePath(name);
      // Renaming works only within one file system, which is why partFolder() lies under `dir`. On
      // failure the local file stays where it is, and the caller has to remove it, as
      // FolderUploads::finish() does.
      if (std::rename(QFile::encodeName(localFile).constData(), QFile::encodeName(target).constData()) != 0)
        throw StorageError(QStringLiteral("unknown"), QStringLiteral("Cannot move the upload into place"));
      QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
    }
    record(row);
  }

  std::optional<QByteArray> bytes(const QString &path) override {
    // The row decides: bytes without one are not served.
    if (!object(path)) return std::nullopt;
    return readBlob(blobName(path));
  }

  std::unique_ptr<QIODevice> openBytes(const QString &path) override {
    if (!object(path)) return nullptr;
    if (dir.isEmpty()) {
      auto data = readBlob(blobName(path));
      if (!data) return nullptr;
      auto buffer = std::make_unique<QBuffer>();
      // The buffer holds its own QByteArray, so the reader does not depend on the database after
      // this.
      buffer->setData(*data);
      buffer->open(QIODevice::ReadOnly);
      return buffer;
    }
    auto file = std::make_unique<QFile>(QDir(dir).filePath(blobName(path)));
    if (!file->open(QIODevice::ReadOnly)) return nullptr;
    return file;
  }

  bool remove(const QString &path) override {
    LiteStatement(db, "DELETE FROM files_objects WHERE path = ?").bind(1, path).exec();
    // Must directly follow the DELETE, since another change on this connection would replace the
    // count. Zero means there was no such object, and the bytes are not looked for.
    if (sqlite3_changes(db) == 0) return false;
    const QString name = blobName(path);
    if (dir.isEmpty())
      LiteStatement(db, "DELETE FROM files_blobs WHERE name = ?").bind(1, name).exec();
    else
      QFile::remove(QDir(dir).filePath(name));
    return true;
  }

  // A token already stored wins and `fresh` is discarded; otherwise `fresh` is saved before it is
  // returned, so that checkToken() will find it.
  QString firstToken(const QString &path, const QString &fresh) override {
    const auto o = object(path);
    if (!o) return {};
    if (!o->downloadTokens.isEmpty()) return o->downloadTokens.first();
    LiteStatement(db, "UPDATE files_objects SET tokens = ? WHERE path = ?").bind(1, fresh).bind(2, path).exec();
    return fresh;
  }

  std::unique_ptr<FileUploads> uploads(Files &files) override { return folderUploads(files); }

  // "uploads" cannot clash with a stored file, whose name is 64 hex digits. Without a folder the
  // pieces wait in the system's temporary folder and end up in the database.
  QString partFolder() const override {
    return dir.isEmpty() ? QDir::tempPath() : QDir(dir).filePath(QStringLiteral("uploads"));
  }

 private:
  sqlite3 *db;
  QString dir;  // <folder>/files, or empty

  // The same path gives the same name, so a replacement overwrites the old bytes and leaves none
  // behind. Slashes or dots in a path never reach the file system.
  static QString blobName(const QString &path) {
    return QString::fromLatin1(QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Sha256).toHex());
  }

  void writeBlob(const QString &name, const QByteArray &data) {
    if (dir.isEmpty()) {
      LiteStatement(db, "INSERT OR REPLACE INTO files_blobs (name, data) VALUES (?, ?)").bind(1, name).bindBlob(2, data).exec();
      return;
    }
    // QSaveFile writes to a temporary file and commit() renames it over the target, so a failed
    // write leaves the previous bytes whole.
    QSaveFile f(QDir(dir).filePath(name));
    if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size() || !f.commit())
      throw StorageError(QStringLiteral("unknown"), QStringLiteral("Cannot write the file: %1").arg(f.errorString()));
    QFile::setPermissions(QDir(dir).filePath(name), QFile::ReadOwner | QFile::WriteOwner);
  }

  std::optional<QByteArray> readBlob(const QString &name) const {
    if (dir.isEmpty()) {
      LiteStatement s(db, "SELECT data FROM files_blobs WHERE name = ?");
      s.bind(1, name);
      if (!s.step()) return std::nullopt;
      return s.blob(0);
    }
    QFile f(QDir(dir).filePath(name));
    if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
    return f.readAll();
  }

  // Replaces the entire row and keeps nothing of the old one: the creation time and tokens survive
  // because Files::newRow() copied them into `o`.
  void record(const FileObject &o) {
    LiteStatement(db,
                  "INSERT OR REPLACE INTO files_objects (path, blob, content_type, size, cache_control, custom_metadata,"
                  " md5, sha256, created_at, updated_at, tokens) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
        .bind(1, o.path)
        .bind(2, blobName(o.path))
        .bind(3, o.contentType)
        .bind(4, o.size)
        .bind(5, o.cacheControl)
        .bind(6, QString::fromUtf8(encodeJson(o.customMetadata)))
        .bind(7, o.md5Hash)
        .bind(8, o.sha256)
        .bind(9, o.createdAt.toMSecsSinceEpoch())
        .bind(10, o.updatedAt.toMSecsSinceEpoch())
        .bind(11, o.downloadTokens.join(QLatin1Char(',')))
        .exec();
  }
};

}  // namespace

std::unique_ptr<FilesEngine> liteFilesEngine(sqlite3 *db, const QString &folder) {
  return std::make_unique<LiteFilesEngine>(db, folder);
}

}  // namespace cloud::local
