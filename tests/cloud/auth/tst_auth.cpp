/*
 * Drives the sign-in client against the accounts of an in-process cloud and checks that the
 * current user, the session kept in the secure store and the uid the document store sees agree
 * when they should. Each test builds its own testbed, so accounts and sessions never carry over.
 * Several change an account from the backend's side and then watch when the client notices: store
 * access follows at once, while the local user stays until a token refresh, a reload or a restart.
 * Tests about expiry move the testbed's clock by hand, and failures are compared by their error
 * code.
 */
#include <QTest>

#include "support/cloud_testbed.h"
#include "support/error_code.h"
#include "support/test_main.h"

using namespace cloud;
using kit::test::await;
using talvik::test::CloudTestbed;

namespace {

// A scratch collection any signed-in caller may use: what these tests check is who the store sees.
void openNotes(CloudTestbed &bed) {
  // An empty uid is how a caller the store takes as signed out arrives here, so a disabled account
  // is refused by this same rule.
  bed.cloud().store().rules().allow(QStringLiteral("notes/{id}"),
                                    [](const cloud::local::AccessRequest &r) { return !r.uid.isEmpty(); });
}

// Records the sign-in states a listener receives, starting with the one that holds when it
// subscribes, which is there as soon as the constructor returns. The callback keeps a pointer to
// this object, so a log must stay where it was built.
struct StateLog {
  std::vector<std::optional<User>> events;
  kit::Subscription sub;
  explicit StateLog(Auth &auth) {
    sub = auth.authStateChanges().listen(nullptr, [this](const std::optional<User> &u) { events.push_back(u); });
  }
  // A signed-out event becomes "-", so a whole history can be compared as one list.
  QStringList uids() const {
    QStringList out;
    for (const auto &e : events) out << (e ? e->uid : QStringLiteral("-"));
    return out;
  }
};

}  // namespace

class AuthTest : public QObject {
  Q_OBJECT
 private slots:
  void signUpSignInSignOut() {
    CloudTestbed bed;
    Auth &auth = bed.auth();
    StateLog log(auth);
    QCOMPARE(log.uids(), QStringList{"-"});

    // The address is given in mixed case and kept in lower case, which is the form the later
    // sign-in uses.
    const auto created = await(auth.createUserWithEmailAndPassword("Grace@Example.com", "secret-1"));
    QVERIFY(created.additionalUserInfo.isNewUser);
    QCOMPARE(created.user.email, QString("grace@example.com"));
    QCOMPARE(created.user.providerIds, QStringList{"password"});
    QVERIFY(created.user.creationTime.isValid());
    QCOMPARE(auth.currentUser()->uid, created.user.uid);
    // What is saved for the next start identifies the user but must not contain the password.
    const QString saved = bed.secureStore().contents().value(Auth::sessionKey);
    QVERIFY(saved.contains(created.user.uid));
    QVERIFY(!saved.contains("secret-1"));

    await(auth.signOut());
    QVERIFY(!auth.currentUser());
    QVERIFY(!bed.secureStore().contents().contains(Auth::sessionKey));

    const auto again = await(auth.signInWithEmailAndPassword("grace@example.com", "secret-1"));
    QVERIFY(!again.additionalUserInfo.isNewUser);
    QVERIFY(again.user.lastSignInTime.isValid());
    // Four events: signed out at the start, signed in by the sign-up itself, signed out, signed in
    // again. A repeated or missing event would change the list.
    QCOMPARE(log.uids(), (QStringList{"-", created.user.uid, "-", created.user.uid}));

    // A late listener starts from the present.
    StateLog late(auth);
    QCOMPARE(late.uids(), QStringList{created.user.uid});
  }

