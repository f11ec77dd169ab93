/*
 * Tests the start of the app, from AppMain::run() to the page the gate shows. The first class
 * swaps single StartupSteps for its own and checks whether a TalvikApp or the ErrorApp fallback
 * comes back; it also covers text scaling and the upload banner. The second class builds TalvikApp
 * directly and follows the gate through introduction, login and home. The gate's choice rests on
 * the stored "onboardingComplete" value and the signed-in user, so both are settled before the app
 * is made. The gate gets there asynchronously, hence the waiting checks.
 */
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryFile>
#include <QTest>

#include "app/app_scope.h"
#include "app/error_app.h"
#include "app/main.h"
#include "app/screens/auth_gate.h"
#include "app/screens/home_tabs.h"
#include "app/screens/login_screen.h"
#include "app/screens/onboarding_screen.h"
#include "app/screens/partner_apply_route.h"
#include "app/services/referral_service.h"
#include "app/utils/launch_address.h"
#include "app/services/auth_service.h"
#include "app/services/explore_upload_manager.h"
#include "app/talvik_app.h"
#include "kit/clock.h"
#include "kit/preferences.h"
#include "kit/ui/motion.h"
#include "kit/ui/navigator.h"
#include "kit/ui/snack_bars.h"
#include "support/app_testbed.h"
#include "support/test_main.h"

namespace {

// The gate is the widget of the first route. The result is null while there is no route or when
// another widget sits there, and callers use it unchecked, so the app must have its first route by
// then.
AuthGate *gateOf(TalvikApp &app) {
  auto *route = app.navigator()->routes().value(0);
  return route ? qobject_cast<AuthGate *>(route->widget()) : nullptr;
}

// Matches the whole visible text and returns the first hit, or null when there is none; a change
// of wording in the app breaks the callers.
QPushButton *buttonWithText(QWidget *root, const QString &text) {
  for (auto *b : root->findChildren<QPushButton *>())
    if (b->text() == text) return b;
  return nullptr;
}

// Joins the non-empty labels of the current snack bar with "|", so a test can look for a text
// without knowing which label holds it. With no bar showing the result is empty.
QString snackText(TalvikApp &app) {
  QStringList texts;
  if (QWidget *bar = app.navigator()->snackBars()->currentWidget())
    for (auto *label : bar->findChildren<QLabel *>())
      if (!label->text().isEmpty()) texts << label->text();
  return texts.join(QLatin1Char('|'));
}

// Puts the store back to a first start. It has to run before the app is built, because the gate
// reads the value on its way to the first page.
void forgetOnboarding() {
  kit::test::await(kit::Preferences::instance().remove(QStringLiteral("onboardingComplete")));
}

}  // namespace

class AppStartTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() { kit::Motion::setEnabled(false); }

  void localApiBaseShowsTheFallbackAndStartsNothing() {
    QWidget view;
    StartupSteps steps;
    // A local address is enough to refuse the start, so the two flags below must stay false: the
    // check comes ahead of the cloud and the release check.
    steps.apiBase = QStringLiteral("http://localhost:8080/api");
    bool cloudStarted = false;
    bool releaseCheckStarted = false;
    steps.initializeCloud = [&cloudStarted]() -> kit::Task<void> {
      cloudStarted = true;
      co_return;
    };
    steps.startReleaseCheck = [&releaseCheckStarted] { releaseCheckStarted = true; };
    QWidget *root = kit::test::await(AppMain::run(&view, steps));
    QVERIFY(qobject_cast<ErrorApp *>(root));
    QVERIFY(!cloudStarted);
    QVERIFY(!releaseCheckStarted);
    // Ends the test if the label is missing, so the next line does not read through a null
    // pointer.
    QVERIFY(root->findChild<QLabel *>(QStringLiteral("errorTitle")));
    QCOMPARE(root->findChild<QLabel *>(QStringLiteral("errorTitle"))->text(), QStringLiteral("Talvik could not start"));
  }

  void failedCloudStartShowsTheFallback() {
    QWidget view;
    StartupSteps steps;
    steps.initializeCloud = []() -> kit::Task<void> {
      throw std::runtime_error("disk gone");
      // Not reached, but it makes the lambda a coroutine. The exception then travels in the task
      // and surfaces where the start awaits it, instead of leaving the call itself.
      co_return;
    };
    QWidget *root = kit::test::await(AppMain::run(&view, steps));
    QVERIFY(qobject_cast<ErrorApp *>(root));
  }

  void stepsRunInTheirOrder() {
    talvik::test::AppTestbed bed;
    QWidget view;
    StartupSteps steps;
    QStringList log;
    // The steps replaced here just add their name to log, so the comparison below shows both the
    // order and that each one ran once.
    steps.initializeCloud = [&log]() -> kit::Task<void> {
      log << QStringLiteral("cloud");
      co_return;
    };
    steps.startReleaseCheck = [&log] { log << QStringLiteral("release check"); };
    steps.captureReferral = [&log]() -> kit::Task<void> {
      log << QStringLiteral("referral");
      co_return;
    };
    QWidget *root = kit::test::await(AppMain::run(&view, steps));
    QVERIFY(qobject_cast<TalvikApp *>(root));
    QCOMPARE(log, (QStringList{"cloud", "release check", "referral"}));
  }

  void launchLinkReachesTheGate_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("referral");
    // The first two arguments are not links and are passed over. The path matches in spite of its
    // capitals, and the code "ab-12" comes out as "AB12", without the hyphen and in upper case.
    QTest::newRow("partner link") << QStringList{"-platform", "offscreen", "https://talvik.app/Partner-Apply?ref=ab-12"}
                                  << "partner" << "AB12";
    // With the app's own scheme, "app" is the host and the path is "/partners/"; the closing slash
    // must not matter. No ref means an empty code.
    QTest::newRow("app link") << QStringList{"talvik://app/partners/"} << "partner" << "";
    // A page the gate does not treat specially still delivers its referral code.
    QTest::newRow("other page") << QStringList{"https://talvik.app/chats?ref=zz9"} << "home" << "ZZ9";
    // A bare path is not a link, so "/partners" does not open the partner page.
    QTest::newRow("no link") << QStringList{"--verbose", "/partners"} << "home" << "";
  }
  void launchLinkReachesTheGate() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, first);
    QFETCH(QString, referral);
    // With the introduction marked as seen and a user signed in, rows without a partner link end
    // at the home.
    kit::test::await(kit::Preferences::instance().setBool(QStringLiteral("onboardingComplete"), true));
    talvik::test::AppTestbed bed;
    bed.signInAs(QStringLiteral("ada"));
    PartnerApplyRoute::reset();
    auto view = std::make_unique<QWidget>();
    // Declared after the testbed and the view, so it runs before either is destroyed, and also
    // when a failed check leaves early. That order lets the view go while the testbed's cloud
    // still exists.
    const auto cleanUp = qScopeGuard([&view] {
      LaunchAddress::set({});
      PartnerApplyRoute::reset();
      // What the home queued reaches this bed's cloud, not a gone one.
      view.reset();
      // Keeps the event loop turning for a moment so that work queued by the deleted home can
      // finish before the testbed goes.
      QTest::qWait(50);
    });
    StartupSteps steps;
    steps.arguments = arguments;
    auto *app = qobject_cast<TalvikApp *>(kit::test::await(AppMain::run(view.get(), steps)));
    QVERIFY(app);
    QTRY_COMPARE(gateOf(*app)->shownKind(), first);
    QCOMPARE(ReferralService::codeFromLaunchUrl(), referral);
    if (first == QLatin1String("partner")) {
      // Closing the partner page shows what the gate would show otherwise.
      QPushButton *back = nullptr;
      // The button is found by its accessible name, not by its text as in buttonWithText().
      for (auto *b : gateOf(*app)->content()->findChildren<QPushButton *>())
        if (b->accessibleName() == QLatin1String("Back to Talvik")) back = b;
      QVERIFY(back);
      back->click();
      QTRY_COMPARE(gateOf(*app)->shownKind(), QStringLiteral("home"));
    }
  }

  void slowReferralCaptureDoesNotStopTheStart() {
    kit::FakeClock clock;
    talvik::test::AppTestbed bed;
    QWidget view;
    StartupSteps steps;
    steps.captureReferral = []() -> kit::Task<void> {
      // Runs on the fake clock, which moves just past the referral limit, so the capture is still
      // pending when the start goes on.
      auto wait = kit::delay(std::chrono::seconds(30));
      co_await wait;
    };
    QWidget *root = nullptr;
    // The lambda captures nothing on purpose: the closure is a temporary that dies at the end of
    // this statement, while parameters are copied into the coroutine. root is passed by address
    // and must outlive the running start.
    kit::detach(
        [](QWidget *view, StartupSteps steps, QWidget **out) -> kit::Task<void> {
          auto running = AppMain::run(view, steps);
          *out = co_await running;
        }(&view, steps, &root),
        "test");
    // Fake time has not moved yet, so the start is still waiting for the capture and has returned
    // no root.
    QVERIFY(!root);
    clock.advance(AppMain::referralWaitMs + 10);
    QTRY_VERIFY(root);
    QVERIFY(qobject_cast<TalvikApp *>(root));
  }

  void textScaleIsClamped_data() {
    QTest::addColumn<double>("platform");
    QTest::addColumn<QSizeF>("window");
    QTest::addColumn<double>("expected");
    // A negative number stands for a platform that gives no scale; the test turns it into nullopt,
    // and the result is 1.0.
    QTest::newRow("none") << -1.0 << QSizeF(800, 600) << 1.0;
    // 1.5 is cut to 1.18 from a width of 360 upwards and to 1.08 below it; the rows with 359 and
    // 360 pin that border. At the other end 0.7 is raised to 0.9.
    QTest::newRow("large wide") << 1.5 << QSizeF(800, 600) << 1.18;
    QTest::newRow("large narrow") << 1.5 << QSizeF(359, 700) << 1.08;
    QTest::newRow("edge 360") << 1.5 << QSizeF(360, 700) << 1.18;
    QTest::newRow("small") << 0.7 << QSizeF(800, 600) << 0.9;
  }
  void textScaleIsClamped() {
    QFETCH(double, platform);
    QFETCH(QSizeF, window);
    QFETCH(double, expected);
    const auto scale = platform < 0 ? std::nullopt : std::optional<double>(platform);
    QCOMPARE(TalvikResponsiveFrame::clampTextScale(scale, window), expected);
  }

  void uploadBannerShowsFailureAndCloses() {
    talvik::test::AppTestbed bed;
    TalvikApp app;
    app.resize(600, 800);
    app.show();
    auto &uploads = ExploreUploadManager::instance();
    // 0.426 is 42.6 percent and shows as 43, so the share is rounded; cutting it off would give
    // 42.
    uploads.setBusy(true, QStringLiteral("Posting"), 0.426);
    auto *banner = app.uploadBanner();
    QVERIFY(banner->isBannerVisible());
    QCOMPARE(banner->messageText(), QStringLiteral("Posting 43%"));
    // A running upload cannot be closed away; the button comes with the failure.
    QVERIFY(!banner->hasCloseButton());
    uploads.fail(QStringLiteral("The video is too long."));
    QCOMPARE(banner->titleText(), QStringLiteral("Your Flow video could not be posted"));
    QCOMPARE(banner->messageText(), QStringLiteral("The video is too long."));
    QVERIFY(banner->hasCloseButton());
    // The manager is a shared instance, so this also clears the failure for the tests that follow.
    uploads.dismiss();
    QVERIFY(!banner->isBannerVisible());
  }
};

class AuthGateTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() { kit::Motion::setEnabled(false); }
  // The tab index is static and would carry the last opened tab into the next case.
  void init() { HomeTabs::index().setValue(0); }

  void firstStartShowsIntroductionThenSignUp() {
    forgetOnboarding();
    talvik::test::AppTestbed bed;
    TalvikApp app;
    app.resize(600, 800);
    app.show();
    QTRY_COMPARE(gateOf(app)->shownKind(), QStringLiteral("onboarding"));
    auto *intro = qobject_cast<OnboardingScreen *>(gateOf(app)->content());
    QVERIFY(intro);
    QTest::mouseClick(buttonWithText(intro, QStringLiteral("Skip")), Qt::LeftButton);
    QTRY_COMPARE(gateOf(app)->shownKind(), QStringLiteral("login"));
    auto *login = qobject_cast<LoginScreen *>(gateOf(app)->content());
    // Someone new lands on the sign-up form; the same screen opens as sign-in once the
    // introduction has been seen before.
    QVERIFY(!login->isLogin());
    QVERIFY(kit::Preferences::instance().getBool(QStringLiteral("onboardingComplete")));
  }

  void failedIntroductionWriteIsShownAndKeepsThePages() {
    forgetOnboarding();
    // A store whose file cannot be made: it reads nothing and refuses every write.
    QTemporaryFile blocker;
    // Opening gives the temporary file its name and creates it. A path below a regular file cannot
    // exist, which is what makes the store unusable.
    QVERIFY(blocker.open());
    const auto broken = kit::Preferences::open(blocker.fileName() + QStringLiteral("/preferences.sqlite"));
    // broken keeps ownership and the gate gets a plain pointer, so broken has to outlive the app.
    kit::Preferences *store = broken.get();
    AuthGate::usePreferences([store]() -> kit::Task<kit::Preferences *> { co_return store; });
    // The override is static, so it is lifted on each way out of the test. Being declared after
    // broken, the guard also runs before the store is destroyed.
    const auto restore = qScopeGuard([] { AuthGate::usePreferences({}); });
    talvik::test::AppTestbed bed;
    TalvikApp app;
    app.resize(600, 800);
    app.show();
    QTRY_COMPARE(gateOf(app)->shownKind(), QStringLiteral("onboarding"));
    QTest::mouseClick(buttonWithText(gateOf(app)->content(), QStringLiteral("Skip")), Qt::LeftButton);
    QTRY_VERIFY(snackText(app).contains(QStringLiteral("Could not save your progress. Try again.")));
    // The gate must stay where it is: moving on would hide that the progress was not stored.
    QCOMPARE(gateOf(app)->shownKind(), QStringLiteral("onboarding"));
  }

  void seenIntroductionShowsSignIn() {
    kit::test::await(kit::Preferences::instance().setBool(QStringLiteral("onboardingComplete"), true));
    talvik::test::AppTestbed bed;
    TalvikApp app;
    app.show();
    QTRY_COMPARE(gateOf(app)->shownKind(), QStringLiteral("login"));
    QVERIFY(qobject_cast<LoginScreen *>(gateOf(app)->content())->isLogin());
  }

  void signedInUserSeesTheHomeAndSignOutReturnsToLogin() {
    kit::test::await(kit::Preferences::instance().setBool(QStringLiteral("onboardingComplete"), true));
    talvik::test::AppTestbed bed;
    bed.signInAs(QStringLiteral("ada"));
    TalvikApp app;
    app.show();
    QTRY_COMPARE(gateOf(app)->shownKind(), QStringLiteral("home"));
    // Nothing navigates here; the gate has to notice the sign-out by itself and change its page.
    kit::test::await(app.scope().auth().signOut());
    QTRY_COMPARE(gateOf(app)->shownKind(), QStringLiteral("login"));
    QVERIFY(qobject_cast<LoginScreen *>(gateOf(app)->content())->isLogin());
  }

  void enteringIntroductionByKeyboard() {
    int completed = 0;
    // The screen is built without a gate, so finishing it does no more than raise the counter.
    OnboardingScreen intro([&completed]() -> kit::Task<void> {
      ++completed;
      co_return;
    });
    intro.show();
    // Return acts as "next" on the first page, Right does the same on the second, and index 2 is
    // the last page. There the button text changes and Return finishes, which is why completed is
    // still 0 just before.
    QTest::keyClick(&intro, Qt::Key_Return);
    QCOMPARE(intro.currentIndex(), 1);
    QTest::keyClick(&intro, Qt::Key_Right);
    QCOMPARE(intro.currentIndex(), 2);
    QVERIFY(buttonWithText(&intro, QStringLiteral("Start using Talvik")));
    QCOMPARE(completed, 0);
    QTest::keyClick(&intro, Qt::Key_Return);
    QCOMPARE(completed, 1);
  }

  void loginChecksFieldsBeforeSending_data() {
    QTest::addColumn<QString>("identifier");
    QTest::addColumn<bool>("looksLikePhone");
    QTest::addColumn<bool>("validPhone");
    // A national number is recognised as a phone number but not accepted, while the same digits
    // with a country code in the next row are. Spaces, brackets and hyphens do not count against a
    // number.
    QTest::newRow("national") << "0803 123 4567" << true << false;
    QTest::newRow("international") << "+234 (803) 123-4567" << true << true;
    // Six digits are too few to be taken for a phone number.
    QTest::newRow("six digits") << "123456" << false << false;
    QTest::newRow("email") << "ada@test.talvik" << false << false;
  }
  void loginChecksFieldsBeforeSending() {
    QFETCH(QString, identifier);
    QFETCH(bool, looksLikePhone);
    QFETCH(bool, validPhone);
    QCOMPARE(LoginScreen::looksLikePhone(identifier), looksLikePhone);
    QCOMPARE(LoginScreen::isValidPhone(identifier), validPhone);
  }
};

TALVIK_TEST(AppStartTest)
TALVIK_TEST(AuthGateTest)
#include "tst_app_start.moc"
