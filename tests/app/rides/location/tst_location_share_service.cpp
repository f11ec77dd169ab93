// The device's position and live shares, over the scripted position source and the fake clock: the
// sentences of every failure, which fixes are written into the shared messages, stopping, end times,
// refused updates, and shares brought back after a restart.
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <memory>
#include <numbers>

#include "app/rides/shared_location.h"
#include "app/common/app_cloud.h"
#include "app/rides/location_share_service.h"
#include "cloud/firestore/firestore.h"
#include "kit/clock.h"
#include "kit/geolocation_fake.h"
#include "kit/json.h"
#include "kit/preferences.h"
#include "support/app_testbed.h"
#include "support/test_main.h"
#include "support/wait.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using talvik::test::AppTestbed;

// QTest stores the cells of a data table as meta-types, and the failure table below has two
// columns of this enum.
Q_DECLARE_METATYPE(kit::GeoPermission)

namespace {

// Metres north of a point, on the share's sphere.
double northBy(double lat, double metres) { return lat + metres / 6'378'137.0 * 180.0 / std::numbers::pi; }

// Member order matters here. The preferences file lies in folder and the service holds a bare
// pointer to prefs, so members are torn down in the reverse order: service, then prefs, then
// folder, then bed. The accounts are made by bed, so it has to be built before ada and bola.
struct ShareBed {
  AppTestbed bed{true};
  QTemporaryDir folder;
  std::unique_ptr<kit::Preferences> prefs = kit::Preferences::open(folder.filePath(u"prefs.db"_s));
  std::unique_ptr<LocationShareService> service = std::make_unique<LocationShareService>(prefs.get());
  QString ada = bed.signInAs("ada");
  QString bola = bed.ensureAccount("bola");
  QString chat = u"c1"_s;

  ShareBed() {
    // Only chat c1 is made for every test; a test that uses another chat has to write that chat
    // itself.
    kit::test::await(bed.admin().doc("chats/" + chat).set(kit::Map{{"participants", kit::List{ada, bola}}, {"isGroup", false}}));
  }
  // A destructor's body runs before the members are destroyed, so work still queued by a test
  // finishes while the service, the preferences and the cloud are alive.
  ~ShareBed() { talvik::test::runQueuedWork(); }
  kit::fakes::FakeGeolocation &geo() { return bed.geolocation(); }
  talvik::test::CloudClient &client(const QString &name) { return bed.client(name); }

  // A live location message of Ada's in the chat.
  QString liveMessage(const QString &id, const QString &chatId = u"c1"_s) {
    // The message says it is live for an hour whatever length is later given to start(). A test of
    // a shorter share therefore depends on the end time handed to the service, not on the one in
    // this map.
    const QDateTime now = kit::Clock::now();
    const SharedLocation l(SharedLocation::Kind::live, 6.5, 3.3, 0, {}, {}, {}, now, now.addSecs(3600));
    kit::test::await(bed.admin().doc(u"chats/%1/messages/%2"_s.arg(chatId, id))
                         .set(kit::Map{{"senderId", ada}, {"type", "location"}, {"text", l.fallbackText()}, {"location", l.toMap()}}));
    return id;
  }
  // Reads the stored document through the admin client, so a check sees what was really written
  // and not what the service believes it wrote.
  kit::Map locationOf(const QString &id, const QString &chatId = u"c1"_s) {
    const auto snap = kit::test::await(bed.admin().doc(u"chats/%1/messages/%2"_s.arg(chatId, id)).get());
    return snap.data().value(u"location"_s).asMap();
  }
  // The end is counted from the fake clock at the moment of the call. Advance the clock first and
  // the same length gives a later end.
  void start(const QString &id, std::chrono::seconds length = 1h, const QString &chatId = u"c1"_s) {
    kit::test::await(service->start(chatId, id, kit::Clock::now().addSecs(length.count())));
  }
  void advance(std::chrono::milliseconds by) { bed.clock()->advance(by); }
  // A fix, and the writes it causes.
  void moveTo(double lat, double lng, double accuracy = 5) {
    // The fix is delivered first and the queued work run after it, so a check on the next line
    // already sees the write, or can rely on there being none.
    geo().moveTo(lat, lng, accuracy);
    talvik::test::runQueuedWork();
  }
  // The preference holds one JSON object: keys are "chat/message", such as c1/m1, and values are
  // ISO end times. Empty text counts as no shares, since it would not decode as JSON.
  kit::Map savedShares() {
    const QString text = prefs->getString(QString::fromLatin1(LocationShareService::preferenceKey));
    return text.isEmpty() ? kit::Map() : kit::json::decode(text).asMap();
  }
};

}  // namespace

