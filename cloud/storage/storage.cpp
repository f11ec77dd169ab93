#include "cloud/storage/storage.h"

#include <QCoreApplication>
#include <QFile>
#include <QIODevice>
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
  QByteArray data;                    // putData's bytes; a small source's, read whole
  std::unique_ptr<QIODevice> source;  // putFile's and putStream's, read a piece at a time
  Caller caller;                      // who began an upload in pieces
  QString session;                    // of an upload in pieces under way
  TaskSnapshot current;
  std::exception_ptr error;
  std::optional<FullMetadata> metadataResult;
  bool done = false;
  kit::Completer<void> finished;
  kit::StreamController<TaskSnapshot> events{kit::StreamOptions{true, true}};

  void finish(TaskState state, std::exception_ptr e);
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

// What was received of an upload that will not finish goes; the backend sweeps it if this fails.
kit::Task<void> dropSession(std::shared_ptr<detail::StorageCore> core, QString session, Caller caller) {
  try {
    auto aborting = core->files->abortUpload(session, caller);
    co_await aborting;
  } catch (...) {
  }
}

// A small upload in one turn: the backend stores the object.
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

QByteArray nextPiece(detail::UploadState &s, qint64 n) {
  if (!s.source) return s.data.mid(s.current.bytesTransferred, n);
  QByteArray piece = s.source->read(n);
  if (piece.size() != n)
    throw StorageError(QStringLiteral("unknown"), QStringLiteral("The file could not be read: %1").arg(s.source->errorString()));
  return piece;
}

// One piece of a large upload per turn: the first turn opens the backend's session, the last one
// finishes it. Only the piece in flight is held.
kit::Task<void> sendPiece(std::shared_ptr<detail::UploadState> s) {
  try {
    FilesBackend &files = *s->core->files;
    if (s->session.isEmpty()) {
      s->caller = Caller::user(s->core->uid());
      auto beginning = filesCall(files.beginUpload(
          s->path, s->current.totalBytes,
          FileUpload{s->metadata.contentType, s->metadata.cacheControl, s->metadata.customMetadata, s->caller}));
      const QString session = co_await beginning;
      if (s->done) {
        kit::detach(dropSession(s->core, session, s->caller), QStringLiteral("Storage.upload"));
        co_return;
      }
      s->session = session;
    }
    const qint64 n = std::min(s->core->options.chunkBytes, s->current.totalBytes - s->current.bytesTransferred);
    QByteArray piece = nextPiece(*s, n);
    auto appending = filesCall(files.appendUpload(s->session, s->current.bytesTransferred, std::move(piece), s->caller));
    co_await appending;
    if (s->done) co_return;  // canceled meanwhile; the session has been dropped
    s->current.bytesTransferred += n;
    if (s->current.bytesTransferred < s->current.totalBytes) {
      s->events.add(s->current);
      schedule(s);
      co_return;
    }
    auto finishing = filesCall(files.finishUpload(s->session, s->caller));
    const FileInfo stored = co_await finishing;
    s->session.clear();
    s->metadataResult = toMetadata(files.bucket(), stored);
    s->finish(TaskState::success, nullptr);
  } catch (...) {
    s->finish(TaskState::error, std::current_exception());
  }
}

void step(std::shared_ptr<detail::UploadState> s) {
  if (s->done) return;
  try {
    s->core->requireSignedIn();
    if (s->current.totalBytes > s->core->options.chunkBytes) {
      kit::detach(sendPiece(s), QStringLiteral("Storage.upload"));
      return;
    }
    if (s->source) s->data = nextPiece(*s, s->current.totalBytes);
    s->current.bytesTransferred = s->current.totalBytes;
    kit::detach(store(s), QStringLiteral("Storage.upload"));
  } catch (...) {
    s->finish(TaskState::error, std::current_exception());
  }
}

UploadTask startUpload(std::shared_ptr<detail::StorageCore> core, const QString &path, QByteArray data,
                       std::unique_ptr<QIODevice> source, qint64 total, SettableMetadata metadata, std::exception_ptr early) {
  auto s = std::make_shared<detail::UploadState>();
  s->core = core;
  s->path = path;
  s->metadata = std::move(metadata);
  s->data = std::move(data);
  s->source = std::move(source);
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

void detail::UploadState::finish(TaskState state, std::exception_ptr e) {
  if (done) return;
  done = true;
  error = e;
  current.state = state;
  source.reset();
  data.clear();
  if (!session.isEmpty()) {
    kit::detach(dropSession(core, session, caller), QStringLiteral("Storage.upload"));
    session.clear();
  }
  events.add(current);
  events.close();
  finished.complete();
}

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
  if (!file->open(QIODevice::ReadOnly))
    return startUpload(core, path, QByteArray(), nullptr, 0, std::move(metadata),
                       std::make_exception_ptr(StorageError(QStringLiteral("invalid-argument"),
                                                            QStringLiteral("The file cannot be read: %1").arg(localPath))));
  const qint64 total = file->size();
  return putStream(std::move(file), total, std::move(metadata));
}

UploadTask StorageReference::putStream(std::unique_ptr<QIODevice> source, qint64 size, SettableMetadata metadata) const {
  std::exception_ptr early;
  if (!source || !source->isReadable())
    early = std::make_exception_ptr(StorageError(QStringLiteral("invalid-argument"), QStringLiteral("The source cannot be read.")));
  return startUpload(core, path, QByteArray(), std::move(source), early ? 0 : size, std::move(metadata), early);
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
