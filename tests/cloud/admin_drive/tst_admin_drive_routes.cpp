// The ride service's staff routes as an outside client calls them: staff only, every decision checked
// by the server and committed with its audit record, and the service areas that the ride request is
// judged against.
#include <QTest>

#include "cloud/api_client.h"
#include "cloud/local/api/wallet_ledger.h"
#include "cloud/local/api/wallet_support.h"
#include "cloud/local/local_cloud.h"
#include "cloud/local/store/server_transaction.h"
#include "support/cloud_testbed.h"
#include "support/test_main.h"
#include "support/wait.h"

using namespace Qt::StringLiterals;
using kit::test::await;

namespace admin_drive_tests {

namespace wallet = cloud::local::wallet;

// The vehicle sent with each driver application in these tests; the server accepts it, so it must
// stay a valid one.
const kit::Map corolla{{"make", "Toyota"}, {"model", "Corolla"}, {"colour", "Blue"}, {"plate", "ABC123XY"}};
// Kaduna's centre, and two points: one 3 km north of it, one 30 km away.
constexpr double kadunaLat = 10.5105, kadunaLng = 7.4165;

// Members are initialised in the order they are declared: bed has to stay first because the uids
// are asked of it, and seed() runs in the constructor body once all of them are set.
struct Fleet {
  explicit Fleet(bool fakeClock = false) : bed(fakeClock) { seed(); }
  talvik::test::CloudTestbed bed;
  QString carol = bed.ensureAccount(u"carol"_s);
  QString ada = bed.ensureAccount(u"ada"_s);
  QString femi = bed.ensureAccount(u"femi"_s);

  // Carol is the only staff member. Ada has no special rights and so serves as the refused caller,
  // and Femi's userVerified flag is what the drivers list later shows as verified.
  void seed() {
    put(u"users/"_s + carol, {{"displayName", "Carol"}, {"isAdmin", true}});
    put(u"users/"_s + ada, {{"displayName", "Ada"}});
    put(u"users/"_s + femi, {{"displayName", "Femi"}, {"userVerified", true}});
  }
  cloud::local::Store &store() { return bed.cloud().store(); }
  // Writes with admin rights and merges, so fields that are already on the document and not named
  // here stay as they are.
  void put(const QString &path, const kit::Map &fields) {
    await(bed.admin().doc(path).set(fields, cloud::SetOptions::mergeAll()));
  }
  // A missing document gives nullopt. Tests that read straight through the result rely on an
  // earlier step having created the document.
  std::optional<kit::Map> doc(const QString &path) {
    const auto snap = await(bed.admin().doc(path).get());
    return snap.exists() ? std::optional<kit::Map>(snap.data()) : std::nullopt;
  }
  // Here `who` is the account's name, not its uid. A GET goes out without a body even when one is
  // passed.
  cloud::ApiReply call(const QString &who, const QByteArray &method, const QString &path, const kit::Map &body = {}) {
    return await(bed.client(who).api().call(method, path, method == "GET" ? kit::Value() : kit::Value(body), {}));
  }
  kit::Map ok(const QString &who, const QByteArray &method, const QString &path, const kit::Map &body = {}) {
    const cloud::ApiReply reply = call(who, method, path, body);
    if (reply.status != 200) qWarning() << path << reply.raw;
    // QCOMPARE leaves its function with a plain return, which does not compile in one that returns
    // a map, so it sits in a void lambda. A wrong status marks the test as failed, but ok() goes
    // on and returns the body.
    [&] { QCOMPARE(reply.status, 200); }();
    return reply.body.asMap();
  }
  // Finds records by action alone, not by target, so its size is the number of such decisions in
  // the whole fleet.
  QList<kit::Map> audit(const QString &action) {
    QList<kit::Map> out;
    const auto found = await(bed.admin().collection(u"adminAudit"_s).whereEqualTo(u"action"_s, action).get());
    for (const auto &d : found.docs()) out << d.data();
    return out;
  }
  int auditCount() { return int(await(bed.admin().collection(u"adminAudit"_s).get()).docs().size()); }
  QString femiRow() { return u"driveOperators/talvik/drivers/"_s + femi; }

