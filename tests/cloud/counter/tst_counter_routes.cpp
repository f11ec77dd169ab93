/*
 * Drives the counter, terminal, wallet and invoice routes of the local cloud as a shop's members
 * and customers would, and checks both the answer and what the store then holds. Each test slot
 * builds its own CounterShop, which seeds a fresh shop with its people and one product, so no
 * state passes between tests or data rows. Requests go in through post() or the wallet Driver,
 * money arrives through bankSend() or the card page, and stored() and all() read the result with
 * the server's rights. Amounts in documents are whole kobo, while bankSend() and the wallet
 * transfer take naira: 1500.0 there is 150000 in the store.
 */
#include <QTest>

#include "../wallet/wallet_driver.h"
#include "cloud/local/api/common/counter_sales.h"
#include "cloud/local/api/common/pos_terminals.h"
#include "cloud/local/api/wallet_ledger.h"
#include "cloud/local/store/server_transaction.h"
#include "kit/clock.h"
#include "support/cloud_testbed.h"
#include "support/test_main.h"

using talvik::test::CloudTestbed;
using wallettest::Driver;

namespace counter_route_tests {

using cloud::local::Caller;
using cloud::local::Response;
using cloud::local::Write;

// Shola's shop with Bola as a manager and Tayo and Kemi on its staff; Ada is a customer outside it.
struct CounterShop {
  // Must stay the first member: drive and the account ids below are initialised from bed, and C++
  // initialises members in the order they are declared.
  CloudTestbed bed;
  Driver drive{bed.cloud()};
  QString shola = bed.ensureAccount("shola");
  QString bola = bed.ensureAccount("bola");
  QString tayo = bed.ensureAccount("tayo");
  QString kemi = bed.ensureAccount("kemi");
  QString ada = bed.ensureAccount("ada");

  // Bola, Tayo and Kemi are active on the roster and Ada is on none, which is what the 403 cases
  // lean on. Rice is the one product seeded, at 150000 kobo (₦1,500), and most of the expected
  // sums below are built on that price.
  CounterShop() {
    put("businessProfiles/" + shola, {{"businessName", "Mama's Shop"}});
    put("businessProfiles/" + shola + "/menu/rice", {{"name", "Rice"}, {"priceKobo", qint64(150000)}, {"available", true}});
    put("businessMembers/" + shola + "/roster/" + bola, {{"uid", bola}, {"role", "manager"}, {"status", "active"}});
    put("businessMembers/" + shola + "/roster/" + tayo, {{"uid", tayo}, {"role", "staff"}, {"status", "active"}});
    put("businessMembers/" + shola + "/roster/" + kemi, {{"uid", kemi}, {"role", "staff"}, {"status", "active"}});
    // Tayo gets a display name because the recorded sale is expected to carry it as actorName.
    put("users/" + tayo, {{"displayName", "Tayo Ade"}});
  }
  // Writes past the client rules and merges into what is there: tests later put just stock fields
  // on the rice document and its name and price survive, so a sale still prices it at 150000.
  void put(const QString &path, const kit::Map &data) {
    bed.cloud().store().commit({Write::set(path, data, true)}, Caller::serverRights());
  }
  // A document that does not exist comes back as an empty map, so isEmpty() on the result is how
  // tests assert that nothing was written at a path.
  kit::Map stored(const QString &path) {
    const auto d = bed.cloud().store().get(path, Caller::serverRights());
    return d ? d->data : kit::Map{};
  }
  // An answer without JSON gives an empty map instead of failing here, so a refused request shows
  // up at the next comparison as an empty id or status. Check the response status first where the
  // reason matters.
  static kit::Map body(const Response &r) { return r.json ? r.json->asMap() : kit::Map{}; }
  // Talvik's terminal desk issued `serial` to the shop; a member registers it on the counter.
  void issueTerminal(const QString &serial) {
    // The application is keyed by the serial, and its three fields tie that serial to this shop as
    // issued. Registration turns from pending to approved on the strength of it.
    put("posApplications/issued_" + serial, {{"businessId", shola}, {"status", "issued"}, {"terminalSerial", serial}});
  }
  // An empty businessId stands for Shola's shop. The terminal id is made from the serial, so SN123
  // becomes TIDSN123, the value the card notifications are later checked against.
  Response registerTerminal(const QString &who, const QString &serial, const QString &businessId = {}) {
    return post(who, "/pos/terminals/register",
                {{"businessId", businessId.isEmpty() ? shola : businessId}, {"terminalId", "TID" + serial}, {"serial", serial},
                 {"merchantId", "M1"}, {"merchantAddress", "12 Market Road"}, {"provider", "flutterwave"}});
  }
  // Issues before registering, so the very first registration already answers approved and the
  // terminal can take card sales at once. Registering first would leave it pending.
  void approvedTerminal(const QString &serial) {
    issueTerminal(serial);
    QCOMPARE(body(registerTerminal(tayo, serial)).value("terminal").asMap().value("status").asString(), QString("approved"));
  }
  // Reads the whole collection with no filter and no requested order. Callers therefore pick their
  // rows by saleId or direction themselves, and sort before comparing lists.
  QList<kit::Map> all(const QString &collection) {
    cloud::QuerySpec q;
    q.collectionPath = collection;
    QList<kit::Map> out;
    for (const auto &d : bed.cloud().store().query(q, Caller::serverRights())) out.append(d.data);
    return out;
  }
  // The sale's credit reached the business net of its fee: one ledger entry posting gross out of the
  // clearing account, net to the business and the fee to the system, and both entries in the books.
  void expectNetCredit(const QString &saleId, qint64 gross, qint64 fee) {
    int entries = 0;
    for (const kit::Map &e : all("ledgerEntries")) {
      if (e.value("saleId").asString() != saleId) continue;
      ++entries;
      // Amounts are summed per account, so the check holds however many postings an entry splits
      // one account into.
      QMap<QString, qint64> postings;
      for (const kit::Value &p : e.value("postings").asList())
        postings[p.asMap().value("account").asString()] += p.asMap().value("amountKobo").asInt();
      QCOMPARE(postings.value("business:" + shola), gross - fee);
      QCOMPARE(postings.value("system:fees"), fee);
      QCOMPARE(e.value("merchantFeeKobo").asInt(), fee);
    }
    // Exactly one entry: zero would mean the sale was never credited, two that it was credited
    // twice.
    QCOMPARE(entries, 1);
    // The fee's row is found by the payment's reference with "_fee" added, which is why the books
    // are walked twice: the reference has to be known first.
    QString reference;
    qint64 in = 0, out = 0;
    for (const kit::Map &b : all("businessTransactions")) {
      // The rows that name the sale have to add up to the gross alone. A doubled credit would give
      // 300000 instead of 150000, and a fee row that also carried the saleId would push the sum
      // past the gross.
      if (b.value("saleId").asString() == saleId) {
        reference = b.value("reference").asString();
        in += b.value("amountKobo").asInt();
        QCOMPARE(b.value("merchantFeeKobo").asInt(), fee);  // for the business's receipt
        QCOMPARE(b.value("source").asString(), QString("counter"));
        QVERIFY(!b.value("lines").asList().empty() || b.value("description").asString() == "Counter cash-out");
      }
    }
    for (const kit::Map &b : all("businessTransactions"))
      if (!reference.isEmpty() && b.value("reference").asString() == reference + "_fee") out += b.value("amountKobo").asInt();
    // The books keep gross and fee apart, whereas the ledger's business posting above is already
    // net. Both views must describe the same payment.
    QCOMPARE(in, gross);
    QCOMPARE(out, fee);
  }
  // Adds the "/api" prefix, so paths given here start at "/counter" or "/pos". Calls made straight
  // through drive.call() need the full path, and the card page lies outside "/api" altogether.
  Response post(const QString &who, const QString &path, const kit::Map &b) { return drive.call(who, "POST", "/api" + path, b); }
  // Comes to 305000 kobo: two rice at the menu's 150000, sent without a price, and a typed bag
  // that carries its own 5000. The sale is dated two minutes back so that it lies in the past.
  // Passing "credit" changes the payment alone and adds no customer, so callers have to supply
  // one.
  kit::Map cashSale(const QString &clientSaleId, const QString &payment = "cash") {
    return {{"businessId", shola},
            {"payment", payment},
            {"clientSaleId", clientSaleId},
            {"soldAt", kit::isoUtc(kit::Clock::nowUtc().addSecs(-120))},
            {"lines", kit::List{kit::Map{{"itemId", "rice"}, {"quantity", qint64(2)}},
                                kit::Map{{"name", "Bag"}, {"priceKobo", qint64(5000)}, {"quantity", qint64(1)}}}}};
  }
};

}  // namespace counter_route_tests

