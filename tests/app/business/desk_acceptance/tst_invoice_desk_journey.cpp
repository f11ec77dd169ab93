// The business and its customer, each at the app in a process of their own over one cloud folder: Ada
// issues a ₦1,500 invoice from her business and keeps its QR open; Chidi pastes its code into his
// wallet's Pay and pays it behind his PIN; Ada's QR turns paid by itself and her desk shows the invoice
// paid, with the business wallet credited less the merchant fee. Ada then has Kesu write a letter in her
// workspace and exports it as her branded PDF and as a Word file, both read back here.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "desk_peer.h"
#include "cloud/firestore/firestore.h"
#include "cloud/local/api/wallet_ledger.h"
#include "cloud/local/api/wallet_support.h"
#include "cloud/local/local_cloud.h"
#include "cloud/local/store/server_transaction.h"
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

TALVIK_TEST_CHILD(deskPerson, desk_acceptance::deskPersonMain)

namespace {

QString programOutput(const QString &program, const QStringList &arguments) {
  QProcess p;
  p.start(program, arguments);
  if (!p.waitForFinished(30000)) return {};
  return QString::fromUtf8(p.readAllStandardOutput());
}

}  // namespace

class InvoiceDeskJourneyTest : public QObject {
  Q_OBJECT

 private slots:
  void anInvoicePaidFromTheWalletAndALetterExported() {
    CloudTestbed bed(talvik::test::CloudTestbedOptions{false, true, {}});
    const QString ada = signedUpPerson(bed, u"ada"_s, u"Ada"_s, u"ada"_s);
    const QString chidi = signedUpPerson(bed, u"chidi"_s, u"Chidi"_s, u"chidi_o"_s);
    kit::test::await(bed.admin().doc(u"users/"_s + chidi).set(kit::Map{{"emailVerified", true}}, cloud::SetOptions::mergeAll()));
    kit::test::await(bed.admin().doc(u"businessProfiles/"_s + ada).set(
        {{u"businessName"_s, u"Ada Bakes"_s}, {u"phoneNumber"_s, u"0803 000 1111"_s}, {u"address"_s, u"12 Allen Avenue, Ikeja"_s}}));
    // What Ada's business details form saved.
    kit::test::await(bed.admin().doc(u"aiBusinessProfiles/"_s + ada).set(
        {{u"businessName"_s, u"Ada Bakes"_s}, {u"industry"_s, u"Bakery"_s}, {u"contactPhone"_s, u"0803 000 1111"_s},
         {u"contactEmail"_s, u"hello@adabakes.ng"_s}, {u"address"_s, u"12 Allen Avenue, Ikeja"_s}, {u"brandColorHex"_s, u"#7A1FA2"_s}}));
    desk_acceptance::fundWallet(bed, chidi, 500000);

    PeerProcess adaApp({bed.folder(), u"deskPerson"_s, {}, {}, {}});
    PeerProcess chidiApp({bed.folder(), u"deskPerson"_s, {}, {}, {}});
    QVERIFY(adaApp.start());
    QVERIFY(chidiApp.start());
    QCOMPARE(atHome(adaApp, u"ada"_s), u"ok "_s + ada);
    QCOMPARE(atHome(chidiApp, u"chidi"_s), u"ok "_s + chidi);

    QVERIFY(told(adaApp, u"wallet-on"_s).startsWith(u"ok "_s));
    const QString issued = told(adaApp, u"issue 1500 Chidi Okafor"_s);
    QVERIFY2(issued.startsWith(u"ok ₦1,500.00 {"_s), qPrintable(issued));
    const QString code = issued.section(u' ', 2);

    QCOMPARE(told(chidiApp, u"set-pin 2580"_s), u"ok pin set"_s);
    const QString paid = told(chidiApp, u"pay 2580 "_s + code);
    // He is shown whom he pays and how much before his PIN, and a receipt after it.
    QVERIFY2(paid.startsWith(u"ok INV-"_s) && paid.contains(u" paid: ₦1,500.00."_s), qPrintable(paid));
    QVERIFY2(paid.contains(u"Amount|₦1,500.00"_s) && paid.contains(u"|Invoice "_s + paid.section(u' ', 1, 1)), qPrintable(paid));
    const QString number = paid.section(u' ', 1, 1);

    QCOMPARE(told(adaApp, u"qr-paid"_s), u"ok Paid | ₦1,500.00 | "_s + number + u" · paid into your business wallet"_s);
    QCOMPARE(told(adaApp, u"desk"_s), u"ok "_s + number + u" Paid"_s);
    const auto figures = bed.cloud().store().get(u"businesses/"_s + ada, cloud::local::Caller::serverRights());
    QVERIFY(figures);
    QCOMPARE(figures->data.value(u"balanceKobo"_s).asInt(), 150000 - 2250);  // 1.5 % merchant fee
    const auto chidiWallet = bed.cloud().store().get(u"wallets/"_s + chidi, cloud::local::Caller::serverRights());
    QCOMPARE(chidiWallet->data.value(u"balanceKobo"_s).asInt(), 500000 - 150000);
    QCOMPARE(wallet::auditLedger(bed.cloud().store()).imbalanceKobo, 0);

    QTemporaryDir out;
    const QString exported = told(adaApp, u"letter "_s + out.path());
    QVERIFY2(exported.startsWith(u"ok ada-bakes-formal letter-"_s), qPrintable(exported));
    const QStringList files = exported.mid(3).split(u".pdf "_s);
    QCOMPARE(files.size(), 2);
    const QString pdf = out.filePath(files[0] + u".pdf"_s), docx = out.filePath(files[1]);
    QVERIFY2(docx.endsWith(u".docx"_s) && QFileInfo(docx).fileName().startsWith(u"ada-bakes-formal-letter-"_s), qPrintable(docx));
    if (!QStandardPaths::findExecutable(u"pdftotext"_s).isEmpty()) {
      const QString text = programOutput(u"pdftotext"_s, {pdf, u"-"_s});
      QVERIFY2(text.contains(u"Ada Bakes"_s) && text.contains(u"12 Allen Avenue"_s) && text.contains(u"Chidi"_s), qPrintable(text));
    }
    if (!QStandardPaths::findExecutable(u"unzip"_s).isEmpty()) {
      const QString body = programOutput(u"unzip"_s, {u"-p"_s, docx, u"word/document.xml"_s});
      QVERIFY2(body.contains(u"<w:body>"_s) && body.contains(u"Chidi"_s), qPrintable(body.left(300)));
    }

    QVERIFY(adaApp.finish());
    QVERIFY(chidiApp.finish());
  }
};

TALVIK_TEST(InvoiceDeskJourneyTest)
#include "tst_invoice_desk_journey.moc"
