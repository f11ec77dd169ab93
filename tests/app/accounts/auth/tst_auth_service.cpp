/*
 * Checks how AuthService reads what a person types as an identifier, and what signing up, in and
 * out leaves behind in the cloud. The identifier rules are plain function calls without a bed; the
 * session tests give each case a new AuthBed, let queued work run and then read the users
 * documents. Some writes arrive over a socket, which queued work does not cover, so those tests
 * poll for signupGeoRecordedAt before going on. To test the repair of a restored session, the
 * service is destroyed, the cloud's auth restarted and a new service created, in that order.
 */
#include <QWidget>

#include "auth_fixture.h"

#include "app/people/user_model.h"
#include "app/accounts/biometric_vault.h"
#include "cloud/auth/auth_error.h"
#include "kit/errors.h"
#include "support/test_main.h"

using authtest::AuthBed;
using talvik::test::ScriptedReply;

namespace {

// Gives the sentence a failed task ended with, or an empty string when it completed. Tests that
// need the exception itself, such as the wrong-password one, catch it on their own.
QString authErrorOf(kit::Task<void> task) {
  try {
    kit::test::await(std::move(task));
  } catch (const std::exception &e) {
    return QString::fromUtf8(e.what());
  }
  return {};
}

}  // namespace

class IdentifierRulesTest : public QObject {
  Q_OBJECT
 private slots:
  // The two questions are asked separately because a text can be neither: an e-mail address, a
  // single letter and a blank all answer false twice.
  void classification_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("phone");
    QTest::addColumn<bool>("username");
    QTest::newRow("dotted user name") << "ada.obi" << false << true;
    QTest::newRow("at-prefixed") << "@ada" << false << true;
    // The leading @ settles it here: the text counts as a user name although it holds "-" and "!",
    // so judging the rest is left to the sign-in.
    QTest::newRow("at-prefixed with odd characters") << "@ada-obi!" << false << true;
    QTest::newRow("e-mail address") << "ada@example.com" << false << false;
    QTest::newRow("single letter") << "a" << false << false;
    // 31 letters, one kind of text that fails on length alone.
    QTest::newRow("too long") << QString(31, 'a') << false << false;
    QTest::newRow("national number") << "0801 234 5678" << true << false;
    QTest::newRow("international with punctuation") << "+234 (801) 234-5678" << true << false;
    QTest::newRow("digits only") << "2348012345678" << true << false;
    QTest::newRow("blank") << "   " << false << false;
  }
  void classification() {
    QFETCH(QString, text);
    QFETCH(bool, phone);
    QFETCH(bool, username);
    QCOMPARE(AuthService::isPhoneIdentifier(text), phone);
    QCOMPARE(AuthService::isUsernameIdentifier(text), username);
  }

  void normalisation_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("normal");  // empty: refused
    QTest::newRow("punctuated") << " +234 (801) 234-5678 " << "+2348012345678";
    QTest::newRow("dots") << "+44.20.7946.0958" << "+442079460958";
    // The spaces go first, leaving 08012345678; the leading 0 is then replaced by +234, giving
    // +2348012345678. The next row has ten digits instead of eleven and is refused rather than
    // completed.
    QTest::newRow("Nigerian local form") << "0801 234 5678" << "+2348012345678";
    QTest::newRow("local form one digit short") << "0801 234 567" << "";
    QTest::newRow("local form with a zero after the zero") << "00801234567" << "";
    QTest::newRow("too short") << "+1234567" << "";
    // A country code cannot begin with 0, so the plus sign does not save this one.
    QTest::newRow("leading zero after plus") << "+0123456789" << "";
  }
  void normalisation() {
    QFETCH(QString, text);
    QFETCH(QString, normal);
    try {
      QCOMPARE(AuthService::normalizePhoneIdentifier(text), normal);
      // Reached when the call returned instead of throwing. A row marked as refused has an empty
      // expectation, so this fails even if the function returned an empty string.
      QVERIFY(!normal.isEmpty());
    } catch (const kit::UserError &e) {
      QVERIFY(normal.isEmpty());
      // Refusals share one sentence whatever the reason, be it length or a misplaced zero.
      QCOMPARE(e.sentence(), AuthService::internationalFormatMessage);
    }
  }

  void countries() {
    QCOMPARE(AuthService::countryCodeFromPhone("+234 801"), QString("NG"));
    // The prefix is recognised without a plus sign, and from a number that is far from complete. A
    // prefix that is not known, such as +33 below, gives an empty code rather than a guess.
    QCOMPARE(AuthService::countryCodeFromPhone("27 82"), QString("ZA"));
    QCOMPARE(AuthService::countryCodeFromPhone("+1 (555)"), QString("US"));
    QCOMPARE(AuthService::countryCodeFromPhone("+33 1"), QString());
    QCOMPARE(AuthService::countryNameFromCode("CI"), QStringLiteral("C\u00f4te d'Ivoire"));
    QCOMPARE(AuthService::countryNameFromCode("XX"), QString());
    QCOMPARE(AuthService::countryCodeFromLocale(), QString("US"));  // LANG=en_US.UTF-8
  }

  void syntheticAddressIsNeverAName() {
    const QString address = syntheticPhoneEmail("+2348012345678");
    // The address is built from the number's digits without the plus: +2348012345678 becomes
    // phone-2348012345678 at the phone account domain.
    QCOMPARE(address, "phone-2348012345678@" + phoneAccountDomain());
    QVERIFY(isSyntheticPhoneEmail(address));
    QVERIFY(!AuthService::isRealEmail(address));
    QVERIFY(AuthService::isRealEmail(QString("ada@example.com")));
    // A synthetic address offered as a name is replaced by the neutral fallback, so the phone
    // number inside it is not shown.
    QCOMPARE(safeDisplayNameOrFallback(address), QString("Talvik user"));
  }
};

