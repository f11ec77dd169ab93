/*
 * Turns a for-sale post, a video or a listed product into a stored pending order, and carries that
 * order through payment. The quick-order route prices the item from the server's own records and
 * writes it under orders/. The payment-side functions then load that record by its id inside the
 * caller's transaction: refusalToPay and stockRefusal come first, and takeStock and markPaid write
 * the outcome once both have let the payment through. Creating an order takes nothing from the
 * shelf, so the stock figure that decides is the one read at payment.
 */
#include <QRandomGenerator>
#include <QRegularExpression>

#include "cloud/local/api/common/quick_orders.h"
#include "cloud/local/api/routes.h"
#include "cloud/local/api/wallet_support.h"
#include "cloud/local/store/store.h"
#include "kit/clock.h"

namespace cloud::local {

namespace quick_orders {

namespace {

const QString orderGone = QStringLiteral("We could not find that order.");
const QString notForSale = QStringLiteral("This item is not for sale any more.");
const QString soldOut = QStringLiteral("This item has just sold out. You were not charged.");

QString text(const kit::Map &m, const char *key) { return m.value(QString::fromLatin1(key)).asString(); }

// Only a real boolean true passes; a missing field, a number or the string "true" reads as false.
bool isTrue(const kit::Map &m, const char *key) {
  const kit::Value &v = m.value(QString::fromLatin1(key));
  return v.isBool() && v.asBool();
}

// Missing or non-numeric fields read as 0, which the callers rely on: a product without a price
// fails the "at least 1 kobo" test, and a tracked product without a stockQty counts as sold out.
qint64 wholeOf(const kit::Map &m, const char *key) {
  const kit::Value &v = m.value(QString::fromLatin1(key));
  return v.isNumber() ? v.asInt() : 0;
}

// What pricedItem found. priceKobo is at least 1 in every value it returns, and soldOut stays
// false for posts and videos, which have no shelf figure.
struct Priced {
  QString name;
  qint64 priceKobo = 0;
  bool soldOut = false;
};

// A product whose shelf has a figure the server keeps: a good with stock tracking on, counted, received
// or adjusted at least once. Others are sold without taking stock, as there is nothing to take from.
bool shelfFigureKept(const kit::Map &item) {
  if (text(item, "kind") == QLatin1String("service")) return false;
  // Only an explicit false switches tracking off; a product without the field still counts as
  // tracked once stockUpdatedAt holds a string.
  if (item.value(QStringLiteral("trackStock")).optBool() == std::optional<bool>(false)) return false;
  return item.value(QStringLiteral("stockUpdatedAt")).isString();
}

QString menuItemPath(const QString &businessId, const QString &itemId) {
  return QStringLiteral("businessProfiles/%1/menu/%2").arg(businessId, itemId);
}

// Units an order takes: the quantities of its lines, at least one.
qint64 orderedUnits(const kit::Map &order) {
  qint64 units = 0;
  // Negative quantities count as 0 so that one line cannot cancel another: lines of 2, 1 and -1
  // make 3 units. An order without lines still takes 1.
  for (const kit::Value &v : order.value(QStringLiteral("items")).asList()) units += std::max<qint64>(0, v.asMap().value(QStringLiteral("quantity")).asInt());
  return std::max<qint64>(1, units);
}

// The product a stored order takes from the shelf, when it names one of the business's products.
std::optional<QString> shelfItemOf(const kit::Map &order) {
  const QString itemId = text(order, "itemId");
  // The colon marks "post:" and "flow:" items, which have no product record to count down. A slash
  // would make the id point at a different document path.
  if (itemId.isEmpty() || itemId.contains(u':') || itemId.contains(u'/')) return std::nullopt;
  return itemId;
}

// The item as the server knows it: a for-sale post of the business ("post:" and its id) or a product of
// its list. What the request says about the price is never read.
std::optional<Priced> pricedItem(ServerTransaction &tx, const QString &businessId, const QString &itemId) {
  if (itemId.startsWith(QStringLiteral("post:"))) {
    // Both prefixes, "post:" and "flow:", are five characters long, so "post:abc" leaves "abc".
    const QString postId = itemId.mid(5);
    if (postId.isEmpty() || postId.contains(u'/')) return std::nullopt;
    const auto post = tx.get(QStringLiteral("feedPosts/") + postId);
    // The businessId comparison stops a request from pairing one business with another's post. A
    // post must be explicitly active, and a repost is refused even if it has a price.
    if (!post || !isTrue(*post, "active") || text(*post, "businessId") != businessId ||
        !text(*post, "repostOfPostId").isEmpty() || wholeOf(*post, "priceKobo") < 1)
      return std::nullopt;
    // The first line of the post serves as the item name: "Red shoes\nSize 42" becomes "Red
    // shoes".
    QString name = text(*post, "text").section(u'\n', 0, 0).trimmed();
    return Priced{name.isEmpty() ? QStringLiteral("this") : name.left(120), wholeOf(*post, "priceKobo")};
  }
  if (itemId.startsWith(QStringLiteral("flow:"))) {
    // A Flow video that sells: listed, posted as this business with its own price (a repost carries none).
    const QString videoId = itemId.mid(5);
    if (videoId.isEmpty() || videoId.contains(u'/')) return std::nullopt;
    const auto video = tx.get(QStringLiteral("exploreVideos/") + videoId);
    // Unlike a post, a video without an active field is still for sale; only a stored false takes
    // it off.
    if (!video || video->value(QStringLiteral("active")).optBool() == false || text(*video, "businessId") != businessId ||
        !text(*video, "repostOfVideoId").isEmpty() || wholeOf(*video, "priceKobo") < 1)
      return std::nullopt;
    const QString name = text(*video, "title").trimmed();
    return Priced{name.isEmpty() ? QStringLiteral("this Flow video") : name.left(120), wholeOf(*video, "priceKobo")};
  }
  if (itemId.contains(u'/')) return std::nullopt;
  const auto item = tx.get(menuItemPath(businessId, itemId));
  if (!item || wholeOf(*item, "priceKobo") < 1) return std::nullopt;
  // A product is available unless the field is a boolean false.
  const kit::Value &available = item->value(QStringLiteral("available"));
  if (available.isBool() && !available.asBool()) return std::nullopt;
  // Sold out is returned as a flag rather than as no item, so quickOrder can answer 409 SOLD_OUT
  // instead of 404.
  return Priced{text(*item, "name").trimmed().left(120), wholeOf(*item, "priceKobo"),
                shelfFigureKept(*item) && wholeOf(*item, "stockQty") < 1};
}

// Creates an order for one unit of one item. The request supplies only the two ids; the buyer
// comes from the signed-in uid, and the name and price come from pricedItem.
Response quickOrder(Store &store, const Request &r) {
  const kit::Map body = r.json.asMap();
  const QString businessId = text(body, "businessId").trimmed();
  const QString itemId = text(body, "itemId").trimmed();
  // The colon is allowed for the "post:" and "flow:" prefixes. Slashes are not, so neither id can
  // add a segment to the document paths built from it.
  static const QRegularExpression idShape(QStringLiteral("^[A-Za-z0-9_:-]{1,160}$"));
  if (!idShape.match(businessId).hasMatch() || !idShape.match(itemId).hasMatch())
    return wallet::refusal(400, notForSale);
  if (businessId == r.uid) return wallet::refusal(400, QStringLiteral("You cannot buy from your own business."));
  return runServerTransaction(store, [&](ServerTransaction &tx) -> Response {
    const auto profile = tx.get(QStringLiteral("businessProfiles/") + businessId);
    if (!profile || text(*profile, "status") != QLatin1String("verified"))
      return wallet::refusal(403, QStringLiteral("Only a verified business can sell on Talvik."));
    const auto item = pricedItem(tx, businessId, itemId);
    if (!item) return wallet::refusal(404, notForSale);
    // This check reserves nothing. Two buyers can both hold a pending order for the last unit, and
    // stockRefusal settles it when each one pays.
    if (item->soldOut) return wallet::refusal(409, QStringLiteral("This item is sold out."), QStringLiteral("SOLD_OUT"));
    QByteArray raw(10, '\0');
    QRandomGenerator::system()->generate(raw.begin(), raw.end());
    // Ten random bytes become 20 hex digits after "qo_", so the id has no slash and passes the
    // path checks in the functions below.
    const QString orderId = QStringLiteral("qo_") + QString::fromLatin1(raw.toHex());
    const QString businessName = text(*profile, "businessName").trimmed();
    // "Order: " is 7 characters and a name at most 120, so the narration reaches 127 at most and
    // the cut at 140 leaves room to spare.
    const QString narration = (QStringLiteral("Order: ") + item->name).left(140);
    // The stored order counts in whole kobo only; the reply adds the naira figures the order card shows.
    const kit::List stored{kit::Map{{"name", item->name}, {"quantity", qint64(1)}, {"itemId", itemId},
                                    {"unitKobo", item->priceKobo}, {"lineKobo", item->priceKobo}}};
    // For display only: 250050 kobo becomes 2500.5 naira. Payment is compared with totalKobo,
    // which stays a whole number.
    const double price = double(item->priceKobo) / 100.0;
    const kit::List items{kit::Map{{"name", item->name}, {"quantity", qint64(1)}, {"price", price}, {"line", price}}};
    // The "pending" status is what refusalToPay requires, so an order stored with any other status
    // could not be paid.
    tx.set(QStringLiteral("orders/") + orderId,
           kit::Map{{"buyerId", r.uid},           {"businessId", businessId}, {"businessName", businessName},
                    {"itemId", itemId},           {"items", stored},          {"totalKobo", item->priceKobo},
                    {"narration", narration},     {"status", "pending"},      {"source", "quick"},
                    {"createdAt", kit::isoUtc(kit::Clock::nowUtc())}});
    const kit::Map order{{"orderId", orderId}, {"businessId", businessId}, {"businessName", businessName},
                         {"items", items},     {"total", price},           {"totalKobo", item->priceKobo},
                         {"narration", narration}};
    return Response::ofJson(kit::Map{{"status", true}, {"order", order}});
  });
}

}  // namespace

// Returns the refusal to answer with, or nothing when the payment may go ahead. It only reads, so
// the caller must still call markPaid.
std::optional<Response> refusalToPay(ServerTransaction &tx, const QString &orderId, const QString &payer,
                                     const QString &recipient, qint64 amountKobo) {
  if (orderId.contains(u'/')) return wallet::refusal(404, orderGone);
  const auto order = tx.get(QStringLiteral("orders/") + orderId);
  // A missing order, another person's order and a wrong recipient all get the same answer, so a
  // caller cannot learn that someone else's order exists.
  if (!order || text(*order, "buyerId") != payer || text(*order, "businessId") != recipient)
    return wallet::refusal(404, orderGone);
  if (text(*order, "status") != QLatin1String("pending"))
    return wallet::refusal(409, QStringLiteral("This order has already been paid."), QStringLiteral("ALREADY_PAID"));
  const qint64 total = wholeOf(*order, "totalKobo");
  // The amount must match the stored total exactly. An order stored at 250000 kobo refuses a
  // payment of 240000, and the message names the stored total.
  if (total != amountKobo)
    return wallet::refusal(409, QStringLiteral("This order comes to %1.").arg(wallet::nairaText(total)),
                           QStringLiteral("AMOUNT_CHANGED"));
  return std::nullopt;
}

// Nothing returned means the shelf does not stand in the way, which includes cases with no figure
// to check: no such order, a post or video, a deleted product, or one without a kept count. With 2
// left, an order for 3 units is refused and an order for 2 passes.
std::optional<Response> stockRefusal(ServerTransaction &tx, const QString &orderId) {
  if (orderId.contains(u'/')) return std::nullopt;
  const auto order = tx.get(QStringLiteral("orders/") + orderId);
  if (!order) return std::nullopt;
  const auto itemId = shelfItemOf(*order);
  if (!itemId) return std::nullopt;
  const auto item = tx.get(menuItemPath(text(*order, "businessId"), *itemId));
  if (!item || !shelfFigureKept(*item)) return std::nullopt;
  if (wholeOf(*item, "stockQty") < orderedUnits(*order))
    return wallet::refusal(409, soldOut, QStringLiteral("SOLD_OUT"));
  return std::nullopt;
}

// Lowers the product's count and records the movement. It skips the same cases as stockRefusal, so
// the two must keep the same conditions, or an order could be checked but not counted, or counted
// but not checked.
void takeStock(ServerTransaction &tx, const QString &orderId, const QString &by, const QString &at) {
  if (orderId.contains(u'/')) return;
  const auto order = tx.get(QStringLiteral("orders/") + orderId);
  if (!order) return;
  const auto itemId = shelfItemOf(*order);
  if (!itemId) return;
  const QString businessId = text(*order, "businessId");
  const QString path = menuItemPath(businessId, *itemId);
  const auto item = tx.get(path);
  if (!item || !shelfFigureKept(*item)) return;
  const qint64 before = wholeOf(*item, "stockQty");
  // stockRefusal has already turned away an order the shelf cannot cover; never below nothing all the same.
  const qint64 after = std::max<qint64>(0, before - orderedUnits(*order));
  // Writing stockUpdatedAt as a string also keeps shelfFigureKept true for the next order.
  tx.set(path, kit::Map{{"stockQty", after}, {"stockUpdatedAt", at}}, true);
  QByteArray raw(10, '\0');
  QRandomGenerator::system()->generate(raw.begin(), raw.end());
  // Each sale gets its own movement record under a random id. With 5 on the shelf and 2 sold,
  // before is 5, after is 3 and qty is -2.
  tx.set(QStringLiteral("businessProfiles/%1/stockMoves/%2").arg(businessId, QString::fromLatin1(raw.toHex())),
         kit::Map{{"itemId", *itemId}, {"kind", "sale"}, {"before", before}, {"after", after}, {"qty", after - before},
                  {"by", by}, {"at", at}, {"orderId", orderId}});
}

// Copies four fields of each stored line, leaving out itemId, and gives an empty list when the
// order does not exist.
kit::List receiptItemsOf(ServerTransaction &tx, const QString &orderId) {
  kit::List out;
  if (orderId.contains(u'/')) return out;
  const auto order = tx.get(QStringLiteral("orders/") + orderId);
  if (!order) return out;
  for (const kit::Value &v : order->value(QStringLiteral("items")).asList()) {
    const kit::Map item = v.asMap();
    out.push_back(kit::Map{{"name", item.value(QStringLiteral("name"))}, {"quantity", item.value(QStringLiteral("quantity"))},
                           {"unitKobo", item.value(QStringLiteral("unitKobo"))}, {"lineKobo", item.value(QStringLiteral("lineKobo"))}});
  }
  return out;
}

// Makes no checks of its own, so refusalToPay must have passed first. Once the status is "paid", a
// second attempt meets the ALREADY_PAID refusal.
void markPaid(ServerTransaction &tx, const QString &orderId, const QString &reference, const QString &at) {
  tx.set(QStringLiteral("orders/") + orderId, kit::Map{{"status", "paid"}, {"paymentReference", reference}, {"paidAt", at}},
         true);
}

}  // namespace quick_orders

void registerOrderRoutes(Router &router, ApiContext &context) {
  // The handler keeps a copy of this pointer and not of the context, so the store has to outlive
  // the router.
  Store *store = context.store;
  router.add("POST", QStringLiteral("/api/orders/quick"), Access::SignedIn,
             [store](const Request &r) { return quick_orders::quickOrder(*store, r); });
}

}  // namespace cloud::local
