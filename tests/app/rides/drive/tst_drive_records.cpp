// The ride records' reading rules: defaults for absent values, the fallbacks between keys, the flags
// that must be exactly true, a wrong kind failing the whole parse, and the amount format.
#include <QTest>

#include "app/rides/drive_records.h"
#include "app/rides/drive_service.h"
#include "kit/errors.h"
#include "kit/json.h"
#include "support/test_main.h"

namespace drive_records_tests {

// Going through JSON text gives numbers, nulls and nested maps the kinds a decoded reply has,
// which hand-built maps might not.
kit::Map mapOf(const char *json) { return kit::json::decode(QByteArray(json)).asMap(); }

}  // namespace drive_records_tests

using drive_records_tests::mapOf;

// The tests feed decoded JSON to the fromMap functions and read the records; no service is called.
// Three kinds of input are kept apart throughout: an absent or null value takes a default or a
// fallback, a present value wins even when it is zero or false, and a number, map or list of the
// wrong kind stops the parse.
class DriveRecordsTest : public QObject {
  Q_OBJECT
 private slots:
  void rideFieldsAndFallbacks_data() {
    QTest::addColumn<QString>("json");
    QTest::addColumn<QString>("field");
    QTest::addColumn<qint64>("expected");
    QTest::newRow("paid falls back to fare") << R"({"fareKobo":250000})" << "riderPaidKobo" << qint64(250000);
    // Zero is a real amount, for example a ride that cost the rider nothing, so it must not fall
    // back to the fare. Null counts as absent and does.
    QTest::newRow("paid 0 stays 0") << R"({"fareKobo":250000,"riderPaidKobo":0})" << "riderPaidKobo" << qint64(0);
    QTest::newRow("paid null falls back") << R"({"fareKobo":9,"riderPaidKobo":null})" << "riderPaidKobo" << qint64(9);
    QTest::newRow("distance from estimate") << R"({"estimate":{"distanceM":5400}})" << "distanceM" << qint64(5400);
    // The driven distance takes precedence over the estimate, even at 0.
    QTest::newRow("driven 0 wins") << R"({"estimate":{"distanceM":5400},"driven":{"distanceM":0}})" << "distanceM" << qint64(0);
    QTest::newRow("fare truncated") << R"({"fareKobo":1250.9})" << "fareKobo" << qint64(1250);
    // Fractions are cut toward zero, so -7.8 becomes -7; rounding down would give -8.
    QTest::newRow("negative truncated toward zero") << R"({"cancelFeeKobo":-7.8})" << "cancelFeeKobo" << qint64(-7);
    QTest::newRow("split share") << R"({"split":{"driverKobo":120000}})" << "driverKobo" << qint64(120000);
    QTest::newRow("nothing") << R"({})" << "holdKobo" << qint64(0);
  }
  void rideFieldsAndFallbacks() {
    QFETCH(QString, json);
    QFETCH(QString, field);
    QFETCH(qint64, expected);
    const DriveRide r = DriveRide::fromMap(QStringLiteral("r1"), kit::json::decode(json).asMap());
    // Maps the names used in the rows to the parsed fields. An unknown name yields 0, which would
    // pass unnoticed in a row that expects 0, so a new field name has to be added here too.
    const QHash<QString, qint64> got{{"riderPaidKobo", r.riderPaidKobo}, {"distanceM", r.distanceM},
                                     {"fareKobo", r.fareKobo},           {"cancelFeeKobo", r.cancelFeeKobo},
                                     {"driverKobo", r.driverKobo},       {"holdKobo", r.holdKobo}};
    QCOMPARE(got.value(field), expected);
    QCOMPARE(r.id, QStringLiteral("r1"));
  }

