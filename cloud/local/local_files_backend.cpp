#include "cloud/local/local_files_backend.h"

#include "cloud/local/files/file_uploads.h"

namespace cloud::local {

namespace {
FileInfo infoOf(const FileObject &o) {
  return FileInfo{o.path, o.name, o.contentType, o.size, o.cacheControl, o.customMetadata, o.md5Hash, o.createdAt,
                  o.updatedAt};
}

void requireFileAccess(const Files &files, const FileAccessRequest &request) {
  if (files.rules().check(request)) return;
  throw StorageError(QStringLiteral("unauthorized"),
                     (request.reads() ? QStringLiteral("You may not read %1.") : QStringLiteral("You may not change %1."))
                         .arg(request.path));
}

// Refused or not, a path the caller may not read says nothing of whether an object is there.
void requireRead(const Files &files, const Caller &caller, const QString &path) {
  requireFileAccess(files, FileAccessRequest{caller, FileOperation::Read, Files::normalisePath(path), 0, {}, {}});
}
// A piece upload is the write of an object as large as the bytes it holds once this piece is in: no
// folder's rules or limits are looser for pieces than for a whole object.
void requireUploadWrite(const Files &files, const Caller &caller, const FileUploads::Session &s, qint64 size) {
  requireFileAccess(files, FileAccessRequest{caller, FileOperation::Write, s.path, size, s.metadata.contentType, {}});
}
}  // namespace

kit::Task<FileInfo> LocalFilesBackend::put(QString path, QByteArray data, FileUpload upload) {
  requireFileAccess(files, FileAccessRequest{upload.caller, FileOperation::Write, Files::normalisePath(path), data.size(),
                                             upload.contentType, {}});
  co_return infoOf(files.put(path, data, FileMetadata{upload.contentType, upload.cacheControl, upload.customMetadata}));
}

kit::Task<std::optional<FileInfo>> LocalFilesBackend::metadata(QString path, Caller caller) {
  requireRead(files, caller, path);
  const auto o = files.metadata(path);
  if (!o) co_return std::nullopt;
  co_return infoOf(*o);
}

kit::Task<std::optional<QByteArray>> LocalFilesBackend::read(QString path, Caller caller) {
  requireRead(files, caller, path);
  co_return files.read(path);
}

kit::Task<bool> LocalFilesBackend::remove(QString path, Caller caller) {
  requireFileAccess(files, FileAccessRequest{caller, FileOperation::Remove, Files::normalisePath(path), 0, {}, {}});
  co_return files.remove(path);
}

kit::Task<QString> LocalFilesBackend::downloadUrl(QString path, Caller caller) {
  requireRead(files, caller, path);
  co_return files.downloadUrl(path);
}

kit::Task<QString> LocalFilesBackend::beginUpload(QString path, qint64 totalBytes, FileUpload upload) {
  const FileMetadata meta{upload.contentType, upload.cacheControl, upload.customMetadata};
  requireUploadWrite(files, upload.caller, FileUploads::Session{Files::normalisePath(path), totalBytes, 0, meta}, totalBytes);
  co_return files.uploads().begin(path, totalBytes, meta, upload.caller);
}

kit::Task<qint64> LocalFilesBackend::appendUpload(QString session, qint64 offset, QByteArray piece, Caller caller) {
  const FileUploads::Session s = files.uploads().session(session, caller);
  // Rules may have closed since the upload began (a member who left the chat).
  requireUploadWrite(files, caller, s, s.received + piece.size());
  co_return files.uploads().append(session, offset, piece, caller);
}

kit::Task<FileInfo> LocalFilesBackend::finishUpload(QString session, Caller caller) {
  const FileUploads::Session s = files.uploads().session(session, caller);
  requireUploadWrite(files, caller, s, s.received);
  co_return infoOf(files.uploads().finish(session, caller));
}

kit::Task<void> LocalFilesBackend::abortUpload(QString session, Caller caller) {
  files.uploads().abort(session, caller);
  co_return;
}

}  // namespace cloud::local
