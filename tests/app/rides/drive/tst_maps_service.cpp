// Place search as the app asks it, answered by the local cloud's bundled list of places; and the
// readers' rules on replies the list would never give.
#include <QTest>

#include "app/rides/maps_service.h"
#include "cloud/local/maps/gazetteer.h"
#include "kit/errors.h"
#include "kit/json.h"
#include "support/app_testbed.h"
#include "support/test_main.h"

using namespace Qt::StringLiterals;
using kit::test::await;
using talvik::test::AppTestbed;
using talvik::test::ScriptedReply;

class MapsServiceTest : public QObject {
  Q_OBJECT
 private slots:
  void placesComeFromTheBundledList() {
    AppTestbed bed;
    bed.signInAs("ada");
    MapsService maps;
    const auto jabi = await(maps.nearest(9.0722, 7.4241));
    QVERIFY(jabi);
    QCOMPARE(jabi->displayName, u"Jabi Lake Mall"_s);
    QCOMPARE(jabi->formattedAddress, u"Jabi Lake Mall, Jabi, Abuja"_s);
    QVERIFY(!await(maps.nearest(0.0, 0.0)));  // the Gulf of Guinea: nothing named there

    // Suggestions near Kano put Kano's places first; the details of one give its position.
    const QList<PlaceSuggestion> kofar = await(maps.suggest(u"  kofar "_s, 12.0, 8.52, u"s1"_s));
    QVERIFY(!kofar.isEmpty());
    for (const PlaceSuggestion &s : kofar) QVERIFY2(s.mainText.startsWith(u"Kofar"_s), qPrintable(s.mainText));
    QVERIFY(kofar[0].secondaryText.endsWith(u"Kano"_s));
    const auto place = await(maps.details(kofar[0].placeId, u"s1"_s));
    QVERIFY(place && place->displayName == kofar[0].mainText);
    QVERIFY(std::abs(place->latitude - 12.0) < 0.1);
    QVERIFY(!await(maps.details(u"gz-nowhere"_s, u"s1"_s)));

    // Every word must start a word of the place; accents and case do not matter.
    const QList<FoundPlace> found = await(maps.search(u"WUSE márket"_s, 9.0, 7.4));
    QVERIFY(!found.isEmpty());
    QCOMPARE(found[0].displayName, u"Wuse Market"_s);
    QVERIFY(await(maps.search(u"   "_s, 9.0, 7.4)).isEmpty());
  }

  // Towns and cities beyond the ride areas come from GeoNames, credited where they are shown; a
  // district it lacks comes from Talvik's own list.
  void nigeriasPlacesAreFound_data() {
    QTest::addColumn<QString>("query");
    QTest::addColumn<double>("biasLat");
    QTest::addColumn<double>("biasLng");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("geonames");
    QTest::newRow("Lagos from Abuja") << u"Lagos"_s << 9.06 << 7.49 << u"Lagos"_s << u"Lagos, Lagos State"_s << true;
    QTest::newRow("Lagos in lower case") << u"lagos"_s << 6.5 << 3.4 << u"Lagos"_s << u"Lagos, Lagos State"_s << true;
    QTest::newRow("Yaba, a district") << u"Yaba"_s << 6.5 << 3.4 << u"Yaba"_s << u"Yaba, Lagos Mainland, Lagos"_s << false;
    QTest::newRow("Ibadan") << u"ibadan"_s << 9.06 << 7.49 << u"Ibadan"_s << u"Ibadan, Oyo State"_s << true;
    QTest::newRow("a hand-typed place kept") << u"Wuse Market"_s << 9.06 << 7.49 << u"Wuse Market"_s
                                             << u"Wuse Market, Wuse, Abuja"_s << false;
  }
  void nigeriasPlacesAreFound() {
    QFETCH(QString, query);
    QFETCH(double, biasLat);
    QFETCH(double, biasLng);
    QFETCH(QString, first);
    QFETCH(QString, address);
    QFETCH(bool, geonames);
    AppTestbed bed;
    bed.signInAs("ada");
    MapsService maps;
    const QList<FoundPlace> found = await(maps.search(query, biasLat, biasLng));
    QVERIFY2(!found.isEmpty(), qPrintable(query));
    QCOMPARE(found[0].displayName, first);
    QCOMPARE(found[0].formattedAddress, address);
    QCOMPARE(found[0].positionNote, geonames ? cloud::local::maps::geonamesNote : cloud::local::maps::approximateNote);
  }

