// Staff decide held withdrawals and bills, and read the deposits, through the admin routes as the
// console calls them; the simulators' switches fill the review queue.
#include <QTest>

#include "cloud/local/api/common/deposit_totals.h"
#include "cloud/local/api/common/bill_vendors.h"
#include "cloud/local/api/wallet_ledger.h"
#include "kit/clock.h"
#include "support/cloud_testbed.h"
#include "support/test_main.h"
#include "support/wait.h"
#include "wallet_driver.h"

using talvik::test::CloudTestbed;
using wallettest::Driver;
namespace wallet = cloud::local::wallet;

namespace review_route_tests {

// A reply without JSON becomes an empty map, so a test reading a field from it fails at its own
// comparison instead of dereferencing nothing.
kit::Map bodyOfReply(const cloud::local::Response &r) { return r.json ? r.json->asMap() : kit::Map{}; }

// Ada with ₦5,000 from the local bank, Carol on the staff, Bola not; on the fake clock.
struct Desk {
  // Declaration order matters here: members are initialised top to bottom, and the driver and the
  // three people all need the cloud that the bed owns.
  CloudTestbed bed{true};
  Driver drive{bed.cloud()};
  QString ada = wallettest::newPerson(bed.cloud(), QStringLiteral("Ada"));
  QString carol = wallettest::newPerson(bed.cloud(), QStringLiteral("Carol"));
  QString bola = wallettest::newPerson(bed.cloud(), QStringLiteral("Bola"));

  // Both user writes merge, so fields already on a person's document stay. Setup failures end the
  // run with qFatal, because every amount the tests expect starts from Ada's ₦5,000, which is
  // 500000 kobo in the ledger.
  Desk() {
    kit::test::await(bed.admin().doc(QStringLiteral("users/") + carol).set(kit::Map{{"isAdmin", true}}, cloud::SetOptions::mergeAll()));
    kit::test::await(bed.admin().doc(QStringLiteral("users/") + ada).set(kit::Map{{"displayName", "Ada"}, {"email", "ada@example.com"}}, cloud::SetOptions::mergeAll()));
    if (drive.bankSend(drive.accountNumberOf(ada), 5000).status != 200) qFatal("funding failed");
  }
  // Reads the store directly with server rights, so a test sees what was written whatever the
  // routes choose to show. A missing document reads as an empty map.
  kit::Map doc(const QString &path) {
    const auto d = bed.cloud().store().get(path, cloud::local::Caller::serverRights());
    return d ? d->data : kit::Map{};
  }
  // Sets how a simulated rail treats what comes next. The tests call it before making the
  // withdrawal or bill it is meant for; without it the payout rail simply pays.
  void tell(const QString &rail, const QString &next) {
    const auto told = drive.call({}, "POST", QStringLiteral("/rails/%1/switch").arg(rail), kit::Map{{"next", next}});
    if (told.status != 200) qFatal("switch refused");
  }
  // The clock is fake, so delayed work comes due only when time is moved forward by hand. Advance
  // first, then run the queue; in the other order the rail's answer would still be waiting when
  // the test looks at the status.
  void settleAll() {
    bed.clock()->advance(3500);
    talvik::test::runQueuedWork();
  }
  // A withdrawal of ₦1,000 to an ordinary bank account; its id.
  QString withdraw() {
    // Each call takes a fresh PIN token and a fresh idempotency key, so two withdrawals in one
    // test would be two separate requests, not a replay of the first.
    const kit::Map body{{"pinClient", "2"}, {"pinToken", drive.pinToken(ada)}, {"amount", 1000},
                        {"bankCode", "058"}, {"accountNumber", "0123456789"}, {"accountName", "ADA OBI"},
                        {"idempotencyKey", Driver::newKey()}};
    return bodyOfReply(drive.call(ada, "POST", QStringLiteral("/api/wallet/withdraw/request"), body))
        .value("withdrawalId").asString();
  }
  QString buyBill() {
    // The amount has half a naira on purpose: ₦1,500.50 must arrive as exactly 150050 kobo, which
    // the queue and balance checks compare against.
    const kit::Map body{{"pinClient", "2"},          {"pinToken", drive.pinToken(ada)}, {"category", "data"},
                        {"billerCode", "DATA-MTN"},  {"itemCode", "DATA-MTN-10GB"},    {"customerId", "08031234567"},
                        {"amount", 1500.5},          {"idempotencyKey", Driver::newKey()}};
    return bodyOfReply(drive.call(ada, "POST", QStringLiteral("/api/wallet/bills/purchase"), body)).value("paymentId").asString();
  }
  // Withdrawals and bills take the same decision body, so the path alone picks which is decided.
  // The whole response is returned because many callers want the refusal status.
  cloud::local::Response resolve(const QString &who, const QString &path, const QString &outcome, const QString &note) {
    return drive.call(who, "POST", path, kit::Map{{"outcome", outcome}, {"note", note}});
  }
  // A failed QCOMPARE returns only from this helper, not from the test that called it. The tests
  // therefore call it as their last step, where nothing further depends on it.
  void expectBooksBalance() {
    const wallet::LedgerAudit audit = wallet::auditLedger(bed.cloud().store());
    QCOMPARE(audit.postingSumKobo, 0);
    QCOMPARE(audit.imbalanceKobo, 0);
    QCOMPARE(audit.negativeWallets, 0);
  }
  // Finds the staff audit rows by the id of the withdrawal or bill decided. Callers check the
  // count as well as the content, since a second row would mean a decision was recorded twice.
  QList<kit::Map> auditOf(const QString &targetId) {
    cloud::local::QuerySpec spec;
    spec.collectionPath = QStringLiteral("adminAudit");
    spec.filters.push_back(cloud::Filter::where("targetId", cloud::FilterOp::Equal, targetId));
    QList<kit::Map> out;
    for (const auto &d : bed.cloud().store().query(spec, cloud::local::Caller::serverRights())) out << d.data;
    return out;
  }
};

}  // namespace review_route_tests

