/*
 * Buys airtime, data and electricity and withdraws pool money through the wallet's HTTP routes,
 * then compares the replies with the stored records and the ledger. A purchase charges the wallet
 * at once and leaves the payment processing; the vendor's answer comes only when the test moves
 * the fake clock on, and either completes the payment or refunds it. Requests give amounts in
 * naira while records, balances and ledger give them in kobo, 100 to the naira. The idempotency
 * key ties a repeated request to its first run, so tests that retry keep the key and the others
 * take a new one.
 */
#include <QTest>

#include "cloud/local/api/common/bill_vendors.h"
#include "cloud/local/api/wallet_ledger.h"
#include "support/cloud_testbed.h"
#include "support/test_main.h"
#include "support/wait.h"
#include "wallet_driver.h"

using kit::test::await;
using talvik::test::CloudTestbed;
using wallettest::Driver;
namespace wallet = cloud::local::wallet;

namespace billtest {

// A reply without JSON becomes an empty map, so a test fails on its comparison and does not read a
// body that is not there.
kit::Map replyOf(const cloud::local::Response &r) { return r.json ? r.json->asMap() : kit::Map{}; }

// Ada with ₦5,000 in her wallet, on the fake clock so the vendors answer when the test says.
struct Bills {
  // Must stay first: the two members below are initialised from bed.cloud(), and members are built
  // in the order they are declared.
  CloudTestbed bed{true};
  Driver drive{bed.cloud()};
  QString ada = wallettest::newPerson(bed.cloud(), QStringLiteral("Ada"));

  Bills() {
    // Stops the whole run, because a failed QVERIFY here would only leave the constructor and let
    // the test go on with an empty wallet.
    if (drive.bankSend(drive.accountNumberOf(ada), 5000).status != 200) qFatal("funding failed");
  }
  kit::Map doc(const QString &path) {
    const auto d = bed.cloud().store().get(path, cloud::local::Caller::serverRights());
    return d ? d->data : kit::Map{};
  }
  // Sends one purchase as Ada. The default key is made anew at each call, so two calls are two
  // purchases unless the caller passes the same key. An empty key or withPin false leaves that
  // field out of the body, which is how the refusals are provoked.
  cloud::local::Response buy(const QString &itemCode, const QString &customerId, const kit::Value &naira,
                             QString key = Driver::newKey(), bool withPin = true) {
    const auto plan = wallet::billPlanOf(itemCode);
    kit::Map body{{"pinClient", "2"}};
    if (withPin) body.insert(QStringLiteral("pinToken"), drive.pinToken(ada));
    // An unknown item code still gets a real category and biller, so the request is complete and
    // only the plan is wrong.
    body.insert(QStringLiteral("category"), plan ? plan->first.category : QStringLiteral("data"));
    body.insert(QStringLiteral("billerCode"), plan ? plan->first.billerCode : QStringLiteral("DATA-MTN"));
    body.insert(QStringLiteral("itemCode"), itemCode);
    body.insert(QStringLiteral("customerId"), customerId);
    body.insert(QStringLiteral("amount"), naira);
    if (!key.isEmpty()) body.insert(QStringLiteral("idempotencyKey"), key);
    return drive.call(ada, "POST", QStringLiteral("/api/wallet/bills/purchase"), body);
  }
  void vendorsAnswer() {
    // The clock goes first: work due within those two seconds is only ready to run once the time
    // has come.
    bed.clock()->advance(2000);
    talvik::test::runQueuedWork();
  }
  // Every posting has to be matched by another, so they sum to zero over the whole ledger, and no
  // wallet may be below zero. Call it after vendorsAnswer() to cover the completion or refund as
  // well.
  void expectBooksBalance() {
    const wallet::LedgerAudit audit = wallet::auditLedger(bed.cloud().store());
    QCOMPARE(audit.postingSumKobo, 0);
    QCOMPARE(audit.imbalanceKobo, 0);
    QCOMPARE(audit.negativeWallets, 0);
  }
  // The number of ledger entries so far. Comparing it before and after shows whether a request
  // moved money, even where a balance ends up the same.
  qint64 entries() { return wallet::auditLedger(bed.cloud().store()).entries; }
};

}  // namespace billtest

using billtest::Bills;
using billtest::replyOf;

