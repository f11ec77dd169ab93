// talvik-cloud as an outsider with an account and a raw HTTP client meets it: what queries and listens
// tell of documents one may not read, who may make and learn of a pair's private chat, and documents
// the store could not read back.
#include <QTemporaryDir>
#include <QTest>

#include <sodium.h>
#include <sqlite3.h>

#include "cloud/local/store/codec.h"
#include "cloud/local/store/database.h"
#include "cloud/remote/wire_codec.h"
#include "kit/clock.h"
#include "server/cloud_server.h"
#include "support/test_main.h"
#include "support/wait.h"
#include "tests/server/server_client.h"

using namespace Qt::StringLiterals;
using namespace talvik::test;
using cloud::server::CloudServer;
namespace wire = cloud::wire;

namespace server_access_tests {

struct Account {
  QString uid, idToken;
};

QString pathsOf(const kit::Value &docs) {
  QStringList paths;
  for (const kit::Value &d : docs.asList()) paths << d["path"].asString();
  return paths.join(u',');
}

QString pairId(const QString &a, const QString &b) { return a < b ? a + u'_' + b : b + u'_' + a; }

kit::Map privateChat(const QString &creator, const QString &other) {
  return kit::Map{{"participants", kit::List{creator, other}}, {"lastMessage", ""}, {"lastMessageSenderId", ""},
                  {"isGroup", false}, {"createdBy", creator}, {"admins", kit::List{}}};
}

kit::Map groupChat(const QString &creator, const QStringList &others) {
  kit::List members{creator};
  for (const QString &o : others) members.push_back(o);
  return kit::Map{{"participants", members}, {"lastMessage", "Group created"}, {"lastMessageSenderId", creator},
                  {"isGroup", true}, {"groupName", "Ours"}, {"createdBy", creator}, {"admins", kit::List{creator}}};
}

// A map holding a map ... `levels` deep: its innermost value sits at that depth.
kit::Map nested(int levels) {
  kit::Value v = QStringLiteral("bottom");
  for (int i = 1; i < levels; ++i) v = kit::Map{{"a", v}};
  return kit::Map{{"a", v}};
}

int depthOf(const kit::Value &v) {
  return v.isMap() && !v.toMap().isEmpty() ? 1 + depthOf(v.toMap().begin()->value) : 0;
}

}  // namespace server_access_tests

using namespace server_access_tests;

class ServerAccessTest : public QObject {
  Q_OBJECT

  std::unique_ptr<QTemporaryDir> dir;
  std::unique_ptr<CloudServer> server;
  std::unique_ptr<WireClient> http;

  void startServer() {
    CloudServer::Options o;
    o.folder = dir->path();
    o.accounts.opsLimit = crypto_pwhash_OPSLIMIT_MIN;
    o.accounts.memLimit = crypto_pwhash_MEMLIMIT_MIN;
    server = std::make_unique<CloudServer>(std::move(o));
    server->start();
    server->cloud().store().rules().allow(QStringLiteral("scratch/{id}"), [](const cloud::local::AccessRequest &r) { return !r.uid.isEmpty(); });
    if (http)
      http->setBase(server->baseUrl());
    else
      http = std::make_unique<WireClient>(server->baseUrl());
  }

  Account signUp(const QString &name) {
    const WireReply r = http->post(QStringLiteral("/v1/auth/signUp"),
                                   kit::Map{{"email", name + QStringLiteral("@example.com")}, {"password", "correct horse 9"}});
    return Account{r.json["user"]["uid"].asString(), r.json["idToken"].asString()};
  }
  // As the backend writes: with server rights, not through the routes.
  void serverSet(const QString &path, const kit::Map &data) {
    server->cloud().store().commit({cloud::Write::set(path, data)}, cloud::Caller::serverRights());
  }
  WireReply commit(const cloud::Write &w, const QString &token) {
    return http->post(QStringLiteral("/v1/documents/commit"), kit::Map{{"writes", kit::List{wire::encodeWrite(w)}}}, token);
  }
  WireReply get(const QString &path, const QString &token) {
    return http->post(QStringLiteral("/v1/documents/get"), kit::Map{{"path", path}}, token);
  }
  WireReply query(const cloud::QuerySpec &q, const QString &token, const char *route = "/v1/documents/query") {
    return http->post(QString::fromLatin1(route), kit::Map{{"query", wire::encodeQuery(q)}}, token);
  }
  static cloud::QuerySpec where(const QString &collection, const QString &field, const kit::Value &value) {
    cloud::QuerySpec q;
    q.collectionPath = collection;
    q.filters.push_back(cloud::Filter::where(field, cloud::FilterOp::Equal, value));
    return q;
  }

