#pragma once
// Live queries over WebSockets: one socket per client, any number of listened documents and queries
// on it. The server keeps what it last sent each listen and pushes the differences, numbered per
// listen; a client that reconnects names the last number it applied and the versions it holds, and
// gets exactly what differs. Nothing of this outlives the connection: a restarted server resumes the
// same way.

#include <QObject>
#include <QPointer>

#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "cloud/backend/accounts_backend.h"
#include "cloud/backend/document_backend.h"

class QWebSocket;

namespace cloud::local {
class LocalDocumentBackend;
}

namespace cloud::server {

class ServerLog;

struct ListenLimits {
  int maxListens = 1000;
  qint64 maxBacklog = 8LL * 1024 * 1024;
  int authTimeoutMs = 10000;
  qint64 maxMessageBytes = 1024 * 1024;
};

class ListenHub : public QObject {
 public:
  ListenHub(std::shared_ptr<DocumentBackend> documents, AccountsBackend &accounts, ServerLog &log, ListenLimits limits);
  ~ListenHub() override;
  // Takes over a socket that has completed the WebSocket handshake.
  void adopt(QWebSocket *socket);
  int sessions() const;

 private:
  class Session;
  // The current version of a changed document, read once for every listen that asks in one turn of
  // the loop (`known` false when it could not be read).
  using Peeked = std::function<void(const std::optional<Document> &doc, bool known)>;
  void peek(const QString &path, Peeked then);
  static kit::Task<void> readPeek(QPointer<ListenHub> self, QString path, std::vector<Peeked> waiting);

  std::shared_ptr<DocumentBackend> documents;
  local::LocalDocumentBackend *local = nullptr;  // the embedded store: listens take in changes path by path
  std::map<QString, std::vector<Peeked>> peeks;
  AccountsBackend &accounts;
  ServerLog &log;
  ListenLimits limits;
  QList<QPointer<QObject>> open;
};

}  // namespace cloud::server
