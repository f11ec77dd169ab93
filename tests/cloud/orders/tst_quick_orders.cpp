/*
 * Checks that the server prices a quick order from its stored documents and that a wallet transfer
 * settles it for exactly that price. The Shop fixture sets up a seller, a buyer and an item, sends
 * orders and payments through the API routes, and reads or writes the store directly with server
 * rights. The usual path is to order, take the orderId from the answer, pay with it, then compare
 * balances, the stored order and the stock. Prices are stored in kobo while a transfer's amount is
 * in naira, so an item of 250000 is paid with 2500.
 */
#include <QTest>

#include "../wallet/wallet_driver.h"
#include "cloud/local/api/wallet_ledger.h"
#include "support/cloud_testbed.h"
#include "support/kit_metatypes.h"
#include "support/test_main.h"

using talvik::test::CloudTestbed;
using namespace Qt::StringLiterals;
using wallettest::Driver;

namespace quick_order_tests {

using cloud::local::Caller;
using cloud::local::Write;

// Mama's Shop, a verified business run by Shola, with a for-sale post whose words name another price;
// Ada has ₦5,000 to spend.
struct Shop {
  // The bed must stay the first member: drive, ada and shola are initialised from it, and members
  // are initialised in the order they are declared.
  CloudTestbed bed;
  Driver drive{bed.cloud()};
  QString ada = bed.signInAs("ada");
  QString shola = bed.client("shola").uid();

  // Leaves post p1 priced at 250000 kobo while its text says ₦100, which is 10000 kobo, so a total
  // taken from the words would be plainly different.
  Shop() {
    put("businessProfiles/" + shola, {{"status", "verified"}, {"businessName", "Mama's Shop"}});
    put("feedPosts/p1", {{"authorId", shola}, {"businessId", shola}, {"text", "Fresh tomatoes\nOnly ₦100 today!"},
                         {"priceKobo", qint64(250000)}, {"active", true}});
    // A QVERIFY here would only return from the constructor and let the test go on with an
    // unfunded wallet, so a failed funding stops the program instead.
    if (drive.bankSend(drive.accountNumberOf(ada), 5000).status != 200) qFatal("funding failed");
  }
  // The last argument of set merges the fields into a document that is already there. Tests count
  // on this: putting only active or status changes that field and leaves the price or business
  // name as the constructor wrote it.
  void put(const QString &path, const kit::Map &data) {
    bed.cloud().store().commit({Write::set(path, data, true)}, Caller::serverRights());
  }
  // A document that does not exist comes back as an empty map, the same as one with no fields.
  kit::Map stored(const QString &path) {
    const auto d = bed.cloud().store().get(path, Caller::serverRights());
    return d ? d->data : kit::Map{};
  }
  // An empty business means Shola's and an empty who means Ada. The form of itemId tells where the
  // item is kept: "post:p1" is feedPosts/p1, "flow:f1" is exploreVideos/f1 and a plain "rice" is
  // the product in the business's menu. Every order also sends a price of 100 kobo, which matches
  // no item in these tests, so a correct total shows that the sent price was not used.
  cloud::local::Response order(const QString &itemId, const QString &business = {}, const QString &who = {}) {
    return drive.call(who.isEmpty() ? ada : who, "POST", "/api/orders/quick",
                      kit::Map{{"businessId", business.isEmpty() ? shola : business}, {"itemId", itemId},
                               {"quantity", qint64(1)}, {"priceKobo", qint64(100)}});
  }
  // Pays from Ada to Shola, in naira. Each call makes a new idempotency key, so calling it twice
  // is two separate payments and not a replay; a test of replays has to build its own request and
  // keep the key.
  cloud::local::Response pay(const QString &orderId, const kit::Value &naira) {
    return drive.call(ada, "POST", "/api/wallet/transfer",
                      kit::Map{{"pinClient", "2"}, {"pinToken", drive.pinToken(ada)}, {"recipientUid", shola},
                               {"amount", naira}, {"businessId", shola}, {"orderId", orderId},
                               {"idempotencyKey", Driver::newKey()}});
  }
  // A response without JSON gives an empty map, so a refused call can be examined without first
  // checking that it has a body.
  static kit::Map body(const cloud::local::Response &r) { return r.json ? r.json->asMap() : kit::Map{}; }
  static QString orderIdOf(const cloud::local::Response &r) {
    return body(r).value("order").asMap().value("orderId").asString();
  }
  // The stock moves recorded under Shola's business, for every product in it.
  std::vector<cloud::local::Document> moves() {
    cloud::local::QuerySpec spec;
    spec.collectionPath = "businessProfiles/" + shola + "/stockMoves";
    return bed.cloud().store().query(spec, Caller::serverRights());
  }
  // Rice at ₦25 a bag, on the shelf as the product list keeps it.
  void shelve(const kit::Map &extra) {
    // The extra fields go in after the defaults and replace those of the same key, which is how a
    // row can turn the good into a service.
    kit::Map rice{{"name", "Rice"}, {"priceKobo", qint64(2500)}, {"available", true}, {"kind", "good"}};
    for (const auto &e : extra) rice.insert(e.key, e.value);
    put("businessProfiles/" + shola + "/menu/rice", rice);
  }
};

}  // namespace quick_order_tests