  // A ride request from Ada with the money and PIN token it needs, so that only the pickup decides.
  cloud::ApiReply requestFrom(double lat, double lng) {
    // Puts 500000 kobo in Ada's wallet against the same amount taken from card clearing, so the
    // two entries sum to zero. It runs on each call, so a later request does not fail for money
    // spent by an earlier one.
    cloud::local::runServerTransaction(store(), [&](cloud::local::ServerTransaction &tx) {
      wallet::Ledger(tx).post(u"funding"_s, wallet::newReference(),
                              {{wallet::walletAccount(ada), 500000}, {wallet::systemAccount(wallet::cardClearing), -500000}});
    });
    // Issued in a server transaction of its own, which has finished before the request goes out
    // and presents the token.
    const QString pin = cloud::local::runServerTransaction(store(), [&](cloud::local::ServerTransaction &tx) {
      return wallet::issuePinToken(tx, ada);
    });
    // The dropoff lies 0.03 degrees of latitude north of the pickup, about 3.3 km. The fresh
    // idempotency key makes each call a new request and not a repeat of the one before.
    const kit::Map body{{"pickup", kit::Map{{"lat", lat}, {"lng", lng}, {"address", "Here"}}},
                        {"dropoff", kit::Map{{"lat", lat + 0.03}, {"lng", lng}, {"address", "There"}}},
                        {"idempotencyKey", wallet::randomId()},
                        {"pinToken", pin}};
    return call(u"ada"_s, "POST", u"/drive/rides"_s, body);
  }
  // Looks the name up in the list staff get from the server; an empty string means that no area
  // has it.
  QString areaIdNamed(const QString &name) {
    for (const kit::Value &a : ok(u"carol"_s, "GET", u"/admin/drive/areas"_s).value(u"areas"_s).asList())
      if (a.asMap().value(u"name"_s).asString() == name) return a.asMap().value(u"id"_s).asString();
    return {};
  }
};

// A complete, valid area with a radius of 8 km. Tests vary it by replacing or adding single
// fields, so each result can be traced to the field that changed.
kit::Map kaduna(bool enabled) {
  return kit::Map{{"name", "Kaduna city"}, {"city", "Kaduna"},     {"lat", kadunaLat},
                  {"lng", kadunaLng},      {"radiusKm", 8.0},      {"enabled", enabled}};
}

}  // namespace admin_drive_tests

using admin_drive_tests::Fleet;
using admin_drive_tests::kaduna;
using admin_drive_tests::kadunaLat;
using admin_drive_tests::kadunaLng;

class AdminDriveRoutesTest : public QObject {
  Q_OBJECT
 private slots:
  void aPersonWhoIsNotStaffIsRefusedOnEveryRoute() {
    Fleet f;
    // Gives Femi a real driver row, so the refused approval below has something it could have
    // changed.
    QCOMPARE(f.call(u"femi"_s, "POST", u"/drive/driver/apply"_s, {{"licenceNumber", "KD1"}, {"vehicle", admin_drive_tests::corolla}}).status,
             200);
    f.put(u"driveOperators/biz1"_s, {{"status", "applied"}, {"businessName", "Sky Cabs"}});
    // Each body is one that staff could send, so the caller's rights are what get it refused and
    // not its contents.
    const QList<std::tuple<QByteArray, QString, kit::Map>> routes{
        {"GET", u"/admin/drive/overview"_s, {}},
        {"GET", u"/admin/drive/drivers"_s, {}},
        {"POST", u"/admin/drive/drivers/"_s + f.femi, {{"action", "approve"}}},
        {"POST", u"/admin/drive/operators/biz1"_s, {{"action", "approve"}, {"note", ""}}},
        {"GET", u"/admin/drive/areas"_s, {}},
        {"POST", u"/admin/drive/areas"_s, kaduna(true)},
        {"POST", u"/admin/drive/areas"_s, {{"id", "abuja-amac"}, {"remove", true}}}};
    for (const auto &[method, path, body] : routes) {
      const cloud::ApiReply reply = f.call(u"ada"_s, method, path, body);
      QCOMPARE(reply.status, 403);
      QCOMPARE(reply.body.asMap().value(u"message"_s).asString(), u"Only Talvik staff can do this."_s);
    }
    // A refusal must also leave no trace: the driver and the operator keep their status, no area
    // is stored and no audit record is written.
    QCOMPARE(f.doc(f.femiRow())->value(u"status"_s).asString(), u"accepted"_s);
    QCOMPARE(f.doc(u"driveOperators/biz1"_s)->value(u"status"_s).asString(), u"applied"_s);
    QVERIFY(await(f.bed.admin().collection(u"driveAreas"_s).get()).docs().empty());
    QCOMPARE(f.auditCount(), 0);
  }

