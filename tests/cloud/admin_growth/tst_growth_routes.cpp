// The growth figures as an outside client asks for them: staff only, counted from the records.
#include <QTest>

#include <optional>

#include "cloud/api_client.h"
#include "cloud/firestore/firestore.h"
#include "kit/clock.h"
#include "support/cloud_testbed.h"
#include "support/test_main.h"
#include "support/wait.h"

using namespace Qt::StringLiterals;

namespace growth_route_tests {

// Stands up a cloud testbed with one staff member, Carol, and one ordinary user, Ada. A test
// stores records through put or posts funnel events through event, then asks the routes as either
// person through get or ok and compares the figures with what it stored. Each test makes its own
// Growth, so its expected totals can be added up from the lines of that test.
struct Growth {
  talvik::test::CloudTestbed bed;
  // Account ids, for building record paths and uid fields. The request helpers take the short
  // names "carol" and "ada" instead.
  QString carol, ada;

  // With a time, on the fake clock set to it.
  explicit Growth(std::optional<QDateTime> at = std::nullopt) : bed(at.has_value()) {
    // The clock is set before the accounts and profiles are made, so the whole set-up happens at
    // the test's own time.
    if (at) bed.clock()->setNow(*at);
    carol = bed.ensureAccount(u"carol"_s);
    ada = bed.ensureAccount(u"ada"_s);
    // isAdmin is what sets Carol apart from Ada, whose profile has no such field; the 200 and 403
    // answers below rest on it.
    put(u"users/"_s + carol, {{"displayName", "Carol"}, {"isAdmin", true}});
    put(u"users/"_s + ada, {{"displayName", "Ada"}});
  }
  // Writes with the testbed's admin access, which reaches records that the tests show clients
  // being refused, and waits for the write so that the next request counts it.
  void put(const QString &path, const kit::Map &fields) { kit::test::await(bed.admin().doc(path).set(fields)); }
  // Hands back the whole reply whatever its status, so that tests can also check refusals.
  cloud::ApiReply get(const QString &who, const QString &path, QList<std::pair<QString, QString>> query = {}) {
    cloud::ApiCallOptions options;
    options.query = std::move(query);
    return kit::test::await(bed.client(who).api().call("GET", path, kit::Value(), options));
  }
  // Returns the map stored under key in a 200 reply. On another status it logs the path and raw
  // reply and returns an empty map, so the figures expected after it fail to match and the log
  // tells why.
  kit::Map ok(const QString &who, const QString &path, const QString &key, QList<std::pair<QString, QString>> query = {}) {
    const cloud::ApiReply reply = get(who, path, std::move(query));
    if (reply.status != 200) qWarning() << path << reply.raw;
    return reply.status == 200 ? reply.body.asMap().value(key).asMap() : kit::Map{};
  }
  int event(const kit::Map &body) {
    cloud::ApiCallOptions options;
    // Funnel steps are posted without a sign-in, so the route has just the body and the sender's
    // address to tell callers apart.
    options.withToken = false;
    return kit::test::await(bed.api().call("POST", u"/funnel/event"_s, body, options)).status;
  }
};

// Builds the body of one funnel event. The platform is fixed to windows, so every open posted this
// way lands in that platform's count, and the code key is left out altogether when there is none.
kit::Map step(const QString &install, const QString &name, bool fromAd = false, const QString &code = {}) {
  kit::Map m{{"installId", install}, {"step", name}, {"platform", "windows"}, {"build", 240}, {"fromAd", fromAd}};
  if (!code.isEmpty()) m.insert(u"code"_s, code);
  return m;
}

// The West Africa date, daysBack days ago, in the form the daily records use as their id. Adding
// 3600 seconds to UTC before taking the date does the zone shift: 23:30 UTC on 10 March becomes
// 00:30 on 11 March.
QString watToday(qint64 daysBack = 0) {
  return kit::Clock::nowUtc().addSecs(3600 - daysBack * 86400).date().toString(Qt::ISODate);
}

}  // namespace growth_route_tests

using namespace growth_route_tests;

