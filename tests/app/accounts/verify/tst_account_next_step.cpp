/*
 * Checks which account step is offered next, the card that offers it, the check that asks for a
 * verified account, and the bars that count the sign-up steps. The step choice is a plain function
 * run over a table. The card and the verified-account check run on a navigator over a local test
 * cloud: a test writes profile documents, then reads what the widget or the waiting coroutine
 * settled on. Each of their tests builds the cloud first, signs in, then pushes a page, because
 * the code under test takes its parent or caller from the navigator's current page.
 */
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "app/people/user_model.h"
#include "app/accounts/signin/choose_username_screen.h"
#include "app/accounts/signin/complete_profile_screen.h"
#include "app/wallet/funding/add_money_screen.h"
#include "app/accounts/signin/otp_verify_screen.h"
#include "support/app_screen.h"
#include "app/wallet/wallet_screen.h"
#include "app/wallet/require_verified_account.h"
#include "app/accounts/verification/account_next_step_card.h"
#include "app/accounts/signin/signup_step_indicator.h"
#include "kit/ui/dialogs.h"
#include "kit/ui/motion.h"
#include "kit/ui/theme.h"
#include "support/test_main.h"
#include "support/wait.h"
#include "verify_fixture.h"

using namespace std::chrono_literals;
using Step = std::optional<AccountNextStep>;
// addColumn and QFETCH move values through Qt's meta type system, so the optional is declared to
// it. An empty Step is a real expected value here: there is nothing left to offer.
Q_DECLARE_METATYPE(Step)

class AccountNextStepForTest : public QObject {
  Q_OBJECT
 private slots:
  // Each row changes a few inputs at a time, so together the rows show which input outranks which:
  // the account number first, then money, then the e-mail address and whether it is verified.
  void table_data() {
    QTest::addColumn<QString>("email");
    QTest::addColumn<bool>("emailVerified");
    QTest::addColumn<bool>("hasAccountNumber");
    QTest::addColumn<bool>("hasMoney");
    QTest::addColumn<bool>("isPhoneAccount");
    QTest::addColumn<QString>("verifiedAddress");
    QTest::addColumn<Step>("step");
    const QString synthetic = syntheticPhoneEmail("+2348012345678");
    // With a number and money nothing else is asked for, even though the e-mail here is empty and
    // unverified.
    QTest::newRow("number and money") << "" << false << true << true << false << "" << Step();
    QTest::newRow("number, no money") << "a@b.com" << true << true << false << false << "" << Step(AccountNextStep::addMoney);
    // Two spaces count as no address, and the verified flag does not make up for it.
    QTest::newRow("no e-mail") << "  " << true << false << false << false << "" << Step(AccountNextStep::addEmail);
    // The made-up address of a phone account never counts as an e-mail. It is recognised in upper
    // case too, and stays refused although the flag is true and the verified address is the same
    // one.
    QTest::newRow("synthetic address on file")
        << synthetic.toUpper() << true << false << false << true << synthetic << Step(AccountNextStep::addEmail);
    QTest::newRow("unverified") << "a@b.com" << false << false << false << false << "" << Step(AccountNextStep::verifyEmail);
    QTest::newRow("verified") << "a@b.com" << true << false << false << false << "" << Step(AccountNextStep::getNumber);
    QTest::newRow("phone account, address changed after verifying")
        << "new@b.com" << true << false << false << true << "old@b.com" << Step(AccountNextStep::verifyEmail);
    // The reverse case: the flag is false, but the two addresses are equal once spaces and letter
    // case are ignored, and that is what counts for a phone account.
    QTest::newRow("phone account, this address verified")
        << " New@B.com " << false << false << false << true << "new@b.com " << Step(AccountNextStep::getNumber);
  }
  void table() {
    QFETCH(QString, email);
    QFETCH(bool, emailVerified);
    QFETCH(bool, hasAccountNumber);
    QFETCH(bool, hasMoney);
    QFETCH(bool, isPhoneAccount);
    QFETCH(QString, verifiedAddress);
    QFETCH(Step, step);
    QCOMPARE(accountNextStepFor(email, emailVerified, hasAccountNumber, hasMoney, isPhoneAccount, verifiedAddress), step);
  }
};