using quick_order_tests::Shop;

// Every test builds its own Shop, so it starts with ₦5,000 in Ada's wallet and nothing in Shola's,
// and no order or stock move carries over to another test.
class QuickOrdersTest : public QObject {
  Q_OBJECT
 private slots:
  void theServerPricesAPostAndTheTransferPaysExactlyThat() {
    Shop s;
    const auto ordered = s.order("post:p1");
    QCOMPARE(ordered.status, 200);
    const kit::Map order = Shop::body(ordered).value("order").asMap();
    QCOMPARE(order.value("totalKobo").asInt(), 250000);
    QCOMPARE(order.value("businessName").asString(), QStringLiteral("Mama's Shop"));
    const QString id = order.value("orderId").asString();
    QCOMPARE(s.stored("orders/" + id).value("buyerId").asString(), s.ada);

    // The post's words, or a request's own price, are not what the order costs.
    const auto cheap = s.pay(id, 100);
    // ₦100 is 10000 kobo against a total of 250000, so the transfer is refused. The order is still
    // payable afterwards, as the next payment shows.
    QCOMPARE(cheap.status, 409);
    QCOMPARE(Shop::body(cheap).value("code").asString(), QStringLiteral("AMOUNT_CHANGED"));
    QCOMPARE(s.drive.balanceOf(s.shola), 0);

    QCOMPARE(s.pay(id, 2500).status, 200);
    QCOMPARE(s.drive.balanceOf(s.shola), 250000);
    QCOMPARE(s.stored("orders/" + id).value("status").asString(), QStringLiteral("paid"));
    // This payment has a new idempotency key, so it is not answered as a replay: it is refused
    // because the order is already paid, and the balance below must not grow.
    QCOMPARE(s.pay(id, 2500).status, 409);
    QCOMPARE(s.drive.balanceOf(s.shola), 250000);
  }

