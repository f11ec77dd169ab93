/*
 * Drives the gates that stand between sign-in and the home by writing the user document on the
 * local cloud and waiting for the kind of view each gate then shows. The writes go in with server
 * rights, as if from the backend or another device, and the open gate has to follow them without
 * being rebuilt. Answers that must come from the user are given through the gate's own fields and
 * buttons, with the PIN checked by the cloud's routes. Since snapshots and PIN replies arrive
 * asynchronously, changes are waited for, while checks that nothing happened first let queued work
 * run.
 */
#include <QDateTime>
#include <QTest>

#include "app/shell/gates/account_status_gate.h"
#include "app/shell/gates/app_lock_gate.h"
#include "app/shell/gates/onboarding_completion_gate.h"
#include "app/wallet/pin/payment_pin_screen.h"
#include "app/shell/gates/two_step_gate.h"
#include "gate_fixture.h"
#include "support/test_main.h"
#include "support/wait.h"

using gatetest::anyButtonWithText;
using gatetest::GateFixture;
using gatetest::fieldsOf;
using gatetest::anyLabelTexts;

namespace {
// The kind a gate reports when it lets the user through to the view it guards.
const QString child = QStringLiteral("child");
// Local time without a zone mark, for example 2024-05-01T09:30:00.000, unlike the UTC text used in
// the case with the fake clock.
QString localIso(const QDateTime &t) { return t.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")); }
QWidget *homeLabel(const QString &) { return new QLabel(QStringLiteral("home")); }
}  // namespace

// Each case builds its own GateFixture, so no document or PIN count carries over. Gates made on
// the stack are declared after the fixture and so are destroyed before it.
class AccountGatesTest : public QObject {
  Q_OBJECT
 private slots:
  void statusGateDecidesOnEachSnapshot_data() {
    QTest::addColumn<kit::Map>("fields");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("text");
    const QDateTime future = QDateTime::currentDateTime().addDays(3);
    // Day, month and year without leading zeros: 5 March 2025 reads 5/3/2025.
    const QString futureDate = QStringLiteral("%1/%2/%3").arg(future.date().day()).arg(future.date().month()).arg(future.date().year());
    QTest::newRow("no status") << kit::Map{} << child << QString();
    // The status is matched by exact case, so "Suspended" does not restrict the account.
    QTest::newRow("capital S") << fieldsOf({{"accountStatus", "Suspended"}}) << child << QString();
    // The end lies 3600 seconds back, so the suspension is already over at the first snapshot.
    QTest::newRow("lapsed") << fieldsOf({{"accountStatus", "suspended"},
                                         {"accountStatusUntil", localIso(QDateTime::currentDateTime().addSecs(-3600))}})
                            << child << QString();
    QTest::newRow("until future") << fieldsOf({{"accountStatus", "suspended"}, {"accountStatusUntil", localIso(future)}})
                                  << QStringLiteral("suspended") << futureDate;
    // "soon" is not a date. The suspension still holds and counts as one without an end, instead
    // of lapsing.
    QTest::newRow("no end") << fieldsOf({{"accountStatus", "suspended"}, {"accountStatusUntil", "soon"}})
                            << QStringLiteral("suspended") << QStringLiteral("until it is lifted");
    // The end date is given here so that the test can check that a ban does not show it.
    QTest::newRow("banned with end") << fieldsOf({{"accountStatus", "banned"}, {"accountStatusUntil", localIso(future)},
                                                  {"accountStatusReason", "Spam"}})
                                     << QStringLiteral("banned") << QStringLiteral("Reason: Spam");
  }
  void statusGateDecidesOnEachSnapshot() {
    QFETCH(kit::Map, fields);
    QFETCH(QString, kind);
    QFETCH(QString, text);
    GateFixture f;
    f.writeUser(fields);
    auto *gate = f.open<AccountStatusGate>([&f] { return new AccountStatusGate(f.uid, homeLabel); });
    TRY_COMPARE(gate->shownKind(), kind);
    // Rows that expect the child have no text, and the gate's own screen is not looked at for
    // them.
    if (!text.isEmpty()) QVERIFY(anyLabelTexts(gate->ownScreen()).join('|').contains(text));
    // The date is the text that would bring a slash, so its absence shows that the ban names no
    // end.
    if (kind == QLatin1String("banned")) QVERIFY(!anyLabelTexts(gate->ownScreen()).join('|').contains(QStringLiteral("/")));
    // The suspended rows carry no accountStatusReason, and then the label must be absent, not just
    // empty.
    if (kind == QLatin1String("suspended")) QVERIFY(!gate->ownScreen()->findChild<QLabel *>(QStringLiteral("reason")));
    // Lifting it elsewhere opens the home without a restart.
    f.writeUser(fieldsOf({{"accountStatus", "active"}}));
    // The write replaced the whole document, so an end date or reason from the row is gone too.
    TRY_COMPARE(gate->shownKind(), child);
  }