// The card's tests write a profile, load a card against it and compare the step. Most build a new
// card for each check; the live and button tests keep one card and watch it change.
class AccountNextStepCardTest : public QObject {
  Q_OBJECT

  std::unique_ptr<verifytest::VerifyBed> bed;
  std::unique_ptr<kit::Navigator> nav;
  QString uid;

  // A fresh card on the navigator's page, loaded.
  AccountNextStepCard *card() {
    // The page is the parent, so a card that a test does not delete goes away with the page.
    auto *c = new AccountNextStepCard(nav->current()->widget());
    // A load that never ends is only warned about, since this helper returns a card and not a
    // result. The caller's next comparison is what fails.
    if (!talvik::test::waitUntil([c] { return !c->isLoading(); })) qWarning("the card did not finish loading");
    return c;
  }
  // A hidden card counts as no step, whatever step it still holds. isVisibleTo asks about the
  // card's own state relative to its page, so the answer does not depend on the window being
  // exposed. The card is deleted so that the next call loads from scratch.
  Step stepOf() {
    auto *c = card();
    const Step s = c->isVisibleTo(c->parentWidget()) ? c->shownStep() : Step();
    delete c;
    return s;
  }

 private slots:
  void initTestCase() { kit::Motion::setEnabled(false); }
  void init() {
    bed = std::make_unique<verifytest::VerifyBed>(true);
    uid = bed->cloud.signInAs("ada");
    nav = std::make_unique<kit::Navigator>();
    nav->resize(480, 800);
    nav->show();
    nav->push(std::make_unique<kit::PageRoute>([] { return new QWidget; }));
  }
  // The navigator goes first, so that pages and cards are destroyed while the cloud they use still
  // exists.
  void cleanup() {
    nav.reset();
    bed.reset();
  }

  // Having money is judged by an incoming transaction, not by the balance: the wallet stays at 0
  // throughout, a debit changes nothing, and the first credit ends the steps.
  void moneyDecidesOnceThereIsANumber() {
    // The account number is stored as a number here and still counts as one, just as the text form
    // does in the button test.
    bed->write("users/" + uid, {{"email", "ada@mail.com"}, {"emailVerified", true},
                                {"flutterwavePsaAccount", kit::Map{{"accountNumber", 1234567890}}}});
    bed->write("wallets/" + uid, {{"balanceKobo", 0}});
    QCOMPARE(stepOf(), Step(AccountNextStep::addMoney));
    bed->write("walletTransactions/t1", {{"uid", uid}, {"direction", "debit"}});
    QCOMPARE(stepOf(), Step(AccountNextStep::addMoney));
    bed->write("walletTransactions/t2", {{"uid", uid}, {"direction", "credit"}});
    QCOMPARE(stepOf(), Step());
    // An empty account number is the same as none, so the choice falls back to the e-mail even
    // though the credit is still there. The write leaves out emailVerified, which makes the
    // address unverified again.
    bed->write("users/" + uid, {{"email", "ada@mail.com"}, {"flutterwavePsaAccount", kit::Map{{"accountNumber", ""}}}});
    QCOMPARE(stepOf(), Step(AccountNextStep::verifyEmail));
  }

  void closingPutsTheStepAsideForThreeDays() {
    bed->write("users/" + uid, {{"email", "ada@mail.com"}});
    auto *c = card();
    QCOMPARE(c->shownStep(), Step(AccountNextStep::verifyEmail));
    QVERIFY(c->isVisibleTo(c->parentWidget()));
    auto *close = c->findChild<QPushButton *>("stepClose");
    QCOMPARE(close->toolTip(), QStringLiteral("Not now"));
    QTest::mouseClick(close, Qt::LeftButton);
    QVERIFY(!c->isVisibleTo(c->parentWidget()));
    // The key names both the step and the user, so closing one step hides neither the other steps
    // nor the same step for somebody else. The value is the moment of closing.
    QCOMPARE(kit::Preferences::instance().getInt("nextStepClosed_verifyEmail_" + uid), kit::Clock::nowMs());
    delete c;

    QCOMPARE(stepOf(), Step());
    // One millisecond before the limit the step is still put aside; at exactly putAsideMs after
    // closing it is back.
    bed->cloud.clock()->advance(std::chrono::milliseconds(AccountNextStepCard::putAsideMs - 1));
    QCOMPARE(stepOf(), Step());
    bed->cloud.clock()->advance(1ms);
    QCOMPARE(stepOf(), Step(AccountNextStep::verifyEmail));
  }

