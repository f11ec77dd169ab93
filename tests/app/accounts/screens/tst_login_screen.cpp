/*
 * Takes LoginScreen through sign-in, sign-up, quick sign-in and password reset, and
 * OnboardingScreen through its intro, with one fake behind them all. FakeAccounts keeps two
 * records: calls for what the backend was asked to do, and steps for the funnel hooks the screens
 * fire. Tests set the fake's fields before opening a screen, because the screen asks about the
 * vault and saved sign-in on its own. Answers that may arrive later, such as those, dialogs and
 * pushed pages, are polled with TRY_VERIFY, while sign-in results are read straight after the
 * click.
 */
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include "app/accounts/signin/login_screen.h"
#include "app/accounts/signin/onboarding_screen.h"
#include "app/accounts/signin/password_reset_verify_screen.h"
#include "kit/clock.h"
#include "kit/errors.h"
#include "kit/ui/motion.h"
#include "support/app_screen.h"
#include "support/test_main.h"
#include "support/wait.h"

using namespace std::chrono_literals;
using talvik::test::buttonWithText;
using talvik::test::snackText;
using talvik::test::visibleButton;

namespace {

// Everything the login screen reaches, recording what it was asked.
struct FakeAccounts {
  QStringList calls;
  QStringList steps;
  // Affects signIn only, which records the call before throwing; signUp has no way to be refused
  // here.
  QString signInRefusal;
  bool vault = false;
  // Changes during a test: saveSignIn fills it and forgetSignIn clears it, so later reads see the
  // new state.
  std::optional<QString> savedId;
  // The identifier and secret that a quick sign-in gets back; empty means the unlock produced
  // nothing.
  std::optional<std::pair<QString, QString>> unlocked;
  bool resetWillSucceed = true;

  LoginScreen::Backend backend() {
    // Starts from the standard backend and replaces functions one by one, so a function not
    // assigned below keeps its standard behaviour. A new backend function that tests can reach
    // needs a replacement here.
    LoginScreen::Backend b = LoginScreen::standardBackend();
    b.signIn = [this](QString id, QString pw) -> kit::Task<void> {
      calls << QStringLiteral("signIn %1 %2").arg(id, pw);
      if (!signInRefusal.isEmpty()) throw kit::UserError(signInRefusal);
      co_return;
    };
    b.signUp = [this](QString id, QString pw) -> kit::Task<void> {
      calls << QStringLiteral("signUp %1 %2").arg(id, pw);
      co_return;
    };
    b.signInWithGoogle = [this]() -> kit::Task<void> {
      calls << QStringLiteral("google");
      co_return;
    };
    b.vaultAvailable = [this]() -> kit::Task<bool> { co_return vault; };
    b.vaultLabel = [] { return QStringLiteral("Windows Hello"); };
    b.savedIdentifier = [this]() -> kit::Task<std::optional<QString>> { co_return savedId; };
    b.saveSignIn = [this](QString id, QString secret) -> kit::Task<void> {
      calls << QStringLiteral("save %1 %2").arg(id, secret);
      savedId = id;
      co_return;
    };
    b.unlockSignIn = [this]() -> kit::Task<std::optional<std::pair<QString, QString>>> { co_return unlocked; };
    b.forgetSignIn = [this]() -> kit::Task<void> {
      calls << QStringLiteral("forget");
      savedId.reset();
      co_return;
    };
    b.sendResetCode = [this](QString id) -> kit::Task<PasswordResetVerifyScreen::SendResult> {
      calls << QStringLiteral("sendReset ") + id;
      co_return PasswordResetVerifyScreen::SendResult{QStringLiteral("sms"), QStringLiteral("+234 *** 678"), false, {}};
    };
    // Ignores all three arguments, so the code and password typed in a test do not decide the
    // outcome; the flag does.
    b.resetBackend.verifyAndReset = [this](QString, QString, QString) -> kit::Task<void> {
      if (!resetWillSucceed) throw kit::UserError(QStringLiteral("That code has expired."));
      co_return;
    };
    // Builds a hook that appends a fixed name. Holding the bare pointer is enough because the
    // names passed are string literals, which last for the whole program.
    auto step = [this](const char *name) { return [this, name] { steps << QLatin1String(name); }; };
    b.funnel.opened = step("opened");
    b.funnel.signInForm = step("form_signin");
    b.funnel.signUpForm = step("form_signup");
    b.funnel.tryGoogle = step("try_google");
    b.funnel.introSeen = step("intro_seen");
    b.funnel.introDone = step("intro_done");
    b.funnel.introSkipped = step("intro_skipped");
    // The parentheses are needed: << binds more tightly than ?:, so without them the bool itself
    // would be streamed.
    b.funnel.tryPassword = [this](bool signUp) { steps << (signUp ? "try_password_signup" : "try_password_signin"); };
    // Notes only that a failure was reported; the exception is not looked at.
    b.funnel.failed = [this](std::exception_ptr) { steps << QStringLiteral("failed"); };
    return b;
  }
};

}  // namespace

