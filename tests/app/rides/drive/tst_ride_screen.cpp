// The rider screen on the local cloud: planning a ride from the device's position and a searched place,
// the server's estimate and hold, the request behind the payment PIN and the refusals in words; then
// following a ride whose document the server writes, with the car moving on the map.
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QToolButton>

#include <chrono>
#include <cmath>
#include <numbers>

#include "app/rides/drive_service.h"
#include "app/rides/location_share_service.h"
#include "app/rides/ride_geometry.h"
#include "app/rides/ride_screen.h"
#include "app/rides/ride_tab.h"
#include "app/wallet/pin/payment_pin_service.h"
#include "app/wallet/pin/payment_pin_step.h"
#include "cloud/local/api/wallet_ledger.h"
#include "cloud/local/api/wallet_support.h"
#include "cloud/local/local_cloud.h"
#include "cloud/local/maps/gazetteer.h"
#include "cloud/local/store/server_transaction.h"
#include "kit/clock.h"
#include "kit/ui/dialogs.h"
#include "support/app_screen.h"
#include "support/test_main.h"
#include "support/wait.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using kit::test::await;
using talvik::test::AppScreenFixture;
using talvik::test::CloudTestbedOptions;

namespace ride_screen_tests {

namespace wallet = cloud::local::wallet;

constexpr double jabiLat = 9.0720, jabiLng = 7.4240;

// Ada in Abuja with a payment PIN, on the fake clock; the PIN gate proves the PIN as a typed one would.
struct RiderBed : AppScreenFixture {
  QString ada;
  QString dayo;
  int pinAsks = 0;
  bool pinAnswer = true;

  RiderBed() : AppScreenFixture(CloudTestbedOptions{true, false, {}}) {
    RideTab::reset();
    LocationMapView::setAvailable(true);
    LocationShareService::replaceInstance(new LocationShareService);
    ada = bed.signInAs("ada");
    dayo = bed.ensureAccount("dayo");
    bed.geolocation().nextFix = kit::GeoFix{jabiLat, jabiLng, 10, 0, 0, {}};
    await(PaymentPinService().setPin(u"1234"_s));
    payment_pin_step::setGate([this](QWidget *) -> kit::Task<bool> {
      ++pinAsks;
      if (!pinAnswer) co_return false;
      PaymentPinService pins;
      auto verifying = pins.verifyPin(u"1234"_s);
      co_return co_await verifying;
    });
  }
  ~RiderBed() override {
    payment_pin_step::setGate({});
    RideTab::reset();
  }

  cloud::local::Store &store() { return bed.cloud().store(); }
  void fund(qint64 kobo) {
    cloud::local::runServerTransaction(store(), [&](cloud::local::ServerTransaction &tx) {
      wallet::Ledger(tx).post(u"funding"_s, wallet::newReference(),
                              {{wallet::walletAccount(ada), kobo}, {wallet::systemAccount(wallet::cardClearing), -kobo}});
    });
  }
  qint64 held() {
    const auto w = store().get(u"wallets/"_s + ada, cloud::Caller::serverRights());
    return w ? w->data.value("heldKobo").asInt() : 0;
  }
  // What the server writes: the ride, merged, and the driver's presence.
  void serverWrites(const QString &path, const kit::Map &data) {
    store().commit({cloud::local::Write::set(path, data, true)}, cloud::Caller::serverRights());
    talvik::test::runQueuedWork();
  }
  void presence(double lat, double lng, double heading) {
    serverWrites(u"driveDrivers/"_s + dayo, {{"online", true}, {"lat", lat}, {"lng", lng}, {"heading", heading},
                                            {"updatedAt", kit::isoUtc(kit::Clock::nowUtc())}, {"seenAtMs", kit::Clock::nowMs()}});
  }
  // A ride of Ada's in progress, found by the screen when it opens.
  void rideInProgress(const QString &id, const QString &status) {
    serverWrites(u"rides/"_s + id,
                 {{"status", status},
                  {"passengerId", ada},
                  {"pickup", kit::Map{{"lat", jabiLat}, {"lng", jabiLng}, {"address", "Jabi Lake Mall"}}},
                  {"dropoff", kit::Map{{"lat", 9.0680}, {"lng", 7.4760}, {"address", "Wuse Market"}}},
                  {"holdKobo", 250000},
                  {"requestedAt", kit::isoUtc(kit::Clock::nowUtc())},
                  {"estimate", kit::Map{{"fareKobo", 180000}, {"distanceM", 5900}}}});
    serverWrites(u"driveRiders/"_s + ada, {{"activeRideId", id}});
  }
  void driverTakes(const QString &id, const QString &status) {
    serverWrites(u"rides/"_s + id,
                 {{"status", status},
                  {"driverId", dayo},
                  {"chatId", "ridechat1"},
                  {"driver", kit::Map{{"displayName", "Dayo Bello"},
                                      {"rating", 4.85},
                                      {"operatorName", "Zuma Fleet"},
                                      {"vehicle", kit::Map{{"make", "Toyota"}, {"model", "Corolla"}, {"colour", "Silver"},
                                                           {"plate", "ABC-123XY"}}}}}});
  }
  RideScreen *openRide() {
    auto *screen = open<RideScreen>([] { return new RideScreen(RideScreen::Form::standalone); });
    talvik::test::runQueuedWork();
    return screen;
  }
  void advance(int ms) {
    bed.clock()->advance(ms);
    talvik::test::runQueuedWork();
  }
  void typeSearch(RideScreen *screen, const QString &text) {
    screen->searchField()->setFocus();
    QTest::keyClicks(screen->searchField(), text);
  }
  kit::AlertDialog *dialog() { return nav->findChild<kit::AlertDialog *>(); }
};

}  // namespace ride_screen_tests