  void onlyWhatIsForSaleAtAVerifiedBusiness_data() {
    // The setup word selects what the test body changes in the store before ordering; an empty
    // word changes nothing.
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("itemId");
    QTest::addColumn<int>("status");
    QTest::newRow("a product") << "product" << "rice" << 200;
    QTest::newRow("a hidden product") << "hidden" << "rice" << 404;
    QTest::newRow("a deleted post") << "deleted" << "post:p1" << 404;
    QTest::newRow("a repost") << "repost" << "post:r1" << 404;
    QTest::newRow("another business's post") << "elsewhere" << "post:p2" << 404;
    // Here the shop is at fault and not the item, so the answer is 403 where the item rows give
    // 404.
    QTest::newRow("unverified business") << "unverified" << "post:p1" << 403;
    // Post p1 exists and is for sale in this row, so the slash in the id is what earns the 400.
    QTest::newRow("a path in the id") << "" << "post:p1/x" << 400;
  }
  void onlyWhatIsForSaleAtAVerifiedBusiness() {
    QFETCH(QString, setup);
    QFETCH(QString, itemId);
    Shop s;
    if (setup == "product" || setup == "hidden")
      s.put("businessProfiles/" + s.shola + "/menu/rice",
            {{"name", "Rice"}, {"priceKobo", qint64(700000)}, {"available", setup == "product"}});
    // Only active changes; the price and the business stay on the post.
    if (setup == "deleted") s.put("feedPosts/p1", {{"active", false}});
    // The repost names Shola's business, has a price and is active, so none of those three
    // explains the 404.
    if (setup == "repost")
      s.put("feedPosts/r1", {{"businessId", s.shola}, {"priceKobo", qint64(250000)}, {"repostOfPostId", "p1"}, {"active", true}});
    // The order still names Shola's business, while this post belongs to "other".
    if (setup == "elsewhere") s.put("feedPosts/p2", {{"businessId", "other"}, {"priceKobo", qint64(9)}, {"active", true}});
    if (setup == "unverified") s.put("businessProfiles/" + s.shola, {{"status", "pending"}});
    const auto r = s.order(itemId);
    QTEST(r.status, "status");
    // Only the product row gets here. Its total must be the stored 700000, not the 100 sent with
    // the order.
    if (r.status == 200) QCOMPARE(Shop::body(r).value("order").asMap().value("totalKobo").asInt(), 700000);
  }

  // A Flow video that sells is priced from its stored document, and only as its business's own video.
  void aFlowVideoIsPricedFromItsDocument_data() {
    QTest::addColumn<QString>("setup");
    QTest::addColumn<int>("status");
    QTest::newRow("for sale") << "" << 200;
    QTest::newRow("taken down") << "deleted" << 404;
    QTest::newRow("a repost") << "repost" << 404;
    // A price of zero counts as not for sale; it does not make a free order.
    QTest::newRow("no price") << "free" << 404;
    QTest::newRow("another business's") << "elsewhere" << 404;
  }
  void aFlowVideoIsPricedFromItsDocument() {
    QFETCH(QString, setup);
    Shop s;
    // Starts from a complete video that sells. Each setup below then merges a single field over
    // it, so a refused row differs from the one for sale by that field alone.
    s.put("exploreVideos/f1", {{"ownerId", s.shola}, {"businessId", s.shola}, {"title", "Ankara bags"},
                               {"priceKobo", qint64(300000)}, {"active", true}});
    if (setup == "deleted") s.put("exploreVideos/f1", {{"active", false}});
    if (setup == "repost") s.put("exploreVideos/f1", {{"repostOfVideoId", "f0"}});
    if (setup == "free") s.put("exploreVideos/f1", {{"priceKobo", qint64(0)}});
    if (setup == "elsewhere") s.put("exploreVideos/f1", {{"businessId", "other"}});
    const auto r = s.order("flow:f1");
    QTEST(r.status, "status");
    // A refused row has no order to look into or pay.
    if (r.status != 200) return;
    const kit::Map order = Shop::body(r).value("order").asMap();
    QCOMPARE(order.value("totalKobo").asInt(), qint64(300000));
    QCOMPARE(order.value("items").asList().front().asMap().value("name").asString(), QStringLiteral("Ankara bags"));
    // 3000 naira is the 300000 kobo of the order.
    QCOMPARE(s.pay(order.value("orderId").asString(), 3000).status, 200);
    QCOMPARE(s.drive.balanceOf(s.shola), 300000);
  }

