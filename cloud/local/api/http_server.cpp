/*
 * Speaks HTTP/1.0 and 1.1 on a loopback port and hands the parsed requests to a handler. Each
 * socket gets a Connection that moves from Head to Body to Busy and back to Head, or ends in
 * Closing. Socket signals and one timer drive it: process reads, pump continues what is being
 * sent, and onTimeout gives up, all working on the same state and buffer. Handlers are coroutines
 * and may finish after their connection has gone, in which case the reply is dropped.
 */
#include "cloud/local/api/http_server.h"

#include <QTcpSocket>

#include <algorithm>
#include <cstring>
#include <QTimer>

#include "cloud/local/api/router.h"

namespace cloud::local {
namespace {

bool isTokenChar(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  // strchr also finds the string's closing zero, so a zero byte has to be ruled out separately.
  return std::strchr("!#$%&'*+-.^_`|~", c) != nullptr && c != '\0';
}

bool isToken(const QByteArray &s) {
  if (s.isEmpty()) return false;
  for (char c : s)
    if (!isTokenChar(c)) return false;
  return true;
}

QString decodeComponent(QByteArray s) {
  // Plus signs are turned before the percent codes are decoded, so "a+b%2Bc" gives "a b+c" and an
  // encoded plus survives.
  s.replace('+', ' ');
  return QString::fromUtf8(QByteArray::fromPercentEncoding(s));
}

// Keeps order and repeated names. Empty parts are skipped, a name without "=" gets an empty value,
// and the split is at the first "=": "a=1&&b&k=x=y" gives a "1", b "" and k "x=y".
QueryItems parseQuery(const QByteArray &q) {
  QueryItems items;
  for (const QByteArray &part : q.split('&')) {
    if (part.isEmpty()) continue;
    const qsizetype eq = part.indexOf('=');
    if (eq < 0)
      items.append({decodeComponent(part), QString()});
    else
      items.append({decodeComponent(part.left(eq)), decodeComponent(part.mid(eq + 1))});
  }
  return items;
}

// A failure while reading a request: answered with `status`, then the connection closes.
struct BadRequest {
  int status;
  QString message;
};

}  // namespace

// One client's socket and the request being read from it. The server is its parent, yet it deletes
// itself once the socket is gone, so others must hold it through a QPointer.
class HttpServer::Connection : public QObject {
 public:
  Connection(HttpServer *owner, QTcpSocket *socket) : QObject(owner), owner(owner), socket(socket) {
    socket->setParent(this);
    socket->setReadBufferSize(256 * 1024);  // back-pressure while a handler runs
    timer.setSingleShot(true);
    connect(&timer, &QTimer::timeout, this, &Connection::onTimeout);
    connect(socket, &QTcpSocket::readyRead, this, &Connection::process);
    connect(socket, &QTcpSocket::disconnected, this, &Connection::deleteLater);
    connect(socket, &QTcpSocket::bytesWritten, this, &Connection::pump);
    connect(socket, &QTcpSocket::errorOccurred, this, [this] {
      if (this->socket->state() != QAbstractSocket::ConnectedState) deleteLater();
    });
    startIdle();
    // Bytes that came before the signals were connected would not be announced again. The call is
    // queued so that it runs after construction.
    if (socket->bytesAvailable() > 0) QMetaObject::invokeMethod(this, &Connection::process, Qt::QueuedConnection);
  }

 private:
  enum class State { Head, Body, Busy, Closing };
  HttpServer *owner;
  QTcpSocket *socket;
  QTimer timer;
  QByteArray buffer;
  State state = State::Head;
  // Set from a request's first byte until it is handed over; it tells a slow request from an idle
  // connection.
  bool timingRequest = false;
  Request pending;
  qint64 contentLength = 0;
  bool keepAlive = true;
  std::shared_ptr<QIODevice> streaming;  // a streamed body still being sent
  bool draining = false;                 // the next request waits until the replies go out

  void startIdle() {
    timingRequest = false;
    timer.start(owner->opts.idleTimeoutMs);
  }

  void onTimeout() {
    // The time a handler takes is not limited here.
    if (state == State::Busy || state == State::Closing) return;
    // A client that has begun a request is told 408; one that sent nothing is closed without a
    // reply.
    if (timingRequest || !buffer.isEmpty())
      sendAndClose(Response::error(408, QStringLiteral("Request timed out")));
    else
      closeNow();
  }

