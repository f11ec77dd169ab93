// The location that goes with a prompt: its record and words, detection through the device's position
// source with its refusals, tracking of moves, a place typed in the panel, and the saved location of
// the signed-in account.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "app/assistant/location/kesu_location.h"
#include "app/assistant/location/kesu_location_panel.h"
#include "kit/json.h"
#include "kit/preferences.h"
#include "support/app_screen.h"
#include "support/app_testbed.h"
#include "support/test_main.h"
#include "support/wait.h"

using kit::test::await;
using namespace Qt::StringLiterals;

namespace kesu_location_tests {

// Reads the stored entry directly, past any KesuLocationContext. Callers use the result without a
// check, so they ask only after a save has been made.
std::optional<kit::Map> savedLocation() {
  const std::optional<QString> text = await(kit::AsyncPreferences::instance().getString(KesuLocationContext::savedKey));
  if (!text) return std::nullopt;
  return kit::json::decode(text->toUtf8()).toMap();
}

// The fix carries the real current time, not the time of the testbed's clock.
kit::GeoFix fixAt(double lat, double lng) { return {lat, lng, 8, 0, 0, QDateTime::currentDateTimeUtc()}; }

}  // namespace kesu_location_tests

using namespace kesu_location_tests;

// Tests the location record by itself, with no testbed, account or device.
class KesuLocationRecordTest : public QObject {
  Q_OBJECT
 private slots:
  // The same point is written with a different precision for each use: six decimals in the
  // sentence, seven in the map link and in what is sent, five in the short label, where 9.0765432
  // becomes 9.07654. Sent coordinates are text, not numbers.
  void wordsAndLinks() {
    ResolvedAiLocation stateOnly;
    stateOnly.state = u"Lagos"_s;
    stateOnly.latitude = 6.5;
    stateOnly.longitude = 3.35;
    QCOMPARE(stateOnly.locationMessage(),
             u"Your Talvik location is saved as Lagos (6.500000, 3.350000). I can use this map point for nearby answers and navigation."_s);
    QCOMPARE(stateOnly.mapsUrl(), u"https://www.google.com/maps/search/?api=1&query=6.5000000,3.3500000"_s);
    const kit::Map sent = stateOnly.toAiLocation().toJson();
    QCOMPARE(sent.value(u"latitude"_s).asString(), u"6.5000000"_s);
    QCOMPARE(sent.value(u"mapsUrl"_s).asString(), stateOnly.mapsUrl());

    ResolvedAiLocation place;
    place.city = u"Yaba"_s;
    place.lga = u"Lagos Mainland"_s;
    place.state = u"Lagos"_s;
    QCOMPARE(place.shortLabel(), u"Yaba, Lagos Mainland, Lagos"_s);
    // Without a point there is no map link, even though the place has a full name.
    QCOMPARE(place.mapsUrl(), QString());
    ResolvedAiLocation pointOnly;
    pointOnly.latitude = 9.0765432;
    pointOnly.longitude = 7.3986;
    QCOMPARE(pointOnly.shortLabel(), u"9.07654, 7.39860"_s);
    QCOMPARE(ResolvedAiLocation().shortLabel(), u"No location saved"_s);

    // Latitude and longitude are compared separately: 0.0005 degrees off on both still counts as
    // near, while 0.0007 off on either one does not. A place without coordinates is near nothing.
    QVERIFY(pointOnly.isNear({9.0765432 + 0.0005, 7.3986 - 0.0005, 5}));
    QVERIFY(!pointOnly.isNear({9.0765432 + 0.0007, 7.3986, 5}));
    QVERIFY(!pointOnly.isNear({9.0765432, 7.3986 - 0.0007, 5}));
    QVERIFY(!place.isNear({6.5, 3.35, 5}));
  }

  // Coordinates may be stored as numbers or as text. A point needs both halves, so a longitude
  // alone gives neither coordinates nor a link, and an accuracy that is no number is read as 0.
  void storedFormsAreReadTolerantly() {
    const ResolvedAiLocation asText = ResolvedAiLocation::fromJson({{"state", "Oyo"}, {"latitude", "6.5"}, {"longitude", 3.9}});
    QCOMPARE(asText.latitude, std::optional<double>(6.5));
    QVERIFY(asText.hasCoordinates());
    const ResolvedAiLocation noLatitude = ResolvedAiLocation::fromJson({{"state", "Oyo"}, {"longitude", 3.9}, {"accuracy", "x"}});
    QVERIFY(!noLatitude.hasCoordinates());
    QCOMPARE(noLatitude.mapsUrl(), QString());
    QCOMPARE(noLatitude.accuracy, 0.0);
    // Goes through encoded bytes and back, so a value that changes its form on the way would show
    // in the comparison.
    const ResolvedAiLocation back = ResolvedAiLocation::fromJson(kit::json::decode(kit::json::encode(asText.toJson())).toMap());
    QCOMPARE(back.toJson(), asText.toJson());
  }
};