  // Each decision moves the row only from the status it applies to, and commits with its audit record,
  // whose time is the server's and is the row's decision time.
  void driverDecisionsAreCheckedAndAudited() {
    Fleet f;
    f.ok(u"femi"_s, "POST", u"/drive/driver/apply"_s, {{"licenceNumber", "KD1"}, {"vehicle", admin_drive_tests::corolla}});
    const QString path = u"/admin/drive/drivers/"_s + f.femi;
    const kit::List listed = f.ok(u"carol"_s, "GET", u"/admin/drive/drivers"_s).value(u"drivers"_s).asList();
    QCOMPARE(listed.size(), 1);
    QCOMPARE(listed.at(0).asMap().value(u"status"_s).asString(), u"accepted"_s);
    QVERIFY(listed.at(0).asMap().value(u"verified"_s).asBool());

    // Approving needs no note, unlike the pause further down.
    f.ok(u"carol"_s, "POST", path, {{"action", "approve"}});
    const kit::Map row = *f.doc(f.femiRow());
    QCOMPARE(row.value(u"status"_s).asString(), u"approved"_s);
    const QList<kit::Map> approved = f.audit(u"drive_driver_approve"_s);
    QCOMPARE(approved.size(), 1);
    QCOMPARE(approved.at(0).value(u"adminId"_s).asString(), f.carol);
    QCOMPARE(approved.at(0).value(u"targetId"_s).asString(), f.femi);
    QVERIFY(approved.at(0).value(u"createdAt"_s).asString().endsWith(u'Z'));
    // Both fields hold one server time, so the row and its audit record can be matched exactly.
    QCOMPARE(row.value(u"decidedAt"_s).asString(), approved.at(0).value(u"createdAt"_s).asString());

    // 400 is for a request that is wrong in itself, 409 for a sound one that does not fit the
    // driver's present status.
    struct Refused {
      kit::Map body;
      int status;
    };
    const QList<Refused> refused{{{{"action", "suspend"}}, 400},                              // a pause needs a reason
                                 {{{"action", "suspend"}, {"note", QString(241, u'x')}}, 400},  // longer than an admin note
                                 {{{"action", "approve"}}, 409},                              // already approved
                                 {{{"action", "reinstate"}}, 409},                            // not paused
                                 {{{"action", "promote"}}, 400}};
    // The driver is approved throughout this loop, and each case relies on the ones before it
    // having changed nothing.
    for (const Refused &r : refused) QCOMPARE(f.call(u"carol"_s, "POST", path, r.body).status, r.status);
    QCOMPARE(f.auditCount(), 1);

    // The note is trimmed before it is stored, so the audit summary has no outer spaces.
    f.ok(u"carol"_s, "POST", path, {{"action", "suspend"}, {"note", " Papers expired "}});
    QCOMPARE(f.doc(f.femiRow())->value(u"status"_s).asString(), u"suspended"_s);
    const QList<kit::Map> paused = f.audit(u"drive_driver_suspend"_s);
    QCOMPARE(paused.size(), 1);
    QCOMPARE(paused.at(0).value(u"summary"_s).asString(), u"Papers expired"_s);
    f.ok(u"carol"_s, "POST", path, {{"action", "reinstate"}});
    QCOMPARE(f.doc(f.femiRow())->value(u"status"_s).asString(), u"approved"_s);
    // One record each for approve, suspend and reinstate; the five refused calls added none.
    QCOMPARE(f.auditCount(), 3);
  }