// Session tests, each with its own bed and nobody signed in at the start; reloadNeedsAUser relies
// on that for its first check.
class AuthServiceTest : public QObject {
  Q_OBJECT
  std::unique_ptr<AuthBed> bed;

 private slots:
  void init() { bed = std::make_unique<AuthBed>(); }
  void cleanup() { bed.reset(); }

  void emailSignUpCreatesTheDocumentWithAnEmptyName() {
    kit::test::await(bed->auth->signUp(" new@example.com ", " secret-pass "));
    // The user document is written by work the sign-up leaves queued, so it has to run before the
    // document is read.
    talvik::test::runQueuedWork();
    const QString uid = AppCloud::currentUid();
    QVERIFY(!uid.isEmpty());
    const kit::Map doc = bed->doc("users/" + uid);
    QCOMPARE(doc["email"].asString(), QString("new@example.com"));
    QCOMPARE(doc["displayName"].asString(), QString());
    QCOMPARE(doc["authProviderIds"].asStringList(), QStringList{"password"});
    QCOMPARE(doc["blockedUserIds"].asList().size(), size_t(0));
    QCOMPARE(doc["notificationsEnabled"].asBool(), true);
    QCOMPARE(doc["twoStepPinEnabled"].asBool(true), false);
    // An e-mail sign-up has no number to take a country from, so the locale is the source; the
    // phone sign-up below records "phone".
    QCOMPARE(doc["signupCountrySource"].asString(), QString("locale"));
    QVERIFY(doc["createdAt"].asString().endsWith('Z'));
    QCOMPARE(bed->doc("users/" + uid + "/private/contact")["email"].asString(), QString("new@example.com"));
    // The password was trimmed before use.
    kit::test::await(bed->auth->signOut());
    kit::test::await(bed->auth->signIn("new@example.com", "secret-pass"));
    QCOMPARE(AppCloud::currentUid(), uid);
  }

