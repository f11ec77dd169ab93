// The location map of a chat message: what parses, what is written back, and the texts and links made
// from it.
#include <QTest>

#include "app/rides/shared_location.h"
#include "kit/clock.h"
#include "support/kit_metatypes.h"
#include "support/test_main.h"

using namespace Qt::StringLiterals;

namespace {
// The Z at the end of the text is what makes the result UTC; without it Qt reads local time.
// Milliseconds may be left out, and unreadable text gives an invalid date, not an error.
QDateTime utc(const char *text) { return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODateWithMs); }

// Fixed coordinates and time let the tests spell out whole maps and links. Accuracy is zero, and
// there is no live end.
SharedLocation place(const QString &name = {}, const QString &address = {}, const QString &placeId = {}) {
  return SharedLocation(SharedLocation::Kind::place, 6.5244, 3.3792, 0, name, address, placeId, utc("2026-01-15T09:00:00Z"));
}
}  // namespace

class SharedLocationTest : public QObject {
  Q_OBJECT

 private slots:
  void coordinatesDecideWhetherAMapParses_data() {
    // The coordinates are columns of kit::Value, not double, so a row can also hold text, an
    // integer or nothing.
    QTest::addColumn<kit::Value>("lat");
    QTest::addColumn<kit::Value>("lng");
    QTest::addColumn<bool>("parses");
    QTest::newRow("floats") << kit::Value(6.5) << kit::Value(3.4) << true;
    QTest::newRow("integers") << kit::Value(qint64(6)) << kit::Value(qint64(3)) << true;
    QTest::newRow("latitude as text") << kit::Value(u"6.5"_s) << kit::Value(3.4) << false;
    // The limits belong to the range: 90 and -180 parse, and a millionth of a degree beyond either
    // does not.
    QTest::newRow("latitude 90") << kit::Value(90.0) << kit::Value(0.0) << true;
    QTest::newRow("latitude above 90") << kit::Value(90.000001) << kit::Value(0.0) << false;
    QTest::newRow("longitude -180") << kit::Value(0.0) << kit::Value(-180.0) << true;
    QTest::newRow("longitude below -180") << kit::Value(0.0) << kit::Value(-180.000001) << false;
    // NaN compares false with everything, so a check of the form "below -90 or above 90" would let
    // it through.
    QTest::newRow("NaN") << kit::Value(std::nan("")) << kit::Value(0.0) << false;
    QTest::newRow("missing longitude") << kit::Value(1.0) << kit::Value() << false;
  }
  void coordinatesDecideWhetherAMapParses() {
    QFETCH(kit::Value, lat);
    QFETCH(kit::Value, lng);
    QFETCH(bool, parses);
    kit::Map map{{"lat", lat}};
    // A null cell stands for a missing key, so the key is left out of the map, not stored with a
    // null value.
    if (!lng.isNull()) map.insert(u"lng"_s, lng);
    QCOMPARE(SharedLocation::fromMap(map).has_value(), parses);
    QVERIFY(!SharedLocation::fromMap(std::nullopt));
  }

  void otherFieldsFallBack() {
    // Valid coordinates are enough to parse; each other field of the wrong type falls back on its
    // own. Kinds are case-sensitive, so "LIVE" becomes a place, and the text "5" is no accuracy.
    const auto odd = SharedLocation::fromMap(kit::Map{{"lat", 1.0}, {"lng", 2.0}, {"kind", "LIVE"}, {"accuracy", "5"},
                                                      {"name", 7}, {"address", " Yaba "}, {"stopped", "true"}});
    QVERIFY(odd);
    QCOMPARE(odd->kind(), SharedLocation::Kind::place);
    QCOMPARE(odd->accuracy(), 0.0);
    QCOMPARE(odd->name(), QString());
    QCOMPARE(odd->address(), u" Yaba "_s);  // kept as stored
    // A missing updatedAt reads as the epoch, so the field always holds a valid time.
    QCOMPARE(odd->updatedAt().toMSecsSinceEpoch(), qint64(0));
    QVERIFY(!odd->liveUntil());
    QVERIFY(!odd->stopped());
    QCOMPARE(SharedLocation::fromMap(kit::Map{{"lat", 1.0}, {"lng", 2.0}, {"kind", 7}})->kind(), SharedLocation::Kind::place);
    // The same fields with proper types, to show that the fallbacks above come from the values. An
    // integer accuracy is accepted as well as a floating one.
    const auto live = SharedLocation::fromMap(kit::Map{{"lat", 1.0}, {"lng", 2.0}, {"kind", "live"}, {"accuracy", qint64(12)},
                                                       {"liveUntil", "2026-01-15T10:00:00.000Z"}, {"stopped", true}});
    QCOMPARE(live->kind(), SharedLocation::Kind::live);
    QCOMPARE(live->accuracy(), 12.0);
    QCOMPARE(*live->liveUntil(), utc("2026-01-15T10:00:00Z"));
    QVERIFY(live->stopped());
  }

