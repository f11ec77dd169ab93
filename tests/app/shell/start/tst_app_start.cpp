/*
 * Drives the start of the app and its first page from the outside: tests call AppMain::run with
 * hand-made StartupSteps, or build a TalvikApp directly, and then look at the widgets that come
 * out. The first class covers the start steps, launch arguments, text scale, dragging, the theme
 * fade and the two banners; the second covers what the gate shows and the checks on sign-in
 * fields. Results that arrive asynchronously are awaited with the TRY_ macros. The preferences,
 * kit::Motion, the launch address, pending shares and the text scale source outlive a single test,
 * so tests set what they depend on or put it back.
 */
#include <QAbstractButton>
#include <QDropEvent>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>
#include <QApplication>
#include <QGlyphRun>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPalette>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryFile>
#include <QScrollBar>
#include <QScroller>
#include <QTest>
#include <QTextEdit>
#include <QTextLayout>
#include <QVBoxLayout>

#include "app/app_scope.h"
#include "app/shell/error_app.h"
#include "app/main.h"
#include "app/shell/gates/auth_gate.h"
#include "app/chat/share/share_target_screen.h"
#include "app/chat/share/incoming_share_service.h"
#include "app/shell/home/home_tabs.h"
#include "app/accounts/signin/login_screen.h"
#include "app/accounts/signin/onboarding_screen.h"
#include "app/business/partner_apply_route.h"
#include "app/business/referral_service.h"
#include "app/shell/launch_address.h"
#include "app/accounts/auth_service.h"
#include "app/flows/explore_upload_manager.h"
#include "app/shell/theme_service.h"
#include "app/talvik_app.h"
#include "kit/clock.h"
#include "kit/preferences.h"
#include "kit/ui/icons.h"
#include "kit/ui/motion.h"
#include "kit/ui/theme.h"
#include "kit/ui/navigator.h"
#include "kit/ui/snack_bars.h"
#include "support/app_screen.h"
#include "support/app_testbed.h"
#include "support/test_main.h"
#include "support/wait.h"

namespace {

// The gate is the widget of the bottom route, so pages pushed above it do not change the answer.
// An empty route list gives a null route from value(0), and a first widget of another type gives
// null from the cast.
AuthGate *gateOf(TalvikApp &app) {
  auto *route = app.navigator()->routes().value(0);
  return route ? qobject_cast<AuthGate *>(route->widget()) : nullptr;
}

// Matches the whole text, case included, and returns the first hit in child order, or null when no
// button has it.
QPushButton *startButtonWithText(QWidget *root, const QString &text) {
  for (auto *b : root->findChildren<QPushButton *>())
    if (b->text() == text) return b;
  return nullptr;
}

// Snack bars belong to the navigator, not to the gate's page, so their text is read from there.
QString startSnackText(TalvikApp &app) { return talvik::test::snackText(*app.navigator()); }

// The texts below `root` that would draw the missing-glyph box of their font.
QStringList missingGlyphs(QWidget *root) {
  QStringList out;
  // Shapes the text in the widget's own font, which is what shows whether its characters have
  // glyphs. Glyph runs exist only for lines that have been laid out, hence the layout of one line.
  auto check = [&out](const QString &text, const QFont &font) {
    if (text.isEmpty()) return;
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    // Glyph index 0 is the missing-glyph box of a font. Returning at the first one lists a text
    // once, however many of its characters are missing.
    for (const QGlyphRun &run : layout.glyphRuns())
      if (run.glyphIndexes().contains(0)) {
        out << text;
        return;
      }
  };
  // Hidden children are searched too, so pages that are not on show yet are checked as well.
  for (auto *label : root->findChildren<QLabel *>()) check(label->text(), label->font());
  for (auto *button : root->findChildren<QAbstractButton *>()) check(button->text(), button->font());
  return out;
}

// The preference store is shared and other tests leave this flag true, so a first start has to be
// made by removing it before the app is built.
void forgetOnboarding() {
  kit::test::await(kit::Preferences::instance().remove(QStringLiteral("onboardingComplete")));
}

}  // namespace

