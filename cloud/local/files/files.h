#pragma once
// The file store of the local cloud: objects by path ("chats/abc/photo.jpg") with metadata and download
// tokens. Bytes live under `<folder>/files/` in files named by a hash of the path (so no path can reach
// outside that folder), or in a table when the cloud has no folder, or in the tables of a PostgreSQL
// database that several server nodes share (files_engine.h). Failures throw cloud::StorageError.

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>
#include <optional>
#include <vector>

#include "cloud/local/files/file_rules.h"
#include "cloud/storage/storage_error.h"
#include "kit/value.h"

class QIODevice;
struct sqlite3;

namespace cloud::local {

class FileUploads;
class FilesEngine;

// What an upload sets.
struct FileMetadata {
  QString contentType;  // "application/octet-stream" when empty
  QString cacheControl;
  kit::Map customMetadata;
};

struct FileObject {
  QString path;
  QString name;  // the last path segment
  QString contentType;
  qint64 size = 0;
  QString cacheControl;
  kit::Map customMetadata;
  QString md5Hash;  // base64 of the MD5 digest
  QString sha256;   // hex
  QDateTime createdAt;  // UTC
  QDateTime updatedAt;
  QStringList downloadTokens;
};

class Files {
 public:
  static inline const QString bucket = QStringLiteral("talvik-local");

  // `db` stays the caller's. An empty `folder` keeps the bytes in the database.
  Files(sqlite3 *db, const QString &folder);
  explicit Files(std::unique_ptr<FilesEngine> engine);
  // On the PostgreSQL database at `address` ("postgresql://..."), on a connection of its own: the files
  // of every server node on that database. Throws FirestoreError "unavailable" when it cannot be reached.
  static std::unique_ptr<Files> openDatabase(const QString &address);
  ~Files();
  Files(const Files &) = delete;
  Files &operator=(const Files &) = delete;

  // The port of the loopback server that serves downloads (part of every download URL).
  void setServerPort(quint16 port);
  quint16 serverPort() const { return port; }

  // Stores or replaces an object; a replaced object keeps its creation time and download tokens.
  FileObject put(const QString &path, const QByteArray &data, const FileMetadata &metadata = {});
  // The same with the bytes of `localFile`, which the store takes over (moved into place or removed).
  FileObject putFile(const QString &path, const QString &localFile, const FileMetadata &metadata = {});
  std::optional<FileObject> metadata(const QString &path) const;
  std::optional<QByteArray> read(const QString &path) const;
  // The object's bytes opened for reading without loading them whole where they live on disk; null
  // when there is no such object.
  std::unique_ptr<QIODevice> openRead(const QString &path) const;
  bool remove(const QString &path);
  // Objects whose path starts with `prefix`, by path.
  std::vector<FileObject> list(const QString &prefix = {}) const;

  // The object's stored location (see storage_location.h) with its download token; throws
  // "object-not-found".
  QString downloadUrl(const QString &path);
  // Where this cloud's server serves a location or an older loopback download URL (see
  // resolveStorageUrl); other addresses unchanged.
  QUrl resolveUrl(const QUrl &url) const;
  bool checkToken(const QString &path, const QString &token) const;

  // Uploads in pieces, whose bytes wait in partFolder() (or the database) until they are complete.
  FileUploads &uploads() { return *pieces; }
  QString partFolder() const;
  // Metadata for `path` as put() stores it: a replaced object keeps its creation time and tokens.
  FileObject newRow(const QString &path, qint64 size, const QString &md5, const QString &sha256, const FileMetadata &metadata);

  // Who clients may write as (see file_rules.h); the backend checks them for client calls.
  FileRules &rules() { return accessRules; }
  const FileRules &rules() const { return accessRules; }

  // The path in its stored form (no leading or trailing "/"); throws "invalid-argument" for empty,
  // over-long or control-character paths.
  static QString normalisePath(const QString &path);

 private:
  std::unique_ptr<FilesEngine> engine;  // before the uploads, which use it
  quint16 port = 0;
  FileRules accessRules;
  std::unique_ptr<FileUploads> pieces;
};

}  // namespace cloud::local
