/*
 * Checks the account security page against a local backend, from the click on a switch or button
 * to the text shown and the field stored in the user document. Bench adds the app scope and the
 * PIN prompt helpers to the gate fixture; tests write their starting data to it before opening the
 * page. Two-step sign-in and app lock need a PIN to exist before they go on, and the PIN itself
 * before they go off. Much of this is asynchronous, so tests wait for a change first and then
 * check what must not have happened.
 */
#include <QCheckBox>
#include <QTest>

#include "app/app_scope.h"
#include "app/shell/gates/gate_fixture.h"
#include "app/people/user_model.h"
#include "app/accounts/settings/account_security_screen.h"
#include "app/accounts/signin/otp_verify_screen.h"
#include "app/accounts/signin/password_reset_verify_screen.h"
#include "app/wallet/pin/payment_pin_screen.h"
#include "support/test_main.h"
#include "support/wait.h"

using gatetest::anyButtonWithText;
using gatetest::fieldsOf;
using kit::test::await;

namespace {

// The gate fixture with the app's scope (and so its AuthService) above the navigator.
struct Bench : gatetest::GateFixture {
  // The scope is attached before any page opens. auth() is called here so that the service's first
  // writes are over before a test writes its own data; otherwise they could come later and mix
  // with it.
  explicit Bench(bool withPin = true) : GateFixture(withPin), scope(std::make_unique<AppScope>()) {
    bed.platform().secureStore = std::make_shared<kit::MemorySecureStore>();
    scope->attach(nav.get());
    scope->auth();
    talvik::test::runQueuedWork();  // the service's own first writes of the user document
  }
  // Pages go before the scope above them, and queued work is run off while the fixture's backend
  // still exists, since base members are destroyed only after this body.
  ~Bench() {
    nav.reset();
    scope.reset();
    talvik::test::runQueuedWork();
  }
  std::unique_ptr<AppScope> scope;

  AccountSecurityScreen *openScreen() {
    return open<AccountSecurityScreen>([] { return new AccountSecurityScreen; });
  }
  // Looks the switch up afresh each time and gives null when no page is open, so it can stand
  // inside a waiting check.
  QCheckBox *box(const QString &name) { return page ? page->findChild<QCheckBox *>(name) : nullptr; }
  QWidget *topPage() const { return nav->current() ? nav->current()->widget() : nullptr; }
  // The PIN prompt over the page, once it shows.
  QWidget *prompt() const {
    // A hidden prompt may still be in the widget tree, so only a visible one counts.
    for (QWidget *w : nav->findChildren<QWidget *>(QStringLiteral("pinPrompt")))
      if (w->isVisible()) return w;
    return nullptr;
  }
  // An empty PIN means Cancel. The prompt is waited for first, as it may come up some time after
  // the click.
  void answerPrompt(const QString &pin) {
    TRY_VERIFY(prompt());
    QWidget *dialog = prompt();
    if (pin.isEmpty()) return anyButtonWithText(dialog, QStringLiteral("Cancel"))->click();
    dialog->findChild<QLineEdit *>(QStringLiteral("pinPromptField"))->setText(pin);
    anyButtonWithText(dialog, QStringLiteral("Confirm"))->click();
  }
  // Plays the backend changing the user document while the app is running.
  void serverWrite(const kit::Map &fields) {
    bed.cloud().store().commit({cloud::local::Write::set(QStringLiteral("users/") + uid, fields, true)},
                               cloud::local::Caller::serverRights());
  }
};

// Shared by the tests for turning on and off. QFETCH takes columns by name, so each test reads
// just those it needs.
void addSwitchRows() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QString>("field");
  QTest::addColumn<QString>("enabled");
  QTest::addColumn<QString>("disabled");
  QTest::addColumn<QString>("noPin");
  QTest::newRow("two-step") << "twoStepSwitch" << "twoStepPinEnabled" << "Two-step sign-in enabled."
                            << "Two-step sign-in disabled." << "Set a Payment PIN before enabling two-step sign-in.";
  QTest::newRow("app lock") << "appLockSwitch" << "appLockEnabled" << "App lock enabled." << "App lock disabled."
                            << "Set a payment PIN before enabling app lock.";
}

}  // namespace