  void rideTextsFlagsAndStatusGroups() {
    const DriveRide r = DriveRide::fromMap(
        "r2", mapOf(R"({"status":"offered","driverId":5,"offer":{"driverId":"d1","expiresAt":"2026-01-15T10:00:20Z"},
                       "driver":{"displayName":"Dayo","rating":4.5,"vehicle":{"make":"Toyota","model":"Corolla","colour":"Silver","plate":"ABC"}},
                       "ratings":{"byPassenger":4},"estimate":{"polyline":"_p~iF"},"requestedAt":"not a time"})"));
    // The ride has a driverId and still no driver below: hasDriver follows the status, not this
    // field.
    QCOMPARE(r.driverId, QStringLiteral("5"));  // texts take any value's text form
    QCOMPARE(r.offerDriverId, QStringLiteral("d1"));
    QVERIFY(r.offerExpiresAt && r.offerExpiresAt->timeSpec() == Qt::LocalTime);
    // The expiry is held in local time, so it is compared in UTC to give the same answer in every
    // time zone.
    QCOMPARE(r.offerExpiresAt->toUTC(), QDateTime(QDate(2026, 1, 15), QTime(10, 0, 20), Qt::UTC));
    // Text that is no time leaves the value unset, while a wrong kind of number or map throws.
    QVERIFY(!r.requestedAt);
    QCOMPARE(r.driverRating, std::optional(4.5));
    // Colour, make and model are joined in that order and the plate is left out. Missing parts
    // leave no extra spaces, as the model-only vehicle shows further down.
    QCOMPARE(r.vehicle.describe(), QStringLiteral("Silver Toyota Corolla"));
    // A rating counts as given when its key holds something other than null; the score itself does
    // not matter.
    QVERIFY(r.ratedByPassenger);
    QCOMPARE(r.polyline, QStringLiteral("_p~iF"));
    // An offered ride is still searching, since the driver has not accepted yet.
    QVERIFY(r.isActive() && r.searching() && !r.hasDriver());
    QVERIFY(!DriveRide::fromMap("x", mapOf(R"({"ratings":{"byPassenger":null}})")).ratedByPassenger);
    const DriveRide none = DriveRide::fromMap("x", mapOf(R"({"status":"no_drivers"})"));
    // Finding no drivers ends the ride, so it is neither active nor searching.
    QVERIFY(!none.isActive() && !none.searching() && !none.hasDriver());
    QVERIFY(DriveRide::fromMap("x", mapOf(R"({"status":"arriving"})")).hasDriver());
    QCOMPARE(DriveVehicle::fromMap(mapOf(R"({"model":"Corolla"})")).describe(), QStringLiteral("Corolla"));
  }

  // A number in quotes is not converted, even when it looks valid, and an empty list is not taken
  // for a missing map. The fault may lie one level down, as with the point's latitude or the
  // driver's rating, and still fails the whole ride.
  void aWrongKindFailsTheWholeParse_data() {
    QTest::addColumn<QString>("json");
    QTest::newRow("fare as text") << R"({"fareKobo":"2500"})";
    QTest::newRow("pickup as text") << R"({"pickup":"Wuse"})";
    QTest::newRow("point lat as text") << R"({"pickup":{"lat":"9.0"}})";
    QTest::newRow("driver as list") << R"({"driver":[]})";
    QTest::newRow("rating as text") << R"({"driver":{"rating":"4"}})";
  }
  void aWrongKindFailsTheWholeParse() {
    QFETCH(QString, json);
    QVERIFY_THROWS_EXCEPTION(kit::FormatError, DriveRide::fromMap("x", kit::json::decode(json).asMap()));
  }

