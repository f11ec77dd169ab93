// A ride's life as outside clients drive it: the server offers the ride to the nearest fresh driver for
// 20 s and then the next, gives up with "no_drivers" and lets the hold go, lets each step be taken only
// by its person in its state, prices the trip from the track it recorded, pays driver, operator and
// platform in one journal entry that balances, counts one rating per ride, and closes the ride's chat.
#include <QTest>

#include "app/rides/drive_records.h"
#include "app/rides/drive_service.h"
#include "cloud/firestore/firestore_error.h"
#include "cloud/local/api/rides/drive_life.h"
#include "cloud/local/api/wallet_ledger.h"
#include "cloud/local/api/wallet_support.h"
#include "cloud/local/local_cloud.h"
#include "cloud/local/maps/gazetteer.h"
#include "cloud/local/store/server_transaction.h"
#include "kit/clock.h"
#include "support/app_testbed.h"
#include "support/kit_metatypes.h"
#include "support/test_main.h"

using namespace Qt::StringLiterals;
using kit::test::await;
using talvik::test::AppTestbed;

namespace ride_life_tests {

namespace wallet = cloud::local::wallet;

// Jabi Lake Mall to Wuse Market, Abuja.
const kit::Map jabi{{"lat", 9.0720}, {"lng", 7.4240}, {"address", "Jabi Lake Mall"}};
const kit::Map wuse{{"lat", 9.0680}, {"lng", 7.4760}, {"address", "Wuse Market"}};
constexpr double jabiLat = 9.0720, jabiLng = 7.4240;
// About 500 m east of a point near Abuja.
constexpr double halfKmOfLng = 0.00455;

struct Reply {
  int status = 0;
  kit::Map body;
  QString message() const { return body.value("message").asString(); }
};

struct Ride {
  AppTestbed bed{true};
  QString ada = bed.signInAs("ada");
  int keys = 0;

  cloud::local::Store &store() { return bed.cloud().store(); }
  kit::FakeClock &clock() { return *bed.clock(); }
  QString uid(const char *name) { return bed.ensureAccount(QString::fromLatin1(name)); }
  kit::Map doc(const QString &path) {
    const auto d = store().get(path, cloud::Caller::serverRights());
    return d ? d->data : kit::Map{};
  }
  void put(const QString &path, const kit::Map &data) {
    store().commit({cloud::local::Write::set(path, data, true)}, cloud::Caller::serverRights());
  }
  void fund(const QString &uid, qint64 kobo) {
    cloud::local::runServerTransaction(store(), [&](cloud::local::ServerTransaction &tx) {
      wallet::Ledger(tx).post(u"funding"_s, wallet::newReference(),
                              {{wallet::walletAccount(uid), kobo}, {wallet::systemAccount(wallet::cardClearing), -kobo}});
    });
  }
  std::pair<qint64, qint64> balanceAndHeld(const QString &uid) {
    const kit::Map w = doc(u"wallets/"_s + uid);
    return {w.value("balanceKobo").asInt(), w.value("heldKobo").asInt()};
  }
  // An approved driver of Talvik itself (own car), or of an operator business.
  QString approveDriver(const char *name, const QString &businessId = u"talvik"_s) {
    const QString id = uid(name);
    put(u"driveOperators/"_s + businessId + u"/drivers/"_s + id,
        {{"uid", id}, {"businessId", businessId}, {"status", "approved"},
         {"vehicle", kit::Map{{"make", "Toyota"}, {"model", "Corolla"}, {"colour", "Silver"}, {"plate", "ABJ-123-XY"}}}});
    return id;
  }
  Reply call(const char *who, const QString &path, const kit::Map &body = {}) {
    cloud::ApiClient &api = QLatin1String(who) == QLatin1String("ada") ? bed.api() : bed.client(QString::fromLatin1(who)).api();
    const cloud::ApiReply r = await(api.post(path, body));
    return Reply{r.status, r.body.asMap()};
  }
  Reply online(const char *who, const kit::Map &at) {
    return call(who, u"/drive/driver/presence"_s, {{"online", true}, {"lat", at.value("lat")}, {"lng", at.value("lng")}, {"heading", 0.0}});
  }
  Reply step(const char *who, const QString &rideId, const QString &what, const kit::Map &body = {}) {
    return call(who, u"/drive/rides/"_s + rideId + u"/"_s + what, body);
  }
  QString request() {
    const QString pin = cloud::local::runServerTransaction(store(), [&](cloud::local::ServerTransaction &tx) {
      return wallet::issuePinToken(tx, ada);
    });
    const Reply r = call("ada", u"/drive/rides"_s,
                         {{"pickup", jabi}, {"dropoff", wuse}, {"idempotencyKey", u"ride-life-key-%1-000000"_s.arg(++keys)}, {"pinToken", pin}});
    if (r.status != 200) qWarning("request refused: %s", qPrintable(r.message()));
    return r.body.value("rideId").asString();
  }
  kit::Map ride(const QString &rideId) { return doc(u"rides/"_s + rideId); }
  QString status(const QString &rideId) { return ride(rideId).value("status").asString(); }
  QString offeredTo(const QString &rideId) { return ride(rideId).value("offer").asMap().value("driverId").asString(); }
  kit::Map presence(const QString &uid) { return doc(u"driveDrivers/"_s + uid); }
  // The driver's app writing its own position, as the driver screen does.
  void driveTo(const char *who, double lat, double lng) {
    cloud::Firestore &db = bed.client(QString::fromLatin1(who)).firestore();
    const QString path = u"driveDrivers/"_s + uid(who);
    await(db.doc(path).update({{"lat", lat}, {"lng", lng}, {"heading", 0.0}, {"speed", 12.0}, {"updatedAt", kit::isoUtc(kit::Clock::nowUtc())}}));
  }
};

}  // namespace ride_life_tests

