#include <QTest>

#include "../business/team_bed.h"
#include "cloud/local/api/common/business_wallet.h"
#include "cloud/local/api/wallet_ledger.h"
#include "kit/clock.h"
#include "support/test_main.h"

using teamtest::TeamBed;
using teamtest::Caller;
namespace wallet = cloud::local::wallet;
namespace business_wallet = cloud::local::business_wallet;

namespace {

// Ada's verified business with Bola as its manager and Carl on staff; Dayo is a customer with ₦20,000.
struct BizWalletShop : TeamBed {
  BizWalletShop() {
    put("businessProfiles/" + ada, {{"businessName", "Ada Foods"}, {"status", "verified"}});
    put("businessMembers/" + ada + "/roster/" + bola, {{"uid", bola}, {"role", "manager"}, {"status", "active"}});
    put("businessMembers/" + ada + "/roster/" + carl, {{"uid", carl}, {"role", "staff"}, {"status", "active"}});
    const auto funded = drive.bankSend(drive.accountNumberOf(dayo), 20000);
    if (funded.status != 200) qFatal("funding failed");
  }
  kit::Map consent() const {
    const QString now = kit::isoUtc(kit::Clock::nowUtc());
    return {{"ownerUid", ada},    {"consentedAt", now},    {"consentVersion", business_wallet::consentVersion},
            {"freezePercent", 0}, {"riskPoolPercent", 10}, {"updatedAt", now}};
  }
  void turnOn() { put("businesses/" + ada, consent()); }
  cloud::local::Response account(const QString &who) {
    return drive.call(who, "GET", "/api/wallet/business/" + ada + "/virtual-account");
  }
  cloud::local::Response pay(const QString &who, double naira, const QString &key = wallettest::Driver::newKey()) {
    return post(who, "/api/wallet/transfer",
                {{"pinClient", "2"}, {"pinToken", drive.pinToken(who)}, {"recipientUid", ada}, {"amount", naira},
                 {"businessId", ada}, {"narration", "2 bags of rice"}, {"idempotencyKey", key}});
  }
  QList<kit::Map> books(const QString &collection) {
    cloud::local::QuerySpec q;
    q.collectionPath = collection;
    QList<kit::Map> out;
    for (const auto &d : bed.cloud().store().query(q, Caller::serverRights())) out << d.data;
    return out;
  }
  void expectBooksBalance() {
    const wallet::LedgerAudit audit = wallet::auditLedger(bed.cloud().store());
    QCOMPARE(audit.postingSumKobo, 0);
    QCOMPARE(audit.imbalanceKobo, 0);
    QCOMPARE(audit.negativeWallets, 0);
  }
};

}  // namespace

class TestBusinessWalletRoutes : public QObject {
  Q_OBJECT

 private slots:
  void merchantFeeFollowsTheRule_data() {
    QTest::addColumn<qint64>("gross");
    QTest::addColumn<qint64>("fee");
    QTest::newRow("1 kobo keeps it all") << qint64(1) << qint64(0);
    QTest::newRow("rounded up") << qint64(101) << qint64(2);
    QTest::newRow("1.5%") << qint64(1000000) << qint64(15000);
    QTest::newRow("capped at 2,000") << qint64(100000000) << qint64(200000);
  }
  void merchantFeeFollowsTheRule() {
    QFETCH(qint64, gross);
    QFETCH(qint64, fee);
    QCOMPARE(business_wallet::merchantFeeKobo(gross), fee);
  }

  // The number is the business's, issued once the owner consents, to its team only.
  void theAccountNumberIsIssuedOnceToTheTeam() {
    BizWalletShop s;
    QCOMPARE(s.account(s.ada).status, 409);
    s.turnOn();
    QCOMPARE(s.account(s.dayo).status, 403);
    const cloud::local::Response first = s.account(s.ada);
    QCOMPARE(first.status, 200);
    const kit::Map a = TeamBed::body(first);
    QCOMPARE(a.value("status").asBool(), true);
    QVERIFY(wallet::isAccountNumber(a.value("accountNumber").asString()));
    QVERIFY(a.value("accountName").asString().startsWith(business_wallet::partnerDisplayName));
    QVERIFY(a.value("accountName").asString().endsWith("Ada Foods"));
    QVERIFY(wallet::isAccountNumber(a.value("backupAccountNumber").asString()));
    QCOMPARE(TeamBed::body(s.account(s.carl)).value("accountNumber"), a.value("accountNumber"));
    QCOMPARE(TeamBed::body(s.account(s.ada)).value("accountNumber"), a.value("accountNumber"));
    // The owner's personal number is another one.
    QVERIFY(s.drive.accountNumberOf(s.ada) != a.value("accountNumber").asString());
  }