  void operatorDecisionsAreCheckedAndAudited() {
    Fleet f;
    f.put(u"driveOperators/biz1"_s, {{"status", "applied"}, {"businessName", "Sky Cabs"}});
    const QString path = u"/admin/drive/operators/biz1"_s;
    // A note of spaces counts as no note, and declining needs one.
    QCOMPARE(f.call(u"carol"_s, "POST", path, {{"action", "decline"}, {"note", "  "}}).status, 400);
    f.ok(u"carol"_s, "POST", path, {{"action", "approve"}, {"note", ""}});
    QCOMPARE(f.doc(u"driveOperators/biz1"_s)->value(u"status"_s).asString(), u"approved"_s);
    // The note is filled in this time, so the 409 comes from the status: an approved operator can
    // be suspended but no longer declined.
    QCOMPARE(f.call(u"carol"_s, "POST", path, {{"action", "decline"}, {"note", "Too late"}}).status, 409);
    f.ok(u"carol"_s, "POST", path, {{"action", "suspend"}, {"note", "Complaints"}});
    const QList<kit::Map> paused = f.audit(u"drive_operator_suspend"_s);
    QCOMPARE(paused.size(), 1);
    QCOMPARE(paused.at(0).value(u"targetId"_s).asString(), u"biz1"_s);
    QCOMPARE(paused.at(0).value(u"summary"_s).asString(), u"Complaints"_s);
    QCOMPARE(f.doc(u"driveOperators/biz1"_s)->value(u"decidedAt"_s).asString(), paused.at(0).value(u"createdAt"_s).asString());
    // The approval and the suspension are recorded; both declines were refused.
    QCOMPARE(f.auditCount(), 2);
    // The page lists the operator from the overview.
    const kit::List operators = f.ok(u"carol"_s, "GET", u"/admin/drive/overview"_s).value(u"operators"_s).asList();
    QCOMPARE(operators.size(), 1);
    QCOMPARE(operators.at(0).asMap().value(u"status"_s).asString(), u"suspended"_s);
  }

  // An area saved off takes no pickups; switched on, a request inside is accepted and one outside is
  // refused in words.
  void aSwitchedOnAreaDecidesWhereRidesArePickedUp() {
    Fleet f;
    const kit::Map saved = f.ok(u"carol"_s, "POST", u"/admin/drive/areas"_s, kaduna(false));
    // The server chooses the id of a new area and returns it, and the later save needs it to reach
    // the same area.
    const QString id = saved.value(u"id"_s).asString();
    QVERIFY(!id.isEmpty());
    const kit::Map stored = *f.doc(u"driveAreas/"_s + id);
    // The city was sent as "Kaduna" and is stored in lower case.
    QCOMPARE(stored.value(u"city"_s).asString(), u"kaduna"_s);
    QCOMPARE(stored.value(u"kind"_s).asString(), u"circle"_s);
    QCOMPARE(stored.value(u"lat"_s).asDouble(), kadunaLat);
    // The server computes the box: the centre plus and minus 8 km.
    QVERIFY(qAbs(stored.value(u"bbox"_s).asMap().value(u"north"_s).asDouble() - (kadunaLat + 8 / 111.32)) < 1e-9);
    QCOMPARE(f.audit(u"drive_area_added"_s).size(), 1);
    // The areas the service started with stay until staff remove them.
    QVERIFY(!f.areaIdNamed(u"Abuja (AMAC)"_s).isEmpty());

    // 0.027 degrees of latitude is about 3 km, well inside the 8 km circle, so the area being off
    // is the reason for this refusal.
    const cloud::ApiReply off = f.requestFrom(kadunaLat + 0.027, kadunaLng);
    QCOMPARE(off.status, 400);
    QCOMPARE(off.body.asMap().value(u"message"_s).asString(), u"Talvik Ride does not pick up there yet."_s);

    kit::Map on = kaduna(true);
    // With the id the save changes the existing area, and the audit below records a switch and not
    // a second addition.
    on.insert(u"id"_s, id);
    const kit::List areas = f.ok(u"carol"_s, "POST", u"/admin/drive/areas"_s, on).value(u"areas"_s).asList();
    QVERIFY(std::any_of(areas.begin(), areas.end(), [&](const kit::Value &a) {
      return a.asMap().value(u"id"_s).asString() == id && a.asMap().value(u"enabled"_s).asBool();
    }));
    QCOMPARE(f.audit(u"drive_area_switched_on"_s).size(), 1);

    // The same point as the refused request; only the switch has changed in between.
    const cloud::ApiReply inside = f.requestFrom(kadunaLat + 0.027, kadunaLng);
    QCOMPARE(inside.status, 200);
    QVERIFY(!inside.body.asMap().value(u"rideId"_s).asString().isEmpty());
    // In the circle's box but 11 km from the centre: outside the circle.
    const cloud::ApiReply corner = f.requestFrom(kadunaLat + 0.07, kadunaLng + 0.07);
    // 0.07 degrees is about 7.8 km north and, at this latitude, 7.7 km east. Each is under 8 km,
    // so the box contains the point, but the straight distance is about 10.9 km.
    QCOMPARE(corner.status, 400);
    QCOMPARE(corner.body.asMap().value(u"message"_s).asString(), u"Talvik Ride does not pick up there yet."_s);
  }

