// Driver mode on the local cloud with the server's own ride life: going online, the position written into
// the presence, an offer's countdown from the server's expiry, the steps of a ride to its payment, the
// closed page going offline, a recorded drive played back as the device, the application opened from the
// card of a driver not yet approved, and the map's stops, lines and navigation banner.
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QUrlQuery>
#include <QToolButton>

#include <cmath>

#include "app/rides/shared_location.h"
#include "app/rides/drive_apply_screen.h"
#include "app/rides/drive_service.h"
#include "app/rides/driver_mode_screen.h"
#include "app/rides/location_share_service.h"
#include "cloud/local/api/wallet_ledger.h"
#include "cloud/local/api/wallet_support.h"
#include "cloud/local/local_cloud.h"
#include "cloud/local/store/server_transaction.h"
#include "engine/plugin_registrar.h"
#include "host/plugins/plugins.h"
#include "kit/clock.h"
#include "support/app_screen.h"
#include "support/test_main.h"
#include "support/wait.h"

using namespace Qt::StringLiterals;
using talvik::test::AppScreenFixture;
using talvik::test::CloudTestbedOptions;
using talvik::test::waitUntil;

namespace driver_screen_tests {

namespace wallet = cloud::local::wallet;

const kit::Map jabi{{"lat", 9.0720}, {"lng", 7.4240}, {"address", "Jabi Lake Mall"}};
const kit::Map wuse{{"lat", 9.0680}, {"lng", 7.4760}, {"address", "Wuse Market"}};

// Dayo drives his own car (approved) and has the app; Ada rides, funded, from her own client.
struct DriverBed : AppScreenFixture {
  QString dayo, ada;
  int keys = 0;

  DriverBed() : AppScreenFixture(CloudTestbedOptions{true, false, {}}) {
    LocationMapView::setAvailable(true);
    LocationShareService::replaceInstance(new LocationShareService);
    ada = bed.ensureAccount("ada");
    dayo = bed.signInAs("dayo");
    bed.geolocation().nextFix = kit::GeoFix{9.0730, 7.4250, 8, 0, 0, {}};
    const kit::Map car{{"make", "Toyota"}, {"model", "Corolla"}, {"colour", "Silver"}, {"plate", "ABJ-123-XY"}};
    put(u"driveOperators/talvik/drivers/"_s + dayo, {{"uid", dayo}, {"businessId", "talvik"}, {"status", "approved"}, {"vehicle", car}});
    // The presence that approval opens, offline.
    put(u"driveDrivers/"_s + dayo, {{"online", false}, {"operatorId", "talvik"}, {"operatorName", ""}, {"vehicle", car},
                                    {"activeRideId", ""}, {"offerRideId", ""}, {"ratingSum", 0}, {"ratingCount", 0}});
    cloud::local::runServerTransaction(store(), [&](cloud::local::ServerTransaction &tx) {
      wallet::Ledger(tx).post(u"funding"_s, wallet::newReference(),
                              {{wallet::walletAccount(ada), 500000}, {wallet::systemAccount(wallet::cardClearing), -500000}});
    });
  }