// QTest runs each private slot as a test, and a slot ending in _data fills the table for its
// namesake. Q_OBJECT in a .cpp file is why the moc include closes the file.
class LocationShareServiceTest : public QObject {
  Q_OBJECT

 private slots:
  void everyFailureOfThePositionHasItsSentence_data() {
    // permission is the state before the call and prompt the answer given if the user is asked. An
    // empty failure leaves the position source working, so such a row has to fail earlier, at the
    // service switch or the permission.
    QTest::addColumn<bool>("serviceOn");
    QTest::addColumn<kit::GeoPermission>("permission");
    QTest::addColumn<kit::GeoPermission>("prompt");
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QString>("sentence");
    using P = kit::GeoPermission;
    // Permission is already granted here, so the switched-off service alone must produce the
    // sentence.
    QTest::newRow("location off") << false << P::whileInUse << P::whileInUse << ""
                                  << "Turn on location on your phone, then try again.";
    QTest::newRow("denied at the prompt") << true << P::denied << P::denied << ""
                                          << "Talvik needs your permission to share your location.";
    QTest::newRow("denied for ever") << true << P::deniedForever << P::deniedForever << ""
                                     << "Location is turned off for Talvik. Allow it in your phone settings, then try again.";
    // The state before the call still allows a prompt, so one request is made, but the answer is
    // final and gives the sentence that points to the phone settings.
    QTest::newRow("denied for ever at the prompt") << true << P::denied << P::deniedForever << ""
                                                   << "Location is turned off for Talvik. Allow it in your phone settings, then try again.";
    QTest::newRow("no fix in time") << true << P::whileInUse << P::whileInUse << "timeout"
                                    << "Finding your location took too long. Move to an open spot and try again.";
    QTest::newRow("no position source") << true << P::always << P::always << "unsupported"
                                        << "Talvik could not find your location on this device.";
    // An undeterminable permission is not taken for a refusal: no prompt is expected, and the
    // general sentence is the one shown.
    QTest::newRow("anything else") << true << P::unableToDetermine << P::unableToDetermine << "failed"
                                   << "Talvik could not find your location. Try again in a moment.";
  }
  void everyFailureOfThePositionHasItsSentence() {
    QFETCH(bool, serviceOn);
    QFETCH(kit::GeoPermission, permission);
    QFETCH(kit::GeoPermission, prompt);
    QFETCH(QString, failure);
    QFETCH(QString, sentence);
    ShareBed f;
    f.geo().serviceEnabled = serviceOn;
    f.geo().permission = permission;
    f.geo().requestAnswer = prompt;
    f.geo().failWith = failure;
    // Every row has a good fix ready, so a missing fix can never be the cause of a failure.
    f.geo().nextFix = kit::GeoFix{6.5, 3.3, 12, 0, 0, {}};
    try {
      kit::test::await(f.service->currentPosition());
      QFAIL("no failure");
    } catch (const LocationShareException &e) {
      QCOMPARE(e.message(), sentence);
    }
    // The conditional binds last, so the whole && chooses between 1 and 0. "denied at the prompt"
    // expects one request; "denied for ever" expects none because asking is pointless, and
    // "location off" none because the service is checked before the permission.
    QCOMPARE(f.geo().permissionRequests, permission == kit::GeoPermission::denied && serviceOn ? 1 : 0);
  }

