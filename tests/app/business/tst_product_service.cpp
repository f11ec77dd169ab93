/*
 * Drives ProductService against a local cloud: commands go out through the clients held in
 * AppCloud, and changes come back through live watches. AppCloud is shared by the whole app, so
 * the fixture seeds the shop, points it at one account's clients before a test calls the service,
 * and clears it at the end. Command replies are awaited directly, while watched values arrive on
 * their own time and are polled for with the QTRY macros.
 */
#include <QTest>

#include "app/business/product_service.h"
#include "app/common/app_cloud.h"
#include "cloud/local/store/store.h"
#include "support/cloud_testbed.h"
#include "support/test_main.h"
#include "support/wait.h"

using namespace Qt::StringLiterals;
using talvik::test::CloudTestbed;

namespace product_service_tests {

// Shola's shop with Tayo on its staff; the app signed in as `who`.
struct ShopApp {
  // Declared first, so it exists when the ids below are made and is destroyed after every other
  // member.
  CloudTestbed bed;
  QString shola = bed.ensureAccount(u"shola"_s);
  QString tayo = bed.ensureAccount(u"tayo"_s);
  ProductService service;

  ShopApp() {
    put(u"businessProfiles/"_s + shola, {{"businessName", "Mama's Shop"}});
    // Tayo's roster entry sits under the shop owner's id and is already active, so no invitation
    // has to be answered first.
    put(u"businessMembers/%1/roster/%2"_s.arg(shola, tayo), {{"uid", tayo}, {"role", "staff"}, {"status", "active"}});
    as(u"shola"_s);
  }
  // The body of a destructor runs before the members go, so AppCloud lets go of the client
  // addresses while the test bed is still there.
  ~ShopApp() { AppCloud::clear(); }
  // Swaps all four clients together, so database, sign-in, files and API calls speak for the same
  // account. The service object stays the same and acts for the new account from its next call.
  void as(const QString &name) {
    talvik::test::CloudClient &c = bed.client(name);
    AppCloud::use({&c.firestore(), &c.auth(), &c.storage(), &c.api()});
  }
  void put(const QString &path, const kit::Map &data) {
    bed.cloud().store().commit({cloud::local::Write::set(path, data, true)}, cloud::local::Caller::serverRights());
  }
};

}  // namespace product_service_tests

using product_service_tests::ShopApp;