  cloud::local::Store &store() { return bed.cloud().store(); }
  kit::FakeClock &clock() { return *bed.clock(); }
  void put(const QString &path, const kit::Map &data) {
    store().commit({cloud::local::Write::set(path, data, true)}, cloud::Caller::serverRights());
  }
  kit::Map doc(const QString &path) {
    const auto d = store().get(path, cloud::Caller::serverRights());
    return d ? d->data : kit::Map{};
  }
  kit::Map presence() { return doc(u"driveDrivers/"_s + dayo); }
  QString status(const QString &rideId) { return doc(u"rides/"_s + rideId).value("status").asString(); }
  QString request() {
    const QString pin = cloud::local::runServerTransaction(store(), [&](cloud::local::ServerTransaction &tx) {
      return wallet::issuePinToken(tx, ada);
    });
    const cloud::ApiReply r = kit::test::await(bed.client(u"ada"_s).api().post(
        u"/drive/rides"_s, kit::Map{{"pickup", jabi}, {"dropoff", wuse}, {"idempotencyKey", u"driver-screen-key-%1-0000000"_s.arg(++keys)}, {"pinToken", pin}}));
    return r.body.asMap().value("rideId").asString();
  }
  DriverModeScreen *openScreen() {
    auto *screen = open<DriverModeScreen>();
    [&] { QVERIFY(waitUntil([screen] { return screen->findChild<QPushButton *>(u"goOnline"_s) != nullptr; })); }();
    return screen;
  }
  QPushButton *button(const char *name) {
    for (QPushButton *b : page->findChildren<QPushButton *>(QString::fromLatin1(name)))
      if (b->isVisibleTo(page)) return b;
    return nullptr;
  }
  QString label(const char *name) {
    for (QLabel *l : page->findChildren<QLabel *>(QString::fromLatin1(name)))
      if (l->isVisibleTo(page)) return l->text();
    return {};
  }
  // As the driver does: once the button shows and is enabled. A step's buttons stay disabled until its
  // request has answered, which may come after the ride's snapshot has already moved the card on.
  void press(const char *name) {
    QPushButton *b = nullptr;
    QVERIFY2(waitUntil([&] { return (b = button(name)) && b->isEnabled(); }), name);
    b->click();
  }
  void goOnline(DriverModeScreen *screen) {
    press("goOnline");
    QVERIFY(waitUntil([&] { return presence().value("online").asBool() && screen->feedRunning() && !screen->isBusy(); }));
    QVERIFY(waitUntil([&] { return snackText().contains(u"You are online."_s); }));
    clearSnacks();
  }
};

}  // namespace driver_screen_tests

using driver_screen_tests::DriverBed;