  void phoneAccountNeverStoresItsSyntheticAddress() {
    kit::test::await(bed->auth->signUp("+234 801 234 5678", "secret-pass"));
    talvik::test::runQueuedWork();
    const QString uid = AppCloud::currentUid();
    // Run three times: after the sign-up, after a second sign-in and after a restart. Each of
    // these can write the document again, and none may let the synthetic address into it.
    auto check = [&] {
      const kit::Map doc = bed->doc("users/" + uid);
      QCOMPARE(doc["email"].asString(), QString());
      QCOMPARE(doc["phoneNumber"].asString(), QString("+2348012345678"));
      QCOMPARE(doc["signupCountryCode"].asString(), QString("NG"));
      QCOMPARE(doc["signupCountrySource"].asString(), QString("phone"));
      // "phone-" is how the synthetic address begins, so this catches it being used as a name.
      QVERIFY(!doc["displayName"].asString().startsWith("phone-"));
      QCOMPARE(doc["authProviderIds"].asStringList(), (QStringList{"password", "phone-password"}));
      const kit::Map contact = bed->doc("users/" + uid + "/private/contact");
      QCOMPARE(contact["email"].asString(), QString());
      QCOMPARE(contact["phoneNumber"].asString(), QString("+2348012345678"));
    };
    check();
    // Signing in again by the number, and a restart restoring the session, repair without the address.
    kit::test::await(bed->auth->signOut());
    kit::test::await(bed->auth->signIn("+2348012345678", "secret-pass"));
    talvik::test::runQueuedWork();
    QCOMPARE(AppCloud::currentUid(), uid);
    check();
    // The order matters: the old service goes before the auth it works with is restarted, and the
    // new one is created afterwards so that it meets the restored session and not a live sign-in.
    bed->auth.reset();
    bed->cloud.restartAuth();
    bed->auth = std::make_unique<AuthService>();
    talvik::test::runQueuedWork();
    check();
  }

  void badlyFormedNumberFailsWithTheFormatSentence() {
    // Ten digits after the spaces are dropped, one short of the local form. Both calls must fail
    // on the format itself, leaving nobody signed in.
    QCOMPARE(authErrorOf(bed->auth->signIn("0801 234 567", "pw")), AuthService::internationalFormatMessage);
    QCOMPARE(authErrorOf(bed->auth->signUp("0801 234 567", "pw")), AuthService::internationalFormatMessage);
    QVERIFY(!bed->auth->user());
  }

  void aNigerianNumberSignsInInItsLocalForm() {
    kit::test::await(bed->auth->signUp("+234 801 234 5678", "secret1"));
    kit::test::await(bed->auth->signOut());
    QVERIFY(!bed->auth->user());
    // The account was created with +234 801 234 5678. Both spellings normalise to +2348012345678
    // and so lead to the same account.
    kit::test::await(bed->auth->signIn("0801 234 5678", "secret1"));
    QVERIFY(bed->auth->user());
  }

  void emailSignInKeepsAuthErrorCodes() {
    // Creates the account whose address and password are used below, then leaves it signed out.
    bed->cloud.signInAs("ada");
    bed->cloud.signOut();
    try {
      kit::test::await(bed->auth->signIn("ada@test.talvik", "wrong"));
      QFAIL("signed in with a wrong password");
    } catch (const cloud::AuthError &e) {
      // The cloud's AuthError must come through with its type and code, not be turned into a plain
      // sentence; another exception type would not be caught here.
      QVERIFY(!e.code().isEmpty());
    }
    kit::test::await(bed->auth->signIn(" ada@test.talvik ", "pw-ada-test"));
    talvik::test::runQueuedWork();
    const kit::Map doc = bed->doc("users/" + bed->cloud.uidOf("ada"));
    QCOMPARE(doc["displayName"].asString(), QString("Ada"));
    QCOMPARE(doc["displayNameLower"].asString(), QString("ada"));
    QCOMPARE(doc["isOnline"].asBool(), true);
  }

