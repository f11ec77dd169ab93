// The dashboard's figures, asked of the cloud over HTTP as the console asks them.
#include <QDateTime>
#include <QTest>

#include "kit/json.h"

#include "cloud/local/api/admin/signup_countries.h"
#include "support/cloud_testbed.h"
#include "support/test_main.h"
#include "support/wait.h"

using namespace Qt::StringLiterals;
using talvik::test::CloudTestbed;

namespace dashboard_route_tests {

// Seeds one staff member and one ordinary person and offers two ways in: put() writes records with
// admin access, and get() asks a route through a named person's own client.
struct Bed {
  CloudTestbed bed;
  QString carol, bola;

  Bed() {
    carol = bed.ensureAccount(u"carol"_s);
    bola = bed.ensureAccount(u"bola"_s);
    // Carol's two verified contacts and Bola's one are part of the figures expected later, so a
    // change here changes those numbers.
    put(u"users/"_s + carol, {{"displayName", "Carol"}, {"isAdmin", true}, {"emailVerified", true}, {"phoneVerified", true}});
    put(u"users/"_s + bola, {{"displayName", "Bola"}, {"emailVerified", true}});
  }

  // Replaces the whole document, and tests depend on it: writing users/u4 again with only isAdmin
  // drops its signupReferrer, and one figure falls by one.
  void put(const QString &path, const kit::Map &data) {
    auto writing = bed.admin().doc(path).set(data);
    kit::test::await(std::move(writing));
  }

  cloud::ApiReply get(const QString &who, const QString &path, QList<std::pair<QString, QString>> query = {}) {
    cloud::ApiCallOptions options;
    options.query = std::move(query);
    auto asking = bed.client(who).api().get(path, options);
    return kit::test::await(std::move(asking));
  }

  kit::Map metrics() {
    const cloud::ApiReply reply = get(u"carol"_s, u"/admin/dashboard/metrics"_s);
    // A failed reply is logged and its missing metrics read as an empty map, so the caller's
    // comparisons fail with the server's answer in the log.
    if (reply.status != 200) qWarning() << reply.raw;
    return reply.body.asMap().value(u"metrics"_s).asMap();
  }
};

}  // namespace dashboard_route_tests

using dashboard_route_tests::Bed;

// Each test that asks a route writes its records into a fresh Bed and compares the reply with what
// can be counted by hand from them. The country table needs no Bed, as it calls its function
// directly.
class DashboardRoutesTest : public QObject {
  Q_OBJECT
 private slots:
  void everyFigureIsRefusedToPeopleWhoAreNotStaff() {
    Bed b;
    for (const QString &path : {u"/admin/dashboard/metrics"_s, u"/admin/users/signup-insights"_s, u"/admin/activation"_s,
                                u"/admin/users/platforms"_s, u"/admin/devices"_s, u"/admin/ai/consumption"_s}) {
      const cloud::ApiReply reply = b.get(u"bola"_s, path);
      QCOMPARE(reply.status, 403);
      QCOMPARE(reply.body.asMap().value(u"message"_s).asString(), u"Only Talvik staff can do this."_s);
      // The body is checked as well as the status: a refusal must not carry the figures along with
      // its message.
      QVERIFY2(!reply.body.asMap().contains(u"metrics"_s) && !reply.body.asMap().contains(u"insights"_s), qPrintable(path));
    }
  }

