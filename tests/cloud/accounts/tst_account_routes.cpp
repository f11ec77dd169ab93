/*
 * Exercises the account backend in-process: account deletion, device reports, referral claims,
 * funnel counts, the BVN check, desktop sign-in by code and the Firestore access rules. A test
 * builds its own AccountsFixture, seeds documents with put, acts through a route or a client
 * write, then checks both the reply and the documents left behind. JSON routes go through the
 * fixture's post, raw pages and forms go through dispatch, and the rules are probed through the
 * client Firestore. Steps inside one test build on each other, because a spent code, a bound
 * referral or a finished deletion decides what the next call may answer.
 */
#include <QTest>
#include <QUrlQuery>

#include "account_fixture.h"
#include "cloud/local/accounts/accounts.h"
#include "cloud/firestore/field_value.h"
#include "cloud/firestore/firestore_error.h"
#include "kit/clock.h"
#include "support/error_code.h"
#include "support/test_main.h"

using accounts_test::AccountsFixture;
using accounts_test::message;
using kit::test::await;
using talvik::test::CloudTestbed;
using talvik::test::errorCodeOf;

// Qt Test runs the private slots that return void and take no parameters, so the helpers that
// stand among the slots further down are not run as tests. No state is kept in the class itself,
// which lets the tests run singly or in any order.
class AccountRoutesTest : public QObject {
  Q_OBJECT

  static cloud::local::Response dispatch(AccountsFixture &f, QByteArray method, QByteArray rawPath, QByteArray body = {},
                                         QByteArray type = {}) {
    // Builds the request by hand, so that a test can choose the method, the query and the content
    // type and can read raw reply headers. For "/desktop-signin.html?port=5555&state=xyz" the
    // question mark is at index 20: the first 20 bytes become the path and the text from index 21
    // becomes the query.
    cloud::local::Request r;
    r.method = method;
    const qsizetype q = rawPath.indexOf('?');
    // The path is cut before it is decoded, so a percent-encoded question mark inside it stays
    // part of the path and does not start a query.
    r.rawPath = q < 0 ? rawPath : rawPath.left(q);
    r.path = QString::fromUtf8(QByteArray::fromPercentEncoding(r.rawPath));
    if (q >= 0)
      for (const auto &[k, v] : QUrlQuery(QString::fromUtf8(rawPath.mid(q + 1))).queryItems(QUrl::FullyDecoded))
        r.query.append({k, v});
    // The header is added only when a type is given; the GET calls pass none and send no
    // content-type.
    if (!type.isEmpty()) r.headers.append({"content-type", type});
    r.body = body;
    // await blocks until the router's reply is there, so callers can treat a dispatch as an
    // ordinary call and rely on its effects in the next line.
    return await(f.bed.cloud().router().dispatch(r));
  }

 private slots:
  void deletionWaitsForAnEmptyWallet() {
    AccountsFixture f;
    const QString ada = f.bed.signInAs("ada");
    QCOMPARE(f.post("/username/check-and-reserve", {{"username", "ada_l"}}).status, 200);
    f.put("users/" + ada + "/private/contact", {{"email", "ada@test.talvik"}});
    // A balance of 500 has to block the deletion. The 409 carries a code that a client can test
    // for, and the profile must still exist afterwards, which shows that the refusal came before
    // anything was removed.
    f.put("wallets/" + ada, {{"balanceKobo", 500}});
    auto blocked = f.post("/account/delete", {});
    QCOMPARE(blocked.status, 409);
    QCOMPARE(blocked.body["code"].asString(), QString("wallet_not_empty"));
    QVERIFY(f.doc("users/" + ada));

    // Only the balance changes between the two attempts, so the success that follows can be put
    // down to the empty wallet alone.
    f.put("wallets/" + ada, {{"balanceKobo", 0}});
    auto done = f.post("/account/delete", {});
    QCOMPARE(done.status, 200);
    QCOMPARE(done.body["status"].toBool(), true);
    // The request record is kept under the account's uid and outlives the account. The test
    // accepts any status but "open", so it does not tie the backend to one name for a finished
    // request.
    const auto request = *f.doc("accountDeletionRequests/" + ada);
    QCOMPARE(request["uid"].asString(), ada);
    QVERIFY(request["status"].asString() != "open");
    QVERIFY(!f.doc("users/" + ada));
    QVERIFY(!f.doc("users/" + ada + "/private/contact"));
    // The reserved username must go too, otherwise the name would stay taken by an account that no
    // longer exists.
    QVERIFY(!f.doc("usernames/ada_l"));
    QVERIFY(!f.bed.cloud().accounts().getUser(ada));
  }