  void closeNow() {
    state = State::Closing;
    timer.stop();
    // Qt sends what is already written before it disconnects, so a reply queued just before still
    // goes out. The disconnected signal then deletes the connection.
    socket->disconnectFromHost();
    if (socket->state() == QAbstractSocket::UnconnectedState) deleteLater();
  }

  void sendAndClose(const Response &r) {
    // Cleared before write, which takes the Connection header from it.
    keepAlive = false;
    write(r);
    closeNow();
  }

  void write(const Response &given) {
    Response r = given;
    QByteArray body;
    try {
      body = r.encodedBody();
    } catch (const std::exception &) {
      // A handler's value that JSON cannot carry (NaN, bytes, a timestamp) is a server fault.
      r = Response::error(500, QStringLiteral("Internal error"));
      body = r.encodedBody();
    }
    QByteArray head = "HTTP/1.1 " + QByteArray::number(r.status) + ' ' + reasonPhrase(r.status) + "\r\n";
    const QByteArray type = r.stream ? r.contentType : r.encodedContentType();
    if (!type.isEmpty()) head += "Content-Type: " + type + "\r\n";
    // The length is announced before the body is read, so a streamed device must know its full
    // size beforehand.
    head += "Content-Length: " + QByteArray::number(r.stream ? r.stream->size() : body.size()) + "\r\n";
    for (const auto &[k, v] : r.headers) {
      // Header injection through a handler's values is cut here.
      if (k.contains('\n') || k.contains('\r') || v.contains('\n') || v.contains('\r')) continue;
      head += k + ": " + v + "\r\n";
    }
    head += keepAlive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
    socket->write(head);
    // A HEAD reply carries the headers and length of the full one but no body. No stream is
    // started either, so finish goes straight on to the next request.
    if (pending.method == "HEAD") return;
    if (r.stream) {
      streaming = r.stream;
      fill();
      return;
    }
    socket->write(body);
  }

  // Keeps a few chunks of a streamed body in the socket's buffer; the rest waits on the disk. True
  // once the whole body is out.
  bool fill() {
    constexpr qint64 chunk = 64 * 1024;
    // Tops the socket up while it holds less than 256 KiB. The check comes before a chunk of up to
    // 64 KiB is added, so just under 320 KiB can be waiting from a stream.
    while (socket->bytesToWrite() < 4 * chunk) {
      const QByteArray bytes = streaming->read(chunk);
      if (bytes.isEmpty()) {
        // A read that fails early leaves the reply short of its length: the connection cannot be reused.
        if (!streaming->atEnd()) keepAlive = false;
        streaming.reset();
        return true;
      }
      socket->write(bytes);
    }
    return false;
  }

  // Runs as the socket sends bytes. It feeds a streamed body until that is out, or takes up
  // reading again once the unsent replies have shrunk enough.
  void pump() {
    if (streaming && fill()) {
      afterReply();
    } else if (draining && socket->bytesToWrite() <= owner->opts.maxUnsentBytes) {
      draining = false;
      QMetaObject::invokeMethod(this, &Connection::process, Qt::QueuedConnection);
    }
  }

  void process() {
    if (state == State::Closing) {
      socket->readAll();  // discarded: the reply is out and the connection is going
      return;
    }
    // While a handler runs, new bytes stay in the socket. Its limited read buffer then fills, and
    // TCP slows the sender down.
    if (state == State::Busy || draining) return;
    // A client that keeps asking without reading its replies is not read from until pump sees them
    // go out.
    if (socket->bytesToWrite() > owner->opts.maxUnsentBytes) {
      draining = true;
      return;
    }
    buffer += socket->readAll();
    try {
      while (state == State::Head || state == State::Body) {
        if (state == State::Head) {
          // Blank lines between requests are allowed and skipped.
          while (buffer.startsWith("\r\n") || buffer.startsWith("\n")) buffer.remove(0, buffer.startsWith("\r\n") ? 2 : 1);
          if (buffer.isEmpty()) return;
          // Started once per request and not again for later bytes, so a request sent in small
          // drips must still arrive whole within the limit.
          if (!timingRequest) {
            timingRequest = true;
            timer.start(owner->opts.requestTimeoutMs);
          }
          qsizetype end = buffer.indexOf("\r\n\r\n");
          qsizetype skip = 4;
          const qsizetype bare = buffer.indexOf("\n\n");
          // Heads ending in bare line feeds are accepted too; whichever blank line comes first
          // ends the head, and `skip` is that ending's length.
          if (bare >= 0 && (end < 0 || bare < end)) {
            end = bare;
            skip = 2;
          }
          if (end < 0) {
            if (buffer.size() > owner->opts.maxHeaderBytes) throw BadRequest{431, QStringLiteral("Headers too large")};
            return;
          }
          // Checked again because an oversized head can arrive complete in one read and so pass by
          // the check above.
          if (end > owner->opts.maxHeaderBytes) throw BadRequest{431, QStringLiteral("Headers too large")};
          parseHead(buffer.left(end));
          buffer.remove(0, end + skip);
          state = State::Body;
        }
        if (state == State::Body) {
          // Waits for the whole body; a length of 0 passes at once. Bytes beyond it stay in the
          // buffer as the start of the next request.
          if (buffer.size() < contentLength) return;
          pending.body = buffer.left(contentLength);
          buffer.remove(0, contentLength);
          dispatch();
        }
      }
    } catch (const BadRequest &bad) {
      // After a malformed request there is no telling where the next one starts, so the rest is
      // dropped and the connection closes.
      buffer.clear();
      sendAndClose(Response::error(bad.status, bad.message));
    }
  }