  // Each row holds the one field that is laid over a valid area, so a refusal can be put down to
  // that field.
  void badAreasAreRefusedAndNothingIsSaved_data() {
    QTest::addColumn<kit::Map>("changes");
    // Two spaces do not help: trimmed, the name is a single letter.
    QTest::newRow("one-letter name") << kit::Map{{"name", " K "}};
    QTest::newRow("no city") << kit::Map{{"city", ""}};
    // A number sent as text is refused, not converted; the "on as text" row asks the same of the
    // switch.
    QTest::newRow("centre as text") << kit::Map{{"lat", "10.5"}};
    QTest::newRow("centre off the globe") << kit::Map{{"lng", 181.0}};
    // The empty value takes the place of the 8 km, so the server sees an area without a usable
    // radius.
    QTest::newRow("no radius") << kit::Map{{"radiusKm", kit::Value()}};
    QTest::newRow("radius too large") << kit::Map{{"radiusKm", 500.0}};
    QTest::newRow("on as text") << kit::Map{{"enabled", "true"}};
    QTest::newRow("unknown area") << kit::Map{{"id", "nowhere"}};
  }
  void badAreasAreRefusedAndNothingIsSaved() {
    QFETCH(kit::Map, changes);
    Fleet f;
    kit::Map body = kaduna(true);
    for (const auto &e : changes) body.insert(e.key, e.value);
    const cloud::ApiReply reply = f.call(u"carol"_s, "POST", u"/admin/drive/areas"_s, body);
    // Either code passes, because the table mixes malformed fields with an id that matches no
    // area.
    QVERIFY(reply.status == 400 || reply.status == 404);
    QVERIFY(!reply.body.asMap().value(u"message"_s).asString().isEmpty());
    // Nothing is stored in a fresh fleet, so an empty collection shows that the bad area was not
    // saved even in part.
    QVERIFY(await(f.bed.admin().collection(u"driveAreas"_s).get()).docs().empty());
    QCOMPARE(f.auditCount(), 0);
  }

