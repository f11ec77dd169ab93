// Where the home shell's last tab becomes the ride tab: the built-in and cached areas, the back end's
// answer when there is no position, and the position winning over it.
#include <QTest>

#include "app/rides/ride_tab.h"
#include "app/shell/home/home_tabs.h"
#include "kit/json.h"
#include "kit/preferences.h"
#include "support/app_testbed.h"
#include "support/test_main.h"

using namespace Qt::StringLiterals;
using kit::test::await;
using talvik::test::AppTestbed;

namespace ride_tab_tests {

const QString nearKey = u"rideTab.near.v1"_s;
const QString areasKey = u"rideTab.areas.v1"_s;

// A fresh process's ride tab and preferences, signed out, without a location permission.
struct FreshRun {
  AppTestbed bed;
  FreshRun() {
    RideTab::reset();
    HomeTabs::lastIsRide().setValue(false);
    await(kit::Preferences::instance().remove(nearKey));
    await(kit::Preferences::instance().remove(areasKey));
    bed.geolocation().permission = kit::GeoPermission::denied;
  }
  ~FreshRun() { RideTab::reset(); }
  void put(const QString &path, const kit::Map &data) {
    bed.cloud().store().commit({cloud::local::Write::set(path, data, true)}, cloud::Caller::serverRights());
  }
  void locatedAt(double lat, double lng) {
    bed.geolocation().permission = kit::GeoPermission::whileInUse;
    bed.geolocation().lastKnown = kit::GeoFix{lat, lng, 10, 0, 0, QDateTime::currentDateTimeUtc()};
  }
};

}  // namespace ride_tab_tests

using ride_tab_tests::areasKey;
using ride_tab_tests::FreshRun;
using ride_tab_tests::nearKey;

class RideTabTest : public QObject {
  Q_OBJECT
 private slots:
  void builtInAreasNearAndCover_data() {
    QTest::addColumn<double>("lat");
    QTest::addColumn<double>("lng");
    QTest::addColumn<bool>("near");
    QTest::addColumn<bool>("covers");
    QTest::newRow("Abuja centre") << 8.899 << 7.35 << true << true;
    QTest::newRow("10 km north of Abuja") << 9.2577 << 7.35 << true << false;
    QTest::newRow("20 km north of Abuja") << 9.3475 << 7.35 << false << false;
    QTest::newRow("Kano box corner") << 11.8603 << 8.3873 << true << true;
    QTest::newRow("Lagos") << 6.45 << 3.39 << false << false;
  }
  void builtInAreasNearAndCover() {
    QFETCH(double, lat);
    QFETCH(double, lng);
    QFETCH(bool, near);
    QFETCH(bool, covers);
    FreshRun run;
    QCOMPARE(RideTab::near(lat, lng), near);
    QCOMPARE(RideTab::covers(lat, lng), covers);
    QCOMPARE(RideTab::areaNames(), u"Abuja (AMAC) and Kano metropolis"_s);
  }

  void theCachedListAndDecisionComeBackAtOnce() {
    FreshRun run;
    run.bed.signOut();
    QList<DriveArea> areas = RideTab::builtInAreas();
    areas[1].enabled = false;
    kit::List maps;
    for (const DriveArea &a : areas) maps.push_back(a.toMap());
    await(kit::Preferences::instance().setString(areasKey, QString::fromUtf8(kit::json::encode(maps))));
    await(kit::Preferences::instance().setBool(nearKey, true));
    await(RideTab::start());
    QVERIFY(HomeTabs::lastIsRide().value());
    QCOMPARE(RideTab::areaNames(), u"Abuja (AMAC)"_s);  // a disabled area is never named nor near
    QVERIFY(!RideTab::near(11.995, 8.525));

    // A cache of "[]" empties the list; a bad one keeps what was there.
    RideTab::reset();
    await(kit::Preferences::instance().setString(areasKey, u"[]"_s));
    await(RideTab::start());
    QVERIFY(!RideTab::covers(8.899, 7.35));
    QCOMPARE(RideTab::areaNames(), QString());
    RideTab::reset();
    await(kit::Preferences::instance().setString(areasKey, u"[{\"id\":\"a\"}, 3]"_s));
    await(RideTab::start());
    QCOMPARE(RideTab::areas().size(), 2);
  }

