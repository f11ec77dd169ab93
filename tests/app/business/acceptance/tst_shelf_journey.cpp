// Two members of one business at the app in processes of their own over one cloud folder. Shola, the
// owner, receives a delivery of malt by scanning it (and saves the goods-in note, a PDF poppler reads),
// counts the shelf and prints a sheet of shelf labels whose Code 128 codes zxing-cpp reads back from
// the printed page. Tayo, on the staff, watches the figures move on his own shelf and never sees what
// the malt cost, on the screen or by asking the cloud himself.
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "cloud/firestore/firestore.h"
#include "shelf_peer.h"
#include "support/acceptance_steps.h"
#include "support/cloud_testbed.h"
#include "support/error_code.h"
#include "support/pdf_reading.h"
#include "support/peer_process.h"
#include "support/test_main.h"

using talvik::test::CloudTestbed;
using talvik::test::PeerProcess;
using namespace talvik::test::acceptance;
using namespace Qt::StringLiterals;

TALVIK_TEST_CHILD(shelfMember, shelf_acceptance::shelfMain)

namespace {

QByteArray fileBytes(const QString &path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

class ShelfJourneyTest : public QObject {
  Q_OBJECT

 private slots:
  void theOwnerReceivesCountsAndLabelsWhileStaffWatch() {
    CloudTestbed bed(talvik::test::CloudTestbedOptions{false, true, {}});
    const QString shola = signedUpPerson(bed, u"shola"_s, u"Shola"_s, u"shola"_s);
    const QString tayo = signedUpPerson(bed, u"tayo"_s, u"Tayo"_s, u"tayo"_s);
    kit::test::await(bed.admin().doc(u"businessProfiles/"_s + shola).set(
        {{u"businessName"_s, u"Mama's Shop"_s}, {u"ownerId"_s, shola}, {u"status"_s, u"verified"_s}}));
    kit::test::await(bed.admin().doc(u"businessMembers/%1/roster/%2"_s.arg(shola, tayo)).set(
        {{u"uid"_s, tayo}, {u"role"_s, u"staff"_s}, {u"status"_s, u"active"_s}}));
    const auto product = [&](const QString &id, const kit::Map &data) {
      kit::test::await(bed.admin().doc(u"businessProfiles/%1/menu/%2"_s.arg(shola, id)).set(data));
    };
    product(u"malt"_s, {{u"name"_s, u"Malt"_s}, {u"priceKobo"_s, 50000}, {u"packOf"_s, 12}, {u"packName"_s, u"Carton"_s},
                        {u"sku"_s, u"TV-MALT"_s}, {u"trackStock"_s, true}, {u"stockQty"_s, 0}, {u"available"_s, true}});
    product(u"rice"_s, {{u"name"_s, u"Rice 5kg"_s}, {u"priceKobo"_s, 1250000}, {u"unit"_s, u"bag"_s}, {u"sku"_s, u"TV-RICE-5"_s},
                        {u"trackStock"_s, true}, {u"available"_s, true}});
    product(u"soap"_s, {{u"name"_s, u"Soap"_s}, {u"priceKobo"_s, 30000}, {u"available"_s, true}});
    QTemporaryDir out;

    PeerProcess owner({bed.folder(), u"shelfMember"_s, {}, {}, {}});
    PeerProcess staff({bed.folder(), u"shelfMember"_s, {}, {}, {}});
    QVERIFY(owner.start());
    QVERIFY(staff.start());
    QCOMPARE(atHome(owner, u"shola"_s), u"ok "_s + shola);
    QCOMPARE(atHome(staff, u"tayo"_s), u"ok "_s + tayo);
    const QString open = u"shelf "_s + shola + u"|Mama's Shop"_s;
    QCOMPARE(told(owner, open), u"ok list 3"_s);
    QCOMPARE(told(staff, open), u"ok list 3"_s);

    // Three cartons of malt at ₦150 a bottle, scanned in; the note saved where Shola chose.
    const QString note = out.filePath(u"goods-in.pdf"_s);
    QCOMPARE(told(owner, u"goodsin TV-MALT|3|150|Ade Distributors|"_s + note),
             u"ok Malt / 3 Cartons · 36 units · ₦150 each"_s);
    const QString noteText = talvik::test::pdfText(fileBytes(note)).simplified();
    for (const QString &part : {u"Mama's Shop"_s, u"GOODS IN"_s, u"GI-000001"_s, u"From Ade Distributors"_s, u"36 (3 Carton)"_s,
                                u"Cost of this delivery: N5,400.00"_s})
      QVERIFY2(noteText.contains(part), qPrintable(part + u" in "_s + noteText));
    QCOMPARE(told(staff, u"sees Malt|36 left"_s), u"ok 36 left"_s);

    // The count finds six bottles fewer; Tayo's shelf follows.
    QCOMPARE(told(owner, u"count Malt|30"_s),
             u"ok Count recorded / 6 units missing. / Missing stock at selling price: ₦3,000 / Malt: 36 → 30 (-6)"_s);
    QCOMPARE(told(staff, u"sees Malt|30 left"_s), u"ok 30 left"_s);

    // A sheet of labels for the two products with a code, printed; the printed page scans back.
    const QString printed = out.filePath(u"labels.pdf"_s);
    QCOMPARE(told(owner, u"labels "_s + printed), u"ok printed"_s);
    const QList<QImage> pages = talvik::test::renderPdfPages(fileBytes(printed), 200);
    QCOMPARE(pages.size(), 1);
    QStringList codes;
    for (int column = 0; column < 3; ++column)
      codes << talvik::test::readCode128(pages[0], talvik::test::labelSheetCell(0, column, ReceiptPageFormat::a4().widthPt, 200));
    // The shelf lists them by heading and name: malt, then rice; soap has no code and no label.
    QCOMPARE(codes, (QStringList{u"TV-MALT"_s, u"TV-RICE-5"_s, QString()}));

    // What the malt cost is Shola's and her managers' only.
    QCOMPARE(told(staff, u"cost Malt"_s), u"ok cost []"_s);
    QCOMPARE(told(owner, u"cost Malt"_s), u"ok cost [150]"_s);
    const QString costDoc = u"businessProfiles/%1/itemPrivate/malt"_s.arg(shola);
    auto refused = bed.client(u"tayo"_s).firestore().doc(costDoc).get(cloud::Source::server);
    QCOMPARE(talvik::test::errorCodeOf<cloud::FirestoreError>([&] { kit::test::await(std::move(refused)); }),
             u"permission-denied"_s);
    QVERIFY(owner.finish());
    QVERIFY(staff.finish());
  }
};

TALVIK_TEST(ShelfJourneyTest)
#include "tst_shelf_journey.moc"