  void deletionRemovesWhatTheScreenSaysAndFreesTheAddress() {
    AccountsFixture f;
    const QString bob = f.bed.signInAs("bob");
    const QString ada = f.bed.signInAs("ada");
    // Taken while ada still exists, because the check near the end needs a token that was issued
    // before the deletion.
    const QString token = await(f.bed.auth().getIdToken());
    // One path for each place that must be emptied, including nested documents. The view under s1
    // is keyed by bob but belongs to ada's story, so it has to go with the story.
    const QStringList removed{"users/" + ada + "/devices/d1", "users/" + ada + "/followers/x", "userStories/s1",
                              "userStories/s1/views/" + bob, "verificationRequests/" + ada, "partnerReferrals/" + ada,
                              "paymentPins/" + ada, "onboardingCodes/" + ada, "passwordResetCodes/" + ada,
                              "aiConversations/" + ada + "/threads/t1", "businessProfiles/" + ada,
                              "aiProfiles/" + ada};
    for (const QString &path : removed) f.put(path, {{"uid", ada}});
    // The loop above gave s1 only a uid; here it gets the ownerId that marks it as ada's. Story s2
    // differs only in its owner and must survive, which catches a deletion that clears the
    // collection too widely.
    f.put("userStories/s1", {{"ownerId", ada}, {"active", true}});
    f.put("userStories/s2", {{"ownerId", bob}, {"active", true}});
    // Ada is both a participant and the sole admin of a group. Deletion must take her out of both
    // lists and keep the chat for bob, so participants ends as bob alone and admins ends empty.
    f.put("chats/c1", {{"participants", kit::List{ada, bob}}, {"admins", kit::List{ada}}, {"isGroup", true}});
    f.put("chats/c1/messages/m1", {{"senderId", ada}, {"text", "hi"}});
    f.put("walletTransactions/t1", {{"uid", ada}, {"amountKobo", 100}});
    // The file jobs form a pair like the stories: j1 is ada's and goes, j2 is bob's and stays.
    f.put("aiFileJobs/j1", {{"ownerId", ada}, {"answer", "what her file said"}});
    f.put("aiFileJobs/j2", {{"ownerId", bob}});

    QCOMPARE(f.post("/account/delete", {}).status, 200);
    for (const QString &path : removed) QVERIFY2(!f.doc(path), qPrintable(path));
    QVERIFY(f.doc("userStories/s2"));
    QVERIFY(!f.doc("aiFileJobs/j1"));
    QVERIFY(f.doc("aiFileJobs/j2"));
    QCOMPARE(f.doc("chats/c1")->value("participants").asStringList(), QStringList{bob});
    QCOMPARE(f.doc("chats/c1")->value("admins").asStringList(), QStringList());
    QVERIFY(f.doc("chats/c1/messages/m1"));  // sent messages stay
    QVERIFY(f.doc("walletTransactions/t1"));  // kept as the regulations require
    // errorCodeOf gives "no error" when the call does not throw, so this asks only that the old
    // token is refused, whatever the code. A token handed out earlier must not outlive its
    // account.
    QVERIFY(errorCodeOf<cloud::AuthError>([&] { f.bed.cloud().accounts().verifyIdToken(token); }) != "no error");

    // The same address makes a new, empty account.
    f.bed.signOut();
    // This would fail if the deleted account still held the address. The different uid matters as
    // well, since documents are keyed by uid and the new account must not inherit what was kept
    // for the old one.
    const auto again = await(f.bed.auth().createUserWithEmailAndPassword(CloudTestbed::emailOf("ada"), "new-secret-1"));
    QVERIFY(again.user.uid != ada);
    QVERIFY(again.additionalUserInfo.isNewUser);
  }