using review_route_tests::Desk;
using review_route_tests::bodyOfReply;

// Every test builds its own Desk, so switches, balances and clock changes in one do not reach
// another, and the tests can run in any order.
class WalletReviewRoutesTest : public QObject {
  Q_OBJECT
 private slots:
  void everyRouteRefusesPeopleWhoAreNotStaff() {
    Desk d;
    // A withdrawal that is really held gives the last route something a staff member could decide,
    // so its refusal can come only from who is asking.
    d.tell(QStringLiteral("payouts"), QStringLiteral("uncertain"));
    const QString id = d.withdraw();
    d.settleAll();
    for (const auto &[method, path] : QList<std::pair<QByteArray, QString>>{
             {"GET", QStringLiteral("/api/admin/funding/deposits?days=30")},
             {"GET", QStringLiteral("/api/admin/bills/review")},
             {"POST", QStringLiteral("/api/admin/bills/x1/resolve")},
             {"POST", QStringLiteral("/api/admin/wallet/withdrawals/") + id + QStringLiteral("/resolve")}}) {
      // The outcome and note are acceptable ones, so a 403 cannot be mistaken for a complaint
      // about the body. No bill x1 was bought either: getting 403 and not 404 shows the staff
      // check comes before the lookup.
      const auto refused = d.drive.call(d.bola, method, path, kit::Map{{"outcome", "refund"}, {"note", "Checked it"}});
      QCOMPARE(refused.status, 403);
      // The status alone is not enough: the refused reply must not carry the fields in which the
      // bill queue and the deposit report return their content.
      QVERIFY2(!bodyOfReply(refused).contains("data") && !bodyOfReply(refused).contains("totals"), qPrintable(path));
    }
    QCOMPARE(d.doc(QStringLiteral("walletWithdrawals/") + id).value("status").asString(), QString("under_review"));
  }

