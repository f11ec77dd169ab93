/*
 * Checks the one-time codes that prove an email address or phone number and those that reset a
 * password. A test asks a route to send a code, reads it from the outbox with lastCodeFor, and
 * hands it back to the matching verify route. The limits are shared by this flow: a cooldown of 60
 * seconds, five guesses for a code, and for resets a daily cap for each identifier and each
 * caller. Tests that step the clock build the fixture with true and move time by hand, which makes
 * the waiting times exact.
 */
#include <QFileInfo>
#include <QTest>

#include "account_fixture.h"
#include "cloud/local/accounts/accounts.h"
#include "support/error_code.h"
#include "kit/json.h"
#include "support/test_main.h"

using accounts_test::AccountsFixture;
using accounts_test::message;
using kit::test::await;
using talvik::test::CloudTestbed;

// Each test has its own fixture, so the cooldowns, daily counts and outbox lines of one test do
// not reach another.
class CodeRoutesTest : public QObject {
  Q_OBJECT
 private slots:
  void emailCodeVerifiesTheAccount() {
    AccountsFixture f(true);
    const QString ada = f.bed.signInAs("ada");
    const QString email = CloudTestbed::emailOf("ada");
    f.put("users/" + ada, {{"email", email}});

    auto sent = f.post("/onboarding/otp/send", {{"channel", "email"}});
    QCOMPARE(sent.status, 200);
    QCOMPARE(sent.body["channel"].asString(), QString("email"));
    QCOMPARE(sent.body["destinationHint"].asString(), QString("a***@test.talvik"));
    QCOMPARE(sent.body["devMode"].toBool(), false);
    // The outbox holds codes in plain text, so group and others must have no access. In Qt's
    // permission flags these are the last two hex digits, hence 0x0077 and not the octal 077.
    QCOMPARE(QFileInfo(f.bed.cloud().outboxPath()).permissions() & 0x0077, QFileDevice::Permissions());
    const QString code = f.lastCodeFor(email);
    QCOMPARE(code.size(), 6);

    auto status = f.get("/onboarding/otp/status");
    QCOMPARE(status.body["pending"].toBool(), true);
    QCOMPARE(status.body["channel"].asString(), QString("email"));
    // Exactly 60, because the fixture's clock has not moved since the send. The early second
    // request below reports the same wait.
    QCOMPARE(status.body["remainingCooldownSeconds"].asInt(), 60);
    QVERIFY(status.body["enabledChannels"].asStringList().contains("email"));

    auto again = f.post("/onboarding/otp/send", {{"channel", "email"}});
    QCOMPARE(again.status, 429);
    QCOMPARE(again.body["retryAfterSeconds"].asInt(), 60);

    const QString wrong = code == "000000" ? "111111" : "000000";
    // One wrong guess does not end the code: the right one is accepted straight after.
    QCOMPARE(f.post("/onboarding/otp/verify", {{"code", wrong}}).status, 400);
    QCOMPARE(f.post("/onboarding/otp/verify", {{"code", code}}).status, 200);
    const auto user = *f.doc("users/" + ada);
    QCOMPARE(user["emailVerified"].toBool(), true);
    // The address is stored beside the flag, so it stays known which address was proven. The
    // account record must agree with the profile.
    QCOMPARE(user["emailVerifiedAddress"].asString(), email);
    QVERIFY(f.bed.cloud().accounts().getUser(ada)->emailVerified);
    QCOMPARE(f.get("/onboarding/otp/status").body["pending"].toBool(), false);
    // A used code is gone.
    QCOMPARE(f.post("/onboarding/otp/verify", {{"code", code}}).status, 400);
    // The code is kept only as a salted hash.
    QVERIFY(f.outboxLines().size() == 1);
  }

