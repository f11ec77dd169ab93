// The counter of Ada Foods over a talvik-cloud server, with the owner at the counter and a customer, each
// at the app in a process of their own: a cart charged by transfer turns Paid within a second of the local
// bank's credit; a cash sale made while the server is down waits on the device and goes through once when
// it is back; a credit sale is booked, its reminder reaches the customer's chat, and it is settled; the
// customer pays the business from its page while "Get paid" is open; the day closes with the day's
// figures, and the business's books and the personal wallets balance to the kobo, read as the apps would.
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

#include "../../../cloud/wallet/wallet_driver.h"
#include "../../../server/server_client.h"
#include "cloud/firestore/firestore.h"
#include "cloud/local/api/common/counter_sales.h"
#include "cloud/local/api/wallet_ledger.h"
#include "cloud/remote/wire_codec.h"
#include "counter_peer.h"
#include "kit/clock.h"
#include "support/acceptance_steps.h"
#include "support/cloud_program.h"
#include "support/cloud_testbed.h"
#include "support/peer_process.h"
#include "support/test_main.h"
#include "support/wait.h"

using talvik::test::CloudProgram;
using talvik::test::CloudTestbed;
using talvik::test::PeerProcess;
using talvik::test::WireClient;
using namespace talvik::test::acceptance;
using namespace Qt::StringLiterals;
namespace wallet = cloud::local::wallet;

TALVIK_TEST_CHILD(counterPerson, counter_acceptance::counterMain)

namespace {

// The local bank's page at the server, as a browser posts its form: the status.
int counterBankPageSends(const QString &base, const QString &number, const QString &naira, const QString &sender) {
  QNetworkAccessManager network;
  QNetworkRequest request{QUrl(base + u"/rails/bank/send"_s)};
  request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
  const QUrlQuery form{{u"accountNumber"_s, number}, {u"amount"_s, naira}, {u"senderName"_s, sender}};
  QNetworkReply *reply = network.post(request, form.toString(QUrl::FullyEncoded).toUtf8());
  if (!talvik::test::waitUntil([reply] { return reply->isFinished(); }, answerPatienceMs)) return 0;
  const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  reply->deleteLater();
  return status;
}

// A person's own client of the server, signed in with their password, reading what the rules let them.
struct CounterReader {
  WireClient wire;
  QString token;
  CounterReader(const QString &base, const QString &login) : wire(base) {
    token = wire.post(u"/v1/auth/signIn"_s, kit::Map{{"email", CloudTestbed::emailOf(login)}, {"password", CloudTestbed::passwordOf(login)}})
                .json["idToken"].asString();
  }
  // A wallet's balance: 0 for a wallet never opened, -1 when the read is refused.
  qint64 balanceOf(const QString &path) {
    const auto reply = wire.post(u"/v1/documents/get"_s, kit::Map{{"path", path}}, token);
    if (reply.status != 200) return -1;
    if (reply.json["document"].isNull()) return 0;
    return cloud::wire::decodeDocument(reply.json["document"]).data.value(u"balanceKobo"_s).asInt();
  }
  std::optional<kit::Map> get(const QString &path) {
    const auto reply = wire.post(u"/v1/documents/get"_s, kit::Map{{"path", path}}, token);
    if (reply.status != 200 || reply.json["document"].isNull()) return std::nullopt;
    return cloud::wire::decodeDocument(reply.json["document"]).data;
  }
  // The documents of `collection` whose `field` is `value`; none when refused.
  QList<kit::Map> where(const QString &collection, const QString &field, const QString &value) {
    cloud::QuerySpec asked;
    asked.collectionPath = collection;
    asked.filters.push_back(cloud::Filter::where(field, cloud::FilterOp::Equal, value));
    const auto reply = wire.post(u"/v1/documents/query"_s, kit::Map{{"query", cloud::wire::encodeQuery(asked)}}, token);
    QList<kit::Map> out;
    for (const kit::Value &doc : reply.json["documents"].asList()) out << cloud::wire::decodeDocument(doc).data;
    return out;
  }
};

}  // namespace

class CounterJourneyTest : public QObject {
  Q_OBJECT

