// The ride routes as an outside client calls them: the server prices the trip whatever the body says,
// a retried request holds once, a second active ride is refused, and the ride and presence documents
// are read and written only by the people they belong to.
#include <QTest>

#include "app/rides/drive_service.h"
#include "cloud/firestore/firestore_error.h"
#include "cloud/local/api/wallet_ledger.h"
#include "cloud/local/api/wallet_support.h"
#include "cloud/local/local_cloud.h"
#include "cloud/local/store/server_transaction.h"
#include "kit/clock.h"
#include "support/app_testbed.h"
#include "support/kit_metatypes.h"
#include "support/test_main.h"

using namespace Qt::StringLiterals;
using kit::test::await;
using talvik::test::AppTestbed;

namespace drive_routes_tests {

namespace wallet = cloud::local::wallet;

// Jabi Lake Mall to Wuse Market, Abuja: about 5.9 km as the crow flies.
const kit::Map jabi{{"lat", 9.0720}, {"lng", 7.4240}, {"address", "Jabi Lake Mall"}};
const kit::Map wuse{{"lat", 9.0680}, {"lng", 7.4760}, {"address", "Wuse Market"}};

struct Rides {
  AppTestbed bed;
  QString ada = bed.signInAs("ada");

  cloud::local::Store &store() { return bed.cloud().store(); }
  void fund(const QString &uid, qint64 kobo) {
    cloud::local::runServerTransaction(store(), [&](cloud::local::ServerTransaction &tx) {
      wallet::Ledger(tx).post(u"funding"_s, wallet::newReference(),
                              {{wallet::walletAccount(uid), kobo}, {wallet::systemAccount(wallet::cardClearing), -kobo}});
    });
  }
  QString pinToken(const QString &uid) {
    return cloud::local::runServerTransaction(store(), [&](cloud::local::ServerTransaction &tx) {
      return wallet::issuePinToken(tx, uid);
    });
  }
  std::pair<qint64, qint64> balanceAndHeld(const QString &uid) {
    const auto w = store().get(u"wallets/"_s + uid, cloud::Caller::serverRights());
    return {w ? w->data.value("balanceKobo").asInt() : 0, w ? w->data.value("heldKobo").asInt() : 0};
  }
  cloud::ApiReply post(const QString &path, const kit::Map &body) { return await(bed.api().post(path, body)); }
  void put(const QString &path, const kit::Map &data) {
    store().commit({cloud::local::Write::set(path, data, true)}, cloud::Caller::serverRights());
  }
  kit::Map requestBody(const QString &key, const QString &pin) {
    return kit::Map{{"pickup", jabi}, {"dropoff", wuse}, {"idempotencyKey", key}, {"pinToken", pin}};
  }
};

QString firestoreCode(kit::Task<cloud::DocumentSnapshot> task) {
  try {
    await(std::move(task));
  } catch (const cloud::FirestoreError &e) {
    return e.code();
  }
  return u"ok"_s;
}

QString writeCode(kit::Task<void> task) {
  try {
    await(std::move(task));
  } catch (const cloud::FirestoreError &e) {
    return e.code();
  }
  return u"ok"_s;
}

}  // namespace drive_routes_tests

using drive_routes_tests::firestoreCode;
using drive_routes_tests::jabi;
using drive_routes_tests::Rides;
using drive_routes_tests::writeCode;
using drive_routes_tests::wuse;

class DriveRoutesTest : public QObject {
  Q_OBJECT
 private slots:
  void theServerPricesTheTripFromThePointsAlone() {
    Rides s;
    s.fund(s.ada, 300000);
    const QString now = kit::isoUtc(kit::Clock::nowUtc());
    s.put(u"driveDrivers/d1"_s, {{"online", true}, {"lat", 9.0730}, {"lng", 7.4250}, {"updatedAt", now}, {"seenAtMs", kit::Clock::nowMs()}});
    s.put(u"driveDrivers/d2"_s, {{"online", true}, {"lat", 9.0730}, {"lng", 7.4250}, {"updatedAt", "2020-01-01T00:00:00Z"}});
    DriveService drive;
    const DriveEstimate e = await(drive.estimate(DrivePoint::fromMap(jabi), DrivePoint::fromMap(wuse)));
    QVERIFY(e.distanceM > 5500 && e.distanceM < 6200);
    QCOMPARE(e.durationS, qint64(std::llround(e.distanceM / (25.0 / 3.6))));  // the stated straight-line speed
    QVERIFY(e.fareKobo >= 80000);
    QVERIFY(e.holdKobo > e.fareKobo);
    QCOMPARE(e.availableKobo, 300000);
    QCOMPARE(e.enough, e.holdKobo <= 300000);
    QCOMPARE(e.driversNearby, 1);  // the stale presence is offline
    QVERIFY(e.etaS && *e.etaS < 60);
    QVERIFY(!e.polyline.isEmpty());

    // A forged fare or hold in the body changes nothing.
    kit::Map forged{{"pickup", jabi}, {"dropoff", wuse}, {"fareKobo", 1}, {"holdKobo", 1}, {"totalKobo", 1}};
    const cloud::ApiReply reply = s.post(u"/drive/estimate"_s, forged);
    const kit::Map estimate = reply.body.asMap().value("estimate").asMap();
    QCOMPARE(estimate.value("fareKobo").asInt(), e.fareKobo);
    QCOMPARE(estimate.value("holdKobo").asInt(), e.holdKobo);
    QCOMPARE(estimate.value("source").asString(), u"straight_line"_s);
  }