 private slots:
  void init() {
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
    startServer();
  }
  void cleanup() {
    server.reset();
    http.reset();
    dir.reset();
  }

  // Guessing another person's balance or a message's text: the answer (or the refusal), the count and
  // the live answer are the same whether the guess is right or not, and a page holds what the caller
  // may read.
  void filtersOnWhatOneMayNotReadTellNothing() {
    const Account ada = signUp(QStringLiteral("ada")), bola = signUp(QStringLiteral("bola")), cyd = signUp(QStringLiteral("cyd"));
    serverSet(u"wallets/"_s + ada.uid, {{"uid", ada.uid}, {"balance", qint64(1234500)}});
    serverSet(u"wallets/"_s + cyd.uid, {{"uid", cyd.uid}, {"balance", qint64(700)}});
    const QString chat = u"chats/"_s + pairId(ada.uid, bola.uid);
    serverSet(chat, privateChat(ada.uid, bola.uid));
    serverSet(chat + u"/messages/m1"_s, {{"senderId", ada.uid}, {"text", "meet at noon"}, {"type", "text"}});

    for (const kit::Value &guess : {kit::Value(qint64(1234500)), kit::Value(qint64(999))}) {
      const cloud::QuerySpec q = where(u"wallets"_s, u"balance"_s, guess);
      WireReply r = query(q, cyd.idToken);
      QCOMPARE(r.status, 200);
      QCOMPARE(pathsOf(r.json["documents"]), QString());
      r = query(q, cyd.idToken, "/v1/documents/count");
      QCOMPARE(r.status, 200);
      QCOMPARE(wire::decodeValue(r.json["count"]).asInt(), 0);
    }
    // The pair's messages: refused, right guess or not, for the chat is not hers.
    for (const char *guess : {"meet at noon", "meet at one"})
      QCOMPARE(query(where(chat + u"/messages"_s, u"text"_s, QString::fromLatin1(guess)), cyd.idToken).code(), u"permission-denied"_s);
    // The owner still finds her own; a page ordered by balance is filled with Cyd's, though Ada's ranks first.
    QCOMPARE(pathsOf(query(where(u"wallets"_s, u"balance"_s, qint64(1234500)), ada.idToken).json["documents"]), u"wallets/"_s + ada.uid);
    cloud::QuerySpec richest;
    richest.collectionPath = u"wallets"_s;
    richest.orderBy.push_back({u"balance"_s, true});
    richest.limit = 1;
    QCOMPARE(pathsOf(query(richest, cyd.idToken).json["documents"]), u"wallets/"_s + cyd.uid);
    richest.orderBy[0].descending = false;
    richest.limitToLast = true;
    QCOMPARE(pathsOf(query(richest, cyd.idToken).json["documents"]), u"wallets/"_s + cyd.uid);

    // Live: a listen whose filter another's document comes to match goes on, and hears nothing of it.
    WireListener listener;
    QVERIFY(listener.open(server->baseUrl()));
    listener.send(kit::Map{{"type", "auth"}, {"token", cyd.idToken}});
    QCOMPARE(listener.next()["type"].asString(), u"authOk"_s);
    listener.send(kit::Map{{"type", "listen"}, {"id", 1},
                           {"target", kit::Map{{"query", wire::encodeQuery(where(u"wallets"_s, u"balance"_s, qint64(2000)))}}}});
    QCOMPARE(listener.next()["type"].asString(), u"synced"_s);
    serverSet(u"wallets/"_s + ada.uid, {{"uid", ada.uid}, {"balance", qint64(2000)}});
    serverSet(u"wallets/"_s + cyd.uid, {{"uid", cyd.uid}, {"balance", qint64(2000)}});
    const kit::Value m = listener.next();
    QCOMPARE(m["type"].asString(), u"change"_s);
    QCOMPARE(pathsOf(m["docs"]), u"wallets/"_s + cyd.uid);
    QVERIFY(listener.next(300).isNull());
  }