class BillRoutesTest : public QObject {
  Q_OBJECT
 private slots:
  void catalogue() {
    Bills b;
    // A known category without billers, such as gas, answers 200 with an empty list and is no
    // error.
    const QList<std::pair<QString, int>> counts{{"airtime", 4}, {"data", 4}, {"electricity", 2}, {"tv", 3}, {"gas", 0}};
    for (const auto &[category, count] : counts) {
      const auto r = b.drive.call(b.ada, "GET", QStringLiteral("/api/wallet/bills/billers?category=") + category);
      QCOMPARE(r.status, 200);
      QCOMPARE(replyOf(r).value("billers").asList().size(), count);
    }
    const auto meter = replyOf(b.drive.call(b.ada, "GET", QStringLiteral("/api/wallet/bills/items?billerCode=ELEC-IKEJA")));
    const kit::Map prepaid = meter.value("items").asList().at(0).asMap();
    QCOMPARE(prepaid.value("labelName").asString(), QString("Meter number"));
    // Zero means no fixed price: the buyer names the amount, as the electricity tests do with
    // ₦1,000 and ₦100.
    QCOMPARE(prepaid.value("amountKobo").asInt(), 0);
    QVERIFY(prepaid.value("isResolvable").asBool());
    const auto data = replyOf(b.drive.call(b.ada, "GET", QStringLiteral("/api/wallet/bills/items?billerCode=DATA-GLO")));
    // ₦1,500.50 in kobo, a price that whole naira could not hold.
    QCOMPARE(data.value("items").asList().at(2).asMap().value("amountKobo").asInt(), 150050);
    QVERIFY(!data.value("items").asList().at(2).asMap().value("isResolvable").asBool());
    QCOMPARE(b.drive.call(b.ada, "GET", QStringLiteral("/api/wallet/bills/items?billerCode=NOPE")).status, 404);
    // An empty uid calls without a signed-in person.
    QCOMPARE(b.drive.call({}, "GET", QStringLiteral("/api/wallet/bills/billers?category=tv")).status, 401);
  }

  // Status 200 covers two outcomes: a name the vendor confirmed, or an empty name with unverified
  // true, where the purchase is not ruled out but the app has no name to show.
  void customerCheck_data() {
    QTest::addColumn<QString>("itemCode");
    QTest::addColumn<QString>("customerId");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("unverified");
    // The expected name ends in the last four digits of the meter number.
    QTest::newRow("known meter") << "ELEC-EKO-PREPAID" << "45012345678" << 200 << "METER HOLDER 5678" << false;
    QTest::newRow("unknown meter") << "ELEC-EKO-PREPAID" << "00000000000" << 404 << "" << false;
    QTest::newRow("name not confirmed") << "TV-GOTV-MAX" << "4501111111" << 200 << "" << true;
    QTest::newRow("meter of the wrong length") << "ELEC-EKO-PREPAID" << "4501234" << 400 << "" << false;
    QTest::newRow("phone is not looked up") << "AIR-MTN" << "08031234567" << 200 << "" << true;
    QTest::newRow("unknown plan") << "NOPE" << "08031234567" << 404 << "" << false;
  }
  void customerCheck() {
    QFETCH(QString, itemCode);
    QFETCH(QString, customerId);
    QFETCH(int, status);
    QFETCH(QString, name);
    QFETCH(bool, unverified);
    Bills b;
    const auto r = b.drive.call(b.ada, "POST", QStringLiteral("/api/wallet/bills/validate"),
                                kit::Map{{"itemCode", itemCode}, {"customerId", customerId}});
    QCOMPARE(r.status, status);
    // For refused rows the name and unverified columns mean nothing; only a message for the person
    // is required.
    if (status != 200) {
      QVERIFY(!replyOf(r).value("message").asString().isEmpty());
      return;
    }
    QCOMPARE(replyOf(r).value("customerName").asString(), name);
    QCOMPARE(replyOf(r).value("unverified").asBool(), unverified);
  }

