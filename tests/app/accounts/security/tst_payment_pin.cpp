/*
 * Covers the payment PIN in four layers, each with its own test class: the service that talks to
 * the server, the page that sets or changes a PIN, the gate that asks for it before a payment, and
 * the reset by emailed code. GateFixture supplies the local server and a signed-in user, and its
 * flag says whether a PIN is already set. Many checks read the server's record or ask it directly,
 * so a client that merely claims success does not pass. Where a dialog is expected, the gate is
 * kept as a task and awaited after the dialog was answered.
 */
#include <QCryptographicHash>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

#include "app/shell/gates/gate_fixture.h"
#include "app/wallet/pin/payment_pin_screen.h"
#include "app/accounts/biometric_vault.h"
#include "app/wallet/pin/payment_pin_service.h"
#include "app/wallet/pin/require_payment_pin.h"
#include "kit/platform_fakes.h"
#include "kit/secure_store.h"
#include "support/test_main.h"
#include "support/wait.h"

using gatetest::anyButtonWithText;
using gatetest::GateFixture;
using kit::test::await;

namespace {
// Returns the sentence of a UserError, or "no error" when the task finished, whichever way its
// bool came out. Other exceptions are not caught here.
QString pinFailureOf(kit::Task<bool> task) {
  try {
    await(std::move(task));
  } catch (const kit::UserError &e) {
    return e.sentence();
  }
  return QStringLiteral("no error");
}

// Asks the server over its own route instead of through PaymentPinService, so the answer does not
// lean on the code under test.
bool serverAccepts(GateFixture &f, const QString &pin) {
  auto checking = f.bed.api().post(QStringLiteral("/wallet/pin/verify"), kit::Value(kit::Map{{"pin", pin}}));
  return await(std::move(checking)).body["verified"].asBool();
}

QLineEdit *field(QWidget *page, const char *name) { return page->findChild<QLineEdit *>(QString::fromLatin1(name)); }
// A missing or hidden label counts as no error. isHidden() looks at the label's own state, so a
// parent that is not on screen does not change the result.
QString errorText(QWidget *page, const char *name) {
  auto *label = page->findChild<QLabel *>(QString::fromLatin1(name));
  return label && !label->isHidden() ? label->text() : QString();
}
}  // namespace

class PaymentPinServiceTest : public QObject {
  Q_OBJECT
 private slots:
  // "12a4" and " 123" both have four characters, so a check of the length alone would let them
  // through.
  void malformedPinsNeverReachTheServer_data() {
    QTest::addColumn<QString>("pin");
    QTest::newRow("letter") << "12a4";
    QTest::newRow("five") << "12345";
    QTest::newRow("leading blank") << " 123";
    QTest::newRow("empty") << "";
  }
  void malformedPinsNeverReachTheServer() {
    QFETCH(QString, pin);
    GateFixture f;
    PaymentPinService pins;
    // The server would refuse it too, but the client's own sentence shows nothing was sent.
    QCOMPARE(pinFailureOf(pins.verifyPin(pin)), PaymentPinService::malformedPin);
    QCOMPARE(f.pinRecord().value("wrongAttempts").asInt(), 0);
  }