  // A private chat's id is made of its two people, and only they make it or learn whether it exists;
  // other chats take automatic ids, so no one can hold a pair's id against them.
  void privateChatIdsBelongToTheirPair() {
    const Account ada = signUp(QStringLiteral("ada")), bola = signUp(QStringLiteral("bola")), cyd = signUp(QStringLiteral("cyd"));
    const QString pair = u"chats/"_s + pairId(ada.uid, bola.uid);
    QCOMPARE(commit(cloud::Write::set(pair, groupChat(cyd.uid, {ada.uid, bola.uid})), cyd.idToken).code(), u"permission-denied"_s);
    QCOMPARE(commit(cloud::Write::set(pair, privateChat(cyd.uid, ada.uid)), cyd.idToken).code(), u"permission-denied"_s);
    QCOMPARE(commit(cloud::Write::set(u"chats/"_s + pairId(cyd.uid, ada.uid), groupChat(cyd.uid, {ada.uid})), cyd.idToken).code(),
             u"permission-denied"_s);
    QCOMPARE(commit(cloud::Write::set(u"chats/AbCdEfGhIjKlMnOpQrSt"_s, groupChat(cyd.uid, {ada.uid})), cyd.idToken).status, 200);
    // Ada's chat with Bola only at their id.
    QCOMPARE(commit(cloud::Write::set(u"chats/c1"_s, privateChat(ada.uid, bola.uid)), ada.idToken).code(), u"permission-denied"_s);

    // Missing or not, the pair's chat is refused to Cyd; a missing chat at an automatic id reads as missing.
    QCOMPARE(get(pair, cyd.idToken).code(), u"permission-denied"_s);
    WireReply r = get(pair, ada.idToken);
    QCOMPARE(r.status, 200);
    QVERIFY(r.json["document"].isNull());
    QCOMPARE(commit(cloud::Write::set(pair, privateChat(ada.uid, bola.uid)), ada.idToken).status, 200);
    QCOMPARE(get(pair, cyd.idToken).code(), u"permission-denied"_s);
    QCOMPARE(wire::decodeDocument(get(pair, bola.idToken).json["document"]).path, pair);
    r = get(u"chats/ZyXwVuTsRqPoNmLkJiHg"_s, cyd.idToken);
    QCOMPARE(r.status, 200);
    QVERIFY(r.json["document"].isNull());
  }

  // The times a profile shows others are the server's: presence and the sign-in's time by its clock and
  // in its one form, the creation time once. Seen by another person as the server kept it.
  void profileTimesAreTheServers() {
    const Account ada = signUp(QStringLiteral("ada")), bola = signUp(QStringLiteral("bola"));
    const QString profile = u"users/"_s + ada.uid;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QString created = kit::isoUtc(now);
    QCOMPARE(commit(cloud::Write::set(profile, {{"uid", ada.uid}, {"displayName", "Ada"}, {"isOnline", true},
                                                {"lastSeen", created}, {"createdAt", created}, {"lastSignInAt", created}}),
                    ada.idToken).status,
             200);
    const auto presence = [&](const kit::Value &seen) {
      return commit(cloud::Write::set(profile, {{"isOnline", false}, {"lastSeen", seen}}, true), ada.idToken).code();
    };
    QCOMPARE(presence(kit::isoUtc(now.addDays(30))), u"permission-denied"_s);
    QCOMPARE(presence(u"2099-01-01T00:00:00.000"_s), u"permission-denied"_s);
    QCOMPARE(presence(kit::isoLocal(now)), u"permission-denied"_s);
    QCOMPARE(commit(cloud::Write::set(profile, {{"lastSignInAt", kit::isoUtc(now.addDays(-3))}}, true), ada.idToken).code(),
             u"permission-denied"_s);
    QCOMPARE(commit(cloud::Write::set(profile, {{"createdAt", "2020-01-01T00:00:00.000Z"}}, true), ada.idToken).code(),
             u"permission-denied"_s);
    const QString seen = kit::isoUtc(QDateTime::currentDateTimeUtc());
    QCOMPARE(presence(seen), QString());
    const kit::Map shown = wire::decodeDocument(get(profile, bola.idToken).json["document"]).data;
    QCOMPARE(shown.value(u"lastSeen"_s), kit::Value(seen));
    QCOMPARE(shown.value(u"createdAt"_s), kit::Value(created));
    QCOMPARE(shown.value(u"isOnline"_s), kit::Value(false));
  }