  void anotherStepIsNotPutAside() {
    bed->write("users/" + uid, {{"email", "ada@mail.com"}});
    auto *c = card();
    QTest::mouseClick(c->findChild<QPushButton *>("stepClose"), Qt::LeftButton);
    delete c;
    // Verifying the address moves the account on to getNumber, which has a key of its own and so
    // shows at once.
    bed->write("users/" + uid, {{"email", "ada@mail.com"}, {"emailVerified", true}});
    QCOMPARE(stepOf(), Step(AccountNextStep::getNumber));
  }

  void signInAddressOfAPhoneAccountNeedsTheVerifiedAddress() {
    bed->cloud.signOut();
    cloud::local::NewUser u;
    u.email = syntheticPhoneEmail("+2348012345678");
    u.password = "phone-pass-123";
    // From here uid is the new phone account, so the writes below reach the profile of the user
    // who is signed in.
    uid = bed->cloud.cloud().accounts().createUser(cloud::local::Accounts::newUid(), u).uid;
    kit::test::await(bed->cloud.auth().signInWithEmailAndPassword(u.email, u.password));
    bed->write("users/" + uid, {{"email", "new@mail.com"}, {"emailVerified", true}, {"emailVerifiedAddress", "old@mail.com"}});
    QCOMPARE(stepOf(), Step(AccountNextStep::verifyEmail));
    // Here the profile holds the sign-in address itself. That is not an e-mail to verify, so the
    // step is to add one.
    bed->write("users/" + uid, {{"email", u.email}});
    QCOMPARE(stepOf(), Step(AccountNextStep::addEmail));
  }

  void buttonOpensTheStepsPageAndReloadsAfter() {
    bed->write("users/" + uid, {{"email", "ada@mail.com"}, {"emailVerified", true}});
    auto *c = card();
    QCOMPARE(c->findChild<QLabel *>("stepTitle")->text(), QStringLiteral("Your account number is ready to set up"));
    QTest::mouseClick(c->findChild<QPushButton *>("stepAction"), Qt::LeftButton);
    TRY_VERIFY(qobject_cast<WalletScreen *>(nav->current()->widget()));
    bed->write("users/" + uid, {{"email", "ada@mail.com"}, {"emailVerified", true},
                                {"flutterwavePsaAccount", kit::Map{{"accountNumber", "0123456789"}}}});
    // The spy is attached before the pop, so a reload that follows at once is not missed.
    QSignalSpy reloaded(c, &AccountNextStepCard::loaded);
    nav->pop();
    QVERIFY(reloaded.wait(talvik::test::patienceMs));
    // The number now exists and no credit does, so the same card has moved from getNumber to
    // addMoney, and its button leads to another screen.
    QCOMPARE(c->shownStep(), Step(AccountNextStep::addMoney));
    QCOMPARE(c->findChild<QPushButton *>("stepAction")->text(), QStringLiteral("Add money"));
    QTest::mouseClick(c->findChild<QPushButton *>("stepAction"), Qt::LeftButton);
    TRY_VERIFY(qobject_cast<AddMoneyScreen *>(nav->current()->widget()));
  }