  // The local bank pays the business's number: the business wallet takes it less the fee, the owner's
  // personal wallet is untouched, and the books show the payment and its fee.
  void aBankTransferLandsInTheBusinessWallet() {
    BizWalletShop s;
    s.turnOn();
    const QString number = TeamBed::body(s.account(s.ada)).value("accountNumber").asString();
    const cloud::local::Response sent = s.drive.bankSend(number, 1000, "Kemi Stores");
    QCOMPARE(sent.status, 200);
    const kit::Map figures = s.stored("businesses/" + s.ada);
    QCOMPARE(figures.value("balanceKobo").asInt(), 100000 - 1500);
    QCOMPARE(figures.value("totalInflowsKobo").asInt(), 100000 - 1500);
    QCOMPARE(figures.value("consentVersion").asString(), business_wallet::consentVersion);
    QCOMPARE(s.drive.balanceOf(s.ada), 0);
    const auto entries = s.books("businessTransactions");
    QCOMPARE(entries.size(), 2);
    qint64 in = 0, out = 0;
    for (const kit::Map &e : entries) {
      if (e.value("direction").asString() == "credit") {
        in += e.value("amountKobo").asInt();
        QCOMPARE(e.value("counterparty").asString(), QString("Kemi Stores"));
      } else {
        out += e.value("amountKobo").asInt();
        QVERIFY(e.value("reference").asString().endsWith("_fee"));
      }
    }
    QCOMPARE(in, 100000);
    QCOMPARE(out, 1500);
    s.expectBooksBalance();
  }

  // Paying from a personal wallet: the payer pays the amount only, once per key; the business bears
  // the fee; a business without its wallet on still gets paid into its owner's wallet as before.
  void aPersonalWalletPaysTheBusiness() {
    BizWalletShop s;
    s.turnOn();
    const QString key = wallettest::Driver::newKey();
    const cloud::local::Response paid = s.pay(s.dayo, 5000, key);
    QCOMPARE(paid.status, 200);
    QCOMPARE(TeamBed::body(paid).value("receipt").asMap().value("recipientName").asString(), QString("Ada Foods"));
    QCOMPARE(TeamBed::body(paid).value("totalChargeKobo").asInt(), 500000);
    QCOMPARE(s.pay(s.dayo, 5000, key).status, 200);  // the replay moves nothing
    QCOMPARE(s.drive.balanceOf(s.dayo), 2000000 - 500000);
    QCOMPARE(s.drive.balanceOf(s.ada), 0);
    QCOMPARE(s.stored("businesses/" + s.ada).value("balanceKobo").asInt(), 500000 - 7500);
    const auto received = s.books("businessWalletTransactions");
    QCOMPARE(received.size(), 2);
    s.expectBooksBalance();

    // The owner cannot pay their own business; an unverified one cannot be paid.
    QCOMPARE(s.pay(s.ada, 10).status, 400);
    s.put("businessProfiles/" + s.ada, {{"status", "pending"}});
    QCOMPARE(s.pay(s.dayo, 10).status, 404);
    s.expectBooksBalance();
  }

  // Before the PIN the customer is told, by the server, whose invoice it is and what paying it takes:
  // the business's own name and the total of its lines, whatever the stored copy claims; the refusals
  // the payment would meet come first, and asking moves nothing.
  void anInvoiceIsQuotedAsItWouldBeCharged() {
    BizWalletShop s;
    s.turnOn();
    const QString path = "aiBusinessInvoices/" + s.ada + "/invoices/inv1";
    s.put(path, {{"kind", "invoice"}, {"number", "INV-2026-INV001"}, {"status", "open"}, {"customerName", "Ada Foods"},
                 {"amountKobo", 150000},
                 {"lineItems", kit::List{kit::Map{{"description", "Cake"}, {"quantity", 3}, {"unitPriceKobo", 50000}}}}});
    const auto quote = [&](const QString &who) {
      return s.drive.call(who, "GET", "/api/business/invoices/inv1/quote?merchantUid=" + s.ada);
    };
    const cloud::local::Response told = quote(s.dayo);
    QCOMPARE(told.status, 200);
    const kit::Map q = TeamBed::body(told);
    QCOMPARE(q.value("businessName").asString(), QString("Ada Foods"));
    QCOMPARE(q.value("invoiceNumber").asString(), QString("INV-2026-INV001"));
    QCOMPARE(q.value("amountKobo").asInt(), 150000);
    QCOMPARE(s.drive.balanceOf(s.dayo), 2000000);

    QCOMPARE(quote(s.bola).status, 403);  // the team cannot pay its own invoice
    QCOMPARE(s.drive.call(s.dayo, "GET", "/api/business/invoices/nothing/quote?merchantUid=" + s.ada).status, 404);
    QCOMPARE(s.drive.call({}, "GET", "/api/business/invoices/inv1/quote?merchantUid=" + s.ada).status, 401);
    s.put(path, {{"amountKobo", 100}});  // a stored total its lines do not make is never quoted
    QCOMPARE(TeamBed::body(quote(s.dayo)).value("code").asString(), QString("TOTAL_MISMATCH"));
    s.put(path, {{"amountKobo", 150000}, {"customerId", s.carl}});
    QCOMPARE(quote(s.dayo).status, 403);
    s.put(path, {{"customerId", s.dayo}, {"status", "paid"}});
    QCOMPARE(quote(s.dayo).status, 409);
  }

