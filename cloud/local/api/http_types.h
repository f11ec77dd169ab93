#pragma once
// The request a route handler receives and the response it gives back.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QIODevice>
#include <QString>

#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

#include "kit/value.h"

namespace cloud::local {

using HeaderList = QList<std::pair<QByteArray, QByteArray>>;
using QueryItems = QList<std::pair<QString, QString>>;

struct Request {
  QByteArray method;             // "GET", "POST", ...
  QString path;                  // decoded ("/v0/b/x/o/a/b.jpg" for ".../o/a%2Fb.jpg")
  QByteArray rawPath;            // as sent, still percent-encoded, without the query
  QHash<QString, QString> params;  // the pattern's {name} segments, decoded
  QueryItems query;              // decoded, in order
  HeaderList headers;            // names in lower case, in order
  QByteArray body;
  kit::Value json;               // the parsed body when its content type is JSON; null otherwise
  QString uid;                   // the verified caller on routes that need a signed-in user
  QString peer;                  // the caller's network address ("127.0.0.1"); empty when unknown

  QString param(const QString &name) const { return params.value(name); }
  // The first value of a query key; `def` when absent.
  QString queryValue(const QString &key, const QString &def = {}) const;
  bool hasQuery(const QString &key) const;
  // The first value of a header (name in any case); empty when absent.
  QByteArray header(QByteArrayView name) const;
};

struct Response {
  int status = 200;
  std::optional<kit::Value> json;  // encoded as the body when set
  QByteArray body;                 // raw bytes otherwise
  QByteArray contentType;
  HeaderList headers;              // extra headers
  // Sent in place of `body`, a chunk at a time as the socket drains, for large stored files. Opened
  // for reading; its size() is the Content-Length.
  std::shared_ptr<QIODevice> stream;
  // The signed-in caller it answers, where the handler knows one; never sent. A server that writes
  // pushes on other threads holds the answer back only for that caller's own pushes.
  QString caller;

  static Response ofJson(kit::Value value, int status = 200);
  static Response ofBytes(QByteArray bytes, QByteArray contentType, int status = 200);
  // {"message": message}
  static Response error(int status, const QString &message);
  static Response empty(int status = 204);
  static Response ofStream(std::shared_ptr<QIODevice> device, QByteArray contentType, int status = 200);

  // The bytes that go on the wire and their content type.
  QByteArray encodedBody() const;
  QByteArray encodedContentType() const;
};

// Thrown by a handler to answer with `status` and {"message": message}.
class HttpError : public std::runtime_error {
 public:
  HttpError(int status, const QString &message)
      : std::runtime_error(message.toStdString()), code(status), text(message) {}
  int status() const { return code; }
  const QString &message() const { return text; }

 private:
  int code;
  QString text;
};

QByteArray reasonPhrase(int status);

}  // namespace cloud::local
