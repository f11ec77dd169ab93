/*
 * Checks the local cloud from the outside: its HTTP routes and tokens, the files it serves, what
 * it keeps in its folder, and the separate clients a testbed hands out. Most tests go through a
 * CloudTestbed, whose clients talk to the cloud while cloud() reaches into the server side to add
 * routes, disable accounts or open rules. The tests about stored state open a LocalCloud on a
 * temporary folder instead, and those about sharing or reopening use one folder for two clouds. No
 * test relies on what another has left behind.
 */
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "support/cloud_testbed.h"
#include "support/error_code.h"
#include "support/test_main.h"
#include "support/wait.h"

using namespace cloud;
using kit::test::await;
using talvik::test::CloudTestbed;

class LocalCloudTest : public QObject {
  Q_OBJECT
 private slots:
  void apiRouteWithVerifiedToken() {
    CloudTestbed bed;
    QVERIFY(bed.cloud().apiBaseUrl().startsWith(QString("http://127.0.0.1:%1/api").arg(bed.cloud().port())));
    // The route is registered with its full path, while the client's calls leave out /api because
    // its base address already has it. The handler echoes r.uid, which the caller never sends as a
    // parameter, so a match shows that it was taken from the token.
    bed.cloud().router().add("GET", "/api/test/whoami", local::Access::SignedIn,
                             [](local::Request r) { return local::Response::ofJson(kit::Map{{"uid", r.uid}}); });
    const QString uid = bed.signInAs("ada");
    const auto reply = await(bed.api().get("/test/whoami"));
    QCOMPARE(reply.status, 200);
    QCOMPARE(reply.body.asMap().value("uid").asString(), uid);

    ApiCallOptions noToken;
    noToken.withToken = false;
    // A refusal by the server comes back as a reply with a status; it is not thrown.
    QCOMPARE(await(bed.api().get("/test/whoami", noToken)).status, 401);

    // A disabled account's token is refused by the server.
    bed.cloud().accounts().setDisabled(uid, true);
    QCOMPARE(await(bed.api().get("/test/whoami")).status, 401);

    bed.signOut();
    try {
      // Signed out, the call throws an ApiError and returns no reply, unlike the 401 answers
      // above.
      await(bed.api().get("/test/whoami"));
      QFAIL("call while signed out");
    } catch (const ApiError &e) {
      QCOMPARE(e.code(), QString("unauthenticated"));
    }
  }

  void downloadUrlServed() {
    CloudTestbed bed;
    bed.cloud().files().rules().open("shared");
    bed.signInAs("ada");
    const auto ref = bed.storage().ref("shared/report.txt");
    await(ref.putData("quarterly figures", SettableMetadata{"text/plain", {}, {}}).result());
    const QString url = await(ref.getDownloadURL());
    const auto reply = await(bed.api().getBytes(url));
    QCOMPARE(reply.status, 200);
    QCOMPARE(reply.raw, QByteArray("quarterly figures"));
    QVERIFY(reply.header("content-type").startsWith("text/plain"));

    QString forged = url;
    forged.replace(QRegularExpression("token=[^&]+"), "token=forged");
    // Any refusal will do here, since only the exact token may open the file.
    QVERIFY(await(bed.api().getBytes(forged)).status >= 400);
  }

