#pragma once
// Live queries over WebSockets: one socket per client, any number of listened documents and queries
// on it. The server keeps what it last sent each listen and pushes the differences, numbered per
// listen; a client that reconnects names the last number it applied and the versions it holds, and
// gets exactly what differs. Nothing of this outlives the connection: a restarted server resumes the
// same way.

#include <QObject>
#include <QPointer>

#include <map>
#include <memory>

#include "cloud/backend/accounts_backend.h"
#include "cloud/backend/document_backend.h"

class QWebSocket;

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
  std::shared_ptr<DocumentBackend> documents;
  AccountsBackend &accounts;
  ServerLog &log;
  ListenLimits limits;
  QList<QPointer<QObject>> open;
};

}  // namespace cloud::server