  void electricityIsChargedOnceAndGetsAToken() {
    Bills b;
    // Kept in a variable because the retry below has to send the very same key.
    const QString key = Driver::newKey();
    const auto bought = b.buy(QStringLiteral("ELEC-IKEJA-PREPAID"), QStringLiteral("45012345678"), 1000.0, key);
    QCOMPARE(bought.status, 200);
    QVERIFY(replyOf(bought).value("status").asBool());
    const QString id = replyOf(bought).value("paymentId").asString();
    // 500,000 - 100,000 kobo. The money is gone while the payment is still processing, before the
    // vendor has answered.
    QCOMPARE(b.drive.balanceOf(b.ada), 400000);
    kit::Map record = b.doc(QStringLiteral("billPayments/") + id);
    QCOMPARE(record.value("uid").asString(), b.ada);
    QCOMPARE(record.value("status").asString(), QString("processing"));
    QCOMPARE(record.value("amountKobo").asInt(), 100000);
    QCOMPARE(record.value("billerName").asString(), QString("Ikeja Electric"));
    QVERIFY(record.value("createdAt").asString().endsWith(u'Z'));
    QVERIFY(!record.contains("rechargeToken"));

    // The retry of a request whose reply was lost: the same payment, no second charge, no PIN needed.
    const auto again = b.buy(QStringLiteral("ELEC-IKEJA-PREPAID"), QStringLiteral("45012345678"), 1000.0, key, false);
    QCOMPARE(again.status, 200);
    QCOMPARE(replyOf(again).value("paymentId").asString(), id);
    QCOMPARE(b.drive.balanceOf(b.ada), 400000);

    b.vendorsAnswer();
    record = b.doc(QStringLiteral("billPayments/") + id);
    QCOMPARE(record.value("status").asString(), QString("completed"));
    QVERIFY(!record.value("completedAt").asString().isEmpty());
    // The token is made by the vendor's answer, so its digits are not known in advance and only
    // its form is checked: exactly 20 digits.
    QVERIFY(QRegularExpression(QStringLiteral("^[0-9]{20}$")).match(record.value("rechargeToken").asString()).hasMatch());
    // The wallet's history row is a separate document, found through the payment's transactionId.
    // It must carry the same token and status, since the two are read independently.
    const kit::Map row = b.doc(QStringLiteral("walletTransactions/") + record.value("transactionId").asString());
    QCOMPARE(row.value("status").asString(), QString("completed"));
    QCOMPARE(row.value("rechargeToken"), record.value("rechargeToken"));
    QCOMPARE(row.value("balanceAfterKobo").asInt(), 400000);
    b.expectBooksBalance();
  }

  void aFailedVendorIsRefunded() {
    Bills b;
    // A well-formed number that the vendor turns down, so the purchase itself is accepted and the
    // failure comes later. The half naira checks that kobo survive: 2500.5 becomes 250,050.
    const auto bought = b.buy(QStringLiteral("AIR-GLO"), QStringLiteral("09099999999"), 2500.5);
    QCOMPARE(bought.status, 200);
    QCOMPARE(b.drive.balanceOf(b.ada), 500000 - 250050);
    // Taken after the charge, so the one entry added below is the refund. The charge stays in the
    // ledger and is not erased.
    const qint64 before = b.entries();
    b.vendorsAnswer();
    const kit::Map record = b.doc(QStringLiteral("billPayments/") + replyOf(bought).value("paymentId").asString());
    QCOMPARE(record.value("status").asString(), QString("failed"));
    QVERIFY(!record.value("refundReference").asString().isEmpty());
    QCOMPARE(b.drive.balanceOf(b.ada), 500000);
    QCOMPARE(b.entries(), before + 1);
    // The two records end in different words: the payment is failed, its wallet row refunded.
    QCOMPARE(b.doc(QStringLiteral("walletTransactions/") + record.value("transactionId").asString()).value("status").asString(),
             QString("refunded"));
    b.expectBooksBalance();
  }

  void fixedPlansCostTheirExactPrice() {
    Bills b;
    // ₦1,500.50: the rounded ₦1,501 was not the price shown and is refused; the exact price is taken.
    const auto rounded = b.buy(QStringLiteral("DATA-MTN-10GB"), QStringLiteral("08031234567"), 1501);
    QCOMPARE(rounded.status, 400);
    QCOMPARE(replyOf(rounded).value("code").asString(), QString("PRICE_MISMATCH"));
    QCOMPARE(b.buy(QStringLiteral("DATA-MTN-10GB"), QStringLiteral("08031234567"), 1500.5).status, 200);
    // Only the second request was charged; the refused one took nothing.
    QCOMPARE(b.drive.balanceOf(b.ada), 500000 - 150050);
  }

