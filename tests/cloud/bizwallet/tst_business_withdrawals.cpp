/*
 * Runs business wallet withdrawals through the HTTP API of an in-process backend and checks what
 * they do to the wallet, the withdrawal records and the ledger. A shop is seeded and funded, a
 * request places a hold, and a separate settle step then pays the hold out or gives it back. The
 * tests look at the state between those two steps, so a request must come before its settlement.
 * Amounts go into requests in naira but are stored and compared in kobo, 100 to the naira.
 */
#include <QTest>

#include "../business/team_bed.h"
#include "cloud/local/api/common/business_wallet.h"
#include "cloud/local/api/wallet_ledger.h"
#include "cloud/local/api/common/wallet_rails.h"
#include "kit/clock.h"
#include "support/test_main.h"

using teamtest::Caller;
using teamtest::TeamBed;

namespace business_withdrawal_tests {

namespace wallet = cloud::local::wallet;

// Ada's business wallet holds what ₦`fundNaira` paid in left after the merchant fee. Bola manages and
// may withdraw within ₦20,000 a day; Dayo manages without that right; Carl is staff.
struct WithdrawShop : TeamBed {
  const QString bank = QStringLiteral("058");
  const QString account = QStringLiteral("0123456789");
  // This must be the name the bank lookup gives for the account above, or a request is refused
  // with ACCOUNT_NAME_CHANGED.
  const QString holder = QStringLiteral("ACCOUNT HOLDER 6789");

  // Order matters here: the roster and the owner's consent are stored first, then the wallet's
  // account number is fetched, and only then is money sent to it.
  explicit WithdrawShop(qint64 fundNaira = 100000) {
    put("businessProfiles/" + ada, {{"businessName", "Ada Foods"}, {"status", "verified"}});
    put("businessMembers/" + ada + "/roster/" + bola,
        {{"uid", bola}, {"role", "manager"}, {"status", "active"}, {"canWithdraw", true}, {"dailyLimitKobo", qint64(2000000)}});
    put("businessMembers/" + ada + "/roster/" + dayo, {{"uid", dayo}, {"role", "manager"}, {"status", "active"}, {"canWithdraw", false}});
    put("businessMembers/" + ada + "/roster/" + carl, {{"uid", carl}, {"role", "staff"}, {"status", "active"}});
    const QString now = kit::isoUtc(kit::Clock::nowUtc());
    // The consent takes the current version from the wallet code, so it does not go stale when
    // that version moves on.
    put("businesses/" + ada, {{"ownerUid", ada}, {"consentedAt", now}, {"consentVersion", cloud::local::business_wallet::consentVersion}});
    const QString number =
        TeamBed::body(drive.call(ada, "GET", "/api/wallet/business/" + ada + "/virtual-account")).value("accountNumber").asString();
    // A QCOMPARE here would only leave the constructor and let the test run on with an empty
    // wallet, so a failed funding stops the whole program.
    if (drive.bankSend(number, fundNaira).status != 200) qFatal("funding failed");
    // Read back rather than worked out, because the merchant fee has already been taken; tests
    // compare against this figure and not against fundNaira.
    funded = balance();
  }
  qint64 funded = 0;
  qint64 balance() { return stored("businesses/" + ada).value("balanceKobo").asInt(); }
  qint64 held() { return stored("businesses/" + ada).value("heldKobo").asInt(); }
  // Builds a request that is valid for an allowed member, so a test can change one field and know
  // what caused the result. Each call gets a new PIN token and, by default, a new key; to replay a
  // request, reuse the key.
  kit::Map request(const QString &who, const kit::Value &naira, const QString &key = wallettest::Driver::newKey()) {
    return {{"pinClient", "2"},   {"pinToken", drive.pinToken(who)}, {"amount", naira},      {"bankCode", bank},
            {"accountNumber", account}, {"accountName", holder},     {"accountNameManuallyConfirmed", false},
            {"businessId", ada},  {"idempotencyKey", key}};
  }
  cloud::local::Response withdraw(const QString &who, const kit::Map &body) {
    return post(who, "/api/wallet/withdraw/request", body);
  }
  // Reads the whole collection with server rights, so access rules cannot hide an entry from the
  // counts.
  QList<kit::Map> all(const QString &collection) {
    cloud::local::QuerySpec q;
    q.collectionPath = collection;
    QList<kit::Map> out;
    for (const auto &d : bed.cloud().store().query(q, Caller::serverRights())) out << d.data;
    return out;
  }
  // Settlement is run by hand, which lets a test inspect the hold before the payout is decided.
  void settle(const QString &withdrawalId) { wallet::settlePayout(bed.cloud().store(), withdrawalId); }
  // A failed QCOMPARE returns only from this helper and not from the test that called it, so call
  // it last.
  void expectBooksBalance() {
    const wallet::LedgerAudit audit = wallet::auditLedger(bed.cloud().store());
    QCOMPARE(audit.imbalanceKobo, 0);
    QCOMPARE(audit.negativeWallets, 0);
  }
};

}  // namespace business_withdrawal_tests