  void estimateRefusals_data() {
    QTest::addColumn<kit::Map>("body");
    QTest::addColumn<QString>("sentence");
    QTest::newRow("no points") << kit::Map{} << u"Choose a pickup and a destination."_s;
    QTest::newRow("text coordinates") << kit::Map{{"pickup", kit::Map{{"lat", "9.07"}, {"lng", 7.42}}}, {"dropoff", wuse}}
                                      << u"Choose a pickup and a destination."_s;
    QTest::newRow("pickup in Lagos") << kit::Map{{"pickup", kit::Map{{"lat", 6.45}, {"lng", 3.39}}}, {"dropoff", wuse}}
                                     << u"Talvik Ride does not pick up there yet."_s;
    QTest::newRow("same point") << kit::Map{{"pickup", jabi}, {"dropoff", jabi}} << u"Choose a destination farther from the pickup."_s;
    QTest::newRow("Abuja to Kano") << kit::Map{{"pickup", jabi}, {"dropoff", kit::Map{{"lat", 12.0}, {"lng", 8.52}}}}
                                   << u"That destination is too far for one ride."_s;
  }
  void estimateRefusals() {
    QFETCH(kit::Map, body);
    QFETCH(QString, sentence);
    Rides s;
    const cloud::ApiReply reply = s.post(u"/drive/estimate"_s, body);
    QVERIFY(reply.status != 200);
    QCOMPARE(reply.body.asMap().value("message").asString(), sentence);
  }

  void aRetriedRequestHoldsOnceAndASecondRideIsRefused() {
    Rides s;
    s.fund(s.ada, 500000);
    // A free driver nearby, so the ride waits on an offer rather than ending with no drivers.
    s.put(u"driveDrivers/d1"_s, {{"online", true}, {"lat", 9.0730}, {"lng", 7.4250}, {"updatedAt", kit::isoUtc(kit::Clock::nowUtc())}, {"seenAtMs", kit::Clock::nowMs()}});
    const QString key = u"ride-key-0000000000000001"_s;
    const cloud::ApiReply first = s.post(u"/drive/rides"_s, s.requestBody(key, s.pinToken(s.ada)));
    QCOMPARE(first.status, 200);
    const QString rideId = first.body.asMap().value("rideId").asString();
    QVERIFY(!rideId.isEmpty());
    const qint64 hold = first.body.asMap().value("holdKobo").asInt();
    QCOMPARE(s.balanceAndHeld(s.ada), std::make_pair(qint64(500000), hold));

    // The retry (its PIN token already spent) gets the first answer back and holds nothing more.
    const cloud::ApiReply retry = s.post(u"/drive/rides"_s, s.requestBody(key, u"spent"_s));
    QCOMPARE(retry.status, 200);
    QCOMPARE(retry.body.asMap().value("rideId").asString(), rideId);
    QCOMPARE(s.balanceAndHeld(s.ada), std::make_pair(qint64(500000), hold));

    // Another request while the first is active is refused, with a fresh key and token.
    const cloud::ApiReply second = s.post(u"/drive/rides"_s, s.requestBody(u"ride-key-0000000000000002"_s, s.pinToken(s.ada)));
    QCOMPARE(second.status, 409);
    QCOMPARE(second.body.asMap().value("message").asString(), u"You already have a ride on the way."_s);
    QCOMPARE(s.balanceAndHeld(s.ada).second, hold);

    // The ride as the server wrote it, read back through the client.
    DriveService drive;
    const DriveRide ride = await(drive.refresh(rideId));
    QCOMPARE(ride.status, u"offered"_s);
    QCOMPARE(ride.offerDriverId, u"d1"_s);
    QCOMPARE(ride.holdKobo, hold);
    QCOMPARE(ride.passengerName, u"Ada"_s);
    QCOMPARE(ride.pickup.address, u"Jabi Lake Mall"_s);
    const auto active = await(drive.myActiveRide());
    QVERIFY(active && active->id == rideId);

    // Called off before a driver takes it: the whole hold comes back and a new ride may be asked for.
    QCOMPARE(await(drive.cancel(rideId, u"Rider cancelled"_s)), 0);
    QCOMPARE(s.balanceAndHeld(s.ada), std::make_pair(qint64(500000), qint64(0)));
    QCOMPARE(await(drive.refresh(rideId)).status, u"cancelled"_s);
    try {
      await(drive.cancel(rideId, u"Rider cancelled"_s));
      QFAIL("a second cancel went through");
    } catch (const DriveException &e) {
      QCOMPARE(e.message(), u"This ride can no longer be cancelled here."_s);
    }
    QCOMPARE(s.balanceAndHeld(s.ada).second, 0);
    const cloud::ApiReply again = s.post(u"/drive/rides"_s, s.requestBody(u"ride-key-0000000000000005"_s, s.pinToken(s.ada)));
    QCOMPARE(again.status, 200);
  }