  // One row per decision. Both release the held money, but only a confirmed payout takes it from
  // the balance.
  void anUncertainWithdrawalIsDecidedOnce_data() {
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("moneyLeaves");
    QTest::newRow("refund") << "refund" << "refunded" << false;
    QTest::newRow("confirmed paid") << "confirmed_paid" << "completed" << true;
  }
  void anUncertainWithdrawalIsDecidedOnce() {
    QFETCH(QString, outcome);
    QFETCH(QString, status);
    QFETCH(bool, moneyLeaves);
    Desk d;
    d.tell(QStringLiteral("payouts"), QStringLiteral("uncertain"));
    const QString id = d.withdraw();
    const qint64 charge = d.doc(QStringLiteral("walletWithdrawals/") + id).value("totalChargeKobo").asInt();
    QVERIFY(charge > 100000);  // the amount and its fee
    d.settleAll();
    const kit::Map held = d.doc(QStringLiteral("walletWithdrawals/") + id);
    QCOMPARE(held.value("status").asString(), QString("under_review"));
    QVERIFY(held.value("needsManualReview").asBool());
    QVERIFY(!held.value("manualReviewReason").asString().isEmpty());
    // A withdrawal under review is held, not yet deducted: the balance still shows the full 500000
    // while the charge, fee included, counts as held. The decision then either drops the hold or
    // turns it into a deduction.
    QCOMPARE(d.drive.heldOf(d.ada), charge);
    QCOMPARE(d.drive.balanceOf(d.ada), 500000);

    const QString path = QStringLiteral("/api/admin/wallet/withdrawals/") + id + QStringLiteral("/resolve");
    // The note is a single space, so text that is blank but not empty must also be refused.
    QCOMPARE(d.resolve(d.carol, path, outcome, QStringLiteral(" ")).status, 400);  // a reason is required
    QCOMPARE(d.resolve(d.carol, path, QStringLiteral("maybe"), QStringLiteral("Checked with the bank")).status, 400);
    // Neither bad request may touch the hold, or the valid decision below would start from changed
    // books.
    QCOMPARE(d.drive.heldOf(d.ada), charge);

    const auto decided = d.resolve(d.carol, path, outcome, QStringLiteral("Checked with the bank"));
    QCOMPARE(decided.status, 200);
    const kit::Map after = d.doc(QStringLiteral("walletWithdrawals/") + id);
    QCOMPARE(after.value("status").asString(), status);
    QVERIFY(!after.value("needsManualReview").asBool());
    QCOMPARE(after.value("resolvedBy").asString(), d.carol);
    QCOMPARE(d.drive.heldOf(d.ada), 0);
    QCOMPARE(d.drive.balanceOf(d.ada), moneyLeaves ? 500000 - charge : 500000);
    // Ada's transaction row must follow the withdrawal to the same final status, otherwise her
    // history would disagree with the decision.
    const kit::Map row = d.doc(QStringLiteral("walletTransactions/") + after.value("transactionId").asString());
    QCOMPARE(row.value("status").asString(), status);
    const QList<kit::Map> audit = d.auditOf(id);
    QCOMPARE(audit.size(), 1);
    QCOMPARE(audit.first().value("adminId").asString(), d.carol);
    QCOMPARE(audit.first().value("summary").asString(), QString("Checked with the bank"));
    QVERIFY(audit.first().value("createdAt").asString().endsWith(u'Z'));
    // The audit row and the withdrawal carry the same UTC time, so the two records of one decision
    // can be matched.
    QCOMPARE(audit.first().value("createdAt").asString(), after.value("resolvedAt").asString());

    // Another console's decision, or a retry, changes nothing.
    for (const QString &again : {QStringLiteral("refund"), QStringLiteral("confirmed_paid")}) {
      // Whichever outcome was chosen first, the loop tries both the same one and its opposite.
      // Neither may move money: a refund after a confirmed payout would give back what had already
      // left.
      const auto second = d.resolve(d.carol, path, again, QStringLiteral("Second look"));
      QCOMPARE(second.status, 409);
      QCOMPARE(bodyOfReply(second).value("code").asString(), QString("ALREADY_RESOLVED"));
    }
    QCOMPARE(d.drive.balanceOf(d.ada), moneyLeaves ? 500000 - charge : 500000);
    QCOMPARE(d.drive.heldOf(d.ada), 0);
    // Refused attempts leave no audit row, so the count stays at one.
    QCOMPARE(d.auditOf(id).size(), 1);
    d.expectBooksBalance();
  }