 private slots:
  void aDayAtTheCounterOverTheServer() {
    QTemporaryDir root;
    const QString folder = root.path() + u"/server"_s;
    QString ada, bola;
    {
      // Everything the day starts with is made in the server's folder before it starts.
      CloudTestbed bed(talvik::test::CloudTestbedOptions{false, true, folder});
      ada = signedUpPerson(bed, u"ada"_s, u"Ada"_s, u"ada"_s);
      bola = signedUpPerson(bed, u"bola"_s, u"Bola"_s, u"bola_b"_s);
      kit::test::await(bed.admin().doc(u"businessProfiles/"_s + ada).set({{u"status"_s, u"verified"_s}, {u"businessName"_s, u"Ada Foods"_s}}));
      kit::test::await(bed.admin().doc(u"businessProfiles/%1/menu/rice"_s.arg(ada)).set(
          {{u"name"_s, u"Rice 5kg"_s}, {u"priceKobo"_s, qint64(650000)}, {u"available"_s, true}}));
      // Bola's proven phone number, which he lets people find him by, is how the counter's customer book finds him.
      kit::test::await(bed.admin().doc(u"users/"_s + bola).set(
          kit::Map{{"emailVerified", true}, {"phoneVerified", true}, {"phoneVerifiedNumber", "+2348035550101"}, {"privacyShowPhone", true}}, cloud::SetOptions::mergeAll()));
      wallettest::Driver drive(bed.cloud());
      QCOMPARE(drive.bankSend(drive.accountNumberOf(bola), 20000).status, 200);
    }
    CloudProgram server;
    QVERIFY(server.start(folder, 0, {}, {u"--test-rails"_s}));
    const quint16 port = server.port();
    const QString base = server.url;

    PeerProcess adaApp({QString(), u"counterPerson"_s, {}, {}, talvik::test::cloudProgramEnvironment(base)});
    PeerProcess bolaApp({QString(), u"counterPerson"_s, {}, {}, talvik::test::cloudProgramEnvironment(base)});
    QVERIFY(adaApp.start());
    QVERIFY(bolaApp.start());
    QCOMPARE(atHome(adaApp, u"ada"_s), u"ok "_s + ada);
    QCOMPARE(atHome(bolaApp, u"bola"_s), u"ok "_s + bola);
    const QString number = told(adaApp, u"turn-on"_s).section(u' ', 1);
    QVERIFY2(wallet::isAccountNumber(number), qPrintable(number));
    QCOMPARE(told(adaApp, u"counter Ada Foods"_s), u"ok Counter · Ada Foods"_s);

    // By transfer: the bank page pays the one-time account, and the counter shows Paid within a second.
    QCOMPARE(told(adaApp, u"pick Rice 5kg"_s), u"ok cart ₦6,500.00"_s);
    QCOMPARE(told(adaApp, u"pick Rice 5kg"_s), u"ok cart ₦13,000.00"_s);
    const QString charged = told(adaApp, u"charge"_s);
    QVERIFY2(charged.startsWith(u"ok "_s) && charged.endsWith(u" ₦13,000.00"_s), qPrintable(charged));
    const QString account = charged.section(u' ', 1, 1);
    QCOMPARE(account.size(), 10);
    QCOMPARE(counterBankPageSends(base, account, u"13000"_s, u"Kemi Obi"_s), 200);
    const QString paid = told(adaApp, u"paid"_s);
    QVERIFY2(paid.startsWith(u"ok paid "_s), qPrintable(paid));
    QVERIFY2(paid.section(u' ', 2).toLongLong() < 1000, qPrintable(paid));
    qInfo("credit to Paid: %s ms", qPrintable(paid.section(u' ', 2)));
    // The account took its amount once.
    QCOMPARE(counterBankPageSends(base, account, u"13000"_s, u"Kemi Obi"_s), 409);

    // The server goes away: a cash sale waits on the device, and goes through on its own when it is back.
    server.kill();
    QCOMPARE(told(adaApp, u"cash 2500"_s), u"ok kept 1"_s);
    CloudProgram again;
    QVERIFY(again.start(folder, port, {}, {u"--test-rails"_s}));
    const QString flushed = told(adaApp, u"waiting"_s);
    QVERIFY2(flushed.startsWith(u"ok none"_s) && flushed.contains(u"1 waiting sale sent."_s), qPrintable(flushed));
    CounterReader adaReads(base, u"ada"_s);
    const QList<kit::Map> sales = adaReads.where(u"counterSales"_s, u"businessId"_s, ada);
    QList<kit::Map> cash;
    for (const kit::Map &s : sales)
      if (s.value(u"paymentMethod"_s).asString() == u"cash"_s) cash << s;
    QCOMPARE(cash.size(), 1);
    QCOMPARE(cash.first().value(u"amountKobo"_s).asInt(), 250000);
    QCOMPARE(cash.first().value(u"actorUid"_s).asString(), ada);

    // On credit: booked for Bola, whose chat with the business gets the reminder; settled later in cash.
    QCOMPARE(told(adaApp, u"pick Rice 5kg"_s), u"ok cart ₦6,500.00"_s);
    const QString booked = told(adaApp, u"book Bola|0803 555 0101"_s);
    QVERIFY2(booked.startsWith(u"ok booked "_s), qPrintable(booked));
    const QString creditSale = booked.section(u' ', 2);
    QCOMPARE(told(adaApp, u"remind "_s + creditSale), u"ok Reminder sent in the business chat."_s);
    const QString reminder = u"Hello Bola, a reminder from Ada Foods: ₦6,500.00 for 1 x Rice 5kg booked on %1 is still open. Thank you."_s
                                 .arg(QLocale(QLocale::English, QLocale::UnitedStates).toString(QDate::currentDate(), u"d MMM"_s));
    QCOMPARE(told(bolaApp, u"inbox"_s), u"ok list"_s);
    QCOMPARE(told(bolaApp, u"open-row Ada Foods"_s), u"ok chat Ada Foods"_s);
    QVERIFY2(told(bolaApp, u"sees "_s + reminder).startsWith(u"ok sees "_s), "Bola does not see the reminder");
    QCOMPARE(told(bolaApp, u"back"_s), u"ok inbox"_s);
    QCOMPARE(told(adaApp, u"settle "_s + creditSale + u"|Cash"_s), u"ok Settled. Receipt ready."_s);

    // Bola pays the business from its page while Ada's "Get paid" is open.
    QCOMPARE(told(adaApp, u"top"_s), u"ok home"_s);
    QVERIFY2(told(adaApp, u"get-paid"_s).startsWith(u"ok "_s), "no Get paid");
    QCOMPARE(told(bolaApp, u"set-pin 2580"_s), u"ok pin set"_s);
    const QString payment = told(bolaApp, u"pay-business "_s + ada + u" 5000 2580"_s);
    QVERIFY2(payment.startsWith(u"ok Ada Foods 500000 | "_s), qPrintable(payment));
    QCOMPARE(told(adaApp, u"landed ₦5,000.00"_s), u"ok ₦5,000.00 from Bola"_s);

    QVERIFY(adaApp.finish());
    QVERIFY(bolaApp.finish());

    // The day closes (the close job's hook, on the server's folder while it is stopped), and the ledger
    // audits clean.
    again.kill();
    const QDate day = cloud::local::counter::businessDate(kit::Clock::nowUtc());
    {
      CloudTestbed bed(talvik::test::CloudTestbedOptions{false, true, folder});
      QVERIFY(cloud::local::counter::runDailyClose(bed.cloud().store(), day) >= 1);
      const wallet::LedgerAudit audit = wallet::auditLedger(bed.cloud().store());
      QCOMPARE(audit.postingSumKobo, 0);
      QCOMPARE(audit.imbalanceKobo, 0);
      QCOMPARE(audit.negativeWallets, 0);
    }
    CloudProgram after;
    QVERIFY(after.start(folder, port));
    CounterReader owner(base, u"ada"_s);
    const std::optional<kit::Map> close = owner.get(u"businessProfiles/%1/dailyClose/%2"_s.arg(ada, day.toString(Qt::ISODate)));
    QVERIFY(close);
    QCOMPARE(close->value(u"salesCount"_s).asInt(), 3);
    QCOMPARE(close->value(u"takenKobo"_s).asInt(), 1300000 + 250000 + 650000);
    QCOMPARE(close->value(u"transferKobo"_s).asInt(), 1300000);
    QCOMPARE(close->value(u"cashKobo"_s).asInt(), 250000);
    QCOMPARE(close->value(u"creditKobo"_s).asInt(), 650000);
    // The merchant fee, 1.5 % rounded up, is taken only from the part paid into the business wallet.
    QCOMPARE(close->value(u"feeKobo"_s).asInt(), 19500);
    QCOMPARE(close->value(u"netKobo"_s).asInt(), 1300000 + 250000 + 650000 - 19500);
    QCOMPARE(close->value(u"bookedCount"_s).asInt(), 0);

    // The business's books: money in from the counter's transfer and Bola's payment, less the fees the
    // server charged on them, is what its wallet holds; the owner's personal wallet is untouched.
    // The cash and the credit settled by hand are in the books too, as money in that no wallet holds.
    qint64 in = 0, out = 0, byHand = 0;
    for (const kit::Map &e : owner.where(u"businessTransactions"_s, u"businessId"_s, ada)) {
      const qint64 amount = e.value(u"amountKobo"_s).asInt();
      if (e.value(u"reference"_s).asString().startsWith(u"HAND-"_s)) byHand += amount;
      else (e.value(u"direction"_s).asString() == u"credit"_s ? in : out) += amount;
    }
    QCOMPARE(byHand, 250000 + 650000);
    QCOMPARE(in, 1300000 + 500000);
    // The fees: 1.5 % of Bola's payment and of the counter's transfer.
    QCOMPARE(out, 7500 + 19500);
    QCOMPARE(owner.balanceOf(u"businesses/"_s + ada), in - out);
    QCOMPARE(owner.balanceOf(u"wallets/"_s + ada), 0);
    CounterReader customer(base, u"bola"_s);
    QCOMPARE(customer.balanceOf(u"wallets/"_s + bola), 2000000 - 500000);
  }
};

TALVIK_TEST(CounterJourneyTest)
#include "tst_counter_journey.moc"