using counter_route_tests::CounterShop;
using cloud::local::Response;

// Qt Test runs the private slots one by one and feeds a slot from the function of the same name
// ending in _data, once per row. The two names have to be changed together.
class CounterRoutesTest : public QObject {
  Q_OBJECT
 private slots:
  // The server prices the lines itself, records the sale once per client sale id with its maker, and
  // refuses the same id with other contents.
  void aRecordedSaleIsPricedByTheServerAndKeptOnce() {
    CounterShop s;
    kit::Map sale = s.cashSale("tayo01_abc");
    sale.insert("amountKobo", qint64(1));  // the counter's own total counts for nothing
    const Response first = s.post(s.tayo, "/counter/sales", sale);
    QCOMPARE(first.status, 200);
    const QString saleId = CounterShop::body(first).value("saleId").asString();
    const kit::Map stored = s.stored("counterSales/" + saleId);
    // The body claimed 1 kobo, yet the stored amount is 305000, worked out from the menu price and
    // the typed line.
    QCOMPARE(stored.value("amountKobo").asInt(), 2 * 150000 + 5000);
    QCOMPARE(stored.value("status").asString(), QString("paid"));
    QCOMPARE(stored.value("actorUid").asString(), s.tayo);
    QCOMPARE(stored.value("actorName").asString(), QString("Tayo Ade"));
    // The first receipt of a fresh shop. The number comes from a counter kept under the business
    // profile, which is read again further down.
    QCOMPARE(stored.value("receiptNumber").asString(), QString("CS-000001"));

    // The same map is sent again, so every field including soldAt is identical. That is a replay,
    // answered with 200 and the first sale's id, so a counter that missed the first answer can
    // simply resend.
    const Response again = s.post(s.tayo, "/counter/sales", sale);
    QCOMPARE(again.status, 200);
    QCOMPARE(CounterShop::body(again).value("saleId").asString(), saleId);
    sale.insert("lines", kit::List{kit::Map{{"itemId", "rice"}, {"quantity", qint64(9)}}});
    // The id is known but the lines now differ, nine rice instead of two and a bag, so this is a
    // conflict and not a replay.
    QCOMPARE(s.post(s.tayo, "/counter/sales", sale).status, 409);
    // Still 1 after three requests: neither the replay nor the refused change used up a receipt
    // number.
    QCOMPARE(s.stored("businessProfiles/" + s.shola + "/counters/counter").value("receipts").asInt(), 1);
    // The cash is in the books once, as money in, however often the counter sends the sale.
    const kit::Map books = s.stored("businessTransactions/ctr" + saleId);
    // The row's id is "ctr" followed by the sale id, so a sale has one fixed place in the books.
    // The credit test looks at the same path to see that nothing is there yet.
    QCOMPARE(books.value("amountKobo").asInt(), 2 * 150000 + 5000);
    QCOMPARE(books.value("isInflow").asBool(), true);
    QCOMPARE(books.value("paidBy").asString(), QString("cash"));
    QCOMPARE(books.value("businessId").asString(), s.shola);
  }

  // The change column names one edit to an otherwise valid cash sale, applied by the if-chain in
  // the test. An empty string means the body goes out as built.
  void theServerRefusesWhatTheCounterMayNotDo_data() {
    QTest::addColumn<QString>("who");
    QTest::addColumn<QString>("change");
    QTest::addColumn<int>("status");
    QTest::newRow("outsider") << "ada" << "" << 403;
    // "actor" has no branch in the test. What makes this row wrong is the actorUid of Tayo that
    // every row's body carries while Kemi is the one signed in.
    QTest::newRow("signed in as another member") << "kemi" << "actor" << 403;
    QTest::newRow("unknown product") << "tayo" << "ghost item" << 400;
    QTest::newRow("credit without a customer") << "tayo" << "credit" << 400;
    QTest::newRow("sold in the future") << "tayo" << "future" << 400;
    QTest::newRow("bad client id") << "tayo" << "bad id" << 400;
    QTest::newRow("zero quantity") << "tayo" << "zero" << 400;
  }
  void theServerRefusesWhatTheCounterMayNotDo() {
    QFETCH(QString, who);
    QFETCH(QString, change);
    QFETCH(int, status);
    CounterShop s;
    kit::Map sale = s.cashSale("tayo01_x");
    // Matches the caller in the rows sent by Tayo, so those are refused for their own edit and not
    // for the actor.
    sale.insert("actorUid", s.tayo);
    if (change == "ghost item") sale.insert("lines", kit::List{kit::Map{{"itemId", "ghost"}, {"quantity", qint64(1)}}});
    // Changing the payment is enough, as cashSale() puts in no customerName.
    if (change == "credit") sale.insert("payment", "credit");
    if (change == "future") sale.insert("soldAt", kit::isoUtc(kit::Clock::nowUtc().addSecs(3600)));
    // A client id with path characters must be refused before it can become part of anything
    // stored.
    if (change == "bad id") sale.insert("clientSaleId", "../x");
    // The lower bound of a quantity: rice exists and has a price, so the zero alone earns the 400.
    if (change == "zero") sale.insert("lines", kit::List{kit::Map{{"itemId", "rice"}, {"quantity", qint64(0)}}});
    QCOMPARE(s.post(s.bed.uidOf(who), "/counter/sales", sale).status, status);
  }