  void unusableFileIsUnavailable() {
    QTemporaryDir dir;
    QFile f(dir.filePath("cloud.db"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    // A run of one letter is no database, so opening has to fail without putting a new file in its
    // place.
    f.write(QByteArray(8192, 'x'));
    f.close();
    try {
      local::LocalCloud::openFolder(dir.path());
      QFAIL("opened a damaged file");
    } catch (const FirestoreError &e) {
      QCOMPARE(e.code(), QString("unavailable"));
    }
    QCOMPARE(QFile(dir.filePath("cloud.db")).size(), qint64(8192));  // left as it was
  }

  void folderCloudKeepsItsState() {
    QTemporaryDir dir;
    local::LocalCloud::Options options;
    // Without the API there is no port to listen on, and port() is 0 below.
    options.serveApi = false;
    QString uid;
    {
      // The block closes this cloud first, so the second one has to find the account and the file
      // in the folder.
      auto cloud = local::LocalCloud::openFolder(dir.path(), options);
      local::NewUser u;
      u.email = "keep@test.talvik";
      uid = cloud->accounts().createUser(local::Accounts::newUid(), u).uid;
      cloud->files().put("a/b.txt", "kept");
      QCOMPARE(cloud->port(), quint16(0));
    }
    auto again = local::LocalCloud::openFolder(dir.path(), options);
    QCOMPARE(again->accounts().findByEmail("keep@test.talvik")->uid, uid);
    QCOMPARE(*again->files().read("a/b.txt"), QByteArray("kept"));
  }

  void fakeClockAgesTokens() {
    // The argument gives the bed a clock that moves only when told to.
    CloudTestbed bed(true);
    QVERIFY(bed.clock());
    const QString uid = bed.signInAs("ada");
    // Fetched before the clock moves and then checked directly with the accounts, so the client
    // has no chance to replace it with a newer one.
    const QString token = kit::test::await(bed.auth().getIdToken());
    bed.clock()->advance(std::chrono::minutes(61));
    try {
      bed.cloud().accounts().verifyIdToken(token);
      QFAIL("token still good after an hour");
    } catch (const AuthError &e) {
      QCOMPARE(e.code(), QString("user-token-expired"));
    }
    // The sign-in outlasts the token: the expired token does not sign the client out.
    QCOMPARE(bed.auth().verifiedUid(), uid);
  }

  void scriptedServerAvailable() {
    CloudTestbed bed;
    bed.scripted().reply("GET", "/ping", talvik::test::ScriptedReply::ofJson(kit::Map{{"ok", true}}));
    // A full address is passed, so the request goes to the scripted server and not to the bed's
    // own cloud.
    const auto reply = await(bed.api().getBytes(bed.scripted().baseUrl() + "/ping"));
    QCOMPARE(reply.status, 200);
    QCOMPARE(bed.scripted().requests().size(), size_t(1));
  }

  // Each person's clients are their own: the rules judge every one of them, and only admin() has
  // server rights.
  void peopleHaveClientsOfTheirOwn() {
    CloudTestbed bed;
    const QString ada = bed.signInAs("ada");
    auto &bola = bed.client("bola");
    // Asking again for the same name returns the same object, so a reference to it can be kept and
    // its sign-in is not repeated.
    QCOMPARE(&bed.client("bola"), &bola);
    QCOMPARE(bola.uid(), bed.uidOf("bola"));
    QCOMPARE(bed.auth().currentUser()->uid, ada);  // the bed's own clients stay Ada's

    await(bed.firestore().doc("users/" + ada).set(kit::Map{{"bio", "ada's"}}));
    await(bola.firestore().doc("users/" + bola.uid()).set(kit::Map{{"bio", "bola's"}}));
    QCOMPARE(await(bola.firestore().doc("users/" + ada).get()).data().value("bio").asString(), QString("ada's"));
    QCOMPARE(talvik::test::errorCodeOf<FirestoreError>(
                 [&] { await(bola.firestore().doc("users/" + ada).set(kit::Map{{"bio", "forged"}})); }),
             QString("permission-denied"));
    bed.cloud().router().add("GET", "/api/test/whoami", local::Access::SignedIn,
                             [](local::Request r) { return local::Response::ofJson(kit::Map{{"uid", r.uid}}); });
    // One route answers with two uids, which shows that each client sends its own token.
    QCOMPARE(await(bola.api().get("/test/whoami")).body.asMap().value("uid").asString(), bola.uid());
    QCOMPARE(await(bed.api().get("/test/whoami")).body.asMap().value("uid").asString(), ada);

    // What the backend seeds leaves the clients' rights as they were.
    await(bed.admin().doc("users/" + ada).set(kit::Map{{"isAdmin", false}}, SetOptions::mergeAll()));
    // Ada may write her own profile, as she did above, but not this field of it.
    QCOMPARE(talvik::test::errorCodeOf<FirestoreError>(
                 [&] { await(bed.firestore().doc("users/" + ada).set(kit::Map{{"isAdmin", true}}, SetOptions::mergeAll())); }),
             QString("permission-denied"));
    // The value seeded by admin() is still there, so the refused write changed nothing.
    QCOMPARE(await(bed.admin().doc("users/" + ada).get()).data().value("isAdmin"), kit::Value(false));
  }

  void fileBackedBedsShareTheirFolder() {
    // With no folder given, the bed chooses one itself, which the second bed then opens while the
    // first is still running.
    CloudTestbed first(talvik::test::CloudTestbedOptions{false, true, {}});
    QVERIFY(!first.folder().isEmpty());
    const QString ada = first.signInAs("ada");
    CloudTestbed second(talvik::test::CloudTestbedOptions{false, true, first.folder()});
    QCOMPARE(second.signInAs("ada"), ada);  // the same account, not a new one
    std::vector<QString> seen;
    auto reg = second.firestore().doc("users/" + ada).addSnapshotListener(
        [&](const DocumentSnapshot &s) { seen.push_back(s.data().value("bio").asString()); });
    await(first.firestore().doc("users/" + ada).set(kit::Map{{"bio", "written by the first"}}));
    // The write comes from another cloud, so its arrival is waited for. Only the last value
    // counts, as earlier snapshots may come without a bio.
    TRY_VERIFY(!seen.empty() && seen.back() == "written by the first");
  }
};

TALVIK_TEST(LocalCloudTest)
#include "tst_local_cloud.moc"