  void usernameSignIn() {
    const QString uid = bed->cloud.signInAs("ada");
    bed->cloud.signOut();
    auto &server = bed->scripted();
    // The token is minted for ada's uid, so the last sign-in can be recognised by the uid it
    // produces.
    const QString token = bed->cloud.cloud().accounts().mintCustomToken(uid);
    // The three replies are used up in this order, one for each signIn below. The first is a 200
    // without a token, which has to be treated as a failed match.
    server.replyOnce("POST", "/api/auth/username-login", ScriptedReply::ofJson(kit::Map{}, 200));
    server.replyOnce("POST", "/api/auth/username-login",
                     ScriptedReply::ofJson(kit::Map{{"customToken", token}, {"message", "Locked"}}, 401));
    server.replyOnce("POST", "/api/auth/username-login", ScriptedReply::ofJson(kit::Map{{"customToken", token}}));

    // A reply with neither token nor message gives the fixed sentence; the second reply brings its
    // own text, "Locked".
    QCOMPARE(authErrorOf(bed->auth->signIn("@ada.obi", " pw ")), QString("That username and password do not match."));
    const kit::Value sent = server.last().json();
    // The @ is sent as typed, while the spaces around the password are removed.
    QCOMPARE(sent["username"].asString(), QString("@ada.obi"));
    QCOMPARE(sent["password"].asString(), QString("pw"));
    QVERIFY(server.last().header("authorization").isEmpty());
    QCOMPARE(authErrorOf(bed->auth->signIn("ada.obi", "pw")), QString("Locked"));
    // The 401 reply did carry a valid token, so this shows that the status is respected before the
    // token is used.
    QVERIFY(!bed->auth->user());
    kit::test::await(bed->auth->signIn("ada.obi", "pw"));
    QCOMPARE(AppCloud::currentUid(), uid);
    QVERIFY(bed->exists("users/" + uid));
  }

  void repairFillsMissingDefaultsOnly() {
    const QString uid = bed->cloud.signInAs("ada");
    // The sign-in's own report of the locale lands over HTTP; it must not overwrite the document below.
    TRY_VERIFY(bed->doc("users/" + uid).contains("signupGeoRecordedAt"));
    talvik::test::runQueuedWork();
    // notificationsEnabled is false here although a new account gets true, so a repair that wrote
    // defaults over existing values would show. signupCountrySource is given without its code, to
    // test filling one half of a pair.
    bed->write("users/" + uid, kit::Map{{"uid", uid},
                                         {"displayName", "Ada"},
                                         {"email", "ada@test.talvik"},
                                         {"notificationsEnabled", false},
                                         {"appLockEnabled", true},
                                         {"signupCountrySource", "phone"}});
    // Starts the service again over the same session, which makes it look at the document just
    // written and repair it.
    bed->auth.reset();
    bed->cloud.restartAuth();
    bed->auth = std::make_unique<AuthService>();
    talvik::test::runQueuedWork();
    const kit::Map doc = bed->doc("users/" + uid);
    QCOMPARE(doc["blockedUserIds"].asList().size(), size_t(0));
    QVERIFY(doc.contains("createdAt"));
    QCOMPARE(doc["notificationsEnabled"].asBool(true), false);
    QCOMPARE(doc["appLockEnabled"].asBool(), true);
    QCOMPARE(doc["privacyShowPresence"].asBool(), true);
    QCOMPARE(doc["signupCountrySource"].asString(), QString("phone"));
    QCOMPARE(doc["signupCountryCode"].asString(), QString("US"));  // a missing key is filled from the locale
  }

  void repairNeverReplacesARealAddressWithTheSyntheticOne() {
    kit::test::await(bed->auth->signUp("+2348012345678", "secret-pass"));
    talvik::test::runQueuedWork();
    const QString uid = AppCloud::currentUid();
    // Stands for an account made by number that has since been given a real address. The next
    // sign-in uses the synthetic one, which must not take its place.
    bed->write("users/" + uid, kit::Map{{"uid", uid}, {"email", "real@example.com"}, {"phoneNumber", "+2348012345678"}});
    kit::test::await(bed->auth->signOut());
    kit::test::await(bed->auth->signIn("+2348012345678", "secret-pass"));
    talvik::test::runQueuedWork();
    QCOMPARE(bed->doc("users/" + uid)["email"].asString(), QString("real@example.com"));
  }