  void deviceSeen() {
    AccountsFixture f;
    const QString ada = f.bed.signInAs("ada");
    // The device id becomes the last segment of a document path, so an id with slashes and dots
    // must be refused before it can point to another place.
    QCOMPARE(f.post("/devices/seen", {{"deviceId", "../../x"}}).status, 400);
    QCOMPARE(f.post("/devices/seen", {{"deviceId", "0123456789abcdef"}}).status, 200);
    QVERIFY(!f.doc("users/" + ada + "/devices/0123456789abcdef")->value("lastSeenAt").asString().isEmpty());
  }

  void referralClaims() {
    AccountsFixture f;
    const QString bob = f.bed.signInAs("bob");
    // The three partners cover the cases: p1 is active and owned by bob, p2 is paused, and p3 is
    // active so that a later refusal of its code cannot be blamed on the partner's status.
    f.put("partners/p1", {{"referralCode", "KANO01"}, {"status", "active"}, {"ownerUid", bob}});
    f.put("partners/p2", {{"referralCode", "LAGOS2"}, {"status", "paused"}});
    f.put("partners/p3", {{"referralCode", "ABUJA3"}, {"status", "active"}});
    // Codes are compared in a normal form: "kano-01" has to find "KANO01". Bob owns that partner,
    // so the answer is self_referral and not unknown_code, which proves that the lookup matched.
    QCOMPARE(f.post("/partners/referral/claim", {{"code", "kano-01"}}).body["reason"].asString(), QString("self_referral"));

    f.bed.signInAs("ada");
    // One code for each ground of refusal: wrong shape, no such partner, and a partner that is
    // paused. The last is in lower case, so it also needs the normal form to reach p2.
    const QList<std::pair<QString, QString>> refusals{{"!!", "invalid_code"}, {"NOPE99", "unknown_code"}, {"lagos2", "partner_not_active"}};
    for (const auto &[code, reason] : refusals) {
      auto r = f.post("/partners/referral/claim", {{"code", code}});
      QVERIFY2(r.status != 200, qPrintable(code));
      QCOMPARE(r.body["status"].toBool(), false);
      QCOMPARE(r.body["reason"].asString(), reason);
      QVERIFY(!message(r).isEmpty());
    }
    // Partner records are the backend's: a code a client makes up is not a partner's.
    auto &db = f.bed.firestore();
    // Turns a client write into its error code. The task is moved in because it is awaited once,
    // inside the lambda where the exception is caught.
    const auto write = [](kit::Task<void> t) { return errorCodeOf<cloud::FirestoreError>([&] { await(std::move(t)); }); };
    QCOMPARE(write(db.doc("partners/mine").set({{"referralCode", "MINE01"}, {"status", "active"}})), QString("permission-denied"));
    QCOMPARE(write(db.doc("partners/p2").update({{"status", "active"}})), QString("permission-denied"));
    // The denied writes must also have changed nothing: the made-up code is still unknown and p2
    // is still not active.
    QCOMPARE(f.post("/partners/referral/claim", {{"code", "MINE01"}}).body["reason"].asString(), QString("unknown_code"));
    QCOMPARE(f.post("/partners/referral/claim", {{"code", "LAGOS2"}}).body["reason"].asString(), QString("partner_not_active"));

    // The first claim that succeeds, so none of the refusals above may have bound ada. The spaces
    // are dropped and " kano 01 " becomes "KANO01".
    auto ok = f.post("/partners/referral/claim", {{"code", " kano 01 "}});
    QCOMPARE(ok.status, 200);
    QCOMPARE(ok.body["status"].toBool(), true);
    // Claiming the same code again is harmless and reports alreadyBound, which makes a retry
    // possible. A different code is refused, so the first binding stands.
    QCOMPARE(f.post("/partners/referral/claim", {{"code", "KANO01"}}).body["alreadyBound"].toBool(), true);
    QCOMPARE(f.post("/partners/referral/claim", {{"code", "ABUJA3"}}).body["reason"].asString(), QString("already_bound"));
  }