  void estimatePresenceAreaAndOperator() {
    // Holds a fare without a total, a flag given as text and a fractional time, one case for each
    // check below.
    const DriveEstimate e = DriveEstimate::fromMap(mapOf(R"({"fareKobo":150000,"enough":"true","etaS":61.7,"holdKobo":190000})"));
    QCOMPARE(e.totalKobo, 150000);  // total falls back to the fare
    QVERIFY(!e.enough);             // only the boolean true
    QCOMPARE(e.etaS, std::optional<qint64>(61));
    // A missing time stays unset, so it cannot be mistaken for an arrival in 0 seconds.
    QVERIFY(!DriveEstimate::fromMap({}).etaS);

    // With no ratings there is no average, whatever the sum says, which also avoids dividing by
    // zero. Two ratings adding up to 9 give 4.5.
    QVERIFY(!DrivePresence::fromMap(mapOf(R"({"ratingCount":0,"ratingSum":9})")).rating);
    QCOMPARE(DrivePresence::fromMap(mapOf(R"({"ratingCount":2,"ratingSum":9,"online":true})")).rating, std::optional(4.5));
    // A position may be half present; the missing latitude stays unset and does not become 0.
    QVERIFY(!DrivePresence::fromMap(mapOf(R"({"lng":7.4})")).lat);

    QVERIFY(DriveArea::fromMap(mapOf(R"({"id":"a"})")).enabled);
    // The default is the reverse of most flags: an area is on unless the value is exactly the
    // boolean false, so the text "false" leaves it on.
    QVERIFY(DriveArea::fromMap(mapOf(R"({"enabled":"false"})")).enabled);
    QVERIFY(!DriveArea::fromMap(mapOf(R"({"enabled":false})")).enabled);
    const DriveArea kano = DriveArea::fromMap(
        mapOf(R"({"id":"k","name":"Kano","city":"kano","kind":"circle","lat":12.0,"lng":8.5,"radiusKm":15.0,
                  "bbox":{"south":11.86,"west":8.38,"north":12.13,"east":8.66}})"));
    // Encodes to text and back, so a key that toMap and fromMap spell differently, or a number
    // that changes kind, would show.
    const DriveArea again = DriveArea::fromMap(kit::json::decode(kit::json::encode(kano.toMap())).asMap());
    QCOMPARE(again.toMap(), kano.toMap());
    // The key is written even when the area has no radius.
    QVERIFY(DriveArea::fromMap(mapOf(R"({"id":"b"})")).toMap().contains("radiusKm"));

    const DriveOperatorView plain = DriveOperatorView::fromMap({});
    // The share without any configuration; a configured default, 75 in the next check, replaces
    // it.
    QCOMPARE(plain.driverSharePercent, 80.0);
    QCOMPARE(DriveOperatorView::fromMap(mapOf(R"({"config":{"defaultDriverSharePercent":75}})")).driverSharePercent, 75.0);
    const DriveOperatorView v = DriveOperatorView::fromMap(
        mapOf(R"({"role":"manager","isDriver":1,"operator":{"cities":["abuja",5]},"drivers":[{"uid":"u1","status":"approved"},"junk"]})"));
    // The role decides who may manage. The number 1 is not the boolean true, so isDriver stays
    // false.
    QVERIFY(v.canManage() && !v.isDriver);
    QCOMPARE(v.cities, QStringList({"abuja", "5"}));
    // A list entry that is not a map is skipped, so one bad entry does not lose the other drivers.
    QCOMPARE(v.drivers.size(), 1);
    QCOMPARE(v.drivers[0].uid, QStringLiteral("u1"));
    // An empty uid is treated as missing and the document's id is used.
    QCOMPARE(DriveDriver::fromMap("doc", mapOf(R"({"uid":""})")).uid, QStringLiteral("doc"));
  }

  void areaNearIsTheBoxWidenedByTheMargin() {
    DriveArea a;
    a.south = 8.63039;
    a.west = 7.09719;
    a.north = 9.16784;
    a.east = 7.60332;
    // A margin of 0 leaves the bare box, and its edges belong to it. The next point is 0.00006
    // degrees further north, some 7 metres, and is already outside.
    QVERIFY(a.near(9.16784, 7.35, 0));  // on the north edge
    QVERIFY(!a.near(9.1679, 7.35, 0));
    // 9.2577 is about 0.09 degrees north of the edge, roughly 10 km, so a margin of 15 km takes it
    // in and one of 0.5 km does not.
    QVERIFY(a.near(9.2577, 7.35, 15));
    QVERIFY(!a.near(9.2577, 7.35, 0.5));
    // Comparisons with NaN are false, so a check phrased as "not outside" would let it through; an
    // unknown position must not be near anything.
    QVERIFY(!a.near(std::nan(""), 7.35, 15));
  }

  // 100 kobo make one naira. Whole amounts drop the decimals, others show two padded digits, so 5
  // kobo is 0.05. The minus sign follows the currency sign: -150000 kobo is ₦-1,500.
  void nairaFormat_data() {
    QTest::addColumn<qint64>("kobo");
    QTest::addColumn<QString>("text");
    QTest::newRow("0") << qint64(0) << QStringLiteral("₦0");
    QTest::newRow("99") << qint64(99) << QStringLiteral("₦0.99");
    QTest::newRow("5") << qint64(5) << QStringLiteral("₦0.05");
    QTest::newRow("1,500") << qint64(150000) << QStringLiteral("₦1,500");
    QTest::newRow("1,500.50") << qint64(150050) << QStringLiteral("₦1,500.50");
    QTest::newRow("million") << qint64(100000000) << QStringLiteral("₦1,000,000");
    QTest::newRow("negative") << qint64(-150000) << QStringLiteral("₦-1,500");
  }
  void nairaFormat() {
    QFETCH(qint64, kobo);
    QFETCH(QString, text);
    QCOMPARE(formatKobo(kobo), text);
  }
};

TALVIK_TEST(DriveRecordsTest)
#include "tst_drive_records.moc"
