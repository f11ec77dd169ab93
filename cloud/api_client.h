#pragma once
// The client of the HTTPS API: one base URL, JSON bodies, the signed-in user's ID token, a time-out per
// call, raw downloads. It gives the mechanics only: which statuses count as success, which sentence a
// failure shows and whether to retry belong to each service.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <utility>

#include "kit/task.h"
#include "kit/value.h"

class QNetworkAccessManager;
class QNetworkRequest;
class QIODevice;

namespace cloud {

// "unauthenticated" (no signed-in user), "network" (no HTTP reply at all), "invalid-argument" (no base
// URL, a bad URL), "io" (a download's file cannot be written).
class ApiError : public std::runtime_error {
 public:
  ApiError(const QString &code, const QString &message, int status = 0)
      : std::runtime_error(message.toStdString()), errorCode(code), httpStatus(status) {}
  const QString &code() const { return errorCode; }
  int status() const { return httpStatus; }

 private:
  QString errorCode;
  int httpStatus;
};

struct ApiReply {
  int status = 0;
  kit::Value body;  // the decoded JSON reply; null when the reply is empty or not JSON
  QByteArray raw;   // the reply's bytes as received (empty for a download written to a file)
  QList<std::pair<QByteArray, QByteArray>> headers;  // names in lower case
  QByteArray header(QByteArrayView name) const;
};

struct ApiCallOptions {
  bool withToken = true;
  std::chrono::milliseconds timeout{30000};
  QList<std::pair<QString, QString>> query;
};

struct ApiDownloadOptions {
  bool withToken = false;
  std::chrono::milliseconds timeout{120000};
  // The time-out counts from the last bytes received rather than from the request: a long transfer
  // that keeps moving never times out, one that stalls does.
  bool timeoutBetweenChunks = false;
};

class ApiClient {
 public:
  using TokenProvider = std::function<kit::Task<QString>()>;
  using Progress = std::function<void(qint64 received, qint64 total)>;  // total -1 when unknown

  explicit ApiClient(const QString &baseUrl = {});
  ~ApiClient();

  void setBaseUrl(const QString &url);
  QString baseUrl() const { return base; }
  // Gives the current user's ID token; an empty token means nobody is signed in.
  void setTokenProvider(TokenProvider provider);

  // `path` is appended to the base URL ("/wallet/balance"); build it with path() when it holds values.
  // A null `body` sends none. Throws ApiError ("unauthenticated", "network") and kit::TimeoutError; any
  // HTTP status is a reply.
  kit::Task<ApiReply> call(QByteArray method, QString path, kit::Value body = {},
                           ApiCallOptions options = {});
  kit::Task<ApiReply> get(QString path, ApiCallOptions options = {});
  kit::Task<ApiReply> post(QString path, kit::Value body, ApiCallOptions options = {});

  // A GET of a full URL, its bytes in `raw`.
  kit::Task<ApiReply> getBytes(QString url, ApiDownloadOptions options = {});
  // A GET of a full URL streamed into `filePath` (written whole only on a 2xx reply; otherwise the
  // file is left alone and the reply's bytes are in `raw`).
  kit::Task<ApiReply> download(QString url, QString filePath, Progress progress = {},
                               ApiDownloadOptions options = {});

  // "/users/a%2Fb/posts" from {"users", "a/b", "posts"}: every segment percent-encoded.
  static QString path(const QStringList &segments);

 private:
  QString base;
  TokenProvider tokenProvider;
  std::unique_ptr<QNetworkAccessManager> network;

  kit::Task<QByteArray> bearer();
  kit::Task<ApiReply> perform(QNetworkRequest request, QByteArray method, QByteArray body,
                              std::chrono::milliseconds timeout, QIODevice *sink, Progress progress,
                              bool timeoutBetweenChunks = false);
};

}  // namespace cloud