  // The end of a suspension opens the app by itself, with no new snapshot to tell it.
  void aSuspensionEndsOnItsOwn() {
    // Declared before the fixture so that the fake time is in place when the fixture starts and is
    // still there when it is torn down.
    kit::FakeClock clock;
    GateFixture f;
    f.writeUser(fieldsOf({{"accountStatus", "suspended"}, {"accountStatusReason", "Spam"},
                          {"accountStatusUntil", kit::isoUtc(kit::Clock::nowUtc().addSecs(2 * 3600))}}));
    auto *gate = f.open<AccountStatusGate>([&f] { return new AccountStatusGate(f.uid, homeLabel); });
    TRY_COMPARE(gate->shownKind(), QStringLiteral("suspended"));
    // The end is 120 minutes away. At 119 the gate must still hold; the next step brings the time
    // to 120 minutes and 1 second, just past it.
    clock.advance(std::chrono::minutes(119));
    QCOMPARE(gate->shownKind(), QStringLiteral("suspended"));
    clock.advance(std::chrono::minutes(1) + std::chrono::seconds(1));
    TRY_COMPARE(gate->shownKind(), child);
  }

  // A page the home opened (a chat, say) closes with the home: the restricted screen is what shows.
  void aSuspensionClosesThePagesOverTheHome() {
    GateFixture f;
    auto *gate = f.open<AccountStatusGate>([&f] { return new AccountStatusGate(f.uid, homeLabel); });
    TRY_COMPARE(gate->shownKind(), child);
    // A QPointer, because the label may be deleted when its page is closed; it then reads as null
    // instead of dangling.
    QPointer<QWidget> chat;
    talvik::test::pushPage(*f.nav, [&chat] { return chat = new QLabel(QStringLiteral("a chat")); });
    TRY_VERIFY(chat && chat->isVisible());
    f.writeUser(fieldsOf({{"accountStatus", "suspended"}, {"accountStatusReason", "Spam"}}));
    TRY_COMPARE(gate->shownKind(), QStringLiteral("suspended"));
    TRY_VERIFY(gate->isVisible());
    // The gate's own route being current shows that the chat was taken off the stack, not merely
    // covered.
    QCOMPARE(f.nav->current(), kit::Route::of(gate));
  }

  void unreadableDocumentShowsErrorWithRetry() {
    GateFixture f;
    f.writeUser(fieldsOf({{"signupCompletedAt", "2024-01-01"}}));
    f.bed.signOut();  // the rules refuse the read
    auto *status = f.open<AccountStatusGate>([&f] { return new AccountStatusGate(f.uid, homeLabel); });
    TRY_COMPARE(status->shownKind(), QStringLiteral("error"));
    // An unreadable status must not let the guarded view be built.
    QVERIFY(!status->child());
    f.bed.signInAs(QStringLiteral("ada"));
    // Looked up after signing in again: the error screen is still up, and pressing the button
    // makes the same gate read once more.
    QPushButton *retry = anyButtonWithText(status->ownScreen(), QStringLiteral("Try again"));
    QVERIFY(retry);
    retry->click();
    TRY_COMPARE(status->shownKind(), child);
  }

  void unreadableDocumentKeepsEveryGateClosed() {
    GateFixture f;
    f.bed.signOut();
    auto *onboarding = f.open<OnboardingCompletionGate>([&f] { return new OnboardingCompletionGate(f.uid, homeLabel); });
    TRY_COMPARE(onboarding->shownKind(), QStringLiteral("error"));
    TwoStepGate twoStep(f.uid, homeLabel);
    TRY_COMPARE(twoStep.shownKind(), QStringLiteral("error"));
    // The lock gate takes a finished widget where the others take a builder, since it hides a home
    // that already exists.
    AppLockGate lock(f.uid, new QLabel);
    TRY_COMPARE(lock.shownKind(), QStringLiteral("error"));
  }

