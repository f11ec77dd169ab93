// The ride client's reply envelope against dictated replies: what counts as success, which sentence a
// refusal shows, and the bodies it sends.
#include <QTest>

#include "app/rides/drive_service.h"
#include "kit/errors.h"
#include "support/app_testbed.h"
#include "support/test_main.h"

using namespace Qt::StringLiterals;
using kit::test::await;
using talvik::test::AppTestbed;
using talvik::test::ScriptedReply;

namespace drive_service_tests {

template <typename T>
QString failureOf(kit::Task<T> task) {
  try {
    await(std::move(task));
  } catch (const DriveException &e) {
    return u"drive: "_s + e.message();
  } catch (const std::exception &e) {
    return QString::fromUtf8(e.what());
  }
  return u"no error"_s;
}

struct Scripted {
  AppTestbed bed;
  QString ada = bed.signInAs("ada");
  Scripted() { bed.api().setBaseUrl(bed.scripted().baseUrl() + u"/api"_s); }
  void reply(const QByteArray &method, const QString &path, ScriptedReply r) { bed.scripted().reply(method, path, std::move(r)); }
  kit::Value lastBody() { return bed.scripted().requests().back().json(); }
};

}  // namespace drive_service_tests

using drive_service_tests::failureOf;
using drive_service_tests::Scripted;

class DriveServiceTest : public QObject {
  Q_OBJECT
 private slots:
  void refusalsShowTheRepliesSentenceOrTheFallback_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("shown");
    QTest::newRow("status as text") << 200 << QByteArray(R"({"status":"true"})") << u"drive: Could not read the ride."_s;
    QTest::newRow("no status") << 200 << QByteArray(R"({"ride":{}})") << u"drive: Could not read the ride."_s;
    QTest::newRow("500 with a sentence") << 500 << QByteArray(R"({"status":false,"message":"Ride not found."})")
                                         << u"drive: Ride not found."_s;
    QTest::newRow("500 with html") << 500 << QByteArray("<html>oops</html>") << u"drive: Could not read the ride."_s;
    QTest::newRow("empty message stays empty") << 403 << QByteArray(R"({"message":""})") << u"drive: "_s;
    QTest::newRow("numeric message") << 400 << QByteArray(R"({"message":42})") << u"drive: 42"_s;
    QTest::newRow("true but not 200") << 201 << QByteArray(R"({"status":true})") << u"drive: Could not read the ride."_s;
  }
  void refusalsShowTheRepliesSentenceOrTheFallback() {
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, shown);
    Scripted s;
    s.reply("GET", u"/api/drive/rides/r 1"_s, ScriptedReply::ofBytes(body, "application/json", status));
    DriveService drive;
    QCOMPARE(failureOf(drive.refresh(u"r 1"_s)), shown);
  }

  void payloadsAndTheirDefaults() {
    Scripted s;
    DriveService drive;
    s.reply("POST", u"/api/drive/rides"_s, ScriptedReply::ofJson(kit::Map{{"status", true}}));
    QCOMPARE(await(drive.request({9.05, 7.49, u"Wuse"_s}, {9.07, 7.42, {}}, u"tok"_s, u"key-0123456789abcdef"_s)), QString());
    const kit::Map sent = s.lastBody().asMap();
    QCOMPARE(sent.value("pickup").asMap().value("address").asString(), u"Wuse"_s);
    QVERIFY(!sent.contains("fareKobo"));  // the server prices the ride

    s.reply("POST", u"/api/drive/rides/r1/cancel"_s, ScriptedReply::ofJson(kit::Map{{"status", true}}));
    QCOMPARE(await(drive.cancel(u"r1"_s, u"Rider cancelled"_s)), 0);

    s.reply("GET", u"/api/drive/rides"_s,
            ScriptedReply::ofJson(kit::Map{{"status", true},
                                           {"rides", kit::List{kit::Map{{"id", "a"}, {"status", "completed"}}, "junk",
                                                               kit::Map{{"id", "b"}, {"status", "started"}},
                                                               kit::Map{{"id", "c"}, {"status", "requested"}}}}}));
    const auto active = await(drive.myActiveRide());
    QVERIFY(active);
    QCOMPARE(active->id, u"b"_s);
    QCOMPARE(s.bed.scripted().requests().back().queryValue("role"), u"passenger"_s);
    QCOMPARE(await(drive.myRides(true)).size(), 3);
    QCOMPARE(s.bed.scripted().requests().back().queryValue("role"), u"driver"_s);

    // A list of the wrong kind, or an estimate reply without its object, fails the parse.
    s.reply("GET", u"/api/drive/rides"_s, ScriptedReply::ofJson(kit::Map{{"status", true}, {"rides", "none"}}));
    QVERIFY(failureOf(drive.myRides()).startsWith(u"The reply's rides"_s));
    s.reply("POST", u"/api/drive/estimate"_s, ScriptedReply::ofJson(kit::Map{{"status", true}}));
    QVERIFY(failureOf(drive.estimate({}, {})) != u"no error"_s);

    s.reply("GET", u"/api/drive/areas"_s, ScriptedReply::ofJson(kit::Map{{"status", true}, {"nearYou", "true"}}));
    const DriveAreasNearMe areas = await(drive.areasNearMe());
    QVERIFY(areas.areas.isEmpty() && !areas.nearYou);
  }

  void notesAreSentOnlyWhereTheyBelong() {
    Scripted s;
    DriveService drive;
    s.reply("POST", u"/api/admin/drive/drivers/u1"_s, ScriptedReply::ofJson(kit::Map{{"status", true}}));
    await(drive.adminDriverAction(u"u1"_s, u"approve"_s, {}));
    QVERIFY(!s.lastBody().asMap().contains("note"));
    s.reply("POST", u"/api/drive/operators/b1/drivers/u1"_s, ScriptedReply::ofJson(kit::Map{{"status", true}}));
    await(drive.driverAction(u"b1"_s, u"u1"_s, u"suspend"_s, {}));
    QVERIFY(!s.lastBody().asMap().contains("note"));
    s.reply("POST", u"/api/admin/drive/operators/b1"_s, ScriptedReply::ofJson(kit::Map{{"status", true}}));
    await(drive.adminOperatorAction(u"b1"_s, u"approve"_s, {}));
    QCOMPARE(s.lastBody().asMap().value("note"), kit::Value(u""_s));
    s.reply("POST", u"/api/drive/driver/presence"_s, ScriptedReply::ofJson(kit::Map{{"status", false}}));
    QCOMPARE(failureOf(drive.setOnline(false)), u"drive: Could not go offline."_s);
    QCOMPARE(s.lastBody().asMap(), (kit::Map{{"online", false}, {"heading", 0.0}}));
  }

  void withoutAUserNothingIsSent() {
    Scripted s;
    s.bed.signOut();
    DriveService drive;
    QCOMPARE(failureOf(drive.areasNearMe()), u"Sign in again to continue."_s);
    QVERIFY(s.bed.scripted().requests().empty());
  }
};

TALVIK_TEST(DriveServiceTest)
#include "tst_drive_service.moc"
