// Ada sells two bags of rice at the counter of Ada Foods while Kemi, on her staff, has the products
// screen open in an app of her own over the same cloud folder: Kemi's shelf shows two bags fewer within
// a second of the sale, and the day's close counts the sale beside that shelf.
#include <QDateTime>
#include <QTest>

#include "../acceptance/shelf_peer.h"
#include "cloud/firestore/firestore.h"
#include "cloud/local/api/common/counter_sales.h"
#include "cloud/local/local_cloud.h"
#include "counter_peer.h"
#include "kit/clock.h"
#include "support/acceptance_steps.h"
#include "support/cloud_testbed.h"
#include "support/peer_process.h"
#include "support/test_main.h"

using talvik::test::CloudTestbed;
using talvik::test::PeerProcess;
using namespace talvik::test::acceptance;
using namespace Qt::StringLiterals;

TALVIK_TEST_CHILD(counterSeller, counter_acceptance::counterMain)
TALVIK_TEST_CHILD(shelfWatcher, shelf_acceptance::shelfMain)

class CounterStockJourneyTest : public QObject {
  Q_OBJECT

 private slots:
  void aCounterSaleEmptiesTheShelfEveryoneSees() {
    CloudTestbed bed(talvik::test::CloudTestbedOptions{false, true, {}});
    const QString ada = signedUpPerson(bed, u"ada"_s, u"Ada"_s, u"ada"_s);
    const QString kemi = signedUpPerson(bed, u"kemi"_s, u"Kemi"_s, u"kemi"_s);
    kit::test::await(bed.admin().doc(u"businessProfiles/"_s + ada).set(
        {{u"businessName"_s, u"Ada Foods"_s}, {u"ownerId"_s, ada}, {u"status"_s, u"verified"_s}}));
    kit::test::await(bed.admin().doc(u"businessMembers/%1/roster/%2"_s.arg(ada, kemi)).set(
        {{u"uid"_s, kemi}, {u"role"_s, u"staff"_s}, {u"status"_s, u"active"_s}}));
    kit::test::await(bed.admin().doc(u"businessProfiles/%1/menu/rice"_s.arg(ada)).set(
        {{u"name"_s, u"Rice 5kg"_s}, {u"priceKobo"_s, qint64(650000)}, {u"available"_s, true}, {u"trackStock"_s, true},
         {u"stockQty"_s, qint64(10)}, {u"stockUpdatedAt"_s, kit::isoUtc(kit::Clock::nowUtc().addSecs(-3600))}}));

    PeerProcess adaApp({bed.folder(), u"counterSeller"_s, {}, {}, {}});
    PeerProcess kemiApp({bed.folder(), u"shelfWatcher"_s, {}, {}, {}});
    QVERIFY(adaApp.start());
    QVERIFY(kemiApp.start());
    QCOMPARE(atHome(adaApp, u"ada"_s), u"ok "_s + ada);
    QCOMPARE(atHome(kemiApp, u"kemi"_s), u"ok "_s + kemi);
    QCOMPARE(told(kemiApp, u"shelf "_s + ada + u"|Ada Foods"_s), u"ok list 1"_s);
    QCOMPARE(told(kemiApp, u"sees Rice 5kg|10 left"_s), u"ok 10 left"_s);

    QCOMPARE(told(adaApp, u"counter Ada Foods"_s), u"ok Counter · Ada Foods"_s);
    QCOMPARE(told(adaApp, u"pick Rice 5kg"_s), u"ok cart ₦6,500.00"_s);
    QCOMPARE(told(adaApp, u"pick Rice 5kg"_s), u"ok cart ₦13,000.00"_s);
    // Kemi's screen waits for the figure while Ada takes the cash.
    kemiApp.send(u"sees Rice 5kg|8 left"_s);
    QCOMPARE(told(adaApp, u"cash"_s), u"ok sent 0"_s);
    const qint64 soldMs = QDateTime::currentMSecsSinceEpoch();
    const std::optional<QString> seen = kemiApp.waitForLine({}, answerPatienceMs);
    const qint64 afterMs = QDateTime::currentMSecsSinceEpoch() - soldMs;
    QCOMPARE(seen.value_or(u"no answer"_s), u"ok 8 left"_s);
    // How fast is the bench's to say; here the sale only has to reach her while she looks.
    qInfo("sale to Kemi's shelf: %lld ms", afterMs);

    QVERIFY(adaApp.finish());
    QVERIFY(kemiApp.finish());

    // The day's close counts the sale, and its shelf state is the shelf's.
    const QDate day = cloud::local::counter::businessDate(kit::Clock::nowUtc());
    QVERIFY(cloud::local::counter::runDailyClose(bed.cloud().store(), day) >= 1);
    const auto close = bed.cloud().store().get(u"businessProfiles/%1/dailyClose/%2"_s.arg(ada, day.toString(Qt::ISODate)),
                                               cloud::local::Caller::serverRights());
    QVERIFY(close);
    QCOMPARE(close->data.value(u"paidCount"_s).asInt(), 1);
    QCOMPARE(close->data.value(u"cashKobo"_s).asInt(), 1300000);
    const kit::List topItems = close->data.value(u"topItems"_s).asList();
    QCOMPARE(topItems.size(), size_t(1));
    const kit::Map top = topItems.front().asMap();
    QCOMPARE(top.value(u"name"_s).asString(), u"Rice 5kg"_s);
    QCOMPARE(top.value(u"qty"_s).asInt(), 2);
    const auto rice = bed.cloud().store().get(u"businessProfiles/%1/menu/rice"_s.arg(ada), cloud::local::Caller::serverRights());
    QCOMPARE(rice->data.value(u"stockQty"_s).asInt(), 8);
    QCOMPARE(close->data.value(u"lowStockCount"_s).asInt(), 0);
    QCOMPARE(close->data.value(u"outOfStockCount"_s).asInt(), 0);
  }
};

TALVIK_TEST(CounterStockJourneyTest)
#include "tst_counter_stock_journey.moc"