  // Walks one open gate through the sign-up: a missing or empty usernameLower asks for the name, a
  // name without signupCompletedAt asks for the profile, and both together open the child.
  void onboardingGateFollowsTheSignUp() {
    GateFixture f;
    // No document confirmed by the server: the first step.
    auto *gate = f.open<OnboardingCompletionGate>([&f] { return new OnboardingCompletionGate(f.uid, homeLabel); });
    TRY_COMPARE(gate->shownKind(), QStringLiteral("chooseUsername"));
    f.writeUser(fieldsOf({{"usernameLower", ""}}));
    TRY_COMPARE(gate->shownKind(), QStringLiteral("chooseUsername"));
    f.writeUser(fieldsOf({{"usernameLower", "ada.obi"}}));
    TRY_COMPARE(gate->shownKind(), QStringLiteral("completeProfile"));
    f.writeUser(fieldsOf({{"usernameLower", "ada.obi"}, {"signupCompletedAt", "2024-05-01T10:00:00Z"}}));
    TRY_COMPARE(gate->shownKind(), child);
    // The test never writes this field, so it must come from the gate itself once the child is
    // shown.
    TRY_VERIFY(f.readUser().contains(QStringLiteral("welcomePackSeenAt")));
    const QString stamp = f.readUser().value(QStringLiteral("welcomePackSeenAt")).asString();
    // The stamp is not marked as UTC, unlike the signupCompletedAt value above.
    QVERIFY(!stamp.endsWith(QLatin1Char('Z')));
    talvik::test::runQueuedWork();
    QCOMPARE(f.readUser().value(QStringLiteral("welcomePackSeenAt")).asString(), stamp);  // written once
  }

  void onboardingGateTakesNoDetourOnCachedData() {
    GateFixture f;
    // There is no usernameLower, so the same document confirmed by the server would lead to the
    // name step.
    f.writeUser(fieldsOf({{"displayName", "Ada"}}));
    // Awaited before the gate is made, so its first snapshot cannot come from the server. The gate
    // lets the user in for now and decides again when the network returns.
    kit::test::await(f.bed.firestore().disableNetwork());
    OnboardingCompletionGate gate(f.uid, homeLabel);
    TRY_COMPARE(gate.shownKind(), child);
    kit::test::await(f.bed.firestore().enableNetwork());
    TRY_COMPARE(gate.shownKind(), QStringLiteral("chooseUsername"));
  }