  // Fills `pending` and sets the body length and keep-alive for this request, or throws
  // BadRequest. Both are set anew so that nothing carries over from the request before.
  void parseHead(const QByteArray &head) {
    pending = Request();
    pending.peer = socket->peerAddress().toString();
    contentLength = 0;
    QList<QByteArray> lines = head.split('\n');
    for (QByteArray &l : lines)
      if (l.endsWith('\r')) l.chop(1);
    const QList<QByteArray> parts = lines.value(0).split(' ');
    // Exactly two single spaces are expected, so a doubled space makes four parts and a 400. A
    // target must begin with "/", which rules out full addresses.
    if (parts.size() != 3 || !isToken(parts[0]) || !parts[1].startsWith('/'))
      throw BadRequest{400, QStringLiteral("Malformed request line")};
    const QByteArray &version = parts[2];
    if (version != "HTTP/1.1" && version != "HTTP/1.0") throw BadRequest{400, QStringLiteral("Unsupported HTTP version")};
    for (char c : parts[1])
      if (uchar(c) <= 0x20 || uchar(c) >= 0x7f) throw BadRequest{400, QStringLiteral("Malformed request target")};
    pending.method = parts[0];
    const QByteArray &target = parts[1];
    const qsizetype q = target.indexOf('?');
    // The raw path stays encoded beside the decoded one: "%2F" is a plain "/" in `path` but can
    // still be told apart in `rawPath`.
    pending.rawPath = q < 0 ? target : target.left(q);
    if (q >= 0) pending.query = parseQuery(target.mid(q + 1).split('#').value(0));
    pending.path = QString::fromUtf8(QByteArray::fromPercentEncoding(pending.rawPath));

    std::optional<qint64> length;
    bool chunked = false;
    // HTTP/1.1 keeps the connection open unless told otherwise, and 1.0 closes it; a Connection
    // header below can change either.
    keepAlive = version == "HTTP/1.1";
    for (qsizetype i = 1; i < lines.size(); ++i) {
      const QByteArray &line = lines[i];
      if (line.startsWith(' ') || line.startsWith('\t')) throw BadRequest{400, QStringLiteral("Folded header")};
      const qsizetype colon = line.indexOf(':');
      if (colon <= 0) throw BadRequest{400, QStringLiteral("Malformed header")};
      const QByteArray name = line.left(colon).toLower();
      if (!isToken(name)) throw BadRequest{400, QStringLiteral("Malformed header name")};
      const QByteArray value = line.mid(colon + 1).trimmed();
      for (char c : value)
        if ((uchar(c) < 0x20 && c != '\t') || uchar(c) == 0x7f) throw BadRequest{400, QStringLiteral("Malformed header value")};
      if (pending.headers.size() >= 200) throw BadRequest{431, QStringLiteral("Too many headers")};
      pending.headers.append({name, value});
      if (name == "content-length") {
        bool ok = false;
        const qint64 n = value.toLongLong(&ok);
        // Digits alone are allowed, so "+5" is refused, and 18 of them always fit a qint64.
        if (!ok || n < 0 || value.size() > 18 || !std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; }))
          throw BadRequest{400, QStringLiteral("Malformed Content-Length")};
        // A repeated equal length is harmless, but two different ones would leave the end of the
        // body undecided.
        if (length && *length != n) throw BadRequest{400, QStringLiteral("Conflicting Content-Length")};
        length = n;
      } else if (name == "transfer-encoding") {
        chunked = true;
      } else if (name == "connection") {
        const QByteArray v = value.toLower();
        if (v.contains("close")) keepAlive = false;
        if (v.contains("keep-alive")) keepAlive = true;
      }
    }
    // Bodies are read by their announced length alone, so any transfer encoding is turned down.
    if (chunked) throw BadRequest{411, QStringLiteral("Send the body with a Content-Length")};
    contentLength = length.value_or(0);
    if (contentLength > owner->opts.maxBodyBytes) throw BadRequest{413, QStringLiteral("Request body too large")};
    // Comes after the size check, so a client that waits for this line learns that its body is too
    // large before sending it.
    if (contentLength > 0 && pending.header("expect").toLower() == "100-continue")
      socket->write("HTTP/1.1 100 Continue\r\n\r\n");
  }

  void dispatch() {
    state = State::Busy;
    timer.stop();
    timingRequest = false;
    run(QPointer<Connection>(this), owner->handler, std::move(pending));
  }

  // Static, with its own copy of the handler and a QPointer instead of `this`, because the
  // connection may be deleted while the handler waits. The method is saved first, since the
  // request is moved away.
  static kit::Task<void> run(QPointer<Connection> self, Handler handler, Request request) {
    const QByteArray method = request.method;
    std::optional<Response> response;
    try {
      auto handling = handler(std::move(request));
      response = co_await handling;
    } catch (...) {
      response = Response::error(500, QStringLiteral("Internal error"));
    }
    if (!self) co_return;
    self->finish(method, *response);
  }

  void finish(const QByteArray &method, const Response &r) {
    // write looks at pending.method to recognise HEAD, so the method is put back after the request
    // was moved out.
    pending = Request();
    pending.method = method;
    write(r);
    // With a streamed body still going out, pump calls afterReply when it ends.
    if (!streaming) afterReply();
  }

  void afterReply() {
    if (!keepAlive) {
      closeNow();
      return;
    }
    state = State::Head;
    startIdle();
    // Pipelined bytes may be waiting; read them on the next turn of the loop, not inside the handler.
    QMetaObject::invokeMethod(this, &Connection::process, Qt::QueuedConnection);
  }
};

