#pragma once
// Raw clients of talvik-cloud for its tests: JSON posts over QNetworkAccessManager and a WebSocket that
// collects what the server pushes.

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QWebSocket>

#include <deque>

#include "kit/json.h"
#include "kit/value.h"
#include "support/wait.h"

namespace talvik::test {

struct WireReply {
  int status = 0;
  kit::Value json;
  QString code() const { return json["error"]["code"].asString(); }
};

class WireClient {
 public:
  explicit WireClient(QString base) : base(std::move(base)) {}
  void setBase(QString b) { base = std::move(b); }

  WireReply post(const QString &path, const kit::Map &body, const QString &token = {}) {
    return raw(path, kit::json::encode(body), token);
  }
  WireReply raw(const QString &path, const QByteArray &body, const QString &token = {}) {
    QNetworkRequest request = requestOf(path, token);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    return finish(nam.post(request, body));
  }
  WireReply getPath(const QString &path, const QString &token = {}) { return finish(nam.get(requestOf(path, token))); }
  bool ignoreTls = false;

 private:
  QString base;
  QNetworkAccessManager nam;

  QNetworkRequest requestOf(const QString &path, const QString &token) const {
    QNetworkRequest request(QUrl(base + path));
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
      if (!bytes.isEmpty()) r.json = kit::json::decode(bytes);
    }
    reply->deleteLater();
    return r;
  }
};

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
    ws.abort();
    inbox.clear();
  }
  QWebSocket ws;
  std::deque<kit::Value> inbox;
  bool closed = false;
};

}  // namespace talvik::test