  // Covers the whole prompt on one gate: two wrong PINs, a malformed one, the trip to the reset
  // page, the right PIN, and the switch going off and on.
  void twoStepGateAsksOncePerLife() {
    GateFixture f;
    f.writeUser(fieldsOf({{"twoStepPinEnabled", "true"}}));
    auto *gate = f.open<TwoStepGate>([&f] { return new TwoStepGate(f.uid, homeLabel); });
    TRY_COMPARE(gate->shownKind(), child);  // the text "true" is not the switch
    f.writeUser(fieldsOf({{"twoStepPinEnabled", true}}));
    TRY_COMPARE(gate->shownKind(), QStringLiteral("verify"));
    // The field and the reset button are fetched once and used to the end of the prompt, so the
    // gate must keep the same screen between attempts.
    auto *field = gate->ownScreen()->findChild<QLineEdit *>(QStringLiteral("pinField"));
    QPushButton *forgot = anyButtonWithText(gate->ownScreen(), TwoStepGate::forgotLabel);
    QVERIFY(field && forgot);

    field->setText(QStringLiteral("1111"));
    anyButtonWithText(gate->ownScreen(), QStringLiteral("Continue"))->click();
    TRY_VERIFY(f.snackText().contains(QStringLiteral("Incorrect Payment PIN.")));
    QVERIFY(!f.snackText().contains(QStringLiteral("Forgot it?")));
    QVERIFY(forgot->isHidden());
    // The button is disabled while a PIN is being checked, and click() on a disabled button does
    // nothing, so each new attempt waits for it.
    TRY_VERIFY(anyButtonWithText(gate->ownScreen(), QStringLiteral("Continue"))->isEnabled());
    // Cleared so that the next check cannot match the message of the attempt before.
    f.clearSnacks();
    // The field still holds 1111, so this sends it again as the second wrong attempt. The hint and
    // the reset button appear from the second one on.
    anyButtonWithText(gate->ownScreen(), QStringLiteral("Continue"))->click();
    TRY_VERIFY(f.snackText().contains(QStringLiteral("Forgot it? Tap \"Forgot your PIN? Reset it\".")));
    QVERIFY(!forgot->isHidden());
    QCOMPARE(gate->wrongAttempts(), 2);

    // A malformed PIN is not a wrong attempt, here or on the server.
    f.clearSnacks();
    // The starting value for the malformed PIN: the server has counted the two attempts with 1111
    // and must still say 2 after "12".
    QCOMPARE(f.pinRecord().value("wrongAttempts").asInt(), 2);
    field->setText(QStringLiteral("12"));
    TRY_VERIFY(anyButtonWithText(gate->ownScreen(), QStringLiteral("Continue"))->isEnabled());
    anyButtonWithText(gate->ownScreen(), QStringLiteral("Continue"))->click();
    TRY_VERIFY(f.snackText().contains(QStringLiteral("Could not verify.")));
    QCOMPARE(f.pinRecord().value("wrongAttempts").asInt(), 2);
    QCOMPARE(gate->wrongAttempts(), 2);

    // Returning from the reset page hides the button again.
    forgot->click();
    TRY_VERIFY(f.nav->current()->widget()->objectName() == QStringLiteral("PaymentPinScreen"));
    f.nav->pop();
    // Coming back also sets the gate's own count to 0, so the hint has to be earned again.
    TRY_COMPARE(gate->wrongAttempts(), 0);
    QVERIFY(forgot->isHidden());

    field->setText(f.rightPin);
    TRY_VERIFY(anyButtonWithText(gate->ownScreen(), QStringLiteral("Continue"))->isEnabled());
    // Return in the field submits just as the button does.
    QTest::keyClick(field, Qt::Key_Return);
    TRY_COMPARE(gate->shownKind(), child);
    // Switched off and on again in the same run: no new prompt.
    f.writeUser(fieldsOf({{"twoStepPinEnabled", false}}));
    f.writeUser(fieldsOf({{"twoStepPinEnabled", true}}));
    // Lets the gate handle both writes first; otherwise the comparison could pass before a new
    // prompt had time to appear.
    talvik::test::runQueuedWork();
    QCOMPARE(gate->shownKind(), child);
  }