  void answersComeFromTheServerOnly() {
    GateFixture f(false);
    PaymentPinService pins;
    // An old salted hash on the profile, which anyone signed in can read, decides nothing.
    const QString legacy = QString::fromLatin1(QCryptographicHash::hash("salt:1111", QCryptographicHash::Sha256).toHex());
    f.writeUser(gatetest::fieldsOf({{"displayName", "Ada"}}));
    // Hash and salt fit the PIN 1111, so a client that compared them itself would accept it. The
    // server has no PIN, so both answers below have to be false.
    f.bed.cloud().store().commit({cloud::local::Write::set(QStringLiteral("users/") + f.uid,
                                                           kit::Map{{"paymentPinHash", legacy}, {"paymentPinSalt", "salt"}}, true)},
                                 cloud::local::Caller::serverRights());
    QCOMPARE(await(pins.hasPin()), false);
    QCOMPARE(await(pins.verifyPin(QStringLiteral("1111"))), false);

    // Setting a PIN goes to the server and sweeps the old copies away.
    auto vaultStore = std::make_shared<kit::MemorySecureStore>();
    f.bed.platform().secureStore = vaultStore;
    // A PIN saved for device unlock goes stale when the PIN changes, so setPin has to remove this
    // copy as well.
    await(vaultStore->write(BiometricVault::pinKey(f.uid), QStringLiteral("1111")));
    await(pins.setPin(QStringLiteral("2468")));
    QCOMPARE(await(pins.hasPin()), true);
    TRY_VERIFY(!f.readUser().contains(QStringLiteral("paymentPinHash")));
    QVERIFY(!f.readUser().contains(QStringLiteral("paymentPinSalt")));
    QVERIFY(f.readUser().contains(QStringLiteral("paymentPinUpdatedAt")));
    QCOMPARE(await(vaultStore->containsKey(BiometricVault::pinKey(f.uid))), false);

    // The token of the last good check serves one request.
    (void)PaymentPinService::pinTokenEntry();
    // The read above used up any token left behind, so one found after this check could only come
    // from it.
    QCOMPARE(await(pins.verifyPin(QStringLiteral("1111"))), false);
    QVERIFY(!PaymentPinService::pinTokenEntry().contains(QStringLiteral("pinToken")));
    QCOMPARE(await(pins.verifyPin(QStringLiteral("2468"))), true);
    // Reading the entry also takes the token out: the first read has it, the second does not. The
    // entry is therefore kept in a variable, so that both of its fields can be looked at.
    const kit::Map entry = PaymentPinService::pinTokenEntry();
    QCOMPARE(entry.value("pinClient").asString(), QString("2"));
    QVERIFY(entry.value("pinToken").asString().size() >= 32);
    QVERIFY(!PaymentPinService::pinTokenEntry().contains(QStringLiteral("pinToken")));

    // A change without the right current PIN is the server's to refuse, in its words.
    try {
      // QFAIL returns from the test, so it is reached only if setPin did not throw.
      await(pins.setPin(QStringLiteral("1357"), QStringLiteral("0000")));
      QFAIL("accepted a wrong current PIN");
    } catch (const kit::UserError &e) {
      QCOMPARE(e.sentence(), QString("Current PIN is incorrect."));
    }
    await(pins.setPin(QStringLiteral("1357"), QStringLiteral("2468")));
    QVERIFY(serverAccepts(f, QStringLiteral("1357")));
  }

  void failuresOfTheServerAreSaid() {
    GateFixture f;
    PaymentPinService pins;
    f.lockPin(true);
    QCOMPARE(pinFailureOf(pins.verifyPin(f.rightPin)), PaymentPinService::throttled);
    f.lockPin(false);
    // Nobody signed in: the server cannot say, and nothing else is asked.
    f.bed.signOut();
    // Not being able to ask is thrown as an error and kept apart from false, which would mean that
    // no PIN is set.
    QCOMPARE(pinFailureOf(pins.hasPin()), PaymentPinService::couldNotCheck);
    QCOMPARE(pinFailureOf(pins.verifyPin(f.rightPin)), PaymentPinService::couldNotCheck);
  }
};

class PaymentPinScreenTest : public QObject {
  Q_OBJECT
 private slots:
  // The page is opened once and must switch itself from "set" to "change" after the first PIN is
  // stored.
  void setsAFirstPinThenChangesIt() {
    GateFixture f(false);
    auto *page = f.open<PaymentPinScreen>([] { return new PaymentPinScreen; });
    QCOMPARE(page->title(), QString("Payment PIN"));
    TRY_COMPARE(page->mode(), QString("set"));
    QVERIFY(labelTextsContain(page, "Set your payment PIN"));
    QVERIFY(!field(page, "currentPin")->isVisible());
    QCOMPARE(page->findChild<QLabel *>("pinBadge")->accessibleName(), QString("Payment PIN is not set"));

    // All errors at once, and nothing sent.
    QTest::keyClicks(field(page, "newPin"), "123");
    anyButtonWithText(page, "Set PIN")->click();
    QCOMPARE(errorText(page, "newError"), QString("Enter a 4-digit PIN."));
    QCOMPARE(errorText(page, "confirmError"), QString("Confirm your 4-digit PIN."));
    // The field now holds 1234, while the 1243 typed below has the same digits in another order.
    QTest::keyClicks(field(page, "newPin"), "4");
    QVERIFY(errorText(page, "newError").isEmpty());  // typing clears its own error
    QTest::keyClicks(field(page, "confirmPin"), "1243");
    anyButtonWithText(page, "Set PIN")->click();
    QCOMPARE(errorText(page, "confirmError"), QString("PINs do not match."));
    QVERIFY(f.pinRecord().isEmpty());

    field(page, "confirmPin")->setText("1234");
    QTest::keyClick(field(page, "confirmPin"), Qt::Key_Return);
    TRY_VERIFY(f.snackText().contains("Payment PIN set."));
    QCOMPARE(page->mode(), QString("change"));
    QVERIFY(labelTextsContain(page, "Change your payment PIN"));
    QVERIFY(field(page, "currentPin")->isVisible());
    QVERIFY(field(page, "newPin")->text().isEmpty());
    QVERIFY(serverAccepts(f, "1234"));

    // A wrong current PIN stops before any change.
    f.clearSnacks();
    field(page, "currentPin")->setText("9999");
    field(page, "newPin")->setText("5678");
    field(page, "confirmPin")->setText("5678");
    anyButtonWithText(page, "Change PIN")->click();
    TRY_COMPARE(errorText(page, "currentError"), QString("Current PIN is incorrect."));
    QVERIFY(!page->isSaving());
    QVERIFY(serverAccepts(f, "1234"));

    // Only the current PIN is entered again: the refusal left 5678 in both other fields.
    field(page, "currentPin")->setText("1234");
    anyButtonWithText(page, "Change PIN")->click();
    TRY_VERIFY(f.snackText().contains("Payment PIN changed."));
    QVERIFY(serverAccepts(f, "5678"));
    QVERIFY(!serverAccepts(f, "1234"));
  }

