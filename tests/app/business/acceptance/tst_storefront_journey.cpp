// Two people at the app in processes of their own over one cloud folder: Bola finds Ada's verified
// shop in the directory, follows it and opens its page; he watches "Only 3 left" appear when Ada's
// process corrects her stock, buys one with his PIN and gets a receipt. Ada's shelf then shows the
// stock fallen by one and her wallet's history the money from Bola, as the cloud recorded them.
#include <QTest>

#include "cloud/local/api/wallet_ledger.h"
#include "cloud/local/store/store.h"
#include "support/acceptance_steps.h"
#include "support/cloud_testbed.h"
#include "support/peer_process.h"
#include "support/test_main.h"
#include "../../../cloud/wallet/wallet_driver.h"
#include "storefront_peer.h"

using talvik::test::CloudTestbed;
using talvik::test::PeerProcess;
using namespace talvik::test::acceptance;
using namespace Qt::StringLiterals;

TALVIK_TEST_CHILD(storefrontPerson, storefront_acceptance::storefrontMain)

class StorefrontJourneyTest : public QObject {
  Q_OBJECT

 private slots:
  void bolaFindsFollowsAndBuysFromAdasShop() {
    CloudTestbed bed(talvik::test::CloudTestbedOptions{false, true, {}});
    const QString ada = signedUpPerson(bed, u"ada"_s, u"Ada"_s, u"ada"_s);
    const QString bola = signedUpPerson(bed, u"bola"_s, u"Bola"_s, u"bola_b"_s);
    kit::test::await(bed.admin().doc(u"users/"_s + bola).set({{u"emailVerified"_s, true}}, cloud::SetOptions::mergeAll()));
    kit::test::await(bed.admin().doc(u"businessProfiles/"_s + ada).set(
        {{u"status"_s, u"verified"_s}, {u"businessName"_s, u"Ada Fabrics"_s}, {u"address"_s, u"8 Balogun Market, Lagos"_s}}));
    kit::test::await(bed.admin().doc(u"businessProfiles/chidiShop"_s).set(
        {{u"status"_s, u"verified"_s}, {u"businessName"_s, u"Chidi Phones"_s}}));
    kit::test::await(bed.admin().doc(u"businessProfiles/"_s + ada + u"/menu/ankara"_s).set(
        {{u"name"_s, u"Ankara fabric"_s}, {u"priceKobo"_s, 250000}, {u"available"_s, true}, {u"kind"_s, u"good"_s},
         {u"trackStock"_s, true}, {u"stockQty"_s, 8}, {u"stockUpdatedAt"_s, kit::isoUtc(kit::Clock::nowUtc())}}));
    wallettest::Driver drive(bed.cloud());
    QCOMPARE(drive.bankSend(drive.accountNumberOf(bola), 10000).status, 200);

    PeerProcess adaApp({bed.folder(), u"storefrontPerson"_s, {}, {}, {}});
    PeerProcess bolaApp({bed.folder(), u"storefrontPerson"_s, {}, {}, {}});
    QVERIFY(adaApp.start());
    QVERIFY(bolaApp.start());
    QCOMPARE(atHome(adaApp, u"ada"_s), u"ok "_s + ada);
    QCOMPARE(atHome(bolaApp, u"bola"_s), u"ok "_s + bola);
    QCOMPARE(told(bolaApp, u"set-pin 2580"_s), u"ok pin set"_s);

    // Bola finds the shop, follows it and opens its page.
    QCOMPARE(told(bolaApp, u"directory"_s), u"ok Ada Fabrics;Chidi Phones"_s);
    QCOMPARE(told(bolaApp, u"find balogun"_s), u"ok Ada Fabrics"_s);
    QCOMPARE(told(bolaApp, u"open Ada Fabrics"_s), u"ok page Ada Fabrics"_s);
    QCOMPARE(told(bolaApp, u"follow"_s), u"ok Verified business · 1 follower"_s);
    QVERIFY(kit::test::await(bed.admin().doc(u"businessProfiles/%1/followers/%2"_s.arg(ada, bola)).get(cloud::Source::server)).exists());
    QVERIFY(talvik::test::waitUntil([&] {
      return kit::test::await(bed.admin().doc(u"notifications/bizfollow_%1_%2"_s.arg(ada, bola)).get(cloud::Source::server)).exists();
    }));

    // Eight on the shelf: no hint. Ada counts again and finds three; Bola's page says so at once.
    QCOMPARE(told(bolaApp, u"menu Ankara fabric · ₦2,500.00 · Buy"_s), u"ok Ankara fabric · ₦2,500.00 · Buy"_s);
    QCOMPARE(told(adaApp, u"stock ankara -5"_s), u"ok shelf 3"_s);
    QCOMPARE(told(bolaApp, u"menu Ankara fabric · ₦2,500.00 · Only 3 left · Buy"_s), u"ok Ankara fabric · ₦2,500.00 · Only 3 left · Buy"_s);

    // He buys one with his PIN; the receipt is for the server's price.
    const QString bought = told(bolaApp, u"buy Ankara fabric|2580"_s);
    QVERIFY2(bought.startsWith(u"ok receipt "_s) && bought.contains(u"2,500"_s), qPrintable(bought));
    QCOMPARE(told(bolaApp, u"back"_s), u"ok back"_s);
    const QString after = told(bolaApp, u"menu Ankara fabric · ₦2,500.00 · Only 2 left · Buy"_s);
    QVERIFY2(after.startsWith(u"ok "_s), qPrintable(after));

    // What the cloud recorded: the stock taken in the payment, once; the money at Ada's.
    const kit::Map rice = kit::test::await(bed.admin().doc(u"businessProfiles/"_s + ada + u"/menu/ankara"_s).get(cloud::Source::server)).data();
    QCOMPARE(rice.value(u"stockQty"_s).asInt(), 2);
    const auto moves = kit::test::await(bed.admin().collection(u"businessProfiles/"_s + ada + u"/stockMoves"_s)
                                            .whereEqualTo(u"kind"_s, u"sale"_s).get(cloud::Source::server));
    QCOMPARE(moves.size(), 1);
    QCOMPARE(drive.balanceOf(ada), 250000);
    const cloud::local::wallet::LedgerAudit audit = cloud::local::wallet::auditLedger(bed.cloud().store());
    QCOMPARE(audit.imbalanceKobo, 0);

    // Ada sees the stock fall on her shelf, and the sale in her history.
    QCOMPARE(told(adaApp, u"shelf Ankara"_s), u"ok Ankara fabric 2 left · low"_s);
    const QString sale = told(adaApp, u"history Bola"_s);
    QVERIFY2(sale.startsWith(u"ok "_s) && sale.contains(u"2,500"_s), qPrintable(sale));

    QVERIFY(adaApp.finish());
    QVERIFY(bolaApp.finish());
  }
};

TALVIK_TEST(StorefrontJourneyTest)
#include "tst_storefront_journey.moc"