using ride_screen_tests::jabiLat;
using ride_screen_tests::jabiLng;
using ride_screen_tests::RiderBed;

class RideScreenTest : public QObject {
  Q_OBJECT
 private slots:
  // The shared computations of the map: the route's encoding, headings, distances and the easing.
  void theMapsArithmetic() {
    const QList<MapPoint> route = decodePolyline(u"_p~iF~ps|U_ulLnnqC_mqNvxq`@"_s);
    QCOMPARE(route.size(), 3);
    QCOMPARE(route[1], (MapPoint{40.7, -120.95}));
    QCOMPARE(route[2], (MapPoint{43.252, -126.453}));
    // Cut short inside the second point's longitude: the chunks read make its value.
    const QList<MapPoint> cut = decodePolyline(u"_p~iF~ps|U_ulLnn"_s);
    QCOMPARE(cut.size(), 2);
    QCOMPARE(cut[1].lat, 40.7);
    QVERIFY(decodePolyline(QString()).isEmpty());

    QCOMPARE(ride_geometry::bearing({9, 7}, {9, 7}, 123), 123.0);
    QVERIFY(std::abs(ride_geometry::bearing({9, 7}, {9.01, 7}, 5) - 0) < 1e-6);
    QVERIFY(std::abs(ride_geometry::bearing({9, 7}, {8.99, 7}, 5) - 180) < 1e-6);
    QVERIFY(std::abs(ride_geometry::bearing({9, 7}, {9, 6.99}, 5) - 270) < 0.01);
    QCOMPARE(ride_geometry::shortTurn(355, 5), 10.0);
    QCOMPARE(ride_geometry::shortTurn(5, 355), -10.0);
    QCOMPARE(ride_geometry::shortTurn(0, 180), 180.0);
    // 2,000 m at 22 km/h is five and a half minutes, rounded; never under a minute.
    const MapPoint pickup{jabiLat, jabiLng};
    const MapPoint twoKm{jabiLat + 2000.0 / 6371000 * 180 / std::numbers::pi, jabiLng};
    QVERIFY(std::abs(ride_geometry::metres(pickup, twoKm) - 2000) < 1);
    QCOMPARE(ride_geometry::arrivalMinutes(2000), 5);
    QCOMPARE(ride_geometry::arrivalMinutes(100), 1);
    QCOMPARE(ride_geometry::arrivalMinutes(0), 1);
    QCOMPARE(ride_geometry::easeInOut(0), 0.0);
    QCOMPARE(ride_geometry::easeInOut(1), 1.0);
    QVERIFY(std::abs(ride_geometry::easeInOut(0.5) - 0.5) < 1e-6);
    QVERIFY(ride_geometry::easeInOut(0.1) < 0.1 && ride_geometry::easeInOut(0.9) > 0.9);
  }