  // A credit sale opens a book entry that settling closes; only a booked sale settles.
  void creditIsBookedAndSettled() {
    CounterShop s;
    kit::Map sale = s.cashSale("tayo01_cr", "credit");
    sale.insert("customerName", "Bisi");
    sale.insert("customerPhone", "08030000000");
    const QString saleId = CounterShop::body(s.post(s.tayo, "/counter/sales", sale)).value("saleId").asString();
    // The book entry has the sale's own id, so sale and debt can be found from each other without
    // a lookup.
    const QString entry = "businessProfiles/" + s.shola + "/customerBook/" + saleId;
    QCOMPARE(s.stored(entry).value("status").asString(), QString("open"));
    QCOMPARE(s.stored("counterSales/" + saleId).value("status").asString(), QString("booked"));
    // No money has come in yet, so the books hold nothing for the sale until it is settled.
    QVERIFY(s.stored("businessTransactions/ctr" + saleId).isEmpty());
    // Kemi is active staff but did not make the sale. She gets 404, while Tayo, who made it, gets
    // as far as the check of paidBy on the next line and is answered 400.
    QCOMPARE(s.post(s.kemi, "/counter/sales/" + saleId + "/settle", {{"paidBy", "cash"}}).status, 404);
    QCOMPARE(s.post(s.tayo, "/counter/sales/" + saleId + "/settle", {{"paidBy", "gold"}}).status, 400);
    // A manager may settle a sale that someone else made. It succeeds after the two refusals
    // above, which shows that they left the entry open.
    const Response settled = s.post(s.bola, "/counter/sales/" + saleId + "/settle", {{"paidBy", "pos_card"}, {"note", ""}});
    QCOMPARE(settled.status, 200);
    QCOMPARE(CounterShop::body(settled).value("sale").asMap().value("settledPaidBy").asString(), QString("pos_card"));
    QCOMPARE(s.stored(entry).value("status").asString(), QString("settled"));
    QCOMPARE(s.stored(entry).value("settledBy").asString(), s.bola);  // who took the money, by the server
    // Booked, the sale was not money in; settled by card, it is.
    QCOMPARE(s.stored("businessTransactions/ctr" + saleId).value("paidBy").asString(), QString("pos_card"));
    // A settled sale stays as it was settled: a second settlement conflicts, even by a manager and
    // with a valid way of paying.
    QCOMPARE(s.post(s.bola, "/counter/sales/" + saleId + "/settle", {{"paidBy", "cash"}}).status, 409);
  }

  // The book entry names the customer's account when exactly one person has proven the typed number,
  // in whichever form it is typed; else it names none (the reminder then goes through the share sheet).
  void aCreditCustomerIsFoundByTheirProvenPhone_data() {
    QTest::addColumn<QString>("typed");
    // Becomes Ada's privacyShowPhone. It is true except in the last row, which repeats the first
    // row's number to show that the setting alone decides.
    QTest::addColumn<bool>("shown");
    QTest::addColumn<bool>("found");
    QTest::newRow("local form with spaces") << "0803 555 0101" << true << true;
    QTest::newRow("international form") << "+234 803 555 0101" << true << true;
    // The first three rows all come down to 8035550101, written with a leading 0, with +234, or
    // with neither.
    QTest::newRow("without the leading 0") << "8035550101" << true << true;
    QTest::newRow("another number") << "0803 555 0102" << true << false;
    // These are the last seven digits of Ada's proven number, so a match on the ending alone would
    // wrongly find her.
    QTest::newRow("too short") << "555 0101" << true << false;
    QTest::newRow("a number two people proved") << "0809 000 0000" << true << false;
    // This is Ada's phoneNumber field and not her phoneVerifiedNumber, so the lookup has to go by
    // the proven one.
    QTest::newRow("a number only typed, never proven") << "0807 000 0000" << true << false;
    QTest::newRow("a number its owner keeps to themselves") << "0803 555 0101" << false << false;
  }
  void aCreditCustomerIsFoundByTheirProvenPhone() {
    QFETCH(QString, typed);
    QFETCH(bool, shown);
    QFETCH(bool, found);
    CounterShop s;
    // Ada holds two different numbers on purpose, one proven and one merely typed, so each row can
    // show which field was searched.
    s.put("users/" + s.ada, {{"phoneVerified", true}, {"phoneVerifiedNumber", "+2348035550101"}, {"phoneNumber", "+2348070000000"},
                             {"privacyShowPhone", shown}});
    // Kemi and Tayo both have the same proven number, stored in local form where Ada's is
    // international. With two owners the lookup must name nobody instead of picking one.
    for (const QString &twin : {s.kemi, s.tayo})
      s.put("users/" + twin, {{"phoneVerified", true}, {"phoneVerifiedNumber", "08090000000"}, {"privacyShowPhone", true}});
    kit::Map sale = s.cashSale("tayo01_ph", "credit");
    sale.insert("customerName", "Ada");
    sale.insert("customerPhone", typed);
    const Response booked = s.post(s.tayo, "/counter/sales", sale);
    // Booked in every row: not finding an account never stops the credit sale, it just leaves
    // customerUid empty.
    QCOMPARE(booked.status, 200);
    const QString saleId = CounterShop::body(booked).value("saleId").asString();
    const QString uid = s.stored("businessProfiles/" + s.shola + "/customerBook/" + saleId).value("customerUid").asString();
    // A missing customerUid reads as an empty string, so the comparison covers both an absent and
    // an empty field.
    QCOMPARE(uid, found ? s.ada : QString());
  }

  // A transfer sale's one-time account takes exactly its amount once, before it expires; the credit
  // goes to the business less the merchant fee (said as the sale opens), which is its own entry, and the
  // books balance.
  void theBankPaysATransferSaleOnce() {
    CounterShop s;
    // The body has neither payment nor clientSaleId. Such a sale opens as one waiting for a
    // transfer, with an account number of its own, instead of being recorded as already paid.
    const Response started = s.post(s.tayo, "/counter/sales",
                                    {{"businessId", s.shola}, {"lines", kit::List{kit::Map{{"itemId", "rice"}, {"quantity", qint64(1)}}}}});
    QCOMPARE(started.status, 200);
    const QString saleId = CounterShop::body(started).value("saleId").asString();
    const kit::Map sale = CounterShop::body(started).value("sale").asMap();
    const QString number = sale.value("account").asMap().value("accountNumber").asString();
    QCOMPARE(sale.value("status").asString(), QString("awaiting_payment"));
    // The fee the counter shows while it waits is the one the payment then takes.
    QCOMPARE(sale.value("merchantFeeKobo").asInt(), 2250);
    QCOMPARE(sale.value("netKobo").asInt(), 150000 - 2250);
    QCOMPARE(number.size(), 10);
    // ₦1,000 is 100000 kobo against the 150000 due. The refusal does not use the account up, since
    // the right amount is taken on the next line.
    QCOMPARE(s.drive.bankSend(number, 1000.0).status, 400);  // not the sale's amount
    QCOMPARE(s.drive.bankSend(number, 1500.0, "Ada Obi").status, 200);
    const kit::Map paid = s.stored("counterSales/" + saleId);
    QCOMPARE(paid.value("status").asString(), QString("paid"));
    QVERIFY(!paid.value("paidAt").asString().isEmpty());
    QCOMPARE(paid.value("merchantFeeKobo").asInt(), 2250);  // 1.5 % of ₦1,500
    s.expectNetCredit(saleId, 150000, 2250);
    QVERIFY(!s.stored("wallets/" + s.shola).value("balanceKobo").asInt());  // not the owner's own wallet
    // The right amount for the second time: the account has done its work, and the answer is 409
    // instead of the 400 given for a wrong amount.
    QCOMPARE(s.drive.bankSend(number, 1500.0).status, 409);
    const auto audit = cloud::local::wallet::auditLedger(s.bed.cloud().store());
    // Postings have to cancel out: the 150000 out of clearing equals the 147750 to the business
    // plus the 2250 in fees.
    QCOMPARE(audit.imbalanceKobo, 0);

    // A cash-out is paid the same way; a cancelled sale's account takes nothing.
    const Response out = s.post(s.tayo, "/counter/sales", {{"businessId", s.shola}, {"kind", "cash_out"},
                                                           {"cashKobo", qint64(500000)}, {"feeKobo", qint64(10000)}});
    const QString outId = CounterShop::body(out).value("saleId").asString();
    const QString outNumber = CounterShop::body(out).value("sale").asMap().value("account").asMap().value("accountNumber").asString();
    // The customer transfers the cash handed over plus the shop's charge, 500000 + 10000 = 510000.
    QCOMPARE(CounterShop::body(out).value("sale").asMap().value("payableKobo").asInt(), 510000);
    // As with settling, a colleague who did not make the sale gets 404, and the sale is still
    // there for Tayo to cancel.
    QCOMPARE(s.post(s.kemi, "/counter/sales/" + outId + "/cancel", {}).status, 404);
    QCOMPARE(s.post(s.tayo, "/counter/sales/" + outId + "/cancel", {}).status, 200);
    // ₦5,100 is exactly the payable amount, so the 409 comes from the cancellation and not from
    // the sum.
    QCOMPARE(s.drive.bankSend(outNumber, 5100.0).status, 409);
    // A paid sale can no longer be cancelled, even by the person who made it.
    QCOMPARE(s.post(s.tayo, "/counter/sales/" + saleId + "/cancel", {}).status, 409);
  }