using business_withdrawal_tests::WithdrawShop;

class TestBusinessWithdrawals : public QObject {
  Q_OBJECT

 private slots:
  // The owner's withdrawal is held on the business wallet until the payout rail pays it, then leaves
  // the wallet as one balanced entry with the books' withdrawal and fee; its key replays, never repays.
  void theOwnerWithdrawsThroughThePayoutRail() {
    WithdrawShop s;
    // ₦10,000 is 1,000,000 kobo. The fee comes from the wallet code, so the sums below hold
    // whatever the fee is.
    const qint64 fee = wallet::payoutFeeKobo(1000000);
    const kit::Map quote = TeamBed::body(s.drive.call(s.ada, "GET", "/api/wallet/withdraw/quote?amount=10000&businessId=" + s.ada));
    QCOMPARE(quote.value("totalChargeKobo").asInt(), 1000000 + fee);
    QCOMPARE(quote.value("availableKobo").asInt(), s.funded);
    QCOMPARE(quote.value("sufficient").asBool(), true);

    const kit::Map body = s.request(s.ada, 10000);
    const cloud::local::Response asked = s.withdraw(s.ada, body);
    QCOMPARE(asked.status, 200);
    const kit::Map reply = TeamBed::body(asked);
    const QString id = reply.value("withdrawalId").asString();
    QCOMPARE(reply.value("receipt").asMap().value("recipientName").asString(), s.holder + " - Guaranty Trust Bank");
    // The hold covers the amount and the fee together, while the balance stays whole until
    // settlement.
    QCOMPARE(s.held(), 1000000 + fee);
    QCOMPARE(s.balance(), s.funded);
    // Held money is not there to spend or withdraw again.
    const kit::Map after = TeamBed::body(s.drive.call(s.ada, "GET", "/api/wallet/withdraw/quote?amount=10000&businessId=" + s.ada));
    QCOMPARE(after.value("availableKobo").asInt(), s.funded - 1000000 - fee);

    // Only the PIN token is new; the key is the same, so the first withdrawal's id must come back
    // and the hold must not double.
    kit::Map again = body;
    again.insert("pinToken", s.drive.pinToken(s.ada));
    QCOMPARE(TeamBed::body(s.withdraw(s.ada, again)).value("withdrawalId").asString(), id);
    QCOMPARE(s.held(), 1000000 + fee);

    s.settle(id);
    QCOMPARE(s.stored("walletWithdrawals/" + id).value("status").asString(), QString("completed"));
    QCOMPARE(s.held(), 0);
    QCOMPARE(s.balance(), s.funded - 1000000 - fee);
    // The amount and the fee are posted as separate entries under one method, told apart by their
    // source.
    int withdrawals = 0, fees = 0;
    for (const kit::Map &e : s.all("businessTransactions")) {
      if (e.value("method").asString() != "bank_withdrawal") continue;
      (e.value("source").asString() == "fee" ? fees : withdrawals) += 1;
      QCOMPARE(e.value("amountKobo").asInt(), e.value("source").asString() == "fee" ? fee : qint64(1000000));
    }
    QCOMPARE(withdrawals, 1);
    // With a fee of zero no fee entry is expected, rather than an entry of zero.
    QCOMPARE(fees, fee > 0 ? 1 : 0);
    int records = 0;
    for (const kit::Map &r : s.all("businessWalletTransactions"))
      if (r.value("channel").asString() == "bank_withdrawal") {
        ++records;
        QCOMPARE(r.value("status").asString(), QString("completed"));
        QCOMPARE(r.value("actorUid").asString(), s.ada);
      }
    QCOMPARE(records, 1);
    s.expectBooksBalance();
  }