  // The buy flow tells the buyer that no fee is added and that the receipt names the business.
  void aPaidOrderAddsNoFeeAndItsReceiptNamesTheBusiness() {
    Shop s;
    // Sets a transfer fee of ₦50 first, since a fee of zero on the receipt would prove nothing if
    // no fee were configured. With it added the charge would be 255000 kobo; an order payment must
    // stay at 250000.
    s.put("walletSettings/rails", {{"transferFeeKobo", qint64(5000)}});
    const QString id = Shop::body(s.order("post:p1")).value("order").asMap().value("orderId").asString();
    const auto paid = s.pay(id, 2500);
    QCOMPARE(paid.status, 200);
    const kit::Map receipt = Shop::body(paid).value("receipt").asMap();
    QCOMPARE(receipt.value("recipientName").asString(), QStringLiteral("Mama's Shop"));
    QCOMPARE(receipt.value("feeKobo").asInt(), 0);
    QCOMPARE(receipt.value("totalChargeKobo").asInt(), 250000);
    QCOMPARE(s.drive.balanceOf(s.ada), 500000 - 250000);
    QCOMPARE(s.drive.balanceOf(s.shola), 250000);
    // The two balances could both look right while the books are off elsewhere, so the ledger as a
    // whole is checked too.
    QCOMPARE(cloud::local::wallet::auditLedger(s.bed.cloud().store()).imbalanceKobo, 0);
  }

  // The stored order, and the payment rows that list its items, count money in whole kobo only: no
  // naira figure with a fraction anywhere in them.
  void theOrderCountsInKoboOnly() {
    Shop s;
    const QString id = Shop::orderIdOf(s.order("post:p1"));
    // Walks maps and lists to any depth and builds the place as it goes, such as
    // "orders/ID.items[].unitKobo", so a failure names the field. It is a std::function because
    // the lambda calls itself through the captured variable. Any double fails, even one with a
    // whole value. A failing check returns from that call only; the test is marked as failed and
    // the walk goes on.
    const std::function<void(const kit::Value &, const QString &)> noFractions = [&](const kit::Value &v, const QString &at) {
      QVERIFY2(!v.isDouble(), qPrintable(at));
      if (v.isMap())
        for (const auto &f : v.asMap()) noFractions(f.value, at + u'.' + f.key);
      if (v.isList())
        for (const kit::Value &e : v.asList()) noFractions(e, at + u"[]"_s);
    };
    const kit::Map order = s.stored("orders/" + id);
    noFractions(order, "orders/" + id);
    const kit::Map line = order.value("items").asList().front().asMap();
    // The quantity is 1, so the unit price and the line total are the same.
    QCOMPARE(line.value("unitKobo").asInt(), 250000);
    QCOMPARE(line.value("lineKobo").asInt(), 250000);
    QCOMPARE(s.pay(id, 2500).status, 200);
    cloud::local::QuerySpec rows;
    rows.collectionPath = "walletTransactions";
    int listed = 0;
    for (const auto &row : s.bed.cloud().store().query(rows, Caller::serverRights())) {
      // Rows without items are passed over; the count after the loop keeps the test from passing
      // when no row had any.
      if (!row.data.contains("orderItems")) continue;
      ++listed;
      noFractions(row.data.value("orderItems"), row.path);
      QCOMPARE(row.data.value("orderItems").asList().front().asMap().value("lineKobo").asInt(), 250000);
    }
    QCOMPARE(listed, 2);  // the buyer's and the business's
  }

