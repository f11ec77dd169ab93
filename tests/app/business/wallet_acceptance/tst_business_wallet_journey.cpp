// The owner of Ada Foods and a customer, each at the app in a process of their own over one cloud folder:
// the owner turns the business wallet on and keeps "Get paid" open; the customer pays from the business's
// page with the personal wallet, and the local bank page pays the business's account number. The sheet
// shows each payment as it lands, and the books balance to the kobo.
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>
#include <QUrlQuery>

#include "../../../cloud/wallet/wallet_driver.h"
#include "bizwallet_peer.h"
#include "cloud/firestore/firestore.h"
#include "cloud/local/api/wallet_ledger.h"
#include "support/acceptance_steps.h"
#include "support/cloud_testbed.h"
#include "support/peer_process.h"
#include "support/test_main.h"
#include "support/wait.h"

using talvik::test::CloudTestbed;
using talvik::test::PeerProcess;
using namespace talvik::test::acceptance;
using namespace Qt::StringLiterals;
namespace wallet = cloud::local::wallet;

TALVIK_TEST_CHILD(bizWalletPerson, bizwallet_acceptance::bizWalletMain)

namespace {

// The local bank's page, as a browser posts its form: the status.
int bizWalletBankPageSends(CloudTestbed &bed, const QString &number, const QString &naira, const QString &sender) {
  QNetworkAccessManager network;
  QNetworkRequest request{QUrl(u"http://127.0.0.1:%1/rails/bank/send"_s.arg(bed.cloud().port()))};
  request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
  const QUrlQuery form{{u"accountNumber"_s, number}, {u"amount"_s, naira}, {u"senderName"_s, sender}};
  QNetworkReply *reply = network.post(request, form.toString(QUrl::FullyEncoded).toUtf8());
  if (!talvik::test::waitUntil([reply] { return reply->isFinished(); }, answerPatienceMs)) return 0;
  const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  reply->deleteLater();
  return status;
}

qint64 bizWalletFigureOf(CloudTestbed &bed, const QString &path) {
  const auto doc = bed.cloud().store().get(path, cloud::local::Caller::serverRights());
  return doc ? doc->data.value(u"balanceKobo"_s).asInt() : 0;
}

}  // namespace

class BusinessWalletJourneyTest : public QObject {
  Q_OBJECT

 private slots:
  void aCustomerAndTheBankPayTheBusinessWhileGetPaidIsOpen() {
    CloudTestbed bed(talvik::test::CloudTestbedOptions{false, true, {}});
    const QString ada = signedUpPerson(bed, u"ada"_s, u"Ada"_s, u"ada"_s);
    const QString bola = signedUpPerson(bed, u"bola"_s, u"Bola"_s, u"bola_b"_s);
    kit::test::await(bed.admin().doc(u"businessProfiles/"_s + ada).set({{u"status"_s, u"verified"_s}, {u"businessName"_s, u"Ada Foods"_s}}));
    kit::test::await(bed.admin().doc(u"users/"_s + bola).set(kit::Map{{"emailVerified", true}}, cloud::SetOptions::mergeAll()));
    wallettest::Driver drive(bed.cloud());
    QCOMPARE(drive.bankSend(drive.accountNumberOf(bola), 20000).status, 200);

    PeerProcess adaApp({bed.folder(), u"bizWalletPerson"_s, {}, {}, {}});
    PeerProcess bolaApp({bed.folder(), u"bizWalletPerson"_s, {}, {}, {}});
    QVERIFY(adaApp.start());
    QVERIFY(bolaApp.start());
    QCOMPARE(atHome(adaApp, u"ada"_s), u"ok "_s + ada);
    QCOMPARE(atHome(bolaApp, u"bola"_s), u"ok "_s + bola);

    const QString number = told(adaApp, u"turn-on"_s).section(u' ', 1);
    QVERIFY2(wallet::isAccountNumber(number), qPrintable(number));
    const QString sheet = told(adaApp, u"get-paid"_s);
    QCOMPARE(sheet, u"ok "_s + number.left(3) + u' ' + number.mid(3, 3) + u' ' + number.mid(6));

    QCOMPARE(told(bolaApp, u"set-pin 2580"_s), u"ok pin set"_s);
    QCOMPARE(told(bolaApp, u"pay-business "_s + ada + u" 5000 2580"_s),
             u"ok Ada Foods 500000 | No fee is added for you. Ada Foods pays a ₦75.00 payment fee out of what it receives."_s);
    QCOMPARE(told(adaApp, u"landed ₦5,000.00"_s), u"ok ₦5,000.00 from Bola"_s);

    // Money in from the bank page: the open sheet moves on to it.
    QCOMPARE(bizWalletBankPageSends(bed, number, u"1000"_s, u"Kemi Stores"_s), 200);
    QCOMPARE(told(adaApp, u"landed ₦1,000.00"_s), u"ok ₦1,000.00 from Kemi Stores"_s);

    QCOMPARE(bizWalletFigureOf(bed, u"businesses/"_s + ada), (500000 - 7500) + (100000 - 1500));
    QCOMPARE(bizWalletFigureOf(bed, u"wallets/"_s + ada), 0);
    QCOMPARE(bizWalletFigureOf(bed, u"wallets/"_s + bola), 2000000 - 500000);
    const wallet::LedgerAudit audit = wallet::auditLedger(bed.cloud().store());
    QCOMPARE(audit.postingSumKobo, 0);
    QCOMPARE(audit.imbalanceKobo, 0);
    QCOMPARE(audit.negativeWallets, 0);

    QVERIFY(adaApp.finish());
    QVERIFY(bolaApp.finish());
  }
};

TALVIK_TEST(BusinessWalletJourneyTest)
#include "tst_business_wallet_journey.moc"