  // Signed out, the status cannot be loaded, and the page must not take that for "no PIN set". The
  // fixture's account has one, so the retry ends in "change".
  void failedStatusOffersRetry() {
    GateFixture f;
    f.bed.signOut();
    auto *page = f.open<PaymentPinScreen>([] { return new PaymentPinScreen; });
    TRY_COMPARE(page->mode(), QString("failed"));
    QVERIFY(labelTextsContain(page, "Could not load your payment PIN status."));
    f.bed.signInAs("ada");
    anyButtonWithText(page, "Try again")->click();
    TRY_COMPARE(page->mode(), QString("change"));
  }

 private:
  // Compares with whole label texts, not with parts of them.
  static bool labelTextsContain(QWidget *page, const char *text) {
    return gatetest::anyLabelTexts(page).contains(QString::fromUtf8(text));
  }
};

class PaymentPinGateTest : public QObject {
  Q_OBJECT
 private slots:
  // The saved PIN is still checked with the server after the unlock, which is why a token is ready
  // at the end. Unlock has to be set up before the gate starts, since it swaps the platform's
  // store and device unlock.
  void aSavedPinPassesWithoutTheDialog() {
    GateFixture f;
    Unlock u(f);
    await(u.store->write(BiometricVault::pinKey(f.uid), f.rightPin));
    f.nav->show();
    QVERIFY(await(requirePaymentPin(f.nav.get())));
    QVERIFY(!f.nav->findChild<PaymentPinDialog *>());
    QCOMPARE(u.unlock->reasons, QStringList{"Confirm it is you to pay"});
    QVERIFY(PaymentPinService::pinTokenEntry().contains("pinToken"));
  }

  // The saved 1111 is not the account's PIN. The gate drops it, so that it is not tried again at
  // the next payment, and goes on to the dialog.
  void aStalePinIsForgottenAndTheDialogAsks() {
    GateFixture f;
    Unlock u(f);
    await(u.store->write(BiometricVault::pinKey(f.uid), QStringLiteral("1111")));
    f.nav->show();
    // Awaiting the task here would block, since the click that ends it comes from this same
    // function.
    auto gate = requirePaymentPin(f.nav.get());
    TRY_VERIFY(f.nav->findChild<PaymentPinDialog *>());
    QVERIFY(!await(u.store->containsKey(BiometricVault::pinKey(f.uid))));
    QVERIFY(gatetest::anyLabelTexts(f.nav.get()).contains("Enter payment PIN"));
    anyButtonWithText(f.nav->findChild<PaymentPinDialog *>(), "Cancel")->click();
    QCOMPARE(await(std::move(gate)), false);
  }

  // The saved PIN is right but the unlock was refused, which says nothing against the PIN: it
  // stays, and the dialog asks instead.
  void aCancelledUnlockKeepsTheSavedPin() {
    GateFixture f;
    Unlock u(f);
    u.unlock->accept = false;
    await(u.store->write(BiometricVault::pinKey(f.uid), f.rightPin));
    f.nav->show();
    auto gate = requirePaymentPin(f.nav.get());
    TRY_VERIFY(f.nav->findChild<PaymentPinDialog *>());
    QVERIFY(await(u.store->containsKey(BiometricVault::pinKey(f.uid))));
    anyButtonWithText(f.nav->findChild<PaymentPinDialog *>(), "Cancel")->click();
    QCOMPARE(await(std::move(gate)), false);
  }

