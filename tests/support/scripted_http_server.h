#pragma once
// An HTTP server on 127.0.0.1 that answers as a test tells it and records what it was asked.
// Replies are chosen by method and decoded path (without the query): a queued one-shot reply first,
// then the standing reply; anything else gets 404 {"message": "No scripted reply"}.

#include <QHash>
#include <QString>

#include <chrono>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include "cloud/local/api/http_server.h"
#include "kit/value.h"

namespace talvik::test {

struct ScriptedReply {
  int status = 200;
  std::optional<kit::Value> json;  // sent as application/json when set
  QByteArray body;                 // raw bytes otherwise
  QByteArray contentType;
  cloud::local::HeaderList headers;
  std::chrono::milliseconds delay{0};  // waited before answering

  static ScriptedReply ofJson(kit::Value value, int status = 200);
  static ScriptedReply ofBytes(QByteArray bytes, QByteArray contentType = "application/octet-stream", int status = 200);
  ScriptedReply after(std::chrono::milliseconds wait) const;
};

struct RecordedRequest {
  QByteArray method;
  QString path;        // decoded
  QByteArray rawPath;  // as sent
  cloud::local::QueryItems query;
  cloud::local::HeaderList headers;  // lower-case names
  QByteArray body;

  QByteArray header(QByteArrayView name) const;
  QString queryValue(const QString &key) const;
  kit::Value json() const;  // the body decoded; null when it is not JSON
};

class ScriptedHttpServer {
 public:
  ScriptedHttpServer();
  ~ScriptedHttpServer();

  quint16 port() const;
  QString baseUrl() const;  // "http://127.0.0.1:<port>"

  // The standing reply for method + path.
  void reply(const QByteArray &method, const QString &path, ScriptedReply reply);
  // Replies used once each, in order, before the standing one.
  void replyOnce(const QByteArray &method, const QString &path, ScriptedReply reply);

  const std::vector<RecordedRequest> &requests() const { return received; }
  // Replies handed to the connection so far (a delayed one once its delay is over).
  int answered() const { return *replies; }
  // The last request, or an empty one.
  RecordedRequest last() const;
  void clear();

 private:
  struct Script {
    std::optional<ScriptedReply> standing;
    std::deque<ScriptedReply> once;
  };
  QHash<QString, Script> scripts;
  std::vector<RecordedRequest> received;
  std::shared_ptr<int> replies = std::make_shared<int>(0);
  std::unique_ptr<cloud::local::HttpServer> server;

  std::optional<ScriptedReply> take(const QByteArray &method, const QString &path);
};

}  // namespace talvik::test