  // The counter shows the business's standing account beside a waiting sale: money of the sale's amount
  // that comes into it while the sale waits pays the oldest such sale, by bank or from a Talvik wallet;
  // other money, and money for a sale that has lapsed, stays money in.
  void theBusinessAccountPaysTheSaleItWasShownFor() {
    CounterShop s;
    s.put("businessProfiles/" + s.shola, {{"status", "verified"}});
    s.put("businesses/" + s.shola, {{"consentedAt", kit::isoUtc(kit::Clock::nowUtc())}});
    const QString standing = CounterShop::body(s.drive.call(s.shola, "GET", "/api/wallet/business/" + s.shola + "/virtual-account"))
                                 .value("accountNumber").asString();
    QCOMPARE(standing.size(), 10);
    // Opens a waiting sale for one rice. All three sales made with it ask for the same 150000, so
    // the amount cannot tell them apart and just expiry and age are left to decide.
    const auto open = [&s] {
      const Response started = s.post(s.tayo, "/counter/sales",
                                      {{"businessId", s.shola}, {"lines", kit::List{kit::Map{{"itemId", "rice"}, {"quantity", qint64(1)}}}}});
      return CounterShop::body(started).value("saleId").asString();
    };
    const QString lapsed = open();
    // Moved past its expiry but not otherwise changed. It was opened before the second sale, so a
    // match that ignored expiry would have it in the running when Ada pays.
    s.put("counterSales/" + lapsed, {{"expiresAt", kit::isoUtc(kit::Clock::nowUtc().addSecs(-1))}});
    const QString first = open();
    // Set a full minute back so that this sale is clearly the oldest. Sales opened moments apart
    // could otherwise have nearly equal times and the choice would hang on the clock.
    s.put("counterSales/" + first, {{"createdAt", kit::isoUtc(kit::Clock::nowUtc().addSecs(-60))}});
    const QString second = open();
    QCOMPARE(s.stored("counterSales/" + second).value("staticAccount").asMap().value("accountNumber").asString(), standing);

    // The standing account takes any amount, unlike a one-time account, which answers 400 to the
    // wrong sum. These ₦1,000 stay in the business as unmatched money.
    QCOMPARE(s.drive.bankSend(standing, 1000.0, "Walk-in").status, 200);  // not a sale's amount
    QCOMPARE(s.drive.bankSend(standing, 1500.0, "Walk-in").status, 200);
    QCOMPARE(s.stored("counterSales/" + first).value("status").asString(), QString("paid"));
    // One transfer pays one sale, although the second asks for the same amount.
    QCOMPARE(s.stored("counterSales/" + second).value("status").asString(), QString("awaiting_payment"));
    s.expectNetCredit(first, 150000, 2250);

    // Ada pays from her wallet, as the card's code asks: the other sale.
    QCOMPARE(s.drive.bankSend(s.drive.accountNumberOf(s.ada), 5000.0).status, 200);
    const Response paid = s.drive.call(s.ada, "POST", "/api/wallet/transfer",
                                       kit::Map{{"pinClient", "2"}, {"pinToken", s.drive.pinToken(s.ada)}, {"recipientUid", s.shola},
                                                {"businessId", s.shola}, {"amount", 1500.0}, {"idempotencyKey", Driver::newKey()}});
    QCOMPARE(paid.status, 200);
    QCOMPARE(s.stored("counterSales/" + second).value("status").asString(), QString("paid"));
    s.expectNetCredit(second, 150000, 2250);
    // The stored status does not change by itself when the time runs out; the match has to look at
    // expiresAt as well as the status.
    QCOMPARE(s.stored("counterSales/" + lapsed).value("status").asString(), QString("awaiting_payment"));

    // Nothing waits any more: the next transfer is money in.
    QCOMPARE(s.drive.bankSend(standing, 1500.0, "Walk-in").status, 200);
    // Gathers the credits that name no sale. The ₦1,000 and the last ₦1,500 must be there, and the
    // two payments that were matched must not.
    QStringList unmatched;
    for (const kit::Map &b : s.all("businessTransactions"))
      if (b.value("direction").asString() == "credit" && b.value("saleId").asString().isEmpty())
        unmatched << b.value("description").asString() + "/" + QString::number(b.value("amountKobo").asInt());
    unmatched.sort();
    QCOMPARE(unmatched, (QStringList{"Bank transfer from Walk-in/100000", "Bank transfer from Walk-in/150000"}));
    QCOMPARE(cloud::local::wallet::auditLedger(s.bed.cloud().store()).imbalanceKobo, 0);
  }

  // Sends the right amount to an account whose time has passed, then asks for the sale's status.
  // The late money is refused and the waiting counter is told that the sale has expired.
  void anExpiredAccountTakesNothing() {
    CounterShop s;
    const Response started = s.post(s.tayo, "/counter/sales",
                                    {{"businessId", s.shola}, {"lines", kit::List{kit::Map{{"itemId", "rice"}, {"quantity", qint64(1)}}}}});
    const QString saleId = CounterShop::body(started).value("saleId").asString();
    const QString number = CounterShop::body(started).value("sale").asMap().value("account").asMap().value("accountNumber").asString();
    // The account and the sale each keep their own expiry, one in milliseconds and one as ISO
    // text. Both are moved back so that they agree, as the bank call and the status call are each
    // put to the test.
    s.put("walletAccounts/" + number, {{"expiresAtMs", kit::Clock::nowMs() - 1}});
    s.put("counterSales/" + saleId, {{"expiresAt", kit::isoUtc(kit::Clock::nowUtc().addSecs(-1))}});
    // 410 sets a lapsed account apart from a wrong amount (400) and from one already paid or
    // cancelled (409).
    QCOMPARE(s.drive.bankSend(number, 1500.0).status, 410);
    const Response status = s.drive.call(s.tayo, "GET", "/api/counter/sales/" + saleId + "/status");
    QCOMPARE(CounterShop::body(status).value("sale").asMap().value("status").asString(), QString("expired"));
  }