  // With no PIN on the server the dialog has a second field and sets one. A mismatch keeps it open
  // with nothing stored; once the PIN is set, the gate answers true without asking for it again.
  void aFirstPinIsSetInTheDialog() {
    GateFixture f(false);
    f.nav->show();
    auto gate = requirePaymentPin(f.nav.get());
    TRY_VERIFY(f.nav->findChild<PaymentPinDialog *>());
    auto *dialog = f.nav->findChild<PaymentPinDialog *>();
    QVERIFY(gatetest::anyLabelTexts(dialog).contains("Set payment PIN"));
    field(dialog, "pinField")->setText("1234");
    field(dialog, "confirmField")->setText("1243");
    anyButtonWithText(dialog, "Set PIN")->click();
    TRY_VERIFY(f.snackText().contains("PINs do not match."));
    QVERIFY(f.pinRecord().isEmpty());
    field(dialog, "confirmField")->setText("1234");
    QTest::keyClick(field(dialog, "confirmField"), Qt::Key_Return);
    QCOMPARE(await(std::move(gate)), true);
    TRY_VERIFY(f.snackText().contains("Payment PIN set."));
    QVERIFY(serverAccepts(f, "1234"));
  }

  void twoWrongPinsOfferTheResetThenTheRightOneOffersDeviceUnlock() {
    GateFixture f;
    Unlock u(f);
    f.nav->show();
    auto gate = requirePaymentPin(f.nav.get());
    TRY_VERIFY(f.nav->findChild<PaymentPinDialog *>());
    auto *dialog = f.nav->findChild<PaymentPinDialog *>();
    auto *reset = dialog->findChild<QPushButton *>("forgotPin");
    // The reset link stays hidden after the first wrong PIN and shows after the second. Snacks are
    // cleared in each round so that the message of the round before cannot satisfy the wait.
    for (int attempt = 1; attempt <= 2; ++attempt) {
      f.clearSnacks();
      field(dialog, "pinField")->setText("9999");
      anyButtonWithText(dialog, "Continue")->click();
      TRY_COMPARE(dialog->wrongPins(), attempt);
      TRY_VERIFY(f.snackText().contains("Incorrect payment PIN."));
      QCOMPARE(reset->isVisibleTo(dialog), attempt >= 2);
    }
    field(dialog, "pinField")->setText(f.rightPin);
    anyButtonWithText(dialog, "Continue")->click();
    TRY_VERIFY(anyButtonWithText(f.nav.get(), "Not now"));
    QVERIFY(gatetest::anyLabelTexts(f.nav.get()).contains("Use Windows Hello for payments?"));
    // Declining changes nothing for this payment: the gate still answers true. The refusal is
    // remembered for the user, and no PIN is saved.
    anyButtonWithText(f.nav.get(), "Not now")->click();
    QCOMPARE(await(std::move(gate)), true);
    QVERIFY(await(BiometricVault().pinDeclined(f.uid)));
    QVERIFY(!await(u.store->containsKey(BiometricVault::pinKey(f.uid))));
  }

  // Following the link ends the gate with false, so the payment does not go on while the PIN is
  // being reset.
  void theResetLinkClosesTheGateAndOpensThePinScreen() {
    GateFixture f;
    f.nav->show();
    auto gate = requirePaymentPin(f.nav.get());
    TRY_VERIFY(f.nav->findChild<PaymentPinDialog *>());
    auto *dialog = f.nav->findChild<PaymentPinDialog *>();
    for (int attempt = 1; attempt <= 2; ++attempt) {
      field(dialog, "pinField")->setText("9999");
      anyButtonWithText(dialog, "Continue")->click();
      TRY_COMPARE(dialog->wrongPins(), attempt);
    }
    dialog->findChild<QPushButton *>("forgotPin")->click();
    QCOMPARE(await(std::move(gate)), false);
    TRY_VERIFY(f.nav->findChild<PaymentPinScreen *>());
  }

 private:
  // Keeps pointers to the store and the fake unlock it puts in the platform, so a test can prepare
  // them and look at them afterwards.
  struct Unlock {
    std::shared_ptr<kit::MemorySecureStore> store = std::make_shared<kit::MemorySecureStore>();
    std::shared_ptr<kit::fakes::FakeDeviceUnlock> unlock = std::make_shared<kit::fakes::FakeDeviceUnlock>();
    explicit Unlock(GateFixture &f) {
      f.bed.platform().secureStore = store;
      f.bed.platform().deviceUnlock = unlock;
    }
  };
};

