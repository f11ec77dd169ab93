/*
 * Runs the app inside a child process and plays a person at its screens, one text command at a
 * time. newcomerMain sets up the platform with a fake file dialog and hands answer to
 * serveAppSteps; answer tries the common steps first, then its own signup, signout and back. A
 * step acts on widgets, waits with until for the next screen, and replies with ok plus a result or
 * fail plus the stage that did not come. All helpers reach the window and the dialogs through the
 * single state behind newcomer().
 */
#include "newcomer_peer.h"

#include <QCheckBox>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QTest>

#include <memory>

#include "app/accounts/settings/profile_screen.h"
#include "app/accounts/signin/choose_username_screen.h"
#include "app/accounts/signin/complete_profile_screen.h"
#include "app/accounts/signin/login_screen.h"
#include "app/common/app_loading_states.h"
#include "support/acceptance_steps.h"
#include "support/app_screen.h"

using talvik::test::PeerCommands;
using namespace talvik::test::acceptance;

namespace newcomer_acceptance {

namespace {

// Owns the dialogs together with the platform, but not the window: that is a local of
// newcomerMain, valid while the steps are being served.
struct Newcomer {
  QWidget *window = nullptr;
  std::shared_ptr<kit::fakes::FakeFileDialogs> dialogs;
};

// A function static, so the captureless lambdas given to until can still reach the window.
Newcomer &newcomer() {
  static Newcomer n;
  return n;
}

template <class W>
W *shown() {
  return shownIn<W>(newcomer().window);
}

// Null while the app widget is not on show, which the signout step reports as a failure.
kit::Navigator *rootNavigator() {
  auto *app = shown<TalvikApp>();
  return app ? app->navigator() : nullptr;
}

// Does nothing if the field is missing; the step then fails at a later wait. The old text is
// cleared first because key clicks add to what is there.
void typeInto(QWidget *root, const QString &name, const QString &text) {
  if (auto *field = root->findChild<QLineEdit *>(name)) {
    field->clear();
    QTest::keyClicks(field, text);
  }
}

// A photo as a camera leaves it: a few hundred kilobytes of JPEG in the profile's pictures folder.
QString photoOnDisk() {
  // The product in the blue channel makes a busy pattern that JPEG cannot shrink to almost
  // nothing, unlike a flat colour. At x 20, y 30 the pixel is red 20, green 30 and blue 600 % 256
  // = 88.
  QImage image(1600, 1200, QImage::Format_RGB32);
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) image.setPixel(x, y, qRgb(x % 256, y % 256, (x * y) % 256));
  const QString path = QDir::home().filePath(QStringLiteral("portrait.jpg"));
  image.save(path, "JPEG", 90);
  return path;
}

// What the window shows once a sign-out settles: the sign-in form alone, or what stands in its way.
QString afterSignOut() {
  // The profile is looked for before the form, so a settings page that is still open is reported
  // even when a login screen exists too.
  if (shown<ProfileScreen>()) return shown<AppErrorState>() ? QStringLiteral("profile error") : QStringLiteral("profile");
  LoginScreen *login = shown<LoginScreen>();
  if (!login) return QStringLiteral("no login");
  return login->isLogin() ? QStringLiteral("sign in") : QStringLiteral("create account");
}

// The line is taken by value because a coroutine can outlive its caller's argument: after the
// first suspension a reference could dangle.
kit::Task<QString> answer(QString line) {
  const QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
  const QString verb = words.value(0);
  auto common = commonStep(words);
  const std::optional<QString> commonAnswer = co_await common;
  // An empty optional means the common steps did not know the verb, so the checks below get their
  // turn.
  if (commonAnswer) co_return *commonAnswer;

  if (verb == QLatin1String("signup")) {  // signup <e-mail> <password> <username> <name>: with a photo
    auto atLogin = until([] { return shown<LoginScreen>() != nullptr; });
    const bool loginShown = co_await atLogin;
    if (!loginShown) co_return fail(QStringLiteral("no login screen"));
    LoginScreen *login = shown<LoginScreen>();
    // The form may open in either mode. The switch is tapped just when it is in login mode, so a
    // form already creating accounts is left alone.
    if (login->isLogin()) {
      auto switching = tap(login->findChild<QPushButton *>(QStringLiteral("modeSwitch")));
      co_await switching;
    }
    typeInto(login, QStringLiteral("identifier"), words.value(1));
    typeInto(login, QStringLiteral("password"), words.value(2));
    auto creating = tap(login->findChild<QPushButton *>(QStringLiteral("primary")));
    co_await creating;

    auto naming = until([] { return shown<ChooseUsernameScreen>() != nullptr; });
    const bool namingShown = co_await naming;
    if (!namingShown) co_return fail(QStringLiteral("no user name step"));
    ChooseUsernameScreen *username = shown<ChooseUsernameScreen>();
    typeInto(username, QStringLiteral("username"), words.value(3));
    // The screen may be destroyed while the check is pending; the guarded pointer then makes the
    // condition false instead of reading freed memory.
    QPointer<ChooseUsernameScreen> guardName(username);
    // Comparing with an engaged true keeps waiting both while there is no answer yet and while the
    // answer is false. A taken name therefore ends in the timeout and the failure below.
    auto free = until([guardName] { return guardName && guardName->availability() == std::optional<bool>(true); });
    const bool isFree = co_await free;
    if (!isFree) co_return fail(QStringLiteral("the user name is not free"));
    auto reserving = tap(username->findChild<QPushButton *>(QStringLiteral("submit")));
    co_await reserving;

    auto completing = until([] { return shown<CompleteProfileScreen>() != nullptr; });
    const bool completeShown = co_await completing;
    if (!completeShown) co_return fail(QStringLiteral("no profile step"));
    CompleteProfileScreen *profile = shown<CompleteProfileScreen>();
    // Set before the click, because the fake dialog must have its answer ready when the screen
    // asks for a file.
    newcomer().dialogs->nextOpen = {photoOnDisk()};
    QTest::mouseClick(profile->findChild<QToolButton *>(QStringLiteral("photo")), Qt::LeftButton);
    // The name is whatever follows the fourth word, so it may contain spaces: in "signup e p
    // amara_n Amara Nwosu" the words from index 4 give "Amara Nwosu".
    typeInto(profile, QStringLiteral("name"), words.mid(4).join(QLatin1Char(' ')));
    profile->findChild<QCheckBox *>(QStringLiteral("termsBox"))->click();
    auto finishing = tap(profile->findChild<QPushButton *>(QStringLiteral("done")));
    co_await finishing;
    auto home = until([] { return onScreen<AuthenticatedHome>() != nullptr; });
    const bool homeShown = co_await home;
    if (!homeShown) co_return fail(QStringLiteral("no home after sign-up"));
    // The uid lets the parent process find the new account's documents in the shared cloud.
    co_return ok(onScreen<AuthenticatedHome>()->uid());
  }
  if (verb == QLatin1String("signout")) {  // from the account settings; what the window shows after
    kit::Navigator *nav = rootNavigator();
    if (!nav) co_return fail(QStringLiteral("no navigator"));
    // Detached and not awaited, so the step can go on to work the page it has just pushed; the
    // wait below tells when the page is usable.
    kit::detach(nav->push(std::make_unique<kit::PageRoute>([] { return new ProfileScreen(ProfileView::settings); })),
                "newcomer.settings");
    auto opened = until([] {
      auto *screen = shown<ProfileScreen>();
      auto *button = screen ? screen->findChild<QPushButton *>(QStringLiteral("signOut")) : nullptr;
      return button && button->isVisible();
    });
    const bool openedDone = co_await opened;
    if (!openedDone) co_return fail(QStringLiteral("no Sign Out button"));
    auto leaving = tap(shown<ProfileScreen>()->findChild<QPushButton *>(QStringLiteral("signOut")));
    co_await leaving;
    // The question first, answered as a person does.
    auto asked = until([] { return shown<TalvikApp>() && talvik::test::buttonWithText(shown<TalvikApp>(), QStringLiteral("Sign out")); });
    const bool askedDone = co_await asked;
    if (!askedDone) co_return fail(QStringLiteral("Sign out did not ask"));
    auto confirming = tap(talvik::test::buttonWithText(shown<TalvikApp>(), QStringLiteral("Sign out")));
    co_await confirming;
    // All three must hold, since the account can be gone while the settings page still covers the
    // form. The wait's result is dropped on purpose: after a timeout the reply describes what the
    // window really shows.
    auto settled = until([] { return !AppCloud::auth()->currentUser() && shown<LoginScreen>() && !shown<ProfileScreen>(); });
    co_await settled;
    // Pages left under the form add a suffix, so a caller expecting exactly "ok sign in" also
    // learns that one could still go back.
    co_return ok(afterSignOut() + (nav->canPop() ? QStringLiteral(" with pages behind") : QString()));
  }
  if (verb == QLatin1String("back")) {  // Escape, as a person goes back; what shows then
    QTest::keyClick(shown<TalvikApp>(), Qt::Key_Escape);
    // Nothing should change after Escape on the sign-in form, so there is no condition to wait
    // for; the fixed pause gives an unwanted page time to appear.
    auto pause = kit::delay(std::chrono::milliseconds(300));
    co_await pause;
    co_return ok(afterSignOut());
  }
  co_return fail(QStringLiteral("unknown step ") + verb);
}

}  // namespace

int newcomerMain() {
  kit::Motion::setEnabled(false);
  // A local handed over by address, so it has to stay alive until serveAppSteps returns. The fake
  // dialogs go in before the app uses the platform.
  kit::Platform platform = peerPlatform();
  newcomer().dialogs = std::make_shared<kit::fakes::FakeFileDialogs>();
  platform.fileDialogs = newcomer().dialogs;
  AppCloud::usePlatform(&platform);
  // Awaited before the app is served, so the flag is already stored when the first screen is
  // chosen; signup expects the login screen first.
  kit::test::await(kit::Preferences::instance().setBool(QStringLiteral("onboardingComplete"), true));
  QWidget view;
  newcomer().window = &view;
  return serveAppSteps(view, answer);
}

}  // namespace newcomer_acceptance
