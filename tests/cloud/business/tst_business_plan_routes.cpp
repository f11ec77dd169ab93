// Team plans as an outside client buys them: the server's prices and seats, the PIN token, one debit
// per idempotency key, the end a renewal keeps, and the audit log that only staff read.
#include <QTest>

#include "kit/clock.h"
#include "support/test_main.h"
#include "team_bed.h"

using teamtest::TeamBed;

namespace {

// Ada starts with ₦50,000 in her wallet, sent by bank transfer to her account number. If the
// transfer fails, qFatal ends the run at once, as the purchases below would otherwise fail for a
// misleading reason.
struct PlanBed : TeamBed {
  PlanBed() {
    if (drive.bankSend(drive.accountNumberOf(ada), 50000).status != 200) qFatal("funding failed");
  }
  // Buys as Ada unless another buyer is named. Without a PIN or with an empty key the field is
  // left out of the body altogether, which is how the refusal cases ask for a missing token or
  // key.
  cloud::local::Response buy(const QString &plan, const QString &key, bool withPin = true, const QString &who = {}) {
    const QString buyer = who.isEmpty() ? ada : who;
    kit::Map body{{"pinClient", "2"}};
    if (withPin) body.insert("pinToken", drive.pinToken(buyer));
    body.insert("plan", plan);
    if (!key.isEmpty()) body.insert("idempotencyKey", key);
    return post(buyer, "/api/business/plan/subscribe", body);
  }
  // Counts Ada's plan payments in the ledger. The query narrows by uid and the loop by type, so a
  // transaction of another type, such as the funding, is not counted.
  qint64 planDebits() {
    qint64 n = 0;
    cloud::local::QuerySpec spec;
    spec.collectionPath = QStringLiteral("walletTransactions");
    spec.filters.push_back(cloud::Filter::where("uid", cloud::FilterOp::Equal, ada));
    for (const auto &row : bed.cloud().store().query(spec, cloud::local::Caller::serverRights()))
      if (row.data.value("type").asString() == "business_plan") ++n;
    return n;
  }
};

}  // namespace

// Each slot builds its own PlanBed, so balances, plans and keys do not carry over from one test or
// data row to the next.
class BusinessPlanRoutesTest : public QObject {
  Q_OBJECT
 private slots:
  void thePlansOnSaleNeedNoSignIn() {
    PlanBed t;
    const auto r = t.drive.call({}, "GET", "/api/business/plans");
    QCOMPARE(r.status, 200);
    const kit::List plans = TeamBed::body(r).value("data").asMap().value("plans").asList();
    // Checked before the loop, which would pass without testing anything on an empty list.
    QVERIFY(plans.size() >= 2);
    for (const kit::Value &p : plans) {
      QVERIFY(p.asMap().value("priceKobo").asInt() > 0);
      // The owner takes one seat, so a plan of one seat would leave no room for a team.
      QVERIFY(p.asMap().value("seats").asInt() > 1);
    }
  }

  void aPurchaseDebitsOncePerKeyAndSetsTheSeats() {
    PlanBed t;
    const qint64 before = t.drive.balanceOf(t.ada);
    const QString key = wallettest::Driver::newKey();
    const auto first = t.buy("gold", key);
    QCOMPARE(first.status, 200);
    const kit::Map data = TeamBed::body(first).value("data").asMap();
    const kit::Map plan = t.stored("businessPlans/" + t.ada);
    QCOMPARE(plan.value("plan").asString(), QStringLiteral("gold"));
    QCOMPARE(plan.value("seats").asInt(), qint64(10));
    QCOMPARE(plan.value("expiresAt"), data.value("expiresAt"));
    const QDateTime end = QDateTime::fromString(data.value("expiresAt").asString(), Qt::ISODateWithMs);
    // The end may differ from now plus 30 days by under a minute, to allow for the time the test
    // takes. The LL matters: 30 * 86400000 is 2,592,000,000, more than a 32-bit int holds.
    QVERIFY(qAbs(end.toMSecsSinceEpoch() - kit::Clock::nowMs() - 30LL * 86400000) < 60000);
    // The price is read off the wallet, so it proves what was really debited: 1,000,000 kobo, or
    // ₦10,000.
    const qint64 price = before - t.drive.balanceOf(t.ada);
    QCOMPARE(price, qint64(1'000'000));

    // The same request again (a retry after a time-out) replays the answer and charges nothing more.
    const auto replay = t.buy("gold", key, false);
    // The retry carries no PIN token and still gets 200, while a first purchase without one is
    // refused with 403.
    QCOMPARE(replay.status, 200);
    QCOMPARE(TeamBed::body(replay).value("data").asMap().value("expiresAt"), data.value("expiresAt"));
    QCOMPARE(t.drive.balanceOf(t.ada), before - price);
    QCOMPARE(t.planDebits(), qint64(1));
    // Another plan under the same key is another request.
    QCOMPARE(t.buy("silver", key).status, 409);

    // Renewing the running plan adds 30 days to its end; a different plan starts from now.
    QCOMPARE(t.buy("gold", wallettest::Driver::newKey()).status, 200);
    const QDateTime renewed = QDateTime::fromString(t.stored("businessPlans/" + t.ada).value("expiresAt").asString(), Qt::ISODateWithMs);
    // Compared exactly, with no slack: a renewal counts from the stored end and not from the
    // clock, so the time between the two calls must not show.
    QCOMPARE(renewed.toMSecsSinceEpoch() - end.toMSecsSinceEpoch(), 30LL * 86400000);
    QCOMPARE(t.buy("bronze", wallettest::Driver::newKey()).status, 200);
    const kit::Map bronze = t.stored("businessPlans/" + t.ada);
    QCOMPARE(bronze.value("seats").asInt(), qint64(3));
    // Bronze ends about 30 days from now and the renewed gold about 60, so an earlier end shows
    // that the remaining gold time was not carried over.
    QVERIFY(QDateTime::fromString(bronze.value("expiresAt").asString(), Qt::ISODateWithMs) < renewed);
    // First gold, renewal and bronze make three; the replay and the 409 added none.
    QCOMPARE(t.planDebits(), qint64(3));
  }

