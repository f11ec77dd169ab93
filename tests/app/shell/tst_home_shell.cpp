/*
 * Checks how the home shell, its tabs and openDestination() work together. HomeTabs holds the
 * selected index and the ride flag as static state: the dock and openDestination() change the
 * index, and the shell follows it with its pager, dock, handle and explore flag. HomeTabsTest
 * covers the index and path rules alone, while HomeShellTest runs a HomeShellView as the first
 * page of a navigator. Because the state is static, both classes reset it before each test.
 */
#include <QLabel>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>

#include "app/shell/home/home_overflow_menu.h"
#include "app/shell/home/home_shell_view.h"
#include "app/shell/home/home_tabs.h"
#include "app/shell/navigation/talvik_destinations.h"
#include "app/common/media/video_playback_focus.h"
#include "kit/clock.h"
#include "kit/task.h"
#include "kit/ui/dialogs.h"
#include "kit/ui/motion.h"
#include "kit/ui/navigator.h"
#include "kit/ui/page_view.h"
#include "support/test_main.h"
#include "support/wait.h"

namespace {

// The order sets the tab indexes used throughout the tests: feed 0, flow 1, business 2, chats 3,
// you 4.
QList<QWidget *> fivePages() {
  QList<QWidget *> pages;
  for (const char *name : {"feed", "flow", "business", "chats", "you"}) {
    auto *page = new QLabel(QString::fromLatin1(name));
    page->setObjectName(QString::fromLatin1(name));
    pages << page;
  }
  return pages;
}

// A navigator whose first page is a home shell of five labelled pages.
struct ShellFixture {
  kit::Navigator nav;
  // Filled in by the route's builder, so it is null until the navigator has built the page.
  HomeShellView *shell = nullptr;
  kit::ValueNotifier<bool> explore{false};
  ShellFixture() {
    nav.resize(400, 700);
    auto route = std::make_unique<kit::PageRoute>([this] {
      shell = new HomeShellView(fivePages(), &explore, nullptr);
      return shell;
    });
    kit::detach(nav.push(std::move(route)), "test");
    nav.show();
    // Lets the push and the show finish, so tests can use the shell as soon as the fixture is
    // constructed.
    talvik::test::runQueuedWork();
  }
};

}  // namespace

class HomeTabsTest : public QObject {
  Q_OBJECT
 private slots:
  void init() {
    HomeTabs::index().setValue(0);
    HomeTabs::lastIsRide().setValue(false);
  }

  void selectIgnoresOutOfRange() {
    HomeTabs::select(3);
    // Out-of-range values are dropped, not clamped: after 3, neither 5 nor -1 moves the index to 4
    // or 0.
    HomeTabs::select(5);
    HomeTabs::select(-1);
    QCOMPARE(HomeTabs::index().value(), 3);
  }

  void indexForPath_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("ride");
    QTest::addColumn<int>("expected");  // -1: none
    // The rows fix how a path is cleaned up: a trailing slash and surrounding blanks are ignored
    // and an empty path counts as the root, but letter case is kept, so "/Chats" matches no tab.
    QTest::newRow("chats with slash") << "/chats/" << false << 3;
    QTest::newRow("empty") << "" << false << 0;
    QTest::newRow("root") << " / " << false << 0;
    // Index 4 belongs to one path at a time. With the ride flag off it is "/you" and "/ride" gives
    // none; with the flag on it is the other way round.
    QTest::newRow("ride off") << "/ride" << false << -1;
    QTest::newRow("ride on") << "/ride" << true << 4;
    QTest::newRow("you with ride") << "/you" << true << -1;
    QTest::newRow("you") << "/you" << false << 4;
    QTest::newRow("groups is not a tab") << "/groups" << false << -1;
    QTest::newRow("case matters") << "/Chats" << false << -1;
  }
  void indexForPath() {
    QFETCH(QString, path);
    QFETCH(bool, ride);
    QFETCH(int, expected);
    HomeTabs::lastIsRide().setValue(ride);
    const auto got = HomeTabs::indexForPath(path);
    QCOMPARE(got.value_or(-1), expected);
  }

  void pathOfClampsAndFollowsRide() {
    // Unlike select(), this lookup clamps: 7 becomes 4 and -3 becomes 0. The ride flag then
    // decides which path index 4 gives, and leaves index 2 at "/business".
    QCOMPARE(HomeTabs::pathOf(7), QStringLiteral("/you"));
    QCOMPARE(HomeTabs::pathOf(-3), QStringLiteral("/"));
    HomeTabs::lastIsRide().setValue(true);
    QCOMPARE(HomeTabs::pathOf(7), QStringLiteral("/ride"));
    QCOMPARE(HomeTabs::pathOf(2), QStringLiteral("/business"));
  }
};

class HomeShellTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() { kit::Motion::setEnabled(false); }
  void init() {
    HomeTabs::index().setValue(0);
    HomeTabs::lastIsRide().setValue(false);
  }

  void dockSelectsPagesAndShowsOnEveryTabButFlow() {
    ShellFixture f;
    QVERIFY(HomeShellView::isShown());
    auto *dock = f.shell->dock();
    const QStringList labels{"Feed", "Flow", "Business", "Chats", "You"};
    for (int i = 0; i < 5; ++i) QCOMPARE(dock->destination(i)->label(), labels[i]);
    // One click has to reach the shared index, the pager and the marks on the dock. No queued work
    // is run in between, so the shell must follow the index at once.
    QTest::mouseClick(dock->destination(3), Qt::LeftButton);
    QCOMPARE(HomeTabs::index().value(), 3);
    QCOMPARE(f.shell->pager()->currentPage(), 3);
    QVERIFY(dock->destination(3)->isSelected());
    QVERIFY(!dock->destination(0)->isSelected());
    QVERIFY(f.shell->dockShown());
    QVERIFY(!f.explore.value());

    // Flow is the one tab where the dock gives way to the handle and the explore flag turns on.
    // Selecting it through HomeTabs shows that the shell listens to the index, not just to its own
    // dock.
    HomeTabs::select(1);
    QCOMPARE(f.shell->pager()->currentPage(), 1);
    QVERIFY(f.explore.value());
    QVERIFY(!f.shell->dockShown());
    QVERIFY(f.shell->handle()->isVisible());
    QCOMPARE(f.shell->handle()->accessibleName(), QStringLiteral("Show navigation"));
  }

  void handlePeeksTheDockForFourSeconds() {
    // Created before the shell, so the peek is timed by the fake clock, and destroyed after it.
    kit::FakeClock clock;
    ShellFixture f;
    HomeTabs::select(1);
    QVERIFY(!f.shell->dockShown());
    QTest::mouseClick(f.shell->handle(), Qt::LeftButton);
    QVERIFY(f.shell->dockShown());
    // The two steps bracket the limit: at 3900 ms the dock is still up, and at 3900 + 200 = 4100
    // ms it is gone.
    clock.advance(3900);
    QVERIFY(f.shell->dockShown());
    clock.advance(200);
    QVERIFY(!f.shell->dockShown());
    // Changing the tab ends a peek at once.
    QTest::mouseClick(f.shell->handle(), Qt::LeftButton);
    // No time passes on the clock here, so only the tab change can have hidden the dock again.
    HomeTabs::select(0);
    HomeTabs::select(1);
    QVERIFY(!f.shell->dockShown());
  }

  void backOnAnotherTabGoesToFeed() {
    ShellFixture f;
    HomeTabs::select(3);
    // The first back is answered with true and spent on moving to tab 0, with the shell's route
    // left in place. The second finds tab 0 already selected and gets false.
    auto asked = f.nav.maybePop();
    QVERIFY(kit::test::await(std::move(asked)));  // handled: the shell stays
    QCOMPARE(HomeTabs::index().value(), 0);
    QCOMPARE(f.nav.routes().size(), 1);
    auto again = f.nav.maybePop();
    QVERIFY(!kit::test::await(std::move(again)));  // on the Feed it may leave
  }

  void fifthLabelFollowsRideTab() {
    ShellFixture f;
    HomeTabs::lastIsRide().setValue(true);
    QCOMPARE(f.shell->dock()->destination(4)->label(), QStringLiteral("Ride"));
    HomeTabs::lastIsRide().setValue(false);
    QCOMPARE(f.shell->dock()->destination(4)->label(), QStringLiteral("You"));
  }

  void openDestinationSelectsTabsOnlyWhileTheShellIsShown() {
    {
      // The inner block destroys the fixture, and with it the shell, before the second half runs.
      // That is what turns isShown() false for the checks below.
      ShellFixture f;
      auto other = std::make_unique<kit::PageRoute>([] { return new QLabel("above"); });
      kit::detach(f.nav.push(std::move(other)), "test");
      QCOMPARE(f.nav.routes().size(), 2);
      // Asked from a page above the shell, a tab path closes that page, so the routes go from 2 to
      // 1, and selects tab 3 instead of pushing a second chats page.
      kit::detach(openDestination(f.nav.current()->widget(), QStringLiteral("/chats")), "test");
      QCOMPARE(f.nav.routes().size(), 1);
      QCOMPARE(HomeTabs::index().value(), 3);
      // Not a tab: always a page.
      kit::detach(openDestination(f.shell, QStringLiteral("/groups")), "test");
      QCOMPARE(f.nav.routes().size(), 2);
      QCOMPARE(f.nav.current()->name(), QStringLiteral("/groups"));
      // An unknown path pushes nothing: the count stays at the 2 left by "/groups".
      kit::detach(openDestination(f.shell, QStringLiteral("/nowhere")), "test");
      QCOMPARE(f.nav.routes().size(), 2);
    }
    QVERIFY(!HomeShellView::isShown());
    // With no shell to select a tab in, the same "/chats" is pushed as a page of its own, named
    // after its path.
    kit::Navigator nav;
    auto blank = std::make_unique<kit::PageRoute>([] { return new QLabel("start"); });
    kit::detach(nav.push(std::move(blank)), "test");
    kit::detach(openDestination(nav.current()->widget(), QStringLiteral("/chats")), "test");
    QCOMPARE(nav.routes().size(), 2);
    QCOMPARE(nav.current()->name(), QStringLiteral("/chats"));
  }

  void overflowMenuListsItsEntries() {
    HomeOverflowMenu menu;
    QCOMPARE(menu.toolTip(), QStringLiteral("More options"));
    QStringList labels;
    for (QAction *a : menu.popup()->actions()) labels << a->text();
    // The whole list is compared, so the order of the entries counts as well as their texts.
    QCOMPARE(labels, (QStringList{"Status updates", "Find people", "Groups", "Saved posts", "Transaction history",
                                  "Starred messages", "Profile", "Account settings", "Logout"}));
  }
};

TALVIK_TEST(HomeTabsTest)
TALVIK_TEST(HomeShellTest)
#include "tst_home_shell.moc"