class DriverModeScreenTest : public QObject {
  Q_OBJECT
 private slots:
  void goingOnlineWritesThePresenceAndFixesAtMostEveryFiveSeconds() {
    DriverBed f;
    DriverModeScreen *screen = f.openScreen();
    QCOMPARE(f.label("statusTitle"), u"You are offline"_s);
    QCOMPARE(f.label("statusLine"), u"Silver Toyota Corolla · ABJ-123-XY"_s);
    f.goOnline(screen);  // and the notice "You are online. Keep Talvik open or in the background."
    QVERIFY(waitUntil([&] { return f.label("statusTitle") == u"Looking for riders near you"_s; }));
    QCOMPARE(f.bed.geolocation().lastDistanceFilter, 10.0);

    // The first fix writes; one 3 s later does not; one 5 s after the write does.
    f.bed.geolocation().moveTo(9.0740, 7.4260);
    QVERIFY(waitUntil([&] { return f.presence().value("lat").asDouble() == 9.0740; }));
    f.clock().advance(3'000);
    f.bed.geolocation().moveTo(9.0750, 7.4270);
    talvik::test::runQueuedWork();
    QCOMPARE(f.presence().value("lat").asDouble(), 9.0740);
    QCOMPARE(screen->ownPoint()->lat, 9.0750);  // the map follows every fix
    f.clock().advance(2'000);
    f.bed.geolocation().moveTo(9.0760, 7.4280);
    QVERIFY(waitUntil([&] { return f.presence().value("lat").asDouble() == 9.0760; }));
    QVERIFY(f.presence().value("online").asBool());

    // Going offline stops the feed; a presence turned online elsewhere starts it again.
    f.press("goOffline");
    QVERIFY(waitUntil([&] { return !f.presence().value("online").asBool(true) && !screen->feedRunning(); }));
    f.put(u"driveDrivers/"_s + f.dayo, {{"online", true}});
    QVERIFY(waitUntil([&] { return screen->feedRunning(); }));
  }

  // The desktop's position source playing a recorded drive back: the screen's own feed writes it into
  // the presence, the first fix at once and the next one once five seconds have passed.
  void aRecordedDriveReachesThePresence() {
    DriverBed f;
    const QString log = QFINDTESTDATA("../../../host/data/abuja_drive.nmea");
    QVERIFY(!log.isEmpty());
    qputenv("TALVIK_NMEA_REPLAY", log.toUtf8());
    const auto unset = qScopeGuard([] { qunsetenv("TALVIK_NMEA_REPLAY"); });
    engine::FacilityRegistry registry;
    engine::PluginRegistrar registrar(u"position"_s, nullptr, &registry, nullptr);
    host::plugins::RegisterGeolocation(registrar);
    f.bed.platform().geolocation = registry.platform().geolocation;
    DriverModeScreen *screen = f.openScreen();
    f.goOnline(screen);
    // The log's first fix, 0904.3200 N 00725.4400 E, heading east; written from the fix, not the going-online position.
    QVERIFY(waitUntil([&] { return f.presence().value("heading").asDouble() == 90.0; }));
    QVERIFY(std::abs(f.presence().value("lat").asDouble() - 9.072) < 1e-9);
    QVERIFY(std::abs(f.presence().value("lng").asDouble() - 7.424) < 1e-9);
    QVERIFY(std::abs(f.presence().value("speed").asDouble() - 12.0) < 0.1);  // 23.3 knots
    f.clock().advance(5'000);
    QVERIFY(waitUntil([&] { return f.presence().value("lng").asDouble() > 7.424; }));
    QVERIFY(screen->ownPoint()->lng >= f.presence().value("lng").asDouble());  // the map is at the newest fix
    QVERIFY(f.presence().value("online").asBool());
  }

  // The page going away takes the driver offline, so a closed page is offered no rides.
  void closingThePageTakesTheDriverOffline() {
    DriverBed f;
    DriverModeScreen *screen = f.openScreen();
    f.goOnline(screen);
    f.nav->pop();
    QVERIFY(waitUntil([&] { return !f.presence().value("online").asBool(true); }));
    QCOMPARE(f.status(f.request()), u"no_drivers"_s);
  }

  void anOfferCountsDownFromTheServersExpiryAndLeavesWhenItLapses() {
    DriverBed f;
    DriverModeScreen *screen = f.openScreen();
    f.goOnline(screen);
    const QString rideId = f.request();
    QCOMPARE(f.status(rideId), u"offered"_s);
    QVERIFY(waitUntil([&] { return f.button("acceptRide") != nullptr; }));
    QVERIFY(f.label("offerLine").endsWith(u" km trip · answer within 20s"_s));
    QCOMPARE(screen->findChild<QProgressBar *>(u"offerBar"_s)->value(), 1000);
    QVERIFY(screen->map());
    QCOMPARE(screen->map()->lines().size(), 1);  // the route, and no approach line for an offer
    QVERIFY(!screen->findChild<QToolButton *>(u"moreMenu"_s));

    // Nothing but the clock moves: the countdown follows it, and neither it nor a fix builds the card
    // again, so a press on Accept that spans them is not lost.
    QPointer<QPushButton> accept = f.button("acceptRide");
    QTest::mousePress(accept, Qt::LeftButton);
    f.clock().advance(10'000);
    QVERIFY(waitUntil([&] { return f.label("offerLine").endsWith(u"answer within 10s"_s); }));
    QCOMPARE(screen->findChild<QProgressBar *>(u"offerBar"_s)->value(), 500);
    f.bed.geolocation().moveTo(9.0745, 7.4265);
    QVERIFY(waitUntil([&] { return screen->ownPoint() && screen->ownPoint()->lat == 9.0745; }));
    talvik::test::runQueuedWork();
    QVERIFY(accept);
    QCOMPARE(f.button("acceptRide"), accept.data());
    QVERIFY(accept->isDown());
    QTest::mouseRelease(accept, Qt::LeftButton);
    QVERIFY(waitUntil([&] { return f.status(rideId) == u"accepted"_s; }));
    QVERIFY(waitUntil([&] { return f.label("rideTitle").startsWith(u"Picking up "_s); }));
  }

  void anOfferThatIsNotAnsweredLeavesWhenItLapses() {
    DriverBed f;
    DriverModeScreen *screen = f.openScreen();
    f.goOnline(screen);
    const QString rideId = f.request();
    QVERIFY(waitUntil([&] { return f.button("acceptRide") != nullptr; }));
    f.clock().advance(10'000);
    QVERIFY(waitUntil([&] { return f.label("offerLine").endsWith(u"answer within 10s"_s); }));

    // At the expiry the server moves the offer on and the card goes.
    f.clock().advance(11'000);
    QVERIFY(waitUntil([&] { return f.label("statusTitle") == u"Looking for riders near you"_s; }));
    QCOMPARE(f.status(rideId), u"no_drivers"_s);
    QVERIFY(!f.button("acceptRide"));
  }

  void anAcceptedRideStepsThroughToPayment() {
    DriverBed f;
    DriverModeScreen *screen = f.openScreen();
    f.goOnline(screen);
    f.bed.geolocation().moveTo(9.0725, 7.4245);
    const QString rideId = f.request();
    QVERIFY(waitUntil([&] { return f.button("acceptRide") != nullptr; }));
    f.press("acceptRide");
    QVERIFY(waitUntil([&] { return f.label("rideTitle").startsWith(u"Picking up "_s); }));
    QVERIFY(waitUntil([&] { return f.snackText().contains(u"Ride accepted. Head to the pickup."_s); }));
    f.clearSnacks();
    QVERIFY(f.button("arrived") && f.button("startTrip") && f.button("cancelRide") && f.button("chatOrCall"));
    QVERIFY(!f.button("goOnline") && !f.button("goOffline"));
    // The pickup, drop-off and the driver on the map, with the route and the dotted way to the pickup.
    QStringList ids;
    for (const auto &m : screen->map()->markers()) ids << m.id;
    QCOMPARE(ids, (QStringList{u"pickup"_s, u"dropoff"_s, u"me"_s}));
    QCOMPARE(screen->map()->lines().size(), 2);

    f.press("arrived");
    QVERIFY(waitUntil([&] { return f.label("rideTitle").startsWith(u"Waiting for "_s); }));
    QCOMPARE(f.label("waitingNote"),
             u"Waiting is free for 3 minutes, then ₦30 a minute until the trip starts. It is added to your fare."_s);
    QCOMPARE(f.status(rideId), u"arriving"_s);

    f.press("startTrip");
    QVERIFY(waitUntil([&] { return f.label("rideTitle").startsWith(u"On the trip with "_s); }));
    QVERIFY(!f.button("cancelRide"));
    QCOMPARE(screen->map()->markers().first().id, u"dropoff"_s);  // no pickup pin once started

    // Navigation: the banner leads to the drop-off; the driver's drag stops the following.
    f.press("navigate");
    QVERIFY(screen->navigating());
    QVERIFY(waitUntil([&] { return f.label("bannerDistance").endsWith(u" km"_s); }));
    QCOMPARE(f.button("navigate")->text(), u"Overview"_s);

    f.press("endTrip");
    QPushButton *end = nullptr;
    QVERIFY(waitUntil([&] { return (end = talvik::test::buttonWithText(f.nav.get(), u"End trip"_s)) != nullptr; }));
    end->click();
    QVERIFY(waitUntil([&] { return f.status(rideId) == u"completed"_s && !screen->isBusy(); }));
    const qint64 share = f.doc(u"rides/"_s + rideId).value("split").asMap().value("driverKobo").asInt();
    QVERIFY(share > 0);
    QVERIFY(waitUntil([&] { return f.snackText().contains(u"Trip complete. "_s + formatKobo(share) + u" is in your wallet."_s); }));
    QVERIFY(waitUntil([&] { return f.label("todayTrips") == u"Today: 1 trip"_s && f.label("todayEarnings") == formatKobo(share); }));
    QVERIFY(waitUntil([&] { return f.label("statusTitle") == u"Looking for riders near you"_s; }));
    QVERIFY(!screen->navigating());
    QCOMPARE(cloud::local::wallet::auditLedger(f.store()).imbalanceKobo, 0);
  }

  void theNotesForDriversNotYetApproved_data() {
    QTest::addColumn<QString>("businessId");
    QTest::addColumn<QString>("rowStatus");
    QTest::addColumn<QString>("note");
    QTest::newRow("no row") << QString() << QString()
                            << u"Drive your own car and keep 85% of every fare, or drive for a company that lists you from its workspace."_s;
    QTest::newRow("own-car application") << u"talvik"_s << u"accepted"_s
                                         << u"Your application is with Talvik. You will get a notification the moment you are approved."_s;
    QTest::newRow("a company's row") << u"bizA"_s << u"accepted"_s
                                     << u"Your company has not approved you yet. They approve you once your licence and verification check out."_s;
  }
  void theNotesForDriversNotYetApproved() {
    QFETCH(QString, businessId);
    QFETCH(QString, rowStatus);
    QFETCH(QString, note);
    DriverBed f;
    f.store().commit({cloud::local::Write::remove(u"driveOperators/talvik/drivers/"_s + f.dayo)}, cloud::Caller::serverRights());
    if (!businessId.isEmpty())
      f.put(u"driveOperators/%1/drivers/%2"_s.arg(businessId, f.dayo), {{"uid", f.dayo}, {"businessId", businessId}, {"status", rowStatus}});
    auto *screen = f.open<DriverModeScreen>();
    QVERIFY(waitUntil([&] { return !f.label("driverNote").isEmpty(); }));
    QCOMPARE(f.label("driverNote"), note);
    QCOMPARE(f.button("applyToDrive") != nullptr, businessId.isEmpty());
    QVERIFY(!screen->findChild<QPushButton *>(u"goOnline"_s));
  }

  // "Apply to drive" opens the application; the rows are read again only when it was sent, not when the
  // driver comes back without sending.
  void theApplicationOpensFromTheNotApprovedCard() {
    DriverBed f;
    const QString ownRow = u"driveOperators/talvik/drivers/"_s + f.dayo;
    f.store().commit({cloud::local::Write::remove(ownRow)}, cloud::Caller::serverRights());
    f.open<DriverModeScreen>();
    const QString invitation =
        u"Drive your own car and keep 85% of every fare, or drive for a company that lists you from its workspace."_s;
    QVERIFY(waitUntil([&] { return f.label("driverNote") == invitation; }));
    const auto applyScreen = [&f] {
      DriveApplyScreen *shown = nullptr;
      for (DriveApplyScreen *s : f.nav->findChildren<DriveApplyScreen *>())
        if (s->isVisible()) shown = s;
      return shown;
    };

    f.press("applyToDrive");
    QVERIFY(waitUntil([&] { return applyScreen() != nullptr; }));
    // A company lists him meanwhile; coming back without sending reads nothing.
    f.put(u"driveOperators/bizA/drivers/"_s + f.dayo, {{"uid", f.dayo}, {"businessId", "bizA"}, {"status", "accepted"}});
    f.nav->pop();
    QVERIFY(waitUntil([&] { return applyScreen() == nullptr && f.label("driverNote") == invitation; }));
    talvik::test::runQueuedWork();
    QCOMPARE(f.label("driverNote"), invitation);

    f.store().commit({cloud::local::Write::remove(u"driveOperators/bizA/drivers/"_s + f.dayo)}, cloud::Caller::serverRights());
    f.press("applyToDrive");
    QVERIFY(waitUntil([&] { return applyScreen() != nullptr; }));
    DriveApplyScreen *form = applyScreen();
    for (const auto &[field, text] : {std::pair{"licenceNumber", "ABJ-DL-1"}, std::pair{"make", "Toyota"}, std::pair{"model", "Corolla"},
                                      std::pair{"colour", "Silver"}, std::pair{"plate", "ABJ-123-XY"}})
      QTest::keyClicks(form->findChild<QLineEdit *>(QString::fromLatin1(field)), QString::fromLatin1(text));
    talvik::test::visibleButton(form, u"sendApplication"_s)->click();
    QVERIFY(waitUntil([&] {
      return applyScreen() == nullptr &&
             f.label("driverNote") == u"Your application is with Talvik. You will get a notification the moment you are approved."_s;
    }));
    QCOMPARE(f.doc(ownRow).value("status").asString(), u"accepted"_s);
    QVERIFY(!f.button("applyToDrive"));
  }

  void theBannerWordsDistanceAndTime_data() {
    QTest::addColumn<double>("metres");
    QTest::addColumn<QString>("distance");
    QTest::addColumn<QString>("time");
    QTest::newRow("950 m") << 950.0 << u"950 m"_s << u"about 3 min"_s;
    QTest::newRow("100 m, raised to a minute") << 100.0 << u"100 m"_s << u"about 1 min"_s;
    QTest::newRow("1 km") << 1000.0 << u"1.0 km"_s << u"about 3 min"_s;
    QTest::newRow("unknown position") << 0.0 << u"0 m"_s << u"about 1 min"_s;
  }
  void theBannerWordsDistanceAndTime() {
    QFETCH(double, metres);
    QFETCH(QString, distance);
    QFETCH(QString, time);
    const auto [d, t] = DriverModeScreen::bannerTexts(metres);
    QCOMPARE(d, distance);
    QCOMPARE(t, time);
  }

  // No maps app on this desktop: the directions item says so, once, and shows the way on our own map.
  void directionsWithoutAMapsAppShowTheWayHere() {
    DriverBed f;
    setMapsApplicationPresent(false);
    f.bed.urls().succeed = false;
    DriverModeScreen *screen = f.openScreen();
    f.goOnline(screen);
    const QString rideId = f.request();
    QVERIFY(waitUntil([&] { return f.button("acceptRide") != nullptr; }));
    f.press("acceptRide");
    QVERIFY(waitUntil([&] { return screen->findChild<QToolButton *>(u"moreMenu"_s) != nullptr && !screen->isBusy(); }));
    QMenu *menu = screen->findChild<QToolButton *>(u"moreMenu"_s)->menu();
    QCOMPARE(menu->actions().first()->text(), u"Spoken directions in Google Maps"_s);
    menu->actions().first()->trigger();
    QVERIFY(waitUntil([&] { return f.snackText().contains(u"There is no maps app on this computer."_s); }));
    QVERIFY(f.bed.urls().opened.isEmpty());  // nothing is handed to a browser that cannot speak
    QVERIFY(screen->navigating());
    QVERIFY(waitUntil([&] { return f.label("bannerAddress") == u"Jabi Lake Mall"_s; }));
    QCOMPARE(f.status(rideId), u"accepted"_s);
    // Said once: choosing it again, after going back to the overview, only shows the way.
    f.clearSnacks();
    f.press("navigate");
    QVERIFY(!screen->navigating());
    screen->findChild<QToolButton *>(u"moreMenu"_s)->menu()->actions().first()->trigger();
    QVERIFY(screen->navigating());
    talvik::test::runQueuedWork();
    QVERIFY(f.snackText().isEmpty());
  }

  // With a maps app the item hands it the driving directions to the next stop; a link it cannot open
  // says so.
  void directionsGoToAMapsApp() {
    DriverBed f;
    setMapsApplicationPresent(true);
    DriverModeScreen *screen = f.openScreen();
    f.goOnline(screen);
    f.request();
    QVERIFY(waitUntil([&] { return f.button("acceptRide") != nullptr; }));
    f.press("acceptRide");
    QVERIFY(waitUntil([&] { return screen->findChild<QToolButton *>(u"moreMenu"_s) != nullptr && !screen->isBusy(); }));
    screen->findChild<QToolButton *>(u"moreMenu"_s)->menu()->actions().first()->trigger();
    QCOMPARE(f.bed.urls().opened.size(), 1);
    const QUrl link = f.bed.urls().opened.first();
    QCOMPARE(link.path(), u"/maps/dir/"_s);
    const QUrlQuery query(link);
    QCOMPARE(query.queryItemValue(u"api"_s), u"1"_s);
    QVERIFY(query.queryItemValue(u"destination"_s, QUrl::FullyDecoded).contains(u','));
    QCOMPARE(query.queryItemValue(u"travelmode"_s), u"driving"_s);
    QVERIFY(!screen->navigating());
    f.bed.urls().succeed = false;
    screen->findChild<QToolButton *>(u"moreMenu"_s)->menu()->actions().first()->trigger();
    QVERIFY(waitUntil([&] { return f.snackText().contains(u"Could not open the map."_s); }));
    setMapsApplicationPresent(std::nullopt);
  }
};

TALVIK_TEST(DriverModeScreenTest)
#include "tst_driver_mode_screen.moc"