// Covers the start itself and what surrounds the gate's page. Tests that go through AppMain::run
// replace single steps and leave the others at their defaults.
class AppStartTest : public QObject {
  Q_OBJECT
 private slots:
  // Without animations, pages and banners reach their final state directly. themeChangeAnimates
  // switches them on for itself and off again before it ends.
  void initTestCase() { kit::Motion::setEnabled(false); }

  // An API base on localhost ends the start before the cloud and release check steps, so both
  // flags must still be false when the error page comes back.
  void localApiBaseShowsTheFallbackAndStartsNothing() {
    QWidget view;
    StartupSteps steps;
    steps.apiBase = QStringLiteral("http://localhost:8080/api");
    bool cloudStarted = false;
    bool releaseCheckStarted = false;
    // The flag is set in the body of the task, so it tells that the step really ran and not just
    // that it was assigned.
    steps.initializeCloud = [&cloudStarted]() -> kit::Task<void> {
      cloudStarted = true;
      co_return;
    };
    steps.startReleaseCheck = [&releaseCheckStarted] { releaseCheckStarted = true; };
    QWidget *root = kit::test::await(AppMain::run(&view, steps));
    QVERIFY(qobject_cast<ErrorApp *>(root));
    QVERIFY(!cloudStarted);
    QVERIFY(!releaseCheckStarted);
    QVERIFY(root->findChild<QLabel *>(QStringLiteral("errorTitle")));
    QCOMPARE(root->findChild<QLabel *>(QStringLiteral("errorTitle"))->text(), QStringLiteral("Talvik could not start"));
  }

  void failedCloudStartShowsTheFallback() {
    QWidget view;
    StartupSteps steps;
    // The co_return is never reached, but it makes the lambda a coroutine. The exception is
    // therefore raised inside the task that run waits for, as a real failing step would do, and
    // not by a plain function call.
    steps.initializeCloud = []() -> kit::Task<void> {
      throw std::runtime_error("disk gone");
      co_return;
    };
    QWidget *root = kit::test::await(AppMain::run(&view, steps));
    QVERIFY(qobject_cast<ErrorApp *>(root));
  }

