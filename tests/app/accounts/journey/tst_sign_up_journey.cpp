// The whole road into the app on the embedded cloud: from the sign-up form through the two sign-up steps
// to the home, and back in by user name.

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "app/app_scope.h"
#include "app/shell/gates/auth_gate.h"
#include "app/shell/gates/authenticated_home.h"
#include "app/accounts/signin/choose_username_screen.h"
#include "app/accounts/signin/complete_profile_screen.h"
#include "app/shell/home/home_shell_view.h"
#include "app/shell/home/home_tabs.h"
#include "app/accounts/signin/login_screen.h"
#include "app/accounts/auth_service.h"
#include "app/talvik_app.h"
#include "cloud/firestore/firestore.h"
#include "kit/preferences.h"
#include "kit/ui/motion.h"
#include "kit/ui/navigator.h"
#include "kit/ui/snack_bars.h"
#include "support/app_screen.h"
#include "support/app_testbed.h"
#include "support/test_main.h"
#include "support/wait.h"

namespace {

// Asks isVisible(), so a widget that exists but is hidden does not count. Null means that none is
// showing, which makes the call usable as a condition to wait on.
template <typename T>
T *shown(QWidget *root) {
  for (T *w : root->findChildren<T *>())
    if (w->isVisible()) return w;
  return nullptr;
}

LoginScreen *loginOf(TalvikApp &app) { return shown<LoginScreen>(&app); }

// Types real key events, so the field reacts as it does to a user. It is cleared first because it
// may still hold the text of an earlier attempt.
void fill(QWidget *root, const QString &name, const QString &text) {
  auto *field = root->findChild<QLineEdit *>(name);
  QVERIFY2(field, qPrintable(name));
  field->clear();
  QTest::keyClicks(field, text);
}

void press(QWidget *root, const QString &name) {
  auto *button = root->findChild<QPushButton *>(name);
  QVERIFY2(button, qPrintable(name));
  // A mouse click on a disabled button does nothing, so this waits until the form accepts the
  // input.
  TRY_VERIFY(button->isEnabled());
  QTest::mouseClick(button, Qt::LeftButton);
}

QString snack(TalvikApp &app) { return talvik::test::snackText(*app.navigator()); }

}  // namespace

class SignUpJourneyTest : public QObject {
  Q_OBJECT
 private slots:
  // Without animations a page change does not hold up the waits or leave two pages showing during
  // a transition.
  void initTestCase() { kit::Motion::setEnabled(false); }

  void newAccountReachesTheHomeAndSignsBackInByUserName() {
    // Set before the app is created, so that it starts at the login screen and not in the
    // onboarding.
    kit::test::await(kit::Preferences::instance().setBool(QStringLiteral("onboardingComplete"), true));
    // The tab index is shared state outside the app object, so it is put back to the first tab.
    HomeTabs::index().setValue(0);
    // Declared before the app so that it is destroyed after it: the app must not outlive the cloud
    // it runs on.
    talvik::test::AppTestbed bed;
    TalvikApp app;
    app.resize(900, 800);
    app.show();

    TRY_VERIFY(loginOf(app));
    LoginScreen *login = loginOf(app);
    // The form may open in either mode, so the switch is pressed only when it shows the login.
    if (login->isLogin()) press(login, QStringLiteral("modeSwitch"));
    QVERIFY(!login->isLogin());
    fill(login, QStringLiteral("identifier"), QStringLiteral("ngozi@test.talvik"));
    fill(login, QStringLiteral("password"), QStringLiteral("sunrise-42"));
    press(login, QStringLiteral("primary"));

    // First sign-up step: the user name, checked and reserved at the backend.
    TRY_VERIFY(shown<ChooseUsernameScreen>(&app));
    auto *naming = shown<ChooseUsernameScreen>(&app);
    QVERIFY(!shown<HomeShellView>(&app));
    fill(naming, QStringLiteral("username"), QStringLiteral("ngoziade"));
    // The value is empty until the backend has answered. Comparing with an engaged true keeps "not
    // known yet" apart from both "free" and "taken".
    TRY_VERIFY(naming->availability() == std::optional<bool>(true));
    press(naming, QStringLiteral("submit"));

    // Second step: name and terms; the backend marks the sign-up complete and the gate moves on.
    TRY_VERIFY(shown<CompleteProfileScreen>(&app));
    auto *profile = shown<CompleteProfileScreen>(&app);
    fill(profile, QStringLiteral("name"), QStringLiteral("Ngozi Adeyemi"));
    profile->findChild<QCheckBox *>(QStringLiteral("termsBox"))->click();
    press(profile, QStringLiteral("done"));
    TRY_VERIFY(shown<HomeShellView>(&app));
    QVERIFY(!shown<CompleteProfileScreen>(&app));

    // Kept as a copy, to prove at the end that signing in by user name leads to the same account.
    const QString uid = app.scope().auth().user()->uid;
    const kit::Map user = kit::test::await(bed.admin().doc(QStringLiteral("users/") + uid).get()).data();
    QCOMPARE(user.value(QStringLiteral("username")).asString(), QStringLiteral("ngoziade"));
    QCOMPARE(user.value(QStringLiteral("displayName")).asString(), QStringLiteral("Ngozi Adeyemi"));
    QVERIFY(!user.value(QStringLiteral("signupCompletedAt")).isNull());

    kit::test::await(app.scope().auth().signOut());
    TRY_VERIFY(loginOf(app) && loginOf(app)->isLogin());
    // Fetched again, because the screen used for the sign-up need not be the one showing after the
    // sign-out.
    login = loginOf(app);

    // Typed with capitals on purpose: the name was reserved as "ngoziade" and must be found
    // regardless of case.
    fill(login, QStringLiteral("identifier"), QStringLiteral("NgoziAde"));
    fill(login, QStringLiteral("password"), QStringLiteral("sunset-42"));
    press(login, QStringLiteral("primary"));
    TRY_VERIFY(!snack(app).isEmpty());
    // The text holds title and message joined by "|". The message does not tell which of the two
    // entries was wrong.
    QCOMPARE(snack(app), QStringLiteral("Talvik could not sign you in|That username and password do not match."));
    QVERIFY(!app.scope().auth().user());

    // Only the password is typed again, so the form has to keep the user name after a failed
    // attempt.
    fill(login, QStringLiteral("password"), QStringLiteral("sunrise-42"));
    press(login, QStringLiteral("primary"));
    TRY_VERIFY(shown<HomeShellView>(&app));
    QCOMPARE(app.scope().auth().user()->uid, uid);
  }
};

TALVIK_TEST(SignUpJourneyTest)
#include "tst_sign_up_journey.moc"
