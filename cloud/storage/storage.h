#pragma once
// The file store client, over a cloud's files (a FilesBackend). Uploads run in chunks on the event
// loop, so their progress events and cancel are real for large files; one larger than a chunk goes to
// the backend a piece at a time, and a file or stream is read only as far as the piece being sent. Every call is made for the
// signed-in user ("unauthorized" when signed out), whose reads and writes the cloud's file rules decide.

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include "cloud/storage/storage_error.h"
#include "kit/stream.h"
#include "kit/task.h"
#include "kit/value.h"

class QIODevice;

namespace cloud {

class FilesBackend;

struct SettableMetadata {
  QString contentType;
  QString cacheControl;
  kit::Map customMetadata;
};

struct FullMetadata {
  QString bucket;
  QString fullPath;
  QString name;
  qint64 size = 0;
  QString contentType;
  QString cacheControl;
  kit::Map customMetadata;
  QString md5Hash;
  QDateTime timeCreated;  // UTC
  QDateTime updated;
};

enum class TaskState { running, success, canceled, error };

struct TaskSnapshot {
  qint64 bytesTransferred = 0;
  qint64 totalBytes = 0;
  TaskState state = TaskState::running;
  bool operator==(const TaskSnapshot &) const = default;
};

namespace detail {
struct StorageCore;
struct UploadState;
}  // namespace detail

// An upload under way. Copies share it.
class UploadTask {
 public:
  explicit UploadTask(std::shared_ptr<detail::UploadState> state) : d(std::move(state)) {}
  // Progress: a running event per chunk, then one with the final state; a late listener first gets the
  // latest event.
  kit::Stream<TaskSnapshot> snapshotEvents() const;
  TaskSnapshot snapshot() const;
  // Stops an upload that has not finished; its result fails with "canceled". False when it had finished.
  bool cancel();
  // The stored object's metadata once the upload is complete.
  kit::Task<FullMetadata> result() const;

 private:
  std::shared_ptr<detail::UploadState> d;
};

class StorageReference {
 public:
  StorageReference() = default;
  StorageReference(std::shared_ptr<detail::StorageCore> core, QString path);

  const QString &fullPath() const { return path; }  // no leading "/"; empty for the root
  QString name() const;
  QString bucket() const;
  std::optional<StorageReference> parent() const;  // none for the root
  StorageReference root() const;
  StorageReference child(const QString &relativePath) const;

  UploadTask putData(QByteArray data, SettableMetadata metadata = {}) const;
  UploadTask putFile(const QString &localPath, SettableMetadata metadata = {}) const;
  // `size` bytes read from `source` as they are sent.
  UploadTask putStream(std::unique_ptr<QIODevice> source, qint64 size, SettableMetadata metadata = {}) const;
  kit::Task<QString> getDownloadURL() const;
  // The object's bytes; fails when it is larger than `maxBytes` ("download-size-exceeded").
  kit::Task<QByteArray> getData(qint64 maxBytes) const;
  kit::Task<FullMetadata> getMetadata() const;
  kit::Task<void> remove() const;

 private:
  std::shared_ptr<detail::StorageCore> core;
  QString path;
};

class Storage {
 public:
  struct Options {
    // The largest object any media folder takes: a short video of 190 MiB.
    qint64 maxUploadBytes = 190LL * 1024 * 1024;
    qint64 chunkBytes = 256 * 1024;
  };

  // `currentUid` (empty: signed out) is asked at every operation.
  Storage(std::shared_ptr<FilesBackend> files, std::function<QString()> currentUid);
  Storage(std::shared_ptr<FilesBackend> files, std::function<QString()> currentUid, Options options);

  StorageReference ref(const QString &path = {}) const;
  void setMaxUploadBytes(qint64 bytes);
  qint64 maxUploadBytes() const;

 private:
  std::shared_ptr<detail::StorageCore> core;
};

}  // namespace cloud
