// Ada at the counter of Ada Foods, in an app of her own over the cloud folder: a sale waits beside the
// business account it recommends; a customer's bank transfer of the sale's amount into that account
// closes the sale as Paid, with the line on what Talvik kept, and the books hold the sale, not an
// unmatched transfer. A transfer of another amount pays no sale and stays money in.
#include <QLocale>
#include <QTest>

#include "../../../cloud/wallet/wallet_driver.h"
#include "cloud/local/api/common/business_wallet.h"
#include "cloud/local/api/wallet_ledger.h"
#include "cloud/local/api/wallet_support.h"
#include "cloud/local/local_cloud.h"
#include "counter_peer.h"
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

TALVIK_TEST_CHILD(counterCashier, counter_acceptance::counterMain)

namespace {

QList<kit::Map> where(CloudTestbed &bed, const QString &collection, const QString &field, const QString &value) {
  cloud::QuerySpec asked;
  asked.collectionPath = collection;
  asked.filters.push_back(cloud::Filter::where(field, cloud::FilterOp::Equal, value));
  QList<kit::Map> out;
  for (const auto &doc : bed.cloud().store().query(asked, cloud::local::Caller::serverRights())) out << doc.data;
  return out;
}

}  // namespace

class CounterBusinessAccountTest : public QObject {
  Q_OBJECT

 private slots:
  void aTransferToTheBusinessAccountClosesTheSaleItPays() {
    CloudTestbed bed(talvik::test::CloudTestbedOptions{false, true, {}});
    const QString ada = signedUpPerson(bed, u"ada"_s, u"Ada"_s, u"ada"_s);
    kit::test::await(bed.admin().doc(u"businessProfiles/"_s + ada).set(
        {{u"businessName"_s, u"Ada Foods"_s}, {u"ownerId"_s, ada}, {u"status"_s, u"verified"_s}}));
    kit::test::await(bed.admin().doc(u"businessProfiles/%1/menu/rice"_s.arg(ada)).set(
        {{u"name"_s, u"Rice 5kg"_s}, {u"priceKobo"_s, qint64(650000)}, {u"available"_s, true}}));

    PeerProcess adaApp({bed.folder(), u"counterCashier"_s, {}, {}, {}});
    QVERIFY(adaApp.start());
    QCOMPARE(atHome(adaApp, u"ada"_s), u"ok "_s + ada);
    const QString number = told(adaApp, u"turn-on"_s).section(u' ', 1);
    QVERIFY2(wallet::isAccountNumber(number), qPrintable(number));
    QCOMPARE(told(adaApp, u"counter Ada Foods"_s), u"ok Counter · Ada Foods"_s);

    QCOMPARE(told(adaApp, u"pick Rice 5kg"_s), u"ok cart ₦6,500.00"_s);
    const QString charged = told(adaApp, u"charge"_s);
    QVERIFY2(charged.startsWith(u"ok "_s), qPrintable(charged));
    QCOMPARE(told(adaApp, u"business-account"_s), u"ok "_s + number + u"|Business account · best, no fee"_s);

    // The customer's bank sends the amount to the business account, not to the one-time number.
    wallettest::Driver drive(bed.cloud());
    QCOMPARE(drive.bankSend(number, 6500, u"Walk-in customer"_s).status, 200);
    const qint64 fee = cloud::local::business_wallet::merchantFeeKobo(650000);
    QCOMPARE(told(adaApp, u"kept"_s), u"ok Talvik kept ₦%1 · ₦%2 reached your business wallet"_s
                                          .arg(QLocale(QLocale::English).toString(fee / 100.0, 'f', 2),
                                               QLocale(QLocale::English).toString((650000 - fee) / 100.0, 'f', 2)));
    const QString paid = told(adaApp, u"paid"_s);
    QVERIFY2(paid.startsWith(u"ok paid "_s), qPrintable(paid));

    // Another amount pays no waiting sale: it is money in, and the sale still waits.
    QCOMPARE(told(adaApp, u"pick Rice 5kg"_s), u"ok cart ₦6,500.00"_s);
    QVERIFY(told(adaApp, u"charge"_s).startsWith(u"ok "_s));
    QCOMPARE(drive.bankSend(number, 1000, u"Kemi Obi"_s).status, 200);
    QVERIFY(adaApp.finish());

    const QList<kit::Map> sales = where(bed, u"counterSales"_s, u"businessId"_s, ada);
    QCOMPARE(sales.size(), 2);
    int paidSales = 0, waiting = 0;
    for (const kit::Map &s : sales) {
      const QString status = s.value(u"status"_s).asString();
      if (status == u"paid"_s) {
        ++paidSales;
        QVERIFY(!s.value(u"receiptNumber"_s).asString().isEmpty());
        QCOMPARE(s.value(u"merchantFeeKobo"_s).asInt(), fee);
        QCOMPARE(s.value(u"payment"_s).asMap().value(u"senderName"_s).asString(), u"Walk-in customer"_s);
      }
      if (status == u"awaiting_payment"_s) ++waiting;
    }
    QCOMPARE(paidSales, 1);
    QCOMPARE(waiting, 1);
    // The books: the sale with its lines, and Kemi's transfer as money in; nothing of the walk-in left unmatched.
    QStringList inflows;
    for (const kit::Map &e : where(bed, u"businessTransactions"_s, u"businessId"_s, ada))
      if (e.value(u"direction"_s).asString() == u"credit"_s)
        inflows << e.value(u"description"_s).asString() + u'/' + QString::number(e.value(u"amountKobo"_s).asInt()) +
                       (e.value(u"saleId"_s).asString().isEmpty() ? u""_s : u"/sale"_s);
    inflows.sort();
    QCOMPARE(inflows, (QStringList{u"Bank transfer from Kemi Obi/100000"_s, u"Counter sale/650000/sale"_s}));
    const wallet::LedgerAudit audit = wallet::auditLedger(bed.cloud().store());
    QCOMPARE(audit.postingSumKobo, 0);
    QCOMPARE(audit.imbalanceKobo, 0);
  }
};

TALVIK_TEST(CounterBusinessAccountTest)
#include "tst_counter_business_account.moc"
