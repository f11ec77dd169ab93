/*
 * Sends requests to a business's shelf routes on a test cloud and checks the reply's status, its
 * JSON body and the documents left in the store. Each test builds its own ShelfShop, which seeds a
 * verified business and its roster with server rights, then calls the routes as one of four
 * accounts. Stored results are read back with server rights too, so an access rule cannot hide a
 * wrong figure. Some tests also read or write as an app client, to check the rules on the
 * documents themselves. Steps within a test build on one another and must keep their order.
 */
#include <QTest>

#include "../wallet/wallet_driver.h"
#include "support/cloud_testbed.h"
#include "support/error_code.h"
#include "support/test_main.h"
#include "support/wait.h"
#include "cloud/local/api/common/business_shelf.h"

using talvik::test::CloudTestbed;
using wallettest::Driver;

namespace shelf_route_tests {

using cloud::local::Caller;
using cloud::local::Response;
using cloud::local::Write;

// Shola's shop, with Bola as a manager, Tayo as staff and Ada, a customer, outside the team.
struct ShelfShop {
  // Members are initialised in the order they are declared, so the testbed must stay first: the
  // driver and the four account ids are all made from it.
  CloudTestbed bed;
  Driver drive{bed.cloud()};
  QString shola = bed.ensureAccount("shola");
  QString bola = bed.ensureAccount("bola");
  QString tayo = bed.ensureAccount("tayo");
  QString ada = bed.ensureAccount("ada");

  // The ids returned by ensureAccount become parts of the document paths here, so the accounts
  // must exist before this body runs. Ada gets no roster entry, which is what makes her an
  // outsider.
  ShelfShop() {
    put("businessProfiles/" + shola, {{"businessName", "Mama's ShelfShop"}, {"status", "verified"}});
    put("businessMembers/" + shola + "/roster/" + bola, {{"uid", bola}, {"role", "manager"}, {"status", "active"}});
    put("businessMembers/" + shola + "/roster/" + tayo, {{"uid", tayo}, {"role", "staff"}, {"status", "active"}});
  }
  // Commits as the server and not as an account, so seeding a shop does not depend on the routes
  // or rules that the tests check.
  void put(const QString &path, const kit::Map &data) {
    bed.cloud().store().commit({Write::set(path, data, true)}, Caller::serverRights());
  }
  // A missing document comes back as an empty map and not as a failure. A test that must know the
  // document is still there checks isEmpty() on the result.
  kit::Map stored(const QString &path) {
    const auto d = bed.cloud().store().get(path, Caller::serverRights());
    return d ? d->data : kit::Map{};
  }
  QString base() const { return "/api/business/" + shola; }
  // The body is taken by value, so the new key goes into a copy. A map sent twice through here is
  // two separate requests with two keys; a test that wants to repeat a key has to use drive.call
  // itself. For anything but POST the body is dropped and a null value is sent.
  Response call(const QString &who, const QByteArray &method, const QString &path, kit::Map body = {}, bool keyed = true) {
    if (keyed && method == "POST") body.insert("idempotencyKey", Driver::newKey());
    return drive.call(who, method, base() + path, method == "POST" ? kit::Value(body) : kit::Value());
  }
  // A counted good: rice at ₦1,500, in bags of 10, costing ₦1,000.
  QString addRice(const QString &who = {}) {
    // An empty `who` means the owner. No goods are received here, so tests that need stock on the
    // shelf must book it in themselves.
    const auto r = call(who.isEmpty() ? shola : who, "POST", "/menu",
                        {{"name", "Rice"}, {"priceKobo", qint64(150000)}, {"packOf", qint64(10)}, {"packName", "bag"},
                         {"barcodes", kit::List{"5449000000996"}}, {"costKobo", qint64(100000)}, {"trackStock", true}});
    // QCOMPARE and QVERIFY leave a function with a bare return, which a helper returning a QString
    // cannot have. Ending the run here also keeps later checks from working with an empty product
    // id.
    if (r.status != 200) qFatal("adding rice failed");
    return body(r).value("itemId").asString();
  }
  // A reply without JSON gives an empty map, so the optional is never dereferenced when it holds
  // nothing.
  static kit::Map body(const Response &r) { return r.json ? r.json->asMap() : kit::Map{}; }
};

}  // namespace shelf_route_tests