  void appLockGateLocksAndUnlocks() {
    GateFixture f;
    auto unlockFake = std::make_shared<kit::fakes::FakeDeviceUnlock>();
    // The device refuses at first, so the automatic prompt fails and the lock stays up for the PIN
    // part below.
    unlockFake->accept = false;
    f.bed.platform().deviceUnlock = unlockFake;
    f.writeUser(fieldsOf({{"appLockEnabled", true}, {"appLockBiometricEnabled", true}}));
    auto *gate = f.open<AppLockGate>([&f] { return new AppLockGate(f.uid, new QLabel(QStringLiteral("home"))); });
    TRY_VERIFY(gate->lockedScreen());
    QVERIFY(!gate->child()->isVisible());
    TRY_COMPARE(unlockFake->reasons.size(), 1);  // the automatic prompt, once, silently
    QVERIFY(f.snackText().isEmpty());
    QWidget *locked = gate->lockedScreen();
    TRY_VERIFY(anyButtonWithText(locked, QStringLiteral("Use device unlock"))->isVisible());

    // A page opened above the home is covered too.
    auto above = f.nav->push(std::make_unique<kit::PageRoute>([] { return new QLabel(QStringLiteral("chat")); }));
    TRY_VERIFY(gate->lockedScreen() && gate->lockedScreen()->isVisible());

    auto *field = gate->lockedScreen()->findChild<QLineEdit *>(QStringLiteral("pinField"));
    field->setText(QStringLiteral("0000"));
    anyButtonWithText(gate->lockedScreen(), QStringLiteral("Unlock"))->click();
    TRY_VERIFY(f.snackText().contains(QStringLiteral("Incorrect PIN.")));
    f.clearSnacks();
    // The field still holds 0000, but the server's lock-out now answers first, with a message of
    // its own. It lasts 60 seconds, so it is lifted by hand before the right PIN is tried.
    f.lockPin(true);
    TRY_VERIFY(anyButtonWithText(gate->lockedScreen(), QStringLiteral("Unlock"))->isEnabled());
    anyButtonWithText(gate->lockedScreen(), QStringLiteral("Unlock"))->click();
    TRY_VERIFY(f.snackText().contains(QStringLiteral("Too many wrong PIN attempts. Try again shortly.")));
    f.lockPin(false);
    field->setText(f.rightPin);
    TRY_VERIFY(anyButtonWithText(gate->lockedScreen(), QStringLiteral("Unlock"))->isEnabled());
    anyButtonWithText(gate->lockedScreen(), QStringLiteral("Unlock"))->click();
    TRY_VERIFY(gate->isUnlocked());
    TRY_VERIFY(!gate->lockedScreen());

    // Losing focus locks again without a prompt; being hidden locks and prompts once more.
    gate->handleApplicationState(Qt::ApplicationInactive);
    QVERIFY(gate->lockedScreen());
    // Gives an unwanted prompt the chance to show up before the count is checked to be still 1.
    talvik::test::runQueuedWork();
    QCOMPARE(unlockFake->reasons.size(), 1);
    gate->handleApplicationState(Qt::ApplicationHidden);
    // Accepting from here on, the second prompt unlocks without a PIN, and the count going from 1
    // to 2 shows that it was asked just once.
    unlockFake->accept = true;
    TRY_VERIFY(gate->isUnlocked());
    QCOMPARE(unlockFake->reasons.size(), 2);
  }

  void appLockGateLeavesOwnCallAndFollowsTheSwitch() {
    GateFixture f;
    f.writeUser(fieldsOf({{"appLockEnabled", false}}));
    // Made without a navigator: this case needs only the kind and the locked screen.
    AppLockGate gate(f.uid, new QLabel);
    TRY_COMPARE(gate.shownKind(), child);
    gate.handleApplicationState(Qt::ApplicationHidden);
    QCOMPARE(gate.shownKind(), child);  // lock off: lifecycle changes do nothing
    f.writeUser(fieldsOf({{"appLockEnabled", true}, {"appLockBiometricEnabled", true}}));
    TRY_COMPARE(gate.shownKind(), QStringLiteral("locked"));
    // Device unlock on but not supported: the subtitle still offers it, no button.
    QVERIFY(anyLabelTexts(gate.lockedScreen()).contains(QStringLiteral("Use device unlock or enter your payment PIN to continue.")));
    // Queued work runs first so that the answer about device support is in. The button has to
    // exist and stay hidden, since the line below uses it without a null check.
    talvik::test::runQueuedWork();
    QVERIFY(!anyButtonWithText(gate.lockedScreen(), QStringLiteral("Use device unlock"))->isVisible());
    // Switched off from another device while locked.
    f.writeUser(fieldsOf({{"appLockEnabled", false}}));
    TRY_COMPARE(gate.shownKind(), child);
  }

  // Pairs error texts with the sentence shown to the user. The last row, "boom", is not recognised
  // and gives an empty reason, so raw error text is not passed on.
  void biometricReasons_data() {
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("reason");
    QTest::newRow("locked out") << "LockedOut" << "Face or fingerprint unlock is locked for now. Enter your PIN.";
    QTest::newRow("enrolled") << "NotEnrolled" << "No face or fingerprint is set up on this phone. Enter your PIN.";
    QTest::newRow("available") << "session activation failed" << "Face or fingerprint unlock is not available right now. Enter your PIN.";
    QTest::newRow("progress") << "auth_in_progress" << "Another unlock prompt is still open. Finish it, or enter your PIN.";
    QTest::newRow("other") << "boom" << "";
  }
  void biometricReasons() {
    QFETCH(QString, error);
    QFETCH(QString, reason);
    // A static function of the text alone, so this case needs neither a fixture nor a gate.
    QCOMPARE(AppLockGate::biometricReason(error), reason);
  }
};

TALVIK_TEST(AccountGatesTest)
#include "tst_account_gates.moc"