class GrowthRoutesTest : public QObject {
  Q_OBJECT
 private slots:
  void everyStaffRouteRefusesSomeoneWhoIsNotStaff() {
    Growth g;
    for (const QString &path : {u"/admin/insights/funnel"_s, u"/admin/insights/chat"_s, u"/admin/kesu/overview"_s,
                                u"/admin/analytics/overview"_s}) {
      const cloud::ApiReply reply = g.get(u"ada"_s, path, {{u"days"_s, u"30"_s}});
      QCOMPARE(reply.status, 403);
      QCOMPARE(reply.body.asMap().value(u"message"_s).asString(), u"Only Talvik staff can do this."_s);
      // The same path and query succeed for Carol, so Ada's 403 comes from who she is and not from
      // a malformed request.
      QCOMPARE(g.get(u"carol"_s, path, {{u"days"_s, u"30"_s}}).status, 200);
    }
    // A period of zero days is an error even for staff; it is not quietly turned into some other
    // period.
    QCOMPARE(g.get(u"carol"_s, u"/admin/insights/funnel"_s, {{u"days"_s, u"0"_s}}).status, 400);
    // No provider reports web analytics here: the overview says so rather than showing zeros.
    const kit::Map web = g.ok(u"carol"_s, u"/admin/analytics/overview"_s, u"analytics"_s, {{u"days"_s, u"90"_s}});
    QCOMPARE(web.value(u"setupRequired"_s), kit::Value(true));
    QCOMPARE(web.value(u"days"_s).asInt(), 90);
  }

  // The advertising sync's records are the backend's: staff read them, nobody writes them.
  void adsRecordsAreReadByStaffOnly() {
    Growth g;
    g.put(u"platformConfig/ads"_s, {{"status", kit::Map{{"customerId", "123"}}}});
    g.put(u"adsDaily/2026-03-05"_s, {{"date", "2026-03-05"}, {"spendMicros", 1000000}});
    // These are direct database reads and writes by signed-in clients, so this test exercises the
    // access rules on the records and not the staff check of the routes.
    cloud::Firestore &carol = g.bed.client(u"carol"_s).firestore();
    cloud::Firestore &ada = g.bed.client(u"ada"_s).firestore();
    QCOMPARE(kit::test::await(carol.doc(u"platformConfig/ads"_s).get()).data().value(u"status"_s).asMap().value(u"customerId"_s).asString(),
             u"123"_s);
    // Dates written year first sort as text in calendar order, so a string comparison picks out a
    // range of days: "2026-03-05" comes after "2026-03-01".
    QCOMPARE(kit::test::await(carol.collection(u"adsDaily"_s).where(u"date"_s, u">="_s, u"2026-03-01"_s).get()).size(), 1);
    // The request is started outside the macro, so the exception has to come from waiting for the
    // reply. One thrown by the call itself would escape the check and fail the test.
    auto adaReadsStatus = ada.doc(u"platformConfig/ads"_s).get();
    QVERIFY_THROWS_EXCEPTION(std::exception, kit::test::await(std::move(adaReadsStatus)));
    auto adaReadsDays = ada.collection(u"adsDaily"_s).get();
    QVERIFY_THROWS_EXCEPTION(std::exception, kit::test::await(std::move(adaReadsDays)));
    // Staff are refused both ways of writing: this creates a day that does not exist yet, and the
    // next one overwrites the record stored above.
    auto staffWrites = carol.doc(u"adsDaily/2026-03-06"_s).set(kit::Map{{"date", "2026-03-06"}, {"spendMicros", 1}});
    QVERIFY_THROWS_EXCEPTION(std::exception, kit::test::await(std::move(staffWrites)));
    auto staffEdits = carol.doc(u"platformConfig/ads"_s).set(kit::Map{{"status", kit::Map{}}});
    QVERIFY_THROWS_EXCEPTION(std::exception, kit::test::await(std::move(staffEdits)));
  }