using shelf_route_tests::ShelfShop;

// Qt Test runs the private slots one by one, and a slot with a matching _data function once for
// each of its rows. As the shop is a local of the test function, stock, receipts and headings do
// not carry over from one row or test to the next.
class ShelfRoutesTest : public QObject {
  Q_OBJECT
 private slots:
  // The owner and managers change the list; staff and outsiders are refused, whatever they send.
  void onlyTheOwnerAndManagersChangeTheList_data() {
    // The column names are looked up as text by QFETCH and QTEST, so a rename here must be made in
    // the test function too.
    QTest::addColumn<QString>("who");
    QTest::addColumn<int>("status");
    QTest::newRow("owner") << "shola" << 200;
    QTest::newRow("manager") << "bola" << 200;
    QTest::newRow("staff") << "tayo" << 403;
    QTest::newRow("customer") << "ada" << 403;
  }
  void onlyTheOwnerAndManagersChangeTheList() {
    QFETCH(QString, who);
    ShelfShop s;
    const auto r = s.call(s.bed.uidOf(who), "POST", "/menu", {{"name", "Beans"}, {"priceKobo", qint64(90000)}});
    QTEST(r.status, "status");
    // The body has a boolean of its own called status, apart from the HTTP code. The two must
    // agree: true with 200, false with 403.
    QCOMPARE(ShelfShop::body(r).value("status").asBool(), r.status == 200);
    // Headings must follow the same permission as products. QTEST has already tied r.status to the
    // row, so comparing with it checks the row's figure again. The key is added by hand because
    // this goes through drive.call.
    QCOMPARE(s.drive.call(s.bed.uidOf(who), "POST", s.base() + "/categories",
                          kit::Map{{"name", "Grains"}, {"idempotencyKey", Driver::newKey()}}).status, r.status);
  }

  // Staff find a product by its code but never its cost, neither from the route nor from the documents.
  void staffNeverSeeTheCost() {
    ShelfShop s;
    const QString rice = s.addRice();
    const auto manager = s.call(s.bola, "POST", "/items/lookup", {{"code", "5449000000996"}});
    // Seeing 100000 here shows that the cost was stored and that the lookup can return it, so its
    // absence from the staff reply below means it was withheld.
    QCOMPARE(ShelfShop::body(manager).value("item").asMap().value("costKobo").asInt(), 100000);
    // The blanks around the code are deliberate: the route has to trim what it is given before it
    // looks for a match.
    const auto staff = s.call(s.tayo, "POST", "/items/lookup", {{"code", " 5449000000996 "}});
    QCOMPARE(staff.status, 200);
    const kit::Map item = ShelfShop::body(staff).value("item").asMap();
    QCOMPARE(item.value("itemId").asString(), rice);
    QVERIFY(!item.contains("costKobo"));
    // The label code the server made finds it too; a code of nothing finds nothing.
    const QString sku = s.stored(cloud::local::shelf::menuPath(s.shola, rice)).value("sku").asString();
    // addRice sends no sku, so a value with this prefix can only have been filled in on the
    // server's side.
    QVERIFY(sku.startsWith("TV-"));
    // The stored label code has capitals in it, so finding the product by the lower-case form
    // shows that case does not matter.
    QCOMPARE(ShelfShop::body(s.call(s.tayo, "POST", "/items/lookup", {{"code", sku.toLower()}})).value("item").asMap().value("itemId").asString(), rice);
    QVERIFY(ShelfShop::body(s.call(s.tayo, "POST", "/items/lookup", {{"code", "0000"}})).value("item").isNull());

    // The cost has a document of its own beside the menu, so staff can be refused the whole of it
    // and still read the menu.
    const QString costDoc = "businessProfiles/" + s.shola + "/itemPrivate/" + rice;
    cloud::Firestore &tayoDb = s.bed.client("tayo").firestore();
    // Source::server asks the server and not a local cache, so the outcome is that of the access
    // rules. The error surfaces when the result is awaited, which is why the await sits inside
    // errorCodeOf.
    auto refused = tayoDb.doc(costDoc).get(cloud::Source::server);
    QCOMPARE(talvik::test::errorCodeOf<cloud::FirestoreError>([&] { kit::test::await(std::move(refused)); }), QString("permission-denied"));
    // The same read by a manager must succeed; without it, a wrong path or a rule that refuses
    // everybody could pass for protection of the cost.
    auto allowed = s.bed.client("bola").firestore().doc(costDoc).get(cloud::Source::server);
    QCOMPARE(kit::test::await(std::move(allowed)).data().value("costKobo").asInt(), 100000);
  }