  // The number selects the case in the switch of errors(), so a row and its case have to be added
  // or renumbered together.
  void errors_data() {
    QTest::addColumn<int>("action");
    QTest::addColumn<QString>("code");
    QTest::newRow("bad e-mail") << 0 << "invalid-email";
    QTest::newRow("unknown e-mail") << 1 << "user-not-found";
    QTest::newRow("wrong password") << 2 << "wrong-password";
    QTest::newRow("taken e-mail") << 3 << "email-already-in-use";
    QTest::newRow("weak password") << 4 << "weak-password";
    QTest::newRow("disabled") << 5 << "user-disabled";
    QTest::newRow("bad custom token") << 6 << "invalid-custom-token";
    QTest::newRow("too many attempts") << 7 << "too-many-requests";
    QTest::newRow("signed out: token") << 8 << "no-current-user";
    QTest::newRow("signed out: password") << 9 << "no-current-user";
    QTest::newRow("cloud file broken") << 10 << "network-request-failed";
  }
  void errors() {
    QFETCH(int, action);
    QFETCH(QString, code);
    CloudTestbed bed;
    Auth &auth = bed.auth();
    // The account exists but is signed out before every action, so the calls that need a user find
    // none, and the last check shows that a failed call signs nobody in.
    const QString uid = bed.signInAs("ada");
    await(auth.signOut());
    const QString email = CloudTestbed::emailOf("ada");
    const QString code_ = talvik::test::errorCodeOf<AuthError>([&] {
      switch (action) {
        case 0: await(auth.signInWithEmailAndPassword("not an address", "whatever1")); break;
        case 1: await(auth.signInWithEmailAndPassword("nobody@test.talvik", "whatever1")); break;
        case 2: await(auth.signInWithEmailAndPassword(email, "wrong-one")); break;
        case 3: await(auth.createUserWithEmailAndPassword(email, "another-1")); break;
        case 4: await(auth.createUserWithEmailAndPassword("new@test.talvik", "123")); break;
        // The password is right, so only the disabled mark can cause the refusal.
        case 5:
          bed.cloud().accounts().setDisabled(uid, true);
          await(auth.signInWithEmailAndPassword(email, CloudTestbed::passwordOf("ada")));
          break;
        case 6: await(auth.signInWithCustomToken("abc.def.ghi")); break;
        // Each of the ten wrong attempts has its error caught separately, or the first would end
        // the action. The eleventh uses the right password and is still refused, so the count
        // decides and not the password.
        case 7:
          for (int i = 0; i < 10; ++i) talvik::test::errorCodeOf<AuthError>([&] { await(auth.signInWithEmailAndPassword(email, "wrong-one")); });
          await(auth.signInWithEmailAndPassword(email, CloudTestbed::passwordOf("ada")));
          break;
        case 8: await(auth.getIdToken()); break;
        case 9: await(auth.updatePassword("new-pass-1")); break;
        // With its table gone the lookup itself fails, and that must not be reported as an unknown
        // user or a wrong password.
        case 10:
          bed.cloud().database().exec("DROP TABLE accounts_users");
          await(auth.signInWithEmailAndPassword(email, CloudTestbed::passwordOf("ada")));
          break;
      }
    });
    QCOMPARE(code_, code);
    QVERIFY(!auth.currentUser());
  }

  void sessionRestoredAfterRestart() {
    CloudTestbed bed;
    openNotes(bed);
    const QString uid = bed.signInAs("ada");
    bed.restartAuth();
    StateLog log(bed.auth());
    // The first event already names the user: a listener added after the restart sees no
    // signed-out moment first.
    QCOMPARE(log.uids(), QStringList{uid});
    QCOMPARE(bed.auth().currentUser()->displayName, QString("Ada"));
    // The restored session carries store access.
    await(bed.firestore().doc("notes/n1").set(kit::Map{{"by", uid}}));
    QCOMPARE(bed.auth().verifiedUid(), uid);
  }

  void disabledAccountLosesAccessAndSession() {
    CloudTestbed bed;
    openNotes(bed);
    const QString uid = bed.signInAs("ada");
    // This write succeeds, so the refusal further down comes from disabling the account and not
    // from the rule.
    await(bed.firestore().doc("notes/n1").set(kit::Map{{"v", 1}}));
    bed.cloud().accounts().setDisabled(uid, true);
    // Still signed in locally, but the store treats the caller as signed out.
    QVERIFY(bed.auth().currentUser());
    QCOMPARE(bed.auth().verifiedUid(), QString());
    try {
      await(bed.firestore().doc("notes/n1").get());
      QFAIL("read allowed");
    } catch (const FirestoreError &e) {
      QCOMPARE(e.code(), QString("permission-denied"));
    }
    // Restoring the session is where the client finds the account disabled: it starts signed out
    // and drops the saved session, so a later start has nothing to restore.
    bed.restartAuth();
    StateLog log(bed.auth());
    QCOMPARE(log.uids(), QStringList{"-"});
    QVERIFY(!bed.secureStore().contents().contains(Auth::sessionKey));
  }

  void tokenRefresh() {
    CloudTestbed bed(true);
    const QString uid = bed.signInAs("ada");
    Auth &auth = bed.auth();
    const QString first = await(auth.getIdToken());
    QCOMPARE(await(auth.getIdToken()), first);  // well within its hour
    // At 56 minutes the token has four left of its hour and is already replaced, so callers are
    // not handed one about to expire.
    bed.clock()->advance(std::chrono::minutes(56));
    const QString second = await(auth.getIdToken());
    QVERIFY(second != first);
    QCOMPARE(bed.cloud().accounts().verifyIdToken(second).uid, uid);
    bed.clock()->advance(std::chrono::seconds(2));
    // Two seconds after a refresh the token is far from due, so only the forcing argument explains
    // a new one.
    QVERIFY(await(auth.getIdToken(true)) != second);
    // An expired token is refreshed for store access too.
    bed.clock()->advance(std::chrono::hours(3));
    QCOMPARE(auth.verifiedUid(), uid);
    // A disabled account's refresh fails and ends the sign-in.
    bed.cloud().accounts().setDisabled(uid, true);
    // The refresh is forced because the token was just renewed for store access, and an unforced
    // call could be answered with it without asking the accounts.
    QCOMPARE(talvik::test::errorCodeOf<AuthError>([&] { await(auth.getIdToken(true)); }), QString("user-disabled"));
    QVERIFY(!auth.currentUser());
  }