  // Verified anywhere (the settings, the add-money sheet), the card moves on by itself: it reads the
  // profile the server marks, as those screens do.
  void followsTheVerificationLive() {
    bed->write("users/" + uid, {{"email", "ada@mail.com"}});
    auto *c = card();
    QCOMPARE(c->shownStep(), Step(AccountNextStep::verifyEmail));
    // No new card is made: the one already on the page has to notice the write, hence the waiting
    // check. The verified address differs from the profile's only in its capital letter and is
    // still accepted.
    bed->write("users/" + uid, {{"email", "ada@mail.com"}, {"emailVerified", true}, {"emailVerifiedAddress", "Ada@mail.com"}});
    TRY_VERIFY(c->shownStep() == Step(AccountNextStep::getNumber));
    // A new address after the old one's verification is unverified again.
    bed->write("users/" + uid, {{"email", "new@mail.com"}, {"emailVerified", true}, {"emailVerifiedAddress", "ada@mail.com"}});
    TRY_VERIFY(c->shownStep() == Step(AccountNextStep::verifyEmail));
    delete c;
  }

  // Loading has to end without a user as well, or card() would wait in vain. The card is then
  // hidden and also holds no step.
  void signedOutCardStaysHidden() {
    bed->cloud.signOut();
    auto *c = card();
    QVERIFY(!c->isVisibleTo(c->parentWidget()));
    QVERIFY(!c->shownStep());
  }
};

// The check is a coroutine that may wait for a dialog and a code screen. ask() starts it without
// blocking, the test plays the user on the navigator, and the answer is read afterwards.
class RequireVerifiedAccountTest : public QObject {
  Q_OBJECT

  std::unique_ptr<verifytest::VerifyBed> bed;
  std::unique_ptr<kit::Navigator> nav;
  QString uid;

  // An empty answer means the check is still waiting, which a plain bool could not tell apart from
  // a refusal.
  struct Asked {
    std::optional<bool> answer;
  };
  // The lambda captures nothing and takes its values as parameters, because the lambda object is
  // gone by the end of this statement while the coroutine may still be waiting. Parameters are
  // kept in the coroutine's own frame, and the shared pointer keeps the answer alive on both
  // sides.
  std::shared_ptr<Asked> ask() {
    auto asked = std::make_shared<Asked>();
    kit::detach(
        [](QWidget *caller, std::shared_ptr<Asked> asked) -> kit::Task<void> {
          auto check = requireVerifiedAccount(caller);
          asked->answer = co_await check;
        }(nav->current()->widget(), asked),
        "test.require");
    return asked;
  }
  // Null when the page on top is not an alert dialog, so it also tells whether one is open.
  kit::AlertDialog *dialog() { return qobject_cast<kit::AlertDialog *>(nav->current()->widget()); }

 private slots:
  void initTestCase() { kit::Motion::setEnabled(false); }
  void init() {
    bed = std::make_unique<verifytest::VerifyBed>();
    uid = bed->cloud.signInAs("ada");
    nav = std::make_unique<kit::Navigator>();
    nav->resize(480, 800);
    nav->show();
    nav->push(std::make_unique<kit::PageRoute>([] { return new QWidget; }));
  }
  void cleanup() {
    nav.reset();
    bed.reset();
  }

  // Either field is enough by itself: the profile written for each row holds nothing but that one.
  void verifiedAccountsPassWithoutADialog_data() {
    QTest::addColumn<QString>("field");
    QTest::newRow("phone") << "phoneVerified";
    QTest::newRow("email") << "emailVerified";
  }
  void verifiedAccountsPassWithoutADialog() {
    QFETCH(QString, field);
    bed->write("users/" + uid, {{field, true}});
    auto asked = ask();
    TRY_VERIFY(asked->answer.has_value());
    QCOMPARE(*asked->answer, true);
    QVERIFY(!dialog());
  }

  void signedOutIsRefused() {
    bed->cloud.signOut();
    auto asked = ask();
    TRY_VERIFY(asked->answer.has_value());
    QCOMPARE(*asked->answer, false);
  }