  // A hidden product is the team's to see; customers' reads of the list leave it out. Nobody writes
  // the list's documents but the routes.
  void theListIsReadOnlyAndHiddenItemsStayWithTheTeam() {
    ShelfShop s;
    s.addRice();
    // Rice was added without an `available` field and counts as visible, so the list now holds one
    // visible and one hidden product.
    QCOMPARE(s.call(s.shola, "POST", "/menu", {{"name", "Old stock"}, {"priceKobo", qint64(100)}, {"available", false}}).status, 200);
    const QString menu = "businessProfiles/" + s.shola + "/menu";
    auto customer = s.bed.client("ada").firestore().collection(menu).get(cloud::Source::server);
    // The customer's query succeeds with one document fewer. It is not refused as a whole because
    // a hidden product is among the matches.
    QCOMPARE(kit::test::await(std::move(customer)).size(), 1);
    auto staff = s.bed.client("tayo").firestore().collection(menu).get(cloud::Source::server);
    QCOMPARE(kit::test::await(std::move(staff)).size(), 2);
    // Shola owns the shop, so a refusal here shows that ownership gives no right to write the
    // documents directly.
    auto forged = s.bed.client("shola").firestore().doc(menu + "/x").set(kit::Map{{"name", "x"}, {"stockQty", qint64(99)}});
    QCOMPARE(talvik::test::errorCodeOf<cloud::FirestoreError>([&] { kit::test::await(std::move(forged)); }), QString("permission-denied"));
  }

  // Shelf figures move only through the stock routes: a product body that names one is refused.
  void aForgedStockFigureIsRefused() {
    ShelfShop s;
    const QString rice = s.addRice();
    // The other fields are valid, so the 400 is due to stockQty. The request is refused outright
    // and not accepted with that field left out.
    const auto r = s.call(s.shola, "POST", "/menu",
                          {{"itemId", rice}, {"name", "Rice"}, {"priceKobo", qint64(150000)}, {"stockQty", qint64(500)}});
    QCOMPARE(r.status, 400);
    QCOMPARE(s.stored(cloud::local::shelf::menuPath(s.shola, rice)).value("stockQty").asInt(), 0);
    // A price stays the kobo it was given.
    QCOMPARE(s.call(s.shola, "POST", "/menu", {{"itemId", rice}, {"name", "Rice"}, {"priceKobo", qint64(150050)}}).status, 200);
    // The price 150050 is ₦1,500.50. Rounding to whole naira anywhere on the way would leave
    // 150000 or 150100 here.
    QCOMPARE(s.stored(cloud::local::shelf::menuPath(s.shola, rice)).value("priceKobo").asInt(), 150050);
  }