  void aFixIsAskedWithinTwentySeconds() {
    ShareBed f;
    // Starts from a refusal that the prompt turns into a grant, so a single call has to ask, be
    // allowed and go on to fetch the fix.
    f.geo().permission = kit::GeoPermission::denied;
    f.geo().requestAnswer = kit::GeoPermission::whileInUse;
    f.geo().nextFix = kit::GeoFix{6.5, 3.3, 12.5, 0, 0, {}};
    const DevicePosition p = kit::test::await(f.service->currentPosition());
    QCOMPARE(p.latitude, 6.5);
    QCOMPARE(p.accuracy, 12.5);
    // The limit is handed to the position source, which is what turns a slow search into the
    // "timeout" failure of the table above.
    QCOMPARE(f.geo().lastTimeLimit, std::chrono::milliseconds(20s));
    // A device without any geolocation is told as one.
    f.bed.platform().geolocation.reset();
    // With no geolocation object at all, the caller gets the same sentence as for a source that
    // answers "unsupported".
    try {
      kit::test::await(f.service->currentPosition());
      QFAIL("no failure");
    } catch (const LocationShareException &e) {
      QCOMPARE(e.message(), u"Talvik could not find your location on this device."_s);
    }
  }

  void fixesAreWrittenAtMostEveryFifteenSecondsUnlessFar() {
    ShareBed f;
    f.start(f.liveMessage(u"m1"_s));
    QVERIFY(f.geo().watching());
    // The stream itself filters at 15 m, so shorter moves never reach the service. The service's
    // own limits of 15 seconds and 60 m apply only to fixes that pass this filter.
    QCOMPARE(f.geo().lastDistanceFilter, 15.0);
    // The first fix after watching starts is always written, with the writing moment.
    f.advance(2s);
    f.moveTo(6.6, 3.4, 0);
    kit::Map l = f.locationOf(u"m1"_s);
    QCOMPARE(l["lat"].toDouble(), 6.6);
    QCOMPARE(l["accuracy"].toDouble(), 0.0);
    // The clock moved two seconds after the message was made, so this fails if the message's first
    // updatedAt were left in place.
    QCOMPARE(l["updatedAt"].toString(), SharedLocation::isoSeconds(kit::Clock::now()));
    QCOMPARE(l["stopped"], kit::Value(false));
    // 59 m ten seconds later is dropped; 60 m is written at once.
    f.advance(10s);
    // 59 m passes the stream's filter but misses both of the service's limits, so the stored
    // latitude stays 6.6.
    f.moveTo(northBy(6.6, 59), 3.4);
    QCOMPARE(f.locationOf(u"m1"_s)["lat"].toDouble(), 6.6);
    // Half a metre over the limit keeps rounding in the distance from deciding the result. No time
    // has passed since the dropped fix, so distance alone lets this one through.
    f.moveTo(northBy(6.6, -60.5), 3.4);
    QCOMPARE(f.locationOf(u"m1"_s)["lat"].toDouble(), northBy(6.6, -60.5));
    // A short move once 15 seconds have passed is written; one under the stream's 15 m never arrives.
    const double lastLat = northBy(6.6, -60.5);
    f.advance(15s);
    // 10 m is under the stream's filter, so nothing is written although the 15 seconds are over.
    f.moveTo(northBy(lastLat, 10), 3.4);
    QCOMPARE(f.locationOf(u"m1"_s)["lat"].toDouble(), lastLat);
    // 20 m passes the filter and is far below 60 m, so it is the elapsed time that allows this
    // write.
    f.moveTo(northBy(lastLat, 20), 3.4);
    QCOMPARE(f.locationOf(u"m1"_s)["lat"].toDouble(), northBy(lastLat, 20));
  }

  void twoSharesAreWrittenInTheOrderTheyStarted() {
    ShareBed f;
    kit::test::await(f.bed.admin().doc("chats/c2").set(kit::Map{{"participants", kit::List{f.ada, f.bola}}}));
    f.start(f.liveMessage(u"m1"_s));
    f.start(f.liveMessage(u"m2"_s, u"c2"_s), 1h, u"c2"_s);
    QCOMPARE(f.service->activeShares(), (QStringList{u"c1/m1"_s, u"c2/m2"_s}));
    // Both shares are fed by one position stream; the second start must not open another.
    QCOMPARE(f.geo().streamsOpened, 1);
    f.moveTo(7.0, 3.0);
    QCOMPARE(f.locationOf(u"m1"_s)["lat"].toDouble(), 7.0);
    QCOMPARE(f.locationOf(u"m2"_s, u"c2"_s)["lat"].toDouble(), 7.0);
    // Starting a share again replaces its end time, keeping its place.
    f.start(u"m1"_s, 2h);
    QCOMPARE(f.service->activeShares(), (QStringList{u"c1/m1"_s, u"c2/m2"_s}));
    // The clock has not moved in this test, so two hours from now is exactly 7200 seconds, and the
    // saved end must be the new one, not the first hour.
    QCOMPARE(kit::parseIso(f.savedShares()["c1/m1"].asString()), std::optional(kit::Clock::now().addSecs(7200)));
  }

