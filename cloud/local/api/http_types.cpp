/*
 * Looks values up in a parsed request and builds the replies that handlers return. The lookups
 * scan their lists in order, so the first match wins. The bytes to send are settled only on
 * encoding: encodedBody and encodedContentType prefer json over the raw body, and neither looks at
 * the stream.
 */
#include "cloud/local/api/http_types.h"

#include "cloud/local/api/json_body.h"

namespace cloud::local {

QString Request::queryValue(const QString &key, const QString &def) const {
  for (const auto &[k, v] : query)
    if (k == key) return v;
  return def;
}

bool Request::hasQuery(const QString &key) const {
  for (const auto &item : query)
    if (item.first == key) return true;
  return false;
}

QByteArray Request::header(QByteArrayView name) const {
  // Only the argument is lowered here; stored names must already be in lower case, or they never
  // match.
  const QByteArray lower = name.toByteArray().toLower();
  for (const auto &[k, v] : headers)
    if (k == lower) return v;
  return {};
}

Response Response::ofJson(kit::Value value, int status) {
  Response r;
  r.status = status;
  r.json = std::move(value);
  return r;
}

Response Response::ofBytes(QByteArray bytes, QByteArray contentType, int status) {
  Response r;
  r.status = status;
  r.body = std::move(bytes);
  r.contentType = std::move(contentType);
  return r;
}

Response Response::ofStream(std::shared_ptr<QIODevice> device, QByteArray contentType, int status) {
  Response r;
  r.status = status;
  r.stream = std::move(device);
  // The default is needed here because encodedContentType supplies one only for a non-empty body.
  r.contentType = contentType.isEmpty() ? QByteArrayLiteral("application/octet-stream") : std::move(contentType);
  return r;
}

Response Response::error(int status, const QString &message) {
  return ofJson(kit::Map{{"message", message}}, status);
}

Response Response::empty(int status) {
  Response r;
  r.status = status;
  return r;
}

QByteArray Response::encodedBody() const { return json ? encodeJson(*json) : body; }

QByteArray Response::encodedContentType() const {
  if (json) return QByteArrayLiteral("application/json; charset=utf-8");
  // An empty reply, such as a 204, keeps its empty type; only bytes without a type become
  // octet-stream.
  return contentType.isEmpty() && !body.isEmpty() ? QByteArrayLiteral("application/octet-stream") : contentType;
}

QByteArray reasonPhrase(int status) {
  switch (status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 411: return "Length Required";
    case 413: return "Payload Too Large";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 503: return "Service Unavailable";
    // Codes without a line of their own still get a phrase: 206 gives "OK", 410 gives "Error".
    default: return status < 400 ? "OK" : "Error";
  }
}

}  // namespace cloud::local
