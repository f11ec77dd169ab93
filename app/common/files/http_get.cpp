/*
 * Fetches one address with a shared network manager and returns status and body, leaving the
 * caller to judge the status. A timer started with the request aborts a slow reply, and a flag it
 * shares with the coroutine tells that abort from an ordinary network failure. The reply is
 * released through the event loop on every way out.
 */
#include "app/common/files/http_get.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

#include <qcoro/qcoronetworkreply.h>

#include "app/common/app_cloud.h"
#include "cloud/api_client.h"
#include "cloud/storage/storage_location.h"
#include "kit/clock.h"

namespace {

QNetworkAccessManager *network() {
  // Owned by the application so it goes before the event loop does.
  static QPointer<QNetworkAccessManager> manager;
  if (!manager) manager = new QNetworkAccessManager(QCoreApplication::instance());
  return manager;
}

}  // namespace

kit::Task<HttpGetResult> httpGet(QUrl url, std::chrono::milliseconds timeout) {
  // Stored download URLs name no server: the signed-in cloud's own file server answers them.
  if (const cloud::ApiClient *api = AppCloud::api()) url = cloud::resolveStorageUrl(url, cloud::originOf(api->baseUrl()));
  QNetworkRequest request(url);
  // Redirects are followed, except from https to plain http.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
  QNetworkReply *reply = network()->get(request);
  std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> owned(reply, [](QNetworkReply *r) { r->deleteLater(); });

  auto timedOut = std::make_shared<bool>(false);
  kit::Timer::singleShot(timeout, reply, [reply, timedOut] {
    *timedOut = true;
    // abort() makes the reply emit finished, which wakes the waiting coroutine; the flag has to be
    // set before it, or the timeout could pass for a connection failure.
    reply->abort();
  });
  auto finished = qCoro(reply).waitForFinished();
  co_await finished;
  if (*timedOut) throw kit::TimeoutError(QStringLiteral("Download timeout after %1 ms").arg(timeout.count()));

  HttpGetResult result;
  const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  // Without an HTTP answer the attribute is invalid, and the result keeps status 0 and an empty
  // body. A 404 has a valid status and is returned with its body.
  if (status.isValid()) {
    result.status = status.toInt();
    result.body = reply->readAll();
  }
  co_return result;
}
