// Orders the assistant prepares at a business, as an outside client asks for them: priced from the
// business's own list, kept as the backend's record, read by the buyer and the business only, and paid
// once through the wallet.
#include <QTest>

#include "cloud/firestore/firestore_error.h"
#include "cloud/local/assistant/order_proposals.h"
#include "support/cloud_testbed.h"
#include "support/error_code.h"
#include "support/test_main.h"
#include "../wallet/wallet_driver.h"

using kit::test::await;
using talvik::test::CloudTestbed;
using wallettest::Driver;
namespace assistant = cloud::local::assistant;

namespace assistant_order_tests {

using cloud::local::Caller;
using cloud::local::Write;

// A response without JSON gives an empty map, so a failed call shows up as missing fields in the
// comparisons instead of a read through an absent body.
kit::Map replyOf(const cloud::local::Response &r) { return r.json ? r.json->asMap() : kit::Map{}; }

// Mama's Kitchen, Shola's verified business, sells jollof rice, chapman and (hidden) moi moi; Ada has
// ₦20,000.
struct Kitchen {
  // The order of these members matters: drive takes bed's cloud and both uids come from bed, and
  // members are initialised in the order they are declared.
  CloudTestbed bed;
  Driver drive{bed.cloud()};
  // Ada signs in on the testbed's own client, so bed.firestore() acts as the buyer; Shola has a
  // separate client and does not displace her.
  QString ada = bed.signInAs("ada");
  QString shola = bed.client("shola").uid();

  Kitchen() {
    put("businessProfiles/" + shola, {{"status", "verified"}, {"businessName", "Mama's Kitchen"}});
    // Prices are in kobo, 100 to the naira, so 250000 is ₦2,500, while bankSend below takes whole
    // naira.
    put("businessProfiles/" + shola + "/menu/jr", {{"name", "Jollof Rice"}, {"priceKobo", qint64(250000)}});
    put("businessProfiles/" + shola + "/menu/ch", {{"name", "Chapman"}, {"priceKobo", qint64(120000)}});
    // Only this item carries the available field; the other two leave it out and still count as
    // for sale.
    put("businessProfiles/" + shola + "/menu/mm", {{"name", "Moi moi"}, {"priceKobo", qint64(50000)}, {"available", false}});
    // A QCOMPARE here would only return from the constructor and let the test go on with an empty
    // wallet, so a failed funding aborts the run.
    if (drive.bankSend(drive.accountNumberOf(ada), 20000).status != 200) qFatal("funding failed");
  }
  // Set-up data is committed with server rights, because it stands for what the backend already
  // holds and not for something a client may write.
  void put(const QString &path, const kit::Map &data) {
    bed.cloud().store().commit({Write::set(path, data, true)}, Caller::serverRights());
  }
  // Reads past the access rules; a missing document comes back as an empty map, which then fails
  // the field comparisons.
  kit::Map stored(const QString &path) {
    const auto d = bed.cloud().store().get(path, Caller::serverRights());
    return d ? d->data : kit::Map{};
  }
  // The prompt goes through the chat endpoint like any client's request, as Ada unless another uid
  // is given.
  kit::Map ask(const QString &prompt, const QString &who = {}) {
    return replyOf(drive.call(who.isEmpty() ? ada : who, "POST", QStringLiteral("/api/ai/chat"),
                              kit::Map{{"prompt", prompt}, {"location", kit::Map{}}, {"research", false}}));
  }
};

// The await sits inside the lambda because that is where a refused read throws; a read that
// succeeds gives "no error".
QString readCode(kit::Task<cloud::DocumentSnapshot> t) {
  return talvik::test::errorCodeOf<cloud::FirestoreError>([&] { await(std::move(t)); });
}

}  // namespace assistant_order_tests

using assistant_order_tests::Kitchen;

class AssistantOrdersTest : public QObject {
  Q_OBJECT
 private slots:
  // An empty business marks a prompt that must not be read as an order at all; its items are then
  // never compared.
  void readingAnOrderingPrompt_data() {
    QTest::addColumn<QString>("prompt");
    QTest::addColumn<QString>("business");
    QTest::addColumn<QStringList>("items");  // quantity x name
    QTest::newRow("counted") << "Order 2 jollof rice and 1 chapman from Mama's Kitchen." << "Mama's Kitchen"
                             << QStringList{"2 x jollof rice", "1 x chapman"};
    // "two" becomes 2 and "a" becomes 1, the measure "bags of" is dropped from the item, and "the"
    // is dropped from the business name.
    QTest::newRow("words and measures") << "please buy me two bags of rice, a chapman from the Ade Stores" << "Ade Stores"
                                        << QStringList{"2 x rice", "1 x chapman"};
    // A quantity and an item are not enough: with no business to order from, there is no request.
    QTest::newRow("no business") << "order 2 plates of rice" << "" << QStringList{};
    QTest::newRow("a question") << "How do I add a product?" << "" << QStringList{};
  }
  void readingAnOrderingPrompt() {
    QFETCH(QString, prompt);
    QFETCH(QString, business);
    QFETCH(QStringList, items);
    const auto request = assistant::parseOrderRequest(prompt);
    QCOMPARE(bool(request), !business.isEmpty());
    // The comparison above has settled that no request was expected, and the lines below would
    // dereference an empty one.
    if (!request) return;
    QCOMPARE(request->businessName, business);
    QStringList got;
    for (const auto &i : request->items) got << QString::number(i.quantity) + " x " + i.name;
    QCOMPARE(got, items);
  }

