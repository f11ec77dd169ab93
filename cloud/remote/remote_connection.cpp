/*
 * Carries JSON requests to one of several server nodes and keeps track of whether the server is in
 * reach. post builds the URL from the current node and hands it to send, which may switch nodes
 * through failOver and updates the state through setReachable. Those two call the registered
 * watchers, and setReachable also wakes the tasks suspended in untilReachable.
 */
#include "cloud/remote/remote_connection.h"

#include <QNetworkReply>
#include <QNetworkRequest>

#include <qcoro/qcoronetworkreply.h>

#include "kit/clock.h"
#include "kit/json.h"

namespace cloud::remote {

RemoteConnection::RemoteConnection(QUrl base, QObject *parent) : RemoteConnection(QList<QUrl>{std::move(base)}, parent) {}

RemoteConnection::RemoteConnection(QList<QUrl> bases, QObject *parent)
    : QObject(parent), roots(std::move(bases)), network(std::make_unique<QNetworkAccessManager>()) {
  // roots must not be empty, because roots[current] and the modulo in failOver rely on it.
  if (roots.isEmpty()) roots.append(QUrl());
  for (QUrl &root : roots) {
    QString path = root.path();
    while (path.endsWith(u'/')) path.chop(1);
    root.setPath(path);
  }
}

RemoteConnection::~RemoteConnection() {
  // Ends the tasks suspended in untilReachable with an error; otherwise they would wait for a
  // completion that no longer comes.
  for (auto &w : waiting) w->completeError(std::make_exception_ptr(Unreachable(QStringLiteral("The connection was closed"))));
}

// Requests running side by side can all fail on one node: the first moves current on and the later
// ones return false, so one outage does not skip over further nodes. The result is true when the
// failure count reaches a multiple of the node count, with three nodes on the third failure.
bool RemoteConnection::failOver(const QUrl &failed) {
  if (failed != roots[current]) return false;
  ++failures;
  const bool round = failures % roots.size() == 0;
  if (roots.size() > 1) {
    current = (current + 1) % roots.size();
    const auto fns = addressWatchers;
    for (const auto &fn : fns) fn();
  }
  return round;
}

QUrl RemoteConnection::listenUrl() const {
  const QUrl &root = roots[current];
  QUrl url = root;
  url.setScheme(root.scheme() == QLatin1String("https") ? QStringLiteral("wss") : QStringLiteral("ws"));
  url.setPath(root.path() + QStringLiteral("/v1/listen"));
  return url;
}

kit::Task<QString> RemoteConnection::currentToken() {
  if (!tokens) co_return QString();
  QString token;
  try {
    auto providing = tokens();
    token = co_await providing;
  } catch (const std::exception &) {
    token.clear();  // nobody is signed in
  }
  co_return token;
}

void RemoteConnection::setReachable(bool reachable) {
  if (reachable == inReach) return;
  inReach = reachable;
  if (!inReach) ++losses;
  if (inReach) {
    // The list is swapped out first, so a task that starts waiting again during the loop joins the
    // new list and does not disturb the iteration.
    auto ready = std::exchange(waiting, {});
    for (auto &w : ready) w->complete();
  }
  const auto fns = watchers;
  for (const auto &fn : fns) fn();
}

kit::Task<void> RemoteConnection::untilReachable() {
  if (inReach) co_return;
  auto done = std::make_shared<kit::Completer<void>>(kit::ResumeFrom::eventLoop);
  waiting.push_back(done);
  auto back = done->future();
  co_await back;
}

kit::Task<WireAnswer> RemoteConnection::send(QByteArray method, QUrl url, QByteArray body,
                                             QList<QPair<QByteArray, QByteArray>> headers) {
  // The node asked: a download location may name its own.
  const QUrl node = url.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment);
  QNetworkRequest request(url);
  // A redirect comes back as an answer with its 3xx status, which post then throws as a WireError.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  for (const auto &[k, v] : headers) request.setRawHeader(k, v);
  ++sent;
  const quint64 lossesBefore = losses;
  QNetworkReply *reply = network->sendCustomRequest(request, method, body);
  std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> owned(reply, [](QNetworkReply *r) { r->deleteLater(); });
  bool timedOut = false;
  kit::Timer timer;
  // abort() finishes the reply, which ends the wait below; the flag then tells a timeout from
  // other failures. The limit spans the whole exchange, body included.
  QObject::connect(&timer, &kit::Timer::timeout, reply, [&timedOut, reply] {
    timedOut = true;
    reply->abort();
  });
  timer.start(requestTimeout);
  auto finishing = qCoro(reply).waitForFinished();
  co_await finishing;
  timer.stop();
  const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  // No status means no HTTP answer arrived. An error status such as 500 still shows that the
  // server is there, so it counts as an answer.
  if (timedOut || !status.isValid()) {
    // A node the client has already moved on from says nothing of the one it uses now: marking that
    // one out of reach would leave waiting commits waiting on a socket that is open and well.
    bool left = false;
    for (const QUrl &root : roots)
      if (root.adjusted(QUrl::RemovePath) == node) {
        // Worked out before failOver, which may change current and so spoil the comparison.
        left = root != roots[current];
        failOver(root);
        break;
      }
    if (!left) setReachable(false);
    throw Unreachable(timedOut ? QStringLiteral("The server did not answer in time")
                               : QStringLiteral("The server cannot be reached: %1").arg(reply->errorString()));
  }
  answered();
  // An answer given before the server was found gone says nothing of whether it is back.
  if (losses == lossesBefore) setReachable(true);
  WireAnswer out;
  out.status = status.toInt();
  out.body = reply->readAll();
  if (reply->header(QNetworkRequest::ContentTypeHeader).toByteArray().contains("json") && !out.body.isEmpty()) {
    try {
      out.json = kit::json::decode(out.body);
    } catch (const std::exception &) {
    }
  }
  co_return out;
}

kit::Task<kit::Value> RemoteConnection::post(QString path, kit::Map body, QString token) {
  QUrl url = base();
  url.setPath(url.path() + path);
  QList<QPair<QByteArray, QByteArray>> headers{{"Content-Type", "application/json"}, {"Accept", "application/json"}};
  if (!token.isEmpty()) headers.append({"Authorization", "Bearer " + token.toUtf8()});
  auto sending = send("POST", url, kit::json::encode(kit::Value(std::move(body))), headers);
  const WireAnswer answer = co_await sending;
  if (answer.status >= 200 && answer.status < 300) {
    kit::Value json = answer.json;
    co_return json;
  }
  const kit::Value &error = answer.json["error"];
  QString code = error["code"].asString();
  // Without a code in the body the status decides: 503 gives "unavailable", another one such as
  // 404 gives "internal".
  if (code.isEmpty()) code = answer.status == 503 ? QStringLiteral("unavailable") : QStringLiteral("internal");
  throw WireError(answer.status, code, error["message"].asString(QStringLiteral("The server refused the request")));
}

// A token is three parts joined by dots, with the claims in the middle one as base64url without
// padding. Text that does not fit yields an empty map, so uidOfToken then returns an empty string.
kit::Map RemoteConnection::claimsOfToken(const QString &idToken) {
  const QStringList parts = idToken.split(u'.');
  if (parts.size() != 3) return {};
  const QByteArray payload = QByteArray::fromBase64(parts[1].toLatin1(), QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
  try {
    return kit::json::decode(payload).asMap();
  } catch (const std::exception &) {
    return {};
  }
}

QString RemoteConnection::uidOfToken(const QString &idToken) { return claimsOfToken(idToken).value(QStringLiteral("sub")).asString(); }

}  // namespace cloud::remote