  // Removing the last area leaves none: the areas the service started with do not come back. A boundary
  // area keeps its shape whatever a save sends.
  void removedAreasStayRemoved() {
    Fleet f;
    // Sends a new centre, radius and city for a boundary area along with a new name and the
    // switch. The checks below show the name and the switch taken over while the centre and city
    // stay.
    kit::Map moved{{"id", "abuja-amac"}, {"name", "Abuja"}, {"city", "x"}, {"lat", 1.0}, {"lng", 1.0}, {"radiusKm", 10.0}, {"enabled", false}};
    f.ok(u"carol"_s, "POST", u"/admin/drive/areas"_s, moved);
    const kit::Map abuja = *f.doc(u"driveAreas/abuja-amac"_s);
    QCOMPARE(abuja.value(u"name"_s).asString(), u"Abuja"_s);
    QCOMPARE(abuja.value(u"kind"_s).asString(), u"boundary"_s);
    // The latitude is still the boundary's own 8.899 and not the 1.0 that was sent.
    QCOMPARE(abuja.value(u"lat"_s).asDouble(), 8.899);
    QCOMPARE(abuja.value(u"city"_s).asString(), u"abuja"_s);
    QVERIFY(!abuja.value(u"enabled"_s).asBool());

    for (const QString &id : {u"abuja-amac"_s, u"kano-metro"_s}) f.ok(u"carol"_s, "POST", u"/admin/drive/areas"_s, {{"id", id}, {"remove", true}});
    // Kano has just been removed, so a second removal finds nothing. It adds no audit record,
    // which is why the count below is 2.
    QCOMPARE(f.call(u"carol"_s, "POST", u"/admin/drive/areas"_s, {{"id", "kano-metro"}, {"remove", true}}).status, 404);
    // These two were the whole starting list. An empty list has to stay empty and not be read as a
    // service that was never set up, which would bring them back.
    QCOMPARE(f.ok(u"carol"_s, "GET", u"/admin/drive/areas"_s).value(u"areas"_s).asList().size(), 0);
    QCOMPARE(f.ok(u"ada"_s, "GET", u"/drive/areas"_s).value(u"areas"_s).asList().size(), 0);
    QCOMPARE(f.audit(u"drive_area_removed"_s).size(), 2);
    // With no area left there is nowhere to be picked up, though Ada has the money and a PIN
    // token.
    QCOMPARE(f.requestFrom(11.995, 8.525).status, 400);
  }

  // A driver's online time is counted by the server across going offline and online again; the time
  // offline is not.
  void onlineTimeAddsUpAcrossSessions() {
    // The fake clock lets the test pass hours at once and makes the counted time exact.
    Fleet f(true);
    // From 09:00 the whole run takes 1 hour 45 minutes and ends at 10:45, so it stays within one
    // day and the daily total is not reset on the way.
    f.bed.clock()->setNow(QDateTime(QDate(2026, 12, 20), QTime(9, 0), Qt::UTC));
    f.ok(u"femi"_s, "POST", u"/drive/driver/apply"_s, {{"licenceNumber", "KD1"}, {"vehicle", admin_drive_tests::corolla}});
    f.ok(u"carol"_s, "POST", u"/admin/drive/drivers/"_s + f.femi, {{"action", "approve"}});
    const kit::Map online{{"online", true}, {"lat", kadunaLat}, {"lng", kadunaLng}};
    // Reports presence three times a minute, moving the clock 20 seconds after each: drive(30)
    // sends 90 reports over 1800 seconds.
    const auto drive = [&](int minutes) {
      for (int i = 0; i < minutes * 3; ++i) {
        f.ok(u"femi"_s, "POST", u"/drive/driver/presence"_s, online);
        f.bed.clock()->advance(std::chrono::seconds(20));
      }
    };
    drive(30);
    // Closes the first session before the clock jumps, so the hour that follows is spent offline.
    f.ok(u"femi"_s, "POST", u"/drive/driver/presence"_s, {{"online", false}});
    f.bed.clock()->advance(std::chrono::hours(1));
    drive(15);
    const kit::Map m = f.ok(u"carol"_s, "GET", u"/admin/drive/overview"_s).value(u"measures"_s).asMap();
    // 30 and 15 minutes make 0.75 hours; with the offline hour it would be 1.75. The margin of
    // 0.02 hours is 72 seconds, which leaves room for a few report intervals at the ends.
    QVERIFY2(qAbs(m.value(u"onlineHoursToday"_s).asDouble() - 0.75) < 0.02, qPrintable(kit::Value(m).debugString()));
    // Online with no trip yet: none per online hour.
    QCOMPARE(m.value(u"tripsPerOnlineHour"_s).asDouble(), 0.0);
  }