HttpServer::HttpServer(Handler h, Options options, QObject *parent) : QObject(parent), handler(std::move(h)), opts(options) {
  connect(&server, &QTcpServer::newConnection, this, &HttpServer::accept);
}

HttpServer::HttpServer(const Router &router, QObject *parent) : HttpServer(router, Options{}, parent) {}

// The router is captured by reference and must outlive the server.
HttpServer::HttpServer(const Router &router, Options options, QObject *parent)
    : HttpServer([&router](Request r) { return router.dispatch(std::move(r)); }, options, parent) {}

HttpServer::~HttpServer() = default;

// Reachable from this machine alone. Port 0 lets the system choose one, which port() then reports.
bool HttpServer::listen(quint16 port) { return server.listen(QHostAddress::LocalHost, port); }

void HttpServer::close() {
  server.close();
  // Deleting a connection empties its QPointer but leaves the list as it is, so the loop may go
  // on. A handler still running finds its connection gone and drops the reply.
  for (const auto &c : std::as_const(connections)) delete c.data();
  connections.clear();
}

quint16 HttpServer::port() const { return server.serverPort(); }

QString HttpServer::baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(port()); }

int HttpServer::openConnections() const {
  return int(std::count_if(connections.begin(), connections.end(), [](const auto &c) { return !c.isNull(); }));
}

// Takes over a socket that is already connected and becomes responsible for it. Entries of
// connections that have gone are swept out first, so the list does not grow without end.
void HttpServer::adopt(QTcpSocket *socket) {
  connections.removeIf([](const QPointer<QObject> &c) { return c.isNull(); });
  connections.append(new Connection(this, socket));
}

void HttpServer::accept() {
  // One signal may stand for several waiting sockets, so the loop below takes them until none is
  // left.
  connections.removeIf([](const QPointer<QObject> &c) { return c.isNull(); });
  while (QTcpSocket *s = server.nextPendingConnection()) connections.append(new Connection(this, s));
}

}  // namespace cloud::local
