#pragma once
// What the file store client needs of a cloud's files: objects by path with their metadata and
// download locations. Failures are cloud::StorageError ("object-not-found", "invalid-argument", ...).

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

#include "cloud/backend/caller.h"
#include "kit/task.h"
#include "kit/value.h"

namespace cloud {

struct FileInfo {
  QString path;
  QString name;  // the last path segment
  QString contentType;
  qint64 size = 0;
  QString cacheControl;
  kit::Map customMetadata;
  QString md5Hash;      // base64 of the MD5 digest
  QDateTime createdAt;  // UTC
  QDateTime updatedAt;
};

// What an upload sets.
struct FileUpload {
  QString contentType;  // "application/octet-stream" when empty
  QString cacheControl;
  kit::Map customMetadata;
  // Who writes: the file store client names the signed-in user; backend code writes with server rights.
  Caller caller = Caller::serverRights();
};

class FilesBackend {
 public:
  virtual ~FilesBackend() = default;

  virtual QString bucket() const = 0;
  // Stores or replaces an object; a replaced object keeps its creation time and download tokens.
  virtual kit::Task<FileInfo> put(QString path, QByteArray data, FileUpload upload) = 0;
  // Reads are made for `caller` too: a path it may not read fails with "unauthorized", whether or not
  // an object is there.
  virtual kit::Task<std::optional<FileInfo>> metadata(QString path, Caller caller) = 0;
  virtual kit::Task<std::optional<QByteArray>> read(QString path, Caller caller) = 0;
  virtual kit::Task<bool> remove(QString path, Caller caller) = 0;  // false: there was no object
  // The stored location of the object (see storage_location.h); "object-not-found" when missing.
  virtual kit::Task<QString> downloadUrl(QString path, Caller caller) = 0;

  // A write in pieces, for objects too large to hold or send whole. `beginUpload` checks the write as
  // put would for an object of `totalBytes` and returns a session id that only `upload.caller` may use;
  // pieces follow in order (`offset` is the count already received; a piece that would pass the total
  // is refused); `finishUpload` stores the object once every byte is in, and until then nothing is
  // visible at the path. `abortUpload` drops what was received; an unused session is dropped in time.
  // An unknown or someone else's session fails with "object-not-found".
  virtual kit::Task<QString> beginUpload(QString path, qint64 totalBytes, FileUpload upload) = 0;
  virtual kit::Task<qint64> appendUpload(QString session, qint64 offset, QByteArray piece, Caller caller) = 0;
  virtual kit::Task<FileInfo> finishUpload(QString session, Caller caller) = 0;
  virtual kit::Task<void> abortUpload(QString session, Caller caller) = 0;
};

}  // namespace cloud
