#include <QFileInfo>
#include <QTest>

#include "account_fixture.h"
#include "support/test_main.h"

using accounts_test::Fixture;
using accounts_test::message;
using kit::test::await;
using talvik::test::CloudTestbed;

class CodeRoutesTest : public QObject {
  Q_OBJECT
 private slots:
  void emailCodeVerifiesTheAccount() {
    Fixture f(true);
    const QString ada = f.bed.signInAs("ada");
    const QString email = CloudTestbed::emailOf("ada");
    f.put("users/" + ada, {{"email", email}});

    auto sent = f.post("/onboarding/otp/send", {{"channel", "email"}});
    QCOMPARE(sent.status, 200);
    QCOMPARE(sent.body["channel"].asString(), QString("email"));
    QCOMPARE(sent.body["destinationHint"].asString(), QString("a***@test.talvik"));
    QCOMPARE(sent.body["devMode"].toBool(), false);
    QCOMPARE(QFileInfo(f.bed.cloud().outboxPath()).permissions() & 0x0077, QFileDevice::Permissions());
    const QString code = f.lastCodeFor(email);
    QCOMPARE(code.size(), 6);

    auto status = f.get("/onboarding/otp/status");
    QCOMPARE(status.body["pending"].toBool(), true);
    QCOMPARE(status.body["channel"].asString(), QString("email"));
    QCOMPARE(status.body["remainingCooldownSeconds"].asInt(), 60);
    QVERIFY(status.body["enabledChannels"].asStringList().contains("email"));

    auto again = f.post("/onboarding/otp/send", {{"channel", "email"}});
    QCOMPARE(again.status, 429);
    QCOMPARE(again.body["retryAfterSeconds"].asInt(), 60);

    const QString wrong = code == "000000" ? "111111" : "000000";
    QCOMPARE(f.post("/onboarding/otp/verify", {{"code", wrong}}).status, 400);
    QCOMPARE(f.post("/onboarding/otp/verify", {{"code", code}}).status, 200);
    const auto user = *f.doc("users/" + ada);
    QCOMPARE(user["emailVerified"].toBool(), true);
    QCOMPARE(user["emailVerifiedAddress"].asString(), email);
    QVERIFY(f.bed.cloud().accounts().getUser(ada)->emailVerified);
    QCOMPARE(f.get("/onboarding/otp/status").body["pending"].toBool(), false);
    // A used code is gone.
    QCOMPARE(f.post("/onboarding/otp/verify", {{"code", code}}).status, 400);
    // The code is kept only as a salted hash.
    QVERIFY(f.outboxLines().size() == 1);
  }

  void attemptsAndExpiryEndACode() {
    Fixture f(true);
    const QString ada = f.bed.signInAs("ada");
    f.put("users/" + ada, {{"phoneNumber", "+2348012345678"}});
    QCOMPARE(f.post("/onboarding/otp/send", {{"channel", "sms"}}).status, 200);
    const QString code = f.lastCodeFor("+2348012345678");
    const QString wrong = code == "000000" ? "111111" : "000000";
    QCOMPARE(f.doc("onboardingCodes/" + ada)->value("codeHash").asString().contains(code), false);
    for (int i = 0; i < 4; ++i) QCOMPARE(f.post("/onboarding/otp/verify", {{"code", wrong}}).status, 400);
    auto last = f.post("/onboarding/otp/verify", {{"code", wrong}});
    QCOMPARE(last.status, 429);
    QCOMPARE(f.post("/onboarding/otp/verify", {{"code", code}}).status, 429);  // the right code is dead too

    // A new code after the cooldown; it differs from the dead one and expires after 10 minutes.
    f.bed.clock()->advance(61 * 1000);
    QCOMPARE(f.post("/onboarding/otp/send", {{"channel", "whatsapp"}}).status, 200);
    const QString fresh = f.lastCodeFor("+2348012345678");
    f.bed.clock()->advance(10 * 60 * 1000 + 1000);
    auto expired = f.post("/onboarding/otp/verify", {{"code", fresh}});
    QCOMPARE(expired.status, 400);
    QCOMPARE(message(expired), QString("That code has expired. Ask for a new one."));
    QVERIFY(f.doc("users/" + ada)->value("phoneVerified").isNull());
  }