// Drives the context with the testbed's position source, which is given its fix or its refusal
// before detectLocation is called.
class KesuLocationContextTest : public QObject {
  Q_OBJECT
 private slots:
  // One press: the fix is resolved to the nearest state, announced, saved, and then tracked 75 m apart.
  void detectingSavesAndTracks() {
    talvik::test::AppTestbed bed;
    bed.signInAs(u"ada"_s);
    bed.geolocation().nextFix = fixAt(12.01, 8.50);
    KesuLocationContext context;
    // The spy has to exist before detection starts, or the announcement would be missed.
    QSignalSpy announced(&context, &KesuLocationContext::detected);
    await(context.detectLocation());
    QCOMPARE(context.status(), u"Coordinates saved."_s);
    QCOMPARE(context.location()->state, u"Kano"_s);
    QCOMPARE(context.stateField(), u"Kano"_s);
    QCOMPARE(bed.geolocation().lastTimeLimit, std::chrono::milliseconds(15000));
    QCOMPARE(announced.size(), 1);
    const AiMessage message = announced.first().first().value<AiMessage>();
    QCOMPARE(message.source, u"location"_s);
    QVERIFY(!message.fromUser);
    QVERIFY(message.text.startsWith(u"Your Talvik location is saved as Kano (12.010000, 8.500000)."_s));
    QCOMPARE(message.mapUrl, context.location()->mapsUrl());
    QCOMPARE(savedLocation()->value(u"state"_s).asString(), u"Kano"_s);
    QVERIFY(context.tracking());
    QCOMPARE(bed.geolocation().lastDistanceFilter, 75.0);

    // The move is 0.0005 degrees, roughly 56 metres, so neither the status nor the saved point may
    // change. The next move, 0.01 degrees or about 1.1 km, passes both limits.
    bed.geolocation().moveTo(12.0105, 8.5);  // within 0.0006 degrees (and 75 m) of the saved point
    talvik::test::runQueuedWork();
    QCOMPARE(context.status(), u"Coordinates saved."_s);
    bed.geolocation().moveTo(12.02, 8.5);
    TRY_COMPARE(context.status(), u"Location updated."_s);
    QCOMPARE(*context.location()->latitude, 12.02);
    // The save follows the change of status, so the stored value is polled.
    TRY_COMPARE(savedLocation()->value(u"latitude"_s).asDouble(), 12.02);
  }

  // Each row breaks one condition and leaves the others in order, so the status can be traced to
  // that one cause.
  void detectionRefusalsBecomeWords_data() {
    QTest::addColumn<bool>("serviceOn");
    QTest::addColumn<int>("permission");
    QTest::addColumn<QString>("failWith");
    QTest::addColumn<QString>("status");
    const QString permissionWords =
        u"Open your device or browser settings, allow the requested permission for Talvik, then come back and try again."_s;
    QTest::newRow("service off") << false << int(kit::GeoPermission::whileInUse) << QString()
                                 << u"Turn on location services to auto-detect your area."_s;
    QTest::newRow("denied twice") << true << int(kit::GeoPermission::denied) << QString() << permissionWords;
    QTest::newRow("blocked") << true << int(kit::GeoPermission::deniedForever) << QString() << permissionWords;
    QTest::newRow("no geolocation") << true << int(kit::GeoPermission::whileInUse) << u"unsupported"_s
                                    << u"Location is not available in this build. Your saved or typed location will still be used."_s;
  }
  void detectionRefusalsBecomeWords() {
    QFETCH(bool, serviceOn);
    QFETCH(int, permission);
    QFETCH(QString, failWith);
    QFETCH(QString, status);
    talvik::test::AppTestbed bed;
    bed.geolocation().serviceEnabled = serviceOn;
    bed.geolocation().permission = kit::GeoPermission(permission);
    // The answer to a request equals the current permission, so a denied permission is denied
    // again when the person is asked.
    bed.geolocation().requestAnswer = kit::GeoPermission(permission);
    bed.geolocation().failWith = failWith;
    KesuLocationContext context;
    await(context.detectLocation());
    QCOMPARE(context.status(), status);
    QVERIFY(!context.location());
    QVERIFY(!context.detecting());
    // A request is made only when the permission is denied but may still be asked for. One blocked
    // for good is not asked for again, and one already granted needs no request.
    QCOMPARE(bed.geolocation().permissionRequests, permission == int(kit::GeoPermission::denied) ? 1 : 0);
  }

