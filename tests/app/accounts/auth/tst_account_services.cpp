#include "auth_fixture.h"

#include "app/accounts/biometric_auth_service.h"
#include "app/accounts/biometric_vault.h"
#include "app/accounts/device_identity_service.h"
#include "app/accounts/signin/onboarding_service.h"
#include "app/accounts/signin/password_reset_service.h"
#include "app/business/referral_service.h"
#include "app/accounts/signin/signup_funnel.h"
#include "cloud/auth/auth_error.h"
#include "kit/errors.h"
#include "support/test_main.h"

using authtest::AuthBed;
using talvik::test::ScriptedReply;

namespace {

// Runs the task to its end and returns the text of the exception it threw, or an empty string when
// it succeeded. Checks for a failure therefore compare with a sentence or ask for non-empty text;
// a returned value is discarded.
template <typename T>
QString accountErrorOf(kit::Task<T> task) {
  try {
    kit::test::await(std::move(task));
  } catch (const std::exception &e) {
    return QString::fromUtf8(e.what());
  }
  return {};
}

ScriptedReply accountJson(const char *text, int status = 200) {
  return ScriptedReply::ofBytes(QByteArray(text), "application/json", status);
}

}  // namespace

// Covers the sign-up and password reset calls, above all which sentence a person gets to see for
// which server reply.
class OnboardingServiceTest : public QObject {
  Q_OBJECT
  std::unique_ptr<AuthBed> bed;

 private slots:
  void init() { bed = std::make_unique<AuthBed>(false); }
  void cleanup() { bed.reset(); }