  void theFiguresAreTheRecordsCounted() {
    Bed b;
    // The referrers look for a beginning of "gclid=" in lower case: "gclid=abc" and a bare
    // "gclid=" count. On the next lines "gclid" without the sign, "GCLID=x" and one where it comes
    // later do not, which makes 2.
    b.put(u"users/u3"_s, {{"phoneVerified", true}, {"signupReferrer", "gclid=abc"}});
    // isAdmin holds the text "true", not the boolean, so u4 does not count as an admin account
    // until it is written again below.
    b.put(u"users/u4"_s, {{"signupReferrer", "gclid="}, {"isAdmin", "true"}});
    // The first five letters give the ids r_gclid, r_GCLID and r_utm=1, which are three different
    // documents because case counts. With Carol, Bola, u3 and u4 that makes the 7 profiles.
    for (const char *other : {"gclid", "GCLID=x", "utm=1&gclid=x"}) b.put(u"users/r_"_s + QString::fromLatin1(other).left(5), {{"signupReferrer", other}});
    b.put(u"businessProfiles/b1"_s, {{"kycStatus", "pending"}});
    b.put(u"businessProfiles/b2"_s, {{"kycStatus", "verified"}});
    b.put(u"chats/c1"_s, {{"isGroup", true}});
    b.put(u"chats/c2"_s, {{"isGroup", false}});
    for (int i = 0; i < 3; ++i) b.put(u"chats/c1/messages/m%1"_s.arg(i), {{"text", "hi"}});
    b.put(u"chats/c2/messages/m0"_s, {{"text", "hello"}});
    b.put(u"reports/r1"_s, {{"status", "open"}});
    b.put(u"reports/r2"_s, {{"status", "resolved"}});
    b.put(u"calls/k1"_s, {{"status", "started"}});
    b.put(u"calls/k2"_s, {{"status", "ended"}});
    // Delivery marks a new notification sent at once; one whose sending is undone waits.
    b.put(u"notifications/n1"_s, {{"sent", true}});
    b.put(u"notifications/n1"_s, {{"sent", false}});
    b.put(u"notifications/n2"_s, {{"sent", true}});
    b.put(u"adminAudit/a1"_s, {{"action", "user_profile_updated"}});
    b.put(u"adminAudit/a2"_s, {{"action", "user_security_reset"}});
    b.put(u"adminAudit/a3"_s, {{"action", "report_resolved"}});
    b.put(u"accountDeletionRequests/d1"_s, {{"status", "open"}});
    // Three of these four withdrawals are marked for manual review, yet only 2 count as held, so
    // the status matters as well as the mark.
    b.put(u"walletWithdrawals/w1"_s, {{"needsManualReview", true}, {"status", "processing"}});
    b.put(u"walletWithdrawals/w2"_s, {{"needsManualReview", true}, {"status", "pending"}});
    b.put(u"walletWithdrawals/w4"_s, {{"needsManualReview", true}, {"status", "under_review"}});
    b.put(u"walletWithdrawals/w3"_s, {{"needsManualReview", false}, {"status", "processing"}});
    // A fraction is cut off, not rounded: 12.9 is reported as 12.
    b.put(u"platformStats/videoViews"_s, {{"totalViews", 12.9}});

    const kit::Map m = b.metrics();
    // verifiedContacts counts contacts, not people: Carol's email and phone, Bola's email and u3's
    // phone make 4. Messages are added up over all chats, 3 in c1 and 1 in c2.
    const QList<std::pair<const char *, qint64>> expected{
        {"profiles", 7},       {"businessProfiles", 2}, {"pendingKyc", 1},          {"chats", 2},
        {"groups", 1},         {"messages", 4},         {"openReports", 1},         {"activeCalls", 1},
        {"unsentNotifications", 1}, {"auditRecords", 3}, {"adminAccounts", 1},      {"profileCorrections", 1},
        {"securityResets", 1}, {"openDeletionRequests", 1}, {"heldWithdrawals", 2}, {"videoViews", 12},
        {"verifiedContacts", 4}, {"googleAdsSignups", 2}};
    // The sizes must agree too, so a figure added to the reply fails here until it is given an
    // expected value.
    QCOMPARE(m.size(), qsizetype(expected.size()));
    for (const auto &[key, value] : expected)
      QVERIFY2(m.value(QString::fromLatin1(key)).asInt() == value, qPrintable(QString::fromLatin1(key) + u" "_s + m.value(QString::fromLatin1(key)).asString()));

    // Counted again from the records as they are now, not from what was counted before.
    b.put(u"reports/r2"_s, {{"status", "open"}});
    b.put(u"chats/c2/messages/m1"_s, {{"text", "again"}});
    // The boolean now makes u4 an admin, and the replaced document has lost its referrer. One
    // write therefore raises adminAccounts to 2 and lowers googleAdsSignups to 1.
    b.put(u"users/u4"_s, {{"isAdmin", true}});
    const kit::Map again = b.metrics();
    QCOMPARE(again.value(u"openReports"_s).asInt(), 2);
    QCOMPARE(again.value(u"messages"_s).asInt(), 5);
    QCOMPARE(again.value(u"adminAccounts"_s).asInt(), 2);
    QCOMPARE(again.value(u"googleAdsSignups"_s).asInt(), 1);
  }