class ProductServiceTest : public QObject {
  Q_OBJECT
 private slots:
  // The owner's changes reach the server and come back through the live list; the stock figures are
  // the server's answers.
  void theOwnersListRunsThroughTheServer() {
    ShopApp app;
    const ProductCategory drinks = kit::test::await(app.service.upsertCategory(app.shola, u"Drinks"_s));
    QVERIFY(!drinks.id.isEmpty());
    ProductUpsert malt;
    malt.name = u"Malt"_s;
    malt.priceKobo = 50050;
    malt.categoryId = drinks.id;
    malt.packOf = 12;
    malt.packName = u"crate"_s;
    malt.costKobo = 30000;
    malt.trackStock = true;
    kit::test::await(app.service.upsert(app.shola, malt));

    // Declared before the subscription, whose callback writes to it by reference, so it outlives
    // the last delivery.
    QList<ProductItem> listed;
    kit::Subscription s = app.service.watchAll(app.shola).listen(nullptr, [&](const QList<ProductItem> &items) { listed = items; });
    QTRY_COMPARE(listed.size(), 1);
    // A copy, because each delivery replaces the list while the id, name and SKU are still needed
    // further down.
    const ProductItem item = listed.first();
    QCOMPARE(item.priceKobo, 50050);
    // Only the category's id was sent with the product; its name comes back filled in.
    QCOMPARE(item.category, u"Drinks"_s);
    QVERIFY(!item.sku.isEmpty());
    // Tracking was switched on, but nothing has been counted or received yet, so there is no stock
    // figure to show.
    QVERIFY(!item.countsStock());

    // Deliveries are entered in packs and stock is kept in units: 2 crates of 12 make 24.
    const GoodsInReceipt receipt =
        kit::test::await(app.service.goodsIn(app.shola, {GoodsInLine{item.itemId, item.name, 2, true, qint64(25000)}}, {}, u"Nigerian Breweries"_s));
    QCOMPARE(receipt.number, u"GI-000001"_s);
    QCOMPARE(receipt.lines.first().value(u"quantity"_s).asInt(), 24);
    // The change is relative and the answer is the new stock: 24 less 4 is 20.
    QCOMPARE(kit::test::await(app.service.adjustStock(app.shola, item.itemId, -4, u"damage"_s, u"dropped"_s)), 20);
    // The count states what is on the shelf: 18 against 20 recorded leaves 2 missing. The loss is
    // valued at the selling price, 2 x 50050 = 100100 kobo, not at cost.
    const StockCountResult count = kit::test::await(app.service.stockCount(app.shola, {{item.itemId, 18}}));
    QCOMPARE(count.missingUnits, 2);
    QCOMPARE(count.shrinkageKobo, 2 * 50050);
    QTRY_COMPARE(listed.first().stockLabel(), u"18 left"_s);
    // The delivery's unit cost became the cost price.
    QCOMPARE(kit::test::await(app.service.readCost(app.shola, item.itemId)), std::optional<qint64>(25000));

    // Staff: the cost reads as none, the lookup carries none, and a change is refused in the server's words.
    app.as(u"tayo"_s);
    QCOMPARE(kit::test::await(app.service.readCost(app.shola, item.itemId)), std::nullopt);
    const CodeLookup found = kit::test::await(app.service.lookupCode(app.shola, item.sku));
    QCOMPARE(found.item->itemId, item.itemId);
    QCOMPARE(found.costKobo, std::nullopt);
    try {
      kit::test::await(app.service.remove(app.shola, item.itemId));
      // Reached only if the removal went through; a refusal jumps to the handler below.
      QFAIL("staff removed a product");
    } catch (const std::exception &e) {
      QCOMPARE(QString::fromUtf8(e.what()), u"Only the owner and managers can change this list."_s);
    }
  }

  // A list watched while empty shows its first product when it arrives.
  void anEmptyListShowsItsFirstProduct() {
    ShopApp app;
    // Optional, so that "nothing delivered yet" can be told from "delivered an empty list".
    std::optional<QList<ProductItem>> listed;
    int deliveries = 0;
    kit::Subscription s = app.service.watchAll(app.shola).listen(nullptr, [&](const QList<ProductItem> &items) {
      listed = items;
      ++deliveries;
    });
    TeamSwitches seen;
    kit::Subscription t = app.service.watchTeamSwitches(app.shola).listen(nullptr, [&](const TeamSwitches &v) { seen = v; });
    QList<ProductCategory> heads;
    kit::Subscription h = app.service.watchCategories(app.shola).listen(nullptr, [&](const QList<ProductCategory> &v) { heads = v; });
    // The empty list has to arrive before the product is added; otherwise the first delivery could
    // already hold the rice and the step from none to one would go unchecked.
    QTRY_VERIFY(listed.has_value());
    QTRY_VERIFY(seen.isOwner);
    QCOMPARE(listed->size(), 0);
    ProductUpsert rice;
    rice.name = u"Rice"_s;
    rice.priceKobo = 100;
    kit::test::await(app.service.upsert(app.shola, rice));
    QTRY_COMPARE(listed->size(), 1);
  }

  void teamSwitchesFollowTheProfile() {
    ShopApp app;
    TeamSwitches seen;
    kit::Subscription s = app.service.watchTeamSwitches(app.shola).listen(nullptr, [&](const TeamSwitches &t) { seen = t; });
    // Waiting for the owner flag shows that the watch has delivered before the switch is changed,
    // so the next wait sees a live update.
    QTRY_VERIFY(seen.isOwner);
    kit::test::await(app.service.setStaffCanReceiveGoods(app.shola, true));
    QTRY_VERIFY(seen.staffCanReceiveGoods);
  }
};

TALVIK_TEST(ProductServiceTest)
#include "tst_product_service.moc"
