/*
 * Follows an update notice from the published release document to the bar on the window. Tests
 * write platformConfig/appRelease with the bed's admin access, start AppUpdateService with a
 * chosen build number and read the resulting state; the last one also clicks the bar and resizes
 * its window. After a new document is published, a check or a sign-in makes the service read it.
 * The service's state, the installed build and the remembered dismissal outlive a test, so init
 * and cleanup clear them.
 */
#include "app/shell/app_update_service.h"
#include "app/common/errors/app_build.h"
#include "app/shell/app_update_bar.h"
#include "app/shell/web_update_bar.h"
#include "kit/preferences.h"
#include "kit/task.h"
#include "support/app_testbed.h"
#include "support/test_main.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <memory>
#include "support/wait.h"

using namespace std::chrono_literals;
using talvik::test::AppTestbed;

namespace {

const QString url = QStringLiteral("https://talvik.example/download/windows");

// The builds are kit::Value so that a test can also publish text where a number belongs. Passing
// nullopt leaves the url key out altogether.
kit::Map windows(kit::Value latest, kit::Value minimum, std::optional<QString> address = url) {
  kit::Map w;
  w.insert(QStringLiteral("latestBuild"), std::move(latest));
  w.insert(QStringLiteral("minBuild"), std::move(minimum));
  if (address) w.insert(QStringLiteral("url"), *address);
  return w;
}

}  // namespace

class AppUpdateTest : public QObject {
  Q_OBJECT

  std::unique_ptr<AppTestbed> bed;

  // Builds the document from nothing each time; without win it has no windows entry at all.
  void publish(std::optional<kit::Map> win, const QString &message = {}) {
    kit::Map doc;
    if (win) doc.insert(QStringLiteral("windows"), *win);
    if (!message.isEmpty()) doc.insert(QStringLiteral("message"), message);
    kit::test::await(bed->admin().doc(QStringLiteral("platformConfig/appRelease")).set(doc));
  }
  // The build number is set first because start compares it with the release. Running the queued
  // work lets the outcome reach the state and the widgets.
  void startWith(const QString &build) {
    AppBuild::setBuildNumber(build);
    kit::test::await(AppUpdateService::start());
    talvik::test::runQueuedWork();
  }
  // Without force this is the check made on coming to the foreground, which may be skipped when
  // the last one is recent.
  void check(bool force = false) {
    kit::test::await(AppUpdateService::check(force));
    talvik::test::runQueuedWork();
  }
  // Turns the absence of a notice into nullopt, so tests can compare the kind without touching an
  // empty state.
  std::optional<AppUpdateKind> kind() const {
    const auto &s = AppUpdateService::state().value();
    return s ? std::optional(s->kind) : std::nullopt;
  }

 private slots:
  void init() {
    bed = std::make_unique<AppTestbed>(true);
    bed->signInAs(QStringLiteral("ada"));
    AppUpdateService::reset();
    kit::test::await(kit::Preferences::instance().remove(AppUpdateService::dismissedBuildKey));
  }
  // The service is reset while the bed still exists, so it does not outlive the cloud it was
  // reading from.
  void cleanup() {
    AppUpdateService::reset();
    AppBuild::setBuildNumber(QString());
    bed.reset();
  }

  // Build 120 lies between the minimum 118 and the latest 125, so the update is offered but not
  // demanded. Closing it stores 125; another check of the same release stays silent, and 126
  // brings the offer back.
  void offerClosedStaysClosedUntilANewerBuild() {
    publish(windows(125, 118));
    startWith(QStringLiteral("120"));
    QCOMPARE(AppUpdateService::installedBuild(), 120);
    QCOMPARE(kind(), std::optional(AppUpdateKind::available));
    QCOMPARE(AppUpdateService::state().value()->latestBuild, 125);

    kit::test::await(AppUpdateService::dismiss());
    QVERIFY(!kind());
    QCOMPARE(kit::Preferences::instance().getInt(AppUpdateService::dismissedBuildKey), 125);
    check(true);
    QVERIFY(!kind());

    publish(windows(126, 118));
    check(true);
    QCOMPARE(kind(), std::optional(AppUpdateKind::available));
    QCOMPARE(AppUpdateService::state().value()->latestBuild, 126);
  }

  // 117 is below the minimum of 118, which makes the update required. The message loses the spaces
  // around it.
  void belowTheMinimumIsRequired() {
    publish(windows(125, 118), QStringLiteral("  Faster wallet.  "));
    startWith(QStringLiteral("117"));
    QCOMPARE(kind(), std::optional(AppUpdateKind::required));
    QCOMPARE(AppUpdateService::state().value()->message, QStringLiteral("Faster wallet."));
  }

  // Without an address there is nowhere to send the user, so even a required notice goes away. An
  // unreadable release, in the next test, leaves the notice standing instead.
  void noAddressRemovesEveryNotice() {
    publish(windows(125, 118));
    startWith(QStringLiteral("117"));
    QCOMPARE(kind(), std::optional(AppUpdateKind::required));
    publish(windows(125, 118, std::nullopt));
    check(true);
    QVERIFY(!kind());
  }