  void funnelCountsEachStepOnce() {
    AccountsFixture f;
    // No account is signed in here; the install id is what tells one sender from another. The code
    // field ends up as a key in the day's errors map.
    const kit::Map event{{"installId", "abcDEF123_-"}, {"step", "failed"}, {"platform", "windows"},
                         {"build", 12}, {"fromAd", false}, {"code", "wrong-password"}};
    QCOMPARE(f.post("/funnel/event", event, false).status, 200);
    QCOMPARE(f.post("/funnel/event", event, false).status, 200);
    const auto days = kit::test::await(f.bed.admin().collection("funnelDaily").get()).docs();
    QCOMPARE(int(days.size()), 1);
    // Two equal events were accepted with 200 but the count is 1: a repeat of the same install and
    // step is acknowledged without being added again.
    QCOMPARE(days.front().data().value("errors").asMap().value("wrong-password").asInt(), 1);
    // Each bad event starts from the good one and spoils a single field, so that a 400 can have
    // only one cause. The copy is renewed before the second case for the same reason.
    kit::Map bad = event;
    bad["step"] = "made_up";
    QCOMPARE(f.post("/funnel/event", bad, false).status, 400);
    bad = event;
    bad["installId"] = "../x";
    QCOMPARE(f.post("/funnel/event", bad, false).status, 400);
  }

  void bvnCheckNotAvailableHere() {
    AccountsFixture f;
    const QString ada = f.bed.signInAs("ada");
    // This number has 10 digits, so the length is reported first. With 11 digits the request
    // passes that check and meets the answer that the service is not available yet.
    QCOMPARE(message(f.post("/kyc/bvn/start", {{"bvn", "1234567890"}, {"firstName", "Ada"}, {"lastName", "Obi"}})),
             QString("A BVN is 11 digits."));
    auto r = f.post("/kyc/bvn/start", {{"bvn", "12345678901"}, {"firstName", "Ada"}, {"lastName", "Obi"}});
    QVERIFY(r.status >= 400);
    QVERIFY(message(r).contains("not available yet"));
    // With the flag already on the profile, the same request that just failed answers 200, so the
    // flag is looked at before the availability of the check.
    f.put("users/" + ada, {{"bvnVerified", true}});
    auto already = f.post("/kyc/bvn/start", {{"bvn", "12345678901"}, {"firstName", "Ada"}, {"lastName", "Obi"}});
    QCOMPARE(already.status, 200);
    QCOMPARE(already.body["alreadyVerified"].toBool(), true);
  }

  // Header names are compared without regard to case. An empty result means that there was no
  // redirect, which the sign-in tests use as proof that no grant was given.
  static QByteArray locationOf(const cloud::local::Response &r) {
    for (const auto &[k, v] : r.headers)
      if (k.toLower() == "location") return v;
    return {};
  }
  // Puts the state and port 5555 in front of the fields a test adds. The rest must arrive
  // percent-encoded, since it is joined as it stands; an address is written as
  // "email=ada%40test.talvik".
  static QByteArray form(const QString &state, const QByteArray &rest) {
    return "state=" + state.toLatin1() + "&port=5555&" + rest;
  }
  static cloud::local::Response postForm(AccountsFixture &f, const char *path, const QByteArray &body) {
    return dispatch(f, "POST", path, body, "application/x-www-form-urlencoded");
  }