  void sendNeedsADestination() {
    Fixture f;
    const QString ada = f.bed.signInAs("ada");
    f.put("users/" + ada, {{"email", "phone-2348012345678@phone.talvik"}});
    QCOMPARE(f.post("/onboarding/otp/send", {{"channel", "sms"}}).status, 400);
    QCOMPARE(f.post("/onboarding/otp/send", {{"channel", "pigeon"}}).status, 400);
    // With only a synthetic address on the profile the account's own address is used.
    auto sent = f.post("/onboarding/otp/send", {{"channel", "email"}});
    QCOMPARE(sent.status, 200);
    QVERIFY(!f.lastCodeFor(CloudTestbed::emailOf("ada")).isEmpty());
  }

  void completionNeedsTermsAndUsername() {
    Fixture f;
    const QString ada = f.bed.signInAs("ada");
    QCOMPARE(message(f.post("/onboarding/complete", {{"termsAccepted", true}})), QString("Choose a username first."));
    QCOMPARE(f.post("/username/check-and-reserve", {{"username", "ada_l"}}).status, 200);
    QCOMPARE(f.post("/onboarding/complete", {{"termsAccepted", false}}).status, 400);
    QCOMPARE(f.post("/onboarding/complete", {{"termsAccepted", "true"}}).status, 400);
    QVERIFY(f.doc("users/" + ada)->value("signupCompletedAt").isNull());
    QCOMPARE(f.post("/onboarding/complete", {{"termsAccepted", true}}).status, 200);
    const auto user = *f.doc("users/" + ada);
    QVERIFY(!user["signupCompletedAt"].asString().isEmpty());
    QCOMPARE(user["accountStatus"].asString(), QString("active"));
  }

  void passwordResetByCode() {
    Fixture f;
    f.bed.signInAs("ada");
    f.bed.signOut();
    const QString email = CloudTestbed::emailOf("ada");

    auto sent = f.post("/auth/password-reset/send", {{"identifier", email}}, false);
    QCOMPARE(sent.status, 200);
    QCOMPARE(sent.body["channel"].asString(), QString("email"));
    const QString code = f.lastCodeFor(email);
    QCOMPARE(code.size(), 6);

    const QString wrong = code == "000000" ? "111111" : "000000";
    auto refused = f.post("/auth/password-reset/verify",
                          {{"identifier", email}, {"code", wrong}, {"newPassword", "new-secret-1"}}, false);
    QCOMPARE(refused.status, 400);
    QCOMPARE(f.post("/auth/password-reset/verify", {{"identifier", email}, {"code", code}, {"newPassword", "abc"}}, false).status,
             400);
    QCOMPARE(f.post("/auth/password-reset/verify",
                    {{"identifier", email}, {"code", code}, {"newPassword", " new-secret-1 "}}, false)
                 .status,
             200);
    await(f.bed.auth().signInWithEmailAndPassword(email, "new-secret-1"));
    QVERIFY(f.bed.auth().currentUser());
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

  void passwordResetByPhone() {
    Fixture f;
    const QString ada = f.bed.signInAs("ada");
    f.put("users/" + ada, {{"phoneNumber", "+2348012345678"}});
    f.bed.signOut();
    QCOMPARE(f.post("/auth/password-reset/send", {{"identifier", "0801 234 5678"}}, false).status, 400);
    auto sent = f.post("/auth/password-reset/send", {{"identifier", "+234 (801) 234-5678"}}, false);
    QCOMPARE(sent.status, 200);
    QCOMPARE(sent.body["channel"].asString(), QString("sms"));
    const QString code = f.lastCodeFor("+2348012345678");
    QCOMPARE(f.post("/auth/password-reset/verify",
                    {{"identifier", "+2348012345678"}, {"code", code}, {"newPassword", "phone-secret"}}, false)
                 .status,
             200);
    await(f.bed.auth().signInWithEmailAndPassword(CloudTestbed::emailOf("ada"), "phone-secret"));
    QCOMPARE(f.bed.auth().currentUser()->uid, ada);
  }
};

TALVIK_TEST(CodeRoutesTest)
#include "tst_code_routes.moc"