  void stoppingMarksTheMessageAndEndsWatching() {
    ShareBed f;
    f.start(f.liveMessage(u"m1"_s));
    // Moves the clock away from the starting moment, so the times checked below can only come from
    // the stop.
    f.advance(90s);
    kit::test::await(f.service->stop(f.chat, u"m1"_s));
    const kit::Map l = f.locationOf(u"m1"_s);
    const QString now = SharedLocation::isoSeconds(kit::Clock::now());
    QCOMPARE(l["stopped"], kit::Value(true));
    // The end is pulled in from an hour after the start to the moment of stopping, so a reader
    // that looks only at liveUntil also sees the share as over.
    QCOMPARE(l["liveUntil"].toString(), now);
    QCOMPARE(l["updatedAt"].toString(), now);
    QVERIFY(!f.geo().watching());
    QVERIFY(f.savedShares().isEmpty());
    QVERIFY(!SharedLocation::fromMap(l)->isLiveActive());
    // A share this device does not hold is still marked stopped.
    f.liveMessage(u"m2"_s);
    // m2 was never started here, so stop() has to write the message without finding a local share.
    kit::test::await(f.service->stop(f.chat, u"m2"_s));
    QCOMPARE(f.locationOf(u"m2"_s)["stopped"], kit::Value(true));
    // The update's failure reaches the caller.
    QVERIFY_THROWS_EXCEPTION(cloud::FirestoreError, kit::test::await(f.service->stop(f.chat, u"gone"_s)));
  }

  void anEndedShareIsDroppedWithoutWriting() {
    ShareBed f;
    f.start(f.liveMessage(u"m1"_s), 60s);
    f.moveTo(7.0, 3.0);
    f.advance(60s);
    // The end is exclusive: at exactly 60 seconds the share is over. The fix is a whole degree
    // away, so neither the distance nor the time limit could be what holds it back.
    f.moveTo(8.0, 3.0);
    QCOMPARE(f.locationOf(u"m1"_s)["lat"].toDouble(), 7.0);
    QVERIFY(f.service->activeShares().isEmpty());
    QVERIFY(!f.geo().watching());
    // Polled because the saved map may be rewritten a little later than the list in memory.
    TRY_VERIFY(f.savedShares().isEmpty());
  }

  // Ada stops the share on another device: this one, which writes the positions, ends it too and
  // writes nothing more into the message.
  void aStopMadeElsewhereEndsTheShareHere() {
    ShareBed f;
    f.start(f.liveMessage(u"m1"_s));
    f.start(f.liveMessage(u"m2"_s));
    f.moveTo(7.0, 3.0);
    // Goes through Ada's own cloud client and touches one nested field, so the service can learn
    // of the stop only from the message.
    kit::test::await(f.client(u"ada"_s).firestore().doc("chats/c1/messages/m1").update({{u"location.stopped"_s, true}}));
    TRY_COMPARE(f.service->activeShares(), QStringList{u"c1/m2"_s});
    TRY_COMPARE(f.savedShares().keys(), QStringList{u"c1/m2"_s});
    // Twenty seconds and a whole degree satisfy both writing limits. m2 takes the new position, so
    // m1 staying at 7.0 is due to its ended share.
    f.advance(20s);
    f.moveTo(8.0, 3.0);
    QCOMPARE(f.locationOf(u"m1"_s)["lat"].toDouble(), 7.0);
    QCOMPARE(f.locationOf(u"m1"_s)["stopped"], kit::Value(true));
    QCOMPARE(f.locationOf(u"m2"_s)["lat"].toDouble(), 8.0);
    kit::test::await(f.bed.admin().doc("chats/c1/messages/m2").update({{u"location.stopped"_s, true}}));
    TRY_VERIFY(f.service->activeShares().isEmpty());
    // Watching lasts as long as any share is left; it went on for m2 and ends with it.
    QVERIFY(!f.geo().watching());
  }