  // Goods in: packs become units, receipts are numbered by the server, and a replay of the same key
  // gives the first receipt without counting the goods twice.
  void goodsInIsNumberedAndCountedOnce() {
    ShelfShop s;
    const QString rice = s.addRice();
    // The key is kept in a variable because the replay must send the very same one. That is also
    // why these requests use drive.call: call would put in a new key each time.
    const QString key = Driver::newKey();
    // Both lines name the same product. With packOf at 10, two packs make 20 units and the three
    // loose ones bring the delivery to 23. The first line alone carries a cost, and it is per
    // unit, not per pack.
    const kit::Map body{{"lines", kit::List{kit::Map{{"itemId", rice}, {"quantity", qint64(2)}, {"inPacks", true},
                                                     {"unitCostKobo", qint64(90000)}},
                                            kit::Map{{"itemId", rice}, {"quantity", qint64(3)}, {"inPacks", false}}}},
                        {"supplier", "Dangote"}, {"note", ""}, {"idempotencyKey", key}};
    const auto first = s.drive.call(s.shola, "POST", s.base() + "/stock/goods-in", body);
    QCOMPARE(first.status, 200);
    const kit::Map receipt = ShelfShop::body(first).value("receipt").asMap();
    QCOMPARE(receipt.value("number").asString(), QString("GI-000001"));
    // The total is 20 units × 90000 = 1800000 kobo. The second line has no cost and adds nothing
    // to it.
    QCOMPARE(receipt.value("totalCostKobo").asInt(), 20 * 90000);
    const kit::List lines = receipt.value("lines").asList();
    QCOMPARE(lines.at(0).asMap().value("quantity").asInt(), 20);
    QCOMPARE(lines.at(0).asMap().value("packs").asInt(), 2);
    // A line received without a cost leaves the field out, so an unknown cost cannot be read as a
    // cost of zero.
    QVERIFY(!lines.at(1).asMap().contains("lineCostKobo"));
    const QString path = cloud::local::shelf::menuPath(s.shola, rice);
    // The lines add up, 0 + 20 + 3 = 23. Were each line worked out from the figure before the
    // delivery, the last one would win and leave 3.
    QCOMPARE(s.stored(path).value("stockQty").asInt(), 23);
    // The unit cost of the delivery is the product's cost price now; a line without one leaves it.
    const QString costDoc = "businessProfiles/" + s.shola + "/itemPrivate/" + rice;
    // addRice set 100000, so 90000 can only have come from the first line of the delivery.
    QCOMPARE(s.stored(costDoc).value("costKobo").asInt(), 90000);
    QCOMPARE(s.stored(costDoc).value("updatedBy").asString(), s.shola);

    const auto again = s.drive.call(s.shola, "POST", s.base() + "/stock/goods-in", body);
    QCOMPARE(again.status, 200);
    QCOMPARE(ShelfShop::body(again).value("receipt").asMap().value("number").asString(), QString("GI-000001"));
    // Had the replay been booked a second time, the shelf would stand at 46.
    QCOMPARE(s.stored(path).value("stockQty").asInt(), 23);
    // The same key with a different supplier is neither a replay nor a new delivery, so it is a
    // conflict. Without any key the request is refused as malformed.
    kit::Map other = body;
    other.insert("supplier", "Someone else");
    QCOMPARE(s.drive.call(s.shola, "POST", s.base() + "/stock/goods-in", other).status, 409);
    other.remove("idempotencyKey");
    QCOMPARE(s.drive.call(s.shola, "POST", s.base() + "/stock/goods-in", other).status, 400);
    // The number moves from 1 to 2, so the replay, the conflict and the request without a key used
    // up none.
    QCOMPARE(ShelfShop::body(s.call(s.shola, "POST", "/stock/goods-in", {{"lines", kit::List{kit::Map{{"itemId", rice}, {"quantity", qint64(1)}}}}}))
                 .value("receipt").asMap().value("number").asString(),
             QString("GI-000002"));
  }