  // A payment that names a business goes to that business's owner only, and only while it is verified;
  // otherwise a payer could have a receipt name any business.
  void aBusinessPaymentNamesOnlyTheRecipientsVerifiedBusiness_data() {
    // "shola" stands for her uid, which is not known while the rows are built; the test body swaps
    // it in.
    QTest::addColumn<QString>("business");
    QTest::addColumn<QString>("status");
    QTest::addColumn<int>("answer");
    QTest::newRow("its own verified business") << "shola" << "verified" << 200;
    QTest::newRow("another business") << "other" << "verified" << 404;
    QTest::newRow("not verified") << "shola" << "pending" << 404;
  }
  void aBusinessPaymentNamesOnlyTheRecipientsVerifiedBusiness() {
    QFETCH(QString, business);
    QFETCH(QString, status);
    Shop s;
    // This business is verified too, so its row is refused because it is not the recipient's, not
    // for its status.
    s.put("businessProfiles/other", {{"status", "verified"}, {"businessName", "Big Bank"}});
    // Writes the status alone. The name from the constructor stays, and the receipt check at the
    // end reads it.
    s.put("businessProfiles/" + s.shola, {{"status", status}});
    const QString named = business == "shola" ? s.shola : business;
    const auto r = s.drive.call(s.ada, "POST", "/api/wallet/transfer",
                                kit::Map{{"pinClient", "2"}, {"pinToken", s.drive.pinToken(s.ada)}, {"recipientUid", s.shola},
                                         {"amount", 1000}, {"businessId", named}, {"idempotencyKey", Driver::newKey()}});
    QTEST(r.status, "answer");
    // ₦1,000 arrives as 100000 kobo, and a refused transfer moves nothing.
    QCOMPARE(s.drive.balanceOf(s.shola), r.status == 200 ? 100000 : 0);
    if (r.status == 200)
      QCOMPARE(Shop::body(r).value("receipt").asMap().value("recipientName").asString(), QStringLiteral("Mama's Shop"));
  }

  void anOrderIsPaidOnlyByItsBuyerToItsBusiness() {
    Shop s;
    const QString id = Shop::body(s.order("post:p1")).value("order").asMap().value("orderId").asString();
    const QString bola = s.bed.client("bola").uid();
    // Bola gets enough money, and sends the right amount to the right person, so neither can be
    // the reason for the refusal.
    if (s.drive.bankSend(s.drive.accountNumberOf(bola), 5000).status != 200) qFatal("funding failed");
    const auto other = s.drive.call(bola, "POST", "/api/wallet/transfer",
                                    kit::Map{{"pinClient", "2"}, {"pinToken", s.drive.pinToken(bola)},
                                             {"recipientUid", s.shola}, {"amount", 2500}, {"orderId", id},
                                             {"idempotencyKey", Driver::newKey()}});
    QCOMPARE(other.status, 404);
    // Shola orders from her own business here, which is refused before any payment.
    QCOMPARE(s.order("post:p1", {}, s.shola).status, 400);
  }

  // The units leave the shelf in the payment's own commit, once, as a sale move naming the order.
  void aPaidOrderTakesItsStock() {
    Shop s;
    s.shelve({{"trackStock", true}, {"stockQty", qint64(3)}, {"stockUpdatedAt", "2026-12-01T09:00:00.000Z"}});
    const QString id = Shop::orderIdOf(s.order("rice"));
    // The key and the whole request are made once and sent twice, which is what makes the second
    // call a replay.
    const QString key = Driver::newKey();
    const kit::Map payment{{"pinClient", "2"}, {"pinToken", s.drive.pinToken(s.ada)}, {"recipientUid", s.shola},
                           {"amount", 25}, {"businessId", s.shola}, {"orderId", id}, {"idempotencyKey", key}};
    QCOMPARE(s.drive.call(s.ada, "POST", "/api/wallet/transfer", payment).status, 200);
    // A replay of the same payment answers as the first and takes nothing more.
    QCOMPARE(s.drive.call(s.ada, "POST", "/api/wallet/transfer", payment).status, 200);
    QCOMPARE(s.stored("businessProfiles/" + s.shola + "/menu/rice").value("stockQty").asInt(), 2);
    const auto moves = s.moves();
    // Two payments answered 200, yet one move exists: the replay did not touch the shelf.
    QCOMPARE(moves.size(), size_t(1));
    const kit::Map move = moves.front().data;
    QCOMPARE(move.value("kind").asString(), QStringLiteral("sale"));
    QCOMPARE(move.value("orderId").asString(), id);
    QCOMPARE(move.value("before").asInt(), 3);
    QCOMPARE(move.value("after").asInt(), 2);
    // The quantity is signed, after minus before: 2 - 3 = -1.
    QCOMPARE(move.value("qty").asInt(), -1);
  }

