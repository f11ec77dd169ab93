/*
 * Checks the counter service in three ways: its business-day arithmetic directly, its calls
 * against a scripted HTTP server, and its live list of today's sales against the test store with a
 * fake clock. For the calls, a ScriptedCounter is made, a reply is set with answer, the service is
 * called, and the result, the failure text or the body that was sent is compared. A reply has to
 * be set before the call that needs it. AppCloud is shared by the whole process, so each test that
 * fills it also clears it.
 */
#include <QTest>

#include <ctime>

#include "app/business/counter/counter_screen.h"
#include "app/business/counter/counter_service.h"
#include "app/common/app_cloud.h"
#include "cloud/api_client.h"
#include "cloud/local/store/store.h"
#include "kit/clock.h"
#include "support/cloud_testbed.h"
#include "support/scripted_http_server.h"
#include "support/test_main.h"

using namespace Qt::StringLiterals;
using talvik::test::CloudTestbed;
using talvik::test::ScriptedReply;

namespace counter_service_tests {

// The counter signed in as Shola, its calls answered by a scripted server.
struct ScriptedCounter {
  // Built in this order: shola needs bed, and service is made before the constructor body fills
  // AppCloud, so making it cannot depend on those clients.
  CloudTestbed bed;
  QString shola = bed.ensureAccount(u"shola"_s);
  CounterService service;
  ScriptedCounter() {
    talvik::test::CloudClient &c = bed.client(u"shola"_s);
    AppCloud::use({&c.firestore(), &c.auth(), &c.storage(), &c.api()});
    // The same /api prefix is put before the path in answer; the two have to agree or the scripted
    // reply is not matched.
    c.api().setBaseUrl(bed.scripted().baseUrl() + u"/api"_s);
  }
  // Runs before the members are destroyed, so AppCloud lets go of the clients while bed still
  // holds them.
  ~ScriptedCounter() { AppCloud::clear(); }
  // A test may answer the same path again after a call; the next call then gets the newer reply.
  void answer(const QByteArray &method, const QString &path, int status, const kit::Value &body) {
    bed.scripted().reply(method, u"/api"_s + path, ScriptedReply::ofJson(body, status));
  }
  // Needs at least one request to have arrived, since back() on an empty list is not allowed.
  kit::Map lastBody() { return bed.scripted().requests().back().json().asMap(); }
};

// Turns the outcome of a call into one text, so a data row can hold the expected failure as a
// string. The prefix keeps a refusal apart from another failure with the same words.
template <class T>
QString failureOf(kit::Task<T> task) {
  try {
    kit::test::await(std::move(task));
  } catch (const QueueRefused &r) {
    return u"refused: "_s + r.message;
  } catch (const std::exception &e) {
    return QString::fromUtf8(e.what());
  }
  // Reached only when the task finished without throwing; its result is dropped.
  return u"no failure"_s;
}

}  // namespace counter_service_tests

using counter_service_tests::failureOf;
using counter_service_tests::ScriptedCounter;

class CounterServiceTest : public QObject {
  Q_OBJECT
 private slots:
  void theBusinessDayBeginsAtElevenUtc_data() {
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QString>("start");
    // The day starts at 23:00 UTC, which is midnight in West Africa (UTC+1). At 23:30 the start is
    // half an hour ago; at 22:59 it is still that of the evening before; at 23:00 exactly the new
    // day has begun.
    QTest::newRow("23:30") << QDateTime(QDate(2026, 12, 17), QTime(23, 30), Qt::UTC) << u"2026-12-17T23:00:00.000Z"_s;
    QTest::newRow("22:59") << QDateTime(QDate(2026, 12, 17), QTime(22, 59), Qt::UTC) << u"2026-12-16T23:00:00.000Z"_s;
    QTest::newRow("23:00") << QDateTime(QDate(2026, 12, 31), QTime(23, 0), Qt::UTC) << u"2026-12-31T23:00:00.000Z"_s;
  }
  void theBusinessDayBeginsAtElevenUtc() {
    QFETCH(QDateTime, now);
    QFETCH(QString, start);
    QCOMPARE(CounterService::dayStartText(now), start);
  }