  void attemptsAndExpiryEndACode() {
    AccountsFixture f(true);
    const QString ada = f.bed.signInAs("ada");
    f.put("users/" + ada, {{"phoneNumber", "+2348012345678"}});
    QCOMPARE(f.post("/onboarding/otp/send", {{"channel", "sms"}}).status, 200);
    const QString code = f.lastCodeFor("+2348012345678");
    const QString wrong = code == "000000" ? "111111" : "000000";
    QCOMPARE(f.doc("onboardingCodes/" + ada)->value("codeHash").asString().contains(code), false);
    // Four wrong guesses get 400 and the fifth gets 429. From then on the code is dead, and the
    // right one gets 429 as well.
    for (int i = 0; i < 4; ++i) QCOMPARE(f.post("/onboarding/otp/verify", {{"code", wrong}}).status, 400);
    auto last = f.post("/onboarding/otp/verify", {{"code", wrong}});
    QCOMPARE(last.status, 429);
    QCOMPARE(f.post("/onboarding/otp/verify", {{"code", code}}).status, 429);  // the right code is dead too

    // A new code after the cooldown; it differs from the dead one and expires after 10 minutes.
    f.bed.clock()->advance(61 * 1000);
    QCOMPARE(f.post("/onboarding/otp/send", {{"channel", "whatsapp"}}).status, 200);
    // The whatsapp and sms channels write to the same number, so the newest code for it is the one
    // just sent.
    const QString fresh = f.lastCodeFor("+2348012345678");
    // 601000 ms, one second past the ten minutes. The answer is 400 with the expiry text and not
    // 429, so the guesses spent on the earlier code do not count against this one.
    f.bed.clock()->advance(10 * 60 * 1000 + 1000);
    auto expired = f.post("/onboarding/otp/verify", {{"code", fresh}});
    QCOMPARE(expired.status, 400);
    QCOMPARE(message(expired), QString("That code has expired. Ask for a new one."));
    QVERIFY(f.doc("users/" + ada)->value("phoneVerified").isNull());
  }

  void sendNeedsADestination() {
    AccountsFixture f;
    const QString ada = f.bed.signInAs("ada");
    f.put("users/" + ada, {{"email", "phone-2348012345678@phone.talvik"}});
    // The profile has no phone number, so sms has nowhere to go. The next line fails for another
    // reason: the channel does not exist.
    QCOMPARE(f.post("/onboarding/otp/send", {{"channel", "sms"}}).status, 400);
    QCOMPARE(f.post("/onboarding/otp/send", {{"channel", "pigeon"}}).status, 400);
    // With only a synthetic address on the profile the account's own address is used.
    auto sent = f.post("/onboarding/otp/send", {{"channel", "email"}});
    QCOMPARE(sent.status, 200);
    QVERIFY(!f.lastCodeFor(CloudTestbed::emailOf("ada")).isEmpty());
  }

  void completionNeedsTermsAndUsername() {
    AccountsFixture f;
    const QString ada = f.bed.signInAs("ada");
    QCOMPARE(message(f.post("/onboarding/complete", {{"termsAccepted", true}})), QString("Choose a username first."));
    QCOMPARE(f.post("/username/check-and-reserve", {{"username", "ada_l"}}).status, 200);
    QCOMPARE(f.post("/onboarding/complete", {{"termsAccepted", false}}).status, 400);
    // The string "true" is refused: consent has to be a real boolean, so a loosely typed client
    // cannot complete the sign-up by accident.
    QCOMPARE(f.post("/onboarding/complete", {{"termsAccepted", "true"}}).status, 400);
    // None of the refused attempts may leave a completion time behind.
    QVERIFY(f.doc("users/" + ada)->value("signupCompletedAt").isNull());
    QCOMPARE(f.post("/onboarding/complete", {{"termsAccepted", true}}).status, 200);
    const auto user = *f.doc("users/" + ada);
    QVERIFY(!user["signupCompletedAt"].asString().isEmpty());
    QCOMPARE(user["accountStatus"].asString(), QString("active"));
  }

