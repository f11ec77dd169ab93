#pragma once
// The line to a talvik-cloud server: requests over one QNetworkAccessManager (connections kept
// alive), the ID token of whoever is signed in, and whether the server answers at all. The backends in
// this folder share one connection. A cloud served by several nodes has several addresses: requests go
// to the current one, and a node that gives no answer hands over to the next, round robin.

#include <QByteArray>
#include <QList>
#include <QNetworkAccessManager>
#include <QObject>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

#include "kit/completer.h"
#include "kit/task.h"
#include "kit/value.h"

namespace cloud::remote {

// The server gave no answer: refused, reset, timed out. Nothing is known of what it did.
class Unreachable : public std::runtime_error {
 public:
  explicit Unreachable(const QString &what) : std::runtime_error(what.toStdString()) {}
};

// The server answered with an error ({"error": {"code", "message"}}).
class WireError : public std::runtime_error {
 public:
  WireError(int status, QString code, QString message)
      : std::runtime_error(message.toStdString()), status(status), code(std::move(code)), message(std::move(message)) {}
  int status;
  QString code;
  QString message;
};

struct WireAnswer {
  int status = 0;
  QByteArray body;
  kit::Value json;  // parsed when the body is JSON
};

class RemoteConnection : public QObject {
 public:
  // The current ID token; throws (or gives an empty token) when nobody is signed in.
  using TokenProvider = std::function<kit::Task<QString>()>;
  static constexpr std::chrono::milliseconds requestTimeout{15000};

  explicit RemoteConnection(QUrl base, QObject *parent = nullptr);
  // `bases`: the nodes of one cloud, tried in this order; at least one.
  explicit RemoteConnection(QList<QUrl> bases, QObject *parent = nullptr);
  ~RemoteConnection() override;

  // The node requests go to now.
  QUrl base() const { return roots[current]; }
  const QList<QUrl> &bases() const { return roots; }
  // The node at `failed` gave no answer: the next address becomes the current one, unless another
  // failure has moved on from `failed` already. True when this completes a round of failures, every
  // address having failed since the last answer: then it is time to back off before the next round.
  bool failOver(const QUrl &failed);
  // A node answered: the round of failures starts again.
  void answered() { failures = 0; }
  // Called when the current address changes.
  void onAddressChanged(std::function<void()> fn) { addressWatchers.push_back(std::move(fn)); }
  // "ws://host:port/v1/listen" (or wss://).
  QUrl listenUrl() const;
  void setTokenProvider(TokenProvider provider) { tokens = std::move(provider); }
  // The signed-in user's ID token, empty when nobody is signed in.
  kit::Task<QString> currentToken();

  // A JSON post to a /v1 route; the answer's JSON. `token`: the bearer to send (empty: none).
  // Throws Unreachable, or WireError for an error answer.
  kit::Task<kit::Value> post(QString path, kit::Map body, QString token);
  // Any request; an error status is returned, not thrown. Throws Unreachable.
  kit::Task<WireAnswer> send(QByteArray method, QUrl url, QByteArray body, QList<QPair<QByteArray, QByteArray>> headers);

  bool reachable() const { return inReach; }
  // Called by whoever learns it: a request that got no answer, a socket that opened or dropped.
  void setReachable(bool reachable);
  // Completes once the server is in reach again.
  kit::Task<void> untilReachable();
  void onReachabilityChanged(std::function<void()> fn) { watchers.push_back(std::move(fn)); }
  // Requests sent so far (for tests).
  int requestsSent() const { return sent; }

  // The uid an ID token names, read from its claims without checking them (the server checks).
  static QString uidOfToken(const QString &idToken);
  static kit::Map claimsOfToken(const QString &idToken);

 private:
  QList<QUrl> roots;
  qsizetype current = 0;
  qsizetype failures = 0;  // addresses that failed in a row since the last answer
  std::vector<std::function<void()>> addressWatchers;
  std::unique_ptr<QNetworkAccessManager> network;
  TokenProvider tokens;
  bool inReach = true;
  quint64 losses = 0;  // times the server went out of reach
  int sent = 0;
  std::vector<std::shared_ptr<kit::Completer<void>>> waiting;
  std::vector<std::function<void()>> watchers;
};

}  // namespace cloud::remote