  // A device set to another zone still keeps the shop's day and clock: the date the daily close card
  // calls today and the times of today's sales are West Africa's.
  void theBusinessDayIsWestAfricasOnADeviceElsewhere() {
    // TZ belongs to the whole process, so its value is kept for the other tests.
    const QByteArray zone = qgetenv("TZ");
    qputenv("TZ", "America/New_York");
    // Makes the C library read the changed TZ.
    tzset();
    // One instant with two dates: 18:30 on the 15th in New York, five hours behind UTC in January,
    // and 00:30 on the 16th in West Africa.
    const QDateTime lateEvening = QDateTime(QDate(2026, 1, 15), QTime(23, 30), Qt::UTC).toLocalTime();
    // Tells whether the change of zone took effect; without it the test would prove nothing, so it
    // is skipped below.
    const bool moved = lateEvening.date() == QDate(2026, 1, 15) && lateEvening.time() == QTime(18, 30);
    CounterSale sale;
    sale.createdAt = lateEvening;
    // Both results are worked out while the other zone is still in force and compared only later.
    const QDate date = CounterService::businessDate(lateEvening);
    const QString row = CounterScreen::todayRowSubtitle(sale, false);
    // Done ahead of the skip and the compares, because those macros return from the function and
    // would leave New York set.
    qputenv("TZ", zone);
    tzset();
    if (!moved) QSKIP("this system does not follow TZ");
    QCOMPARE(date, QDate(2026, 1, 16));
    QCOMPARE(row, u"00:30"_s);
  }

