/*
 * Turns Qt's asynchronous network calls into blocking ones that return plain values: a request is
 * started, waitUntil() waits for the answer, and what came is copied out. WireClient sends its
 * requests through one access manager, postTogether() uses raw sockets to control when requests
 * are written, and WireListener keeps pushed messages in an inbox until next() takes them. A wait
 * that runs out shows as status 0, a null value or false, so callers have to check the result.
 */
#pragma once
// Raw clients of talvik-cloud for its tests: JSON posts over QNetworkAccessManager and a WebSocket that
// collects what the server pushes.

#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpSocket>
#include <QWebSocket>

#include <deque>
#include <memory>
#include <vector>

#include "kit/json.h"
#include "kit/value.h"
#include "support/wait.h"

namespace talvik::test {

struct WireReply {
  int status = 0;
  kit::Value json;
  // Reads the nested form, {"error": {"code": "permission-denied"}}. An answer with "code" at the
  // top level has to be read through json["code"].
  QString code() const { return json["error"]["code"].asString(); }
};

class WireClient {
 public:
  explicit WireClient(QString base) : base(std::move(base)) {}
  void setBase(QString b) { base = std::move(b); }

  WireReply post(const QString &path, const kit::Map &body, const QString &token = {}) {
    return raw(path, kit::json::encode(body), token);
  }
  // Sends the body as it stands under the JSON content type, so a test can also post text that is
  // not valid JSON.
  WireReply raw(const QString &path, const QByteArray &body, const QString &token = {}) {
    QNetworkRequest request = requestOf(path, token);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    return finish(nam.post(request, body));
  }
  WireReply getPath(const QString &path, const QString &token = {}) { return finish(nam.get(requestOf(path, token))); }
  // Raw bytes as the body, as a file piece goes.
  WireReply postBytes(const QString &path, const QByteArray &body, const QString &token = {}) {
    QNetworkRequest request = requestOf(path, token);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/octet-stream"));
    return finish(nam.post(request, body));
  }
  // A GET of a full URL whose answer is bytes; the status and the body.
  std::pair<int, QByteArray> fetchBytes(const QUrl &url) {
    QNetworkReply *reply = nam.get(QNetworkRequest(url));
    // Has to come before the wait: the TLS handshake goes on while events are handled, and an
    // error not ignored by then ends the reply.
    if (ignoreTls) reply->ignoreSslErrors();
    std::pair<int, QByteArray> out{0, {}};
    if (waitUntil([reply] { return reply->isFinished(); })) {
      out.first = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
      out.second = reply->readAll();
    } else {
      reply->abort();
    }
    reply->deleteLater();
    return out;
  }
  bool ignoreTls = false;

 private:
  QString base;
  QNetworkAccessManager nam;

