#pragma once
// Files of a talvik-cloud server: uploads, metadata, removals and download locations over its /v1 file
// routes, bytes through the download route its locations name. The server applies the file rules to the
// signed-in user's token; server rights are not given over the network. Failures are cloud::StorageError
// with the server's codes; a server out of reach throws a plain error, which the file client reports as
// "retry-limit-exceeded".

#include <memory>

#include "cloud/backend/files_backend.h"
#include "cloud/remote/remote_connection.h"

namespace cloud::remote {

class RemoteFilesBackend : public FilesBackend {
 public:
  // The bucket of the server's file store, which its download locations name.
  static QString serverBucket() { return QStringLiteral("talvik-local"); }

  explicit RemoteFilesBackend(std::shared_ptr<RemoteConnection> connection) : connection(std::move(connection)) {}

  QString bucket() const override { return serverBucket(); }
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
  std::shared_ptr<RemoteConnection> connection;
  kit::Task<QString> tokenFor(Caller caller);
  kit::Task<kit::Value> call(QString route, kit::Map body, QString token);
};

}  // namespace cloud::remote