  // A renewal of a plan that has ended runs from now, not from the old end.
  void anEndedPlanRenewsFromNow() {
    PlanBed t;
    // Counting from this old end would give 27 days from now, three days short and far outside the
    // one-minute slack below.
    t.giveSeats(10, kit::isoUtc(kit::Clock::nowUtc().addDays(-3)));
    QCOMPARE(t.buy("gold", wallettest::Driver::newKey()).status, 200);
    const QDateTime end = QDateTime::fromString(t.stored("businessPlans/" + t.ada).value("expiresAt").asString(), Qt::ISODateWithMs);
    QVERIFY(qAbs(end.toMSecsSinceEpoch() - kit::Clock::nowMs() - 30LL * 86400000) < 60000);
  }

  void purchasesTheServerRefuses_data() {
    QTest::addColumn<QString>("case_");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");
    QTest::newRow("no PIN token") << "no pin" << 403 << "Confirm this payment with your payment PIN.";
    QTest::newRow("no key") << "no key" << 400 << "This payment needs an idempotency key.";
    QTest::newRow("a plan not on sale") << "free" << 404 << "That plan is not on sale.";
    QTest::newRow("for another business") << "other" << 403 << "Only the business owner can buy a plan.";
    QTest::newRow("without a business") << "no business" << 409 << "Set up your business before you buy a plan.";
    QTest::newRow("too little money") << "poor" << 402 << "Your wallet balance is not enough for this payment.";
    // An empty message means that only the status is compared for this row.
    QTest::newRow("signed out") << "signed out" << 401 << "";
  }
  void purchasesTheServerRefuses() {
    QFETCH(QString, case_);
    PlanBed t;
    // Taken before the case runs, so the end of the test can show that a refusal cost Ada nothing.
    const qint64 before = t.drive.balanceOf(t.ada);
    const QString key = wallettest::Driver::newKey();
    cloud::local::Response r;
    if (case_ == "no pin") r = t.buy("gold", key, false);
    if (case_ == "no key") r = t.buy("gold", {});
    if (case_ == "free") r = t.buy("free", key);
    if (case_ == "other")
      r = t.post(t.ada, "/api/business/plan/subscribe",
                 {{"pinToken", t.drive.pinToken(t.ada)}, {"plan", "gold"}, {"idempotencyKey", key}, {"businessId", t.bola}});
    // Bola pays with a valid token of her own; what she lacks is a business page.
    if (case_ == "no business") r = t.buy("gold", key, true, t.bola);
    if (case_ == "poor") {
      // ₦50,000 buys two platinum periods and nothing after them.
      r = t.buy("platinum", key);
      // Both platinum purchases must succeed, or the 402 could come from the wrong step. Each
      // needs a new key, since the old one would only replay the first answer. What is left is
      // less than the ₦10,000 that gold costs.
      QCOMPARE(r.status, 200);
      r = t.buy("platinum", wallettest::Driver::newKey());
      QCOMPARE(r.status, 200);
      r = t.buy("gold", wallettest::Driver::newKey());
    }
    if (case_ == "signed out") r = t.drive.call({}, "POST", "/api/business/plan/subscribe", kit::Map{{"plan", "gold"}, {"idempotencyKey", key}});
    QTEST(r.status, "status");
    QFETCH(QString, message);
    if (!message.isEmpty()) QCOMPARE(TeamBed::message(r), message);
    // The poor case is left out because its two platinum purchases did spend money and store a
    // plan.
    if (case_ != "poor") {
      QCOMPARE(t.drive.balanceOf(t.ada), before);
      QVERIFY(!t.exists("businessPlans/" + t.ada));
    }
  }

  // The plan document is the server's: not even the owner writes seats.
  void clientsWriteNoPlanAndOnlyStaffReadTheAuditLog() {
    PlanBed t;
    QCOMPARE(t.attempt(t.bed.firestore().doc("businessPlans/" + t.ada).set({{"plan", "gold"}, {"seats", 99}})),
             QStringLiteral("permission-denied"));
    // The flag on Carl's profile is what makes him staff. It is set with server rights, before his
    // client makes its first read.
    t.put("users/" + t.carl, {{"isAdmin", true}});
    t.put("adminAudit/a1", {{"adminId", t.carl}, {"action", "business_kyc_approved"}, {"targetId", t.ada}});
    auto &owner = t.bed.firestore();
    auto &staff = t.bed.client("carl").firestore();
    QCOMPARE(t.attempt(owner.doc("adminAudit/a1").get()), QStringLiteral("permission-denied"));
    QCOMPARE(t.attempt(owner.collection("adminAudit").get()), QStringLiteral("permission-denied"));
    QCOMPARE(t.attempt(staff.doc("adminAudit/a1").get()), QStringLiteral("no error"));
    QCOMPARE(t.attempt(staff.collection("adminAudit").get()), QStringLiteral("no error"));
    // Staff may read the log but not add to it, so an entry cannot be forged even with the admin
    // flag.
    QCOMPARE(t.attempt(staff.doc("adminAudit/a2").set({{"action", "forged"}})), QStringLiteral("permission-denied"));
  }
};

TALVIK_TEST(BusinessPlanRoutesTest)
#include "tst_business_plan_routes.moc"