  void withoutAPositionTheBackEndCanTurnTheTabOn() {
    FreshRun run;
    const QString uid = run.bed.signInAs("ada");
    run.put(u"users/"_s + uid, {{"displayName", "Ada"}, {"state", "FCT"}});
    await(RideTab::start());
    QVERIFY(HomeTabs::lastIsRide().value());
    QVERIFY(kit::Preferences::instance().getBool(nearKey));
    // The back end's list was cached.
    QVERIFY(kit::Preferences::instance().getString(areasKey).contains(u"abuja-amac"_s));

    // A second start in the same process does nothing, even for another person.
    HomeTabs::lastIsRide().setValue(false);
    run.bed.signInAs("bola");
    await(RideTab::start());
    QVERIFY(!HomeTabs::lastIsRide().value());
  }

  void aPositionFarFromEveryAreaTurnsTheTabOff() {
    FreshRun run;
    const QString uid = run.bed.signInAs("ada");
    run.put(u"users/"_s + uid, {{"state", "Kano"}});
    await(kit::Preferences::instance().setBool(nearKey, true));
    run.locatedAt(6.45, 3.39);  // Lagos: no ride here, whatever the profile says
    await(RideTab::start());
    QVERIFY(!HomeTabs::lastIsRide().value());
    QCOMPARE(kit::Preferences::instance().getBool(nearKey, true), false);

    // The rider screen finding the person in Kano turns it on.
    await(RideTab::remember(12.0, 8.52));
    QVERIFY(HomeTabs::lastIsRide().value());
  }

  // A desktop has no permission of the app's own to read: its position source is asked once, and a fix
  // in Abuja shows the tab though the back end said nothing of it (signed out).
  void aDesktopAsksItsPositionSourceOnceAtStart() {
    FreshRun run;
    run.bed.geolocation().permission = kit::GeoPermission::unableToDetermine;
    run.bed.geolocation().nextFix = kit::GeoFix{8.899, 7.35, 30, 0, 0, QDateTime::currentDateTimeUtc()};
    await(RideTab::start());
    QCOMPARE(run.bed.geolocation().positionRequests, 1);
    QCOMPARE(run.bed.geolocation().permissionRequests, 0);  // no prompt at start-up
    QVERIFY(HomeTabs::lastIsRide().value());
    QVERIFY(kit::Preferences::instance().getBool(nearKey));
    await(RideTab::start());
    QCOMPARE(run.bed.geolocation().positionRequests, 1);
  }

  void staffAreasReplaceTheBuiltInOnes() {
    FreshRun run;
    run.bed.signInAs("ada");
    run.put(u"driveAreas/kaduna"_s, {{"name", "Kaduna"}, {"city", "kaduna"}, {"kind", "circle"}, {"lat", 10.52}, {"lng", 7.44},
                                     {"radiusKm", 10.0},
                                     {"bbox", kit::Map{{"south", 10.43}, {"west", 7.35}, {"north", 10.61}, {"east", 7.53}}}});
    run.put(u"driveAreas/closed"_s, {{"name", "Closed"}, {"enabled", false}});
    run.locatedAt(10.52, 7.44);
    await(RideTab::start());
    QCOMPARE(RideTab::areaNames(), u"Kaduna"_s);
    QVERIFY(HomeTabs::lastIsRide().value());
    QVERIFY(!RideTab::near(8.899, 7.35));
  }
};

TALVIK_TEST(RideTabTest)
#include "tst_ride_tab.moc"