  void passwordChangeNeedsRecentLogin() {
    CloudTestbed bed(true);
    bed.signInAs("ada");
    Auth &auth = bed.auth();
    // This second session is opened directly at the accounts, so the client under test keeps its
    // own; only the refresh token is needed to see whether it survives.
    const QString elsewhere =
        bed.cloud().accounts().signIn(CloudTestbed::emailOf("ada"), CloudTestbed::passwordOf("ada")).refreshToken;
    await(auth.updatePassword("second-pass"));
    // The change ends the account's other sessions and keeps the one that made it.
    QCOMPARE(talvik::test::errorCodeOf<AuthError>([&] { bed.cloud().accounts().refresh(elsewhere); }),
             QString("invalid-user-token"));
    // Forcing a refresh proves that this session is still accepted by the accounts; a cached token
    // would prove nothing.
    QVERIFY(!await(auth.getIdToken(true)).isEmpty());
    // The first change passed right after the sign-in; six minutes later the sign-in no longer
    // counts as recent.
    bed.clock()->advance(std::chrono::minutes(6));
    QCOMPARE(talvik::test::errorCodeOf<AuthError>([&] { await(auth.updatePassword("third-pass")); }), QString("requires-recent-login"));
    const QString email = CloudTestbed::emailOf("ada");
    QCOMPARE(talvik::test::errorCodeOf<AuthError>([&] { await(auth.reauthenticateWithCredential(email, "wrong-pass")); }),
             QString("wrong-password"));
    // Proving the current password again makes the sign-in recent, so the change refused above now
    // passes.
    await(auth.reauthenticateWithCredential(email, "second-pass"));
    await(auth.updatePassword("third-pass"));
    // Signing in afresh shows that the third password is the one the account holds, and that the
    // refused attempt did no harm.
    await(auth.signOut());
    await(auth.signInWithEmailAndPassword(email, "third-pass"));
  }

  void reauthenticateAsSomeoneElse() {
    CloudTestbed bed;
    // Bob signs in first only so that his account exists. His password is correct, so the refusal
    // is about whose credential it is, and Ada stays signed in.
    bed.signInAs("bob");
    const QString ada = bed.signInAs("ada");
    QCOMPARE(talvik::test::errorCodeOf<AuthError>([&] {
               await(bed.auth().reauthenticateWithCredential(CloudTestbed::emailOf("bob"), CloudTestbed::passwordOf("bob")));
             }),
             QString("user-mismatch"));
    QCOMPARE(bed.auth().currentUser()->uid, ada);
  }

  void profileAndReload() {
    CloudTestbed bed;
    const QString uid = bed.signInAs("ada");
    Auth &auth = bed.auth();
    await(auth.updateProfile(QString("Ada L."), QString("https://example.com/a.png")));
    QCOMPARE(auth.currentUser()->displayName, QString("Ada L."));
    QCOMPARE(bed.cloud().accounts().getUser(uid)->photoUrl, QString("https://example.com/a.png"));
    // No value leaves a field as it is, while an empty string clears it: the name stays and the
    // photo goes.
    await(auth.updateProfile(std::nullopt, QString()));
    QCOMPARE(auth.currentUser()->displayName, QString("Ada L."));
    QCOMPARE(auth.currentUser()->photoUrl, QString());

    // The flag is set at the backend, so the client's copy of the user is out of date until reload
    // fetches it.
    cloud::local::ProfileUpdate verified;
    verified.emailVerified = true;
    bed.cloud().accounts().updateProfile(uid, verified);
    QVERIFY(!auth.currentUser()->emailVerified);
    await(auth.reload());
    QVERIFY(auth.currentUser()->emailVerified);

    bed.cloud().accounts().setDisabled(uid, true);
    QCOMPARE(talvik::test::errorCodeOf<AuthError>([&] { await(auth.reload()); }), QString("user-disabled"));
    QVERIFY(!auth.currentUser());
  }

  void customToken() {
    CloudTestbed bed;
    // No account has this uid yet: the first use of the token creates it, and the second finds it
    // and reports no new user.
    const QString token = bed.cloud().accounts().mintCustomToken("kiosk-7");
    const auto first = await(bed.auth().signInWithCustomToken(token));
    QVERIFY(first.additionalUserInfo.isNewUser);
    QCOMPARE(first.user.uid, QString("kiosk-7"));
    const auto second = await(bed.auth().signInWithCustomToken(token));
    QVERIFY(!second.additionalUserInfo.isNewUser);
  }

  void tokenProviderForApi() {
    CloudTestbed bed;
    // The provider is obtained while signed out and used again after the sign-in, so it must look
    // up the user at each call. Its failure is an ApiError, the kind API callers handle, where
    // getIdToken gives an AuthError.
    auto provider = bed.auth().idTokenProvider();
    try {
      await(provider());
      QFAIL("token while signed out");
    } catch (const ApiError &e) {
      QCOMPARE(e.code(), QString("unauthenticated"));
    }
    const QString uid = bed.signInAs("ada");
    QCOMPARE(bed.cloud().accounts().verifyIdToken(await(provider())).uid, uid);
  }
};

TALVIK_TEST(AuthTest)
#include "tst_auth.moc"