  // Bought out between seeing the item and paying for it: the late payment is refused whole, the shelf
  // stays at nothing, and the item cannot be ordered again until it is restocked.
  void theLastUnitGoesToTheFirstPayment() {
    Shop s;
    s.shelve({{"trackStock", true}, {"stockQty", qint64(1)}, {"stockUpdatedAt", "2026-12-01T09:00:00.000Z"}});
    const QString first = Shop::orderIdOf(s.order("rice"));
    // Ordering holds nothing back: with one unit on the shelf both orders are accepted, and the
    // payment decides who gets it.
    const QString second = Shop::orderIdOf(s.order("rice"));
    QVERIFY(!second.isEmpty());
    QCOMPARE(s.pay(first, 25).status, 200);
    // Taken after the first payment, so it is 500000 - 2500 = 497500 kobo, and the late payment
    // must leave it there.
    const qint64 left = s.drive.balanceOf(s.ada);
    const auto late = s.pay(second, 25);
    QCOMPARE(late.status, 409);
    QCOMPARE(Shop::body(late).value("code").asString(), QStringLiteral("SOLD_OUT"));
    QCOMPARE(Shop::body(late).value("message").asString(), QStringLiteral("This item has just sold out. You were not charged."));
    QCOMPARE(s.drive.balanceOf(s.ada), left);
    QCOMPARE(s.drive.balanceOf(s.shola), 2500);
    // The refused order stays pending; it is neither paid nor closed.
    QCOMPARE(s.stored("orders/" + second).value("status").asString(), QStringLiteral("pending"));
    QCOMPARE(s.stored("businessProfiles/" + s.shola + "/menu/rice").value("stockQty").asInt(), 0);
    const auto again = s.order("rice");
    QCOMPARE(again.status, 409);
    QCOMPARE(Shop::body(again).value("code").asString(), QStringLiteral("SOLD_OUT"));
  }

  // What keeps no shelf figure is sold without one being made up.
  void onlyAKeptFigureIsTaken_data() {
    // Each row has a stockQty of 0, which would be sold out if the shelf were counted. The first
    // lacks stockUpdatedAt, the second turns tracking off and the third is a service.
    QTest::addColumn<kit::Map>("product");
    QTest::newRow("never counted") << kit::Map{{"trackStock", true}, {"stockQty", qint64(0)}};
    QTest::newRow("not tracked") << kit::Map{{"trackStock", false}, {"stockQty", qint64(0)}, {"stockUpdatedAt", "2026-12-01T09:00:00.000Z"}};
    QTest::newRow("a service") << kit::Map{{"kind", "service"}, {"stockQty", qint64(0)}, {"stockUpdatedAt", "2026-12-01T09:00:00.000Z"}};
  }
  void onlyAKeptFigureIsTaken() {
    QFETCH(kit::Map, product);
    Shop s;
    s.shelve(product);
    const auto ordered = s.order("rice");
    QCOMPARE(ordered.status, 200);
    QCOMPARE(s.pay(Shop::orderIdOf(ordered), 25).status, 200);
    // The figure stays at 0 and does not drop to -1, and no move is recorded below.
    QCOMPARE(s.stored("businessProfiles/" + s.shola + "/menu/rice").value("stockQty").asInt(), 0);
    QVERIFY(s.moves().empty());
  }
};

// The class has Q_OBJECT in a .cpp file, so the moc output has to be included below its
// definition.
TALVIK_TEST(QuickOrdersTest)
#include "tst_quick_orders.moc"