  void aWithdrawalTheProviderStillReportsUnderWayIsNotRefunded() {
    Desk d;
    d.tell(QStringLiteral("payouts"), QStringLiteral("uncertain"));
    const QString id = d.withdraw();
    d.settleAll();
    // The provider's answer is written straight into the document to stage a payout still in
    // progress. The lower case and the surrounding spaces check that the status is recognised
    // however it was stored; the refusal names it in capitals.
    kit::test::await(d.bed.admin().doc(QStringLiteral("walletWithdrawals/") + id)
                         .set(kit::Map{{"provider", "flutterwave"}, {"providerStatus", " pending "}}, cloud::SetOptions::mergeAll()));
    const QString path = QStringLiteral("/api/admin/wallet/withdrawals/") + id + QStringLiteral("/resolve");
    const auto refused = d.resolve(d.carol, path, QStringLiteral("refund"), QStringLiteral("Customer asked"));
    QCOMPARE(refused.status, 409);
    QVERIFY(bodyOfReply(refused).value("message").asString().contains("PENDING"));
    QCOMPARE(d.doc(QStringLiteral("walletWithdrawals/") + id).value("status").asString(), QString("under_review"));
    // Only the refund is blocked by a pending status, since the payout could still land and Ada
    // would have the money twice. Confirming it as paid returns nothing to her, so it goes
    // through.
    QCOMPARE(d.resolve(d.carol, path, QStringLiteral("confirmed_paid"), QStringLiteral("It went out")).status, 200);
  }

  void aWithdrawalNobodyHeldCannotBeDecided() {
    Desk d;
    // No switch is set, so the payout succeeds and never reaches review. A known withdrawal in the
    // wrong state answers 409, while an unknown id answers 404.
    const QString id = d.withdraw();
    d.settleAll();  // paid out
    const auto refused = d.resolve(d.carol, QStringLiteral("/api/admin/wallet/withdrawals/") + id + QStringLiteral("/resolve"),
                                   QStringLiteral("refund"), QStringLiteral("Customer asked"));
    QCOMPARE(refused.status, 409);
    QCOMPARE(d.resolve(d.carol, QStringLiteral("/api/admin/wallet/withdrawals/nope/resolve"), QStringLiteral("refund"),
                       QStringLiteral("Customer asked")).status, 404);
    d.expectBooksBalance();
  }

