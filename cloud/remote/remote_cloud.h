#pragma once
// A talvik-cloud server as one object, the counterpart of the embedded cloud: the backends that the
// app's cloud clients work over, sharing one connection, and the server's API base. The document cache
// lives in `cacheFile` (empty: in memory).

#include <QList>
#include <QString>
#include <QUrl>

#include <memory>

#include "cloud/remote/remote_accounts_backend.h"
#include "cloud/remote/remote_document_backend.h"
#include "cloud/remote/remote_files_backend.h"

namespace cloud::remote {

class RemoteCloud {
 public:
  // `base`: "http://127.0.0.1:8080" or "https://host:port". Throws FirestoreError "invalid-argument"
  // for anything else.
  RemoteCloud(const QUrl &base, const QString &cacheFile);
  // The nodes of one cloud, each as `base` above; the app moves on to the next when one goes away.
  RemoteCloud(const QList<QUrl> &bases, const QString &cacheFile);
  ~RemoteCloud();

  std::shared_ptr<RemoteDocumentBackend> documentBackend() { return documents; }
  RemoteAccountsBackend &accountsBackend() { return *accounts; }
  std::shared_ptr<RemoteFilesBackend> filesBackend() { return files; }
  RemoteConnection &connection() { return *line; }
  QString apiBaseUrl() const;  // "<base>/api" of the current node

  // An https address with a host and nothing after its path; plain http only to a loopback address.
  static bool acceptable(const QUrl &base);
  // The addresses of a comma-separated list ("URL1,URL2"), trimmed, empty entries left out.
  static QList<QUrl> nodesOf(const QString &addresses);

 private:
  std::shared_ptr<RemoteConnection> line;
  std::shared_ptr<RemoteDocumentBackend> documents;
  std::unique_ptr<RemoteAccountsBackend> accounts;
  std::shared_ptr<RemoteFilesBackend> files;
};

}  // namespace cloud::remote