class LoginScreenTest : public QObject {
  Q_OBJECT

  std::unique_ptr<kit::FakeClock> clock;
  std::unique_ptr<kit::Navigator> nav;
  FakeAccounts fake;
  std::shared_ptr<talvik::test::PushedPage> page;

  LoginScreen *open(bool signUp = false) {
    // A copy goes into the builder, but its lambdas still point at fake, so changes a test makes
    // to fake after opening are seen by the screen.
    auto backend = fake.backend();
    page = talvik::test::pushPage(*nav, [backend, signUp] { return new LoginScreen(signUp, backend); });
    return qobject_cast<LoginScreen *>(page->screen.data());
  }
  QLineEdit *field(QWidget *s, const char *name) { return s->findChild<QLineEdit *>(QLatin1String(name)); }
  QLabel *label(QWidget *s, const char *name) { return s->findChild<QLabel *>(QLatin1String(name)); }
  // Types key by key and adds to what the fields already hold, so the screen sees each edit as it
  // would from a person.
  void fill(QWidget *s, const QString &id, const QString &pw) {
    QTest::keyClicks(field(s, "identifier"), id);
    QTest::keyClicks(field(s, "password"), pw);
  }
  // Searches from the navigator, since the dialog is not a child of the login screen. Null means
  // no dialog is open, which tests use to wait for it to close.
  QLineEdit *dialogField() {
    return nav->findChild<QLineEdit *>(QStringLiteral("resetIdentifier"));
  }

 private slots:
  void initTestCase() { kit::Motion::setEnabled(false); }
  void init() {
    // Made before the navigator and released after it in cleanup, so the clock is there for the
    // whole life of any page.
    clock = std::make_unique<kit::FakeClock>();
    nav = std::make_unique<kit::Navigator>();
    nav->resize(480, 900);
    nav->show();
    fake = FakeAccounts{};
  }
  void cleanup() {
    page.reset();
    nav.reset();
    clock.reset();
  }

  // An empty error column means the identifier must be accepted. "0801 234 5678" has eleven digits
  // and passes as a local number, while "0801 234 567" has ten and is refused; "123456" passes
  // although it has no country code.
  void identifierChecks_data() {
    QTest::addColumn<QString>("identifier");
    QTest::addColumn<QString>("error");
    QTest::newRow("Nigerian local form") << "0801 234 5678" << "";
    QTest::newRow("local form one digit short") << "0801 234 567" << "Use international format, for example +2348012345678.";
    QTest::newRow("international") << "+234 (801) 234-5678" << "";
    QTest::newRow("six digits pass here") << "123456" << "";
    QTest::newRow("email") << "ada@mail.com" << "";
  }
  void identifierChecks() {
    QFETCH(QString, identifier);
    QFETCH(QString, error);
    auto *s = open();
    fill(s, identifier, QStringLiteral("secret"));
    QTest::keyClick(field(s, "password"), Qt::Key_Return);
    QCOMPARE(label(s, "identifierError")->text(), error);
    // Holds in both directions: an accepted identifier must reach the backend, and a refused one
    // must not.
    QCOMPARE(fake.calls.isEmpty(), !error.isEmpty());
  }

  void bothEmptyShowBothErrorsAndContactNothing() {
    auto *s = open();
    QTest::mouseClick(visibleButton(s, QStringLiteral("primary")), Qt::LeftButton);
    QCOMPARE(label(s, "identifierError")->text(), QStringLiteral("Enter your phone number or email."));
    QCOMPARE(label(s, "passwordError")->text(), QStringLiteral("Enter your password."));
    QVERIFY(fake.calls.isEmpty());
    // Typing clears the error of the edited field only; the identifier's error has to stay.
    QTest::keyClicks(field(s, "password"), QStringLiteral("x"));
    QVERIFY(!label(s, "passwordError")->isVisibleTo(s));
    QVERIFY(label(s, "identifierError")->isVisibleTo(s));
  }