  // A figure that cannot be read fails the answer with a sentence; it is never reported as 0.
  void aFigureThatCannotBeReadIsAnError() {
    Bed b;
    // Text where a number belongs. This one record fails the whole reply, so the figures that
    // could be counted are withheld too.
    b.put(u"platformStats/videoViews"_s, {{"totalViews", "many"}});
    const cloud::ApiReply reply = b.get(u"carol"_s, u"/admin/dashboard/metrics"_s);
    QCOMPARE(reply.status, 500);
    QCOMPARE(reply.body.asMap().value(u"status"_s), kit::Value(false));
    QCOMPARE(reply.body.asMap().value(u"message"_s).asString(), u"Could not count video views."_s);
    QVERIFY(!reply.body.asMap().contains(u"metrics"_s));
    b.put(u"platformStats/videoViews"_s, {{"totalViews", 3}});
    QCOMPARE(b.metrics().value(u"videoViews"_s).asInt(), 3);
  }

  void activationFollowsTheWalletRecords() {
    Bed b;
    // Carol funded and sent the same day; Bola was paid and sent two days after joining; u3 only funded.
    b.put(u"users/"_s + b.carol, {{"isAdmin", true}, {"emailVerified", true}, {"createdAt", "2026-03-01T09:00:00Z"}});
    // Replacing the document drops Bola's emailVerified, so she no longer counts as verified. That
    // leaves Carol by email and u3 by phone.
    b.put(u"users/"_s + b.bola, {{"createdAt", "2026-03-01T10:00:00Z"}});
    b.put(u"users/u3"_s, {{"phoneVerified", true}, {"createdAt", "2026-03-02T10:00:00Z"}});
    // The status is "successful" unless a call says otherwise; only u3's transfer is given as
    // failed, and it must not count as money moved.
    const auto tx = [&](const QString &id, const QString &uid, const char *type, const char *direction, const char *at,
                        const char *status = "successful") {
      b.put(u"walletTransactions/"_s + id, {{"uid", uid}, {"type", type}, {"direction", direction}, {"status", status},
                                            {"amountKobo", 1000}, {"createdAt", at}});
    };
    tx(u"t1"_s, b.carol, "funding", "credit", "2026-03-01T09:30:00Z");
    tx(u"t2"_s, b.carol, "wallet_transfer", "debit", "2026-03-01T11:00:00Z");
    tx(u"t3"_s, b.bola, "payment_received", "credit", "2026-03-02T10:00:00Z");
    tx(u"t4"_s, b.bola, "wallet_transfer", "debit", "2026-03-03T10:00:00Z");
    tx(u"t5"_s, u"u3"_s, "funding", "credit", "2026-03-02T11:00:00Z");
    tx(u"t6"_s, u"u3"_s, "wallet_transfer", "debit", "2026-03-02T12:00:00Z", "failed");
    const kit::Map reply = b.get(u"carol"_s, u"/admin/activation"_s).body.asMap();
    const kit::Map funnel = reply.value(u"funnel"_s).asMap();
    QCOMPARE(funnel.value(u"signedUp"_s).asInt(), 3);
    QCOMPARE(funnel.value(u"verified"_s).asInt(), 2);
    QCOMPARE(funnel.value(u"everFunded"_s).asInt(), 2);
    QCOMPARE(funnel.value(u"everMovedMoney"_s).asInt(), 2);
    // 2 of 3 is 66.67 percent, reported as 66: the fraction is dropped.
    QCOMPARE(funnel.value(u"verifiedPercent"_s).asInt(), 66);
    // This is u3, whose one transfer failed. The next figure is Bola, who sent money she had been
    // paid; a payment received is not counted as funding.
    QCOMPARE(reply.value(u"fundedButNeverMoved"_s).asInt(), 1);
    QCOMPARE(reply.value(u"movedWithoutEverFunding"_s).asInt(), 1);
    const kit::Map times = reply.value(u"timeToFirstTransactionDays"_s).asMap();
    QCOMPARE(times.value(u"measured"_s).asInt(), 2);
    QCOMPARE(times.value(u"sameDay"_s).asInt(), 1);
    // Time runs from joining to the first money sent, not to the first credit. Carol took from
    // 09:00 to 11:00, 2/24 of a day, and Bola two full days. With two values the median is their
    // mean, about 1.04. The small tolerance allows for floating point.
    QVERIFY(qAbs(times.value(u"median"_s).toDouble() - (2.0 / 24.0 + 2.0) / 2.0) < 1e-9);
  }

