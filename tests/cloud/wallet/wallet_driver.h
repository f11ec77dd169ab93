/*
 * Each route helper ends in call(), which builds a Request, dispatches it and waits for the
 * Response, so a test reads as a plain sequence of steps. PIN tokens and balances skip the routes
 * and go to the store directly. A transfer usually brings together two uids from newPerson(), a
 * token from pinToken() and a key from newKey().
 */
#pragma once
// Drives the wallet routes of one LocalCloud straight through its router, as many signed-in people at
// once: ID tokens minted by the cloud's accounts, PIN tokens granted as a good PIN would grant them.

#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>

#include "cloud/local/api/wallet_support.h"
#include "cloud/local/local_cloud.h"
#include "kit/json.h"
#include "support/wait.h"

namespace wallettest {

using cloud::local::Request;
using cloud::local::Response;

class Driver {
 public:
  explicit Driver(cloud::local::LocalCloud &cloud) : cloud(cloud) {}

  // Mints a token the first time a uid is seen and hands back the same one for the rest of the
  // Driver's life.
  QString tokenOf(const QString &uid) {
    if (!idTokens.contains(uid))
      idTokens.insert(uid, cloud.accounts().signInWithCustomToken(cloud.accounts().mintCustomToken(uid)).idToken);
    return idTokens.value(uid);
  }

  // `path` with an optional "?a=b" query; `uid` empty: no sign-in.
  Response call(const QString &uid, const QByteArray &method, const QString &path, const kit::Value &body = {}) {
    Request r;
    r.method = method;
    // "/a?x=1&y=b=c" gives the path "/a" and the pairs (x, 1) and (y, b=c): the value runs from
    // the first '=' to the end of the pair. Nothing is percent-decoded here.
    const qsizetype q = path.indexOf(u'?');
    r.path = path.left(q < 0 ? path.size() : q);
    r.rawPath = r.path.toUtf8();
    if (q >= 0)
      for (const QString &pair : path.mid(q + 1).split(u'&')) r.query.append({pair.section(u'=', 0, 0), pair.section(u'=', 1)});
    if (!uid.isEmpty()) r.headers.append(std::pair<QByteArray, QByteArray>("authorization", "Bearer " + tokenOf(uid).toLatin1()));
    // A null body sends neither a body nor a content type; an empty map still counts as a body.
    if (!body.isNull()) {
      r.headers.append(std::pair<QByteArray, QByteArray>("content-type", "application/json"));
      r.body = kit::json::encode(body);
    }
    r.headers.append(std::pair<QByteArray, QByteArray>("host", "127.0.0.1:" + QByteArray::number(cloud.port())));
    r.peer = QStringLiteral("127.0.0.1");
    return kit::test::await(cloud.router().dispatch(r));
  }

  // What a good PIN check would hand `uid` for their next payment.
  QString pinToken(const QString &uid) {
    // Issues the token in its own store transaction, without going through a PIN route, so the
    // caller needs no PIN for it.
    return cloud::local::runServerTransaction(cloud.store(), [&](cloud::local::ServerTransaction &tx) {
      return cloud::local::wallet::issuePinToken(tx, uid);
    });
  }

  QString accountNumberOf(const QString &uid) {
    return call(uid, "GET", QStringLiteral("/api/wallet/virtual-account")).json->asMap().value("accountNumber").asString();
  }

  // The local bank sends `naira` to an account number.
  Response bankSend(const QString &number, const kit::Value &naira, const QString &sender = QStringLiteral("Tester")) {
    // The empty uid leaves out the authorization header: the bank is not a signed-in person.
    return call({}, "POST", QStringLiteral("/rails/bank/send"),
                kit::Map{{"accountNumber", number}, {"amount", naira}, {"senderName", sender}});
  }

  // Sixteen random bytes as 32 hex digits. Pass the same key to transfer() again to repeat a
  // request, or a new one for a separate payment.
  static QString newKey() {
    QByteArray raw(16, '\0');
    QRandomGenerator::system()->generate(raw.begin(), raw.end());
    return QString::fromLatin1(raw.toHex());
  }

  // An empty pin or key leaves its field out of the body instead of sending an empty string, so a
  // test can try the route without it.
  Response transfer(const QString &from, const QString &to, const kit::Value &naira, const QString &key,
                    const QString &pin) {
    kit::Map body{{"pinClient", "2"}};
    if (!pin.isEmpty()) body.insert(QStringLiteral("pinToken"), pin);
    body.insert(QStringLiteral("recipientUid"), to);
    body.insert(QStringLiteral("amount"), naira);
    if (!key.isEmpty()) body.insert(QStringLiteral("idempotencyKey"), key);
    return call(from, "POST", QStringLiteral("/api/wallet/transfer"), body);
  }

  // Reads the wallet document with server rights, so no sign-in is involved. A wallet that does
  // not exist reads as 0, just like an empty one.
  qint64 balanceOf(const QString &uid, const char *field = "balanceKobo") {
    const auto doc = cloud.store().get(QStringLiteral("wallets/") + uid, cloud::local::Caller::serverRights());
    return doc ? doc->data.value(QString::fromLatin1(field)).asInt() : 0;
  }
  qint64 heldOf(const QString &uid) { return balanceOf(uid, "heldKobo"); }

 private:
  // Held by reference: the cloud must outlive the Driver.
  cloud::local::LocalCloud &cloud;
  QHash<QString, QString> idTokens;
};

inline QString newPerson(cloud::local::LocalCloud &cloud, const QString &name) {
  cloud::local::NewUser user;
  user.displayName = name;
  return cloud.accounts().createUser(cloud::local::Accounts::newUid(), user).uid;
}

}  // namespace wallettest
