// A cashier and the shop's owner, each at the app in a process of their own over one cloud folder: Tayo
// sells at Ada Foods' counter on the card terminal Talvik issued to the shop, the card processor's page
// approves the payment, and the counter turns Paid and prints on the terminal. Ada, with "Get paid"
// open, sees the payment land and issues its receipt; the business wallet holds it less the merchant
// fee, and the books balance to the kobo.
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>

#include "card_peer.h"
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

TALVIK_TEST_CHILD(cardPerson, card_acceptance::cardPersonMain)

namespace {

// The card processor's test page, as a browser posts its button: the status.
int cardProcessorPageSays(CloudTestbed &bed, const QString &saleId, const QString &verdict) {
  QNetworkAccessManager network;
  QNetworkRequest request{QUrl(u"http://127.0.0.1:%1/rails/card/%2/%3"_s.arg(bed.cloud().port()).arg(saleId, verdict))};
  request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
  QNetworkReply *reply = network.post(request, QByteArray());
  if (!talvik::test::waitUntil([reply] { return reply->isFinished(); }, answerPatienceMs)) return 0;
  const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  reply->deleteLater();
  return status;
}

}  // namespace

class CounterCardJourneyTest : public QObject {
  Q_OBJECT

 private slots:
  void aCardSaleIsPaidPrintedAndReceiptedAcrossTwoApps() {
    CloudTestbed bed(talvik::test::CloudTestbedOptions{false, true, {}});
    const QString ada = signedUpPerson(bed, u"ada"_s, u"Ada"_s, u"ada"_s);
    const QString tayo = signedUpPerson(bed, u"tayo"_s, u"Tayo"_s, u"tayo_t"_s);
    kit::test::await(bed.admin().doc(u"businessProfiles/"_s + ada).set({{u"status"_s, u"verified"_s}, {u"businessName"_s, u"Ada Foods"_s}}));
    kit::test::await(bed.admin().doc(u"businessProfiles/%1/menu/rice"_s.arg(ada)).set(
        {{u"name"_s, u"Rice 5 kg"_s}, {u"priceKobo"_s, 150000}, {u"available"_s, true}}));
    kit::test::await(bed.admin().doc(u"businessMembers/%1/roster/%2"_s.arg(ada, tayo)).set(
        {{u"uid"_s, tayo}, {u"role"_s, u"staff"_s}, {u"status"_s, u"active"_s}}));
    // Talvik's terminal desk handed the shop terminal FW-7731.
    kit::test::await(bed.admin().doc(u"posApplications/issued1"_s).set(
        {{u"businessId"_s, ada}, {u"status"_s, u"issued"_s}, {u"terminalSerial"_s, u"FW-7731"_s}}));

    PeerProcess adaApp({bed.folder(), u"cardPerson"_s, {}, {}, {}});
    PeerProcess tayoApp({bed.folder(), u"cardPerson"_s, {}, {}, {}});
    QVERIFY(adaApp.start());
    QVERIFY(tayoApp.start());
    QCOMPARE(atHome(adaApp, u"ada"_s), u"ok "_s + ada);
    QCOMPARE(atHome(tayoApp, u"tayo"_s), u"ok "_s + tayo);

    QCOMPARE(told(adaApp, u"get-paid"_s), u"ok open"_s);
    QCOMPARE(told(tayoApp, u"counter "_s + ada + u" FW-7731"_s), u"ok Card"_s);
    const QString taken = told(tayoApp, u"card 0"_s);
    QVERIFY2(taken.startsWith(u"ok "_s) && taken.endsWith(u" 1500.00"_s), qPrintable(taken));
    const QString saleId = taken.section(u' ', 1, 1);

    QCOMPARE(cardProcessorPageSays(bed, saleId, u"approve"_s), 200);
    QCOMPARE(told(tayoApp, u"paid"_s), u"ok Paid | ₦1,500.00 | Receipt no. CS-000001"_s);
    QCOMPARE(told(tayoApp, u"print"_s), u"ok on the terminal"_s);

    QCOMPARE(told(adaApp, u"landed ₦1,500.00"_s), u"ok ₦1,500.00"_s);
    const QString receipt = told(adaApp, u"issue-receipt"_s);
    QVERIFY2(receipt.startsWith(u"ok Ada Foods | N1,500.00"_s) && receipt.contains(u"Rice 5 kg"_s), qPrintable(receipt));

    const auto figures = bed.cloud().store().get(u"businesses/"_s + ada, cloud::local::Caller::serverRights());
    QVERIFY(figures);
    QCOMPARE(figures->data.value(u"balanceKobo"_s).asInt(), 150000 - 2250);  // 1.5 % merchant fee
    const wallet::LedgerAudit audit = wallet::auditLedger(bed.cloud().store());
    QCOMPARE(audit.postingSumKobo, 0);
    QCOMPARE(audit.imbalanceKobo, 0);

    QVERIFY(adaApp.finish());
    QVERIFY(tayoApp.finish());
  }
};

TALVIK_TEST(CounterCardJourneyTest)
#include "tst_counter_card_journey.moc"
