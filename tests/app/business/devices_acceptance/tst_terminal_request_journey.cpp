// The owner and a manager of Ada Foods, each at the app in a process of their own over one cloud folder:
// the manager asks for a card terminal, the owner sees it waiting (and no second form), the terminal desk
// declines it with a note and both see the form again; then the owner gives a customer a receipt for a
// card payment taken on another terminal and prints it on a POS slip.
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "app/wallet/receipt_share_sheet.h"
#include "devices_peer.h"
#include "support/acceptance_steps.h"
#include "support/cloud_testbed.h"
#include "support/pdf_reading.h"
#include "support/peer_process.h"
#include "support/test_main.h"

using talvik::test::CloudTestbed;
using talvik::test::PeerProcess;
using namespace talvik::test::acceptance;
using namespace Qt::StringLiterals;

TALVIK_TEST_CHILD(devicesMember, devices_acceptance::devicesMain)

class TerminalRequestJourneyTest : public QObject {
  Q_OBJECT

 private slots:
  void aManagerAsksForATerminalAndTheOwnerIssuesAReceipt() {
    CloudTestbed bed(talvik::test::CloudTestbedOptions{false, true, {}});
    const QString ada = signedUpPerson(bed, u"ada"_s, u"Ada"_s, u"ada"_s);
    const QString bola = signedUpPerson(bed, u"bola"_s, u"Bola"_s, u"bola_b"_s);
    kit::test::await(bed.admin().doc(u"businessProfiles/"_s + ada).set(
        {{u"businessName"_s, u"Ada Foods"_s}, {u"kycStatus"_s, u"approved"_s}, {u"status"_s, u"verified"_s}}));
    kit::test::await(bed.admin().doc(u"businessMembers/%1/roster/%2"_s.arg(ada, bola)).set(
        {{u"uid"_s, bola}, {u"role"_s, u"manager"_s}, {u"status"_s, u"active"_s}}));
    QTemporaryDir out;

    PeerProcess owner({bed.folder(), u"devicesMember"_s, {}, {}, {}});
    PeerProcess manager({bed.folder(), u"devicesMember"_s, {}, {}, {}});
    QVERIFY(owner.start());
    QVERIFY(manager.start());
    QCOMPARE(atHome(owner, u"ada"_s), u"ok "_s + ada);
    QCOMPARE(atHome(manager, u"bola"_s), u"ok "_s + bola);

    QCOMPARE(told(manager, u"pos "_s + ada + u"|Ada Foods"_s), u"ok A card terminal for Ada Foods / no request + form"_s);
    QCOMPARE(told(owner, u"pos "_s + ada + u"|Ada Foods"_s), u"ok A card terminal for Ada Foods / no request + form"_s);
    QCOMPARE(told(manager, u"ask 4 Broad St, Lagos|Bola O.|300000|rent"_s), u"ok Talvik is looking at your request"_s);
    // The owner's open screen follows the server: the request is there and the form is gone.
    const QString waiting = told(owner, u"sees Talvik is looking at your request"_s);
    QVERIFY2(waiting.startsWith(u"ok Talvik is looking at your request / Sent "_s), qPrintable(waiting));

    // The terminal desk declines it; both screens show the note and offer the form again.
    cloud::local::QuerySpec all;
    all.collectionPath = u"posApplications"_s;
    const auto requests = bed.cloud().store().query(all, cloud::local::Caller::serverRights());
    QCOMPARE(requests.size(), size_t(1));
    QCOMPARE(requests.front().data.value(u"monthlyVolumeKobo"_s).asInt(), 30000000);
    QCOMPARE(requests.front().data.value(u"appliedBy"_s).asString(), bola);
    kit::test::await(bed.admin().doc(requests.front().path).update(
        {{u"status"_s, u"declined"_s}, {u"decisionNote"_s, u"We could not reach Bola on the phone."_s}}));
    QCOMPARE(told(owner, u"sees Not approved this time"_s),
             u"ok Not approved this time + form / We could not reach Bola on the phone."_s);
    QCOMPARE(told(manager, u"sees Not approved this time"_s),
             u"ok Not approved this time + form / We could not reach Bola on the phone."_s);

    // A card payment taken on the market's shared terminal, recorded by hand and given a receipt.
    const QString slip = out.filePath(u"slip.pdf"_s);
    QCOMPARE(told(owner, u"receipt "_s + ada + u"|Chidi Okafor|1250000|pos_card|"_s + slip), u"ok printed"_s);
    QFile file(slip);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray pdf = file.readAll();
    QCOMPARE(qRound(talvik::test::pdfPageSize(pdf).width()), qRound(ReceiptPageFormat::posRoll().widthPt));
    const QString text = talvik::test::pdfText(pdf).simplified().replace(u"\uFB01"_s, u"fi"_s);
    for (const QString &part : {u"Ada Foods"_s, u"Talvik verified business"_s, u"N12,500.00"_s, u"Chidi Okafor"_s,
                                u"Card (POS)"_s, u"CB4471A9"_s,
                                u"Received by Ada Foods and recorded on Talvik. This payment did not pass through Talvik."_s})
      QVERIFY2(text.contains(part), qPrintable(part + u" in "_s + text));
  }
};

TALVIK_TEST(TerminalRequestJourneyTest)
#include "tst_terminal_request_journey.moc"
