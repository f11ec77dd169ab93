#pragma once
// The cloud as a network service: one cloud folder served on an address and port. Plain HTTP only on
// a loopback address; anywhere else it needs a certificate and key (TLS). One port carries the feature
// API and file routes of the embedded cloud, the wire routes of the backend interfaces (/v1/...) and
// the live-query WebSocket (/v1/listen). Every request is made for the caller its bearer token names,
// through the cloud's access rules. The protocol is in PROTOCOL.md next to this file.
//
// Connections are served on a few I/O threads (io_lane.h); the cloud, its routes and the live-query
// hub stay on the thread that starts the server.

#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

#include "cloud/local/local_cloud.h"
#include "server/call_limiter.h"

class QTcpServer;

namespace cloud::server {

class ServerLog;
class CallLimiter;
class SignInLimiter;
class TokenCheck;
class ListenHub;
class IoLanes;
struct WireContext;

struct CloudServerOptions {
  QString folder;
  // postgresql://...: the documents, accounts and files live in that database, which other nodes may
  // serve too; the folder keeps only this node's own things (see LocalCloudOptions::database).
  QString database;
  QHostAddress address = QHostAddress::LocalHost;
  quint16 port = 0;  // 0: a free one
  QString certPath, keyPath;  // PEM; both or neither
  local::Accounts::Options accounts;
  // Sign-in and sign-up attempts allowed per window, per account and per network address.
  int attemptsPerAccount = 20;
  int attemptsPerAddress = 60;
  int attemptWindowSecs = 10 * 60;
  // The assistant's exports, voice prompts and media jobs allowed per account per window.
  CallLimits assistantCalls;
  int handshakeTimeoutMs = 10000;  // a connection that names no request within this is closed
  int requestTimeoutMs = 15000;    // an HTTP request not in full within this is answered 408 and closed
  int idleTimeoutMs = 60000;       // an idle keep-alive connection is closed after this
  qint64 maxSocketBacklog = 8LL * 1024 * 1024;  // unsent bytes a live-query client may leave before it is cut off
  int triggerLeaseMs = 30000;  // with a database: how long until another node runs the triggers a node owes
  // With a database: connections that commit side by side. A node of its own keeps more than the
  // cloud's in-process default: one durable node's writers are what its commits wait on.
  int storeWriters = defaultStoreWriters;
  static constexpr int defaultStoreWriters = 4;
  int ioThreads = 0;  // threads that serve the connections; 0: defaultIoThreads()
  // The stand-in card checkout and bank (/rails/...) make money out of nothing: served only when asked
  // for, each credit logged, each wallet receiving at most this much a day from them.
  bool testRails = false;
  qint64 testRailDailyKobo = 100'000'000;  // NGN 1,000,000
};

class CloudServer : public QObject {
 public:
  using Options = CloudServerOptions;
  explicit CloudServer(Options options, QObject *parent = nullptr);
  ~CloudServer() override;

  // Opens the folder and listens. Throws std::runtime_error with a sentence on failure (a non-loopback
  // address without TLS, a certificate that cannot be read, a port in use, a folder that cannot be used).
  void start();
  quint16 port() const;
  QString baseUrl() const;  // "http://127.0.0.1:<port>" or "https://..."
  local::LocalCloud &cloud() { return *local; }
  int liveConnections() const;
  // Half the cores, at least 1 and at most 4: the main thread and the store's thread need theirs.
  static int defaultIoThreads();

 private:
  Options opts;
  std::unique_ptr<local::LocalCloud> local;
  std::shared_ptr<ServerLog> log;  // shared with the requests, which may end after the server
  std::unique_ptr<SignInLimiter> limiter;
  std::unique_ptr<CallLimiter> calls;
  std::unique_ptr<TokenCheck> tokens;
  std::unique_ptr<WireContext> wire;
  std::unique_ptr<QTcpServer> listener;
  std::unique_ptr<ListenHub> hub;
  std::unique_ptr<IoLanes> lanes;
  bool tls = false;
};

}  // namespace cloud::server