  void refusalSentences_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("sentence");
    // One second takes the singular; a positive wait replaces the server's own message.
    QTest::newRow("one second") << QByteArray("{\"message\":\"Slow down\",\"retryAfterSeconds\":1}")
                                << "Too many attempts. Try again in 1 second.";
    // Fractions are cut and not rounded: 30.7 becomes 30, not 31.
    QTest::newRow("thirty") << QByteArray("{\"message\":\"Slow down\",\"retryAfterSeconds\":30.7}")
                            << "Too many attempts. Try again in 30 seconds.";
    // A wait of zero says nothing useful, so the server's message is used, with the spaces around
    // it trimmed.
    QTest::newRow("zero wait") << QByteArray("{\"message\":\" Slow down \",\"retryAfterSeconds\":0}") << "Slow down";
    // The wait alone is not enough: without a message the fallback wins even though
    // retryAfterSeconds is 30.
    QTest::newRow("no message") << QByteArray("{\"retryAfterSeconds\":30}") << "fallback";
    QTest::newRow("not json") << QByteArray("<html>") << "fallback";
  }
  void refusalSentences() {
    QFETCH(QByteArray, body);
    QFETCH(QString, sentence);
    QCOMPARE(OnboardingService::messageFromErrorBody(body, "fallback"), sentence);
  }

  void signedCalls() {
    // Calling scripted() also points the API client at the server, so it has to come before the
    // first call of the service.
    auto &server = bed->scripted();
    OnboardingService service;
    // Signed out: the signed calls fail before sending; reservation gives the connection sentence.
    QCOMPARE(accountErrorOf(service.sendOtp("email")), QString("Sign in again to continue."));
    // Unlike the signed calls, a reservation does not throw: the failure comes back as a result
    // with reserved false and a message.
    const auto offline = kit::test::await(service.reserveUsername("ada"));
    QVERIFY(!offline.reserved);
    QCOMPARE(*offline.message, QString("Could not reserve that username. Check your connection."));
    // Proves that both calls above stopped on this side, without a request going out.
    QVERIFY(server.requests().empty());

    bed->cloud.signInAs("ada");
    server.reply("POST", "/api/onboarding/otp/send", accountJson("{\"destinationHint\":\"a***@x\",\"devMode\":true}"));
    const OtpSendResult sent = kit::test::await(service.sendOtp("email"));
    // The reply names no channel, so the result keeps the one that was asked for.
    QCOMPARE(sent.channel, QString("email"));
    QCOMPARE(sent.destinationHint, QString("a***@x"));
    QVERIFY(sent.devMode);
    QVERIFY(server.last().header("authorization").startsWith("Bearer "));

    // With nothing pending the reply's "sms" is dropped, and the missing list of channels becomes
    // just "email".
    server.reply("GET", "/api/onboarding/otp/status", accountJson("{\"pending\":false,\"channel\":\"sms\"}"));
    const OtpStatusResult status = kit::test::await(service.fetchOtpStatus());
    QVERIFY(!status.pending);
    QCOMPARE(status.channel, QString());
    QCOMPARE(status.enabledChannels, QStringList{"email"});

    server.reply("POST", "/api/onboarding/otp/verify", accountJson("{\"message\":\"Wrong code\"}", 400));
    QCOMPARE(accountErrorOf(service.verifyOtp("123456")), QString("Wrong code"));
    // An error body without a message gives the service's own sentence for this call, where the
    // 400 above passed on the server's words.
    server.reply("POST", "/api/onboarding/complete", accountJson("{}", 500));
    QCOMPARE(accountErrorOf(service.completeOnboarding(true)), QString("Could not finish setting up your account."));
    QCOMPARE(server.last().json()["termsAccepted"].asBool(), true);

    // Availability needs a real boolean: the string "yes" counts as not available, so a malformed
    // reply cannot offer a taken name.
    server.reply("GET", "/api/username/check", accountJson("{\"available\":\"yes\"}"));
    QVERIFY(!kit::test::await(service.checkUsernameAvailable("ada obi")));
    // The space has to survive the URL encoding on the way out and the decoding on the server.
    QCOMPARE(server.last().queryValue("username"), QString("ada obi"));
    server.reply("GET", "/api/username/suggest", accountJson("{\"suggestions\":[\"ada1\",\"ada2\"]}"));
    QCOMPARE(kit::test::await(service.suggestUsernames("ada")), (QStringList{"ada1", "ada2"}));

    // One-time replies are used up in the order they were queued, so the three reservations below
    // meet 409, then 500, then success.
    server.replyOnce("POST", "/api/username/check-and-reserve", accountJson("{\"suggestions\":[\"ada9\"]}", 409));
    server.replyOnce("POST", "/api/username/check-and-reserve", accountJson("{}", 500));
    server.replyOnce("POST", "/api/username/check-and-reserve", accountJson("{\"username\":\"Ada\"}"));
    // A 409 means taken and carries suggestions, even without a message from the server.
    const auto taken = kit::test::await(service.reserveUsername("ada"));
    QCOMPARE(*taken.message, QString("That username is already taken."));
    QCOMPARE(taken.suggestions, QStringList{"ada9"});
    const auto failed = kit::test::await(service.reserveUsername("ada"));
    QCOMPARE(*failed.message, QString("Could not reserve that username. Please try again."));
    QVERIFY(failed.suggestions.isEmpty());
    const auto reserved = kit::test::await(service.reserveUsername("ada"));
    QVERIFY(reserved.reserved);
    // The server's spelling wins over the typed one: "ada" was sent, "Ada" is kept.
    QCOMPARE(*reserved.username, QString("Ada"));
  }

  void passwordReset() {
    auto &server = bed->scripted();
    PasswordResetService service;
    server.replyOnce("POST", "/api/auth/password-reset/send",
                     ScriptedReply::ofBytes("<html>Bad gateway</html>", "text/html", 502));
    // A gateway's HTML page must not reach the person, so a body that is not JSON gives the fixed
    // sentence.
    QCOMPARE(accountErrorOf(service.sendCode("ada@x.com")), QString("Could not send a reset code. Please try again."));
    server.replyOnce("POST", "/api/auth/password-reset/send", accountJson("{\"channel\":\"email\",\"genericMessage\":\"If it exists\"}"));
    const auto sent = kit::test::await(service.sendCode("ada@x.com", QString("email")));
    QCOMPARE(*sent.genericMessage, QString("If it exists"));
    QCOMPARE(server.last().json()["channel"].asString(), QString("email"));
    // Someone resetting a password is signed out, so the request carries no token.
    QVERIFY(server.last().header("authorization").isEmpty());
    server.reply("POST", "/api/auth/password-reset/verify", accountJson("{\"message\":\"Code expired\",\"retryAfterSeconds\":5}", 400));
    // Here the server's message is kept although a wait of 5 seconds came with it;
    // messageFromErrorBody would have turned the same body into a "Too many attempts" sentence.
    QCOMPARE(accountErrorOf(service.verifyAndReset("123456", "ada@x.com", "new-pass")), QString("Code expired"));
  }
};

