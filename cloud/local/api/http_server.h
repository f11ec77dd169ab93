#pragma once
// A small HTTP/1.1 server on 127.0.0.1: keep-alive, Content-Length bodies, one request at a time per
// connection (pipelined requests wait their turn). Bad input gets a 4xx reply and the connection closed;
// a request that does not arrive in full within the request time-out is dropped with 408.

#include <QObject>
#include <QPointer>
#include <QTcpServer>

#include <functional>

#include "cloud/local/api/http_types.h"
#include "kit/task.h"

namespace cloud::local {

class Router;

class HttpServer : public QObject {
 public:
  using Handler = std::function<kit::Task<Response>(Request)>;

  struct Options {
    qint64 maxBodyBytes = 32LL * 1024 * 1024;
    int maxHeaderBytes = 64 * 1024;
    int requestTimeoutMs = 15000;  // from a request's first byte to its last
    int idleTimeoutMs = 60000;     // an idle keep-alive connection is closed after this
    // Replies a client leaves unread before its next request is read: one that pipelines requests and
    // never reads is held back by its own socket, not buffered here without end.
    qint64 maxUnsentBytes = 1024 * 1024;
  };

  HttpServer(Handler handler, Options options, QObject *parent = nullptr);
  // Serves `router` (which must outlive the server).
  explicit HttpServer(const Router &router, QObject *parent = nullptr);
  HttpServer(const Router &router, Options options, QObject *parent = nullptr);
  ~HttpServer() override;

  // Binds 127.0.0.1 on `port` (0: a free one). False when the port cannot be bound.
  bool listen(quint16 port = 0);
  // Serves a connection accepted elsewhere (another address, TLS); bytes already read into it count.
  void adopt(QTcpSocket *socket);
  void close();
  quint16 port() const;
  QString baseUrl() const;  // "http://127.0.0.1:<port>"
  int openConnections() const;

 private:
  class Connection;
  Handler handler;
  Options opts;
  QTcpServer server;
  QList<QPointer<QObject>> connections;
  void accept();
};

}  // namespace cloud::local