  void theSignupCountryComesFromTheFirstFieldThatTellsIt_data() {
    QTest::addColumn<QString>("json");
    QTest::addColumn<QString>("country");
    QTest::newRow("stored country beats the phone") << uR"({"country":"Ghana","phoneNumber":"+2348030000000"})"_s << u"Ghana"_s;
    QTest::newRow("lower-case code") << uR"({"countryCode":"ke"})"_s << u"Kenya"_s;
    // "UK" is not in the table, so the search goes on to the email, whose ending .de gives
    // Germany.
    QTest::newRow("a code not in the table falls through") << uR"({"countryCode":"UK","email":"a@b.de"})"_s << u"Germany"_s;
    // A signup code that is present but blank still wins over countryCode, and the result is no
    // country, not Nigeria.
    QTest::newRow("a blank signup code hides the other code") << uR"({"signupCountryCode":" ","countryCode":"NG"})"_s << u"Not collected"_s;
    QTest::newRow("phone with blanks and brackets") << uR"({"phoneNumber":"+234 (803) 000 0000"})"_s << u"Nigeria"_s;
    // A number starting with 0 has no country prefix, so the email decides; its ending is read
    // without regard to case.
    QTest::newRow("national form gives no country") << uR"({"phoneNumber":"08030000000","email":"ADA@MAIL.COM.NG"})"_s << u"Nigeria"_s;
    QTest::newRow("generic domain") << uR"({"email":"ada@example.com"})"_s << u"Not collected"_s;
    // Nothing follows the at sign, and the ".ng" before it must not be taken for a domain.
    QTest::newRow("at sign last") << uR"({"email":"ada.ng@"})"_s << u"Not collected"_s;
    QTest::newRow("nothing") << u"{}"_s << u"Not collected"_s;
    QTest::newRow("formal names not used") << uR"({"signupCountryCode":"CD"})"_s << u"DR Congo"_s;
  }
  void theSignupCountryComesFromTheFirstFieldThatTellsIt() {
    QFETCH(QString, json);
    QFETCH(QString, country);
    QCOMPARE(cloud::local::admin::signupCountryOf(kit::json::decode(json.toUtf8()).asMap()), country);
  }