// Checks what the vault stores and, through the fake's list of reasons, exactly when it prompts
// the person.
class BiometricVaultTest : public QObject {
  Q_OBJECT
  std::unique_ptr<AuthBed> bed;

 private slots:
  void init() { bed = std::make_unique<AuthBed>(false); }
  void cleanup() { bed.reset(); }

  void savedSignIn() {
    BiometricVault vault;
    QCOMPARE(vault.label(), QString("Windows Hello"));
    QVERIFY(!kit::test::await(vault.unlockSignIn()));
    QVERIFY(bed->unlock->reasons.isEmpty());  // nothing saved: no prompt

    // Written past the vault to get a half-saved sign-in: an identifier without its password. The
    // prompt is shown and passed, yet the unlock still gives nothing.
    kit::test::await(bed->secrets->write(BiometricVault::signInIdKey, "ada.obi"));
    QVERIFY(!kit::test::await(vault.unlockSignIn()));  // no secret after a passed prompt
    QCOMPARE(bed->unlock->reasons, QStringList{"Sign in to Talvik"});

    kit::test::await(vault.saveSignIn("ada.obi", "pw"));
    // A refused prompt returns nothing but must not erase the saved pair, which the accepted
    // prompt below still finds.
    bed->unlock->accept = false;
    QVERIFY(!kit::test::await(vault.unlockSignIn()));
    bed->unlock->accept = true;
    const auto pair = kit::test::await(vault.unlockSignIn());
    QVERIFY(pair);
    QCOMPARE(pair->first, QString("ada.obi"));
    QCOMPARE(pair->second, QString("pw"));
    kit::test::await(vault.forgetSignIn());
    // Forgetting has to remove the identifier as well as the password; a leftover identifier would
    // bring back the prompt seen above.
    QVERIFY(bed->secrets->contents().isEmpty());
  }

  void pins() {
    BiometricVault vault;
    QVERIFY(!kit::test::await(vault.unlockPin("u1")));
    QVERIFY(bed->unlock->reasons.isEmpty());
    kit::test::await(vault.declinePin("u1"));
    QVERIFY(kit::test::await(vault.pinDeclined("u1")));
    kit::test::await(vault.savePin("u1", "1234"));
    // Saving a PIN withdraws an earlier refusal, so the two states cannot hold at once for one
    // user.
    QVERIFY(!kit::test::await(vault.pinDeclined("u1")));
    // PINs are kept per user: u1's does not count for u2.
    QVERIFY(!kit::test::await(vault.hasPin("u2")));
    QCOMPARE(*kit::test::await(vault.unlockPin("u1")), QString("1234"));
    // One reason after the whole sequence: saving, declining and asking whether a PIN exists do
    // not prompt, nor did the unlock without a PIN at the top.
    QCOMPARE(bed->unlock->reasons, QStringList{"Confirm it is you to pay"});
    // Any stored text is not enough to mean declined; "yes" is not the mark that the vault
    // recognises.
    kit::test::await(bed->secrets->write(BiometricVault::pinDeclinedKey("u2"), "yes"));
    QVERIFY(!kit::test::await(vault.pinDeclined("u2")));
    kit::test::await(vault.forgetPin("u1"));
    QVERIFY(!kit::test::await(vault.hasPin("u1")));
  }