  void signInTrimsAndSavesNothingWithoutTheVault() {
    auto *s = open();
    QCOMPARE(fake.steps, (QStringList{"opened", "form_signin"}));
    // Both values carry outer spaces and both arrive trimmed, the password included: " secret " is
    // sent as "secret".
    fill(s, QStringLiteral("  ada@mail.com "), QStringLiteral(" secret "));
    QTest::mouseClick(visibleButton(s, QStringLiteral("primary")), Qt::LeftButton);
    QCOMPARE(fake.calls, QStringList{"signIn ada@mail.com secret"});
    QCOMPARE(fake.steps.last(), QStringLiteral("try_password_signin"));
    QVERIFY(visibleButton(s, QStringLiteral("primary"))->isEnabled());
  }

  void signInIsSavedOnlyWhenThePersonOptsIn() {
    fake.vault = true;
    auto *s = open();
    auto *remember = s->findChild<QCheckBox *>(QStringLiteral("remember"));
    // The vault answers through a task, so the checkbox may appear only after the screen has
    // opened.
    TRY_VERIFY(remember->isVisibleTo(s));
    QVERIFY(!remember->isChecked());
    fill(s, QStringLiteral("ada@mail.com"), QStringLiteral("secret"));
    QTest::mouseClick(visibleButton(s, QStringLiteral("primary")), Qt::LeftButton);
    // The box is unticked, so a successful sign-in alone must not store the secret.
    QCOMPARE(fake.calls, QStringList{"signIn ada@mail.com secret"});

    remember->setChecked(true);
    QTest::mouseClick(visibleButton(s, QStringLiteral("primary")), Qt::LeftButton);
    // The save comes after the second sign-in and not before it, so what is stored has already
    // been accepted.
    QCOMPARE(fake.calls, (QStringList{"signIn ada@mail.com secret", "signIn ada@mail.com secret", "save ada@mail.com secret"}));
  }

  void signUpShortPasswordIsAdvisedButSent() {
    auto *s = open(true);
    QCOMPARE(fake.steps, (QStringList{"opened", "form_signup"}));
    // Five characters, one short of the advised six. Adding "f" turns the hint, and the Backspace
    // below returns to five, so what gets sent is the short password.
    fill(s, QStringLiteral("ada@mail.com"), QStringLiteral("abcde"));
    QCOMPARE(label(s, "passwordHint")->text(), QStringLiteral("At least 6 characters"));
    QTest::keyClicks(field(s, "password"), QStringLiteral("f"));
    QCOMPARE(label(s, "passwordHint")->text(), QStringLiteral("Long enough"));
    QTest::keyClick(field(s, "password"), Qt::Key_Backspace);
    QTest::mouseClick(visibleButton(s, QStringLiteral("primary")), Qt::LeftButton);
    QCOMPARE(fake.calls, QStringList{"signUp ada@mail.com abcde"});
    QCOMPARE(fake.steps.last(), QStringLiteral("try_password_signup"));
  }

  void failedSignInReportsAndShows() {
    fake.signInRefusal = QStringLiteral("That username and password do not match.");
    auto *s = open();
    // An identifier with a leading @ passes the form check, so the failure comes from the backend
    // and is reported to the funnel.
    fill(s, QStringLiteral("@ada"), QStringLiteral("secret"));
    QTest::mouseClick(visibleButton(s, QStringLiteral("primary")), Qt::LeftButton);
    QCOMPARE(fake.steps.last(), QStringLiteral("failed"));
    QVERIFY(!snackText(*nav).isEmpty());
    QVERIFY(!fake.calls.contains(QStringLiteral("save @ada secret")));
  }

  void modeSwitchRecordsOnlyTheSignUpForm() {
    auto *s = open();
    QVERIFY(s->isLogin());
    QTest::mouseClick(visibleButton(s, QStringLiteral("modeSwitch")), Qt::LeftButton);
    QVERIFY(!s->isLogin());
    QCOMPARE(visibleButton(s, QStringLiteral("primary"))->text(), QStringLiteral("Create Account"));
    // visibleButton gives null for a hidden button, so this checks that the reset link is gone in
    // sign-up mode.
    QVERIFY(!visibleButton(s, QStringLiteral("forgot")));
    QTest::mouseClick(visibleButton(s, QStringLiteral("modeSwitch")), Qt::LeftButton);
    // Switching back to sign-in adds nothing: form_signin was recorded at opening and does not
    // appear a second time.
    QCOMPARE(fake.steps, (QStringList{"opened", "form_signin", "form_signup"}));
  }

