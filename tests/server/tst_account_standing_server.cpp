// A restricted account as the network server sees it: staff decide over HTTP, and the person's own
// token can no longer send, pay or sign in; the refusal carries the reason across the wire.
#include <QTemporaryDir>
#include <QTest>

#include <sodium.h>

#include "cloud/remote/wire_codec.h"
#include "kit/clock.h"
#include "server/cloud_server.h"
#include "support/test_main.h"
#include "support/wait.h"
#include "tests/server/server_client.h"

using cloud::server::CloudServer;
using talvik::test::WireClient;
using talvik::test::WireReply;
using namespace Qt::StringLiterals;

// One test walks a single account through its whole course over HTTP: it sends, is suspended, is
// refused both sending and sign-in, and sends again once the suspension is lifted. The steps build
// on each other, so their order cannot be changed.
class AccountStandingServerTest : public QObject {
  Q_OBJECT
 private slots:
  void aSuspendedPersonsTokenIsRefusedWithTheReason() {
    // Declared before the server so that it is destroyed after it; the folder must outlive the
    // server that stores its data there.
    QTemporaryDir dir;
    CloudServer::Options o;
    o.folder = dir.path();
    // The lowest password hashing cost libsodium accepts keeps the sign-ups and the sign-in quick.
    o.accounts.opsLimit = crypto_pwhash_OPSLIMIT_MIN;
    o.accounts.memLimit = crypto_pwhash_MEMLIMIT_MIN;
    CloudServer server(std::move(o));
    server.start();
    WireClient http(server.baseUrl());
    const auto signUp = [&](const QString &name) {
      return http.post(u"/v1/auth/signUp"_s, kit::Map{{"email", name + u"@example.com"_s}, {"password", "correct horse 9"}});
    };
    const WireReply ada = signUp(u"ada"_s), bola = signUp(u"bola"_s), carol = signUp(u"carol"_s);
    const QString adaUid = ada.json["user"]["uid"].asString(), bolaUid = bola.json["user"]["uid"].asString();
    const QString carolUid = carol.json["user"]["uid"].asString();
    // Commits straight to the store with server rights, past the HTTP routes, because the seed
    // includes a staff flag.
    const auto put = [&](const QString &path, const kit::Map &data) {
      server.cloud().store().commit({cloud::local::Write::set(path, data, true)}, cloud::Caller::serverRights());
    };
    put("users/" + adaUid, {{"displayName", "Ada"}});
    put("users/" + bolaUid, {{"displayName", "Bola"}});
    // Carol becomes staff after her token was issued, yet that token is accepted for the decision
    // below, so the flag is read from her document and not from the token.
    put("users/" + carolUid, {{"displayName", "Carol"}, {"isAdmin", true}});
    put(u"chats/p1"_s, {{"participants", kit::List{adaUid, bolaUid}}, {"isGroup", false}, {"admins", kit::List{}}});
    // Sends with the token from ada's sign-up every time, so between calls only the message id,
    // the time and her standing differ.
    const auto send = [&](const QString &id) {
      const kit::Map message{{"senderId", adaUid}, {"senderIdentityType", "user"}, {"senderDisplayName", ""}, {"senderBusinessId", ""},
                             {"senderBusinessVerified", false}, {"text", "hello"}, {"timestamp", kit::isoUtc(kit::Clock::nowUtc())},
                             {"type", "text"}, {"status", "sent"}, {"reactions", kit::Map{}}, {"starredBy", kit::Map{}}};
      return http.post(u"/v1/documents/commit"_s,
                       kit::Map{{"writes", kit::List{cloud::wire::encodeWrite(cloud::Write::set("chats/p1/messages/" + id, message))}}},
                       ada.json["idToken"].asString());
    };
    QCOMPARE(send(u"m1"_s).status, 200);

    const kit::Map suspension{{"status", "suspended"}, {"reason", "Selling fake tickets"}, {"days", 1}};
    const QString path = "/api/admin/users/" + adaUid + "/status";
    // Bola is no administrator. His attempt comes first, while ada is still unrestricted, and
    // carol then succeeds with the same body.
    QCOMPARE(http.post(path, suspension, bola.json["idToken"].asString()).status, 403);
    QCOMPARE(http.post(path, suspension, carol.json["idToken"].asString()).status, 200);

    const WireReply refused = send(u"m2"_s);
    QVERIFY(refused.status != 200);
    QCOMPARE(refused.code(), u"permission-denied"_s);
    QVERIFY2(kit::json::encode(refused.json).contains("Selling fake tickets"), kit::json::encode(refused.json).constData());
    // The password is the right one, so the refusal comes from the suspension, as the reason in
    // the reply confirms.
    const WireReply signIn = http.post(u"/v1/auth/signIn"_s, kit::Map{{"email", "ada@example.com"}, {"password", "correct horse 9"}});
    QVERIFY(signIn.status != 200);
    QVERIFY2(kit::json::encode(signIn.json).contains("Selling fake tickets"), kit::json::encode(signIn.json).constData());

    QCOMPARE(http.post(path, kit::Map{{"status", "active"}, {"reason", "Appeal upheld"}}, carol.json["idToken"].asString()).status, 200);
    // The old token works again without a new sign-in: the suspension blocked its use but did not
    // end it.
    QCOMPARE(send(u"m3"_s).status, 200);
  }
};

TALVIK_TEST(AccountStandingServerTest)
#include "tst_account_standing_server.moc"