  void desktopGoogleSignInProvesTheAddressByCode() {
    AccountsFixture f;
    const QString state = "0123456789abcdef";
    auto page = dispatch(f, "GET", "/desktop-signin.html?port=5555&state=" + state.toLatin1());
    QCOMPARE(page.status, 200);
    QVERIFY(page.body.contains("name=\"email\""));
    // A state of three letters is refused when the page is first asked for, before any form is
    // shown.
    QCOMPARE(dispatch(f, "GET", "/desktop-signin.html?port=5555&state=xyz").status, 400);

    // Typing an address only sends a code there; nothing is granted yet.
    auto chosen = postForm(f, "/desktop-signin/continue", form(state, "email=Gina%2Bg%40test.talvik"));
    QCOMPARE(chosen.status, 200);
    QVERIFY(locationOf(chosen).isEmpty());
    QVERIFY(chosen.body.contains("name=\"code\""));
    QVERIFY(chosen.body.contains("g***@test.talvik"));
    const QString code = f.lastCodeFor("gina+g@test.talvik");
    QCOMPARE(code.size(), 6);

    // Picks a guess that cannot equal the real code, even when that code happens to be all zeros.
    const QString wrong = code == "000000" ? "111111" : "000000";
    auto refused = postForm(f, "/desktop-signin/verify", form(state, "code=" + wrong.toLatin1()));
    QCOMPARE(refused.status, 400);
    QVERIFY(refused.body.contains("not right"));
    QVERIFY(locationOf(refused).isEmpty());

    // The grant goes to the port the app asked with, not one the form names later.
    auto proven = postForm(f, "/desktop-signin/verify",
                           "state=" + state.toLatin1() + "&port=6666&code=" + code.toLatin1());
    QCOMPARE(proven.status, 302);
    const QUrl done(QString::fromUtf8(locationOf(proven)));
    QCOMPARE(done.host(), QString("127.0.0.1"));
    QCOMPARE(done.port(), 5555);
    QCOMPARE(done.path(), QString("/done"));
    // The redirect carries the state back, so that the app can match the answer to its own
    // request, and the id token that the next step exchanges.
    const QUrlQuery q(done);
    QCOMPARE(q.queryItemValue("state"), state);
    const QString idToken = q.queryItemValue("id_token");
    QVERIFY(!idToken.isEmpty());

    // The state and its code served one grant.
    QCOMPARE(postForm(f, "/desktop-signin/continue", form(state, "email=other%40test.talvik")).status, 409);
    QCOMPARE(postForm(f, "/desktop-signin/verify", form(state, "code=" + code.toLatin1())).status, 400);

    // The id token is exchanged for a custom token, and only that signs the client in. It works
    // once: the second exchange below gets 400 and no token, the same status as a forged one.
    auto exchanged = f.post("/auth/desktop-google", {{"idToken", idToken}}, false);
    QCOMPARE(exchanged.status, 200);
    await(f.bed.auth().signInWithCustomToken(exchanged.body["customToken"].asString()));
    const auto account = f.bed.cloud().accounts().getUser(f.bed.auth().currentUser()->uid);
    QCOMPARE(account->email, QString("gina+g@test.talvik"));
    QVERIFY(account->providerIds.contains("google.com"));

    auto reused = f.post("/auth/desktop-google", {{"idToken", idToken}}, false);
    QCOMPARE(reused.status, 400);
    QVERIFY(reused.body["customToken"].isNull());
    QCOMPARE(f.post("/auth/desktop-google", {{"idToken", "forged"}}, false).status, 400);

    // The provider's check of the address carries over to the profile.
    QCOMPARE(f.post("/auth/sync-provider-verification", {}).status, 200);
    QCOMPARE(f.doc("users/" + account->uid)->value("emailVerified").toBool(), true);
  }