  // An empty choice means the dialog is dismissed without a button, and an empty codeScreen means
  // that no code screen is expected.
  void unverifiedAccountIsAsked_data() {
    QTest::addColumn<QString>("choice");
    QTest::addColumn<QString>("codeScreen");
    QTest::addColumn<bool>("passes");
    QTest::newRow("not now") << "Not now" << QString() << false;
    QTest::newRow("dismissed outside") << QString() << QString() << false;
    QTest::newRow("code screen closed") << "Verify now" << "closed" << false;
    QTest::newRow("code verified") << "Verify now" << "verified" << true;
  }
  void unverifiedAccountIsAsked() {
    QFETCH(QString, choice);
    QFETCH(QString, codeScreen);
    QFETCH(bool, passes);
    bed->write("users/" + uid, {{"phoneVerified", false}, {"email", "ada@mail.com"}});
    auto asked = ask();
    TRY_VERIFY(dialog());
    QCOMPARE(dialog()->findChildren<QLabel *>().size() >= 2, true);
    QStringList texts;
    for (auto *l : dialog()->findChildren<QLabel *>()) texts << l->text();
    QVERIFY(texts.contains(verifyAccountTitle));
    QVERIFY(texts.contains(verifyAccountText));
    if (choice.isEmpty()) {
      nav->pop();  // what a tap on the barrier does
    } else {
      for (auto *b : dialog()->buttons())
        if (b->text() == choice) QTest::mouseClick(b, Qt::LeftButton);
    }
    if (!codeScreen.isEmpty()) {
      TRY_VERIFY(qobject_cast<OtpVerifyScreen *>(nav->current()->widget()));
      // The popped value is what the waiting check receives. Only true passes; closing the screen
      // gives an empty value, which counts as a refusal.
      nav->pop(codeScreen == QLatin1String("verified") ? kit::Value(true) : kit::Value());
    }
    TRY_VERIFY(asked->answer.has_value());
    QCOMPARE(*asked->answer, passes);
    QVERIFY(!qobject_cast<OtpVerifyScreen *>(nav->current()->widget()));
  }
};

class SignupStepIndicatorTest : public QObject {
  Q_OBJECT
 private slots:
  // Bars up to the current step take the primary colour and the current one is wider, 26 against
  // 14. The bar functions count from 0 while the object names count from 1, so stepBar2 is bar 1.
  void barsFollowTheStep() {
    const QColor primary = kit::theme().colors.primary;
    SignupStepIndicator second(2);
    QCOMPARE(second.text(), QStringLiteral("Step 2 of 2"));
    QCOMPARE(second.accessibleName(), QStringLiteral("Step 2 of 2"));
    QCOMPARE(second.barColour(0), primary);
    QCOMPARE(second.barColour(1), primary);
    QVERIFY(second.barWidth(1) > second.barWidth(0));
    QCOMPARE(second.findChild<QWidget *>("stepBar2")->width(), 26);

    SignupStepIndicator first(1);
    QCOMPARE(first.text(), QStringLiteral("Step 1 of 2"));
    QCOMPARE(first.barWidth(0), 26);
    QCOMPARE(first.barWidth(1), 14);
    QCOMPARE(first.barColour(1), kit::theme().colors.outlineVariant);
  }

  void signUpScreensShowTheirStep() {
    // Collects the texts of all indicators rather than looking for one, so a screen that showed
    // two would fail as well.
    auto stepsOf = [](QWidget &screen) {
      QStringList texts;
      for (auto *indicator : screen.findChildren<SignupStepIndicator *>()) texts << indicator->text();
      return texts;
    };
    ChooseUsernameScreen firstTime(false, {}, ChooseUsernameScreen::Backend{});
    QCOMPARE(stepsOf(firstTime), QStringList{"Step 1 of 2"});
    // Changing an existing username is not part of signing up, so that mode has no indicator.
    ChooseUsernameScreen change(true, QStringLiteral("ada"), ChooseUsernameScreen::Backend{});
    QCOMPARE(stepsOf(change), QStringList{});
    CompleteProfileScreen profile(CompleteProfileScreen::Backend{});
    QCOMPARE(stepsOf(profile), QStringList{"Step 2 of 2"});
  }
};

// The classes carry Q_OBJECT in a source file, so the generated moc code is included here, after
// all of them are defined.
TALVIK_TEST(AccountNextStepForTest)
TALVIK_TEST(AccountNextStepCardTest)
TALVIK_TEST(RequireVerifiedAccountTest)
TALVIK_TEST(SignupStepIndicatorTest)
#include "tst_account_next_step.moc"