  // The steps append to one log, so a single comparison fixes their order and also that each of
  // them ran exactly once.
  void stepsRunInTheirOrder() {
    talvik::test::AppTestbed bed;
    QWidget view;
    StartupSteps steps;
    QStringList log;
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

  // Each row gives the command line, the page the gate shows first and the referral code taken
  // from the link; an empty code means there was none.
  void launchLinkReachesTheGate_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("referral");
    // The options before the link are passed over, the capitals in the path do not matter, and the
    // code "ab-12" comes out as "AB12", without its hyphen and in capitals.
    QTest::newRow("partner link") << QStringList{"-platform", "offscreen", "https://talvik.app/Partner-Apply?ref=ab-12"}
                                  << "partner" << "AB12";
    // The app's own scheme leads to the same page, with a slash at the end allowed.
    QTest::newRow("app link") << QStringList{"talvik://app/partners/"} << "partner" << "";
    // A link to another page does not change what the gate shows, yet its referral code is still
    // kept.
    QTest::newRow("other page") << QStringList{"https://talvik.app/chats?ref=zz9"} << "home" << "ZZ9";
    // A bare path is not a link, so "/partners" does not open the partner page.
    QTest::newRow("no link") << QStringList{"--verbose", "/partners"} << "home" << "";
  }
  void launchLinkReachesTheGate() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, first);
    QFETCH(QString, referral);
    // With the introduction seen and a user signed in, the gate would show the home by itself. A
    // first page of "partner" can then only come from the link.
    kit::test::await(kit::Preferences::instance().setBool(QStringLiteral("onboardingComplete"), true));
    talvik::test::AppTestbed bed;
    bed.signInAs(QStringLiteral("ada"));
    // The route's state is static and could still hold a link from an earlier row, so it is
    // cleared before the start and again in the guard.
    PartnerApplyRoute::reset();
    auto view = std::make_unique<QWidget>();
    // Locals go in reverse order, so a guard declared after the bed and the view runs while both
    // still exist. It also runs when a QVERIFY leaves the test early.
    const auto cleanUp = qScopeGuard([&view] {
      LaunchAddress::set({});
      PartnerApplyRoute::reset();
      // What the home queued reaches this bed's cloud, not a gone one.
      view.reset();
      talvik::test::runQueuedWork();
    });
    StartupSteps steps;
    steps.arguments = arguments;
    auto *app = qobject_cast<TalvikApp *>(kit::test::await(AppMain::run(view.get(), steps)));
    QVERIFY(app);
    // The gate settles after run has returned, so the page is waited for; the code from the link
    // is compared directly.
    TRY_COMPARE(gateOf(*app)->shownKind(), first);
    QCOMPARE(ReferralService::codeFromLaunchUrl(), referral);
    if (first == QLatin1String("partner")) {
      // Closing the partner page shows what the gate would show otherwise.
      QPushButton *back = nullptr;
      // The button is found by its accessible name, the name a screen reader would give it, and
      // not by its visible text.
      for (auto *b : gateOf(*app)->content()->findChildren<QPushButton *>())
        if (b->accessibleName() == QLatin1String("Back to Talvik")) back = b;
      QVERIFY(back);
      back->click();
      TRY_COMPARE(gateOf(*app)->shownKind(), QStringLiteral("home"));
    }
  }

  // Files named on the command line wait through sign-in, then open the share page over the home; a
  // file dropped on the window later opens another.
  void sharedFilesOpenTheSharePageOnceSignedIn() {
    kit::test::await(kit::Preferences::instance().setBool(QStringLiteral("onboardingComplete"), true));
    talvik::test::AppTestbed bed;
    QTemporaryDir dir;
    // Writes a real file into the temporary directory and returns its full path. The file is
    // closed when f goes out of scope, before anyone reads it, and the directory removes it at the
    // end.
    const auto fileIn = [&dir](const QString &name) {
      QFile f(dir.filePath(name));
      f.open(QIODevice::WriteOnly);
      f.write("bytes");
      return f.fileName();
    };
    const QString report = fileIn(QStringLiteral("report.pdf"));
    kit::test::await(IncomingShareService::consumePending());  // nothing left from another start
    auto view = std::make_unique<QWidget>();
    const auto cleanUp = qScopeGuard([&view] {
      view.reset();
      talvik::test::runQueuedWork();
      kit::test::await(IncomingShareService::consumePending());
    });
    StartupSteps steps;
    // The option must not count as a file: the headline checked further down says 1 file, not 2.
    steps.arguments = {report, QStringLiteral("--verbose")};
    auto *app = qobject_cast<TalvikApp *>(kit::test::await(AppMain::run(view.get(), steps)));
    QVERIFY(app);
    // Searches anew on every call, because the pages appear while the test runs.
    const auto sharePages = [&app] { return app->findChildren<ShareTargetScreen *>(); };
    // An absent share page proves something only after the gate has left its loading state and the
    // queued work has run, so both come before the check.
    TRY_VERIFY(gateOf(*app)->shownKind() != QLatin1String("loading"));
    talvik::test::runQueuedWork();
    QVERIFY(sharePages().isEmpty());
    QVERIFY(IncomingShareService::instance().hasPending());

    // Someone whose sign-up is complete, so the gates let them through to the home.
    const QString ada = bed.ensureAccount(QStringLiteral("ada"));
    kit::test::await(bed.admin().doc("users/" + ada).set(kit::Map{{"displayName", "Ada"},
                                                                  {"username", "ada"},
                                                                  {"signupCompletedAt", "2026-01-05T10:00:00.000"},
                                                                  {"welcomePackSeenAt", "2026-01-05T10:00:00.000"}}));
    bed.signInAs(QStringLiteral("ada"));
    // Signing in is the only thing that changed, so the page that opens now comes from the file
    // kept since the start.
    TRY_COMPARE(sharePages().size(), 1);
    TRY_VERIFY(sharePages().first()->isVisibleTo(app));
    QCOMPARE(sharePages().first()->headline()->text(), QStringLiteral("1 file ready to send"));
    // Opening the page takes the files out of the service, so they cannot open a second page
    // later.
    QVERIFY(!IncomingShareService::instance().hasPending());

    // Qt hands drags only to widgets that accept drops, so this is checked before the events are
    // sent.
    QVERIFY(app->acceptDrops());
    // The events keep only a pointer to the data, so it has to outlive both of them.
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(fileIn(QStringLiteral("a.jpg"))), QUrl::fromLocalFile(fileIn(QStringLiteral("b.mp3")))});
    // The enter event goes first, as in a real drag, where a widget gets a drop only after it has
    // accepted the drag.
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(app, &enter);
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(app, &drop);
    // The first page stays open, which makes two. Child order is not relied on: the new page is
    // recognised by its headline, 2 files for the two addresses dropped.
    TRY_COMPARE(sharePages().size(), 2);
    QStringList headlines;
    for (ShareTargetScreen *page : sharePages()) headlines << page->headline()->text();
    QVERIFY2(headlines.contains(QStringLiteral("2 files ready to send")), qPrintable(headlines.join(u'|')));
  }

  // The referral capture takes 30 seconds, but run waits for it only as long as
  // AppMain::referralWaitMs allows and then shows the app without it.
  void slowReferralCaptureDoesNotStopTheStart() {
    // The fake clock is in place before anything asks for a delay, so the waiting passes by
    // advance and not in real time.
    kit::FakeClock clock;
    talvik::test::AppTestbed bed;
    QWidget view;
    StartupSteps steps;
    steps.captureReferral = []() -> kit::Task<void> {
      auto wait = kit::delay(std::chrono::seconds(30));
      co_await wait;
    };
    QWidget *root = nullptr;
    // Run is started without being awaited, so that the test can move the clock while it waits.
    // The lambda takes parameters instead of captures: parameters live in the coroutine's frame,
    // while captures would go with the temporary lambda at the end of this statement.
    kit::detach(
        [](QWidget *view, StartupSteps steps, QWidget **out) -> kit::Task<void> {
          auto running = AppMain::run(view, steps);
          *out = co_await running;
        }(&view, steps, &root),
        "test");
    // Still null: run has not returned, because it is waiting for the capture.
    QVERIFY(!root);
    // Moves the clock 10 ms past the limit, not by the 30 seconds of the capture, so it is the
    // limit that ends the wait.
    clock.advance(AppMain::referralWaitMs + 10);
    TRY_VERIFY(root);
    QVERIFY(qobject_cast<TalvikApp *>(root));
  }

  // A platform value below zero stands for a platform that reports no text scale, since the column
  // holds plain doubles.
  void textScaleIsClamped_data() {
    QTest::addColumn<double>("platform");
    QTest::addColumn<QSizeF>("window");
    QTest::addColumn<double>("expected");
    QTest::newRow("none") << -1.0 << QSizeF(800, 600) << 1.0;
    QTest::newRow("large wide") << 1.5 << QSizeF(800, 600) << 1.18;
    // The upper limit depends on the width: 1.5 becomes 1.08 at 359 and 1.18 at 360, so a width of
    // exactly 360 already counts as wide.
    QTest::newRow("large narrow") << 1.5 << QSizeF(359, 700) << 1.08;
    QTest::newRow("edge 360") << 1.5 << QSizeF(360, 700) << 1.18;
    // The lower limit raises 0.7 to 0.9.
    QTest::newRow("small") << 0.7 << QSizeF(800, 600) << 0.9;
  }
  void textScaleIsClamped() {
    QFETCH(double, platform);
    QFETCH(QSizeF, window);
    QFETCH(double, expected);
    const auto scale = platform < 0 ? std::nullopt : std::optional<double>(platform);
    QCOMPARE(TalvikResponsiveFrame::clampTextScale(scale, window), expected);
  }

  void textScaleIsAppliedToTheRunningApp() {
    talvik::test::AppTestbed bed;
    double platform = 1.5;
    // The source is static and captures a local by reference. The inner block ends the app before
    // the source is replaced, and the source is replaced before the local goes.
    TalvikResponsiveFrame::setPlatformTextScaleSource([&platform] { return std::optional<double>(platform); });
    {
      TalvikApp app;
      app.resize(800, 600);
      app.show();
      TRY_COMPARE(app.textScale(), 1.18);
      // The theme keeps the exact size, 14 * 1.18 = 16.52, while the application font takes whole
      // pixels and rounds it to 17. At 1.08 the size is 15.12, which gives 15.
      QCOMPARE(kit::theme().text.bodyMedium.size, 14 * 1.18);
      QCOMPARE(QApplication::font().pixelSize(), 17);  // body text, 14 at scale 1
      // A narrow window caps it lower; a small setting is raised to the floor.
      app.resize(350, 600);
      TRY_COMPARE(app.textScale(), 1.08);
      QCOMPARE(QApplication::font().pixelSize(), 15);
      // The setting changes while the app runs; after the resize 0.5 is held at 0.9, and the
      // headline size follows it just as body text does.
      platform = 0.5;
      app.resize(800, 600);
      TRY_COMPARE(app.textScale(), 0.9);
      QCOMPARE(kit::theme().text.headlineSmall.size, 24 * 0.9);
    }
    // An empty source brings back the default. The application font is shared by the process, so
    // the new app has to set it back to 14 itself.
    TalvikResponsiveFrame::setPlatformTextScaleSource({});
    TalvikApp plain;
    QCOMPARE(plain.textScale(), 1.0);
    QCOMPARE(QApplication::font().pixelSize(), 14);
  }

  // A page pushed later gets drag scrolling on its list from the app, without asking for it, while
  // its text editor is left alone.
  void listsDragWithTheMouse() {
    talvik::test::AppTestbed bed;
    TalvikApp app;
    app.resize(400, 600);
    app.show();
    QListWidget *list = nullptr;
    QTextEdit *editor = nullptr;
    kit::detach(app.navigator()->push(std::make_unique<kit::PageRoute>([&] {
      auto *page = new QWidget;
      auto *column = new QVBoxLayout(page);
      list = new QListWidget;
      // 300 rows are far more than the window can show, so the list has somewhere to scroll.
      for (int i = 0; i < 300; ++i) list->addItem(QStringLiteral("Row %1").arg(i));
      column->addWidget(list, 1);
      editor = new QTextEdit(QStringLiteral("Text to select"));
      column->addWidget(editor);
      return page;
    })),
                "test");
    // The pointers are filled when the route builds its page, so the wait covers both the building
    // and the showing.
    TRY_VERIFY(list && list->isVisible());
    talvik::test::runQueuedWork();
    QVERIFY(QScroller::hasScroller(list->viewport()));
    QVERIFY(!QScroller::hasScroller(editor->viewport()));  // a drag there selects text
    QScrollBar *bar = list->verticalScrollBar();
    QCOMPARE(bar->value(), 0);
    // Press, drag upwards by 200 pixels in small steps, release.
    QWidget *viewport = list->viewport();
    // Starts near the lower edge to leave room for the way up. Dragging the content upwards raises
    // the scroll bar's value from 0.
    const QPoint start(viewport->width() / 2, viewport->height() - 20);
    auto send = [viewport](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
      QMouseEvent e(type, at, viewport->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
      QApplication::sendEvent(viewport, &e);
    };
    send(QEvent::MouseButtonPress, start, Qt::LeftButton);
    // 20 steps of 10 pixels make 200, so the release happens exactly where the last move ended.
    for (int step = 1; step <= 20; ++step) {
      QTest::qWait(10);  // a finger's pace: the scroller tells a drag by its speed
      send(QEvent::MouseMove, start - QPoint(0, step * 10), Qt::LeftButton);
    }
    send(QEvent::MouseButtonRelease, start - QPoint(0, 200), Qt::NoButton);
    // The scroller moves the list on its own timer, so the position is waited for and not read
    // straight after the release.
    QTRY_VERIFY2_WITH_TIMEOUT(bar->value() > 0, qPrintable(QString::number(bar->value())), talvik::test::patienceMs);
  }

  void themeChangeAnimates() {
    talvik::test::AppTestbed bed;
    // The fade exists only with animations on. They are off again before the test ends, because
    // later tests count on states changing at once.
    kit::Motion::setEnabled(true);
    TalvikApp app;
    app.resize(400, 600);
    app.show();
    // The window is on screen before the theme changes, so there is an old look to take a picture
    // of.
    QVERIFY(QTest::qWaitForWindowExposed(&app));
    QVERIFY(!kit::theme().isDark());
    app.scope().theme().setSystemDark(true);
    // The new theme is in force at once, under a picture of the old look that fades out in 200 ms.
    QVERIFY(kit::theme().isDark());
    // The picture is deleted when its fade ends. QPointer turns null then, so the wait below may
    // find it either partly clear or already gone.
    QPointer<QWidget> fade = app.findChild<QWidget *>(QStringLiteral("themeFade"));
    QVERIFY(fade);
    QVERIFY(fade->isVisible());
    QCOMPARE(fade->geometry(), app.rect());
    // Read right after the change: the picture still has to cover nearly all of the new look, or
    // the colours would jump.
    QVERIFY(fade->property("opacity").toDouble() > 0.9);
    // It fades: the picture grows clearer before it goes.
    TRY_VERIFY(!fade || fade->property("opacity").toDouble() < 0.95);
    TRY_VERIFY(!app.findChild<QWidget *>(QStringLiteral("themeFade")));
    // Nothing changes: nothing fades. Without animations the change is immediate.
    app.scope().theme().setSystemDark(true);
    QVERIFY(!app.findChild<QWidget *>(QStringLiteral("themeFade")));
    kit::Motion::setEnabled(false);
    app.scope().theme().setSystemDark(false);
    QVERIFY(!kit::theme().isDark());
    QVERIFY(!app.findChild<QWidget *>(QStringLiteral("themeFade")));
  }

  void offlineBannerFollowsConnectivity() {
    talvik::test::AppTestbed bed;
    TalvikApp app;
    app.resize(400, 600);
    app.show();
    // A page that paints the whole window, as an open dialog would.
    kit::detach(app.navigator()->push(std::make_unique<kit::PageRoute>([] {
      auto *page = new QWidget;
      // A plain QWidget does not paint its palette's window colour without this, and the page
      // would not cover what lies behind it.
      page->setAutoFillBackground(true);
      QPalette blue = page->palette();
      blue.setColor(QPalette::Window, Qt::blue);
      page->setPalette(blue);
      return page;
    })),
                "test");
    OfflineBanner *banner = app.offlineBanner();
    // Draws the window and reads one pixel close to its top left corner. Since the page is blue
    // there, amber shows that the banner is drawn above the page and not merely marked visible.
    auto amberAtTheTop = [&app] { return app.grab().toImage().pixelColor(4, 4) == QColor(0xFF, 0xB3, 0x00); };
    QVERIFY(!banner->isVisible());
    QVERIFY(!amberAtTheTop());
    bed.connectivity().setKinds({QStringLiteral("none")});
    TRY_VERIFY(banner->isVisible());
    QVERIFY(banner->isShowingOffline());
    QCOMPARE(banner->geometry().top(), 0);
    QVERIFY(amberAtTheTop());  // over the page
    // The banner lies over the page, so clicks have to pass through it to whatever is below.
    QVERIFY(banner->testAttribute(Qt::WA_TransparentForMouseEvents));
    QStringList texts;
    for (auto *label : banner->findChildren<QLabel *>()) texts << label->text();
    QVERIFY(texts.contains(QStringLiteral("No internet connection")));
    bed.connectivity().setKinds({QStringLiteral("wifi")});
    TRY_VERIFY(!banner->isVisible());
    QVERIFY(!amberAtTheTop());
  }

  void uploadBannerShowsFailureAndCloses() {
    talvik::test::AppTestbed bed;
    TalvikApp app;
    app.resize(600, 800);
    app.show();
    // The manager is one instance for the whole process. The dismiss at the end checks the banner
    // and also leaves no failure behind for later tests.
    auto &uploads = ExploreUploadManager::instance();
    uploads.setBusy(true, QStringLiteral("Posting"), 0.426);
    auto *banner = app.uploadBanner();
    QVERIFY(banner->isBannerVisible());
    // The share is rounded, not cut off: 0.426 gives 43%, where cutting would give 42%.
    QCOMPARE(banner->messageText(), QStringLiteral("Posting 43%"));
    // Only a failure can be closed by hand; a running upload keeps its banner.
    QVERIFY(!banner->hasCloseButton());
    uploads.fail(QStringLiteral("The video is too long."));
    // The title is a fixed sentence and the reason given to fail becomes the message, replacing
    // the progress text.
    QCOMPARE(banner->titleText(), QStringLiteral("Your Flow video could not be posted"));
    QCOMPARE(banner->messageText(), QStringLiteral("The video is too long."));
    QVERIFY(banner->hasCloseButton());
    uploads.dismiss();
    QVERIFY(!banner->isBannerVisible());
  }
};