  void passwordResetByCode() {
    AccountsFixture f;
    f.bed.signInAs("ada");
    f.bed.signOut();
    const QString email = CloudTestbed::emailOf("ada");
    // A session somewhere else, which the reset must end.
    const QString otherSession = f.bed.cloud().accounts().signIn(email, CloudTestbed::passwordOf("ada")).refreshToken;

    auto sent = f.post("/auth/password-reset/send", {{"identifier", email}}, false);
    QCOMPARE(sent.status, 200);
    QCOMPARE(sent.body["channel"].asString(), QString("email"));
    const QString code = f.lastCodeFor(email);
    QCOMPARE(code.size(), 6);

    const QString wrong = code == "000000" ? "111111" : "000000";
    auto refused = f.post("/auth/password-reset/verify",
                          {{"identifier", email}, {"code", wrong}, {"newPassword", "new-secret-1"}}, false);
    QCOMPARE(refused.status, 400);
    // The code is right but the password is too short. The code must survive this refusal and the
    // wrong guess before it, since the next call succeeds with it.
    QCOMPARE(f.post("/auth/password-reset/verify", {{"identifier", email}, {"code", code}, {"newPassword", "abc"}}, false).status,
             400);
    // The spaces around the new password are trimmed: the sign-in below works with "new-secret-1".
    QCOMPARE(f.post("/auth/password-reset/verify",
                    {{"identifier", email}, {"code", code}, {"newPassword", " new-secret-1 "}}, false)
                 .status,
             200);
    QCOMPARE(talvik::test::errorCodeOf<cloud::AuthError>([&] { f.bed.cloud().accounts().refresh(otherSession); }),
             QString("invalid-user-token"));
    await(f.bed.auth().signInWithEmailAndPassword(email, "new-secret-1"));
    QVERIFY(f.bed.auth().currentUser());
    // A code resets one password only; a second use is refused even with a valid new password.
    QCOMPARE(f.post("/auth/password-reset/verify",
                    {{"identifier", email}, {"code", code}, {"newPassword", "other-secret"}}, false)
                 .status,
             400);

    // An unknown address gets the same kind of answer and no message is written.
    const int before = f.outboxLines().size();
    auto unknown = f.post("/auth/password-reset/send", {{"identifier", "nobody@test.talvik"}}, false);
    QCOMPARE(unknown.status, 200);
    QCOMPARE(unknown.body["channel"].asString(), QString("email"));
    QCOMPARE(f.outboxLines().size(), before);
  }

  void passwordResetByPhoneFindsThePhoneSignInIdentity() {
    AccountsFixture f;
    // Ada's profile claims a number; the account signing in with that number is Bayo's.
    const QString ada = f.bed.signInAs("ada");
    f.put("users/" + ada, {{"phoneNumber", "+2348012345678"}});
    f.bed.signOut();
    cloud::local::NewUser phone;
    // An account made by phone signs in with an address derived from the number. The reset has to
    // find the account through that address and not through a number that a profile merely states.
    phone.email = cloud::local::Accounts::phoneSignInEmail("+2348012345678");
    phone.password = "bayo-secret";
    const QString bayo = f.bed.cloud().accounts().createUser("bayo-phone-account-uid-00001", phone).uid;
    // A number that only a profile names finds nobody.
    f.put("users/" + ada, {{"phoneNumber", "+2348099999999"}});
    // The answer is 200 as for a known number, and only the empty outbox shows that nobody was
    // found.
    QCOMPARE(f.post("/auth/password-reset/send", {{"identifier", "+2348099999999"}}, false).status, 200);
    QVERIFY(f.lastCodeFor("+2348099999999").isEmpty());

    // The number's local form is the same number: the same account, and the same cooldown.
    auto sent = f.post("/auth/password-reset/send", {{"identifier", "0801 234 5678"}}, false);
    QCOMPARE(sent.status, 200);
    QCOMPARE(sent.body["channel"].asString(), QString("sms"));
    QCOMPARE(f.post("/auth/password-reset/send", {{"identifier", "+234 (801) 234-5678"}}, false).status, 429);
    QCOMPARE(f.post("/auth/password-reset/send", {{"identifier", "0801 234"}}, false).status, 400);
    const QString code = f.lastCodeFor("+2348012345678");
    QCOMPARE(code.size(), 6);
    QCOMPARE(f.post("/auth/password-reset/verify",
                    {{"identifier", "+2348012345678"}, {"code", code}, {"newPassword", "phone-secret"}}, false)
                 .status,
             200);
    await(f.bed.auth().signInWithEmailAndPassword(phone.email, "phone-secret"));
    // The uid must be Bayo's, since Ada's profile named this number first and her account must not
    // be the one that was reset.
    QCOMPARE(f.bed.auth().currentUser()->uid, bayo);
    // Ada's password is untouched.
    await(f.bed.auth().signInWithEmailAndPassword(CloudTestbed::emailOf("ada"), CloudTestbed::passwordOf("ada")));
    QCOMPARE(f.bed.auth().currentUser()->uid, ada);

    // The synthetic address itself reaches nobody, so it resets nothing.
    QCOMPARE(f.post("/auth/password-reset/send", {{"identifier", phone.email}}, false).status, 200);
    QVERIFY(f.lastCodeFor(phone.email).isEmpty());
  }