  void theStoredMapHasItsKeysInOrder() {
    // Empty texts and a zero accuracy are left out, and a still location gets neither liveUntil
    // nor stopped.
    QCOMPARE(place().toMap(), (kit::Map{{"kind", "place"}, {"lat", 6.5244}, {"lng", 3.3792}, {"updatedAt", "2026-01-15T09:00:00.000Z"}}));
    const SharedLocation named(SharedLocation::Kind::current, 1, 2, 7.5, u"Yaba"_s, u"Lagos"_s, u"p1"_s, utc("2026-01-15T09:00:00Z"));
    QCOMPARE(named.toMap().keys(), (QStringList{"kind", "lat", "lng", "accuracy", "name", "address", "placeId", "updatedAt"}));
    const SharedLocation live(SharedLocation::Kind::live, 1, 2, 0, {}, {}, {}, utc("2026-01-15T09:00:00Z"),
                              utc("2026-01-15T10:00:00Z"));
    // A live location writes stopped even when it is false, so the key is there from the start.
    QCOMPARE(live.toMap().keys(), (QStringList{"kind", "lat", "lng", "updatedAt", "liveUntil", "stopped"}));
    QCOMPARE(live.toMap().value(u"stopped"_s), kit::Value(false));
    // The round trip must lose nothing: the keys left out have to read back as the same defaults.
    QCOMPARE(*SharedLocation::fromMap(live.toMap()), live);
  }

  void timesAreWrittenInUtcAtWholeSeconds() {
    // Lagos is an hour ahead of UTC.
    const QDateTime local(QDate(2026, 1, 15), QTime(10, 20, 30, 999), Qt::LocalTime);
    // 10:20:30.999 becomes 09:20:30.000Z: the hour is taken off and the milliseconds are cut, not
    // rounded up to 31. This needs the test process to run in the Lagos time zone.
    QCOMPARE(SharedLocation::isoSeconds(local), u"2026-01-15T09:20:30.000Z"_s);
  }

  void aLiveShareIsActiveOnlyBeforeItsEnd() {
    const QDateTime until = utc("2026-01-15T10:00:00Z");
    const SharedLocation live(SharedLocation::Kind::live, 1, 2, 0, {}, {}, {}, utc("2026-01-15T09:00:00Z"), until);
    QVERIFY(live.isLiveActive(until.addSecs(-1)));
    // The end is exclusive: a second before it the share is active, at the very moment it is not.
    QVERIFY(!live.isLiveActive(until));
    // Stopping wins over time: a full day before its end the share is still inactive.
    const SharedLocation stopped(SharedLocation::Kind::live, 1, 2, 0, {}, {}, {}, until, until, true);
    QVERIFY(!stopped.isLiveActive(until.addDays(-1)));
    // A live location without an end is never active, so a message that lost its liveUntil cannot
    // stay live for good.
    const SharedLocation endless(SharedLocation::Kind::live, 1, 2, 0, {}, {}, {}, until);
    QVERIFY(!endless.isLiveActive(until.addDays(-1)));
    QVERIFY(!place().isLiveActive(until.addDays(-1)));
  }