  void funnelEventsAreCountedOncePerInstallAndDay() {
    Growth g;
    QCOMPARE(g.event(step(u"install-one"_s, u"opened"_s, true)), 200);
    QCOMPARE(g.event(step(u"install-one"_s, u"opened"_s, true)), 200);  // a repeat counts once
    QCOMPARE(g.event(step(u"install-one"_s, u"form_signup"_s, true)), 200);
    QCOMPARE(g.event(step(u"install-one"_s, u"failed"_s, true, u"weak-password"_s)), 200);
    QCOMPARE(g.event(step(u"install-two"_s, u"opened"_s)), 200);
    QCOMPARE(g.event(step(u"install-two"_s, u"form_signup"_s)), 200);
    QCOMPARE(g.event(step(u"install-two"_s, u"failed"_s, false, u"weak-password"_s)), 200);
    // The same install failing with a different code is a separate event, which brings the
    // failures to three: one from install-one and two from install-two.
    QCOMPARE(g.event(step(u"install-two"_s, u"failed"_s, false, u"email-already-in-use"_s)), 200);
    // An unknown step name and an install id such as ../x are both turned away with 400, and the
    // counts checked below must not include them.
    QCOMPARE(g.event(step(u"install-two"_s, u"made_up"_s)), 400);
    QCOMPARE(g.event(step(u"../x"_s, u"opened"_s)), 400);
    // An older day of the records, inside and outside a 7-day period.
    g.put(u"funnelDaily/"_s + watToday(6), {{"date", watToday(6)}, {"opened", 4}, {"steps", kit::Map{{"signed_up", 2}}},
                                           {"platformsOpened", kit::Map{{"android", 4}}}});
    g.put(u"funnelDaily/"_s + watToday(7), {{"date", watToday(7)}, {"opened", 100}});

    // Reads the stored day directly, before the route adds days together, so a wrong total can be
    // traced to either the counting or the summing. The two installs give 2 opens, one of them
    // from an ad.
    const kit::Map today = kit::test::await(g.bed.admin().doc(u"funnelDaily/"_s + watToday()).get()).data();
    QCOMPARE(today.value(u"opened"_s).asInt(), 2);
    QCOMPARE(today.value(u"adOpened"_s).asInt(), 1);

    // Seven days include today, so the period starts six days back. Opens are today's 2 plus the
    // older day's 4, which makes 6; the 100 from seven days back stay out.
    const kit::Map week = g.ok(u"carol"_s, u"/admin/insights/funnel"_s, u"funnel"_s, {{u"days"_s, u"7"_s}});
    QCOMPARE(week.value(u"from"_s).asString(), watToday(6));
    QCOMPARE(week.value(u"opened"_s).asInt(), 6);
    QCOMPARE(week.value(u"adOpened"_s).asInt(), 1);
    QCOMPARE(week.value(u"steps"_s).asMap().value(u"form_signup"_s).asInt(), 2);
    QCOMPARE(week.value(u"steps"_s).asMap().value(u"failed"_s).asInt(), 3);
    // Today has no signed_up events, so these 2 come from the older record: nested maps are summed
    // key by key, and a key missing from one day counts as nothing.
    QCOMPARE(week.value(u"steps"_s).asMap().value(u"signed_up"_s).asInt(), 2);
    QCOMPARE(week.value(u"ad"_s).asMap().value(u"form_signup"_s).asInt(), 1);
    // One weak-password failure from each install gives 2, so errors are totalled by code across
    // installs.
    QCOMPARE(week.value(u"errors"_s).asMap().value(u"weak-password"_s).asInt(), 2);
    QCOMPARE(week.value(u"errors"_s).asMap().value(u"email-already-in-use"_s).asInt(), 1);
    QCOMPARE(week.value(u"platformsOpened"_s).asMap().value(u"windows"_s).asInt(), 2);
    QCOMPARE(week.value(u"platformsOpened"_s).asMap().value(u"android"_s).asInt(), 4);
    const kit::Map month = g.ok(u"carol"_s, u"/admin/insights/funnel"_s, u"funnel"_s, {{u"days"_s, u"30"_s}});
    // Thirty days take in the day that the week left out: 2 + 4 + 100 = 106.
    QCOMPARE(month.value(u"opened"_s).asInt(), 106);
    // The counts are the server's: no client reads or writes them.
    auto reading = g.bed.client(u"carol"_s).firestore().collection(u"funnelDaily"_s).get();
    QVERIFY_THROWS_EXCEPTION(std::exception, kit::test::await(std::move(reading)));
  }

