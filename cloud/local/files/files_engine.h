#pragma once
// Where the file store keeps its objects: their rows of metadata, their bytes and the uploads in
// pieces. One engine keeps them in the SQLite cloud file and its folder (bytes in files named by a hash
// of the path, or in a table without a folder); another keeps everything in a PostgreSQL database that
// several server nodes share, so that any node serves any file.

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

#include "cloud/local/files/files.h"

class QIODevice;
struct sqlite3;

namespace cloud::local {

class FileUploads;
namespace pg {
class Connection;
}

class FilesEngine {
 public:
  virtual ~FilesEngine() = default;

  // Paths are normalised (Files::normalisePath).
  virtual std::optional<FileObject> object(const QString &path) = 0;
  // Objects whose path starts with `prefix`, by path.
  virtual std::vector<FileObject> objects(const QString &prefix) = 0;
  // Stores `row` with its bytes; readers see the old object or the new one, never a part. An object
  // already there keeps its creation time and download tokens.
  virtual void store(const FileObject &row, const QByteArray &bytes) = 0;
  // The same with the bytes of `localFile`, which the engine takes over (moved into place or removed).
  virtual void storeFile(const FileObject &row, const QString &localFile) = 0;
  virtual std::optional<QByteArray> bytes(const QString &path) = 0;
  // Null when there is no such object.
  virtual std::unique_ptr<QIODevice> openBytes(const QString &path) = 0;
  virtual bool remove(const QString &path) = 0;
  // The object's first download token, `fresh` becoming it when it has none (as one step, so that
  // nodes asking together hand out the same one); empty when there is no such object.
  virtual QString firstToken(const QString &path, const QString &fresh) = 0;
  // The uploads in pieces of `files` (which holds this engine).
  virtual std::unique_ptr<FileUploads> uploads(Files &files) = 0;
  // Where pieces of uploads wait on disk; empty when they wait in the database.
  virtual QString partFolder() const = 0;
};

// The SQLite cloud file's tables; the bytes under `<folder>/files`, or in a table when `folder` is empty.
std::unique_ptr<FilesEngine> liteFilesEngine(sqlite3 *db, const QString &folder);
// The tables of a PostgreSQL database, bytes and upload pieces too, through a connection the engine owns.
std::unique_ptr<FilesEngine> pgFilesEngine(std::unique_ptr<pg::Connection> connection);

}  // namespace cloud::local