  // Staff record goods in only once the owner allows it; only the owner can allow it.
  void staffReceiveGoodsOnlyWhenTheOwnerAllows() {
    ShelfShop s;
    const QString rice = s.addRice();
    // The same map is sent before and after the setting changes. Each call adds its own key, so
    // the second request is not answered as a replay of the refused one.
    const kit::Map delivery{{"lines", kit::List{kit::Map{{"itemId", rice}, {"quantity", qint64(4)}}}}};
    QCOMPARE(s.call(s.tayo, "POST", "/stock/goods-in", delivery).status, 403);
    // Bola may change products and headings, yet not this setting: the manager role does not carry
    // every right of the owner.
    QCOMPARE(s.call(s.bola, "POST", "/stock/settings", {{"staffCanReceiveGoods", true}}).status, 403);
    QCOMPARE(s.call(s.shola, "POST", "/stock/settings", {{"staffCanReceiveGoods", true}}).status, 200);
    QCOMPARE(s.call(s.tayo, "POST", "/stock/goods-in", delivery).status, 200);
    // Staff may note what a delivery cost on its receipt, but never overwrite the cost price they may
    // not read; the owner's delivery sets it.
    const auto line = [&](qint64 cost) {
      return kit::Map{{"lines", kit::List{kit::Map{{"itemId", rice}, {"quantity", qint64(1)}, {"unitCostKobo", cost}}}}};
    };
    // This moves the cost price from 100000 to 90000, a figure that differs from Tayo's 95000
    // below, so an overwrite would show.
    QCOMPARE(s.call(s.shola, "POST", "/stock/goods-in", line(90000)).status, 200);
    const auto costed = s.call(s.tayo, "POST", "/stock/goods-in", line(95000));
    QCOMPARE(costed.status, 200);
    // One unit at 95000 makes the total. Tayo sees the figure he typed in himself, which tells him
    // nothing about the stored cost price.
    QCOMPARE(ShelfShop::body(costed).value("receipt").asMap().value("totalCostKobo").asInt(), 95000);
    QCOMPARE(s.stored("businessProfiles/" + s.shola + "/itemPrivate/" + rice).value("costKobo").asInt(), 90000);
    QVERIFY(!ShelfShop::body(s.call(s.tayo, "POST", "/items/lookup", {{"code", "5449000000996"}})).value("item").asMap().contains("costKobo"));
    // The setting covers goods in and nothing more; counting the shelf stays closed to staff.
    QCOMPARE(s.call(s.tayo, "POST", "/stock/count", {{"lines", kit::List{kit::Map{{"itemId", rice}, {"counted", qint64(1)}}}}}).status, 403);
  }

  // A count makes the counted figures the shelf's, and reports what differed; a count below zero is
  // refused and leaves the shelf as it was.
  void aCountSetsTheShelfAndNeverGoesBelowZero() {
    ShelfShop s;
    const QString rice = s.addRice();
    const auto bean = s.call(s.shola, "POST", "/menu", {{"name", "Beans"}, {"priceKobo", qint64(80000)}});
    const QString beans = ShelfShop::body(bean).value("itemId").asString();
    // The starting shelf is 10 rice and 2 beans, and the differences checked below are measured
    // from these figures.
    s.call(s.shola, "POST", "/stock/goods-in",
           {{"lines", kit::List{kit::Map{{"itemId", rice}, {"quantity", qint64(10)}}, kit::Map{{"itemId", beans}, {"quantity", qint64(2)}}}}});
    const auto negative = s.call(s.shola, "POST", "/stock/count",
                                 {{"lines", kit::List{kit::Map{{"itemId", rice}, {"counted", qint64(-3)}}}}, {"note", ""}});
    QCOMPARE(negative.status, 400);
    // Still the 10 from the delivery: a refused count must not have written anything before it was
    // turned down.
    QCOMPARE(s.stored(cloud::local::shelf::menuPath(s.shola, rice)).value("stockQty").asInt(), 10);

    const auto counted = s.call(s.bola, "POST", "/stock/count",
                                {{"lines", kit::List{kit::Map{{"itemId", rice}, {"counted", qint64(7)}},
                                                     kit::Map{{"itemId", beans}, {"counted", qint64(5)}}}},
                                 {"note", ""}});
    QCOMPARE(counted.status, 200);
    const kit::Map count = ShelfShop::body(counted).value("count").asMap();
    // Rice goes from 10 to 7 and beans from 2 to 5. Missing and surplus units are summed apart, 3
    // and 3; netting them would give 0 and hide both.
    QCOMPARE(count.value("missingUnits").asInt(), 3);
    QCOMPARE(count.value("surplusUnits").asInt(), 3);
    // Shrinkage is valued at the selling price of 150000 and not the cost of 100000, so it is
    // 450000. The three surplus beans are not set against it.
    QCOMPARE(count.value("shrinkageKobo").asInt(), 3 * 150000);
    QCOMPARE(count.value("lines").asList().at(0).asMap().value("diff").asInt(), -3);
    QCOMPARE(s.stored(cloud::local::shelf::menuPath(s.shola, rice)).value("stockQty").asInt(), 7);
  }