  // From the device's position to a requested ride: the place list names the pickup, the typed search
  // suggests Wuse Market, the estimate and hold are the server's, and the request holds them behind the PIN.
  void planningAndRequestingARide() {
    RiderBed f;
    f.fund(500000);
    f.presence(jabiLat + 0.004, jabiLng, 180);  // Dayo is free, about 450 m away
    RideScreen *screen = f.openRide();
    TRY_VERIFY(!screen->isLocating());
    QCOMPARE(screen->mapState(), u"map"_s);
    QCOMPARE(screen->pickupText(), u"Jabi Lake Mall"_s);
    QVERIFY(screen->coverNotice().isEmpty());
    // Re-centre stands on the map above the panel, clear of the pickup row's "Change".
    const auto recentreClear = [screen] {
      auto *recentre = screen->findChild<QToolButton *>(u"round_my_location"_s);
      auto *panel = screen->findChild<QWidget *>(u"ridePanel"_s);
      return recentre->isVisible() && recentre->geometry().bottom() < panel->geometry().top();
    };
    TRY_VERIFY(recentreClear());
    QVERIFY(screen->mainButtonText().isEmpty());

    // One character, or spaces, searches nothing; two wait for the typing pause.
    f.typeSearch(screen, u"W"_s);
    f.advance(300);
    QVERIFY(screen->suggestionTexts().isEmpty());
    f.typeSearch(screen, u"use M"_s);
    f.advance(100);
    QVERIFY(screen->suggestionTexts().isEmpty());
    f.advance(200);
    TRY_VERIFY(!screen->suggestionTexts().isEmpty());
    QVERIFY(screen->suggestionTexts().size() <= 6);
    QVERIFY2(screen->suggestionTexts().first().startsWith(u"Wuse Market"_s), qPrintable(screen->suggestionTexts().join(u", "_s)));

    QVERIFY(screen->chooseSuggestion(0));
    TRY_VERIFY(screen->currentEstimate().has_value());
    TRY_VERIFY(recentreClear());  // the panel grew with the estimate
    QVERIFY(screen->suggestionTexts().isEmpty());
    QCOMPARE(screen->searchField()->text(), u"Wuse Market"_s);
    QCOMPARE(screen->dropoffPoint()->address, u"Wuse Market"_s);

    // What the panel shows is what the server priced for these two points.
    const DriveEstimate server = await(DriveService().estimate(*screen->pickupPoint(), *screen->dropoffPoint()));
    const DriveEstimate &shown = *screen->currentEstimate();
    QCOMPARE(shown.totalKobo, server.totalKobo);
    QCOMPARE(shown.holdKobo, server.holdKobo);
    QCOMPARE(screen->estimateTotal(), formatKobo(server.totalKobo));
    QCOMPARE(screen->estimateLines().first(), u"Fare | "_s + formatKobo(server.fareKobo));
    QVERIFY2(screen->estimateNote().startsWith(formatKobo(server.holdKobo) + u" is held on your wallet, not taken."_s),
             qPrintable(screen->estimateNote()));
    QVERIFY(screen->estimateNote().contains(u"Waiting is free for 3 min, then ₦30/min."_s));
    // How it was had: a straight line, and places from the bundled list, named both by the nearest
    // look-up of the pickup and by the chosen drop-off.
    QCOMPARE(screen->estimateSource(), server.sourceNote + u" "_s + cloud::local::maps::approximateNote);
    QVERIFY(server.sourceNote.startsWith(u"Straight-line distance"_s));
    QVERIFY(screen->estimateSummary().contains(u" km · "_s));
    QVERIFY2(screen->estimateSummary().contains(QRegularExpression(u"^\\d+\\.\\d km · \\d+ min · car \\d+ min away$"_s)),
             qPrintable(screen->estimateSummary()));
    QCOMPARE(screen->mainButtonText(), u"Request ride · "_s + formatKobo(server.totalKobo));
    QVERIFY(screen->mainButtonEnabled());
    // The map draws both points and the route between them.
    QCOMPARE(screen->map()->markers().size(), 2);
    QCOMPARE(screen->map()->lines().size(), 1);
    QCOMPARE(screen->map()->lines().first().id, u"route"_s);

    screen->findChild<QPushButton *>(u"rideMainButton"_s)->click();
    TRY_VERIFY(screen->followedRide().has_value());
    QCOMPARE(f.pinAsks, 1);
    TRY_COMPARE(screen->followedRide()->status, u"offered"_s);  // to Dayo
    QCOMPARE(screen->followedRide()->holdKobo, server.holdKobo);
    QCOMPARE(f.held(), server.holdKobo);
    QCOMPARE(screen->rideTitle(), u"Finding you a driver…"_s);
    QVERIFY(screen->rideTexts().contains(formatKobo(server.holdKobo) + u" held on your wallet. Nothing is taken until the trip ends."_s));
    QCOMPARE(screen->rideButtons(), QStringList{u"Cancel ride"_s});
    QVERIFY(screen->isPolling());

    // Cancelling while no driver has it lets the hold go.
    screen->findChild<QPushButton *>(u"cancelRide"_s)->click();
    TRY_VERIFY(f.dialog());
    QVERIFY(f.dialog()->findChildren<QLabel *>().size() > 0);
    talvik::test::buttonWithText(f.dialog(), u"Cancel ride"_s)->click();
    TRY_COMPARE(screen->rideTitle(), u"Ride cancelled"_s);
    TRY_VERIFY(f.snackText().contains(u"Cancelled. Nothing was charged."_s));
    QCOMPARE(f.held(), 0);
    QVERIFY(!screen->isPolling());
    QCOMPARE(screen->rideButtons(), QStringList{u"Book another ride"_s});

    // Booking another clears the trip and finds the rider again.
    screen->findChild<QPushButton *>(u"bookAnother"_s)->click();
    TRY_VERIFY(!screen->isLocating());
    QVERIFY(!screen->followedRide());
    QVERIFY(!screen->dropoffPoint());
    QVERIFY(screen->searchField()->text().isEmpty());
    QVERIFY(screen->mainButtonText().isEmpty());

    // With Dayo gone offline nobody is free: the server ends the request and lets the hold go.
    f.serverWrites(u"driveDrivers/"_s + f.dayo, {{"online", false}});
    f.typeSearch(screen, u"Wuse Market"_s);
    f.advance(300);
    TRY_VERIFY(!screen->suggestionTexts().isEmpty());
    QVERIFY(screen->chooseSuggestion(0));
    TRY_VERIFY(screen->currentEstimate().has_value());
    QVERIFY(screen->estimateSummary().endsWith(u" · no drivers near yet"_s));
    screen->findChild<QPushButton *>(u"rideMainButton"_s)->click();
    TRY_COMPARE(screen->rideTitle(), u"No driver was free"_s);
    QVERIFY(screen->rideTexts().contains(u"Nothing was charged. Try again in a few minutes."_s));
    QCOMPARE(screen->rideButtons(), QStringList{u"Book another ride"_s});
    QVERIFY(!screen->isPolling());
    QCOMPARE(f.held(), 0);
  }

