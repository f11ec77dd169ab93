/*
 * Runs a local HTTP server whose handler records each request and answers it from a table keyed by
 * method and path. Tests fill the table with reply() and replyOnce(), and take() picks from it.
 * The handler is a coroutine that may sleep for a reply's delay, so everything it needs from the
 * object is fetched before the wait, and the answer count is shared so that it can outlive the
 * object.
 */
#include "support/scripted_http_server.h"

#include <qcoro/qcorotimer.h>

#include "cloud/local/api/json_body.h"

using cloud::local::Request;
using cloud::local::Response;

namespace talvik::test {
namespace {
// The method is upper-cased, so "get" and "GET" share one entry, such as "GET /items".
QString keyOf(const QByteArray &method, const QString &path) { return QString::fromLatin1(method.toUpper()) + QLatin1Char(' ') + path; }
}  // namespace

ScriptedReply ScriptedReply::ofJson(kit::Value value, int status) {
  ScriptedReply r;
  r.status = status;
  r.json = std::move(value);
  return r;
}

ScriptedReply ScriptedReply::ofBytes(QByteArray bytes, QByteArray contentType, int status) {
  ScriptedReply r;
  r.status = status;
  r.body = std::move(bytes);
  r.contentType = std::move(contentType);
  return r;
}

ScriptedReply ScriptedReply::after(std::chrono::milliseconds wait) const {
  // Works on a copy, so one reply can be scripted both with and without a delay.
  ScriptedReply r = *this;
  r.delay = wait;
  return r;
}

QByteArray RecordedRequest::header(QByteArrayView name) const {
  // Only the asked name is lowered; the match relies on the recorded names being lower-case
  // already. The first match wins.
  const QByteArray lower = name.toByteArray().toLower();
  for (const auto &[k, v] : headers)
    if (k == lower) return v;
  return {};
}

QString RecordedRequest::queryValue(const QString &key) const {
  // The first of repeated keys wins; a missing key and an empty value look the same to the caller.
  for (const auto &[k, v] : query)
    if (k == key) return v;
  return {};
}

kit::Value RecordedRequest::json() const {
  try {
    return cloud::local::decodeJson(body);
  } catch (const std::exception &) {
    return {};
  }
}

ScriptedHttpServer::ScriptedHttpServer() {
  cloud::local::HttpServer::Options options;
  options.idleTimeoutMs = 5000;
  server = std::make_unique<cloud::local::HttpServer>(
      [this, replies = replies](Request r) -> kit::Task<Response> {
        std::shared_ptr<int> count = replies;  // the lambda's captures may be gone after the wait
        // Recorded before any delay, so a test can see the request in requests() while answered()
        // does not count it yet.
        received.push_back(RecordedRequest{r.method, r.path, r.rawPath, r.query, r.headers, r.body});
        // Taken before the wait, so a second request arriving meanwhile gets the next one-shot
        // reply, not the same one.
        std::optional<ScriptedReply> s = take(r.method, r.path);
        if (!s) {
          ++*count;
          co_return Response::error(404, QStringLiteral("No scripted reply"));
        }
        // Past this wait only the reply's own copy is used: the server may be gone by then.
        if (s->delay.count() > 0) {
          auto waiting = QCoro::sleepFor(s->delay);
          co_await waiting;
        }
        Response out;
        out.status = s->status;
        out.json = s->json;
        out.body = s->body;
        out.contentType = s->contentType;
        out.headers = s->headers;
        ++*count;
        co_return out;
      },
      options);
  if (!server->listen()) qFatal("ScriptedHttpServer: cannot listen on 127.0.0.1");
}

ScriptedHttpServer::~ScriptedHttpServer() = default;

quint16 ScriptedHttpServer::port() const { return server->port(); }

QString ScriptedHttpServer::baseUrl() const { return server->baseUrl(); }

void ScriptedHttpServer::reply(const QByteArray &method, const QString &path, ScriptedReply r) {
  scripts[keyOf(method, path)].standing = std::move(r);
}

void ScriptedHttpServer::replyOnce(const QByteArray &method, const QString &path, ScriptedReply r) {
  scripts[keyOf(method, path)].once.push_back(std::move(r));
}

// With one-shot replies A and B and a standing C, requests get A, B, C, C and so on. Without a
// standing reply, the third request gets nothing and the handler sends 404.
std::optional<ScriptedReply> ScriptedHttpServer::take(const QByteArray &method, const QString &path) {
  auto it = scripts.find(keyOf(method, path));
  if (it == scripts.end()) return std::nullopt;
  if (!it->once.empty()) {
    ScriptedReply r = std::move(it->once.front());
    it->once.pop_front();
    return r;
  }
  // Returned as a copy, so the standing reply remains for later requests.
  return it->standing;
}

RecordedRequest ScriptedHttpServer::last() const { return received.empty() ? RecordedRequest{} : received.back(); }

void ScriptedHttpServer::clear() {
  // The server keeps listening and answered() keeps its count, so after a clear() a test should
  // compare against the count it had then.
  scripts.clear();
  received.clear();
}

}  // namespace talvik::test