class AccountSecurityScreenTest : public QObject {
  Q_OBJECT
 private slots:
  void turningOnNeedsAPin_data() { addSwitchRows(); }
  // Without a PIN the click explains itself, opens the PIN page and leaves the stored field false.
  // The PIN is then set on the server and not through that page, so the second click has to find
  // it there.
  void turningOnNeedsAPin() {
    QFETCH(QString, name);
    QFETCH(QString, field);
    QFETCH(QString, enabled);
    QFETCH(QString, noPin);
    Bench b(false);
    auto *screen = b.openScreen();
    QCOMPARE(screen->title(), QString("Account Security"));
    TRY_VERIFY(b.box(name) && b.box(name)->isVisible());
    QVERIFY(!b.box(name)->isChecked());

    b.box(name)->click();
    TRY_VERIFY(b.snackText().contains(noPin));
    TRY_VERIFY(qobject_cast<PaymentPinScreen *>(b.topPage()));
    QCOMPARE(b.readUser().value(field).asBool(), false);
    b.nav->pop();
    TRY_VERIFY(b.topPage() == screen);
    // An enabled switch means that the click has been dealt with; only then is its checked state
    // worth reading.
    TRY_VERIFY(b.box(name)->isEnabled());
    QVERIFY(!b.box(name)->isChecked());

    b.setServerPin(QStringLiteral("2468"));
    b.clearSnacks();
    b.box(name)->click();
    TRY_VERIFY(b.snackText().contains(enabled));
    QCOMPARE(b.readUser().value(field).asBool(), true);
    TRY_VERIFY(b.box(name)->isChecked());
    QVERIFY(!b.prompt());  // turning on asks no PIN
  }

  void turningOffAsksForThePin_data() { addSwitchRows(); }
  void turningOffAsksForThePin() {
    QFETCH(QString, name);
    QFETCH(QString, field);
    QFETCH(QString, disabled);
    Bench b;
    // Device unlock starts as on too, since the last check needs it to see app lock take it down.
    b.writeUser(fieldsOf({{field, true}, {"appLockBiometricEnabled", true}}), true);
    b.openScreen();
    TRY_VERIFY(b.box(name) && b.box(name)->isChecked());

    // A cancelled prompt, a wrong PIN and a locked account all leave it on.
    b.box(name)->click();
    b.answerPrompt({});
    TRY_VERIFY(b.box(name)->isEnabled());
    QVERIFY(b.box(name)->isChecked());
    b.box(name)->click();
    b.answerPrompt(QStringLiteral("1111"));
    TRY_VERIFY(b.snackText().contains(QStringLiteral("Incorrect Payment PIN.")));
    TRY_VERIFY(b.box(name)->isEnabled());
    b.clearSnacks();
    // With the account locked even the right PIN is refused, and the message tells this from a
    // wrong PIN.
    b.lockPin(true);
    b.box(name)->click();
    b.answerPrompt(b.rightPin);
    TRY_VERIFY(b.snackText().contains(QStringLiteral("Too many wrong PIN attempts. Try again shortly.")));
    TRY_VERIFY(b.box(name)->isEnabled());
    QVERIFY(b.box(name)->isChecked());
    QCOMPARE(b.readUser().value(field).asBool(), true);
    b.lockPin(false);

    b.clearSnacks();
    b.box(name)->click();
    b.answerPrompt(b.rightPin);
    TRY_VERIFY(b.snackText().contains(disabled));
    QCOMPARE(b.readUser().value(field).asBool(), false);
    TRY_VERIFY(!b.box(name)->isChecked());
    // App lock off takes device unlock with it.
    if (field == QLatin1String("appLockEnabled")) QCOMPARE(b.readUser().value("appLockBiometricEnabled").asBool(), false);
  }

  void deviceUnlockFollowsAppLockAndSupport() {
    {
      // The inner block ends this bench before the next one is built, so that two fixtures do not
      // live side by side.
      Bench b;
      b.writeUser(fieldsOf({{"appLockEnabled", false}, {"appLockBiometricEnabled", true}}), true);
      auto *screen = b.openScreen();
      TRY_VERIFY(screen->deviceUnlockSupported().has_value());
      QCOMPARE(*screen->deviceUnlockSupported(), false);  // no device unlock facility here
      TRY_VERIFY(b.box("deviceUnlockSwitch") && b.box("deviceUnlockSwitch")->isVisible());
      QVERIFY(!b.box("deviceUnlockSwitch")->isChecked());
      QVERIFY(!b.box("deviceUnlockSwitch")->isEnabled());
      QVERIFY(gatetest::anyLabelTexts(screen).contains(QStringLiteral("Not available on this device or browser.")));
    }
    Bench b;
    b.bed.platform().deviceUnlock = std::make_shared<kit::fakes::FakeDeviceUnlock>();
    b.writeUser(fieldsOf({{"appLockEnabled", false}, {"appLockBiometricEnabled", true}}), true);
    auto *screen = b.openScreen();
    // value_or(false) waits through both states, not known yet and not supported.
    TRY_VERIFY(screen->deviceUnlockSupported().value_or(false));
    TRY_VERIFY(b.box("deviceUnlockSwitch") && b.box("deviceUnlockSwitch")->isVisible());
    // App lock off: off and fixed, whatever the document holds.
    QVERIFY(!b.box("deviceUnlockSwitch")->isChecked());
    QVERIFY(!b.box("deviceUnlockSwitch")->isEnabled());
    // Only app lock is written. The box turns on because the device unlock field stored before is
    // still true.
    b.writeUser(fieldsOf({{"appLockEnabled", true}}), true);
    TRY_VERIFY(b.box("deviceUnlockSwitch")->isChecked());
    QVERIFY(b.box("deviceUnlockSwitch")->isEnabled());
    QVERIFY(gatetest::anyLabelTexts(screen).contains(QStringLiteral("Use biometrics or Windows Hello when Talvik is locked.")));
    // No prompt is answered here: device unlock goes off without a PIN, and app lock stays on.
    b.box("deviceUnlockSwitch")->click();
    TRY_VERIFY(b.snackText().contains(QStringLiteral("Device unlock disabled.")));
    QCOMPARE(b.readUser().value("appLockBiometricEnabled").asBool(), false);
    TRY_VERIFY(!b.box("deviceUnlockSwitch")->isChecked());
    QVERIFY(b.readUser().value("appLockEnabled").asBool());
  }

