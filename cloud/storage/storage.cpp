#include "cloud/storage/storage.h"

#include <QCoreApplication>
#include <QFile>
#include <QObject>
#include <QStringList>

#include <coroutine>
#include <vector>

#include "cloud/backend/files_backend.h"
#include "cloud/storage/storage_location.h"
#include "kit/completer.h"

namespace cloud {

namespace detail {

struct StorageCore : QObject {
  std::shared_ptr<FilesBackend> files;
  std::function<QString()> uid;
  Storage::Options options;

  void requireSignedIn() const {
    if (!uid || uid().isEmpty())
      throw StorageError(QStringLiteral("unauthorized"), QStringLiteral("Sign in to use the file store."));
  }
};

struct UploadState {
  std::shared_ptr<StorageCore> core;
  QString path;
  SettableMetadata metadata;
  QByteArray data;             // putData's bytes; for putFile, what has been read so far
  std::unique_ptr<QFile> file;  // putFile's source
  TaskSnapshot current;
  std::exception_ptr error;
  std::optional<FullMetadata> metadataResult;
  bool done = false;
  kit::Completer<void> finished;
  kit::StreamController<TaskSnapshot> events{kit::StreamOptions{true, true}};

  void finish(TaskState state, std::exception_ptr e) {
    if (done) return;
    done = true;
    error = e;
    current.state = state;
    file.reset();
    events.add(current);
    events.close();
    finished.complete();
  }
};

}  // namespace detail

namespace {

// The backend's own errors stand; a failure to reach its files is what a client sees after its retries.
template <typename T>
kit::Task<T> filesCall(kit::Task<T> call) {
  try {
    T value = co_await call;
    co_return value;
  } catch (const StorageError &) {
    throw;
  } catch (const std::exception &e) {
    throw StorageError(QStringLiteral("retry-limit-exceeded"),
                       QStringLiteral("The file store cannot be reached: %1").arg(QString::fromUtf8(e.what())));
  }
}

QString joinPath(const QString &base, const QString &rel) {
  QStringList parts = base.split(QLatin1Char('/'), Qt::SkipEmptyParts);
  parts += rel.split(QLatin1Char('/'), Qt::SkipEmptyParts);
  return parts.join(QLatin1Char('/'));
}

FullMetadata toMetadata(const QString &bucket, const FileInfo &o) {
  return FullMetadata{bucket,         o.path,         o.name,    o.size,      o.contentType,
                      o.cacheControl, o.customMetadata, o.md5Hash, o.createdAt, o.updatedAt};
}

QString mib(qint64 bytes) { return QString::number(double(bytes) / (1024.0 * 1024.0), 'g', 4); }

void step(std::shared_ptr<detail::UploadState> s);

// The last turn: the backend stores the object.
kit::Task<void> store(std::shared_ptr<detail::UploadState> s) {
  try {
    FileUpload upload{s->metadata.contentType, s->metadata.cacheControl, s->metadata.customMetadata,
                      Caller::user(s->core->uid())};
    auto storing = filesCall(s->core->files->put(s->path, s->data, upload));
    const FileInfo stored = co_await storing;
    s->metadataResult = toMetadata(s->core->files->bucket(), stored);
    s->data.clear();
    s->finish(TaskState::success, nullptr);
  } catch (...) {
    s->finish(TaskState::error, std::current_exception());
  }
}

void schedule(std::shared_ptr<detail::UploadState> s) {
  QObject *context = s->core.get();
  QMetaObject::invokeMethod(context, [s] { step(s); }, Qt::QueuedConnection);
}

// One chunk per turn of the event loop; the last turn stores the object.
void step(std::shared_ptr<detail::UploadState> s) {
  if (s->done) return;
  try {
    s->core->requireSignedIn();
    const qint64 n = std::min(s->core->options.chunkBytes, s->current.totalBytes - s->current.bytesTransferred);
    if (s->file) {
      const QByteArray chunk = s->file->read(n);
      if (chunk.size() != n)
        throw StorageError(QStringLiteral("unknown"), QStringLiteral("The file could not be read: %1").arg(s->file->errorString()));
      s->data += chunk;
    }
    s->current.bytesTransferred += n;
    if (s->current.bytesTransferred < s->current.totalBytes) {
      s->events.add(s->current);
      schedule(s);
      return;
    }
    kit::detach(store(s), QStringLiteral("Storage.upload"));
  } catch (...) {
    s->finish(TaskState::error, std::current_exception());
  }
}

UploadTask startUpload(std::shared_ptr<detail::StorageCore> core, const QString &path, QByteArray data,
                       std::unique_ptr<QFile> file, qint64 total, SettableMetadata metadata, std::exception_ptr early) {
  auto s = std::make_shared<detail::UploadState>();
  s->core = core;
  s->path = path;
  s->metadata = std::move(metadata);
  s->data = std::move(data);
  s->file = std::move(file);
  s->current.totalBytes = total;
  try {
    if (early) std::rethrow_exception(early);
    core->requireSignedIn();
    normaliseStoragePath(path);
    if (total > core->options.maxUploadBytes)
      throw StorageError(QStringLiteral("invalid-argument"),
                         QStringLiteral("The file is %1 MiB; uploads are limited to %2 MiB.")
                             .arg(mib(total), mib(core->options.maxUploadBytes)));
  } catch (...) {
    s->finish(TaskState::error, std::current_exception());
    return UploadTask(s);
  }
  // The first event goes out at once so that a listener arriving now sees the upload from zero.
  s->events.add(s->current);
  schedule(s);
  return UploadTask(s);
}

}  // namespace

kit::Stream<TaskSnapshot> UploadTask::snapshotEvents() const { return d->events.stream(); }

TaskSnapshot UploadTask::snapshot() const { return d->current; }

bool UploadTask::cancel() {
  if (d->done) return false;
  d->finish(TaskState::canceled,
            std::make_exception_ptr(StorageError(QStringLiteral("canceled"), QStringLiteral("The upload was canceled."))));
  return true;
}

kit::Task<FullMetadata> UploadTask::result() const {
  auto s = d;
  auto finished = s->finished.future();
  co_await finished;
  if (s->error) std::rethrow_exception(s->error);
  FullMetadata meta = *s->metadataResult;  // a copy: QCoro's co_return moves from an lvalue
  co_return meta;
}

StorageReference::StorageReference(std::shared_ptr<detail::StorageCore> core, QString path)
    : core(std::move(core)), path(joinPath(QString(), path)) {}

QString StorageReference::name() const { return path.section(QLatin1Char('/'), -1); }

QString StorageReference::bucket() const { return core->files->bucket(); }

std::optional<StorageReference> StorageReference::parent() const {
  if (path.isEmpty()) return std::nullopt;
  const int cut = int(path.lastIndexOf(QLatin1Char('/')));
  return StorageReference(core, cut < 0 ? QString() : path.left(cut));
}

StorageReference StorageReference::root() const { return StorageReference(core, QString()); }

StorageReference StorageReference::child(const QString &relativePath) const {
  return StorageReference(core, joinPath(path, relativePath));
}

UploadTask StorageReference::putData(QByteArray data, SettableMetadata metadata) const {
  const qint64 total = data.size();
  return startUpload(core, path, std::move(data), nullptr, total, std::move(metadata), nullptr);
}

UploadTask StorageReference::putFile(const QString &localPath, SettableMetadata metadata) const {
  auto file = std::make_unique<QFile>(localPath);
  std::exception_ptr early;
  if (!file->open(QIODevice::ReadOnly))
    early = std::make_exception_ptr(
        StorageError(QStringLiteral("invalid-argument"), QStringLiteral("The file cannot be read: %1").arg(localPath)));
  const qint64 total = early ? 0 : file->size();
  return startUpload(core, path, QByteArray(), std::move(file), total, std::move(metadata), early);
}

kit::Task<QString> StorageReference::getDownloadURL() const {
  auto c = core;
  const QString p = path;
  c->requireSignedIn();
  auto asking = filesCall(c->files->downloadUrl(p, Caller::user(c->uid())));
  QString url = co_await asking;
  co_return url;
}

namespace {
kit::Task<FileInfo> requireObject(std::shared_ptr<detail::StorageCore> c, QString path) {
  auto asking = filesCall(c->files->metadata(path, Caller::user(c->uid())));
  const std::optional<FileInfo> meta = co_await asking;
  if (!meta) throw StorageError(QStringLiteral("object-not-found"), QStringLiteral("No object at %1.").arg(path));
  co_return *meta;
}
}  // namespace

kit::Task<QByteArray> StorageReference::getData(qint64 maxBytes) const {
  auto c = core;
  const QString p = path;
  c->requireSignedIn();
  auto asking = requireObject(c, p);
  const FileInfo meta = co_await asking;
  if (meta.size > maxBytes)
    throw StorageError(QStringLiteral("download-size-exceeded"),
                       QStringLiteral("The object is %1 bytes, more than the %2 asked for.").arg(meta.size).arg(maxBytes));
  auto reading = filesCall(c->files->read(p, Caller::user(c->uid())));
  const std::optional<QByteArray> bytes = co_await reading;
  if (!bytes) throw StorageError(QStringLiteral("object-not-found"), QStringLiteral("No object at %1.").arg(p));
  co_return *bytes;
}

kit::Task<FullMetadata> StorageReference::getMetadata() const {
  auto c = core;
  const QString p = path;
  c->requireSignedIn();
  auto asking = requireObject(c, p);
  const FileInfo meta = co_await asking;
  co_return toMetadata(c->files->bucket(), meta);
}

kit::Task<void> StorageReference::remove() const {
  auto c = core;
  const QString p = path;
  c->requireSignedIn();
  auto removing = filesCall(c->files->remove(p, Caller::user(c->uid())));
  const bool removed = co_await removing;
  if (!removed) throw StorageError(QStringLiteral("object-not-found"), QStringLiteral("No object at %1.").arg(p));
}

Storage::Storage(std::shared_ptr<FilesBackend> files, std::function<QString()> currentUid)
    : Storage(std::move(files), std::move(currentUid), Options{}) {}

Storage::Storage(std::shared_ptr<FilesBackend> files, std::function<QString()> currentUid, Options options)
    : core(std::make_shared<detail::StorageCore>()) {
  core->files = std::move(files);
  core->uid = std::move(currentUid);
  core->options = options;
}

StorageReference Storage::ref(const QString &path) const { return StorageReference(core, path); }

void Storage::setMaxUploadBytes(qint64 bytes) { core->options.maxUploadBytes = bytes; }

qint64 Storage::maxUploadBytes() const { return core->options.maxUploadBytes; }

}  // namespace cloud