  // The store keeps only what it can read back; a document stored before it kept to that fails no
  // query of its collection, before or after a restart, and can be deleted.
  void documentsThatCannotBeReadBack() {
    const Account ada = signUp(QStringLiteral("ada"));
    QCOMPARE(commit(cloud::Write::set(u"scratch/deepest"_s, nested(cloud::local::maxNesting)), ada.idToken).status, 200);
    QCOMPARE(depthOf(wire::decodeDocument(get(u"scratch/deepest"_s, ada.idToken).json["document"]).data), cloud::local::maxNesting);
    const kit::Map tooLarge{{"text", QString(cloud::local::maxDocumentBytes, u'x')}};
    const kit::Map longName{{QString(cloud::local::maxFieldNameBytes + 1, u'k'), 1}};
    for (const kit::Map &refused : {nested(cloud::local::maxNesting + 1), tooLarge, longName}) {
      const WireReply r = commit(cloud::Write::set(u"scratch/refused"_s, refused), ada.idToken);
      QCOMPARE(r.status, 400);
      QCOMPARE(r.code(), u"invalid-argument"_s);
    }
    // An update that would take a document past the limit is refused as well.
    QCOMPARE(commit(cloud::Write::update(u"scratch/deepest"_s, {{"b", nested(cloud::local::maxNesting - 1)}}), ada.idToken).status, 200);
    QCOMPARE(commit(cloud::Write::update(u"scratch/deepest"_s, {{"b.c", nested(cloud::local::maxNesting - 1)}}), ada.idToken).code(),
             u"invalid-argument"_s);
    QCOMPARE(get(u"scratch/refused"_s, ada.idToken).json["document"].isNull(), true);

    // Written straight into the cloud file, as an older server could: 150 levels of maps.
    QCOMPARE(commit(cloud::Write::set(u"scratch/plain"_s, {{"n", 1}}), ada.idToken).status, 200);
    {
      auto file = cloud::local::Database::openFolder(dir->path());
      QByteArray deep;
      for (int i = 0; i < 150; ++i) deep += QByteArray("\x01\x01" "a\x0b", 4);
      deep += '\0';
      sqlite3_stmt *st = nullptr;
      QCOMPARE(sqlite3_prepare_v2(file->handle(),
                                  "INSERT INTO store_documents(path, parent, collection_id, data, create_ns, update_ns, version)"
                                  " VALUES('scratch/legacy', 'scratch', 'scratch', ?, 1000, 1000, 1)", -1, &st, nullptr), SQLITE_OK);
      sqlite3_bind_blob(st, 1, deep.constData(), int(deep.size()), SQLITE_TRANSIENT);
      QCOMPARE(sqlite3_step(st), SQLITE_DONE);
      sqlite3_finalize(st);
    }
    for (int round = 0; round < 2; ++round) {
      WireReply r = query(where(u"scratch"_s, u"n"_s, 1), ada.idToken);
      QCOMPARE(r.status, 200);
      QCOMPARE(pathsOf(r.json["documents"]), u"scratch/plain"_s);
      cloud::QuerySpec all;
      all.collectionPath = u"scratch"_s;
      r = query(all, ada.idToken);
      QCOMPARE(r.status, 200);
      QCOMPARE(pathsOf(r.json["documents"]), u"scratch/deepest,scratch/legacy,scratch/plain"_s);
      r = get(u"scratch/legacy"_s, ada.idToken);
      QCOMPARE(r.status, 200);
      QCOMPARE(wire::decodeDocument(r.json["document"]).data, kit::Map{});
      if (round == 0) {
        server.reset();
        startServer();
      }
    }
    QCOMPARE(commit(cloud::Write::remove(u"scratch/legacy"_s), ada.idToken).status, 200);
    QVERIFY(get(u"scratch/legacy"_s, ada.idToken).json["document"].isNull());
  }
};

TALVIK_TEST(ServerAccessTest)
#include "tst_server_access.moc"