  // The days are West Africa days: late evening in UTC is already the next day.
  void daysAreCountedInWestAfricaTime() {
    Growth g(QDateTime(QDate(2026, 3, 10), QTime(23, 30), Qt::UTC));
    QCOMPARE(g.event(step(u"late-install"_s, u"opened"_s)), 200);
    // 23:30 UTC on 10 March is 00:30 on 11 March in West Africa, so the open is filed under the
    // 11th.
    QCOMPARE(kit::test::await(g.bed.admin().doc(u"funnelDaily/2026-03-11"_s).get()).data().value(u"opened"_s).asInt(), 1);
    g.put(u"funnelDaily/2026-03-05"_s, {{"date", "2026-03-05"}, {"opened", 7}});
    g.put(u"funnelDaily/2026-03-04"_s, {{"date", "2026-03-04"}, {"opened", 50}});
    // Counted back from the 11th, the week starts on 5 March: 1 + 7 = 8, without the 50 from the
    // 4th. Counted from the UTC date it would have taken in the 4th as well.
    const kit::Map week = g.ok(u"carol"_s, u"/admin/insights/funnel"_s, u"funnel"_s, {{u"days"_s, u"7"_s}});
    QCOMPARE(week.value(u"from"_s).asString(), u"2026-03-05"_s);
    QCOMPARE(week.value(u"opened"_s).asInt(), 8);
  }

  void oneInstallOrOneAddressCannotFloodTheFunnel() {
    Growth g(QDateTime(QDate(2026, 3, 10), QTime(10, 0), Qt::UTC));  // the hour's window stays put
    // Failures with ever new codes are each a new step; the installation's window stops them.
    int accepted = 0;
    for (int i = 0; i < 40; ++i)
      if (g.event(step(u"noisy-install"_s, u"failed"_s, false, u"code-%1"_s.arg(i))) == 200) ++accepted;
    QCOMPARE(accepted, 30);
    // The window belongs to the install, not to the step, so even a first "opened" is refused once
    // 30 events have been accepted.
    QCOMPARE(g.event(step(u"noisy-install"_s, u"opened"_s)), 429);
    const kit::Map day = g.ok(u"carol"_s, u"/admin/insights/funnel"_s, u"funnel"_s, {{u"days"_s, u"1"_s}});
    QCOMPARE(day.value(u"steps"_s).asMap().value(u"failed"_s).asInt(), 30);
    // Many installations behind one address: the address's window stops them too.
    accepted = 0;
    // Each install posts a single event, far below its own limit, so a refusal here can come only
    // from the limit on the address.
    for (int i = 0; i < 300; ++i)
      if (g.event(step(u"install-%1"_s.arg(i, 3, 10, QChar(u'0')), u"opened"_s)) == 200) ++accepted;
    // The noisy install's 30 accepted events already count against the address, which leaves 270
    // of 300. Its 11 refused events use up nothing; otherwise only 259 would get through.
    QCOMPARE(accepted, 270);
    // The next hour opens new windows.
    g.bed.clock()->setNow(QDateTime(QDate(2026, 3, 10), QTime(11, 0), Qt::UTC));
    QCOMPARE(g.event(step(u"noisy-install"_s, u"opened"_s)), 200);
  }