  QNetworkRequest requestOf(const QString &path, const QString &token) const {
    QNetworkRequest request(QUrl(base + path));
    // An empty token sends no Authorization header at all, which makes the call that of a
    // signed-out client.
    if (!token.isEmpty()) request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    return request;
  }
  WireReply finish(QNetworkReply *reply) {
    if (ignoreTls) reply->ignoreSslErrors();
    const bool finished = waitUntil([reply] { return reply->isFinished(); });
    WireReply r;
    if (!finished) {
      reply->abort();
    } else {
      r.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
      const QByteArray bytes = reply->readAll();
      // An empty body is not decoded, so json stays null while the status still tells how the call
      // went.
      if (!bytes.isEmpty()) r.json = kit::json::decode(bytes);
    }
    // The access manager would otherwise keep the reply until it is destroyed itself. The data has
    // been copied out by now.
    reply->deleteLater();
    return r;
  }
};

// Posts each body to `path` on a connection of its own, every request written in full before any
// answer is read, as a client that sends its guesses together does; the answers in the same order
// (status 0 where none came).
inline std::vector<WireReply> postTogether(quint16 port, const QString &path, const std::vector<kit::Map> &bodies) {
  std::vector<std::unique_ptr<QTcpSocket>> sockets;
  for (size_t i = 0; i < bodies.size(); ++i) {
    sockets.push_back(std::make_unique<QTcpSocket>());
    sockets.back()->connectToHost(QHostAddress::LocalHost, port);
  }
  std::vector<WireReply> replies(bodies.size());
  // All connections stand before the first request is written, so no request gets a head start
  // while another socket is still connecting.
  const bool connected = waitUntil([&] {
    for (const auto &s : sockets)
      if (s->state() != QAbstractSocket::ConnectedState) return false;
    return true;
  });
  if (!connected) return replies;
  for (size_t i = 0; i < bodies.size(); ++i) {
    const QByteArray body = kit::json::encode(bodies[i]);
    sockets[i]->write("POST " + path.toUtf8() + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n" +
                      "Content-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
  }
  std::vector<QByteArray> received(bodies.size());
  // An answer is in once its head and as much body as it announces have arrived.
  auto complete = [](const QByteArray &bytes) {
    const qsizetype end = bytes.indexOf("\r\n\r\n");
    if (end < 0) return false;
    qsizetype length = 0;
    // "content-length:" is 15 characters long, hence mid(15). Splitting at the line feed leaves a
    // carriage return on each line, which trimmed() removes.
    for (const QByteArray &line : bytes.left(end).split('\n'))
      if (line.toLower().startsWith("content-length:")) length = line.mid(15).trimmed().toLongLong();
    // The 4 is the blank line after the head: with the head ending at 80 and a length of 20, the
    // answer is complete at 104 bytes. Without a Content-Length the head alone is enough.
    return bytes.size() >= end + 4 + length;
  };
  const bool allIn = waitUntil([&] {
    bool all = true;
    // Every socket is read on each pass, even after one is found incomplete, so the pieces of all
    // answers keep adding up in `received`.
    for (size_t i = 0; i < sockets.size(); ++i) {
      received[i] += sockets[i]->readAll();
      all = all && complete(received[i]);
    }
    return all;
  });
  if (!allIn) qWarning("postTogether: some answers did not come");
  for (size_t i = 0; i < received.size(); ++i) {
    const QByteArray &bytes = received[i];
    if (!complete(bytes)) continue;
    // "HTTP/1.1 " takes nine characters, so the three from index 9 are the status, such as 200.
    replies[i].status = bytes.mid(9, 3).toInt();
    const QByteArray body = bytes.mid(bytes.indexOf("\r\n\r\n") + 4);
    if (!body.isEmpty()) replies[i].json = kit::json::decode(body);
  }
  return replies;
}

class WireListener {
 public:
  WireListener() {
    QObject::connect(&ws, &QWebSocket::textMessageReceived, [this](const QString &text) { inbox.push_back(kit::json::decode(text)); });
    QObject::connect(&ws, &QWebSocket::disconnected, [this] { closed = true; });
  }
  bool open(const QString &httpBase) {
    QString url = httpBase;
    url.replace(QLatin1String("http"), QLatin1String("ws"));
    closed = false;
    ws.open(QUrl(url + QStringLiteral("/v1/listen")));
    // A disconnect ends the wait too, so a dropped attempt need not use up the whole patience. The
    // state is read again to tell the two endings apart, and `closed` is reset above so that an
    // earlier disconnect does not count.
    return waitUntil([this] { return ws.state() == QAbstractSocket::ConnectedState || closed; }) &&
           ws.state() == QAbstractSocket::ConnectedState;
  }
  void send(const kit::Map &message) { ws.sendTextMessage(kit::json::encodeToString(message)); }
  void sendText(const QString &text) { ws.sendTextMessage(text); }
  // The next message that arrives (null after the patience runs out).
  kit::Value next(int timeoutMs = patienceMs) {
    if (!waitUntil([this] { return !inbox.empty(); }, timeoutMs)) return {};
    kit::Value v = inbox.front();
    inbox.pop_front();
    return v;
  }
  void drop() {
    // abort() drops the connection without the closing handshake, and messages not yet taken are
    // thrown away with it.
    ws.abort();
    inbox.clear();
  }
  QWebSocket ws;
  std::deque<kit::Value> inbox;
  bool closed = false;
};

}  // namespace talvik::test