  void googleButtonSignsIn() {
    auto *s = open();
    QTest::mouseClick(visibleButton(s, QStringLiteral("google")), Qt::LeftButton);
    QCOMPARE(fake.calls, QStringList{"google"});
    QCOMPARE(fake.steps.last(), QStringLiteral("try_google"));
  }

  void savedSignInOffersTheQuickButtonAndCanBeRemoved() {
    fake.vault = true;
    fake.savedId = QStringLiteral("ada@mail.com");
    auto *s = open();
    TRY_VERIFY(s->savedIdentifier().has_value());
    QVERIFY(buttonWithText(s, QStringLiteral("Sign in with Windows Hello")));
    // The offer to remember is pointless while a sign-in is already saved, so it stays hidden
    // until that one is removed.
    QVERIFY(!s->findChild<QCheckBox *>(QStringLiteral("remember"))->isVisibleTo(s));
    QTest::mouseClick(buttonWithText(s, QStringLiteral("Not ada@mail.com? Remove from this phone")), Qt::LeftButton);
    QCOMPARE(fake.calls, QStringList{"forget"});
    QVERIFY(!s->savedIdentifier());
    auto *remember = s->findChild<QCheckBox *>(QStringLiteral("remember"));
    QVERIFY(remember->isVisibleTo(s));
    // The name in the label comes from vaultLabel, as does the one on the quick button.
    QCOMPARE(remember->text(), QStringLiteral("Use Windows Hello to sign in next time"));
  }

  void failedQuickSignInForgetsAndFillsTheIdentifier() {
    fake.vault = true;
    fake.savedId = QStringLiteral("ada@mail.com");
    // The unlock itself succeeds with an old password, so it is the sign-in after it that fails.
    fake.unlocked = std::make_pair(QStringLiteral("ada@mail.com"), QStringLiteral("old"));
    fake.signInRefusal = QStringLiteral("wrong");
    auto *s = open();
    TRY_VERIFY(s->savedIdentifier().has_value());
    QTest::mouseClick(visibleButton(s, QStringLiteral("quickSignIn")), Qt::LeftButton);
    // The rejected secret is forgotten after the failed attempt, so the quick button cannot offer
    // it again. The identifier is kept in the form, leaving only the password to type.
    QCOMPARE(fake.calls, (QStringList{"signIn ada@mail.com old", "forget"}));
    QCOMPARE(field(s, "identifier")->text(), QStringLiteral("ada@mail.com"));
    QVERIFY(snackText(*nav).contains(QStringLiteral("you can use Windows Hello again.")));
    QVERIFY(!s->savedIdentifier());
    QCOMPARE(fake.steps, (QStringList{"opened", "form_signin"}));  // no funnel step for a quick sign-in
  }

  void resetDialogCancelledOrEmptySendsNothing() {
    auto *s = open();
    QTest::mouseClick(visibleButton(s, QStringLiteral("forgot")), Qt::LeftButton);
    TRY_VERIFY(dialogField());
    QTest::mouseClick(buttonWithText(nav.get(), QStringLiteral("Cancel")), Qt::LeftButton);
    // Waits for the first dialog to go before opening the second; otherwise dialogField could find
    // the old one.
    TRY_VERIFY(!dialogField());
    QTest::mouseClick(visibleButton(s, QStringLiteral("forgot")), Qt::LeftButton);
    TRY_VERIFY(dialogField());
    // The login form's identifier is empty too, so the dialog has nothing prefilled and Return
    // closes it without a request.
    QTest::keyClick(dialogField(), Qt::Key_Return);
    TRY_VERIFY(!dialogField());
    QVERIFY(fake.calls.isEmpty());
  }

  void resetDialogRefusesABadlyFormedNumber() {
    auto *s = open();
    QTest::mouseClick(visibleButton(s, QStringLiteral("forgot")), Qt::LeftButton);
    TRY_VERIFY(dialogField());
    // Ten digits in the local form, the same shape the login form refuses; here the message
    // appears as a snack.
    QTest::keyClicks(dialogField(), QStringLiteral("0801234567"));
    QTest::keyClick(dialogField(), Qt::Key_Return);
    TRY_VERIFY(snackText(*nav).contains(QStringLiteral("international format")));
    QVERIFY(fake.calls.isEmpty());
  }