  void chatAndAssistantFiguresEqualTheRecords() {
    Growth g;
    const QString now = kit::isoUtc(kit::Clock::nowUtc());
    // 24 hours and 59 minutes still counts as within the last 24 hours, as it does when age is
    // taken in whole hours, while exactly 25 hours does not.
    const QString hoursAgo24 = kit::isoUtc(kit::Clock::nowUtc().addSecs(-(24 * 3600 + 59 * 60)));
    const QString hoursAgo25 = kit::isoUtc(kit::Clock::nowUtc().addSecs(-25 * 3600));
    // All four messages share this server time, so the count of 2 for the last day shows that age
    // is read from timestamp.
    const kit::Timestamp serverTime = kit::Timestamp::fromDateTime(kit::Clock::nowUtc());
    g.put(u"chats/c1/messages/m1"_s, {{"serverTime", serverTime}, {"timestamp", now}, {"type", "payment"}, {"replyToMessageId", "m0"}});
    g.put(u"chats/c1/messages/m2"_s, {{"serverTime", serverTime}, {"timestamp", hoursAgo24}, {"mediaContentType", "image/jpeg"},
                                      {"reactions", kit::Map{{"a", "x"}, {"b", "y"}}}});
    g.put(u"chats/c2/messages/m3"_s, {{"serverTime", serverTime}, {"timestamp", hoursAgo25}, {"deletedAt", now}});
    // A timestamp that cannot be read leaves the message in the sample of 4 but out of the last 24
    // hours.
    g.put(u"chats/c2/messages/m4"_s, {{"serverTime", serverTime}, {"timestamp", "whenever"}});
    const kit::Map chat = g.ok(u"carol"_s, u"/admin/insights/chat"_s, u"chat"_s);
    QCOMPARE(chat.value(u"sample"_s).asInt(), 4);
    QCOMPARE(chat.value(u"last24Hours"_s).asInt(), 2);
    QCOMPARE(chat.value(u"payments"_s).asInt(), 1);
    QCOMPARE(chat.value(u"media"_s).asInt(), 1);
    QCOMPARE(chat.value(u"deleted"_s).asInt(), 1);
    QCOMPARE(chat.value(u"uniqueChats"_s).asInt(), 2);
    QCOMPARE(chat.value(u"replies"_s).asInt(), 1);
    // Reactions are counted one by one, not by message: m2 alone holds two.
    QCOMPARE(chat.value(u"reactions"_s).asInt(), 2);

    g.put(u"assistantCalls/a1"_s, {{"uid", g.ada}, {"inputTokens", 120}, {"outputTokens", 30}, {"createdAt", now}});
    g.put(u"assistantCalls/a2"_s, {{"uid", g.ada}, {"inputTokens", 10}, {"outputTokens", 5}, {"createdAt", now}});
    // A failed call counts neither as a completed request nor towards tokens: 120 + 30 + 10 + 5 =
    // 165, without its 99.
    g.put(u"assistantCalls/a3"_s, {{"uid", g.ada}, {"failed", true}, {"inputTokens", 99}, {"createdAt", now}});
    g.put(u"walletTransactions/t1"_s, {{"type", "kesu_tokens"}, {"status", "successful"}, {"amountKobo", 2500}, {"createdAt", now}});
    // The failed charge must stay out of chargedKobo, which is 2500 from t1 alone.
    g.put(u"walletTransactions/t2"_s, {{"type", "kesu_tokens"}, {"status", "failed"}, {"amountKobo", 9999}, {"createdAt", now}});
    g.put(u"aiBusinessProfiles/"_s + g.ada, {{"businessName", "Ada Foods"}});
    g.put(u"aiBusinessBooks/"_s + g.ada + u"/entries/e1"_s, {{"type", "income"}, {"amountKobo", 150000}, {"createdAt", serverTime}});
    g.put(u"aiBusinessBooks/"_s + g.ada + u"/entries/e2"_s, {{"type", "expense"}, {"amountKobo", 200000}, {"createdAt", serverTime}});
    g.put(u"platformAccounts/kesuPool"_s, {{"balanceKobo", 1250000}});
    const kit::Map kesu = g.ok(u"carol"_s, u"/admin/kesu/overview"_s, u"kesu"_s);
    const kit::Map ai = kesu.value(u"ai"_s).asMap(), business = kesu.value(u"business"_s).asMap();
    QCOMPARE(ai.value(u"completedRequests"_s).asInt(), 2);
    QCOMPARE(ai.value(u"cachedRequests"_s).asInt(), 0);
    QCOMPARE(ai.value(u"providerTokens"_s).asInt(), 165);
    QCOMPARE(ai.value(u"chargedKobo"_s).asInt(), 2500);
    QCOMPARE(business.value(u"profilesConfigured"_s).asInt(), 1);
    QCOMPARE(business.value(u"cashbookRecords"_s).asInt(), 2);
    // Income and expense are reported side by side and not netted, so spending more than came in
    // still shows both amounts.
    QCOMPARE(business.value(u"moneyInKobo"_s).asInt(), 150000);
    QCOMPARE(business.value(u"moneyOutKobo"_s).asInt(), 200000);
    QCOMPARE(kesu.value(u"kesuPool"_s).asMap().value(u"balanceKobo"_s).asInt(), 1250000);
    // No such account was stored, and its balance reads as 0.
    QCOMPARE(kesu.value(u"payoutFeeRevenue"_s).asMap().value(u"balanceKobo"_s).asInt(), 0);
    QCOMPARE(kesu.value(u"truncated"_s), kit::Value(false));
  }
};

TALVIK_TEST(GrowthRoutesTest)
#include "tst_growth_routes.moc"