  // The server's refusals reach the rider as its own sentences; a PIN not given requests nothing.
  void refusalsInWords() {
    RiderBed f;
    f.fund(50000);
    RideScreen *screen = f.openRide();
    TRY_VERIFY(!screen->isLocating());
    f.typeSearch(screen, u"Wuse Market"_s);
    f.advance(300);
    TRY_VERIFY(!screen->suggestionTexts().isEmpty());
    QVERIFY(screen->chooseSuggestion(0));
    TRY_VERIFY(screen->currentEstimate().has_value());
    // Short of the hold: the button offers the difference instead of the ride.
    const DriveEstimate e = *screen->currentEstimate();
    QVERIFY(!e.enough);
    QCOMPARE(e.availableKobo, 50000);
    QCOMPARE(screen->mainButtonText(), u"Add "_s + formatKobo(e.holdKobo - 50000) + u" to ride"_s);
    // Money added meanwhile: the same trip is priced again against the new balance.
    f.fund(500000);
    TRY_VERIFY(screen->currentEstimate() && screen->currentEstimate()->enough);
    QVERIFY2(screen->mainButtonText().startsWith(u"Request ride · "_s), qPrintable(screen->mainButtonText()));

    // With enough money but the PIN declined, nothing is asked of the server.
    screen->bookAnother();
    TRY_VERIFY(!screen->isLocating());
    f.typeSearch(screen, u"Wuse Market"_s);
    f.advance(300);
    TRY_VERIFY(!screen->suggestionTexts().isEmpty());
    QVERIFY(screen->chooseSuggestion(0));
    TRY_VERIFY(screen->currentEstimate() && screen->currentEstimate()->enough);
    f.pinAnswer = false;
    await(screen->requestRide());
    QCOMPARE(f.pinAsks, 1);
    QVERIFY(!screen->followedRide());
    QCOMPARE(f.held(), 0);

    // The money went between the estimate and the request: the server's sentence is shown as it comes.
    f.pinAnswer = true;
    f.fund(-500000);
    await(screen->requestRide());
    QVERIFY2(screen->errorLine().startsWith(u"Add money to your wallet to ride: this trip holds ₦"_s), qPrintable(screen->errorLine()));
    QVERIFY(!screen->followedRide());
    QCOMPARE(f.held(), 0);
  }