  // The pilot measures come from the day's rides and the drivers' online time.
  void theOverviewMeasuresTheDay() {
    Fleet f;
    // Before there are rides the average pickup time is left out of the measures, so a reader can
    // tell "no data" from zero seconds.
    QVERIFY(!f.ok(u"carol"_s, "GET", u"/admin/drive/overview"_s).value(u"measures"_s).asMap().contains(u"avgPickupS"_s));
    // One moment is kept for all the rows, so the gaps between their times are exact however long
    // the writes take.
    const QDateTime now = kit::Clock::nowUtc();
    const auto iso = [&](qint64 secondsAgo) { return kit::isoUtc(now.addSecs(-secondsAgo)); };
    // Pickup took 3000 - 2800 = 200 seconds here and 2000 - 1700 = 300 for the next ride, which
    // gives the average of 250 checked below.
    f.put(u"rides/r1"_s, {{"status", "completed"}, {"fareKobo", 150050}, {"requestedAt", iso(3000)}, {"arrivedAt", iso(2800)}});
    f.put(u"rides/r2"_s, {{"status", "completed"}, {"fareKobo", 100000}, {"requestedAt", iso(2000)}, {"arrivedAt", iso(1700)}});
    // Has no fare and no arrival: it counts among the day's rides and in the no-driver rate but
    // not in the average pickup.
    f.put(u"rides/r3"_s, {{"status", "no_drivers"}, {"requestedAt", iso(1000)}});
    // Requested 30 hours ago, so it falls outside the day, and its 90000 kobo must not show up in
    // the fares.
    f.put(u"rides/r4"_s, {{"status", "completed"}, {"fareKobo", 90000}, {"requestedAt", iso(30 * 3600)}});
    // Online for the last half hour and still seen; an earlier hour today was kept when they went offline.
    f.put(u"driveDrivers/"_s + f.femi, {{"online", true},
                                       {"onlineAt", iso(1800)},
                                       {"seenAtMs", kit::Clock::nowMs()},
                                       {"onlineDay", now.addSecs(3600).date().toString(u"yyyy-MM-dd"_s)},
                                       {"onlineDaySeconds", 0}});
    const kit::Map o = f.ok(u"carol"_s, "GET", u"/admin/drive/overview"_s);
    const kit::Map c = o.value(u"counts"_s).asMap(), m = o.value(u"measures"_s).asMap();
    // r1, r2 and r3 are the day's rides, and the first two of them were completed.
    QCOMPARE(c.value(u"ridesDay"_s).asInt(), 3);
    QCOMPARE(c.value(u"completedDay"_s).asInt(), 2);
    // 150050 + 100000 kobo, the two completed rides of the day.
    QCOMPARE(c.value(u"fareDayKobo"_s).asInt(), 250050);
    QCOMPARE(c.value(u"driversOnline"_s).asInt(), 1);
    QCOMPARE(m.value(u"avgPickupS"_s).asInt(), 250);
    // One ride in three found no driver.
    QCOMPARE(m.value(u"noDriverRate"_s).asDouble(), 1.0 / 3);
    QVERIFY(qAbs(m.value(u"onlineHoursToday"_s).asDouble() - 0.5) < 0.01);
    // Two completed trips over half an hour online make 4 an hour. The margin covers the moments
    // that pass on the real clock between the writes and the request.
    QVERIFY(qAbs(m.value(u"tripsPerOnlineHour"_s).asDouble() - 4.0) < 0.1);
  }
};

// The test class is declared in this .cpp with Q_OBJECT, so its moc file has to be included after
// it.
TALVIK_TEST(AdminDriveRoutesTest)
#include "tst_admin_drive_routes.moc"