  void titlesPreviewsAndFallbackTexts_data() {
    // The kind travels as an int and is cast back in the test, which saves making the enum known
    // to QTest.
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("preview");
    QTest::addColumn<QString>("firstLines");
    // The name is ignored for a live location, even in the title.
    QTest::newRow("live") << int(SharedLocation::Kind::live) << "Yaba" << "" << "Live location" << "Live location"
                          << "Live location (open Talvik to follow it)";
    QTest::newRow("named place") << int(SharedLocation::Kind::place) << "Yaba Market" << "Herbert Macaulay Way"
                                 << "Yaba Market" << "Location: Yaba Market" << "Yaba Market\nHerbert Macaulay Way";
    QTest::newRow("place without a name") << int(SharedLocation::Kind::place) << "" << "" << "Location" << "Location"
                                          << "Location";
    // The nearby place appears only in the title. Preview and fallback leave it out, as the sender
    // is near Yaba and not necessarily at it.
    QTest::newRow("current near a place") << int(SharedLocation::Kind::current) << "Yaba" << "" << "Yaba" << "Location"
                                          << "My location";
    QTest::newRow("current") << int(SharedLocation::Kind::current) << "" << "" << "Current location" << "Location"
                             << "My location";
  }
  void titlesPreviewsAndFallbackTexts() {
    QFETCH(int, kind);
    QFETCH(QString, name);
    QFETCH(QString, address);
    QFETCH(QString, title);
    QFETCH(QString, preview);
    QFETCH(QString, firstLines);
    const SharedLocation l(SharedLocation::Kind(kind), 6.5244, 3.3792, 0, name, address, {}, utc("2026-01-15T09:00:00Z"));
    QCOMPARE(l.title(), title);
    QCOMPARE(l.previewText(), preview);
    // The link always takes the last line, with six decimals, so 6.5244 becomes 6.524400, and with
    // the comma encoded as %2C.
    QCOMPARE(l.fallbackText(), firstLines + u"\nhttps://www.google.com/maps/search/?api=1&query=6.524400%2C3.379200"_s);
  }

  void linksCarryTheCoordinatesAndThePlace() {
    QCOMPARE(place().coordinatesLabel(), u"6.524400, 3.379200"_s);
    // Without a place id the parameter is left out entirely, not sent empty.
    QCOMPARE(place().googleMapsUri().toString(QUrl::FullyEncoded),
             u"https://www.google.com/maps/search/?api=1&query=6.524400%2C3.379200"_s);
    // The id is encoded as a form value, so its space becomes a plus. The name never enters the
    // link.
    QCOMPARE(place(u"Yaba"_s, {}, u"ChIJ x"_s).googleMapsUri().toString(QUrl::FullyEncoded),
             u"https://www.google.com/maps/search/?api=1&query=6.524400%2C3.379200&query_place_id=ChIJ+x"_s);
    // Directions use their own parameter names, destination and destination_place_id, for the same
    // two values.
    QCOMPARE(place(u"Yaba"_s, {}, u"ChIJ"_s).directionsUri().toString(QUrl::FullyEncoded),
             u"https://www.google.com/maps/dir/?api=1&destination=6.524400%2C3.379200&destination_place_id=ChIJ"_s);
  }

  void aForwardedLiveLocationIsAStillOne() {
    // Every field is filled, and the share is already stopped, so anything the copy drops or keeps
    // shows up in the comparison.
    const SharedLocation live(SharedLocation::Kind::live, 1, 2, 9, u"Yaba"_s, u"Lagos"_s, u"p1"_s,
                              utc("2026-01-15T09:00:00Z"), utc("2026-01-15T10:00:00Z"), true);
    const SharedLocation copy = live.forwardedCopy();
    // The kind turns to current, and the end and the stopped flag go. Position, accuracy, texts
    // and the original updatedAt stay, so the copy does not pass for a fresh position.
    QCOMPARE(copy, SharedLocation(SharedLocation::Kind::current, 1, 2, 9, u"Yaba"_s, u"Lagos"_s, u"p1"_s,
                                  utc("2026-01-15T09:00:00Z")));
    QVERIFY(copy.fallbackText().startsWith(u"My location\nLagos\n"_s));
    // A location that is not live is copied unchanged, kind included.
    QCOMPARE(place(u"Yaba"_s).forwardedCopy(), place(u"Yaba"_s));
  }
};

TALVIK_TEST(SharedLocationTest)
#include "tst_shared_location.moc"
