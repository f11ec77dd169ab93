#pragma once
// The embedded cloud's files as the file store client's backend. Every call is answered at once; client
// reads, writes and removals pass the files' access rules.

#include "cloud/backend/files_backend.h"
#include "cloud/local/files/files.h"

namespace cloud::local {

class LocalFilesBackend : public FilesBackend {
 public:
  explicit LocalFilesBackend(Files &files) : files(files) {}

  QString bucket() const override { return Files::bucket; }
  kit::Task<FileInfo> put(QString path, QByteArray data, FileUpload upload) override;
  kit::Task<std::optional<FileInfo>> metadata(QString path, Caller caller) override;
  kit::Task<std::optional<QByteArray>> read(QString path, Caller caller) override;
  kit::Task<bool> remove(QString path, Caller caller) override;
  kit::Task<QString> downloadUrl(QString path, Caller caller) override;
  kit::Task<QString> beginUpload(QString path, qint64 totalBytes, FileUpload upload) override;
  kit::Task<qint64> appendUpload(QString session, qint64 offset, QByteArray piece, Caller caller) override;
  kit::Task<FileInfo> finishUpload(QString session, Caller caller) override;
  kit::Task<void> abortUpload(QString session, Caller caller) override;

 private:
  Files &files;
};

}  // namespace cloud::local