  void adjustmentsFollowTheirReason_data() {
    QTest::addColumn<QString>("reason");
    QTest::addColumn<qint64>("qty");
    QTest::addColumn<int>("status");
    // The shelf figure expected afterwards, starting from 10. Refused rows expect 10 again, which
    // shows that nothing was applied.
    QTest::addColumn<qint64>("shelf");
    QTest::newRow("damaged") << "damage" << qint64(-3) << 200 << qint64(7);
    // The sign has to fit the reason: damage takes away, so the same reason passes with -3 and is
    // refused with 3.
    QTest::newRow("damage that adds") << "damage" << qint64(3) << 400 << qint64(10);
    QTest::newRow("returned") << "return" << qint64(2) << 200 << qint64(12);
    // A correction may take the shelf below zero, 10 - 12 = -2, whereas a count may not be
    // negative.
    QTest::newRow("correction") << "adjust" << qint64(-12) << 200 << qint64(-2);
    QTest::newRow("nothing") << "adjust" << qint64(0) << 400 << qint64(10);
    QTest::newRow("unknown reason") << "gift" << qint64(1) << 400 << qint64(10);
  }
  void adjustmentsFollowTheirReason() {
    QFETCH(QString, reason);
    QFETCH(qint64, qty);
    ShelfShop s;
    const QString rice = s.addRice();
    s.call(s.shola, "POST", "/stock/goods-in", {{"lines", kit::List{kit::Map{{"itemId", rice}, {"quantity", qint64(10)}}}}});
    const auto r = s.call(s.bola, "POST", "/stock/adjust", {{"itemId", rice}, {"qty", qty}, {"reason", reason}, {"note", ""}});
    QTEST(r.status, "status");
    // Read from the store for accepted and refused rows alike, so a refusal that still moved the
    // stock would fail here.
    QTEST(s.stored(cloud::local::shelf::menuPath(s.shola, rice)).value("stockQty").asInt(), "shelf");
    if (r.status == 200) QTEST(ShelfShop::body(r).value("item").asMap().value("stockQty").asInt(), "shelf");
  }

  // Ids come into paths only as plain ids: one that decodes to a path is refused, never followed.
  void malformedIdsAreRefused() {
    ShelfShop s;
    const QString rice = s.addRice();
    // Decoded, the business id would hold slashes and spell the path of the rice document's
    // parents and id. drive.call is needed because call would put the ordinary business id in
    // front.
    QCOMPARE(s.drive.call(s.shola, "POST", "/api/business/" + s.shola + "%2Fmenu%2F" + rice + "/menu",
                          kit::Map{{"name", "x"}, {"priceKobo", qint64(100)}, {"idempotencyKey", Driver::newKey()}}).status,
             400);
    QCOMPARE(s.call(s.shola, "DELETE", "/menu/..%2F" + rice).status, 400);
    // An id in the request body is answered with 404, where a malformed one in the address gets
    // 400.
    QCOMPARE(s.call(s.shola, "POST", "/stock/adjust", {{"itemId", "../" + rice}, {"qty", qint64(1)}, {"reason", "adjust"}}).status, 404);
    // The delete above named this product by a roundabout path, so the document must still be
    // there.
    QVERIFY(!s.stored(cloud::local::shelf::menuPath(s.shola, rice)).isEmpty());
  }