  void aDeletedMessageEndsItsShare() {
    ShareBed f;
    f.start(f.liveMessage(u"m1"_s));
    f.start(f.liveMessage(u"m2"_s));
    kit::test::await(f.bed.admin().doc("chats/c1/messages/m1").remove());
    // After this fix the deleted message's share is gone from memory and from the preferences,
    // while m2 is still written and watching goes on. One lost message must not end the other
    // shares.
    f.moveTo(7.0, 3.0);
    QCOMPARE(f.service->activeShares(), QStringList{u"c1/m2"_s});
    QCOMPARE(f.savedShares().keys(), QStringList{u"c1/m2"_s});
    QCOMPARE(f.locationOf(u"m2"_s)["lat"].toDouble(), 7.0);
    QVERIFY(f.geo().watching());
  }

  void sharesComeBackAfterARestart() {
    ShareBed f;
    const QDateTime now = kit::Clock::now();
    // Three kinds of saved end: five seconds past, in local time, and in UTC. The past one has to
    // vanish from the rewritten preference, and the UTC one must keep its Z.
    kit::test::await(f.prefs->setString(QString::fromLatin1(LocationShareService::preferenceKey),
                                        kit::json::encodeToString(kit::Map{{"c1/old", kit::isoLocal(now.addSecs(-5))},
                                                                           {"c1/m1", kit::isoLocal(now.addSecs(600))},
                                                                           {"c1/m2", kit::isoUtc(now.toUTC().addSecs(900))}})));
    // Only m1 gets a message; m2 exists as a saved share alone, which is what makes its stop fail
    // further down.
    f.liveMessage(u"m1"_s);
    kit::test::await(f.service->resume());
    QCOMPARE(f.service->activeShares(), (QStringList{u"c1/m1"_s, u"c1/m2"_s}));
    QCOMPARE(f.savedShares().keys(), (QStringList{u"c1/m1"_s, u"c1/m2"_s}));
    QVERIFY(f.savedShares()["c1/m2"].asString().endsWith(u'Z'));
    QVERIFY(f.geo().watching());
    f.moveTo(7.0, 3.0);
    QCOMPARE(f.locationOf(u"m1"_s)["lat"].toDouble(), 7.0);
    // Once per run.
    kit::test::await(f.service->stop(f.chat, u"m1"_s));
    try {
      kit::test::await(f.service->stop(f.chat, u"m2"_s));  // no such message: only the local share goes
    } catch (const cloud::FirestoreError &) {
    }
    // Both shares were stopped, so a second resume must bring neither back.
    kit::test::await(f.service->resume());
    QVERIFY(f.service->activeShares().isEmpty());
  }

  void anUnreadableRestoreIsNotTriedAgain_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("restored");
    // rewritten tells whether the preference ends up as an empty object. Only the row of readable
    // but past ends expects that; the other texts are left as they were.
    QTest::addColumn<bool>("rewritten");
    QTest::newRow("only past ends") << R"({"c1/a":"2000-01-01T00:00:00.000"})" << 0 << true;
    QTest::newRow("not an object") << R"(["c1/a"])" << 0 << false;
    QTest::newRow("not JSON") << "{" << 0 << false;
    // The good entry c1/a is listed although its neighbour holds a number, yet the text stays
    // untouched and no watching starts.
    QTest::newRow("a number") << R"({"c1/a":"2999-01-01T00:00:00.000","c1/b":5})" << 1 << false;
  }
  void anUnreadableRestoreIsNotTriedAgain() {
    QFETCH(QString, stored);
    QFETCH(int, restored);
    QFETCH(bool, rewritten);
    ShareBed f;
    kit::test::await(f.prefs->setString(QString::fromLatin1(LocationShareService::preferenceKey), stored));
    kit::test::await(f.service->resume());
    QCOMPARE(f.service->activeShares().size(), restored);
    // Comparing the equality with the flag checks both directions: the text must be "{}" when
    // rewritten is true and anything else when it is false.
    QCOMPARE(f.prefs->getString(QString::fromLatin1(LocationShareService::preferenceKey)) == u"{}"_s, rewritten);
    QVERIFY(!f.geo().watching());
  }
};

TALVIK_TEST(LocationShareServiceTest)
#include "tst_location_share_service.moc"
