#include "cloud/local/local_files_backend.h"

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

}  // namespace cloud::local