  void heldBillsQueueAndTheirRefund() {
    Desk d;
    d.tell(QStringLiteral("bills"), QStringLiteral("lost"));
    const QString id = d.buyBill();
    QVERIFY(!id.isEmpty());
    d.settleAll();
    // Unlike a held withdrawal, a held bill has already left the balance: 500000 - 150050 = 349950
    // kobo. Its refund is therefore a credit, not the release of a hold.
    QCOMPARE(d.drive.balanceOf(d.ada), 500000 - 150050);
    const auto queue = d.drive.call(d.carol, "GET", QStringLiteral("/api/admin/bills/review"));
    QCOMPARE(queue.status, 200);
    const kit::Map data = bodyOfReply(queue).value("data").asMap();
    // The queue's held sum covers the bills in it; with one bill it equals that bill's charge.
    QCOMPARE(data.value("heldKobo").asInt(), 150050);
    const kit::List items = data.value("items").asList();
    QCOMPARE(items.size(), 1);
    const kit::Map bill = items.front().asMap();
    QCOMPARE(bill.value("id").asString(), id);
    QCOMPARE(bill.value("ownerName").asString(), QString("Ada"));
    QCOMPARE(bill.value("totalChargeKobo").asInt(), 150050);
    QVERIFY(bill.value("providerMessage").asString().toLower().contains("no record"));

    const QString path = QStringLiteral("/api/admin/bills/") + id + QStringLiteral("/resolve");
    QCOMPARE(d.resolve(d.carol, path, QStringLiteral("refund"), QStringLiteral("Vendor has no record")).status, 200);
    // The refund brings 349950 back to 500000. Were the second request accepted too, the balance
    // would be 650050, which the repeated check below would catch.
    QCOMPARE(d.drive.balanceOf(d.ada), 500000);
    QCOMPARE(d.resolve(d.carol, path, QStringLiteral("refund"), QStringLiteral("Vendor has no record")).status, 409);
    QCOMPARE(d.drive.balanceOf(d.ada), 500000);
    QCOMPARE(d.doc(QStringLiteral("billPayments/") + id).value("status").asString(), QString("refunded"));
    QCOMPARE(d.auditOf(id).size(), 1);
    // A decided bill leaves the queue, and its amount leaves the held sum with it.
    const kit::Map empty = bodyOfReply(d.drive.call(d.carol, "GET", QStringLiteral("/api/admin/bills/review"))).value("data").asMap();
    QCOMPARE(empty.value("items").asList().size(), 0);
    QCOMPARE(empty.value("heldKobo").asInt(), 0);
    d.expectBooksBalance();
  }

  void depositsAreTheLedgersFundings() {
    Desk d;  // ₦5,000 by transfer to Ada's own account number
    // A one-off funding account, and a funding row of last month.
    const auto started = d.drive.call(d.ada, "POST", QStringLiteral("/api/wallet/fund/transfer/start"), kit::Map{{"amount", 250}});
    const kit::Map funding = bodyOfReply(started).value("data").asMap();
    QCOMPARE(d.drive.bankSend(funding.value("accountNumber").asString(), 250).status, 200);
    // Forty days back lies outside the one-day window and inside the default one, so this row
    // shows up in just one of the two reports.
    const QString old = kit::Clock::nowUtc().addDays(-40).toString(Qt::ISODateWithMs);
    kit::test::await(d.bed.admin().doc(QStringLiteral("walletTransactions/old1")).set(kit::Map{
        {"uid", d.ada}, {"type", "funding"}, {"direction", "credit"}, {"status", "completed"}, {"amountKobo", 7000},
        {"channel", "card"}, {"provider", "seerbit"}, {"createdAt", old}}));
    // A funding still pending is not money received: its 9000 kobo must stay out of the totals
    // although its date is inside the window.
    kit::test::await(d.bed.admin().doc(QStringLiteral("walletTransactions/open1")).set(kit::Map{
        {"uid", d.ada}, {"type", "funding"}, {"direction", "credit"}, {"status", "pending"}, {"amountKobo", 9000},
        {"channel", "card"}, {"createdAt", kit::Clock::nowUtc().toString(Qt::ISODateWithMs)}}));

    const kit::Map day = bodyOfReply(d.drive.call(d.carol, "GET", QStringLiteral("/api/admin/funding/deposits?days=1")));
    QCOMPARE(day.value("windowDays").asInt(), 1);
    const kit::Map totals = day.value("totals").asMap();
    QCOMPARE(totals.value("total").asInt(), 500000 + 25000);
    QCOMPARE(totals.value("count").asInt(), 2);
    // The same 525000 is split twice, by channel and by processor, and each split adds up to the
    // total: 500000 + 25000. The one-off account's deposit lands in the catch-all entry of both.
    QCOMPARE(totals.value("virtual_account").asInt(), 500000);
    QCOMPARE(totals.value("checkout_other").asInt(), 25000);
    QCOMPARE(totals.value("flutterwave").asInt(), 500000);
    QCOMPARE(totals.value("unknown_processor").asInt(), 25000);
    QCOMPARE(day.value("recordsSkipped").asInt(), 1);
    QCOMPARE(day.value("daily").asList().size(), 1);
    QCOMPARE(day.value("daily").asList().front().asMap().value("total").asInt(), 525000);

    // Without a days parameter the window is 90 days, so the older card funding joins in: 525000 +
    // 7000 = 532000. There are two daily entries because days without deposits get none.
    const kit::Map quarter = bodyOfReply(d.drive.call(d.carol, "GET", QStringLiteral("/api/admin/funding/deposits")));
    QCOMPARE(quarter.value("windowDays").asInt(), 90);
    QCOMPARE(quarter.value("totals").asMap().value("total").asInt(), 525000 + 7000);
    QCOMPARE(quarter.value("totals").asMap().value("seerbit").asInt(), 7000);
    QCOMPARE(quarter.value("daily").asList().size(), 2);
    // Newest day first. The periods are ISO dates, so comparing them as text compares them in
    // time.
    QVERIFY(quarter.value("daily").asList().front().asMap().value("period").asString() >
            quarter.value("daily").asList().back().asMap().value("period").asString());

    // The numbers lie just outside the accepted range on either side, and the word is no number at
    // all. Each must be refused, not replaced by the default.
    for (const char *bad : {"0", "367", "ninety"})
      QCOMPARE(d.drive.call(d.carol, "GET", QStringLiteral("/api/admin/funding/deposits?days=") + QLatin1String(bad)).status, 400);
  }