using ride_life_tests::Ride;
namespace wallet = cloud::local::wallet;
namespace fares = cloud::local::drive_routes;

class RideLifeTest : public QObject {
  Q_OBJECT
 private slots:
  void offersMoveOnAndNoDriversLetsTheHoldGo() {
    Ride s;
    s.fund(s.ada, 500000);
    const QString dayo = s.approveDriver("dayo");
    const QString emeka = s.approveDriver("emeka");
    s.uid("femi");
    // Not approved: no presence.
    QCOMPARE(s.online("femi", ride_life_tests::jabi).status, 403);
    QCOMPARE(s.online("dayo", kit::Map{{"lat", 9.0730}, {"lng", 7.4250}}).status, 200);
    QCOMPARE(s.online("emeka", kit::Map{{"lat", 9.0800}, {"lng", 7.4300}}).status, 200);

    // The nearest driver gets it first; going offline hands it on at once.
    const QString first = s.request();
    QCOMPARE(s.status(first), u"offered"_s);
    QCOMPARE(s.offeredTo(first), dayo);
    QCOMPARE(s.presence(dayo).value("offerRideId").asString(), first);
    QCOMPARE(s.call("dayo", u"/drive/driver/presence"_s, {{"online", false}}).status, 200);
    QCOMPARE(s.offeredTo(first), emeka);
    QCOMPARE(s.presence(dayo).value("offerRideId").asString(), QString());

    // Nobody answers in 20 s and nobody is left: no drivers, and the whole hold comes back.
    s.clock().advance(19'000);
    QCOMPARE(s.offeredTo(first), emeka);
    s.clock().advance(2'000);
    QCOMPARE(s.status(first), u"no_drivers"_s);
    QCOMPARE(s.balanceAndHeld(s.ada), std::make_pair(qint64(500000), qint64(0)));
    QCOMPARE(s.presence(emeka).value("offerRideId").asString(), QString());
    QCOMPARE(s.doc(u"driveRiders/"_s + s.ada).value("activeRideId").asString(), QString());

    // The next driver after 20 s; the first one's late answer is refused; a pass ends it too.
    QCOMPARE(s.online("dayo", kit::Map{{"lat", 9.0730}, {"lng", 7.4250}}).status, 200);
    QCOMPARE(s.online("emeka", kit::Map{{"lat", 9.0800}, {"lng", 7.4300}}).status, 200);
    const QString second = s.request();
    QCOMPARE(s.offeredTo(second), dayo);
    QVERIFY(s.balanceAndHeld(s.ada).second > 0);
    s.clock().advance(21'000);
    QCOMPARE(s.offeredTo(second), emeka);
    const auto late = s.step("dayo", second, u"respond"_s, {{"accept", true}});
    QCOMPARE(late.status, 409);
    QCOMPARE(late.message(), u"This offer has ended."_s);
    QCOMPARE(s.step("emeka", second, u"respond"_s, {{"accept", false}}).status, 200);
    QCOMPARE(s.status(second), u"no_drivers"_s);
    QCOMPARE(s.balanceAndHeld(s.ada).second, 0);

    // A driver whose page closed stops writing; 30 s on, that presence is stale and gets no offers.
    s.clock().advance(31'000);
    const QString third = s.request();
    QCOMPARE(s.status(third), u"no_drivers"_s);
    QCOMPARE(s.balanceAndHeld(s.ada), std::make_pair(qint64(500000), qint64(0)));
    QCOMPARE(wallet::auditLedger(s.store()).imbalanceKobo, 0);
  }

  // A ride offered by a process that has since stopped: no clock here knows of it, and the rider's
  // 10-second poll moves it on.
  void aRidersPollMovesOnAnOfferNoProcessWatches() {
    Ride s;
    const QString emeka = s.approveDriver("emeka");
    QCOMPARE(s.online("emeka", kit::Map{{"lat", 9.0800}, {"lng", 7.4300}}).status, 200);
    const QString past = kit::isoUtc(kit::Clock::nowUtc().addSecs(-30));
    s.put(u"rides/orphan"_s, {{"status", "offered"}, {"passengerId", s.ada}, {"pickup", ride_life_tests::jabi},
                              {"dropoff", ride_life_tests::wuse}, {"requestedAt", past},
                              {"offer", kit::Map{{"driverId", "gone"}, {"expiresAt", past}}}});
    DriveService drive;
    const DriveRide polled = await(drive.refresh(u"orphan"_s));
    QCOMPARE(polled.status, u"offered"_s);
    QCOMPARE(polled.offerDriverId, emeka);
  }

  void whoMayTakeEachStep_data() {
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("caller");
    QTest::addColumn<QString>("step");
    QTest::addColumn<int>("expected");
    const auto row = [](const char *state, const char *caller, const char *step, int expected) {
      QTest::addRow("%s: %s %s", state, caller, step) << QString::fromLatin1(state) << QString::fromLatin1(caller)
                                                      << QString::fromLatin1(step) << expected;
    };
    row("offered", "emeka", "respond", 200);
    row("offered", "dayo", "respond", 404);
    row("offered", "ada", "respond", 404);
    row("offered", "emeka", "arrive", 404);
    row("accepted", "emeka", "respond", 409);  // the offer it answered has ended
    row("accepted", "dayo", "arrive", 200);
    row("accepted", "ada", "arrive", 404);
    row("accepted", "bola", "start", 404);
    row("accepted", "dayo", "start", 200);
    row("accepted", "dayo", "complete", 409);
    row("arriving", "dayo", "arrive", 409);
    row("arriving", "dayo", "start", 200);
    row("started", "dayo", "start", 409);
    row("started", "ada", "complete", 404);
    row("started", "dayo", "complete", 200);
    row("started", "ada", "cancel", 409);
    row("started", "dayo", "cancel", 409);
    row("started", "ada", "rate", 409);
    row("accepted", "bola", "cancel", 404);
    row("completed", "dayo", "complete", 200);  // a retry: the first answer, no money moves
    row("completed", "dayo", "rate", 404);
    row("completed", "bola", "rate", 404);
    row("completed", "ada", "rate", 200);
    row("completed", "ada", "cancel", 409);
  }
  void whoMayTakeEachStep() {
    QFETCH(QString, state);
    QFETCH(QString, caller);
    QFETCH(QString, step);
    QFETCH(int, expected);
    Ride s;
    s.fund(s.ada, 500000);
    const QString dayo = s.approveDriver("dayo");
    const QString emeka = s.approveDriver("emeka");
    s.uid("bola");
    QCOMPARE(s.online("emeka", kit::Map{{"lat", 9.0730}, {"lng", 7.4250}}).status, 200);
    const QString rideId = s.request();
    QCOMPARE(s.offeredTo(rideId), emeka);
    if (state != u"offered"_s) {
      // Emeka takes it but Dayo drives it from here: the step checks look at the assigned driver.
      QCOMPARE(s.step("emeka", rideId, u"respond"_s, {{"accept", true}}).status, 200);
      s.put(u"rides/"_s + rideId, {{"driverId", dayo}});
      s.put(u"driveDrivers/"_s + dayo, {{"lat", ride_life_tests::jabiLat}, {"lng", ride_life_tests::jabiLng}});  // waiting at the pickup
      if (state != u"accepted"_s) QCOMPARE(s.step("dayo", rideId, u"arrive"_s).status, 200);
      if (state == u"started"_s || state == u"completed"_s) QCOMPARE(s.step("dayo", rideId, u"start"_s).status, 200);
      if (state == u"completed"_s) QCOMPARE(s.step("dayo", rideId, u"complete"_s).status, 200);
      QCOMPARE(s.status(rideId), state);
    }
    const kit::Map body = step == u"respond"_s ? kit::Map{{"accept", true}}
                          : step == u"rate"_s  ? kit::Map{{"stars", 4}}
                                               : kit::Map{};
    const auto reply = s.step(caller.toLatin1().constData(), rideId, step, body);
    QCOMPARE(reply.status, expected);
    QCOMPARE(reply.body.value("status").asBool(false), expected == 200);
    if (expected != 200 && state != u"offered"_s) QCOMPARE(s.status(rideId), state);  // a refusal changes nothing
  }

  void theTripIsPricedFromTheRecordedTrackAndSplitOnce_data() {
    QTest::addColumn<QString>("businessId");
    QTest::addColumn<qint64>("waitSeconds");
    QTest::newRow("own car, short wait") << u"talvik"_s << qint64(300);
    QTest::newRow("operator's driver, long wait up to the hold") << u"zuma"_s << qint64(3600);
  }
  void theTripIsPricedFromTheRecordedTrackAndSplitOnce() {
    QFETCH(QString, businessId);
    QFETCH(qint64, waitSeconds);
    Ride s;
    s.fund(s.ada, 500000);
    if (businessId != u"talvik"_s)
      s.put(u"driveOperators/"_s + businessId, {{"status", "approved"}, {"businessName", "Zuma Rides"}, {"driverSharePercent", 80}});
    const QString dayo = s.approveDriver("dayo", businessId);
    QCOMPARE(s.online("dayo", kit::Map{{"lat", 9.0730}, {"lng", 7.4250}}).status, 200);
    const QString rideId = s.request();
    const qint64 hold = s.ride(rideId).value("holdKobo").asInt();

    // Accepting makes the ride's chat, rider and driver, open while the ride runs.
    const auto accepted = s.step("dayo", rideId, u"respond"_s, {{"accept", true}});
    QCOMPARE(accepted.status, 200);
    const DriveRide seen = DriveRide::fromMap(rideId, accepted.body.value("ride").asMap());
    QCOMPARE(seen.status, u"accepted"_s);
    QCOMPARE(seen.vehicle.plate, u"ABJ-123-XY"_s);
    QCOMPARE(seen.operatorName, businessId == u"talvik"_s ? QString() : u"Zuma Rides"_s);
    const QString chatId = s.ride(rideId).value("chatId").asString();
    QVERIFY(!chatId.isEmpty());
    kit::Map chat = s.doc(u"chats/"_s + chatId);
    QCOMPARE(chat.value("kind").asString(), u"ride"_s);
    QCOMPARE(chat.value("rideOpen").asBool(false), true);
    QCOMPARE(chat.value("participants").asStringList(), (QStringList{s.ada, dayo}));
    QCOMPARE(s.presence(dayo).value("activeRideId").asString(), rideId);
    const auto sendAsAda = [&](const char *text) {
      try {
        await(s.bed.firestore().doc(u"chats/%1/messages/%2"_s.arg(chatId, QString::fromLatin1(text).left(4)))
                  .set({{"senderId", s.ada}, {"text", text}, {"type", "text"}, {"timestamp", kit::isoUtc(kit::Clock::nowUtc())}}));
      } catch (const cloud::FirestoreError &e) {
        return e.code();
      }
      return u"ok"_s;
    };
    QCOMPARE(sendAsAda("Coming down"), u"ok"_s);
    // Busy with a ride, the driver cannot slip offline.
    QCOMPARE(s.call("dayo", u"/drive/driver/presence"_s, {{"online", false}}).status, 409);

    s.driveTo("dayo", 9.0720, 7.4240);
    QCOMPARE(s.step("dayo", rideId, u"arrive"_s).status, 200);
    s.clock().advance(waitSeconds * 1000);
    QCOMPARE(s.step("dayo", rideId, u"start"_s).status, 200);
    QCOMPARE(s.ride(rideId).value("waitKobo").asInt(), fares::waitingKobo(waitSeconds));

    // Six legs of about 950 m a minute apart, with a forged jump to Kano and back that no car drives.
    double expectedMetres = 0;
    double lat = 9.0720, lng = 7.4240;
    const auto legTo = [&](double toLat, double toLng) {
      s.clock().advance(60'000);
      expectedMetres += cloud::local::maps::distanceMetres(lat, lng, toLat, toLng);
      s.driveTo("dayo", toLat, toLng);
      lat = toLat;
      lng = toLng;
    };
    for (int i = 1; i <= 3; ++i) legTo(9.0720 - 0.0004 * i, 7.4240 + 0.0052 * 1.667 * i);
    s.clock().advance(5'000);
    s.driveTo("dayo", 12.0000, 8.5200);
    s.clock().advance(5'000);
    s.driveTo("dayo", lat, lng);
    for (int i = 4; i <= 6; ++i) legTo(9.0720 - 0.0004 * i, 7.4240 + 0.0052 * 1.667 * i);
    QTRY_COMPARE(s.doc(u"driveTracks/"_s + rideId).value("points").asInt(), 9);

    const auto done = s.step("dayo", rideId, u"complete"_s, {{"lat", lat}, {"lng", lng}});
    QCOMPARE(done.status, 200);
    const kit::Map ride = s.ride(rideId);
    const qint64 metres = ride.value("driven").asMap().value("distanceM").asInt();
    // A track with a jump in it is billed no further than the estimate.
    expectedMetres = std::min(expectedMetres, double(ride.value("estimate").asMap().value("distanceM").asInt()));
    QVERIFY2(std::abs(double(metres) - expectedMetres) < 5, qPrintable(QString::number(metres)));
    const qint64 seconds = ride.value("driven").asMap().value("durationS").asInt();
    QCOMPARE(seconds, qint64(6 * 60 + 10));
    const qint64 priced = fares::tripFareKobo(metres, seconds) + fares::waitingKobo(waitSeconds);
    const qint64 paid = done.body.value("riderPaidKobo").asInt();
    QCOMPARE(paid, std::min(priced, hold));
    if (waitSeconds > 3000) QCOMPARE(paid, hold);  // the rider never pays more than was held
    else QVERIFY(paid < hold);

    // Driver, operator and platform share exactly what the rider paid, in one journal entry.
    const kit::Map split = done.body.value("split").asMap();
    const qint64 driverKobo = split.value("driverKobo").asInt(), operatorKobo = split.value("operatorKobo").asInt(),
                 platformKobo = split.value("platformKobo").asInt();
    QCOMPARE(driverKobo + operatorKobo + platformKobo, paid);
    QCOMPARE(platformKobo, paid * 15 / 100);
    if (businessId == u"talvik"_s) QCOMPARE(operatorKobo, 0);
    else QCOMPARE(driverKobo, paid * 80 / 100);  // the share is of the whole fare; the operator gets the rest
    QCOMPARE(DriveRide::fromMap(rideId, ride).driverKobo, driverKobo);
    QCOMPARE(s.balanceAndHeld(s.ada), std::make_pair(500000 - paid, qint64(0)));
    QCOMPARE(s.balanceAndHeld(dayo).first, driverKobo);
    if (operatorKobo > 0) QCOMPARE(s.doc(u"businesses/"_s + businessId).value("balanceKobo").asInt(), operatorKobo);
    {
      cloud::QuerySpec spec;
      spec.collectionPath = u"ledgerEntries"_s;
      spec.filters.push_back(cloud::Filter::where(u"rideId"_s, cloud::FilterOp::Equal, rideId));
      QCOMPARE(qsizetype(s.store().query(spec, cloud::Caller::serverRights()).size()), 1);
    }
    const wallet::LedgerAudit audit = wallet::auditLedger(s.store());
    QCOMPARE(audit.imbalanceKobo, 0);
    QCOMPARE(audit.negativeWallets, 0);

    // A retried completion gets the same answer and moves no money.
    const auto again = s.step("dayo", rideId, u"complete"_s);
    QCOMPARE(again.status, 200);
    QCOMPARE(again.body.value("split").asMap(), split);
    QCOMPARE(s.balanceAndHeld(dayo).first, driverKobo);
    QCOMPARE(s.balanceAndHeld(s.ada).first, 500000 - paid);
    QCOMPARE(wallet::auditLedger(s.store()).entries, audit.entries);

    // The server closed the chat: no one writes to it any more; the driver is free again.
    chat = s.doc(u"chats/"_s + chatId);
    QCOMPARE(chat.value("rideOpen").asBool(true), false);
    QCOMPARE(sendAsAda("Thanks, Dayo"), u"permission-denied"_s);
    QCOMPARE(s.presence(dayo).value("activeRideId").asString(), QString());
    QCOMPARE(s.doc(u"driveRiders/"_s + s.ada).value("activeRideId").asString(), QString());

    // The server's own records of the trip are closed to its people.
    cloud::Firestore &asDayo = s.bed.client(u"dayo"_s).firestore();
    for (const QString &path : {u"driveTracks/"_s + rideId, u"driveDispatch/"_s + rideId, u"driveSettlements/"_s + rideId}) {
      QString readCode, writeCode;
      try {
        await(asDayo.doc(path).get());
      } catch (const cloud::FirestoreError &e) {
        readCode = e.code();
      }
      try {
        await(asDayo.doc(path).set({{"distanceM", 99999.0}, {"open", true}}));
      } catch (const cloud::FirestoreError &e) {
        writeCode = e.code();
      }
      QVERIFY2(readCode == u"permission-denied"_s && writeCode == u"permission-denied"_s, qPrintable(path));
    }

    // One rating per ride: the second is refused and does not count again.
    DriveService drive;
    await(drive.rate(rideId, 5));
    try {
      await(drive.rate(rideId, 1));
      QFAIL("a second rating went through");
    } catch (const DriveException &e) {
      QCOMPARE(e.message(), u"You have already rated this ride."_s);
    }
    const DrivePresence p = DrivePresence::fromMap(s.presence(dayo));
    QCOMPARE(p.rating, std::optional<double>(5.0));
    QCOMPARE(s.presence(dayo).value("ratingCount").asInt(), 1);
    QVERIFY(DriveRide::fromMap(rideId, s.ride(rideId)).ratedByPassenger);
  }

  // "I have arrived" is taken by the position the driver last wrote to the server, not by what the
  // call says, and waiting runs from the arrival the server accepted.
  void arrivingCountsOnlyAtThePickup() {
    Ride s;
    s.fund(s.ada, 500000);
    const QString dayo = s.approveDriver("dayo");
    QCOMPARE(s.online("dayo", kit::Map{{"lat", 9.0800}, {"lng", 7.4300}}).status, 200);  // about 1.1 km off
    const QString rideId = s.request();
    QCOMPARE(s.step("dayo", rideId, u"respond"_s, {{"accept", true}}).status, 200);
    const auto early = s.step("dayo", rideId, u"arrive"_s, {{"lat", ride_life_tests::jabiLat}, {"lng", ride_life_tests::jabiLng}});
    QCOMPARE(early.status, 409);
    QCOMPARE(early.body.value("code").asString(), u"NOT_AT_PICKUP"_s);
    QCOMPARE(early.message(), u"You are not at the pickup yet. Tap this when you are within 150 metres of it."_s);
    QCOMPARE(s.status(rideId), u"accepted"_s);
    QVERIFY(s.ride(rideId).value("arrivedAt").isNull());
    // Still 160 m short, then at the kerb.
    s.clock().advance(5 * 60'000);
    s.driveTo("dayo", ride_life_tests::jabiLat + 0.00144, ride_life_tests::jabiLng);
    QCOMPARE(s.step("dayo", rideId, u"arrive"_s).status, 409);
    s.driveTo("dayo", ride_life_tests::jabiLat + 0.0005, ride_life_tests::jabiLng + 0.0003);
    QCOMPARE(s.step("dayo", rideId, u"arrive"_s).status, 200);
    QCOMPARE(s.ride(rideId).value("arrivedAt").asString(), kit::isoUtc(kit::Clock::nowUtc()));
    s.clock().advance(4 * 60'000);
    const auto started = s.step("dayo", rideId, u"start"_s);
    QCOMPARE(started.status, 200);
    QCOMPARE(started.body.value("waitKobo").asInt(), fares::waitingKobo(4 * 60));
    Q_UNUSED(dayo);
  }

  // The fare's distance is the track the server recorded, but a track no car drove in the time taken,
  // or one with a jump in it, is billed no further than the estimate; an honest detour is billed.
  void aTrackNoCarDroveIsNotBilledPastTheEstimate_data() {
    QTest::addColumn<int>("legs");
    QTest::addColumn<int>("secondsPerLeg");
    QTest::addColumn<bool>("jump");
    QTest::addColumn<bool>("billedAsTracked");
    QTest::newRow("a detour at city speed") << 16 << 40 << false << true;
    QTest::newRow("back and forth at 180 km/h") << 30 << 10 << false << false;
    QTest::newRow("the detour with one jump") << 16 << 40 << true << false;
  }
  void aTrackNoCarDroveIsNotBilledPastTheEstimate() {
    QFETCH(int, legs);
    QFETCH(int, secondsPerLeg);
    QFETCH(bool, jump);
    QFETCH(bool, billedAsTracked);
    Ride s;
    s.fund(s.ada, 2'000'000);
    s.approveDriver("dayo");
    QCOMPARE(s.online("dayo", kit::Map{{"lat", ride_life_tests::jabiLat}, {"lng", ride_life_tests::jabiLng}}).status, 200);
    const QString rideId = s.request();
    QCOMPARE(s.step("dayo", rideId, u"respond"_s, {{"accept", true}}).status, 200);
    QCOMPARE(s.step("dayo", rideId, u"start"_s).status, 200);
    double tracked = 0;
    for (int i = 1; i <= legs; ++i) {
      s.clock().advance(secondsPerLeg * 1000);
      const double from = ride_life_tests::jabiLng + ride_life_tests::halfKmOfLng * ((i - 1) % 2), to = ride_life_tests::jabiLng + ride_life_tests::halfKmOfLng * (i % 2);
      tracked += cloud::local::maps::distanceMetres(ride_life_tests::jabiLat, from, ride_life_tests::jabiLat, to);
      s.driveTo("dayo", ride_life_tests::jabiLat, to);
      if (jump && i == legs / 2) {
        s.clock().advance(5'000);
        s.driveTo("dayo", 12.0000, 8.5200);  // Kano, and back
        s.clock().advance(5'000);
        s.driveTo("dayo", ride_life_tests::jabiLat, to);
      }
    }
    QTRY_COMPARE(s.doc(u"driveTracks/"_s + rideId).value("points").asInt(), 1 + legs + (jump ? 2 : 0));
    const auto done = s.step("dayo", rideId, u"complete"_s);
    QCOMPARE(done.status, 200);
    const kit::Map ride = s.ride(rideId);
    const qint64 estimated = ride.value("estimate").asMap().value("distanceM").asInt();
    QVERIFY(tracked > double(estimated) + 1000);
    const qint64 billed = ride.value("driven").asMap().value("distanceM").asInt();
    if (billedAsTracked) QVERIFY2(std::abs(double(billed) - tracked) < 5, qPrintable(QString::number(billed)));
    else QCOMPARE(billed, estimated);
    const qint64 seconds = ride.value("driven").asMap().value("durationS").asInt();
    QCOMPARE(done.body.value("riderPaidKobo").asInt(), std::min(fares::tripFareKobo(billed, seconds), ride.value("holdKobo").asInt()));
  }

  void cancellingPaysTheDriverOnlyAfterTwoMinutes_data() {
    QTest::addColumn<qint64>("afterSeconds");
    QTest::addColumn<qint64>("fee");
    QTest::newRow("within two minutes") << qint64(90) << qint64(0);
    QTest::newRow("after two minutes") << qint64(150) << fares::cancelFeeKobo;
  }
  void cancellingPaysTheDriverOnlyAfterTwoMinutes() {
    QFETCH(qint64, afterSeconds);
    QFETCH(qint64, fee);
    Ride s;
    s.fund(s.ada, 500000);
    const QString dayo = s.approveDriver("dayo");
    QCOMPARE(s.online("dayo", ride_life_tests::jabi).status, 200);
    const QString rideId = s.request();
    QCOMPARE(s.step("dayo", rideId, u"respond"_s, {{"accept", true}}).status, 200);
    s.clock().advance(afterSeconds * 1000);
    DriveService drive;
    QCOMPARE(await(drive.cancel(rideId, u"Rider cancelled"_s)), fee);
    const kit::Map ride = s.ride(rideId);
    QCOMPARE(ride.value("status").asString(), u"cancelled"_s);
    QCOMPARE(ride.value("cancelFeeKobo").asInt(), fee);
    QCOMPARE(s.balanceAndHeld(s.ada), std::make_pair(500000 - fee, qint64(0)));
    QCOMPARE(s.balanceAndHeld(dayo).first, fee);
    QCOMPARE(s.doc(u"chats/"_s + ride.value("chatId").asString()).value("rideOpen").asBool(true), false);
    QCOMPARE(s.presence(dayo).value("activeRideId").asString(), QString());
    QCOMPARE(wallet::auditLedger(s.store()).imbalanceKobo, 0);
  }

  // Freshness is the server's time of the last position write: a device clock running ahead (or forged,
  // up to the 5 minutes the rule allows) does not keep a closed page online, and the stamp is not the
  // driver's to write.
  void aForgedDeviceClockDoesNotKeepASilentDriverOnline() {
    Ride s;
    s.fund(s.ada, 500000);
    const QString emeka = s.approveDriver("emeka");
    QCOMPARE(s.online("emeka", kit::Map{{"lat", 9.0800}, {"lng", 7.4300}}).status, 200);
    cloud::Firestore &db = s.bed.client(u"emeka"_s).firestore();
    const QString path = u"driveDrivers/"_s + emeka;
    const auto write = [&](const kit::Map &fields) {
      try {
        await(db.doc(path).update(fields));
      } catch (const cloud::FirestoreError &e) {
        return e.code();
      }
      return u"ok"_s;
    };
    const QString ahead = kit::isoUtc(kit::Clock::nowUtc().addSecs(290));
    QCOMPARE(write({{"lat", 9.0801}, {"lng", 7.4301}, {"updatedAt", ahead}}), u"ok"_s);
    QCOMPARE(write({{"seenAtMs", kit::Clock::nowMs() + 290'000}, {"updatedAt", ahead}}), u"permission-denied"_s);

    // A position written 25 s on keeps the driver in the running at 31 s...
    s.clock().advance(25'000);
    s.driveTo("emeka", 9.0802, 7.4302);
    s.clock().advance(6'000);
    const QString offered = s.request();
    QCOMPARE(s.offeredTo(offered), emeka);
    QCOMPARE(s.step("emeka", offered, u"respond"_s, {{"accept", false}}).status, 200);

    // ...and silence after the forged time does not: 31 s after the last write the driver is stale.
    QCOMPARE(write({{"lat", 9.0803}, {"lng", 7.4303}, {"updatedAt", kit::isoUtc(kit::Clock::nowUtc().addSecs(290))}}), u"ok"_s);
    s.clock().advance(31'000);
    const QString missed = s.request();
    QCOMPARE(s.status(missed), u"no_drivers"_s);
    QCOMPARE(wallet::auditLedger(s.store()).imbalanceKobo, 0);
  }

  void aDriverWhoCancelsHandsTheRideOn() {
    Ride s;
    s.fund(s.ada, 500000);
    const QString dayo = s.approveDriver("dayo");
    const QString emeka = s.approveDriver("emeka");
    QCOMPARE(s.online("dayo", kit::Map{{"lat", 9.0730}, {"lng", 7.4250}}).status, 200);
    QCOMPARE(s.online("emeka", kit::Map{{"lat", 9.0800}, {"lng", 7.4300}}).status, 200);
    const QString rideId = s.request();
    QCOMPARE(s.step("dayo", rideId, u"respond"_s, {{"accept", true}}).status, 200);
    const QString firstChat = s.ride(rideId).value("chatId").asString();
    s.clock().advance(200'000);
    s.online("emeka", kit::Map{{"lat", 9.0800}, {"lng", 7.4300}});
    const auto cancelled = s.step("dayo", rideId, u"cancel"_s, {{"reason", "Driver cancelled"}});
    QCOMPARE(cancelled.status, 200);
    QCOMPARE(cancelled.body.value("cancelFeeKobo").asInt(), 0);
    QCOMPARE(s.status(rideId), u"offered"_s);
    QCOMPARE(s.offeredTo(rideId), emeka);
    QCOMPARE(s.ride(rideId).value("driverId").asString(), QString());
    QCOMPARE(s.doc(u"chats/"_s + firstChat).value("rideOpen").asBool(true), false);
    QCOMPARE(s.presence(dayo).value("activeRideId").asString(), QString());
    QCOMPARE(s.balanceAndHeld(s.ada).first, 500000);  // the rider is not charged for the driver's change
    QCOMPARE(s.step("emeka", rideId, u"respond"_s, {{"accept", true}}).status, 200);
    QVERIFY(s.ride(rideId).value("chatId").asString() != firstChat);
  }
};

TALVIK_TEST(RideLifeTest)
#include "tst_ride_life.moc"
