#pragma once
// A talvik-cloud in the test's process with named people signed up over the wire: staff flags and
// seeded records are written with server rights, as the operator's program and the backend would, and
// everything a person does goes over HTTP with their own token, as any outside client sends it.

#include <QHash>
#include <QTemporaryDir>

#include <memory>

#include <sodium.h>

#include "cloud/remote/wire_codec.h"
#include "server/cloud_server.h"
#include "tests/server/server_client.h"

namespace talvik::test {

class StaffServer {
 public:
  StaffServer() {
    cloud::server::CloudServer::Options o;
    o.folder = dir.path();
    o.accounts.opsLimit = crypto_pwhash_OPSLIMIT_MIN;
    o.accounts.memLimit = crypto_pwhash_MEMLIMIT_MIN;
    server = std::make_unique<cloud::server::CloudServer>(std::move(o));
    server->start();
    http = std::make_unique<WireClient>(server->baseUrl());
  }

  // Signs `name` up ("name@example.com") with a profile; `extra` joins the profile (staff flags).
  QString person(const QString &name, const kit::Map &extra = {}) {
    const WireReply r = http->post(QStringLiteral("/v1/auth/signUp"),
                                   kit::Map{{"email", name + QStringLiteral("@example.com")}, {"password", "correct horse 9"}});
    const QString uid = r.json["user"]["uid"].asString();
    tokens.insert(name, r.json["idToken"].asString());
    refreshTokens.insert(name, r.json["refreshToken"].asString());
    uids.insert(name, uid);
    kit::Map profile{{"displayName", name.left(1).toUpper() + name.mid(1)}, {"email", name + QStringLiteral("@example.com")}};
    for (const auto &e : extra) profile.insert(e.key, e.value);
    put(QStringLiteral("users/") + uid, profile);
    return uid;
  }
  QString uid(const QString &name) const { return uids.value(name); }
  QString token(const QString &name) const { return tokens.value(name); }
  QString refreshToken(const QString &name) const { return refreshTokens.value(name); }

  void put(const QString &path, const kit::Map &data) {
    server->cloud().store().commit({cloud::local::Write::set(path, data, true)}, cloud::local::Caller::serverRights());
  }
  kit::Map doc(const QString &path) {
    const auto d = server->cloud().store().get(path, cloud::local::Caller::serverRights());
    return d ? d->data : kit::Map{};
  }
  bool exists(const QString &path) { return server->cloud().store().get(path, cloud::local::Caller::serverRights()).has_value(); }
  // The audit records of `action` (every record when empty).
  std::vector<cloud::local::Document> audits(const QString &action = {}) {
    cloud::local::QuerySpec q;
    q.collectionPath = QStringLiteral("adminAudit");
    if (!action.isEmpty()) q.filters.push_back(cloud::Filter::where(QStringLiteral("action"), cloud::FilterOp::Equal, action));
    return server->cloud().store().query(q, cloud::local::Caller::serverRights());
  }

  WireReply call(const QString &name, const QString &path, const kit::Map &body = {}) {
    return http->post(path, body, token(name));
  }
  WireReply get(const QString &name, const QString &path) { return http->getPath(path, token(name)); }
  // One write committed over the document protocol with `name`'s token.
  WireReply write(const QString &name, const cloud::Write &w) {
    return http->post(QStringLiteral("/v1/documents/commit"), kit::Map{{"writes", kit::List{cloud::wire::encodeWrite(w)}}}, token(name));
  }
  WireReply read(const QString &name, const QString &path) {
    return http->post(QStringLiteral("/v1/documents/get"), kit::Map{{"path", path}}, token(name));
  }
  // Sets `name`'s standing as staff would: "suspended" (until lifted), "banned" or "active".
  void standing(const QString &name, const QString &status) {
    put(QStringLiteral("users/") + uid(name),
        kit::Map{{"accountStatus", status}, {"accountStatusReason", status == QLatin1String("active") ? "" : "Testing the console"},
                 {"accountStatusUntil", ""}});
  }

  QTemporaryDir dir;
  std::unique_ptr<cloud::server::CloudServer> server;
  std::unique_ptr<WireClient> http;

 private:
  QHash<QString, QString> tokens, refreshTokens, uids;
};

}  // namespace talvik::test