  void requestRefusals() {
    Rides s;
    s.fund(s.ada, 50000);  // less than any hold
    DriveService drive;
    auto refusalOf = [&](kit::Map body) {
      const cloud::ApiReply r = s.post(u"/drive/rides"_s, body);
      return std::make_pair(r.status, r.body.asMap().value("message").asString());
    };
    QCOMPARE(refusalOf(s.requestBody(u"short"_s, s.pinToken(s.ada))).first, 400);
    QCOMPARE(refusalOf(s.requestBody(u"ride-key-0000000000000003"_s, {})),
             std::make_pair(403, cloud::local::wallet::pinNeeded));
    const auto poor = refusalOf(s.requestBody(u"ride-key-0000000000000004"_s, s.pinToken(s.ada)));
    QCOMPARE(poor.first, 402);
    QVERIFY(poor.second.startsWith(u"Add money to your wallet to ride"_s));
    QCOMPARE(s.balanceAndHeld(s.ada), std::make_pair(qint64(50000), qint64(0)));
    QVERIFY(!await(drive.myActiveRide()));
  }

  void ridesAndPresenceAreReadAndWrittenByTheirPeople() {
    Rides s;
    const QString dayo = s.bed.ensureAccount("dayo");
    const QString bola = s.bed.ensureAccount("bola");
    const QString now = kit::isoUtc(kit::Clock::nowUtc());
    s.put(u"rides/r1"_s, {{"status", "accepted"}, {"passengerId", s.ada}, {"driverId", dayo}});
    s.put(u"driveRiders/"_s + s.ada, {{"activeRideId", "r1"}});
    s.put(u"driveDrivers/"_s + dayo, {{"online", true}, {"lat", 9.0}, {"lng", 7.4}, {"updatedAt", now}, {"seenAtMs", kit::Clock::nowMs()}, {"ratingSum", 5}});

    struct Read {
      const char *who;
      QString path;
      const char *code;
    };
    const QList<Read> reads{{"ada", u"rides/r1"_s, "ok"},           {"dayo", u"rides/r1"_s, "ok"},
                            {"bola", u"rides/r1"_s, "permission-denied"},
                            {"ada", u"driveDrivers/"_s + dayo, "ok"},  // her driver, while he carries her
                            {"bola", u"driveDrivers/"_s + dayo, "permission-denied"},
                            {"dayo", u"driveRiders/"_s + s.ada, "permission-denied"},
                            {"bola", u"driveAreas/abuja-amac"_s, "ok"}};
    for (const Read &r : reads)
      QVERIFY2(firestoreCode(s.bed.client(r.who).firestore().doc(r.path).get()) == QLatin1String(r.code),
               qPrintable(QString::fromLatin1(r.who) + u" "_s + r.path));

    cloud::Firestore &asDayo = s.bed.client("dayo").firestore();
    const QString mine = u"driveDrivers/"_s + dayo;
    const QString later = kit::isoUtc(kit::Clock::nowUtc());
    QCOMPARE(writeCode(asDayo.doc(mine).update({{"lat", 9.01}, {"lng", 7.41}, {"heading", 90.0}, {"updatedAt", later}})), u"ok"_s);
    QCOMPARE(writeCode(asDayo.doc(mine).update({{"ratingSum", 500}})), u"permission-denied"_s);
    QCOMPARE(writeCode(asDayo.doc(mine).update({{"lat", 123.0}, {"updatedAt", later}})), u"permission-denied"_s);
    QCOMPARE(writeCode(asDayo.doc(mine).update({{"lat", 9.02}, {"updatedAt", "2020-01-01T00:00:00Z"}})), u"permission-denied"_s);
    QCOMPARE(writeCode(s.bed.client("bola").firestore().doc(mine).update({{"lat", 9.02}, {"updatedAt", later}})),
             u"permission-denied"_s);
    QCOMPARE(writeCode(asDayo.doc(u"rides/r1"_s).update({{"status", "completed"}})), u"permission-denied"_s);
    s.put(mine, {{"online", false}});
    QCOMPARE(writeCode(asDayo.doc(mine).update({{"lat", 9.03}, {"updatedAt", later}})), u"permission-denied"_s);
    (void)bola;
  }
};

TALVIK_TEST(DriveRoutesTest)
#include "tst_drive_routes.moc"
