/*
 * Runs the home overflow menu inside a real TalvikApp and checks what its entries lead to. Each
 * test signs in on an AppTestbed, builds the app, pushes a page holding a HomeOverflowMenu onto
 * the app's navigator and triggers the menu action whose data string names the entry. The outcome
 * is read back from the auth service for logout, or from the navigator's current route, which
 * menuDescribe() turns into a short text to compare. closeAndSettle() ends both tests while the
 * testbed is still alive.
 */
#include <QMenu>
#include <QTest>

#include "app/app_scope.h"
#include "app/chat/inbox/chat_list_screen.h"
#include "app/people/discover_people_screen.h"
#include "app/feed/feed_bookmarks_screen.h"
#include "app/shell/home/home_overflow_menu.h"
#include "app/shell/home/home_tabs.h"
#include "app/accounts/settings/profile_screen.h"
#include "app/chat/conversation/starred_messages_screen.h"
#include "app/stories/stories_screen.h"
#include "app/chat/payments/transaction_history_screen.h"
#include "app/common/app_cloud.h"
#include "app/accounts/auth_service.h"
#include "app/talvik_app.h"
#include "kit/preferences.h"
#include "kit/ui/motion.h"
#include "kit/ui/navigator.h"
#include "support/app_testbed.h"
#include "support/test_main.h"
#include "support/wait.h"

namespace {

// What a chosen entry opened on top of the menu's page: the page's kind and what tells its form.
QString menuDescribe(kit::Route *route) {
  QWidget *page = route ? route->widget() : nullptr;
  if (auto *stories = qobject_cast<StoriesScreen *>(page))
    return QStringLiteral("stories of %1").arg(stories->authorId() ? "some" : "everyone");
  if (qobject_cast<DiscoverPeopleScreen *>(page)) return QStringLiteral("discover");
  if (auto *chats = qobject_cast<ChatListScreen *>(page))
    return QStringLiteral("chats %1 at %2").arg(chats->groupsOnly() ? "groups" : "all", route->name());
  if (qobject_cast<FeedBookmarksScreen *>(page)) return QStringLiteral("bookmarks");
  if (qobject_cast<TransactionHistoryScreen *>(page)) return QStringLiteral("transactions");
  if (qobject_cast<StarredMessagesScreen *>(page)) return QStringLiteral("starred");
  if (auto *profile = qobject_cast<ProfileScreen *>(page))
    return profile->view() == ProfileView::settings ? QStringLiteral("profile settings") : QStringLiteral("profile");
  // A page of another kind is reported by its class name, so a failed comparison shows what opened
  // in place of the expected page. "nothing" stands for a null route as well as a route without a
  // widget.
  return page ? QString::fromLatin1(page->metaObject()->className()) : QStringLiteral("nothing");
}

// Closes the app and lets the writes its screens started reach the store while the test's cloud is
// still there.
void closeAndSettle(std::unique_ptr<TalvikApp> &app) {
  // The app goes first, since closing its screens can queue further writes, and only then is the
  // queue run. Callers declare the testbed before the app and call this before the testbed leaves
  // scope.
  app.reset();
  talvik::test::runQueuedWork();
}

}  // namespace

class HomeMenuTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() {
    kit::Motion::setEnabled(false);
    kit::test::await(kit::Preferences::instance().setBool(QStringLiteral("onboardingComplete"), true));
  }

  void logoutSignsOutOfTheRootAuthService() {
    talvik::test::AppTestbed bed;
    bed.signInAs(QStringLiteral("ada"));
    auto app = std::make_unique<TalvikApp>();
    app->show();
    QVERIFY(app->scope().auth().user().has_value());
    HomeOverflowMenu *menu = nullptr;
    // The builder stores the menu in a local of the test, and that pointer stays null until the
    // navigator builds the page. The wait that follows is therefore needed before the menu is
    // touched.
    kit::detach(app->navigator()->push(std::make_unique<kit::PageRoute>([&menu] {
      menu = new HomeOverflowMenu;
      return menu;
    })),
                "test");
    TRY_VERIFY(menu);
    // No separate check that the entry was found is needed: without a "logout" action the user
    // stays signed in and the wait below fails.
    for (QAction *a : menu->popup()->actions())
      if (a->data().toString() == QLatin1String("logout")) a->trigger();
    TRY_VERIFY(!app->scope().auth().user().has_value());
    QVERIFY(AppCloud::currentUid().isEmpty());
    closeAndSettle(app);
  }

  void eachEntryOpensWhatItSays_data() {
    // "value" is matched against the action's data string, not its visible label. "opened" is the
    // text menuDescribe() must return, so the groups row checks both the groupsOnly() form of the
    // chat list and its route name "/groups".
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("opened");
    QTest::newRow("status") << "status" << "stories of everyone";
    QTest::newRow("discover") << "discover" << "discover";
    QTest::newRow("groups") << "groups" << "chats groups at /groups";
    QTest::newRow("saved") << "saved" << "bookmarks";
    QTest::newRow("transactions") << "transactions" << "transactions";
    QTest::newRow("starred") << "starred" << "starred";
    QTest::newRow("profile") << "profile" << "profile";
    QTest::newRow("settings") << "settings" << "profile settings";
  }
  void eachEntryOpensWhatItSays() {
    QFETCH(QString, value);
    QFETCH(QString, opened);
    // The tab index is static and outlives an app, so every row starts again from the first tab.
    HomeTabs::index().setValue(0);
    talvik::test::AppTestbed bed;
    bed.signInAs(QStringLiteral("ada"));
    auto app = std::make_unique<TalvikApp>();
    app->resize(420, 800);
    app->show();
    HomeOverflowMenu *menu = nullptr;
    kit::detach(app->navigator()->push(std::make_unique<kit::PageRoute>([&menu] {
      menu = new HomeOverflowMenu;
      return menu;
    })),
                "test");
    TRY_VERIFY(menu && menu->isVisible());
    // Counted with the menu's page already on top, so the check for one more route holds however
    // many pages the app opened by itself.
    const int below = int(app->navigator()->routes().size());
    QAction *entry = nullptr;
    for (QAction *a : menu->popup()->actions())
      if (a->data().toString() == value) entry = a;
    // Stops the row here when no action carries the value, as the pointer is used on the next
    // step.
    QVERIFY(entry);
    entry->trigger();  // as a click on the entry does
    TRY_COMPARE(int(app->navigator()->routes().size()), below + 1);
    QCOMPARE(menuDescribe(app->navigator()->current()), opened);
    // Opening an entry must leave the user signed in; only the logout test expects an empty uid.
    QVERIFY(!AppCloud::currentUid().isEmpty());
    closeAndSettle(app);
  }
};

TALVIK_TEST(HomeMenuTest)
#include "tst_home_menu.moc"