  // A typed State wins over the nearest state, and a place typed in the panel is saved 600 ms after the
  // last key; filling the fields from a location is not typing.
  void typingAPlace() {
    // The clock is moved by hand here, so 599 ms and then 1 ms more meet the 600 ms limit exactly.
    // The key clicks themselves take no time on this clock.
    talvik::test::AppTestbed bed(true);
    bed.signInAs(u"ada"_s);
    KesuLocationContext context;
    KesuLocationPanel panel(&context);
    panel.resize(700, 200);
    panel.show();
    QVERIFY(panel.fieldsSideBySide());
    QTest::keyClicks(panel.stateField(), u"lagos"_s);
    QCOMPARE(panel.stateField()->text(), u"Lagos"_s);
    bed.clock()->advance(599);
    QVERIFY(!context.location());
    bed.clock()->advance(1);
    QCOMPARE(context.location()->state, u"Lagos"_s);
    QCOMPARE(context.status(), u"Location saved."_s);
    talvik::test::runQueuedWork();
    QCOMPARE(savedLocation()->value(u"state"_s).asString(), u"Lagos"_s);
    // A typed place has a name but no point, so the chip for the place shows and the one for
    // navigation stays hidden.
    QVERIFY(!savedLocation()->contains(u"latitude"_s));
    QVERIFY(panel.placeChip()->isVisible());
    QVERIFY(!panel.navigateChip()->isVisible());

    bed.geolocation().nextFix = fixAt(12.0, 8.52);  // in Kano
    await(context.detectLocation());
    // The fix supplies the point and the typed field keeps the state, so the location now has
    // coordinates in Kano under the name Lagos.
    QCOMPARE(context.location()->state, u"Lagos"_s);
    QVERIFY(panel.navigateChip()->isVisible());
    // This is well past the 600 ms. Had filling the fields counted as typing, the status would
    // have become "Location saved." again.
    bed.clock()->advance(1000);
    QCOMPARE(context.status(), u"Coordinates saved."_s);  // the fields filled from the fix typed nothing

    // The fields are emptied with keys, not with setText, so that the panel takes it as the
    // person's own editing.
    for (QLineEdit *f : {panel.stateField(), panel.lgaField(), panel.cityField()}) {
      f->selectAll();
      QTest::keyClick(f, Qt::Key_Backspace);
    }
    bed.clock()->advance(600);
    QCOMPARE(context.location()->state, u"Lagos"_s);  // nothing typed: the location stays
    QVERIFY(context.location()->hasCoordinates());
    QCOMPARE(context.promptLocation().state, u"Lagos"_s);

    panel.resize(500, 300);
    QVERIFY(!panel.fieldsSideBySide());
  }

  // Outside Nigeria, with nothing typed, no state is guessed.
  void aFixAbroadHasNoState() {
    // The state is empty, so the short label falls back to the coordinates with five decimals.
    talvik::test::AppTestbed bed;
    bed.geolocation().nextFix = fixAt(51.5, -0.12);
    KesuLocationContext context;
    await(context.detectLocation());
    QCOMPARE(context.location()->state, QString());
    QCOMPARE(context.location()->shortLabel(), u"51.50000, -0.12000"_s);
  }

  // The saved location is the account's: it comes back for its owner, with tracking when it has a
  // point, and never for someone else.
  void theSavedLocationBelongsToItsAccount() {
    talvik::test::AppTestbed bed;
    bed.signInAs(u"ada"_s);
    {
      // The first context is gone at the end of this block, so what the next one shows has to come
      // from the saved entry.
      bed.geolocation().nextFix = fixAt(6.45, 3.39);
      KesuLocationContext first;
      await(first.detectLocation());
    }
    KesuLocationContext again;
    await(again.loadSavedLocation());
    QCOMPARE(again.status(), u"Saved location ready."_s);
    QCOMPARE(again.stateField(), u"Lagos"_s);
    QVERIFY(again.tracking());
    bed.signInAs(u"bola"_s);
    // Bola's context finds no location, shows no status and adds an empty record to the prompt, so
    // nothing of Ada's place goes out with it.
    KesuLocationContext other;
    await(other.loadSavedLocation());
    QVERIFY(!other.location());
    QCOMPARE(other.status(), QString());
    QCOMPARE(other.promptLocation().toJson(), kit::Map{});
  }

  // An empty link opens nothing. When the browser can't be opened, the person is told in a snack
  // message, which may come a little later and is therefore polled.
  void theMapOpensInTheBrowser() {
    talvik::test::AppScreenFixture screen;
    auto *page = screen.open<QWidget>();
    KesuLocationPanel::openMap(page, {});
    QVERIFY(screen.bed.urls().opened.isEmpty());
    KesuLocationPanel::openMap(page, u"https://www.google.com/maps/search/?api=1&query=6.5000000,3.3500000"_s);
    QCOMPARE(screen.bed.urls().opened.size(), 1);
    screen.bed.urls().succeed = false;
    KesuLocationPanel::openMap(page, u"https://www.google.com/maps/search/?api=1&query=1.0000000,1.0000000"_s);
    TRY_VERIFY(screen.snackText().contains(u"Could not open the map."_s));
  }
};

TALVIK_TEST(KesuLocationRecordTest)
TALVIK_TEST(KesuLocationContextTest)
#include "tst_kesu_location.moc"