// Covers which page the gate picks from the onboardingComplete flag and the sign-in state, then
// the introduction and the sign-in fields on their own.
class AuthGateTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() { kit::Motion::setEnabled(false); }
  // The selected home tab is shared state, so it returns to the first one before each test.
  void init() { HomeTabs::index().setValue(0); }

  void firstStartShowsIntroductionThenSignUp() {
    forgetOnboarding();
    talvik::test::AppTestbed bed;
    TalvikApp app;
    app.resize(600, 800);
    app.show();
    TRY_COMPARE(gateOf(app)->shownKind(), QStringLiteral("onboarding"));
    auto *intro = qobject_cast<OnboardingScreen *>(gateOf(app)->content());
    QVERIFY(intro);
    QTest::mouseClick(startButtonWithText(intro, QStringLiteral("Skip")), Qt::LeftButton);
    TRY_COMPARE(gateOf(app)->shownKind(), QStringLiteral("login"));
    auto *login = qobject_cast<LoginScreen *>(gateOf(app)->content());
    // Someone who has just left the introduction gets the sign-up form; a later start with the
    // flag already set opens the sign-in form instead.
    QVERIFY(!login->isLogin());
    // Skipping counts as finishing: the flag is stored, so the next start does not show the
    // introduction again.
    QVERIFY(kit::Preferences::instance().getBool(QStringLiteral("onboardingComplete")));
  }

  void failedIntroductionWriteIsShownAndKeepsThePages() {
    forgetOnboarding();
    // A store whose file cannot be made: it reads nothing and refuses every write.
    QTemporaryFile blocker;
    QVERIFY(blocker.open());
    const auto broken = kit::Preferences::open(blocker.fileName() + QStringLiteral("/preferences.sqlite"));
    kit::Preferences *store = broken.get();
    // The gate gets a plain pointer while broken keeps the ownership, so broken is declared before
    // the app and outlives it.
    AuthGate::usePreferences([store]() -> kit::Task<kit::Preferences *> { co_return store; });
    // The replacement is static and would reach later tests. Declared before the bed and the app,
    // the guard runs after both are gone but before the store is.
    const auto restore = qScopeGuard([] { AuthGate::usePreferences({}); });
    talvik::test::AppTestbed bed;
    TalvikApp app;
    app.resize(600, 800);
    app.show();
    // A store that cannot be read counts as an introduction not seen yet.
    TRY_COMPARE(gateOf(app)->shownKind(), QStringLiteral("onboarding"));
    QTest::mouseClick(startButtonWithText(gateOf(app)->content(), QStringLiteral("Skip")), Qt::LeftButton);
    TRY_VERIFY(startSnackText(app).contains(QStringLiteral("Could not save your progress. Try again.")));
    // The gate moves on only after a successful write, so the same pages stay and Skip can be
    // pressed again.
    QCOMPARE(gateOf(app)->shownKind(), QStringLiteral("onboarding"));
  }

  void seenIntroductionShowsSignIn() {
    kit::test::await(kit::Preferences::instance().setBool(QStringLiteral("onboardingComplete"), true));
    talvik::test::AppTestbed bed;
    TalvikApp app;
    app.show();
    TRY_COMPARE(gateOf(app)->shownKind(), QStringLiteral("login"));
    QVERIFY(qobject_cast<LoginScreen *>(gateOf(app)->content())->isLogin());
  }

  void signedInUserSeesTheHomeAndSignOutReturnsToLogin() {
    kit::test::await(kit::Preferences::instance().setBool(QStringLiteral("onboardingComplete"), true));
    talvik::test::AppTestbed bed;
    bed.signInAs(QStringLiteral("ada"));
    TalvikApp app;
    app.show();
    TRY_COMPARE(gateOf(app)->shownKind(), QStringLiteral("home"));
    // Signs out through the running app's own scope. The same gate has to notice it and change its
    // page without a new start.
    kit::test::await(app.scope().auth().signOut());
    TRY_COMPARE(gateOf(app)->shownKind(), QStringLiteral("login"));
    QVERIFY(qobject_cast<LoginScreen *>(gateOf(app)->content())->isLogin());
  }

  void introductionDrawsItsSymbolsFromTheIconFont() {
    OnboardingScreen intro([]() -> kit::Task<void> { co_return; });
    intro.resize(600, 800);
    intro.show();
    // This covers texts only. The symbols are drawn as pixmaps, which have no glyphs to look at,
    // so the loop below checks them separately.
    QCOMPARE(missingGlyphs(&intro), QStringList());
    QStringList symbols;
    for (auto *tile : intro.findChildren<QLabel *>(QStringLiteral("onboardingSymbol"))) {
      // The icon's name is kept as a property on the label, since a pixmap cannot tell what it
      // shows.
      symbols << tile->property("kitIcon").toString();
      QVERIFY(!tile->pixmap().isNull());
      QVERIFY(kit::Icons::has(symbols.last()));
    }
    QCOMPARE(symbols, (QStringList{"chat_bubble", "account_balance_wallet", "verified_user"}));
  }

  // Return and Right both go one page forward, from 0 to 1 to 2. On the last page Return finishes
  // the introduction, and the counter shows that this happens once and not earlier.
  void enteringIntroductionByKeyboard() {
    int completed = 0;
    OnboardingScreen intro([&completed]() -> kit::Task<void> {
      ++completed;
      co_return;
    });
    intro.show();
    QTest::keyClick(&intro, Qt::Key_Return);
    QCOMPARE(intro.currentIndex(), 1);
    QTest::keyClick(&intro, Qt::Key_Right);
    QCOMPARE(intro.currentIndex(), 2);
    QVERIFY(startButtonWithText(&intro, QStringLiteral("Start using Talvik")));
    QCOMPARE(completed, 0);
    QTest::keyClick(&intro, Qt::Key_Return);
    QCOMPARE(completed, 1);
  }

  // The two answers differ on purpose: an identifier can look like a phone number and still not be
  // a valid one.
  void loginChecksFieldsBeforeSending_data() {
    QTest::addColumn<QString>("identifier");
    QTest::addColumn<bool>("looksLikePhone");
    QTest::addColumn<bool>("validPhone");
    QTest::newRow("Nigerian local form") << "0803 123 4567" << true << true;
    // Ten digits starting with 0 are still taken for a phone number, but a valid local one has
    // eleven, as in the row above.
    QTest::newRow("local form one digit short") << "0803 123 456" << true << false;
    // Spaces, brackets and hyphens do not count against the number.
    QTest::newRow("international") << "+234 (803) 123-4567" << true << true;
    // Six digits do not even look like a phone number, so such an entry is treated like the email
    // below.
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