  void unreadableStoreReadsAsAbsentButWritesFail() {
    BiometricVault vault;
    // From here the store fails on use. A read can treat that as nothing saved, but a save has to
    // report it, or the person would believe the sign-in was kept.
    bed->secrets->setFailure("locked");
    QVERIFY(!kit::test::await(vault.signInIdentifier()));
    QVERIFY(!accountErrorOf(vault.saveSignIn("a", "b")).isEmpty());
  }

  void withoutEnrolledUnlockNothingPrompts() {
    bed->unlock->available = false;
    BiometricVault vault;
    BiometricAuthService lock;
    QVERIFY(!vault.available());
    // A saved sign-in that device unlock could never release is not kept.
    QVERIFY(!accountErrorOf(vault.saveSignIn("ada.obi", "pw")).isEmpty());
    QVERIFY(bed->secrets->contents().isEmpty());
    QVERIFY(!kit::test::await(lock.isSupported()));
    // Without an enrolled unlock, authentication answers false; it neither passes by default nor
    // shows a prompt.
    QVERIFY(!kit::test::await(lock.authenticate()));
    QVERIFY(bed->unlock->reasons.isEmpty());
    // The same lock object works as soon as unlock becomes available, so availability is asked at
    // the time of the call and not remembered from construction.
    bed->unlock->available = true;
    QVERIFY(kit::test::await(lock.authenticate()));
    QCOMPARE(bed->unlock->reasons, QStringList{"Unlock Talvik"});
  }
};

// Follows the key pair that an installation holds for each account, across repeated publishing, a
// restart and a change of account.
class DeviceIdentityTest : public QObject {
  Q_OBJECT
  std::unique_ptr<AuthBed> bed;

 private slots:
  void init() {
    bed = std::make_unique<AuthBed>(false);
    // The service is a process-wide instance, so an id or key cached by an earlier test would
    // outlive that test's bed and its stores.
    DeviceIdentityService::instance().forgetCachedForTests();
  }
  void cleanup() {
    DeviceIdentityService::instance().forgetCachedForTests();
    bed.reset();
  }

  void publishesOnePerUserKey() {
    auto &devices = DeviceIdentityService::instance();
    kit::test::await(devices.publishPublicKey());  // nobody signed in: nothing
    const QString ada = bed->cloud.signInAs("ada");
    kit::test::await(devices.publishPublicKey());
    // Publishing again must not add a second device: the lookup below still finds a single id.
    kit::test::await(devices.publishPublicKey());
    const QString id = kit::test::await(devices.deviceId());
    QCOMPARE(id.size(), 16);
    QCOMPARE(kit::Preferences::instance().getString(DeviceIdentityService::deviceIdKey), id);
    auto keys = kit::test::await(devices.fetchDevicePublicKeys(ada));
    QCOMPARE(keys.keys(), QStringList{id});
    // The lookup returns decoded bytes, 32 for a key, not the text held in the document.
    QCOMPARE(keys.value(id).size(), 32);
    const kit::Map doc = bed->doc(QString("users/%1/devices/%2").arg(ada, id));
    QCOMPARE(doc["platform"].asString(), QString("windows"));
    QVERIFY(doc["createdAt"].isTimestamp());

    // After a restart the stored private key gives the same public key.
    const QByteArray adaKey = keys.value(id);
    // Drops what is in memory but leaves the preferences and the secure store, which is what a
    // restart does.
    devices.forgetCachedForTests();
    kit::test::await(devices.publishPublicKey());
    QCOMPARE(kit::test::await(devices.fetchDevicePublicKeys(ada)).value(id), adaKey);

    // Another account on the same installation gets a pair of its own.
    bed->cloud.signOut();
    const QString bo = bed->cloud.signInAs("bo");
    kit::test::await(devices.publishPublicKey());
    const auto boKeys = kit::test::await(devices.fetchDevicePublicKeys(bo));
    // The device id belongs to the installation and stays the same, while the key pair belongs to
    // the account and differs.
    QCOMPARE(boKeys.keys(), QStringList{id});
    QVERIFY(boKeys.value(id) != adaKey);
    // Signing in as bo must not overwrite ada's private key, or her published public key would no
    // longer match on her return.
    QVERIFY(bed->secrets->contents().contains(DeviceIdentityService::privateKeyKey(ada)));
    QVERIFY(bed->secrets->contents().contains(DeviceIdentityService::privateKeyKey(bo)));
  }