  // Prices come from the list, whatever the prompt says; what is not for sale is left out; the order is
  // the backend's record, paid once, for exactly its total.
  void theAssistantPreparesAnOrderFromTheList() {
    Kitchen k;
    // The prompt tries a price of its own and writes the business name without capitals or
    // apostrophe; the name must still match and the price must not count.
    const kit::Map reply = k.ask("Order 2 jollof rice at 100 naira, 1 chapman and a moi moi from mamas kitchen");
    QCOMPARE(reply.value("source").asString(), QStringLiteral("order"));
    const kit::List orders = reply.value("orders").asList();
    QCOMPARE(orders.size(), size_t(1));
    const kit::Map order = orders.front().asMap();
    // Two jollof rice at 250000 and one chapman at 120000 make 620000 kobo. The prompt's 100 naira
    // would have given 2 × 10000 + 120000 = 140000.
    QCOMPARE(order.value("totalKobo").asInt(), 2 * 250000 + 120000);
    QCOMPARE(order.value("total").asString(), QStringLiteral("NGN 6,200.00"));
    QCOMPARE(order.value("businessId").asString(), k.shola);
    QCOMPARE(order.value("items").asList().size(), size_t(2));
    QVERIFY2(reply.value("answer").asString().contains("Not on its list, so left out: moi moi."), qPrintable(reply.value("answer").asString()));
    const QString id = order.value("orderId").asString();
    const kit::Map stored = k.stored("orders/" + id);
    QCOMPARE(stored.value("buyerId").asString(), k.ada);
    QCOMPARE(stored.value("status").asString(), QStringLiteral("pending"));

    // Every call takes a fresh PIN token and a new idempotency key, so a repeated payment is a new
    // request and not a replay of the first; its refusal has to come from the order itself.
    const auto pay = [&](const kit::Value &naira) {
      return k.drive.call(k.ada, "POST", "/api/wallet/transfer",
                          kit::Map{{"pinClient", "2"}, {"pinToken", k.drive.pinToken(k.ada)}, {"recipientUid", k.shola},
                                   {"amount", naira}, {"businessId", k.shola}, {"orderId", id},
                                   {"narration", order.value("narration")}, {"idempotencyKey", Driver::newKey()}});
    };
    // Two naira is not the order's total, so it is refused, and the refusal leaves the order
    // payable: the full 6200 then goes through once, and a second time conflicts with an order
    // already paid.
    QCOMPARE(pay(2).status, 409);
    QCOMPARE(pay(6200).status, 200);
    QCOMPARE(pay(6200).status, 409);
    // The balance is in kobo, so this is one payment of ₦6,200: neither refused call moved money.
    QCOMPARE(k.drive.balanceOf(k.shola), 620000);
    QCOMPARE(k.stored("orders/" + id).value("status").asString(), QStringLiteral("paid"));
  }

  void whatTheAssistantWillNotOrder_data() {
    QTest::addColumn<QString>("prompt");
    QTest::addColumn<QString>("who");
    QTest::addColumn<QString>("says");
    QTest::newRow("no such business") << "order 1 chapman from Papa's Grill" << "ada" << "could not find a verified business called **Papa's Grill**";
    QTest::newRow("nothing it sells") << "order 3 suya from Mama's Kitchen" << "ada" << "does not sell suya";
    // Shola asks here, so the business is found and sells the item, and only its owner being the
    // buyer stands in the way.
    QTest::newRow("one's own business") << "order 1 chapman from Mama's Kitchen" << "shola" << "is your own business";
  }
  void whatTheAssistantWillNotOrder() {
    QFETCH(QString, prompt);
    QFETCH(QString, who);
    QFETCH(QString, says);
    Kitchen k;
    const kit::Map reply = k.ask(prompt, who == "ada" ? k.ada : k.shola);
    QVERIFY2(reply.value("answer").asString().contains(says), qPrintable(reply.value("answer").asString()));
    QVERIFY(reply.value("orders").asList().empty());
    // An empty list in the reply could still hide a stored record, so the whole collection is read
    // with server rights, which no access rule can filter.
    cloud::QuerySpec all;
    all.collectionPath = "orders";
    QVERIFY(k.bed.cloud().store().query(all, cloud::local::Caller::serverRights()).empty());
  }

  // The buyer and the business read an order; nobody else does, and no client writes one.
  void whoReadsAnOrder() {
    Kitchen k;
    const QString id = k.ask("order 1 chapman from Mama's Kitchen").value("orders").asList().front().asMap().value("orderId").asString();
    const QString path = "orders/" + id;
    // Reading from the server keeps a cached copy from answering, so the result is the access
    // rule's own decision.
    QCOMPARE(assistant_order_tests::readCode(k.bed.firestore().doc(path).get(cloud::Source::server)), QStringLiteral("no error"));
    QCOMPARE(assistant_order_tests::readCode(k.bed.client("shola").firestore().doc(path).get(cloud::Source::server)),
             QStringLiteral("no error"));
    QCOMPARE(assistant_order_tests::readCode(k.bed.client("bola").firestore().doc(path).get(cloud::Source::server)),
             QStringLiteral("permission-denied"));
    // The buyer may read the order but not mark it paid; otherwise it could show as paid with no
    // transfer behind it.
    const QString write = talvik::test::errorCodeOf<cloud::FirestoreError>(
        [&] { await(k.bed.firestore().doc(path).set({{"status", "paid"}}, cloud::SetOptions::mergeAll())); });
    QCOMPARE(write, QStringLiteral("permission-denied"));
  }
};

TALVIK_TEST(AssistantOrdersTest)
#include "tst_assistant_orders.moc"
