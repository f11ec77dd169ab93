#include "cloud/api_client.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QUrl>

#include "kit/clock.h"

#include <qcoro/qcoronetworkreply.h>

#include "kit/json.h"
#include "cloud/storage/storage_location.h"

namespace cloud {
namespace {

bool looksLikeJson(const QByteArray &contentType, const QByteArray &raw) {
  const QByteArray t = contentType.toLower();
  if (t.contains("json")) return true;
  if (!t.isEmpty()) return false;
  const QByteArray s = raw.trimmed();
  return s.startsWith('{') || s.startsWith('[');
}

}  // namespace

QByteArray ApiReply::header(QByteArrayView name) const {
  const QByteArray lower = name.toByteArray().toLower();
  for (const auto &[k, v] : headers)
    if (k == lower) return v;
  return {};
}

ApiClient::ApiClient(const QString &baseUrl) : base(baseUrl), network(std::make_unique<QNetworkAccessManager>()) {}

ApiClient::~ApiClient() = default;

void ApiClient::setBaseUrl(const QString &url) { base = url; }

void ApiClient::setTokenProvider(TokenProvider provider) { tokenProvider = std::move(provider); }

QString ApiClient::path(const QStringList &segments) {
  QString out;
  for (const QString &s : segments) out += QLatin1Char('/') + QString::fromLatin1(QUrl::toPercentEncoding(s));
  return out;
}

kit::Task<QByteArray> ApiClient::bearer() {
  if (!tokenProvider) throw ApiError(QStringLiteral("unauthenticated"), QStringLiteral("Nobody is signed in."));
  auto providing = tokenProvider();
  const QString token = co_await providing;
  if (token.isEmpty()) throw ApiError(QStringLiteral("unauthenticated"), QStringLiteral("Nobody is signed in."));
  co_return "Bearer " + token.toUtf8();
}

kit::Task<ApiReply> ApiClient::call(QByteArray method, QString path, kit::Value body,
                                    ApiCallOptions options) {
  QString root = base.trimmed();
  while (root.endsWith(QLatin1Char('/'))) root.chop(1);
  if (root.isEmpty()) throw ApiError(QStringLiteral("invalid-argument"), QStringLiteral("The API address is not set."));
  QByteArray target = root.toUtf8() + (path.startsWith(QLatin1Char('/')) || path.isEmpty() ? "" : "/") + path.toUtf8();
  if (!options.query.isEmpty()) {
    QByteArray q;
    for (const auto &[k, v] : options.query) {
      if (!q.isEmpty()) q += '&';
      q += QUrl::toPercentEncoding(k) + '=' + QUrl::toPercentEncoding(v);
    }
    target += (target.contains('?') ? '&' : '?') + q;
  }
  const QUrl url = QUrl::fromEncoded(target);
  if (!url.isValid()) throw ApiError(QStringLiteral("invalid-argument"), QStringLiteral("Bad API address: %1").arg(url.errorString()));

  QNetworkRequest request(url);
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
  QByteArray payload;
  if (!body.isNull()) {
    payload = kit::json::encode(body);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
  }
  request.setRawHeader("Accept", "application/json");
  if (options.withToken) {
    auto token = bearer();
    request.setRawHeader("Authorization", co_await token);
  }
  auto performing = perform(request, method, payload, options.timeout, nullptr, Progress());
  co_return co_await performing;
}

kit::Task<ApiReply> ApiClient::get(QString path, ApiCallOptions options) {
  return call("GET", std::move(path), {}, std::move(options));
}

kit::Task<ApiReply> ApiClient::post(QString path, kit::Value body, ApiCallOptions options) {
  // An empty POST still sends a JSON object.
  if (body.isNull()) body = kit::Map{};
  return call("POST", std::move(path), std::move(body), std::move(options));
}

kit::Task<ApiReply> ApiClient::getBytes(QString url, ApiDownloadOptions options) {
  QNetworkRequest request{resolveStorageUrl(QUrl(url), originOf(base))};
  if (!request.url().isValid() || request.url().isRelative())
    throw ApiError(QStringLiteral("invalid-argument"), QStringLiteral("Bad download address."));
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
  if (options.withToken) {
    auto token = bearer();
    request.setRawHeader("Authorization", co_await token);
  }
  auto performing = perform(request, "GET", QByteArray(), options.timeout, nullptr, Progress());
  co_return co_await performing;
}

kit::Task<ApiReply> ApiClient::download(QString url, QString filePath, Progress progress,
                                        ApiDownloadOptions options) {
  QNetworkRequest request{resolveStorageUrl(QUrl(url), originOf(base))};
  if (!request.url().isValid() || request.url().isRelative())
    throw ApiError(QStringLiteral("invalid-argument"), QStringLiteral("Bad download address."));
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
  if (options.withToken) {
    auto token = bearer();
    request.setRawHeader("Authorization", co_await token);
  }
  QSaveFile file(filePath);
  if (!file.open(QIODevice::WriteOnly))
    throw ApiError(QStringLiteral("io"), QStringLiteral("Cannot write %1: %2").arg(filePath, file.errorString()));
  auto performing = perform(request, "GET", QByteArray(), options.timeout, &file, std::move(progress),
                            options.timeoutBetweenChunks);
  ApiReply reply = co_await performing;
  if (reply.status >= 200 && reply.status < 300) {
    if (!file.commit()) throw ApiError(QStringLiteral("io"), QStringLiteral("Cannot write %1: %2").arg(filePath, file.errorString()));
  } else {
    file.cancelWriting();
  }
  co_return reply;
}

kit::Task<ApiReply> ApiClient::perform(QNetworkRequest request, QByteArray method, QByteArray body,
                                       std::chrono::milliseconds timeout, QIODevice *sink, Progress progress,
                                       bool timeoutBetweenChunks) {
  QNetworkReply *reply = network->sendCustomRequest(request, method, body);
  std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> owned(reply, [](QNetworkReply *r) { r->deleteLater(); });

  bool timedOut = false;
  kit::Timer timer;  // on the app's clock, so a fake clock in tests decides when a call times out
  QObject::connect(&timer, &kit::Timer::timeout, reply, [&timedOut, reply] {
    timedOut = true;
    reply->abort();
  });
  timer.start(timeout);

  QByteArray raw;
  auto statusOf = [reply] { return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(); };
  auto drain = [&] {
    if (!reply->isOpen()) return;
    const QByteArray chunk = reply->readAll();
    if (timeoutBetweenChunks && !chunk.isEmpty()) timer.start(timeout);
    const int status = statusOf();
    if (sink && status >= 200 && status < 300)
      sink->write(chunk);
    else
      raw += chunk;
  };
  QObject::connect(reply, &QNetworkReply::readyRead, reply, drain);
  if (progress) QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [&progress](qint64 got, qint64 total) { progress(got, total); });

  co_await qCoro(reply).waitForFinished();
  timer.stop();
  drain();
  if (timedOut)
    throw kit::TimeoutError(QStringLiteral("API call timeout after %1 ms: %2").arg(timeout.count()).arg(request.url().path()));

  const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  if (!status.isValid())
    throw ApiError(QStringLiteral("network"), QStringLiteral("The request failed: %1").arg(reply->errorString()));

  ApiReply out;
  out.status = status.toInt();
  for (const auto &[k, v] : reply->rawHeaderPairs()) out.headers.append({k.toLower(), v});
  if (!raw.isEmpty() && looksLikeJson(reply->header(QNetworkRequest::ContentTypeHeader).toByteArray(), raw)) {
    try {
      out.body = kit::json::decode(raw);
    } catch (const std::exception &) {
      // Kept as raw only.
    }
  }
  out.raw = std::move(raw);
  co_return out;
}

}  // namespace cloud
