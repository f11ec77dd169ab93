#include "app/accounts/signin/desktop_google_sign_in.h"

#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>
#include <QUrlQuery>

#include <memory>
#include <sodium.h>

#include "app/accounts/account_api.h"
#include "app/common/app_cloud.h"
#include "cloud/api_client.h"
#include "kit/clock.h"
#include "kit/errors.h"

namespace {

std::chrono::milliseconds waitLimit{300000};

struct Slot {
  QString state;
  QString idToken;
};

void answerBrowser(QTcpSocket *socket, int status, const QByteArray &contentType, const QByteArray &body) {
  QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + (status == 200 ? " OK" : " Not Found") + "\r\n";
  if (!contentType.isEmpty()) head += "Content-Type: " + contentType + "\r\n";
  head += "Content-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n";
  socket->write(head + body);
  socket->disconnectFromHost();
}

// Reads one request line; the rest of the request is not needed.
void handle(QTcpSocket *socket, const std::shared_ptr<Slot> &slot) {
  try {
    const QByteArray buffer = socket->property("request").toByteArray() + socket->readAll();
    socket->setProperty("request", buffer);
    const int end = buffer.indexOf("\r\n");
    if (end < 0) return;
    const QList<QByteArray> parts = buffer.left(end).split(' ');
    socket->disconnect();
    if (parts.size() < 2) return answerBrowser(socket, 404, {}, {});
    const QUrl target(QString::fromLatin1(parts[1]));
    if (target.path() != QLatin1String("/done")) return answerBrowser(socket, 404, {}, {});
    const QUrlQuery query(target);
    const QString state = query.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded);
    const QString token = query.queryItemValue(QStringLiteral("id_token"), QUrl::FullyDecoded);
    const bool good = state == slot->state && !token.isEmpty();
    answerBrowser(socket, 200, "text/html; charset=utf-8", DesktopGoogleSignIn::answerPage(good));
    if (good && slot->idToken.isEmpty()) slot->idToken = token;
  } catch (...) {
    // A broken request changes nothing; the server goes on.
  }
}

}  // namespace

// The backend that exchanges the grant also serves the page, so the two always belong together.
QString DesktopGoogleSignIn::signInPageUrl() {
  const cloud::ApiClient *client = AppCloud::api();
  const QUrl base(client ? client->baseUrl() : QString());
  if (!base.isValid() || base.host().isEmpty()) return QStringLiteral(TALVIK_WEB_SITE "/desktop-signin.html");
  return base.resolved(QUrl(QStringLiteral("/desktop-signin.html"))).toString();
}

std::chrono::milliseconds DesktopGoogleSignIn::browserWaitLimit() { return waitLimit; }
void DesktopGoogleSignIn::setBrowserWaitLimitForTests(std::chrono::milliseconds limit) { waitLimit = limit; }

QByteArray DesktopGoogleSignIn::answerPage(bool signedIn) {
  const QString heading = signedIn ? QStringLiteral("Signed in to Talvik") : QStringLiteral("Sign-in did not finish");
  const QString text = signedIn ? QStringLiteral("You can close this tab and return to the Talvik app.")
                                : QStringLiteral("Go back to the Talvik app and choose Continue with Google again.");
  return QStringLiteral(
             "<!doctype html><html><head><meta charset=\"utf-8\"><title>Talvik</title></head>"
             "<body style=\"font-family:'Segoe UI',sans-serif;font-size:16px;color:#0B2540;text-align:center;"
             "padding-top:18vh\"><h2>%1</h2><p>%2</p></body></html>")
      .arg(heading, text)
      .toUtf8();
}

kit::Task<QString> DesktopGoogleSignIn::customToken() {
  auto server = std::make_unique<QTcpServer>();
  if (!server->listen(QHostAddress::LocalHost, 0)) {
    throw kit::UserError(QStringLiteral("Could not open your browser for Google sign-in."));
  }
  if (sodium_init() < 0) throw kit::UserError(QStringLiteral("Could not open your browser for Google sign-in."));
  QByteArray stateBytes(8, '\0');
  randombytes_buf(stateBytes.data(), size_t(stateBytes.size()));
  auto slot = std::make_shared<Slot>();
  slot->state = QString::fromLatin1(stateBytes.toHex());
  QObject::connect(server.get(), &QTcpServer::newConnection, server.get(), [s = server.get(), slot] {
    while (QTcpSocket *socket = s->nextPendingConnection()) {
      QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
      QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, slot] { handle(socket, slot); });
    }
  });

  QUrl page(signInPageUrl());
  QUrlQuery query;
  query.addQueryItem(QStringLiteral("port"), QString::number(server->serverPort()));
  query.addQueryItem(QStringLiteral("state"), slot->state);
  page.setQuery(query);
  auto launcher = AppCloud::platform().urlLauncher;
  if (!launcher || !launcher->openUrl(page)) {
    server->close();
    throw kit::UserError(QStringLiteral("Could not open your browser for Google sign-in."));
  }

  // The limit runs on the app's clock like every other timer.
  auto expired = std::make_shared<bool>(false);
  kit::Timer deadline;
  QObject::connect(&deadline, &kit::Timer::timeout, &deadline, [expired] { *expired = true; });
  deadline.start(waitLimit);
  while (slot->idToken.isEmpty() && !*expired) {
    auto pause = kit::delay(std::chrono::milliseconds(50));
    co_await pause;
  }
  server->close();
  if (slot->idToken.isEmpty()) throw kit::UserError(QStringLiteral("Google sign-in took too long. Try again."));

  cloud::ApiCallOptions options;
  options.withToken = false;
  options.timeout = std::chrono::seconds(30);
  auto posting = AccountApi::api().post(QStringLiteral("/auth/desktop-google"), kit::Map{{"idToken", slot->idToken}}, options);
  const cloud::ApiReply reply = co_await posting;
  const kit::Map body = AccountApi::objectOrEmpty(reply.raw);
  const QString token = body.value(QStringLiteral("customToken")).asString();
  if (reply.status >= 400 || token.isEmpty()) {
    const QString message = body.value(QStringLiteral("message")).asString();
    throw kit::UserError(message.isEmpty() ? QStringLiteral("Could not sign in with Google just now. Try again.") : message);
  }
  co_return token;
}