  void aWalletThatIsOffLeavesOldPaymentsAsTheyWere() {
    BizWalletShop s;
    QCOMPARE(s.pay(s.dayo, 100).status, 200);
    QCOMPARE(s.drive.balanceOf(s.ada), 10000);
    QVERIFY(s.books("businessTransactions").isEmpty());
    s.expectBooksBalance();
  }

  // Hand-recorded entries go in the books only, which are the owner's and the managers' to keep: staff
  // record neither money in nor money out, and each entry names who made it.
  void manualEntriesAreBooksOnly() {
    BizWalletShop s;
    s.turnOn();
    const QString path = "/api/wallet/business/" + s.ada + "/ledger-entry";
    const kit::Map sale{{"amount", 2500.0}, {"direction", "credit"}, {"description", "Rice"}, {"counterparty", "Walk-in"},
                        {"paidBy", "cash"}, {"recordedBy", s.ada}};
    QCOMPARE(s.post(s.carl, path, sale).status, 403);
    QCOMPARE(s.post(s.carl, path, {{"amount", 10.0}, {"direction", "debit"}, {"purpose", "supplier"}}).status, 403);
    const cloud::local::Response booked = s.post(s.bola, path, sale);
    QCOMPARE(booked.status, 200);
    QVERIFY(TeamBed::body(booked).value("reference").asString().startsWith("MAN-"));
    QCOMPARE(s.post(s.bola, path, {{"amount", 10.0}, {"direction", "debit"}, {"purpose", "supplier"}}).status, 200);
    QCOMPARE(s.post(s.dayo, path, sale).status, 403);
    QCOMPARE(s.post(s.ada, path, {{"amount", 0.0}, {"direction", "credit"}}).status, 400);
    QCOMPARE(s.stored("businesses/" + s.ada).value("balanceKobo").asInt(), 0);
    const auto entries = s.books("businessTransactions");
    QCOMPARE(entries.size(), 2);
    for (const kit::Map &e : entries) {
      QCOMPARE(e.value("source").asString(), QString("manual"));
      QCOMPARE(e.value("recordedBy").asString(), s.bola);
    }
  }

  // The owner consents on the server's terms and touches none of its figures; the books are the
  // owner's and the managers' to read, and nobody's to write.
  void theRulesKeepTheFiguresTheServers() {
    BizWalletShop s;
    auto &ada = s.bed.firestore();
    auto &bola = s.bed.client("bola").firestore();
    auto &carl = s.bed.client("carl").firestore();
    auto &dayo = s.bed.client("dayo").firestore();
    const auto doc = [&](cloud::Firestore &db) { return db.collection("businesses").doc(s.ada); };
    kit::Map richer = s.consent();
    richer.insert("balanceKobo", qint64(99999999));
    QCOMPARE(s.attempt(doc(ada).set(richer, cloud::SetOptions::mergeAll())), QString("permission-denied"));
    kit::Map otherTerms = s.consent();
    otherTerms.insert("riskPoolPercent", 0);
    QCOMPARE(s.attempt(doc(ada).set(otherTerms, cloud::SetOptions::mergeAll())), QString("permission-denied"));
    QCOMPARE(s.attempt(doc(bola).set(s.consent(), cloud::SetOptions::mergeAll())), QString("permission-denied"));
    QCOMPARE(s.attempt(doc(ada).set(s.consent(), cloud::SetOptions::mergeAll())), QString("no error"));
    // After money has come in, consenting again keeps the figures.
    const QString number = TeamBed::body(s.account(s.ada)).value("accountNumber").asString();
    QCOMPARE(s.drive.bankSend(number, 100).status, 200);
    QCOMPARE(s.attempt(doc(ada).set(s.consent(), cloud::SetOptions::mergeAll())), QString("no error"));
    QCOMPARE(s.stored("businesses/" + s.ada).value("balanceKobo").asInt(), 10000 - 150);
    // The figures are the owner's and the managers'; staff do not read them.
    QCOMPARE(s.attempt(doc(bola).get()), QString("no error"));
    QCOMPARE(s.attempt(doc(carl).get()), QString("permission-denied"));
    QCOMPARE(s.attempt(doc(dayo).get()), QString("permission-denied"));
    QCOMPARE(s.account(s.carl).status, 200);  // the account number still reaches the whole team

    const auto books = [&](cloud::Firestore &db) {
      return db.collection("businessTransactions").where("businessId", "==", s.ada).get();
    };
    QCOMPARE(s.attempt(books(ada)), QString("no error"));
    QCOMPARE(s.attempt(books(bola)), QString("no error"));
    QCOMPARE(s.attempt(books(carl)), QString("permission-denied"));
    QCOMPARE(s.attempt(books(dayo)), QString("permission-denied"));
    QCOMPARE(s.attempt(ada.collection("businessTransactions").add({{"businessId", s.ada}, {"direction", "credit"},
                                                                   {"amountKobo", 100}})),
             QString("permission-denied"));
  }
};

TALVIK_TEST(TestBusinessWalletRoutes)
#include "tst_business_wallet_routes.moc"