  void theListHoldsNigeriaWithPopulations() {
    const auto &places = cloud::local::maps::gazetteer();
    QVERIFY2(places.size() > 800, qPrintable(QString::number(places.size())));
    QSet<QString> ids;
    int geonames = 0;
    for (const auto &p : places) {
      QVERIFY2(p.lat > 4.0 && p.lat < 14.0 && p.lng > 2.6 && p.lng < 14.7, qPrintable(p.name));
      QVERIFY2(!p.locality.isEmpty() && p.locality != u"Nigeria"_s, qPrintable(p.name));
      if (p.fromGeonames) ++geonames;
      ids.insert(p.id);
    }
    QCOMPARE(ids.size(), places.size());
    QVERIFY(geonames > 800);
    const auto lagos = cloud::local::maps::placeById(u"gz-lagos"_s);
    QVERIFY(lagos && lagos->fromGeonames);
    QVERIFY(lagos->population > 1'000'000);
    QVERIFY(std::abs(lagos->lat - 6.454) < 0.01 && std::abs(lagos->lng - 3.395) < 0.01);
    // A district both lists name is GeoNames' one place, not two.
    const auto kano = cloud::local::maps::searchPlaces(u"Kano"_s, std::nullopt, std::nullopt, 0, 20);
    QVERIFY(!kano.isEmpty());
    QCOMPARE(kano[0].name, u"Kano"_s);
    QVERIFY(kano[0].fromGeonames);
    QVERIFY(kano.size() < 2 || kano[1].name != u"Kano"_s);
  }

  void routesAreStraight() {
    // The format's own worked example.
    QCOMPARE(cloud::local::maps::encodePolyline({{38.5, -120.2}, {40.7, -120.95}, {43.252, -126.453}}),
             u"_p~iF~ps|U_ulLnnqC_mqNvxq`@"_s);
  }

  void readersDropWhatTheyCannotUse() {
    AppTestbed bed;
    bed.signInAs("ada");
    bed.api().setBaseUrl(bed.scripted().baseUrl() + u"/api"_s);
    MapsService maps;
    QVERIFY(await(maps.suggest(u" a "_s, {}, {}, u"s"_s)).isEmpty());
    QVERIFY(bed.scripted().requests().empty());

    const kit::Value suggestions = kit::json::decode(QByteArray(R"({"suggestions":[
        {"placePrediction":{"placeId":"p1","text":{"text":"Plain"},"structuredFormat":{"mainText":{"text":""}}}},
        {"placePrediction":{"placeId":"","text":{"text":"No id"}}},
        {"other":{}}, 7]})"));
    bed.scripted().reply("POST", u"/api/maps/places:autocomplete"_s, ScriptedReply::ofJson(suggestions));
    const QList<PlaceSuggestion> got = await(maps.suggest(u"ab"_s, {}, {}, u"s"_s));
    QCOMPARE(got.size(), 1);
    QCOMPARE(got[0].mainText, u"Plain"_s);
    QVERIFY(!bed.scripted().requests().back().json().asMap().contains("locationBias"));

    const kit::Value places = kit::json::decode(QByteArray(R"({"places":[
        {"id":"a","displayName":{"text":"Kept"},"location":{"latitude":9.0,"longitude":7.4}},
        {"id":"b","location":{"latitude":9.0}}, {"id":"c"}]})"));
    bed.scripted().reply("POST", u"/api/maps/places:searchText"_s, ScriptedReply::ofJson(places));
    const QList<FoundPlace> found = await(maps.search(u"kept"_s, 9.0, 7.4));
    QCOMPARE(found.size(), 1);
    QCOMPARE(found[0].displayName, u"Kept"_s);

    bed.scripted().reply("POST", u"/api/maps/places:searchText"_s,
                         ScriptedReply::ofJson(kit::json::decode(QByteArray(R"({"places":[{"id":5,"location":{"latitude":1,"longitude":2}}]})"))));
    QVERIFY_THROWS_EXCEPTION(kit::FormatError, await(maps.search(u"x"_s, 9.0, 7.4)));
    bed.scripted().reply("POST", u"/api/maps/places:searchText"_s, ScriptedReply::ofBytes("down", "text/plain", 503));
    QVERIFY_THROWS_EXCEPTION(MapsException, await(maps.search(u"x"_s, 9.0, 7.4)));
    bed.scripted().reply("POST", u"/api/maps/places:searchNearby"_s, ScriptedReply::ofBytes("down", "text/plain", 503));
    QVERIFY(!await(maps.nearest(9.0, 7.4)));  // never fails
  }
};

TALVIK_TEST(MapsServiceTest)
#include "tst_maps_service.moc"