  // Staff read their own sales only, whatever they ask; the owner and managers read all.
  void staffReadOnlyTheirOwnSales() {
    CounterShop s;
    const QString mine = CounterShop::body(s.post(s.tayo, "/counter/sales", s.cashSale("tayo01_1"))).value("saleId").asString();
    const QString hers = CounterShop::body(s.post(s.kemi, "/counter/sales", s.cashSale("kemi01_1"))).value("saleId").asString();
    // Reads through Tayo's own client, so the access rules apply. stored() would go past them and
    // prove nothing here.
    auto &tayo = s.bed.client("tayo").firestore();
    QVERIFY(kit::test::await(tayo.doc("counterSales/" + mine).get()).exists());
    // A refused read reaches the test as an exception from await(), so the flag is set in the
    // handler. If the read went through, it would stay false and fail the check.
    bool denied = false;
    try {
      kit::test::await(tayo.doc("counterSales/" + hers).get());
    } catch (const std::exception &) {
      denied = true;
    }
    QVERIFY(denied);
    // Asking for the whole business's sales still gives only his own.
    const auto listed = kit::test::await(tayo.collection("counterSales").whereEqualTo("businessId", s.shola).get());
    // The query asks by business and says nothing of the maker, yet it is narrowed to Tayo's sale
    // instead of being refused as the single read of Kemi's was.
    QCOMPARE(listed.docs().size(), size_t(1));
    QCOMPARE(listed.docs().front().id(), mine);
    auto &bola = s.bed.client("bola").firestore();
    QCOMPARE(kit::test::await(bola.collection("counterSales").whereEqualTo("businessId", s.shola).get()).docs().size(), size_t(2));
    // Starts as true and drops only when the update throws. The sale is Tayo's own and readable by
    // him, so this shows that reading does not bring the right to write.
    bool written = true;
    try {
      kit::test::await(tayo.doc("counterSales/" + mine).update(kit::Map{{"status", "cancelled"}}));
    } catch (const std::exception &) {
      written = false;
    }
    QVERIFY(!written);
  }

  // The counter's own report of a card result decides nothing; the processor's page does.
  void aCardSaleIsDecidedByTheProcessor() {
    CounterShop s;
    // Needed before the card sale can start: a terminal that is still pending is answered 403, as
    // the terminal test shows.
    s.approvedTerminal("SN123");
    const Response started = s.post(s.tayo, "/counter/card-sales",
                                    {{"businessId", s.shola}, {"terminalSerial", "SN123"},
                                     {"lines", kit::List{kit::Map{{"itemId", "rice"}, {"quantity", qint64(1)}}}}});
    QCOMPARE(started.status, 200);
    const QString saleId = CounterShop::body(started).value("saleId").asString();
    QCOMPARE(CounterShop::body(started).value("sale").asMap().value("merchantFeeKobo").asInt(), 2250);
    // The report is accepted with 200, but the sale goes on waiting even though it says
    // "Approved".
    QCOMPARE(s.post(s.tayo, "/counter/sales/" + saleId + "/card-result", {{"statusCode", "00"}, {"message", "Approved"}, {"payload", "{}"}}).status, 200);
    QCOMPARE(s.stored("counterSales/" + saleId).value("status").asString(), QString("awaiting_payment"));
    // Called with an empty user and outside "/api", as the card page is not used by a signed-in
    // member.
    QCOMPARE(s.drive.call({}, "POST", "/rails/card/" + saleId + "/decline", kit::Map{}).status, 200);
    QCOMPARE(s.stored("counterSales/" + saleId).value("cardResult").asMap().value("statusCode").asString(), QString("05"));
    const Response retry = s.post(s.tayo, "/counter/sales/" + saleId + "/card-retry", {});
    // The retry keeps the same sale and raises its attempt from 1 to 2, so the later approval is
    // still found under the first saleId.
    QCOMPARE(CounterShop::body(retry).value("card").asMap().value("attempt").asInt(), 2);
    QCOMPARE(s.drive.call({}, "POST", "/rails/card/" + saleId + "/approve", kit::Map{}).status, 200);
    const kit::Map paid = s.stored("counterSales/" + saleId);
    QCOMPARE(paid.value("status").asString(), QString("paid"));
    QCOMPARE(paid.value("cardResult").asMap().value("status").asString(), QString("approved"));
    s.expectNetCredit(saleId, 150000, 2250);
    // The page spoke as the processor does, through its notifications: the decline and the approval.
    QStringList notified;
    // Each decision leaves an event naming the sale, the code and the terminal id. The id TIDSN123
    // shows that it was the registered terminal that was charged.
    for (const kit::Map &e : s.all("posCardEvents"))
      if (e.value("counterSaleId").asString() == saleId) notified << e.value("code").asString() + " " + e.value("terminalId").asString();
    notified.sort();
    QCOMPARE(notified, (QStringList{"00 TIDSN123", "05 TIDSN123"}));
    // A second approval conflicts, so the credit checked above cannot be posted twice.
    QCOMPARE(s.drive.call({}, "POST", "/rails/card/" + saleId + "/approve", kit::Map{}).status, 409);
    QCOMPARE(cloud::local::wallet::auditLedger(s.bed.cloud().store()).imbalanceKobo, 0);
  }

  // A member registers the terminal the counter found: the server keeps it pending until Talvik has
  // issued that serial to the business, then approves it; ids and times are the server's own.
  void aTerminalIsApprovedOnlyOnceIssuedToTheBusiness() {
    CounterShop s;
    const Response first = s.registerTerminal(s.kemi, "FW-0042");
    QCOMPARE(first.status, 200);
    const kit::Map pending = CounterShop::body(first).value("terminal").asMap();
    QCOMPARE(pending.value("status").asString(), QString("pending"));
    const QString key = pending.value("id").asString();
    // The id is made by the server and reused below to find the document. The body of the second
    // call tries to replace it with "mine".
    QVERIFY(key.startsWith("fw_"));
    // Registering is not enough to take cards: a sale on a pending terminal is refused with 403.
    QCOMPARE(s.post(s.kemi, "/counter/card-sales", {{"businessId", s.shola}, {"terminalSerial", "FW-0042"},
                                                    {"lines", kit::List{kit::Map{{"itemId", "rice"}, {"quantity", qint64(1)}}}}})
                 .status,
             403);
    s.issueTerminal("FW-0042");
    // Registering again after the issue is what shows the terminal as approved. The status,
    // registeredAt and id in this body are bait, and the checks below show that the last two were
    // ignored.
    const Response again = s.post(s.kemi, "/pos/terminals/register",
                                  {{"businessId", s.shola}, {"terminalId", "TIDFW-0042"}, {"serial", "FW-0042"},
                                   {"status", "approved"}, {"registeredAt", "2020-01-01T00:00:00.000Z"}, {"id", "mine"}});
    QCOMPARE(CounterShop::body(again).value("terminal").asMap().value("status").asString(), QString("approved"));
    const kit::Map stored = s.stored("posTerminals/" + key);
    QCOMPARE(stored.value("businessId").asString(), s.shola);
    QCOMPARE(stored.value("registeredAt").asString(), pending.value("registeredAt").asString());  // kept from the first registration
    // No document appeared under the id the caller chose. An absent one reads as an empty map,
    // which contains no status.
    QVERIFY(!s.stored("posTerminals/mine").contains("status"));

    const Response beat = s.post(s.kemi, "/pos/terminals/heartbeat",
                                 {{"businessId", s.shola}, {"serial", "FW-0042"}, {"terminalId", "TIDFW-0042"},
                                  {"appVersion", "3f9a1c"}, {"baseAppPresent", true}, {"lastSeenAt", "2001-01-01T00:00:00.000Z"}});
    QCOMPARE(beat.status, 200);
    const kit::Map seen = s.stored("posTerminals/" + key);
    QCOMPARE(seen.value("appVersion").asString(), QString("3f9a1c"));
    QCOMPARE(seen.value("baseAppPresent").asBool(), true);
    // ISO times sort as text, so anything later than "2020" cannot be the 2001 value sent in the
    // heartbeat; the server put in its own time.
    QVERIFY(seen.value("lastSeenAt").asString() > QString("2020"));
  }