  void refusalsMoveNothing_data() {
    QTest::addColumn<QString>("who");
    QTest::addColumn<kit::Map>("change");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("code");
    // Each row lays its changes over a valid ₦5,000 request. The rows for Ada, who may withdraw,
    // therefore fail on the changed field and not on her rights.
    QTest::newRow("staff") << "carl" << kit::Map{} << 403 << "NOT_ALLOWED";
    QTest::newRow("a manager not allowed to withdraw") << "dayo" << kit::Map{} << 403 << "NOT_ALLOWED";
    QTest::newRow("no PIN") << "ada" << kit::Map{{"pinToken", ""}} << 403 << "PIN_REQUIRED";
    // An empty code means that only the status and the presence of a message are checked.
    QTest::newRow("no key") << "ada" << kit::Map{{"idempotencyKey", ""}} << 400 << "";
    QTest::newRow("a name typed by hand") << "ada" << kit::Map{{"accountNameManuallyConfirmed", true}} << 400 << "ACCOUNT_UNCONFIRMED";
    QTest::newRow("a name the bank does not give")
        << "ada" << kit::Map{{"accountName", "Bola's Other Account"}} << 409 << "ACCOUNT_NAME_CHANGED";
    QTest::newRow("an account the bank does not know")
        << "ada" << kit::Map{{"bankCode", "999"}, {"accountNumber", "8123456789"}} << 400 << "ACCOUNT_UNCONFIRMED";
    // ₦98,500 is less than the ₦100,000 paid in, but more than the wallet can cover once the
    // merchant fee is gone and the payout fee is added.
    QTest::newRow("more than the wallet holds") << "ada" << kit::Map{{"amount", 98500}} << 402 << "INSUFFICIENT_BALANCE";
    // ₦20,000 is exactly Bola's daily limit of 2,000,000 kobo; the payout fee counts in the day
    // too and takes the total over it.
    QTest::newRow("over the manager's day") << "bola" << kit::Map{{"amount", 20000}} << 403 << "DAILY_LIMIT";
  }
  void refusalsMoveNothing() {
    QFETCH(QString, who);
    QFETCH(kit::Map, change);
    QFETCH(int, status);
    QFETCH(QString, code);
    WithdrawShop s;
    // The rows hold names because the uids exist only once the shop is built.
    const QString uid = who == "ada" ? s.ada : who == "bola" ? s.bola : who == "carl" ? s.carl : s.dayo;
    kit::Map body = s.request(uid, 5000);
    for (const auto &c : change) body.insert(c.key, c.value);
    const cloud::local::Response refused = s.withdraw(uid, body);
    QCOMPARE(refused.status, status);
    if (!code.isEmpty()) QCOMPARE(TeamBed::body(refused).value("code").asString(), code);
    QVERIFY(!TeamBed::message(refused).isEmpty());
    // No hold, no change of balance and no withdrawal record: a refusal must not leave a request
    // half made.
    QCOMPARE(s.held(), 0);
    QCOMPARE(s.balance(), s.funded);
    QVERIFY(s.all("walletWithdrawals").isEmpty());
  }