  void existingAccountIsLinkedOnlyAfterTheProof() {
    AccountsFixture f;
    const QString ada = f.bed.signInAs("ada");
    const QString state = "00000000000000aa";
    // Ada already has a password account at this address. Asking for a code must not link anything
    // by itself; the provider list is checked after the failed guesses.
    QCOMPARE(postForm(f, "/desktop-signin/continue", form(state, "email=ada%40test.talvik")).status, 200);
    const QString code = f.lastCodeFor("ada@test.talvik");
    const QString wrong = code == "000000" ? "111111" : "000000";
    for (int i = 0; i < 4; ++i)
      QCOMPARE(postForm(f, "/desktop-signin/verify", form(state, "code=" + wrong.toLatin1())).status, 400);
    // The fifth wrong guess ends the code: the right one no longer opens the account.
    auto dead = postForm(f, "/desktop-signin/verify", form(state, "code=" + wrong.toLatin1()));
    QVERIFY(locationOf(dead).isEmpty());
    QVERIFY(locationOf(postForm(f, "/desktop-signin/verify", form(state, "code=" + code.toLatin1()))).isEmpty());
    QVERIFY(!f.bed.cloud().accounts().getUser(ada)->providerIds.contains("google.com"));

    // A phone account's synthetic sign-in address gets no code at all.
    const QString phoneState = "00000000000000ab";
    // The address is encoded because it goes into a form body, where a bare plus sign could be
    // read as a space.
    const QByteArray synthetic = QUrl::toPercentEncoding(cloud::local::Accounts::phoneSignInEmail("+2348012345678"));
    QCOMPARE(postForm(f, "/desktop-signin/continue", form(phoneState, "email=" + synthetic)).status, 400);

    // A fresh state begins a fresh attempt with its own code, so the dead code of the first state
    // does not lock the address out.
    const QString again = "00000000000000ac";
    QCOMPARE(postForm(f, "/desktop-signin/continue", form(again, "email=ada%40test.talvik")).status, 200);
    auto proven = postForm(f, "/desktop-signin/verify", form(again, "code=" + f.lastCodeFor("ada@test.talvik").toLatin1()));
    const QString idToken = QUrlQuery(QUrl(QString::fromUtf8(locationOf(proven)))).queryItemValue("id_token");
    auto exchanged = f.post("/auth/desktop-google", {{"idToken", idToken}}, false);
    QCOMPARE(exchanged.status, 200);
    // Looked up by ada's old uid: the proven sign-in joins her existing account, and the password
    // provider stays beside the new one.
    const auto account = f.bed.cloud().accounts().getUser(ada);
    QVERIFY(account->providerIds.contains("google.com"));
    QVERIFY(account->providerIds.contains("password"));
  }