  void emailVerificationAndPasswordReset() {
    Bench b;
    auto *screen = b.openScreen();
    const QString email = talvik::test::CloudTestbed::emailOf(QStringLiteral("ada"));
    TRY_VERIFY(gatetest::anyLabelTexts(screen).contains(email + " is not verified"));
    QVERIFY(gatetest::anyLabelTexts(screen).contains("Send a password reset link to " + email));
    QPushButton *send = anyButtonWithText(screen, "Send verification");
    QVERIFY(send && send->isEnabled());

    anyButtonWithText(screen, "Check status")->click();
    TRY_VERIFY(b.snackText().contains("Email is not verified yet."));

    send->click();
    TRY_VERIFY(qobject_cast<OtpVerifyScreen *>(b.topPage()));
    // The button keeps its busy caption while the code page is open, and closing that page without
    // an answer gives the normal one back.
    QCOMPARE(send->text(), QString("Sending..."));
    b.nav->pop();
    TRY_COMPARE(send->text(), QString("Send verification"));
    QVERIFY(send->isEnabled());

    // The backend marks the address verified: "Check status" says so and sending is over.
    b.clearSnacks();
    b.serverWrite(fieldsOf({{"emailVerified", true}}));
    anyButtonWithText(screen, "Check status")->click();
    TRY_VERIFY(b.snackText().contains("Email verified."));
    TRY_VERIFY(gatetest::anyLabelTexts(screen).contains(email + " is verified"));
    QVERIFY(!send->isEnabled());

    // A reset sends a code and opens the reset page; closing it unfinished says nothing.
    b.clearSnacks();
    anyButtonWithText(screen, "Send password reset link")->click();
    TRY_VERIFY(qobject_cast<PasswordResetVerifyScreen *>(b.topPage()));
    b.nav->pop();
    TRY_VERIFY(anyButtonWithText(screen, "Send password reset link") && anyButtonWithText(screen, "Send password reset link")->isEnabled());
    // Lets late messages arrive before looking for one that must not be there.
    talvik::test::runQueuedWork();
    QVERIFY(!b.snackText().contains("Password reset."));
  }

  void phoneAccountsAndSignedOut() {
    // A made-up phone address is turned back into its number. The other two give an empty string,
    // even the one that starts like a phone address but has another domain.
    QCOMPARE(AccountSecurityScreen::phoneFromSyntheticEmail(syntheticPhoneEmail("+2348012345678")),
             QString("+2348012345678"));
    QCOMPARE(AccountSecurityScreen::phoneFromSyntheticEmail("ada@test.talvik"), QString());
    QCOMPARE(AccountSecurityScreen::phoneFromSyntheticEmail("phone-234801@elsewhere.example"), QString());

    Bench b;
    // The new account becomes the current one, so the page opened next shows the phone wording.
    auto creating = b.bed.auth().createUserWithEmailAndPassword(syntheticPhoneEmail("+2348012345678"), "secret-123");
    await(std::move(creating));
    auto *screen = b.openScreen();
    TRY_VERIFY(anyButtonWithText(screen, "Send reset code"));
    QVERIFY(gatetest::anyLabelTexts(screen).contains("Send a reset code to +2348012345678"));
    QVERIFY(!screen->findChild<QWidget *>("emailTile")->isVisible());

    // Signing out with the page open must change it in place.
    b.bed.signOut();
    TRY_VERIFY(screen->findChild<QWidget *>("signedOut")->isVisible());
    QVERIFY(gatetest::anyLabelTexts(screen).contains("Not signed in"));
  }
};

TALVIK_TEST(AccountSecurityScreenTest)
#include "tst_account_security.moc"