  // Each row breaks one condition of an otherwise good purchase. An empty code means the reply's
  // code is not checked for that row.
  void refusals_data() {
    QTest::addColumn<QString>("itemCode");
    QTest::addColumn<QString>("customerId");
    QTest::addColumn<double>("naira");
    QTest::addColumn<bool>("withPin");
    QTest::addColumn<bool>("withKey");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("code");
    // 500,001 kobo against a balance of 500,000: a single kobo too much is refused.
    QTest::newRow("above the balance") << "ELEC-EKO-PREPAID" << "45012345678" << 5000.01 << true << true << 402 << "INSUFFICIENT_BALANCE";
    QTest::newRow("no PIN") << "ELEC-EKO-PREPAID" << "45012345678" << 100.0 << false << true << 403 << "PIN_REQUIRED";
    QTest::newRow("no key") << "ELEC-EKO-PREPAID" << "45012345678" << 100.0 << true << false << 400 << "";
    QTest::newRow("unknown meter") << "ELEC-EKO-PREPAID" << "00000000000" << 100.0 << true << true << 404 << "CUSTOMER_NOT_FOUND";
    QTest::newRow("below the least") << "AIR-MTN" << "08031234567" << 9.99 << true << true << 400 << "INVALID_AMOUNT";
    QTest::newRow("not a phone") << "AIR-MTN" << "0803123" << 100.0 << true << true << 400 << "";
    // Buying an unknown plan gives 400, while the customer check above answers 404 for the same
    // code.
    QTest::newRow("unknown plan") << "NOPE" << "08031234567" << 100.0 << true << true << 400 << "";
  }
  void refusals() {
    QFETCH(QString, itemCode);
    QFETCH(QString, customerId);
    QFETCH(double, naira);
    QFETCH(bool, withPin);
    QFETCH(bool, withKey);
    QFETCH(int, status);
    QFETCH(QString, code);
    Bills b;
    // Read after the wallet was funded, so that entry is already included and a refusal must leave
    // the number as it is.
    const qint64 before = b.entries();
    const auto r = b.buy(itemCode, customerId, naira, withKey ? Driver::newKey() : QString(), withPin);
    QCOMPARE(r.status, status);
    QVERIFY(!replyOf(r).value("message").asString().isEmpty());
    if (!code.isEmpty()) QCOMPARE(replyOf(r).value("code").asString(), code);
    QCOMPARE(b.entries(), before);
    QCOMPARE(b.drive.balanceOf(b.ada), 500000);
  }
};

class PoolWithdrawalRouteTest : public QObject {
  Q_OBJECT
 private slots:
  void staffSendPoolMoneyOnce() {
    Bills b;
    // ₦20,000 of the assistant pool, put there by a balanced entry.
    cloud::local::runServerTransaction(b.bed.cloud().store(), [](cloud::local::ServerTransaction &tx) {
      // The two amounts cancel out, which the audit at the end of the test depends on. 2,000,000
      // kobo is ₦20,000.
      cloud::local::wallet::Ledger(tx).post(QStringLiteral("test"), QStringLiteral("TST-1"),
                                            {{wallet::systemAccount(QStringLiteral("card_clearing")), -2000000},
                                             {wallet::systemAccount(QStringLiteral("kesu_pool")), 2000000}});
    });
    // Asks as Ada each time, so whether she is staff depends only on her user document at that
    // moment. An empty key is left out of the body.
    auto ask = [&](const kit::Value &naira, const QString &key) {
      kit::Map body{{"accountId", "kesuPool"}, {"amount", naira}, {"accountNumber", "0123456789"}, {"bankCode", "058"}};
      if (!key.isEmpty()) body.insert(QStringLiteral("idempotencyKey"), key);
      return b.drive.call(b.ada, "POST", QStringLiteral("/api/admin/pool/withdraw/request"), body);
    };
    auto pool = [&] { return b.doc(QStringLiteral("ledgerAccounts/kesu_pool")).value("balanceKobo").asInt(); };
    const QString key = Driver::newKey();
    // The same key is used again below and then succeeds, so a refusal for lack of rights must not
    // use it up.
    QCOMPARE(ask(5000, key).status, 403);  // not staff

    cloud::local::runServerTransaction(b.bed.cloud().store(), [&](cloud::local::ServerTransaction &tx) {
      // Merged, so the rest of Ada's user document stays.
      tx.set(QStringLiteral("users/") + b.ada, kit::Map{{"isAdmin", true}}, true);
    });
    // Two separate refusals for someone who is now staff: first no key, then an amount below the
    // least allowed.
    QCOMPARE(ask(5000, {}).status, 400);
    QCOMPARE(ask(99, Driver::newKey()).status, 400);
    const auto sent = ask(5000, key);
    QCOMPARE(sent.status, 200);
    // 2,000,000 - 500,000 kobo.
    QCOMPARE(pool(), 1500000);
    // The repeat gets the first withdrawal's reference back, and the pool stays where it was.
    QCOMPARE(replyOf(ask(5000, key)).value("reference"), replyOf(sent).value("reference"));
    QCOMPARE(pool(), 1500000);
    // 1,500,001 kobo, one more than the pool still holds. The message has to name the amount left,
    // not the amount asked for.
    const auto tooMuch = ask(15000.01, Driver::newKey());
    QCOMPARE(tooMuch.status, 402);
    QVERIFY(replyOf(tooMuch).value("message").asString().contains(QStringLiteral("₦15,000.00")));
    QCOMPARE(pool(), 1500000);
    // The money came from the pool alone; the wallet of the person who asked is not touched.
    QCOMPARE(b.drive.balanceOf(b.ada), 500000);
    b.expectBooksBalance();
  }
};

TALVIK_TEST(BillRoutesTest)
TALVIK_TEST(PoolWithdrawalRouteTest)
#include "tst_bill_routes.moc"