  // The call column is the last part of the route, register or heartbeat. As before, change names
  // a single edit to a body that would be accepted from Tayo.
  void terminalCallsRefuseWhatTheyMayNot_data() {
    QTest::addColumn<QString>("call");
    QTest::addColumn<QString>("who");
    QTest::addColumn<QString>("change");
    QTest::addColumn<int>("status");
    QTest::newRow("register: outsider") << "register" << "ada" << "" << 403;
    QTest::newRow("register: no serial") << "register" << "tayo" << "no serial" << 400;
    QTest::newRow("register: serial with a path") << "register" << "tayo" << "path serial" << 400;
    QTest::newRow("register: other provider") << "register" << "tayo" << "provider" << 400;
    QTest::newRow("register: bad business id") << "register" << "tayo" << "bad business" << 400;
    QTest::newRow("register: held by another business") << "register" << "ada" << "ada's own" << 409;
    QTest::newRow("heartbeat: outsider") << "heartbeat" << "ada" << "" << 403;
    QTest::newRow("heartbeat: never registered") << "heartbeat" << "tayo" << "unknown serial" << 404;
    // Ada asks for her own business, so the terminal is simply not found there. When she names
    // Shola's shop, two rows up, she gets 403 instead.
    QTest::newRow("heartbeat: another business's terminal") << "heartbeat" << "ada" << "ada's own" << 404;
    QTest::newRow("heartbeat: other terminal id") << "heartbeat" << "tayo" << "other tid" << 409;
  }
  void terminalCallsRefuseWhatTheyMayNot() {
    QFETCH(QString, call);
    QFETCH(QString, who);
    QFETCH(QString, change);
    QFETCH(int, status);
    CounterShop s;
    // Puts SN777 in the shop's hands before each row, so the conflict rows have an owner to
    // collide with and the heartbeat rows a terminal to miss.
    QCOMPARE(s.registerTerminal(s.tayo, "SN777").status, 200);  // pending, held by Mama's Shop
    kit::Map b{{"businessId", s.shola}, {"serial", "SN777"}, {"terminalId", "TIDSN777"}, {"provider", "flutterwave"}};
    if (change == "no serial") b.insert("serial", "");
    if (change == "path serial") b.insert("serial", "../SN777");
    if (change == "provider") b.insert("provider", "other");
    if (change == "bad business") b.insert("businessId", "a/b");
    if (change == "ada's own") b.insert("businessId", s.ada);  // Ada names her own business
    if (change == "unknown serial") b.insert("serial", "SN999");
    if (change == "other tid") b.insert("terminalId", "TID000");
    // The key is worked out by the server's own function, so the test reads the same document as
    // the routes do.
    const kit::Map before = s.stored("posTerminals/" + cloud::local::pos_terminals::terminalKey("SN777"));
    QCOMPARE(s.post(s.bed.uidOf(who), "/pos/terminals/" + call, b).status, status);
    // Compares the whole document, so a refused call may not leave even a new time or status
    // behind.
    QVERIFY(s.stored("posTerminals/" + cloud::local::pos_terminals::terminalKey("SN777")) == before);
  }

  // No client reads or writes the terminals, not even the team.
  void noClientTouchesTheTerminals() {
    CounterShop s;
    const QString key = CounterShop::body(s.registerTerminal(s.tayo, "SN555")).value("terminal").asMap().value("id").asString();
    // Shola owns the shop, so if she is refused, rank within the team does not open the
    // collection.
    auto &shola = s.bed.client("shola").firestore();
    // Both start as true and are cleared by the exceptions, so a call that went through would fail
    // the checks at the end.
    bool read = true, written = true;
    try {
      kit::test::await(shola.doc("posTerminals/" + key).get());
    } catch (const std::exception &) {
      read = false;
    }
    try {
      kit::test::await(shola.doc("posTerminals/" + key).update(kit::Map{{"status", "approved"}}));
    } catch (const std::exception &) {
      written = false;
    }
    QVERIFY(!read);
    QVERIFY(!written);
  }