  void presenceBeforeTheDocumentExistsIsQuiet() {
    const QString uid = bed->cloud.signInAs("bo");
    // The service's own work for this sign-in writes the document, last through an API call (a socket,
    // which the queued-work run does not see): once that is in, remove it.
    talvik::test::runQueuedWork();
    TRY_VERIFY(bed->doc("users/" + uid).contains("signupGeoRecordedAt"));
    talvik::test::runQueuedWork();
    kit::test::await(bed->cloud.admin().doc("users/" + uid).remove());
    // With the document gone, the presence update must neither throw nor bring the document back
    // as a fragment holding little but isOnline.
    kit::test::await(bed->auth->updatePresence(true));
    QVERIFY(!bed->exists("users/" + uid));
  }

  // Presence follows the foreground, not the keyboard focus: a shown window whose focus another
  // program's window took (every click into another app on a desktop without a window manager) stays
  // online; hidden, the program goes offline.
  void presenceFollowsTheForegroundNotTheFocus() {
    const QString uid = bed->cloud.signInAs("ada");
    talvik::test::runQueuedWork();
    // Reads the stored document rather than the service's own state. The lifecycle calls return
    // nothing to await, so their effect is polled for with TRY_VERIFY.
    const auto online = [&] { return bed->doc("users/" + uid)["isOnline"].asBool(); };
    QWidget window;
    window.show();
    // Written in order after the sign-in's own presence, which would otherwise land among these.
    kit::test::await(bed->auth->updatePresence(true));
    bed->auth->didChangeAppLifecycleState(Qt::ApplicationHidden);
    TRY_VERIFY(!online());
    // The same Inactive state is tried twice: with the window shown it means online, and after
    // window.hide() it means offline. The state alone therefore does not decide.
    bed->auth->didChangeAppLifecycleState(Qt::ApplicationInactive);
    TRY_VERIFY(online());
    window.hide();
    bed->auth->didChangeAppLifecycleState(Qt::ApplicationInactive);
    TRY_VERIFY(!online());
    window.show();
    bed->auth->didChangeAppLifecycleState(Qt::ApplicationActive);
    TRY_VERIFY(online());
  }

  void signOutWritesPresenceAndForgetsTheSavedPassword() {
    const QString uid = bed->cloud.signInAs("ada");
    talvik::test::runQueuedWork();
    QCOMPARE(bed->doc("users/" + uid)["isOnline"].asBool(), true);
    BiometricVault vault;
    // Stores a saved sign-in first, so that the checks for the two missing keys at the end have
    // something to prove.
    kit::test::await(vault.saveSignIn("ada@test.talvik", "pw-ada-test"));
    int changes = 0;
    // Connected before signOut() so that no signal is missed. The check asks for at least one,
    // leaving the exact number open.
    connect(bed->auth.get(), &AuthService::changed, this, [&] { ++changes; });
    kit::test::await(bed->auth->signOut());
    QVERIFY(!bed->auth->user());
    QVERIFY(!bed->auth->isLoading());
    QVERIFY(changes >= 1);
    // Read straight after the await, with no queued work run in between: signOut() must have seen
    // its presence write through before it completed.
    QCOMPARE(bed->doc("users/" + uid)["isOnline"].asBool(true), false);
    QVERIFY(!bed->secrets->contents().contains(BiometricVault::signInSecretKey));
    QVERIFY(!bed->secrets->contents().contains(BiometricVault::signInIdKey));
  }

  void reloadNeedsAUser() {
    QCOMPARE(authErrorOf(bed->auth->reloadCurrentUser()), QString("Not signed in"));
    bed->cloud.signInAs("ada");
    // The call that was refused without a user now has to complete; a thrown exception would fail
    // the test.
    kit::test::await(bed->auth->reloadCurrentUser());
  }
};

class AuthLoadingTest : public QObject {
  Q_OBJECT
 private slots:
  void loadingEndsWithTheFirstEvent() {
    // Declared before the service, so it is destroyed after it and the service never outlives its
    // bed.
    AuthBed bed(false);
    AuthService auth;
    // Nobody signs in here, so loading has to end on the news that there is no user as well.
    TRY_VERIFY(!auth.isLoading());
  }
};

TALVIK_TEST(IdentifierRulesTest)
TALVIK_TEST(AuthServiceTest)
TALVIK_TEST(AuthLoadingTest)
#include "tst_auth_service.moc"