  // A pickup outside the service areas: the notice, and the server's refusal of the estimate in words.
  void aPickupOutsideTheAreas() {
    RiderBed f;
    f.bed.geolocation().nextFix = kit::GeoFix{6.45, 3.39, 10, 0, 0, {}};
    RideScreen *screen = f.openRide();
    TRY_VERIFY(!screen->isLocating());
    QCOMPARE(screen->pickupText(), u"Where I am"_s);  // nothing is named in Lagos
    QCOMPARE(screen->coverNotice(), u"Talvik Ride picks up in "_s + RideTab::areaNames() + u" for now. Set a pickup there to ride."_s);
    f.typeSearch(screen, u"Wuse Market"_s);
    f.advance(300);
    TRY_VERIFY(!screen->suggestionTexts().isEmpty());
    QVERIFY(screen->chooseSuggestion(0));
    TRY_COMPARE(screen->errorLine(), u"Talvik Ride does not pick up there yet."_s);
    QVERIFY(!screen->currentEstimate());
  }

  // An area staff opened since the run began counts as soon as the screen opens: no notice there.
  void anAreaOpenedSinceTheRunBeganCounts() {
    RiderBed f;
    f.serverWrites(u"driveAreas/lagos-island"_s,
                   {{"name", "Lagos Island"}, {"city", "lagos"}, {"kind", "circle"}, {"enabled", true}, {"lat", 6.45}, {"lng", 3.39},
                    {"radiusKm", 10.0}, {"bbox", kit::Map{{"south", 6.36}, {"west", 3.30}, {"north", 6.54}, {"east", 3.48}}}});
    f.bed.geolocation().nextFix = kit::GeoFix{6.452, 3.395, 10, 0, 0, {}};
    RideScreen *screen = f.openRide();
    TRY_VERIFY(!screen->isLocating());
    TRY_VERIFY(RideTab::covers(6.452, 3.395));
    QCOMPARE(RideTab::areaNames(), u"Lagos Island"_s);
    QCOMPARE(screen->coverNotice(), QString());
  }