  void accessRules() {
    AccountsFixture f;
    // Bob is signed in only to create his account. Ada signs in last, so the client calls below
    // are made as her, while put still writes documents that the rules deny to clients.
    const QString bob = f.bed.signInAs("bob");
    const QString ada = f.bed.signInAs("ada");
    auto &db = f.bed.firestore();
    auto attempt = [](kit::Task<void> t) {
      return errorCodeOf<cloud::FirestoreError>([&] { await(std::move(t)); });
    };
    const QString denied = "permission-denied";
    const QString fine = "no error";

    QCOMPARE(attempt(db.doc("users/" + ada).set({{"displayName", "Ada"}, {"about", "hi"}}, cloud::SetOptions::mergeAll())), fine);
    // The fields here are the backend's to set. Each is tried alone in a merge, so one that slips
    // through is named in the failure and is not hidden by another that is refused.
    for (const char *field : {"isAdmin", "signupCompletedAt", "usernameLower", "emailVerified", "accountStatus", "paymentPinHash"})
      QVERIFY2(attempt(db.doc("users/" + ada).set({{field, true}}, cloud::SetOptions::mergeAll())) == denied, field);
    QCOMPARE(attempt(db.doc("users/" + bob).set({{"displayName", "Bobby"}}, cloud::SetOptions::mergeAll())), denied);
    // Even the owner may not delete a profile directly; the deletion route is what clears the
    // related documents with it.
    QCOMPARE(attempt(db.doc("users/" + ada).remove()), denied);
    // An old PIN copy may be removed, never written.
    f.put("users/" + ada, {{"paymentPinHash", "h"}, {"paymentPinSalt", "s"}});
    QCOMPARE(attempt(db.doc("users/" + ada).update({{"paymentPinHash", cloud::FieldValue::deleteField()},
                                                    {"paymentPinSalt", cloud::FieldValue::deleteField()}})),
             fine);
    // Profiles can be read by other accounts but private/contact cannot, which is why the address
    // is kept there and not on the profile.
    f.put("users/" + bob, {{"displayName", "Bob"}});
    QCOMPARE(await(db.doc("users/" + bob).get()).data()["displayName"].asString(), QString("Bob"));

    f.put("users/" + bob + "/private/contact", {{"email", "bob@test.talvik"}});
    QCOMPARE(errorCodeOf<cloud::FirestoreError>([&] { await(db.doc("users/" + bob + "/private/contact").get()); }), denied);
    QCOMPARE(attempt(db.doc("users/" + ada + "/private/contact").set({{"email", "ada@test.talvik"}})), fine);

    QCOMPARE(attempt(db.doc("users/" + bob + "/devices/0123456789abcdef").set({{"publicKey", "x"}})), denied);
    QCOMPARE(attempt(db.doc("users/" + ada + "/devices/0123456789abcdef").set({{"publicKey", "x"}})), fine);

    // Ada may file a request for herself, but only as pending. Approving it is denied, and so is
    // filing it under bob's id, although the uid inside is her own.
    const kit::Map pending{{"uid", ada}, {"reason", "I present the morning show."}, {"status", "pending"}};
    QCOMPARE(attempt(db.doc("verificationRequests/" + ada).set(pending)), fine);
    kit::Map approved = pending;
    approved["status"] = "approved";
    QCOMPARE(attempt(db.doc("verificationRequests/" + ada).set(approved)), denied);
    QCOMPARE(attempt(db.doc("verificationRequests/" + bob).set(pending)), denied);

    QCOMPARE(attempt(db.doc("accountDeletionRequests/" + ada).set({{"status", "open"}})), denied);
    // Seeded by put because a client may not open a request. On an open one the owner may make a
    // single kind of change, to canceled with its times; changing the reason while it stays open
    // is denied.
    f.put("accountDeletionRequests/" + ada, {{"uid", ada}, {"status", "open"}, {"reason", "r"}});
    QCOMPARE(attempt(db.doc("accountDeletionRequests/" + ada).set({{"status", "open"}, {"reason", "x"}}, cloud::SetOptions::mergeAll())),
             denied);
    QCOMPARE(attempt(db.doc("accountDeletionRequests/" + ada)
                         .set({{"status", "canceled"}, {"canceledAt", "t"}, {"updatedAt", "t"}}, cloud::SetOptions::mergeAll())),
             fine);

    // The document exists, so the denial comes from the rules and not from an empty result. The
    // same is done for the two paths in the loop below.
    f.put("usernames/someone", {{"uid", bob}});
    QCOMPARE(errorCodeOf<cloud::FirestoreError>([&] { await(db.doc("usernames/someone").get()); }), denied);
    QCOMPARE(errorCodeOf<cloud::FirestoreError>([&] { await(db.doc("onboardingCodes/" + ada).get()); }), denied);
    for (const char *path : {"desktopSignInCodes/0123456789abcdef", "passwordResetLimits/id_x"}) {
      f.put(path, {{"count", 1}});
      QVERIFY2(errorCodeOf<cloud::FirestoreError>([&] { await(db.doc(path).get()); }) == denied, path);
    }
  }