  // Only a 4xx refuses a recorded sale; every other failure lets it wait in the queue.
  void recordSaleTellsARefusalFromAFailure_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<kit::Value>("body");
    QTest::addColumn<QString>("failure");
    // The server's own words are used when it sends a message, and a fixed sentence when it does
    // not, as in the next row.
    QTest::newRow("409 with words") << 409 << kit::Value(kit::Map{{u"message"_s, u"Sold already."_s}}) << u"refused: Sold already."_s;
    QTest::newRow("400 bare") << 400 << kit::Value(kit::Map{}) << u"refused: The server would not take this sale."_s;
    QTest::newRow("503") << 503 << kit::Value(kit::Map{}) << u"Could not record this sale."_s;
    // The HTTP status is fine but the body says no: a plain failure with the server's words, not a
    // refusal.
    QTest::newRow("200 status false") << 200 << kit::Value(kit::Map{{u"status"_s, false}, {u"message"_s, u"Busy."_s}}) << u"Busy."_s;
  }
  void recordSaleTellsARefusalFromAFailure() {
    QFETCH(int, status);
    QFETCH(kit::Value, body);
    QFETCH(QString, failure);
    ScriptedCounter c;
    c.answer("POST", u"/counter/sales"_s, status, body);
    QCOMPARE(failureOf(c.service.recordSale(kit::Map{{u"businessId"_s, c.shola}})), failure);
  }

  void startsFailUnlessTheServerSaysYes() {
    ScriptedCounter c;
    c.answer("POST", u"/counter/sales"_s, 200, kit::Map{{u"status"_s, false}, {u"message"_s, u"No account free."_s}});
    QCOMPARE(failureOf(c.service.startSale(c.shola, {CounterLine{}})), u"No account free."_s);
    // A yes without a sale in the reply still counts as a failed start.
    c.answer("POST", u"/counter/sales"_s, 201, kit::Map{{u"status"_s, true}});
    QCOMPARE(failureOf(c.service.startCashOut(c.shola, 500000, 10000)), u"Could not start this sale."_s);
    // The whole map is compared, so an extra key would fail too.
    QCOMPARE(c.lastBody(), (kit::Map{{u"businessId"_s, c.shola}, {u"kind"_s, u"cash_out"_s}, {u"cashKobo"_s, 500000}, {u"feeKobo"_s, 10000}}));
    c.answer("POST", u"/counter/sales/s1/cancel"_s, 200, kit::Map{{u"status"_s, false}});
    QCOMPARE(failureOf(c.service.cancel(u"s1"_s)), u"Could not cancel this sale."_s);
    // Valid JSON that is not a map. Only the failure is checked, not its wording.
    c.bed.scripted().reply("POST", u"/api/counter/sales"_s, ScriptedReply::ofBytes("[1]", "application/json"));
    QVERIFY(failureOf(c.service.startSale(c.shola, {})) != u"no failure"_s);
  }

  void repliesWithMissingPartsTakeTheirDefaults() {
    ScriptedCounter c;
    c.answer("POST", u"/counter/sales/s7/settle"_s, 200, kit::Map{{u"status"_s, true}, {u"sale"_s, kit::Map{{u"status"_s, u"paid"_s}}}});
    const CounterSale settled = kit::test::await(c.service.settle(u"s7"_s, u"cash"_s));
    // The sale in the reply carries no id, so the one asked for is used.
    QCOMPARE(settled.saleId, u"s7"_s);
    QVERIFY(settled.isPaid());
    // The note was not given, yet it is sent as an empty text.
    QCOMPARE(c.lastBody(), (kit::Map{{u"paidBy"_s, u"cash"_s}, {u"note"_s, u""_s}}));
    c.answer("POST", u"/pos/terminals/register"_s, 200, kit::Map{{u"status"_s, true}});
    // A reply without a terminal status reads as pending.
    QCOMPARE(kit::test::await(c.service.registerTerminal(c.shola, u"Ikeja"_s, u"M1"_s, u"SN1"_s, u"T1"_s)), u"pending"_s);
    c.answer("POST", u"/counter/sales/s7/card-retry"_s, 200, kit::Map{});
    const CardRetry retry = kit::test::await(c.service.retryCardSale(u"s7"_s));
    QCOMPARE(retry.attempt, 1);
    QVERIFY(retry.rrn.isEmpty() && retry.stan.isEmpty() && retry.terminalId.isEmpty());
    // A heartbeat swallows the server's error: were it to throw, the await below would pass it on
    // and fail the test.
    c.answer("POST", u"/pos/terminals/heartbeat"_s, 500, kit::Map{});
    kit::test::await(c.service.heartbeat(c.shola, u"SN1"_s, u""_s));
    // An empty terminal id is left out of the body, unlike the empty note above.
    QVERIFY(!c.lastBody().contains(u"terminalId"_s));
    QCOMPARE(c.bed.scripted().requests().back().header("authorization").left(7), QByteArray("Bearer "));
  }

  // A list kept open past midnight West Africa Time moves on to the new day.
  void todayFollowsTheClockPastMidnight() {
    CloudTestbed bed(true);
    // 23:50 in West Africa, ten minutes before the day changes.
    bed.clock()->setNow(QDateTime(QDate(2026, 12, 17), QTime(22, 50), Qt::UTC));
    const QString shola = bed.signInAs(u"shola"_s);
    AppCloud::use({&bed.firestore(), &bed.auth(), &bed.storage(), &bed.api()});
    // Clears on every way out, a failed compare included. Declared after bed, so it runs before
    // bed is destroyed.
    const auto cleared = qScopeGuard([] { AppCloud::clear(); });
    auto put = [&](const QString &id, const QString &createdAt) {
      bed.cloud().store().commit({cloud::local::Write::set(u"counterSales/"_s + id,
                                                            kit::Map{{u"businessId"_s, shola}, {u"actorUid"_s, shola},
                                                                     {u"status"_s, u"paid"_s}, {u"createdAt"_s, createdAt}})},
                                 cloud::local::Caller::serverRights());
    };
    // One minute before the day began at 23:00 on the 16th, so it must never be listed; the
    // evening sale lies inside the day.
    put(u"yesterday"_s, u"2026-12-16T22:59:00.000Z"_s);
    put(u"evening"_s, u"2026-12-17T22:40:00.000Z"_s);
    CounterService service(&bed.firestore());
    // Empty until the first list arrives, which keeps "nothing heard yet" apart from "no sales
    // today". Declared before sub, so it outlives the listener that writes to it.
    std::optional<QStringList> ids;
    kit::Subscription sub = service.watchToday(shola, true).listen(nullptr, [&](const QList<CounterSale> &sales) {
      QStringList seen;
      for (const CounterSale &s : sales) seen << s.saleId;
      ids = seen;
    }, [](std::exception_ptr e) {
      try { std::rethrow_exception(e); } catch (const std::exception &x) { qWarning("today failed: %s", x.what()); }
    });
    QTRY_COMPARE(ids, std::optional<QStringList>(QStringList{u"evening"_s}));
    // 22:50 becomes 23:05, past the new start at 23:00. The evening sale of 22:40 must drop out
    // although nothing in the store changed.
    bed.clock()->advance(std::chrono::minutes(15));
    QTRY_COMPARE(ids, std::optional<QStringList>(QStringList{}));
    // 23:04 lies in the new day, so the list must now be watching from the new start.
    put(u"night"_s, u"2026-12-17T23:04:00.000Z"_s);
    QTRY_COMPARE(ids, std::optional<QStringList>(QStringList{u"night"_s}));
  }
};

TALVIK_TEST(CounterServiceTest)
#include "tst_counter_service.moc"