  // A ride in progress is followed at once, without looking for the device; then the server moves it
  // through its steps and the panel, the car and the camera follow.
  void followingARideThroughItsSteps() {
    RiderBed f;
    f.rideInProgress(u"r1"_s, u"offered"_s);
    RideScreen *screen = f.openRide();
    TRY_VERIFY(screen->followedRide().has_value());
    QCOMPARE(f.bed.geolocation().positionRequests, 0);
    QCOMPARE(screen->rideTitle(), u"Finding you a driver…"_s);
    QVERIFY(screen->rideTexts().contains(u"₦2,500 held on your wallet. Nothing is taken until the trip ends."_s));

    // Accepted, with the car 2,000 m north of the pickup facing east.
    const double twoKmNorth = jabiLat + 2000.0 / 6371000 * 180 / std::numbers::pi;
    f.presence(twoKmNorth, jabiLng, 90);
    f.driverTakes(u"r1"_s, u"accepted"_s);
    TRY_COMPARE(screen->rideTitle(), u"Arriving in about 5 min"_s);
    QCOMPARE(screen->watchedDriver(), f.dayo);
    QCOMPARE(*screen->carPosition(), (MapPoint{twoKmNorth, jabiLng}));
    QCOMPARE(screen->carHeading(), 90.0);  // the first fix takes its heading as it comes
    const QStringList texts = screen->rideTexts();
    QVERIFY2(texts.contains(u"Dayo Bello  ★ 4.8"_s) || texts.contains(u"Dayo Bello  ★ 4.9"_s), qPrintable(texts.join(u" / "_s)));
    QVERIFY(texts.contains(u"Silver Toyota Corolla · Zuma Fleet"_s));
    QVERIFY(texts.contains(u"ABC-123XY"_s));
    QCOMPARE(screen->rideButtons(), (QStringList{u"Chat or call your driver"_s, u"Cancel ride"_s}));
    QStringList lineIds;
    for (const auto &l : screen->map()->lines()) lineIds << l.id;
    QCOMPARE(lineIds, (QStringList{u"route"_s, u"approach"_s}));
    QVERIFY(screen->map()->lines().last().dotted);
    bool carDrawn = false;
    for (const auto &m : screen->map()->markers())
      if (m.id == u"car"_s) carDrawn = m.flat && m.zIndex == 10 && !m.icon.isNull();
    QVERIFY(carDrawn);

    // A fix with heading 0 turns the car to face where it went (south); the same point again keeps it.
    const double nearLat = jabiLat + 100.0 / 6371000 * 180 / std::numbers::pi;
    f.presence(nearLat, jabiLng, 0);
    f.advance(600);
    QVERIFY(screen->carPosition()->lat < twoKmNorth && screen->carPosition()->lat > nearLat);
    f.advance(700);
    QCOMPARE(*screen->carPosition(), (MapPoint{nearLat, jabiLng}));
    QVERIFY(std::abs(screen->carHeading() - 180) < 0.01);
    QCOMPARE(screen->rideTitle(), u"Arriving in about 1 min"_s);
    f.presence(nearLat, jabiLng + 0.0000001, 0);
    f.advance(1300);
    QVERIFY(std::abs(screen->carHeading() - 180) < 0.01);
    // From 355 to 5 the car turns through north, not back through south.
    f.presence(nearLat, jabiLng, 355);
    f.advance(1300);
    f.presence(nearLat, jabiLng, 5);
    f.advance(600);
    QVERIFY2(screen->carHeading() > 354 || screen->carHeading() < 6, qPrintable(QString::number(screen->carHeading())));
    f.advance(700);
    QVERIFY(std::abs(screen->carHeading() - 5) < 0.01);

    // A touch on the map stops the camera following the car; Re-centre brings it back.
    QVERIFY(screen->autoFollows());
    QTest::mousePress(screen->map(), Qt::LeftButton, {}, QPoint(40, 40));
    QTest::mouseRelease(screen->map(), Qt::LeftButton, {}, QPoint(40, 40));
    QVERIFY(!screen->autoFollows());
    screen->findChild<QToolButton *>(u"round_my_location"_s)->click();
    QVERIFY(screen->autoFollows());

    f.serverWrites(u"rides/r1"_s, {{"status", "arriving"}});
    TRY_COMPARE(screen->rideTitle(), u"Your driver has arrived"_s);
    f.serverWrites(u"rides/r1"_s, {{"status", "started"}});
    TRY_VERIFY(screen->rideTitle().startsWith(u"About "_s));
    QVERIFY(screen->rideTitle().endsWith(u" min to your drop-off"_s));
    QCOMPARE(screen->rideButtons(), QStringList{u"Chat or call your driver"_s});  // no cancelling once started
    QCOMPARE(screen->map()->lines().size(), 1);  // no approach line on the trip

    f.serverWrites(u"rides/r1"_s, {{"status", "completed"}, {"fareKobo", 153000}, {"waitKobo", 3000}, {"riderPaidKobo", 153000}});
    TRY_COMPARE(screen->rideTitle(), u"You have arrived"_s);
    QVERIFY(!screen->isPolling());
    QVERIFY(!screen->carPosition());  // the car goes with the ride's driver steps
    QVERIFY(screen->rideTexts().contains(u"₦1,530 paid from your wallet · 5.9 km"_s));
    QVERIFY(screen->rideTexts().contains(u"Fare | ₦1,500"_s));
    QVERIFY(screen->rideTexts().contains(u"Waiting | ₦30"_s));
    QCOMPARE(screen->ratingStars(), 5);
    QCOMPARE(screen->rideButtons(), QStringList{u"Book another ride"_s});
  }