  // The profile's times that others, the console and the counts of active people read: the server's
  // present moment, by its own clock, in the one stored form; the creation time once.
  void profileTimesAreTheServersNow_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("form");  // utc, local (no zone), offset, timestamp, removed, same (as stored)
    QTest::addColumn<int>("secondsFromNow");
    QTest::addColumn<bool>("stored");  // the profile already holds the field, written a day ago
    QTest::addColumn<bool>("allowed");
    // Qt Test runs the test of the same name once for each row. For lastSeen the past is treated
    // more kindly than the future: 3600 seconds back passes and 172800 does not, while 120 ahead
    // passes and 600 does not.
    QTest::newRow("presence now") << "lastSeen" << "utc" << 0 << true << true;
    QTest::newRow("presence kept back offline for an hour") << "lastSeen" << "utc" << -3600 << true << true;
    QTest::newRow("presence within the clocks' skew") << "lastSeen" << "utc" << 120 << true << true;
    QTest::newRow("presence ahead of the server") << "lastSeen" << "utc" << 600 << true << false;
    QTest::newRow("presence older than a queued write") << "lastSeen" << "utc" << -2 * 86400 << true << false;
    QTest::newRow("presence without its zone") << "lastSeen" << "local" << 0 << true << false;
    QTest::newRow("presence with an offset") << "lastSeen" << "offset" << 0 << true << false;
    QTest::newRow("presence as a timestamp") << "lastSeen" << "timestamp" << 0 << true << false;
    QTest::newRow("presence removed") << "lastSeen" << "removed" << 0 << true << false;
    QTest::newRow("sign-in now") << "lastSignInAt" << "utc" << 0 << true << true;
    // Stricter than presence: an hour back is allowed for lastSeen, which may have waited offline,
    // but not for a sign-in time.
    QTest::newRow("sign-in an hour ago") << "lastSignInAt" << "utc" << -3600 << true << false;
    QTest::newRow("sign-in ahead of the server") << "lastSignInAt" << "utc" << 600 << false << false;
    QTest::newRow("sign-in without its zone") << "lastSignInAt" << "local" << 0 << false << false;
    QTest::newRow("creation on the first write") << "createdAt" << "utc" << 0 << false << true;
    QTest::newRow("creation backdated") << "createdAt" << "utc" << -3600 << false << false;
    QTest::newRow("creation without its zone") << "createdAt" << "local" << 0 << false << false;
    // The time is valid here and only the stored flag differs from the first creation row, so the
    // refusal shows that createdAt cannot be replaced.
    QTest::newRow("creation written again") << "createdAt" << "utc" << 0 << true << false;
    QTest::newRow("creation removed") << "createdAt" << "removed" << 0 << true << false;
    // Writing back the stored value changes nothing and is allowed, so a client may merge a whole
    // profile that it has read.
    QTest::newRow("creation repeated as stored") << "createdAt" << "same" << 0 << true << true;
  }
  void profileTimesAreTheServersNow() {
    QFETCH(QString, field);
    QFETCH(QString, form);
    QFETCH(int, secondsFromNow);
    QFETCH(bool, stored);
    QFETCH(bool, allowed);
    AccountsFixture f(true);
    const QString ada = f.bed.signInAs("ada");
    // Computed before the clock moves, so the stored time is 25 hours old when the write is
    // judged.
    const QString dayAgo = kit::isoUtc(kit::Clock::nowUtc().addDays(-1));
    f.put("users/" + ada, {{"uid", ada}, {"displayName", "Ada"}});
    if (stored) f.put("users/" + ada, {{field, dayAgo}});
    // The app's clock and the server's are one here: an hour on, the server's clock is what is judged.
    f.bed.clock()->advance(std::chrono::hours(1));
    // Read after the advance, so "now" is an hour past the start. A rule that used the machine's
    // real clock would see these times as 3600 seconds ahead and refuse the rows that should pass.
    const QDateTime at = kit::Clock::nowUtc().addSecs(secondsFromNow);
    const kit::Value written = form == "utc"         ? kit::Value(kit::isoUtc(at))
                               : form == "local"     ? kit::Value(kit::isoLocal(at))
                               : form == "offset"    ? kit::Value(at.toOffsetFromUtc(3600).toString(Qt::ISODateWithMs))
                               : form == "timestamp" ? kit::Value(kit::Timestamp::fromDateTime(at))
                               : form == "same"      ? kit::Value(dayAgo)
                                                     : cloud::FieldValue::deleteField();
    const QString code = errorCodeOf<cloud::FirestoreError>(
        [&] { await(f.bed.firestore().doc("users/" + ada).set({{field, written}, {"isOnline", true}}, cloud::SetOptions::mergeAll())); });
    QCOMPARE(code, allowed ? QString("no error") : QString("permission-denied"));
    const kit::Value kept = f.doc("users/" + ada)->value(field);
    // A refused write must leave the field as it was: the day-old value if one was stored,
    // otherwise null.
    if (!allowed) QCOMPARE(kept, stored ? kit::Value(dayAgo) : kit::Value());
  }
};

// Q_OBJECT stands in a .cpp file, so the moc output has to be included after the class; without it
// the class has no metaobject and the program does not link.
TALVIK_TEST(AccountRoutesTest)
#include "tst_account_routes.moc"
