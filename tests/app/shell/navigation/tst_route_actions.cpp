/*
 * Drives route closing, profile opening and growth events against the navigator and test cloud
 * that NavigationFixture supplies. Pages are pushed under a name, so a test can compare the whole
 * stack with a list of names. Opening a profile and logging an event finish later, which is why
 * the tests run the queue or await a task before they look. Logged events are read back through
 * the admin handle, which also works while the user is signed out.
 */
#include <QLabel>
#include <QTest>

#include "app/people/contact_profile_screen.h"
#include "app/shell/growth_events.h"
#include "app/shell/navigation/route_actions.h"
#include "kit/preferences.h"
#include "kit/ui/dialogs.h"
#include "kit/ui/snack_bars.h"
#include "navigation_fixture.h"
#include "support/test_main.h"

class RouteActionsTest : public QObject {
  Q_OBJECT

  static QWidget *pushPage(kit::Navigator &nav, const QString &name) {
    // The builder fills this through a reference, so push has to run the builder before it
    // returns. A later build would hand the caller null and then write to a local that is gone.
    QWidget *made = nullptr;
    kit::detach(nav.push(std::make_unique<kit::PageRoute>(
                    [&made, name] {
                      made = new QWidget;
                      made->setObjectName(name);
                      return made;
                    },
                    name)),
                "test");
    return made;
  }
  static QStringList names(kit::Navigator &nav) {
    QStringList list;
    for (kit::Route *r : nav.routes()) list << r->name();
    return list;
  }
  static QStringList snackTexts(kit::Navigator &nav) {
    QStringList texts;
    // With no snack bar showing the list stays empty, so a contains check on it fails instead of
    // crashing.
    if (QWidget *bar = nav.snackBars()->currentWidget())
      for (QLabel *label : bar->findChildren<QLabel *>()) texts << label->text();
    return texts;
  }

 private slots:
  void closeRouteClosesDialogsAboveThePage() {
    NavigationFixture f(false);
    pushPage(*f.navigator, "home");
    QWidget *page = pushPage(*f.navigator, "page");
    kit::detach(kit::showDialog(page, [] { return new QLabel("Sure?"); }), "test");
    // Home, page and the dialog: a dialog is a route of its own, so closing only the top one would
    // leave "page" behind.
    QCOMPARE(f.pages(), 3);
    closeRouteOf(page);
    QCOMPARE(names(*f.navigator), QStringList{"home"});
  }

  void closeRouteTakesACoveredPageOut() {
    NavigationFixture f(false);
    pushPage(*f.navigator, "home");
    QWidget *covered = pushPage(*f.navigator, "covered");
    pushPage(*f.navigator, "top");
    closeRouteOf(covered);
    QCOMPARE(names(*f.navigator), (QStringList{"home", "top"}));
    closeRouteOf(covered);  // already gone: nothing happens
    QCOMPARE(names(*f.navigator), (QStringList{"home", "top"}));
  }

  void openUserProfile() {
    NavigationFixture f;
    QWidget *home = pushPage(*f.navigator, "home");
    f.put("users/bob", {{"displayName", "Bob Ade"}, {"about", "Baker"}});

    auto opened = ::openUserProfile(home, " bob ");
    auto *profile = f.top<ContactProfileScreen>();
    talvik::test::runQueuedWork();
    // Look the top page up again, since the queue may have changed what is on top.
    profile = f.top<ContactProfileScreen>();
    QVERIFY(profile);
    QCOMPARE(profile->user().uid, QString("bob"));
    QVERIFY(!opened.isReady());  // answers once the profile closes
    f.navigator->pop();
    talvik::test::runQueuedWork();
    QVERIFY(opened.isReady());
    QVERIFY(kit::test::await(std::move(opened)));

    QVERIFY(!kit::test::await(::openUserProfile(home, "deleted")));
    QVERIFY(snackTexts(*f.navigator).contains("This account is no longer on Talvik."));
    QVERIFY(!kit::test::await(::openUserProfile(home, "  ")));
    QCOMPARE(names(*f.navigator), QStringList{"home"});
  }

  void profileByUidGoesThroughTheNavigator() {
    NavigationFixture f;
    f.put("users/bob", {{"displayName", "Bob Ade"}});
    // No widget is passed here, unlike ::openUserProfile, so the service has to reach the
    // navigator by itself.
    auto open = NavigationService::openProfileByUid("bob");
    talvik::test::runQueuedWork();
    QVERIFY(f.top<ContactProfileScreen>());
  }

  void growthEventsOncePerUser() {
    NavigationFixture f(true, false);
    auto logged = [&](const QString &name) {
      return kit::test::await(f.bed->admin().collection("analyticsEvents").whereEqualTo("name", name).get()).size();
    };
    // An amount of 0 must not set the flag either, or the real first payment of 500 would go
    // unlogged.
    GrowthEvents::moneyIn(0);
    talvik::test::runQueuedWork();
    QCOMPARE(logged("first_money_in"), 0);
    QVERIFY(!kit::Preferences::instance().containsKey("growth_first_money_in_" + f.uid()));
    GrowthEvents::moneyIn(500);
    talvik::test::runQueuedWork();
    GrowthEvents::moneyIn(900);
    talvik::test::runQueuedWork();
    QCOMPARE(logged("first_money_in"), 1);
    QVERIFY(kit::Preferences::instance().getBool("growth_first_money_in_" + f.uid()));

    kit::test::await(GrowthEvents::transferSent(1500.5));
    kit::test::await(GrowthEvents::transferSent(20));
    auto transfers = kit::test::await(f.bed->admin().collection("analyticsEvents").whereEqualTo("name", "first_transfer").get());
    QCOMPARE(transfers.size(), 1);
    const kit::Map params = transfers.docs().front().data()["parameters"].asMap();
    QCOMPARE(params["value"].asDouble(), 1500.5);
    QCOMPARE(params["currency"].asString(), QString("NGN"));

    // With nobody signed in the event is dropped. The count goes by event name alone, so an entry
    // logged under any user would show.
    f.bed->signOut();
    kit::test::await(GrowthEvents::accountNumberIssued());
    f.bed->signInAs("ada");
    QCOMPARE(logged("account_number_issued"), 0);
  }
};

TALVIK_TEST(RouteActionsTest)
#include "tst_route_actions.moc"