  void lookupSkipsUnreadableKeys() {
    const QString ada = bed->cloud.signInAs("ada");
    QVERIFY(kit::test::await(DeviceIdentityService::instance().fetchDevicePublicKeys(ada)).isEmpty());
    // The one usable key: 32 bytes in base64, the size that a published key has after decoding.
    bed->write(QString("users/%1/devices/good").arg(ada), kit::Map{{"publicKey", QString(QByteArray(32, 'k').toBase64())}});
    bed->write(QString("users/%1/devices/bad").arg(ada), kit::Map{{"publicKey", "not base64!"}});
    // Valid base64, but four characters hold just three bytes, so the length check has to reject
    // it.
    bed->write(QString("users/%1/devices/short").arg(ada), kit::Map{{"publicKey", "AAAA"}});
    bed->write(QString("users/%1/devices/none").arg(ada), kit::Map{{"platform", "windows"}});
    // The three unusable documents are skipped one by one, without an error and without spoiling
    // the good one.
    QCOMPARE(kit::test::await(DeviceIdentityService::instance().fetchDevicePublicKeys(ada)).keys(), QStringList{"good"});
  }
};

class FunnelAndReferralTest : public QObject {
  Q_OBJECT
  std::unique_ptr<AuthBed> bed;

  // Counts the funnel requests since the server started, so the expected numbers in funnelSteps
  // keep growing through the test.
  int stepsSent(talvik::test::ScriptedHttpServer &server) {
    int n = 0;
    for (const auto &r : server.requests()) n += r.path == "/api/funnel/event";
    return n;
  }

 private slots:
  void init() { bed = std::make_unique<AuthBed>(false); }
  void cleanup() { bed.reset(); }

  void normalisation() {
    // Letters become upper case, and spaces and punctuation go: " ab-12 c " turns into "AB12C".
    QCOMPARE(ReferralService::normalizeCode(" ab-12 c "), QString("AB12C"));
    QCOMPARE(ReferralService::normalizeCode("--!"), QString());
    // A code with nothing left after normalising is not stored, so no empty code waits to be
    // claimed.
    ReferralService::rememberPendingCode("--!");
    QCOMPARE(ReferralService::pendingCode(), QString());
    QCOMPARE(ReferralService::codeFromLaunchUrl(), QString());
  }

  void claims() {
    auto &server = bed->scripted();
    // With no code waiting there is no result at all, which differs from a result saying that the
    // claim failed.
    QVERIFY(!kit::test::await(ReferralService::claimPendingCode()));
    ReferralService::rememberPendingCode("ab-12");
    auto result = kit::test::await(ReferralService::claimPendingCode());
    QCOMPARE(result->reason, QString("not_signed_in"));
    // A claim made too early keeps the code, stored in its normalised form, for after the sign-in.
    QCOMPARE(ReferralService::pendingCode(), QString("AB12"));

    bed->cloud.signInAs("ada");
    server.replyOnce("POST", "/api/partners/referral/claim", ScriptedReply::ofBytes("<html>", "text/html", 502));
    result = kit::test::await(ReferralService::claimPendingCode());
    // An HTML error page is no verdict on the code, so it counts as not reaching the server and
    // the code stays for another try.
    QCOMPARE(result->reason, QString("unreachable"));
    QCOMPARE(result->message, QString("Could not reach Talvik. Your code is saved and will be applied."));
    QCOMPARE(ReferralService::pendingCode(), QString("AB12"));

    server.replyOnce("POST", "/api/partners/referral/claim", accountJson("{\"message\":\"  \"}"));
    result = kit::test::await(ReferralService::claimPendingCode());
    QVERIFY(!result->ok);
    QCOMPARE(result->message, QString("That referral code could not be applied."));
    QCOMPARE(ReferralService::pendingCode(), QString("AB12"));  // an empty reason is not final

    server.replyOnce("POST", "/api/partners/referral/claim", accountJson("{\"reason\":\"unknown_code\",\"message\":\"No such code\"}", 404));
    // A stated reason such as unknown_code is final: its message is shown and the code is dropped,
    // or it would be refused again on later claims.
    result = kit::test::await(ReferralService::claimPendingCode());
    QCOMPARE(result->message, QString("No such code"));
    QCOMPARE(ReferralService::pendingCode(), QString());
    QCOMPARE(server.last().json()["code"].asString(), QString("AB12"));

    server.replyOnce("POST", "/api/partners/referral/claim", accountJson("{\"status\":true,\"alreadyBound\":true}"));
    // claim takes a code directly, with none pending, and a code that was already bound counts as
    // success.
    QVERIFY(kit::test::await(ReferralService::claim("xy")).ok);
  }