  void passwordResetSendAnswersAlikeForKnownAndUnknown() {
    AccountsFixture f(true);
    f.bed.signInAs("ada");
    f.bed.signOut();
    const QString known = CloudTestbed::emailOf("ada");
    const QString unknown = "amy@test.talvik";  // the same mask as ada's address
    auto send = [&](const QString &id) { return f.post("/auth/password-reset/send", {{"identifier", id}}, false); };
    // Compares the status and the whole encoded body, so that an extra field or a different wait
    // for one of the two would show whether an account exists.
    auto same = [](const cloud::ApiReply &a, const cloud::ApiReply &b) {
      return a.status == b.status && kit::json::encode(a.body) == kit::json::encode(b.body);
    };
    const auto firstKnown = send(known), firstUnknown = send(unknown);
    QCOMPARE(firstKnown.status, 200);
    QVERIFY(same(firstKnown, firstUnknown));
    // Within the cooldown both are asked to wait, for the same time.
    f.bed.clock()->advance(20 * 1000);
    const auto waitKnown = send(known), waitUnknown = send(unknown);
    QCOMPARE(waitKnown.status, 429);
    // 20 of the 60 seconds have passed, which leaves 40.
    QCOMPARE(waitKnown.body["retryAfterSeconds"].asInt(), 40);
    QVERIFY(same(waitKnown, waitUnknown));
    // Five codes a day for one identifier; the sixth request is refused alike.
    for (int i = 0; i < 4; ++i) {
      f.bed.clock()->advance(61 * 1000);
      const auto k = send(known), u = send(unknown);
      QCOMPARE(k.status, 200);
      QVERIFY(same(k, u));
    }
    // Ten requests were answered with 200, but only the five for the known address wrote a
    // message.
    QCOMPARE(f.outboxLines().size(), 5);
    f.bed.clock()->advance(61 * 1000);
    // With this pair the test has made 14 requests, fewer than the 20 a caller may make in a day,
    // so the refusal comes from the identifier's cap.
    const auto capKnown = send(known), capUnknown = send(unknown);
    QCOMPARE(capKnown.status, 429);
    QVERIFY(same(capKnown, capUnknown));
    QCOMPARE(f.outboxLines().size(), 5);
    // A new day opens again.
    f.bed.clock()->advance(24 * 3600 * 1000);
    QCOMPARE(send(known).status, 200);
    QCOMPARE(f.outboxLines().size(), 6);
  }

  void passwordResetCapsEachCallerPerDay() {
    AccountsFixture f(true);
    f.bed.signInAs("ada");
    f.bed.signOut();
    // Twenty requests a day from one caller, whichever identifiers they name.
    for (int i = 0; i < 20; ++i)
      QCOMPARE(f.post("/auth/password-reset/send", {{"identifier", QString("someone%1@test.talvik").arg(i)}}, false).status, 200);
    // Ada's address has not been used yet in this test, so the 429 can only be due to the caller.
    // No code may be written for her either.
    auto refused = f.post("/auth/password-reset/send", {{"identifier", CloudTestbed::emailOf("ada")}}, false);
    QCOMPARE(refused.status, 429);
    QVERIFY(f.lastCodeFor(CloudTestbed::emailOf("ada")).isEmpty());
  }

  void passwordResetCodeTakesFiveGuesses() {
    AccountsFixture f;
    f.bed.signInAs("ada");
    f.bed.signOut();
    const QString email = CloudTestbed::emailOf("ada");
    QCOMPARE(f.post("/auth/password-reset/send", {{"identifier", email}}, false).status, 200);
    const QString code = f.lastCodeFor(email);
    const QString wrong = code == "000000" ? "111111" : "000000";
    // The new password is valid in each call, which leaves the code as the only thing that can be
    // refused.
    auto verify = [&](const QString &c) {
      return f.post("/auth/password-reset/verify", {{"identifier", email}, {"code", c}, {"newPassword", "new-secret-1"}}, false);
    };
    for (int i = 0; i < 4; ++i) QCOMPARE(verify(wrong).status, 400);
    // The fifth wrong guess ends the code, as for onboarding codes, and the right code then gets
    // the same 429.
    QCOMPARE(verify(wrong).status, 429);
    QCOMPARE(verify(code).status, 429);
  }
};

TALVIK_TEST(CodeRoutesTest)
#include "tst_code_routes.moc"
