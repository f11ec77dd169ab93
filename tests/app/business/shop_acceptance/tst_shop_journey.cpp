// A business's whole first story, in real app processes over one cloud folder (three at most at once).
// Ada sends her shop for verification, sets up headings and two products with a photo and a barcode,
// receives malt (its goods-in note read back from the PDF), counts it and prints shelf labels whose
// Code 128 codes zxing-cpp reads back. Carl, made staff by the cloud's grant, approves the shop at gold
// through the review route. Bola finds it in the directory, follows it, watches "Only 3 left" arrive
// when Ada counts again, buys with his PIN and gets a receipt, then messages the shop; Ada answers from
// the shop's chat. Ada buys a team plan and invites Chidi as a manager and Dayo on the staff; each joins
// from the bell and sees the products. What malt costs is for the owner and managers only: Chidi sees
// it, Dayo neither sees it on the shelf nor may read it from the cloud himself.
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include "../../../cloud/wallet/wallet_driver.h"
#include "app/wallet/receipt_share_sheet.h"
#include "cloud/firestore/firestore.h"
#include "cloud/local/accounts/staff_grant.h"
#include "cloud/local/api/business/business_chats.h"
#include "cloud/local/api/wallet_ledger.h"
#include "cloud/local/local_cloud.h"
#include "cloud/local/store/store.h"
#include "cloud/storage/storage_location.h"
#include "shop_peer.h"
#include "support/acceptance_steps.h"
#include "support/cloud_testbed.h"
#include "support/error_code.h"
#include "support/pdf_reading.h"
#include "support/peer_process.h"
#include "support/test_main.h"
#include "support/wait.h"

using talvik::test::CloudTestbed;
using talvik::test::PeerProcess;
using namespace talvik::test::acceptance;
using namespace Qt::StringLiterals;

TALVIK_TEST_CHILD(shopPerson, shop_acceptance::shopMain)

namespace {

QByteArray shopFileBytes(const QString &path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The stored product of that name in the business's list.
cloud::Document shopProduct(CloudTestbed &bed, const QString &businessId, const QString &name) {
  cloud::local::QuerySpec rows;
  rows.collectionPath = u"businessProfiles/%1/menu"_s.arg(businessId);
  rows.filters.push_back(cloud::Filter::where(u"name"_s, cloud::FilterOp::Equal, name));
  const auto found = bed.cloud().store().query(rows, cloud::local::Caller::serverRights());
  return found.empty() ? cloud::Document{} : found.front();
}

}  // namespace

class ShopJourneyTest : public QObject {
  Q_OBJECT