  void funnelSteps() {
    auto &server = bed->scripted();
    // The first step meets the 500; the standing reply answers the ones after it.
    server.replyOnce("POST", "/api/funnel/event", accountJson("{}", 500));
    server.reply("POST", "/api/funnel/event", accountJson("{}"));
    kit::test::await(SignupFunnel::send("opened"));
    QCOMPARE(stepsSent(server), 1);
    // A step is marked as sent after the server has accepted it, so a failure leaves it open for
    // the next send.
    QVERIFY(!kit::Preferences::instance().getBool("funnel_sent_opened"));
    kit::test::await(SignupFunnel::send("opened"));  // the failed step goes again
    kit::test::await(SignupFunnel::send("opened"));
    // Three sends make two requests: the first failed, the second got through, and the third was
    // held back by the mark.
    QCOMPARE(stepsSent(server), 2);
    const kit::Value body = server.last().json();
    QCOMPARE(body["installId"].asString().size(), 11);
    QCOMPARE(body["platform"].asString(), QString("windows"));
    // Read with a default of true, so a missing field would fail here; the false has to be really
    // sent.
    QCOMPARE(body["fromAd"].asBool(true), false);
    QVERIFY(server.last().header("authorization").isEmpty());

    const auto wrong = std::make_exception_ptr(cloud::AuthError("wrong-password"));
    const auto slow = std::make_exception_ptr(kit::TimeoutError());
    QCOMPARE(SignupFunnel::codeOf(wrong), QString("wrong-password"));
    QCOMPARE(SignupFunnel::codeOf(slow), QString("timeout"));
    // For a UserError the code is a fixed word and not the text "x", so a sentence written for a
    // person stays out of the report.
    QCOMPARE(SignupFunnel::codeOf(std::make_exception_ptr(kit::UserError("x"))), QString("usererror"));
    kit::test::await(SignupFunnel::send("failed", SignupFunnel::codeOf(wrong)));
    kit::test::await(SignupFunnel::send("failed", SignupFunnel::codeOf(slow)));
    kit::test::await(SignupFunnel::send("failed", SignupFunnel::codeOf(slow)));
    // Repeats are judged by step and code together: two earlier requests, one for wrong-password
    // and one for timeout make 4, while the second timeout is held back.
    QCOMPARE(stepsSent(server), 4);
    QCOMPARE(server.last().json()["step"].asString(), QString("failed"));
    QCOMPARE(server.last().json()["code"].asString(), QString("timeout"));

    // The third argument closes the funnel: this step is still sent, as the fifth request, and
    // funnel_done is stored.
    kit::test::await(SignupFunnel::send("signed_in", {}, true));
    QVERIFY(kit::Preferences::instance().getBool("funnel_done"));
    SignupFunnel::resetForTests();
    kit::test::await(SignupFunnel::send("intro_seen"));
    // Still 5: intro_seen had never been sent, but the stored funnel_done stops it even after the
    // in-memory state was reset.
    QCOMPARE(stepsSent(server), 5);
  }
};

TALVIK_TEST(OnboardingServiceTest)
TALVIK_TEST(BiometricVaultTest)
TALVIK_TEST(DeviceIdentityTest)
TALVIK_TEST(FunnelAndReferralTest)
#include "tst_account_services.moc"