class PaymentPinResetTest : public QObject {
  Q_OBJECT
 private slots:
  void aForgottenPinIsResetWithAnEmailedCode() {
    GateFixture f;
    // Reset codes go only to a proven address.
    f.writeUser({{"emailVerified", true}, {"emailVerifiedAddress", talvik::test::CloudTestbed::emailOf("ada")}}, true);
    auto *page = f.open<PaymentPinScreen>([] { return new PaymentPinScreen; });
    TRY_COMPARE(page->mode(), QString("change"));
    // Without a confirmed code the server wants the current PIN.
    try {
      await(PaymentPinService().setPin(QStringLiteral("1357")));
      QFAIL("changed without the current PIN");
    } catch (const kit::UserError &) {
    }
    anyButtonWithText(page, "Forgot your PIN?")->click();
    TRY_VERIFY(f.nav->findChild<QLineEdit *>("resetCode"));
    auto *code = f.nav->findChild<QLineEdit *>("resetCode");
    QVERIFY(gatetest::anyLabelTexts(f.nav.get()).filter(QRegularExpression("^We sent a 6-digit code to .+\\.$")).size() == 1);
    code->setText("12345");
    anyButtonWithText(f.nav.get(), "Confirm")->click();
    QCOMPARE(errorText(f.nav.get(), "resetCodeError"), QString("Enter the 6-digit code."));
    const QString right = lastCode(f);
    QVERIFY(!right.isEmpty());
    // Picks a code that is sure to be wrong: 000000, or 111111 if the right one is 000000.
    code->setText(right == "000000" ? "111111" : "000000");
    anyButtonWithText(f.nav.get(), "Confirm")->click();
    TRY_COMPARE(errorText(f.nav.get(), "resetCodeError"), QString("That code is not right. Try again."));
    QVERIFY(!page->identityConfirmed());
    code->setText(right);
    anyButtonWithText(f.nav.get(), "Confirm")->click();
    TRY_VERIFY(page->identityConfirmed());
    QVERIFY(!field(page, "currentPin")->isVisible());
    QVERIFY(labelsContain(page, "Identity confirmed. Set your new PIN below."));

    // The confirmed code stands in for the current PIN, so only the new one is entered.
    field(page, "newPin")->setText("1357");
    field(page, "confirmPin")->setText("1357");
    anyButtonWithText(page, "Change PIN")->click();
    TRY_VERIFY(f.snackText().contains("Payment PIN changed."));
    // The change uses the confirmation up, so the page asks for the current PIN again.
    QVERIFY(!page->identityConfirmed());
    QVERIFY(field(page, "currentPin")->isVisible());
    QVERIFY(serverAccepts(f, "1357"));
    // A confirmed reset serves one change.
    try {
      await(PaymentPinService().setPin(QStringLiteral("2468")));
      QFAIL("a second change went through on one code");
    } catch (const kit::UserError &) {
    }
  }

 private:
  static bool labelsContain(QWidget *page, const char *text) { return gatetest::anyLabelTexts(page).contains(QString::fromUtf8(text)); }
  // Takes the code from the last non-empty line of the local server's outbox. The word limits on
  // both sides pass over longer runs of digits: "code 123456." gives 123456, "1234567" gives
  // nothing. A file that cannot be opened, an empty file and a line without a code all give an
  // empty string, which the caller has to check.
  static QString lastCode(GateFixture &f) {
    QFile outbox(f.bed.cloud().outboxPath());
    if (!outbox.open(QIODevice::ReadOnly)) return {};
    const QStringList lines = QString::fromUtf8(outbox.readAll()).split('\n', Qt::SkipEmptyParts);
    if (lines.isEmpty()) return {};
    const auto m = QRegularExpression("\\b(\\d{6})\\b").match(lines.last());
    return m.hasMatch() ? m.captured(1) : QString();
  }
};

// The Q_OBJECT classes are defined in this .cpp, so the moc output has to be included after them.
TALVIK_TEST(PaymentPinServiceTest)
TALVIK_TEST(PaymentPinScreenTest)
TALVIK_TEST(PaymentPinGateTest)
TALVIK_TEST(PaymentPinResetTest)
#include "tst_payment_pin.moc"