  // The day's close counts what each business took in that West Africa day by channel: gross, the
  // merchant fees its wallet credits gave up (cash gives none), and net, beside the shelf and the book.
  void theDailyCloseTotalsTheDay() {
    CounterShop s;
    // The shelf was counted an hour ago, earlier than the sales below, so their units come off
    // this count.
    const QString counted = kit::isoUtc(kit::Clock::nowUtc().addSecs(-3600));
    s.put("businessProfiles/" + s.shola + "/menu/rice", {{"stockQty", qint64(10)}, {"stockUpdatedAt", counted}});
    // Oil was counted and found to be at zero, which makes it the one product out of stock. Salt
    // below has the same zero but no count time, and is left out of both figures.
    s.put("businessProfiles/" + s.shola + "/menu/oil",
          {{"name", "Oil"}, {"priceKobo", qint64(90000)}, {"stockQty", qint64(0)}, {"stockUpdatedAt", counted}});
    // Never counted: neither low nor out, as the products screen shows it.
    s.put("businessProfiles/" + s.shola + "/menu/salt", {{"name", "Salt"}, {"priceKobo", qint64(20000)}, {"stockQty", qint64(0)}});
    const kit::List rice{kit::Map{{"itemId", "rice"}, {"quantity", qint64(1)}}};
    s.approvedTerminal("SN123");
    s.post(s.tayo, "/counter/sales", s.cashSale("tayo01_d1"));  // ₦3,050 in cash
    kit::Map credit = s.cashSale("tayo01_d2", "credit");
    credit.insert("customerName", "Bisi");
    s.post(s.tayo, "/counter/sales", credit);  // ₦3,050 booked
    const kit::Map transfer = CounterShop::body(s.post(s.tayo, "/counter/sales", {{"businessId", s.shola}, {"lines", rice}}));
    QCOMPARE(s.drive.bankSend(transfer.value("sale").asMap().value("account").asMap().value("accountNumber").asString(), 1500.0).status, 200);
    const QString card = CounterShop::body(s.post(s.tayo, "/counter/card-sales", {{"businessId", s.shola}, {"terminalSerial", "SN123"}, {"lines", rice}}))
                             .value("saleId").asString();
    QCOMPARE(s.drive.call({}, "POST", "/rails/card/" + card + "/approve", kit::Map{}).status, 200);
    const kit::Map cashOut = CounterShop::body(s.post(s.tayo, "/counter/sales", {{"businessId", s.shola}, {"kind", "cash_out"},
                                                                                 {"cashKobo", qint64(500000)}, {"feeKobo", qint64(10000)}}));
    QCOMPARE(s.drive.bankSend(cashOut.value("sale").asMap().value("account").asMap().value("accountNumber").asString(), 5100.0).status, 200);
    s.post(s.tayo, "/counter/sales", {{"businessId", s.shola}, {"lines", rice}});  // still waiting: not counted

    // Uses the same two minutes back as cashSale(), so the day asked for is the cash sale's own
    // even when the test runs just after midnight.
    const QDate today = cloud::local::counter::businessDate(kit::Clock::nowUtc().addSecs(-120));
    QCOMPARE(cloud::local::counter::runDailyClose(s.bed.cloud().store(), today), 1);
    const kit::Map close = s.stored("businessProfiles/" + s.shola + "/dailyClose/" + today.toString(Qt::ISODate));
    // Five sales: three paid (cash, transfer, card), one on credit and one cash-out. The cash-out
    // counts here but not in paidCount, and the waiting sale counts in neither.
    QCOMPARE(close.value("salesCount").asInt(), 5);
    QCOMPARE(close.value("paidCount").asInt(), 3);
    QCOMPARE(close.value("grossKobo").asInt(), 305000 + 150000 + 150000);
    QCOMPARE(close.value("totalKobo").asInt(), 305000 + 150000 + 150000);
    QCOMPARE(close.value("feeKobo").asInt(), 2250 + 2250);
    // 305000 in cash without a fee plus twice 147750 makes 600500, which is the gross of 605000
    // less the 4500 in fees.
    QCOMPARE(close.value("netKobo").asInt(), 305000 + 2 * (150000 - 2250));
    QCOMPARE(close.value("cashOutKobo").asInt(), 500000);
    // The fee is taken on the full 510000 transferred, not on the 500000 of cash: 510000 × 1.5 % =
    // 7650.
    QCOMPARE(close.value("cashOutFeeKobo").asInt(), 7650);  // 1.5 % of the ₦5,100 transferred
    QCOMPARE(close.value("creditKobo").asInt(), 305000);
    const kit::Map channels = close.value("byChannel").asMap();
    QCOMPARE(channels.value("cash").asInt(), 305000);
    QCOMPARE(channels.value("counter_transfer").asInt(), 150000);
    QCOMPARE(channels.value("counter_card").asInt(), 150000);
    QCOMPARE(close.value("topItems").asList().front().asMap().value("name").asString(), QString("Rice"));
    // Four units are the paid ones: two for cash, one by transfer, one by card. The two sold on
    // credit are left out here although they did leave the shelf, so this figure and the stock
    // below differ by two.
    QCOMPARE(close.value("topItems").asList().front().asMap().value("qty").asInt(), 4);
    QCOMPARE(close.value("bookedCount").asInt(), 1);
    QCOMPARE(close.value("bookedKobo").asInt(), 305000);
    // The four rice the day sold (cash, credit, transfer and card) left the shelf: 10 - 6 is low.
    QCOMPARE(s.stored("businessProfiles/" + s.shola + "/menu/rice").value("stockQty").asInt(), 4);
    QCOMPARE(close.value("lowStockCount").asInt(), 1);
    QCOMPARE(close.value("outOfStockCount").asInt(), 1);
    // The wallet holds exactly the day's net credits, and the books agree.
    QCOMPARE(s.stored("businesses/" + s.shola).value("balanceKobo").asInt(), 2 * (150000 - 2250) + 510000 - 7650);
    QCOMPARE(cloud::local::wallet::auditLedger(s.bed.cloud().store()).imbalanceKobo, 0);
  }

  // The server's own figures from what was recorded: a cash sale, a transfer sale and an invoice with
  // VAT are each money in once, their merchant fees money out, and the counter's day holds only its sales.
  void theBooksCountEachRecordedPaymentOnce() {
    CounterShop s;
    s.put("businesses/" + s.shola, {{"ownerUid", s.shola}, {"consentedAt", kit::isoUtc(kit::Clock::nowUtc())}});
    QCOMPARE(s.post(s.tayo, "/counter/sales", s.cashSale("tayo01_b1")).status, 200);  // ₦3,050 in cash
    const kit::Map transfer = CounterShop::body(
        s.post(s.tayo, "/counter/sales", {{"businessId", s.shola}, {"lines", kit::List{kit::Map{{"itemId", "rice"}, {"quantity", qint64(1)}}}}}));
    QCOMPARE(s.drive.bankSend(transfer.value("sale").asMap().value("account").asMap().value("accountNumber").asString(), 1500.0).status, 200);
    // 2 × ₦1,500 and 7.5 % VAT: ₦3,225, paid by Ada from her wallet.
    s.put("aiBusinessInvoices/" + s.shola + "/invoices/inv1",
          {{"kind", "invoice"}, {"status", "open"}, {"number", "INV-2026-AB12CD"}, {"customerName", "Ada"}, {"taxTenthPercent", qint64(75)},
           {"amountKobo", qint64(322500)},
           {"lineItems", kit::List{kit::Map{{"description", "Bread"}, {"quantity", qint64(2)}, {"unitPriceKobo", qint64(150000)}}}}});
    // Funds Ada's wallet by posting straight to the ledger. The two amounts, 500000 and -500000,
    // cancel out, and the balance covers the invoice of 322500.
    cloud::local::runServerTransaction(s.bed.cloud().store(), [&](cloud::local::ServerTransaction &tx) {
      namespace w = cloud::local::wallet;
      w::Ledger(tx).post("funding", w::newReference(), {{w::walletAccount(s.ada), 500000}, {w::systemAccount(w::cardClearing), -500000}});
    });
    const Response paid = s.post(s.ada, "/business/invoices/inv1/pay", {{"merchantUid", s.shola}, {"pinToken", s.drive.pinToken(s.ada)}});
    QCOMPARE(paid.status, 200);
    const qint64 invoiceFee = CounterShop::body(paid).value("merchantFeeKobo").asInt();
    // 322500 × 1.5 % is 4837.5, and the half kobo goes up to 4838. This amount does not divide
    // evenly, so it pins down the rounding.
    QCOMPARE(invoiceFee, 4838);  // 1.5 % of ₦3,225, rounded

    const kit::Map health = CounterShop::body(s.drive.call(s.shola, "GET", "/api/business/" + s.shola + "/health"));
    const kit::Map profit = health.value("profitability").asMap();
    // Gross amounts, 777500 in all. The fees are not taken off here but appear as money out on the
    // next line, 2250 + 4838 = 7088.
    QCOMPARE(profit.value("moneyInKobo").asInt(), 305000 + 150000 + 322500);
    QCOMPARE(profit.value("moneyOutKobo").asInt(), 2250 + invoiceFee);
    const QDate today = cloud::local::counter::businessDate(kit::Clock::nowUtc().addSecs(-120));
    QCOMPARE(cloud::local::counter::runDailyClose(s.bed.cloud().store(), today), 1);
    const kit::Map close = s.stored("businessProfiles/" + s.shola + "/dailyClose/" + today.toString(Qt::ISODate));
    // The invoice was paid on the same day but is no counter sale, so the close has two payments
    // worth 455000 while the books have three.
    QCOMPARE(close.value("paidCount").asInt(), 2);
    QCOMPARE(close.value("totalKobo").asInt(), 305000 + 150000);
  }