  // The day totals kept beside the ledger answer as the ledger's rows do: fundings by card through two
  // providers, by transfer to an account number and to a one-off account, over several West Africa days,
  // two of them a minute either side of a West Africa midnight (23:00 UTC). The rows from before the
  // totals were kept are added once, however often the rebuild runs.
  void keptDepositTotalsAreTheLedgers() {
    namespace deposits = cloud::local::admin_deposits;
    Desk d;  // ₦5,000 by transfer, before the totals are kept
    cloud::local::Store &store = d.bed.cloud().store();
    const QDateTime start = d.bed.clock()->now();
    kit::test::await(d.bed.admin().doc(QStringLiteral("walletTransactions/old1")).set(kit::Map{
        {"uid", d.ada}, {"type", "funding"}, {"direction", "credit"}, {"status", "completed"}, {"amountKobo", 7000},
        {"channel", "card"}, {"provider", "seerbit"}, {"createdAt", start.addDays(-40).toString(Qt::ISODateWithMs)}}));
    // Compared before any rebuild, so the answer must be right even when no day totals have been
    // kept yet. Wrapping both maps in a Value compares the whole report, daily list included.
    QCOMPARE(kit::Value(deposits::depositTotals(store, 90, start)), kit::Value(deposits::depositTotalsFromLedger(store, 90, start)));
    QVERIFY(deposits::rebuildDepositDays(store));
    QVERIFY(deposits::rebuildDepositDays(store));

    // Started now, paid later (the pages of the rails ask for no sign-in).
    const QString number = d.drive.accountNumberOf(d.ada);
    // Starts a card funding through the given provider and returns its reference; no money moves
    // until the checkout's pay route is called with it. The provider is a shared setting, so it
    // has to be written before each start.
    const auto startCard = [&](const char *provider, double naira) {
      kit::test::await(d.bed.admin().doc(QStringLiteral("walletSettings/rails")).set(kit::Map{{"cardProvider", provider}}, cloud::SetOptions::mergeAll()));
      const auto started = d.drive.call(d.ada, "POST", QStringLiteral("/api/wallet/fund/initialize"),
                                        kit::Map{{"email", "ada@example.com"}, {"amount", naira}});
      return bodyOfReply(started).value("data")["reference"].asString();
    };
    const kit::Map oneOff = bodyOfReply(d.drive.call(d.ada, "POST", QStringLiteral("/api/wallet/fund/transfer/start"), kit::Map{{"amount", 250}}))
                                .value("data").asMap();
    QCOMPARE(d.drive.bankSend(oneOff.value("accountNumber").asString(), 250).status, 200);
    // West Africa is one hour ahead of UTC, so adding an hour before taking the date gives the
    // local day. At 23:30 UTC on the 4th it is already the 5th there, and tomorrow is the 6th; the
    // plain UTC date would give the 5th, the day of the first deposits.
    const QDate tomorrow = start.addSecs(3600).date().addDays(1);
    // Building this list starts all four cards at the present clock time, before the loop moves
    // it. In West Africa time the payments fall at 23:59:30 tomorrow, at 00:00:30 the day after,
    // and at 13:00 two days later.
    const QList<std::pair<QDateTime, QStringList>> when{
        {QDateTime(tomorrow, QTime(22, 59, 30), Qt::UTC), {startCard("paystack", 100), startCard("seerbit", 200)}},
        {QDateTime(tomorrow, QTime(23, 0, 30), Qt::UTC), {startCard("seerbit", 350)}},
        {QDateTime(tomorrow.addDays(3), QTime(12, 0), Qt::UTC), {startCard("paystack", 400)}}};
    qint64 beforeMidnight = 0;
    for (const auto &[at, cards] : when) {
      d.bed.clock()->setNow(at);
      QCOMPARE(d.drive.bankSend(number, 1000).status, 200);
      for (const QString &reference : cards)
        QCOMPARE(d.drive.call({}, "POST", QStringLiteral("/rails/checkout/%1/pay").arg(reference), kit::Map{{"card", wallet::cardSucceeds}}).status,
                 200);
      // Taken while the clock stands just before midnight, when a one-day window covers that day
      // alone. After the next step the same call would describe a later day.
      if (at.time() == QTime(22, 59, 30)) beforeMidnight = deposits::depositTotalsFromLedger(store, 1, at).value("totals").asMap().value("total").asInt();
    }
    QCOMPARE(beforeMidnight, 100000 + 10000 + 20000);
    const QDateTime now = d.bed.clock()->now();
    // The windows run from the last day alone to over a year. Five days just reach back to the
    // first deposits, and from 90 on the forty-day-old row counts too. The check for a non-empty
    // list matters because two empty reports would also be equal.
    for (const int days : {1, 5, 7, 90, 366}) {
      const kit::Map kept = deposits::depositTotals(store, days, now);
      QCOMPARE(kit::Value(kept), kit::Value(deposits::depositTotalsFromLedger(store, days, now)));
      QVERIFY(!kept.value("daily").asList().empty());
    }
    const kit::List daily = deposits::depositTotals(store, 5, now).value("daily").asList();
    // Five days back from the last payment hold four days with deposits; the day before the last
    // had none and is left out. Newest first, index 1 is the day begun 30 seconds after midnight
    // and index 2 the day that ended 30 seconds before it.
    QCOMPARE(daily.size(), 4);
    QCOMPARE(daily.at(1).asMap().value("period").asString(), tomorrow.addDays(1).toString(Qt::ISODate));
    QCOMPARE(daily.at(1).asMap().value("total").asInt(), 100000 + 35000);
    QCOMPARE(daily.at(2).asMap().value("period").asString(), tomorrow.toString(Qt::ISODate));
    QCOMPARE(daily.at(2).asMap().value("total").asInt(), beforeMidnight);
    // Counted once, and as the route answers it.
    QVERIFY(deposits::rebuildDepositDays(store));
    Driver later{d.bed.cloud()};
    // The clock has not moved since now was read, so the route and the direct ledger count cover
    // the same 90 days and the entire reply can be compared.
    QCOMPARE(kit::Value(bodyOfReply(later.call(d.carol, "GET", QStringLiteral("/api/admin/funding/deposits?days=90")))),
             kit::Value(deposits::depositTotalsFromLedger(store, 90, now)));
  }
};

// The Q_OBJECT class is defined in a source file, so its generated moc code has to be included
// after it; without that the test would not link.
TALVIK_TEST(WalletReviewRoutesTest)
#include "tst_wallet_review_routes.moc"