 private slots:
  void aShopFromItsFirstProductToItsTeam() {
    CloudTestbed bed(talvik::test::CloudTestbedOptions{false, true, {}});
    const QString ada = signedUpPerson(bed, u"ada"_s, u"Ada"_s, u"ada_obi"_s);
    const QString bola = signedUpPerson(bed, u"bola"_s, u"Bola"_s, u"bola_ade"_s);
    const QString carl = signedUpPerson(bed, u"carl"_s, u"Carl"_s, u"carl_eze"_s);
    const QString chidi = signedUpPerson(bed, u"chidi"_s, u"Chidi"_s, u"chidi_okafor"_s);
    const QString dayo = signedUpPerson(bed, u"dayo"_s, u"Dayo"_s, u"dayo_bello"_s);
    kit::test::await(bed.admin().doc(u"users/"_s + bola).set({{u"emailVerified"_s, true}}, cloud::SetOptions::mergeAll()));
    QCOMPARE(cloud::local::grantStaff(bed.cloud().store(), bed.cloud().accounts(), CloudTestbed::emailOf(u"carl"_s), u"ops"_s).uid,
             carl);
    wallettest::Driver drive(bed.cloud());
    QCOMPARE(drive.bankSend(drive.accountNumberOf(ada), 30000).status, 200);
    QCOMPARE(drive.bankSend(drive.accountNumberOf(bola), 10000).status, 200);
    const qint64 adaBefore = drive.balanceOf(ada);
    const qint64 bolaBefore = drive.balanceOf(bola);
    QTemporaryDir out;
    const QString photo = out.filePath(u"malt.png"_s);
    QImage bottle(240, 240, QImage::Format_RGB32);
    bottle.fill(QColor(u"#7a3b12"_s));
    QVERIFY(bottle.save(photo));

    PeerProcess adaApp({bed.folder(), u"shopPerson"_s, {}, {}, {}});
    PeerProcess bolaApp({bed.folder(), u"shopPerson"_s, {}, {}, {}});
    QVERIFY(adaApp.start());
    QVERIFY(bolaApp.start());
    QCOMPARE(atHome(adaApp, u"ada"_s), u"ok "_s + ada);
    QCOMPARE(atHome(bolaApp, u"bola"_s), u"ok "_s + bola);

    // Ada sends Ada Foods for verification, then fills her shelf.
    QCOMPARE(told(adaApp, u"team workspace"_s), u"ok workspace"_s);
    QCOMPARE(told(adaApp, u"team verify Ada Foods|12 Broad Street, Lagos|08031234567|shop@adafoods.ng|RC1234567|12345678-0001|12345678901"_s),
             u"ok in review"_s);
    QCOMPARE(told(adaApp, u"top"_s), u"ok home"_s);
    const QString shelf = u"shelf shelf "_s + ada + u"|Ada Foods"_s;
    QCOMPARE(told(adaApp, shelf), u"ok empty"_s);
    QCOMPARE(told(adaApp, u"shelf headings Drinks|Grains"_s), u"ok Drinks, Grains"_s);
    QCOMPARE(told(adaApp, u"shelf add Malt|500|Drinks|TV-MALT|6151100000019|"_s + photo + u"|"_s), u"ok Malt"_s);
    QCOMPARE(told(adaApp, u"shelf add Rice 5kg|12500|Grains|TV-RICE-5|6151100000026|"_s + photo + u"|10000"_s), u"ok Rice 5kg"_s);
    const cloud::Document malt = shopProduct(bed, ada, u"Malt"_s);
    // The photo went up to the cloud's own store, and the product names it there.
    QVERIFY(cloud::isStorageLocation(QUrl(malt.data.value(u"imageUrl"_s).asString())));
    QCOMPARE(malt.data.value(u"barcodes"_s).asList(), (kit::List{kit::Value(u"6151100000019"_s)}));
    const QString maltId = malt.path.section(u'/', -1);

    // Ten bottles of malt scanned in by their barcode at ₦150 each; the note saved and read back.
    const QString note = out.filePath(u"goods-in.pdf"_s);
    QCOMPARE(told(adaApp, u"shelf goodsin 6151100000019|10|150|Ade Distributors|"_s + note), u"ok Malt / 10 units · ₦150 each"_s);
    const QString noteText = talvik::test::pdfText(shopFileBytes(note)).simplified();
    for (const QString &part : {u"Ada Foods"_s, u"GOODS IN"_s, u"GI-000001"_s, u"From Ade Distributors"_s, u"Cost of this delivery: N1,500.00"_s})
      QVERIFY2(noteText.contains(part), qPrintable(part + u" in "_s + noteText));

    // The count finds two bottles fewer; the sheet of labels scans back, malt first.
    QCOMPARE(told(adaApp, u"shelf count Malt|8"_s), u"ok Count recorded / 2 units missing. / Missing stock at selling price: ₦1,000 / Malt: 10 → 8 (-2)"_s);
    const QString printed = out.filePath(u"labels.pdf"_s);
    QCOMPARE(told(adaApp, u"shelf labels "_s + printed), u"ok printed"_s);
    const QList<QImage> pages = talvik::test::renderPdfPages(shopFileBytes(printed), 200);
    QCOMPARE(pages.size(), 1);
    QStringList codes;
    for (int column = 0; column < 3; ++column)
      codes << talvik::test::readCode128(pages[0], talvik::test::labelSheetCell(0, column, ReceiptPageFormat::a4().widthPt, 200));
    QCOMPARE(codes, (QStringList{u"TV-MALT"_s, u"TV-RICE-5"_s, QString()}));

    // Carl approves Ada Foods at gold through the review route.
    const auto reviewed = drive.call(carl, "POST", u"/api/admin/business/verification/review"_s,
                                     kit::Map{{u"businessId"_s, ada}, {u"approve"_s, true}, {u"level"_s, u"gold"_s}, {u"note"_s, u"Documents match."_s}});
    QCOMPARE(reviewed.status, 200);
    const kit::Map profile = kit::test::await(bed.admin().doc(u"businessProfiles/"_s + ada).get(cloud::Source::server)).data();
    QCOMPARE(profile.value(u"status"_s).asString(), u"verified"_s);
    QCOMPARE(profile.value(u"verificationLevel"_s).asString(), u"gold"_s);

    // Bola finds the shop, follows it, and watches the malt run low while Ada counts again.
    QCOMPARE(told(bolaApp, u"store set-pin 2580"_s), u"ok pin set"_s);
    QCOMPARE(told(bolaApp, u"store directory"_s), u"ok Ada Foods"_s);
    QCOMPARE(told(bolaApp, u"store find broad"_s), u"ok Ada Foods"_s);
    QCOMPARE(told(bolaApp, u"store open Ada Foods"_s), u"ok page Ada Foods"_s);
    QCOMPARE(told(bolaApp, u"store follow"_s), u"ok Verified business · 1 follower"_s);
    QVERIFY(kit::test::await(bed.admin().doc(u"businessProfiles/%1/followers/%2"_s.arg(ada, bola)).get(cloud::Source::server)).exists());
    QVERIFY(talvik::test::waitUntil([&] {
      return kit::test::await(bed.admin().doc(u"notifications/bizfollow_%1_%2"_s.arg(ada, bola)).get(cloud::Source::server)).exists();
    }));
    QCOMPARE(told(bolaApp, u"store menu Malt · ₦500.00 · Buy"_s), u"ok # DRINKS;Malt · ₦500.00 · Buy;# GRAINS;Rice 5kg · ₦12,500.00 · Buy"_s);
    QVERIFY(told(adaApp, u"shelf count Malt|3"_s).startsWith(u"ok Count recorded"_s));
    QCOMPARE(told(bolaApp, u"store menu Malt · ₦500.00 · Only 3 left · Buy"_s), u"ok # DRINKS;Malt · ₦500.00 · Only 3 left · Buy;# GRAINS;Rice 5kg · ₦12,500.00 · Buy"_s);

    // He buys one with his PIN and gets the receipt.
    QCOMPARE(told(bolaApp, u"store buy Malt|2580"_s), u"ok receipt Successful ₦500.00"_s);
    QCOMPARE(told(bolaApp, u"store back"_s), u"ok back"_s);
    QVERIFY(told(bolaApp, u"store menu Malt · ₦500.00 · Only 2 left · Buy"_s).startsWith(u"ok "_s));

    // Then he messages the shop, and Ada answers from its chat.
    QCOMPARE(told(bolaApp, u"chat message-business"_s), u"ok Message chat Ada Foods"_s);
    QVERIFY(told(bolaApp, u"chat send Is the malt cold?"_s).startsWith(u"ok sent "_s));
    QCOMPARE(told(adaApp, u"top"_s), u"ok home"_s);
    QCOMPARE(told(adaApp, u"chat inbox"_s), u"ok list"_s);
    QCOMPARE(told(adaApp, u"chat open-row Bola · Ada Foods"_s), u"ok chat Bola · Ada Foods"_s);
    QVERIFY(told(adaApp, u"chat sees Is the malt cold?"_s).startsWith(u"ok sees "_s));
    const QString answered = told(adaApp, u"chat send Yes, chilled. Come by!"_s);
    QVERIFY2(answered.startsWith(u"ok sent "_s), qPrintable(answered));
    QVERIFY(told(bolaApp, u"chat sees Yes, chilled. Come by!"_s).startsWith(u"ok sees "_s + idIn(answered)));
    const QString chatId = cloud::local::business_chats::chatIdFor(ada, bola);
    const kit::Map reply =
        kit::test::await(bed.admin().doc(u"chats/%1/messages/%2"_s.arg(chatId, idIn(answered))).get(cloud::Source::server)).data();
    QCOMPARE(reply.value(u"senderDisplayName"_s).asString(), u"Ada Foods"_s);
    QVERIFY(bolaApp.finish());

    // What the cloud recorded of the sale: the stock taken once, the money at Ada's.
    QCOMPARE(shopProduct(bed, ada, u"Malt"_s).data.value(u"stockQty"_s).asInt(), 2);
    const auto sales = kit::test::await(bed.admin().collection(u"businessProfiles/"_s + ada + u"/stockMoves"_s)
                                            .whereEqualTo(u"kind"_s, u"sale"_s).get(cloud::Source::server));
    QCOMPARE(sales.size(), 1);
    QCOMPARE(drive.balanceOf(bola), bolaBefore - 50000);
    QCOMPARE(drive.balanceOf(ada), adaBefore + 50000);
    QCOMPARE(cloud::local::wallet::auditLedger(bed.cloud().store()).imbalanceKobo, 0);

    // Ada buys Gold and invites her manager and a member of staff.
    QCOMPARE(told(adaApp, u"top"_s), u"ok home"_s);
    QCOMPARE(told(adaApp, u"team workspace"_s), u"ok workspace"_s);
    QCOMPARE(told(adaApp, u"team team"_s), u"ok 1 of 1 seat used"_s);
    QCOMPARE(told(adaApp, u"team plan gold|2580"_s), u"ok 1 of 10 seats used"_s);
    QCOMPARE(told(adaApp, u"team invite chidi_okafor|manager"_s), u"ok Invitation sent to Chidi. They join once they accept."_s);
    QCOMPARE(told(adaApp, u"team invite dayo_bello|staff"_s), u"ok Invitation sent to Dayo. They join once they accept."_s);
    QCOMPARE(drive.balanceOf(ada), adaBefore + 50000 - 1'000'000);

    // Chidi joins from the bell and sees the products, with what malt costs.
    PeerProcess chidiApp({bed.folder(), u"shopPerson"_s, {}, {}, {}});
    QVERIFY(chidiApp.start());
    QCOMPARE(atHome(chidiApp, u"chidi"_s), u"ok "_s + chidi);
    QCOMPARE(told(chidiApp, u"team bell"_s), u"ok badge 1 | Ada invited you to help run this business as manager."_s);
    QCOMPARE(told(chidiApp, u"top"_s), u"ok home"_s);
    QCOMPARE(told(chidiApp, shelf), u"ok list 2"_s);
    QCOMPARE(told(chidiApp, u"shelf sees Malt|2 left · low"_s), u"ok 2 left · low"_s);
    QCOMPARE(told(chidiApp, u"shelf cost Malt"_s), u"ok cost [150]"_s);

    // Dayo joins too, and sees the same products without their cost.
    PeerProcess dayoApp({bed.folder(), u"shopPerson"_s, {}, {}, {}});
    QVERIFY(dayoApp.start());
    QCOMPARE(atHome(dayoApp, u"dayo"_s), u"ok "_s + dayo);
    QCOMPARE(told(dayoApp, u"team bell"_s), u"ok badge 1 | Ada invited you to help run this business as staff."_s);
    QCOMPARE(told(dayoApp, u"top"_s), u"ok home"_s);
    QCOMPARE(told(dayoApp, shelf), u"ok list 2"_s);
    QCOMPARE(told(dayoApp, u"shelf sees Malt|2 left · low"_s), u"ok 2 left · low"_s);
    QCOMPARE(told(dayoApp, u"shelf cost Malt"_s), u"ok cost []"_s);
    const QString costDoc = u"businessProfiles/%1/itemPrivate/%2"_s.arg(ada, maltId);
    QVERIFY(kit::test::await(bed.client(u"chidi"_s).firestore().doc(costDoc).get(cloud::Source::server)).exists());
    auto refused = bed.client(u"dayo"_s).firestore().doc(costDoc).get(cloud::Source::server);
    QCOMPARE(talvik::test::errorCodeOf<cloud::FirestoreError>([&] { kit::test::await(std::move(refused)); }),
             u"permission-denied"_s);

    QVERIFY(adaApp.finish());
    QVERIFY(chidiApp.finish());
    QVERIFY(dayoApp.finish());
  }
};

TALVIK_TEST(ShopJourneyTest)
#include "tst_shop_journey.moc"