  // Every way a sale is made takes its units off the shelf once, in the commit that makes it paid or
  // booked: a replayed record, a second bank payment or a sale left waiting and cancelled take nothing
  // more. Only a counted good has a figure to take from.
  void everySaleTakesItsStockOnce() {
    CounterShop s;
    const QString rice = "businessProfiles/" + s.shola + "/menu/rice";
    const QString beans = "businessProfiles/" + s.shola + "/menu/beans";
    // Gives rice a figure and a count time. Beans get neither, which is what marks them as goods
    // that are not counted.
    s.put(rice, {{"stockQty", qint64(20)}, {"stockUpdatedAt", kit::isoUtc(kit::Clock::nowUtc().addSecs(-3600))}});
    s.put(beans, {{"name", "Beans"}, {"priceKobo", qint64(80000)}});
    // Reads the store afresh at each call, so every check sees what the last request left behind.
    const auto shelf = [&] { return s.stored(rice).value("stockQty").asInt(); };
    // Puts one beans line into each sale, so an uncounted product passes through the same stock
    // step every time.
    const auto lines = [](qint64 riceUnits) {
      return kit::List{kit::Map{{"itemId", "rice"}, {"quantity", riceUnits}}, kit::Map{{"itemId", "beans"}, {"quantity", qint64(1)}}};
    };

    kit::Map cash = s.cashSale("cashOnce001");  // two rice and a typed bag
    QCOMPARE(s.post(s.tayo, "/counter/sales", cash).status, 200);
    QCOMPARE(shelf(), 18);
    QCOMPARE(s.post(s.tayo, "/counter/sales", cash).status, 200);
    QCOMPARE(shelf(), 18);
    kit::Map credit = s.cashSale("creditOnce01", "credit");
    credit.insert("customerName", "Bisi");
    // Rice stands on two lines, one unit and two. They have to be added up first, 18 - 3 = 15;
    // taking each from the same starting figure would leave 17 or 16.
    credit.insert("lines", kit::List{kit::Map{{"itemId", "rice"}, {"quantity", qint64(1)}}, kit::Map{{"itemId", "rice"}, {"quantity", qint64(2)}}});
    QCOMPARE(s.post(s.tayo, "/counter/sales", credit).status, 200);
    QCOMPARE(shelf(), 15);

    const kit::Map transfer = CounterShop::body(s.post(s.tayo, "/counter/sales", {{"businessId", s.shola}, {"lines", lines(1)}}));
    QCOMPARE(shelf(), 15);  // waiting: nothing has left yet
    const QString number = transfer.value("sale").asMap().value("account").asMap().value("accountNumber").asString();
    // One rice and one beans: 150000 + 80000 = 230000 kobo, sent as ₦2,300.
    QCOMPARE(s.drive.bankSend(number, 2300.0).status, 200);
    QCOMPARE(shelf(), 14);
    QCOMPARE(s.drive.bankSend(number, 2300.0).status, 409);
    QCOMPARE(shelf(), 14);

    s.approvedTerminal("SN777");
    const QString card = CounterShop::body(s.post(s.tayo, "/counter/card-sales", {{"businessId", s.shola}, {"terminalSerial", "SN777"}, {"lines", lines(4)}}))
                             .value("saleId").asString();
    QCOMPARE(s.drive.call({}, "POST", "/rails/card/" + card + "/decline", kit::Map{}).status, 200);
    // A declined card takes nothing, and the approval that follows takes the four units, 14 - 4 =
    // 10.
    QCOMPARE(shelf(), 14);
    QCOMPARE(s.drive.call({}, "POST", "/rails/card/" + card + "/approve", kit::Map{}).status, 200);
    QCOMPARE(shelf(), 10);

    const QString waiting = CounterShop::body(s.post(s.tayo, "/counter/sales", {{"businessId", s.shola}, {"lines", lines(5)}}))
                                .value("saleId").asString();
    QCOMPARE(s.post(s.tayo, "/counter/sales/" + waiting + "/cancel", {}).status, 200);
    QCOMPARE(shelf(), 10);

    // One move per sale that took stock, each naming its sale; beans were never counted and stay so.
    int moves = 0;
    for (const kit::Map &m : s.all("businessProfiles/" + s.shola + "/stockMoves")) {
      QCOMPARE(m.value("itemId").asString(), QString("rice"));
      QCOMPARE(m.value("kind").asString(), QString("sale"));
      QVERIFY(!m.value("saleId").asString().isEmpty());
      ++moves;
    }
    // Cash, credit, transfer and card make one move each. The credit sale has two rice lines but
    // still one move, and the replay, the second payment and the cancelled sale add none.
    QCOMPARE(moves, 4);
    // Selling an uncounted product must not create a stock figure. A stored zero or negative
    // number would make it look counted.
    QVERIFY(!s.stored(beans).contains("stockUpdatedAt"));
    QVERIFY(!s.stored(beans).contains("stockQty"));
  }

  // A sale recorded into a day already closed writes that day's close again with it; a sale of today
  // leaves the closes alone until the day ends.
  void aBackDatedSaleReopensItsClosedDay() {
    CounterShop s;
    const QDateTime yesterday = kit::Clock::nowUtc().addDays(-1);
    const QDate day = cloud::local::counter::businessDate(yesterday);
    kit::Map first = s.cashSale("backDated01");
    first.insert("soldAt", kit::isoUtc(yesterday));
    // Recorded before the day has a close, so it is simply part of the first run below and sets no
    // reopenedAt.
    QCOMPARE(s.post(s.tayo, "/counter/sales", first).status, 200);
    QCOMPARE(cloud::local::counter::runDailyClose(s.bed.cloud().store(), day), 1);
    const QString closePath = "businessProfiles/" + s.shola + "/dailyClose/" + day.toString(Qt::ISODate);
    QCOMPARE(s.stored(closePath).value("paidCount").asInt(), 1);
    QVERIFY(!s.stored(closePath).contains("reopenedAt"));

    // Comes between the close and the late sale, so the count of 2 checked below also shows that
    // today's sale did not slip into yesterday's close.
    QCOMPARE(s.post(s.tayo, "/counter/sales", s.cashSale("today00001")).status, 200);
    kit::Map late = s.cashSale("backDated02");
    late.insert("soldAt", kit::isoUtc(yesterday.addSecs(60)));
    QCOMPARE(s.post(s.tayo, "/counter/sales", late).status, 200);
    // Polled, because the close may be written again shortly after the sale's own answer has come
    // back. A plain comparison could read the old count of 1.
    QTRY_COMPARE(s.stored(closePath).value("paidCount").asInt(), 2);
    QCOMPARE(s.stored(closePath).value("totalKobo").asInt(), 2 * 305000);
    QVERIFY(s.stored(closePath).contains("reopenedAt"));
    const QString today = cloud::local::counter::businessDate(kit::Clock::nowUtc()).toString(Qt::ISODate);
    // Today has a sale but no close, as nothing has run one for it and recording a sale does not
    // create the first close of a day.
    QVERIFY(s.stored("businessProfiles/" + s.shola + "/dailyClose/" + today).isEmpty());
  }
};

// The Q_OBJECT class is defined in this .cpp, so the moc output has to be included after it.
// Without that include the class's meta-object would be missing and the test would not link.
TALVIK_TEST(CounterRoutesTest)
#include "tst_counter_routes.moc"