  // A product's photo is a web address or a file of this cloud's own store, which is where the app
  // uploads it; anything else is refused and leaves the product as it was.
  void aPhotoIsAWebAddressOrAFileOfTheStore_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<int>("status");
    // The stored address must match this one character for character, with its escaped slashes and
    // its query part.
    QTest::newRow("uploaded to the store") << "talvik-storage://talvik-local/o/feed_media%2Fshola%2F1_0.jpg?alt=media&token=t1" << 200;
    QTest::newRow("on the web") << "https://example.com/rice.jpg" << 200;
    QTest::newRow("a local file") << "file:///etc/passwd" << 400;
    QTest::newRow("a script") << "javascript:alert(1)" << 400;
    // The right scheme and bucket are not enough; the address has to name a file.
    QTest::newRow("the store's scheme without a file") << "talvik-storage://talvik-local/" << 400;
  }
  void aPhotoIsAWebAddressOrAFileOfTheStore() {
    QFETCH(QString, url);
    // Fetched into a variable and not left to QTEST, because the last check also needs it to
    // choose the expected address.
    QFETCH(int, status);
    ShelfShop s;
    const QString rice = s.addRice();
    const auto r = s.call(s.shola, "POST", "/menu", {{"itemId", rice}, {"name", "Rice"}, {"priceKobo", qint64(150000)}, {"imageUrl", url}});
    QCOMPARE(r.status, status);
    // addRice sets no photo, so after a refusal the field must still read as empty.
    QCOMPARE(s.stored(cloud::local::shelf::menuPath(s.shola, rice)).value("imageUrl").asString(), status == 200 ? url : QString());
  }

  // Headings: one name once, a rename carried to its products, an order that names every heading,
  // and a removal that leaves its products under no heading.
  void headingsKeepTheirProductsInStep() {
    ShelfShop s;
    const QString grains = ShelfShop::body(s.call(s.shola, "POST", "/categories", {{"name", "Grains"}})).value("category").asMap().value("categoryId").asString();
    const QString drinks = ShelfShop::body(s.call(s.shola, "POST", "/categories", {{"name", "Drinks"}})).value("category").asMap().value("categoryId").asString();
    // Names are compared without regard to case, so "grains" collides with the "Grains" made
    // above.
    QCOMPARE(s.call(s.shola, "POST", "/categories", {{"name", "grains"}}).status, 409);
    // The heading's name is sent along with a false value. The id decides, and the name stored on
    // the product is taken from the heading.
    const auto added = s.call(s.shola, "POST", "/menu", {{"name", "Rice"}, {"priceKobo", qint64(100)}, {"categoryId", grains}, {"category", "forged"}});
    const QString rice = ShelfShop::body(added).value("itemId").asString();
    const QString path = cloud::local::shelf::menuPath(s.shola, rice);
    QCOMPARE(s.stored(path).value("category").asString(), QString("Grains"));
    QCOMPARE(s.call(s.shola, "POST", "/categories", {{"categoryId", grains}, {"name", "Grain and flour"}}).status, 200);
    // Products hold a copy of the heading's name, so a rename has to rewrite them as well as the
    // heading.
    QCOMPARE(s.stored(path).value("category").asString(), QString("Grain and flour"));
    // Grains is left out, and a partial order is refused as a conflict: it would not say where the
    // missing heading belongs.
    QCOMPARE(s.call(s.shola, "POST", "/categories/reorder", {{"categoryIds", kit::List{drinks}}}).status, 409);
    QCOMPARE(s.call(s.shola, "POST", "/categories/reorder", {{"categoryIds", kit::List{drinks, grains}}}).status, 200);
    // Positions count from 0 in the order sent, so grains, second in the list, gets 1.
    QCOMPARE(s.stored(cloud::local::shelf::headingsPath(s.shola, grains)).value("order").asInt(), 1);
    QCOMPARE(s.call(s.shola, "DELETE", "/categories/" + grains).status, 200);
    // The id and the copied name must both be cleared, or the product would go on showing a
    // heading that is gone.
    QCOMPARE(s.stored(path).value("categoryId").asString(), QString());
    QCOMPARE(s.stored(path).value("category").asString(), QString());
    const auto listed = s.call(s.tayo, "GET", "/categories");
    // Staff may read the headings, and the reply itself tells the app not to offer editing.
    QCOMPARE(ShelfShop::body(listed).value("canEdit").asBool(), false);
    // Two headings were made and one removed; the refused duplicate must not have left a third.
    QCOMPARE(ShelfShop::body(listed).value("categories").asList().size(), size_t(1));
  }
};

// A class with Q_OBJECT in a .cpp file needs its generated moc code included after the class, so
// the include below has to stay at the end.
TALVIK_TEST(ShelfRoutesTest)
#include "tst_shelf_routes.moc"