  void resetSendsTheTextAsTypedAndConfirmsAReset() {
    auto *s = open();
    QTest::keyClicks(field(s, "identifier"), QStringLiteral(" +234 801 234 5678 "));
    QTest::mouseClick(visibleButton(s, QStringLiteral("forgot")), Qt::LeftButton);
    TRY_VERIFY(dialogField());
    // The outer spaces are gone but the inner ones remain, and the request below carries this same
    // text, not a normalised number.
    QCOMPARE(dialogField()->text(), QStringLiteral("+234 801 234 5678"));
    QTest::keyClick(dialogField(), Qt::Key_Return);
    TRY_VERIFY(fake.calls.contains(QStringLiteral("sendReset +234 801 234 5678")));
    PasswordResetVerifyScreen *reset = nullptr;
    // The assignment sits inside the polled condition, so the lookup is repeated until the page
    // exists and reset then points to it. The extra parentheses mark the assignment as intended.
    TRY_VERIFY((reset = nav->findChild<PasswordResetVerifyScreen *>()));
    // Puts the digits 0 to 5 into codeBox0 to codeBox5, one digit a box.
    for (int i = 0; i < 6; ++i)
      QTest::keyClicks(reset->findChild<QLineEdit *>(QStringLiteral("codeBox%1").arg(i)), QString::number(i));
    QTest::keyClicks(reset->findChild<QLineEdit *>(QStringLiteral("newPassword")), QStringLiteral("secret1"));
    QTest::keyClicks(reset->findChild<QLineEdit *>(QStringLiteral("confirmation")), QStringLiteral("secret1"));
    QTest::keyClick(reset->findChild<QLineEdit *>(QStringLiteral("confirmation")), Qt::Key_Return);
    TRY_VERIFY(snackText(*nav).contains(QStringLiteral("Password reset. Sign in with your new password.")));
  }

  void leavingTheResetPageShowsNothing() {
    auto *s = open();
    QTest::keyClicks(field(s, "identifier"), QStringLiteral("ada@mail.com"));
    QTest::mouseClick(visibleButton(s, QStringLiteral("forgot")), Qt::LeftButton);
    TRY_VERIFY(dialogField());
    QTest::keyClick(dialogField(), Qt::Key_Return);
    TRY_VERIFY(nav->findChild<PasswordResetVerifyScreen *>());
    // Accepts a hidden or a disabled button, since the page on top may hide it. The second half is
    // evaluated only when the button is visible.
    QVERIFY(!visibleButton(s, QStringLiteral("forgot")) || !s->findChild<QPushButton *>(QStringLiteral("forgot"))->isEnabled());
    // Leaves without a reset, so the button must recover and the success message must not appear.
    nav->pop();
    TRY_VERIFY(s->findChild<QPushButton *>(QStringLiteral("forgot"))->isEnabled());
    QCOMPARE(snackText(*nav), QString());
  }

  void introReportsItsSteps() {
    // The temporary backend is gone after this line, but the copied hooks still work because they
    // point at fake, not at the backend.
    auto hooks = fake.backend().funnel;
    int completed = 0;
    auto count = [&completed]() -> kit::Task<void> {
      ++completed;
      co_return;
    };
    {
      OnboardingScreen intro(count, hooks);
      QCOMPARE(fake.steps, (QStringList{"opened", "intro_seen"}));
      QTest::mouseClick(buttonWithText(&intro, QStringLiteral("Skip")), Qt::LeftButton);
      QCOMPARE(fake.steps.last(), QStringLiteral("intro_skipped"));
    }
    // Only the steps are cleared; completed goes on from the skip, so finishing the second intro
    // brings it to 2.
    fake.steps.clear();
    OnboardingScreen intro(count, hooks);
    intro.show();
    // Three Return presses go through the whole intro, and finishing it records intro_done where
    // the first run recorded intro_skipped.
    for (int i = 0; i < 3; ++i) QTest::keyClick(&intro, Qt::Key_Return);
    QCOMPARE(completed, 2);
    QCOMPARE(fake.steps, (QStringList{"opened", "intro_seen", "intro_done"}));
  }
};

TALVIK_TEST(LoginScreenTest)
#include "tst_login_screen.moc"