  void unreadableReleaseLeavesTheNoticeAsItWas_data() {
    QTest::addColumn<int>("variant");
    QTest::newRow("windows missing") << 0;
    QTest::newRow("latestBuild as text") << 1;
    QTest::newRow("document removed") << 2;
  }
  void unreadableReleaseLeavesTheNoticeAsItWas() {
    QFETCH(int, variant);
    publish(windows(125, 118));
    startWith(QStringLiteral("120"));
    QCOMPARE(kind(), std::optional(AppUpdateKind::available));
    if (variant == 0) publish(std::nullopt, QStringLiteral("hello"));
    // The text "130" is not read as a number. The minimum of 125 is readable and above build 120,
    // so using half of the entry would turn the notice into a required one.
    if (variant == 1) publish(windows(QStringLiteral("130"), 125));
    if (variant == 2)
      kit::test::await(bed->admin().doc(QStringLiteral("platformConfig/appRelease")).remove());
    check(true);
    QCOMPARE(kind(), std::optional(AppUpdateKind::available));
    QCOMPARE(AppUpdateService::state().value()->latestBuild, 125);
  }

  void foregroundChecksWaitSixHoursButSignInsDoNot() {
    publish(windows(120, 100));
    startWith(QStringLiteral("120"));
    QVERIFY(!kind());
    publish(windows(125, 100));

    // One minute short of six hours the check is skipped; the next minute makes exactly six hours,
    // and that is enough.
    bed->clock()->advance(5h + 59min);
    check();
    QVERIFY(!kind());  // nothing was read
    bed->clock()->advance(1min);
    check();
    QCOMPARE(kind(), std::optional(AppUpdateKind::available));

    // Dismissing clears the notice but also remembers 125, which would keep it closed. Removing
    // that memory means the notice can return as soon as the release is read again, here by the
    // sign-in with no time passed.
    kit::test::await(AppUpdateService::dismiss());
    kit::test::await(kit::Preferences::instance().remove(AppUpdateService::dismissedBuildKey));
    bed->signOut();
    bed->signInAs(QStringLiteral("bob"));  // a sign-in always reads, however recent the last check
    talvik::test::runQueuedWork();
    QCOMPARE(kind(), std::optional(AppUpdateKind::available));
  }

  // A build such as "1.2.0+beta" gives 0, and then even a forced check is not made: no time of a
  // last check is recorded.
  void aBuildThatIsNotANumberSwitchesItOff() {
    publish(windows(125, 118));
    startWith(QStringLiteral("1.2.0+beta"));
    QCOMPARE(AppUpdateService::installedBuild(), 0);
    check(true);
    QVERIFY(!kind());
    QVERIFY(!AppUpdateService::lastCheck());
  }

  void barShowsThePillAndTheCover() {
    QWidget window;
    window.resize(800, 600);
    // Both bars are children of the window, which deletes them.
    auto *web = new WebUpdateBar(&window);
    auto *bar = new AppUpdateBar(&window);
    window.show();
    QVERIFY(!bar->isVisible());
    QVERIFY(!web->isVisible());  // the desktop build never says it was updated

    publish(windows(125, 118));
    startWith(QStringLiteral("120"));
    QVERIFY(bar->pill());
    QVERIFY(!bar->cover());
    // A pill at the top centre: the rest of the window keeps its clicks.
    QVERIFY(bar->geometry().width() < 800);
    // One pixel of tolerance covers the whole-number centre of a rectangle with an even width.
    QVERIFY(qAbs(bar->geometry().center().x() - 400) <= 1);
    QVERIFY(bar->geometry().top() < 20);

    QTest::mouseClick(bar->updateButton(), Qt::LeftButton);
    talvik::test::runQueuedWork();
    // The bed records the addresses that are opened, so the click can be checked without starting
    // a browser.
    QCOMPARE(bed->urls().opened, QList<QUrl>{QUrl(url)});
    QVERIFY(AppUpdateService::state().value());  // opening changes nothing

    QTest::mouseClick(bar->laterButton(), Qt::LeftButton);
    talvik::test::runQueuedWork();
    QVERIFY(!bar->isVisible());

    // The offer for 125 was just closed, but a minimum of 121 is above build 120. A required
    // update ignores the dismissal and covers the whole window.
    publish(windows(125, 121));
    check(true);
    QVERIFY(bar->cover());
    QCOMPARE(bar->geometry(), window.rect());
    QCOMPARE(bar->coverMessage()->text(),
             QStringLiteral("This version of Talvik is no longer supported. The update takes a minute, and your account, "
                            "chats and wallet stay as they are."));
    // The cover follows the window at once, so no part of it becomes clickable after a resize.
    window.resize(500, 400);
    QCOMPARE(bar->geometry(), window.rect());
  }
};

TALVIK_TEST(AppUpdateTest)
#include "tst_app_update.moc"