  void signupInsightsCountTheAccountsAndTheNewestProfiles() {
    Bed b;
    // The three states differ by a leading blank and by case. Blanks are trimmed, so " Lagos" and
    // "Lagos" are one, while "lagos" stays apart: two states from three users.
    b.put(u"users/u3"_s, {{"country", "Ghana"}, {"state", " Lagos"}, {"isOnline", true}, {"createdAt", "2026-03-01T09:00:00Z"}});
    b.put(u"users/u4"_s, {{"country", "Ghana"}, {"state", "Lagos"}, {"createdAt", "2026-03-02T09:00:00Z"}});
    b.put(u"users/u5"_s, {{"signupCountry", "Benin"}, {"state", "lagos"}, {"createdAt", "2026-03-03T09:00:00Z"}});
    const kit::Map i = b.get(u"carol"_s, u"/admin/users/signup-insights"_s).body.asMap().value(u"insights"_s).asMap();
    QCOMPARE(i.value(u"totalUsers"_s).asInt(), 2);  // the sign-in accounts: Carol and Bola
    // Both accounts were made when this Bed was built; the profiles dated March have no sign-in
    // account and do not add to the figure.
    QCOMPARE(i.value(u"signupsLast24Hours"_s).asInt(), 2);
    QCOMPARE(i.value(u"onlineNow"_s).asInt(), 1);
    QCOMPARE(i.value(u"usersWithState"_s).asInt(), 3);
    const kit::List countries = i.value(u"countries"_s).asList();
    QCOMPARE(countries.front().asMap().value(u"country"_s).asString(), u"Ghana"_s);
    QCOMPARE(countries.front().asMap().value(u"count"_s).asInt(), 2);
    const kit::List states = i.value(u"states"_s).asList();
    QCOMPARE(states.size(), size_t(2));
    QCOMPARE(states.front().asMap().value(u"state"_s).asString(), u"Lagos"_s);
    QCOMPARE(i.value(u"signupTrend"_s).asList().size(), size_t(7));
    QCOMPARE(i.value(u"capped"_s), kit::Value(false));
  }

  void consumptionCountsTheAssistantsLoggedCalls() {
    Bed b;
    const QString now = QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
    // The first three calls fall within the seven days asked for and the one from 2020 does not.
    // So there are 3 calls, and inputTokens is 1200, not 1299.
    b.put(u"assistantCalls/a1"_s, {{"uid", b.bola}, {"mode", "chat"}, {"inputTokens", 1200}, {"outputTokens", 300}, {"documents", 1}, {"createdAt", now}});
    b.put(u"assistantCalls/a2"_s, {{"uid", b.bola}, {"mode", "image"}, {"businessId", "shop1"}, {"images", 1}, {"createdAt", now}});
    b.put(u"assistantCalls/a3"_s, {{"uid", b.carol}, {"mode", "image"}, {"failed", true}, {"createdAt", now}});
    b.put(u"assistantCalls/old"_s, {{"uid", b.carol}, {"mode", "chat"}, {"inputTokens", 99}, {"createdAt", "2020-01-01T00:00:00Z"}});
    b.put(u"walletTransactions/k1"_s, {{"uid", b.bola}, {"type", "kesu_tokens"}, {"status", "successful"}, {"amountKobo", 150050}, {"createdAt", now}});
    const cloud::ApiReply reply = b.get(u"carol"_s, u"/admin/ai/consumption"_s, {{u"days"_s, u"7"_s}});
    QCOMPARE(reply.status, 200);
    const kit::Map d = reply.body.asMap().value(u"data"_s).asMap();
    QCOMPARE(d.value(u"calls"_s).asInt(), 3);
    QCOMPARE(d.value(u"failedCalls"_s).asInt(), 1);
    QCOMPARE(d.value(u"inputTokens"_s).asInt(), 1200);
    // Carol counts as active although her one call in the period failed.
    QCOMPARE(d.value(u"activeUsers"_s).asInt(), 2);
    QCOMPARE(d.value(u"documentsProduced"_s).asInt(), 1);
    QCOMPARE(d.value(u"chargedToUsersKobo"_s).asInt(), 150050);
    // The two image figures differ: byMode counts both image calls, the failed one included, while
    // media counts the one image that a2 recorded.
    QCOMPARE(d.value(u"media"_s).asMap().value(u"images"_s).asInt(), 1);
    QCOMPARE(d.value(u"byMode"_s).asMap().value(u"image"_s).asMap().value(u"calls"_s).asInt(), 2);
    QCOMPARE(d.value(u"topBusinesses"_s).asList().front().asMap().value(u"businessId"_s).asString(), u"shop1"_s);
    // A period of 0 days is refused and not answered with empty figures.
    QCOMPARE(b.get(u"carol"_s, u"/admin/ai/consumption"_s, {{u"days"_s, u"0"_s}}).status, 400);
  }
};

TALVIK_TEST(DashboardRoutesTest)
#include "tst_dashboard_routes.moc"