  // A manager's withdrawals count in the day they share with their spending; one the rail refuses
  // gives back both the held money and its part of the day.
  void aManagersDayAndARefusedPayout() {
    // The funding and the raised limit are both above ₦550,000 plus the fee, so that only the rail
    // can refuse this payout.
    WithdrawShop s(700000);
    // Relies on put merging into the roster entry, since Bola's role and right to withdraw must
    // survive.
    s.put("businessMembers/" + s.ada + "/roster/" + s.bola, {{"dailyLimitKobo", qint64(60000000)}});
    const cloud::local::Response asked = s.withdraw(s.bola, s.request(s.bola, 550000));  // above what the rail pays out at once
    QCOMPARE(asked.status, 200);
    // 60,000,000 less 55,000,000 leaves 5,000,000 kobo of the day, less the fee.
    const qint64 total = 55000000 + wallet::payoutFeeKobo(55000000);
    const kit::Map during = TeamBed::body(s.drive.call(s.bola, "GET", "/api/business/" + s.ada + "/spend-allowance")).value("data").asMap();
    QCOMPARE(during.value("remainingTodayKobo").asInt(), 60000000 - total);
    QCOMPARE(during.value("heldKobo").asInt(), total);

    s.settle(TeamBed::body(asked).value("withdrawalId").asString());
    QCOMPARE(s.held(), 0);
    // The balance was never lowered, so a refused payout only has to release the hold.
    QCOMPARE(s.balance(), s.funded);
    const kit::Map after = TeamBed::body(s.drive.call(s.bola, "GET", "/api/business/" + s.ada + "/spend-allowance")).value("data").asMap();
    QCOMPARE(after.value("remainingTodayKobo").asInt(), 60000000);
    for (const kit::Map &e : s.all("businessTransactions")) QVERIFY(e.value("method").asString() != "bank_withdrawal");
    s.expectBooksBalance();
  }

  // A payout leaves the provider it was sent through, as a personal one does, even when the payout
  // switch moved on before the rail settled it; nothing is posted to a provider it never went through.
  void aPayoutLeavesTheProviderItWasSentThrough_data() {
    QTest::addColumn<QString>("sentThrough");
    QTest::addColumn<QString>("switchedTo");
    QTest::addColumn<QString>("source");
    QTest::newRow("seerbit, no switch") << "seerbit" << "seerbit" << "seerbit_pocket";
    QTest::newRow("flutterwave, then seerbit") << "flutterwave" << "seerbit" << "flutterwave_float";
    QTest::newRow("seerbit, then flutterwave") << "seerbit" << "flutterwave" << "seerbit_pocket";
  }
  void aPayoutLeavesTheProviderItWasSentThrough() {
    QFETCH(QString, sentThrough);
    QFETCH(QString, switchedTo);
    QFETCH(QString, source);
    WithdrawShop s;
    const auto account = [&s](const QString &name) { return s.stored("ledgerAccounts/" + name).value("balanceKobo").asInt(); };
    // Set before the request, because the withdrawal records its provider when it is asked for.
    s.put("walletSettings/rails", {{"payoutProvider", sentThrough}});
    // The account may already carry a balance, so the test compares the change and not the total.
    const qint64 before = account(source);
    const cloud::local::Response asked = s.withdraw(s.ada, s.request(s.ada, 10000));
    QCOMPARE(asked.status, 200);
    const QString id = TeamBed::body(asked).value("withdrawalId").asString();
    QCOMPARE(s.stored("walletWithdrawals/" + id).value("provider").asString(), sentThrough);
    s.put("walletSettings/rails", {{"payoutProvider", switchedTo}});
    s.settle(id);
    QCOMPARE(s.stored("walletWithdrawals/" + id).value("status").asString(), QString("completed"));
    // The provider's account moves by the ₦10,000 alone, without the payout fee.
    QCOMPARE(account(source) - before, qint64(1000000));
    QCOMPARE(account("payouts"), qint64(0));
    s.expectBooksBalance();
  }
};

// The moc include below has to stay, because the Q_OBJECT class is declared in this source file.
TALVIK_TEST(TestBusinessWithdrawals)
#include "tst_business_withdrawals.moc"