  // How a ride that ended shows: the end states and whether the stars are offered.
  void endedRides_data() {
    QTest::addColumn<kit::Map>("ending");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<int>("stars");
    QTest::newRow("no drivers") << kit::Map{{"status", "no_drivers"}} << u"No driver was free"_s
                                << QStringList{u"Nothing was charged. Try again in a few minutes."_s} << 0;
    QTest::newRow("cancelled with a fee") << kit::Map{{"status", "cancelled"}, {"cancelFeeKobo", 50000}} << u"Ride cancelled"_s
                                          << QStringList{u"₦500 cancellation fee went to the driver."_s} << 0;
    QTest::newRow("completed, paid from the fare") << kit::Map{{"status", "completed"}, {"fareKobo", 180000}}
                                                   << u"You have arrived"_s
                                                   << QStringList{u"₦1,800 paid from your wallet · 5.9 km"_s, u"Fare | ₦1,800"_s} << 5;
    QTest::newRow("completed and rated") << kit::Map{{"status", "completed"}, {"fareKobo", 180000},
                                                     {"ratings", kit::Map{{"byPassenger", 5}}}}
                                         << u"You have arrived"_s << QStringList{u"Fare | ₦1,800"_s} << 0;
  }
  void endedRides() {
    QFETCH(kit::Map, ending);
    QFETCH(QString, title);
    QFETCH(QStringList, texts);
    QFETCH(int, stars);
    RiderBed f;
    f.rideInProgress(u"r2"_s, u"offered"_s);
    RideScreen *screen = f.openRide();
    TRY_VERIFY(screen->followedRide().has_value());
    QVERIFY(screen->isPolling());
    f.serverWrites(u"rides/r2"_s, ending);
    TRY_COMPARE(screen->rideTitle(), title);
    for (const QString &t : texts) QVERIFY2(screen->rideTexts().contains(t), qPrintable(screen->rideTexts().join(u" / "_s)));
    QCOMPARE(screen->ratingStars(), stars);
    QCOMPARE(screen->rideButtons(), QStringList{u"Book another ride"_s});
    QVERIFY(!screen->isPolling());
  }

  // One rating a ride: the stars go once it is sent, before the document says so, and are not offered
  // again; the server keeps the first.
  void aRideIsRatedOnce() {
    RiderBed f;
    f.rideInProgress(u"r3"_s, u"started"_s);
    f.driverTakes(u"r3"_s, u"started"_s);
    RideScreen *screen = f.openRide();
    TRY_VERIFY(screen->followedRide().has_value());
    f.serverWrites(u"rides/r3"_s, {{"status", "completed"}, {"fareKobo", 180000}});
    TRY_COMPARE(screen->ratingStars(), 5);
    const QList<QToolButton *> stars = screen->findChildren<QToolButton *>(u"star"_s);
    QCOMPARE(stars.last()->toolTip(), u"5 stars"_s);
    QCOMPARE(stars.first()->toolTip(), u"1 star"_s);
    stars.last()->click();
    TRY_VERIFY(f.snackText().contains(u"Thank you for rating your driver."_s));
    QCOMPARE(screen->ratingStars(), 0);
    TRY_COMPARE(screen->followedRide()->ratedByPassenger, true);
    await(screen->rate(1));
    const auto ride = f.store().get(u"rides/r3"_s, cloud::Caller::serverRights());
    QCOMPARE(ride->data.value("ratings").asMap().value("byPassenger").asInt(), 5);
  }

  // Without a map the screen shows its placeholder and still plans.
  void withoutAMap() {
    RiderBed f;
    LocationMapView::setAvailable(false);
    RideScreen *screen = f.openRide();
    TRY_VERIFY(!screen->isLocating());
    QCOMPARE(screen->mapState(), u"none"_s);
    QVERIFY(!screen->map());
    QVERIFY(!screen->findChild<QToolButton *>(u"round_my_location"_s)->isVisible());  // nothing to re-centre
    QCOMPARE(screen->pickupText(), u"Jabi Lake Mall"_s);
    LocationMapView::setAvailable(true);
  }
};

TALVIK_TEST(RideScreenTest)
#include "tst_ride_screen.moc"
