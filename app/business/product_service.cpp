/*
 * Reads product data live from Firestore, but sends changes to the server as HTTP calls. Snapshots
 * are mapped to records and put in order before a listener sees them. The calls share one path: a
 * method builds its body, send() delivers it, and readReply() hands back the reply object or
 * throws, so a call that returns was accepted. The service has no fields, so one instance is as
 * good as another. buyNow() chains confirmation, account check, order, price check, PIN and
 * transfer, and its order of steps matters.
 */
#include "app/business/product_service.h"

#include <QHash>
#include <QPointer>
#include <QRandomGenerator>

#include <algorithm>
#include <cmath>

#include "app/common/app_cloud.h"
#include "app/common/errors/error_handler.h"
#include "app/common/files/storage_service.h"
#include "app/shell/navigation/destinations.h"
#include "app/wallet/payment_service.h"
#include "app/wallet/pin/require_payment_pin.h"
#include "app/wallet/require_verified_account.h"
#include "cloud/api_client.h"
#include "cloud/firestore/firestore.h"
#include "kit/errors.h"
#include "kit/json.h"
#include "kit/ui/dialogs.h"
#include "kit/ui/navigator.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Shown when Firestore or the API client is not there, and when a failed reply brings no message
// of its own.
const QString productCallFailed = u"Talvik could not do that just now."_s;

// The watch methods call this while building their stream, so a missing Firestore throws straight
// to their caller and does not arrive through the stream's error callback.
cloud::Firestore &productDb() {
  cloud::Firestore *db = AppCloud::firestore();
  if (!db) throw kit::UserError(productCallFailed);
  return *db;
}

// 16 random bytes in hex: the server answers a repeat of the same call with its first answer.
QString productIdempotencyKey() {
  QByteArray raw(16, '\0');
  QRandomGenerator::system()->generate(raw.begin(), raw.end());
  return QString::fromLatin1(raw.toHex());
}

// The key is drawn once per service call and becomes part of the body. A second service call draws
// a new one, even with the same values.
kit::Map withProductKey(kit::Map body) {
  body.insert(u"idempotencyKey"_s, productIdempotencyKey());
  return body;
}

// A number of a reply cut toward zero; none when absent.
std::optional<qint64> productReplyWhole(const kit::Value &v) {
  if (v.isInt()) return v.asInt();
  if (v.isDouble() && std::isfinite(v.asDouble())) return qint64(std::trunc(v.asDouble()));
  return std::nullopt;
}

}  // namespace

kit::Map ProductUpsert::toBody() const {
  kit::Map body;
  if (!itemId.isEmpty()) body.insert(u"itemId"_s, itemId);
  body.insert(u"name"_s, name);
  body.insert(u"priceKobo"_s, priceKobo);
  body.insert(u"description"_s, description);
  body.insert(u"categoryId"_s, categoryId);
  body.insert(u"category"_s, category);
  body.insert(u"available"_s, available);
  // Unset and empty differ here: an unset photo leaves the key out, while an empty text is sent.
  if (imageUrl) body.insert(u"imageUrl"_s, *imageUrl);
  body.insert(u"kind"_s, kind);
  body.insert(u"unit"_s, unit);
  body.insert(u"packOf"_s, packOf);
  body.insert(u"packName"_s, packName);
  body.insert(u"sku"_s, sku);
  kit::List codes;
  for (const QString &b : barcodes) codes.push_back(b);
  // Goes out even when empty, unlike the optional fields, so an editor that removed the last
  // barcode sends an empty list.
  body.insert(u"barcodes"_s, codes);
  if (costKobo) body.insert(u"costKobo"_s, *costKobo);
  if (trackStock) body.insert(u"trackStock"_s, *trackStock);
  if (lowStockAt) body.insert(u"lowStockAt"_s, *lowStockAt);
  return body;
}

// ---- live reads ----

QList<ProductItem> ProductService::sorted(QList<ProductItem> items) {
  // Products without a heading text come first, because an empty text sorts before a filled one;
  // grouped() puts them last instead. Products equal in both texts keep the order they came in.
  std::stable_sort(items.begin(), items.end(), [](const ProductItem &a, const ProductItem &b) {
    const QString ca = a.category.toLower(), cb = b.category.toLower();
    if (ca != cb) return ca < cb;
    return a.name.toLower() < b.name.toLower();
  });
  return items;
}

namespace {

// Shared by both product streams, so they have the same limit and order. The limit belongs to the
// query and the sorting happens afterwards: past maxListed products, the query decides which ones
// are present, not the shelf order.
kit::Stream<QList<ProductItem>> shelfOf(cloud::Query query) {
  return query.limit(ProductService::maxListed).snapshots().map([](const cloud::QuerySnapshot &snap) {
    QList<ProductItem> items;
    for (const cloud::DocumentSnapshot &d : snap.docs()) items << ProductItem::fromDoc(d);
    return ProductService::sorted(std::move(items));
  });
}

}  // namespace

kit::Stream<QList<ProductItem>> ProductService::watchAll(const QString &businessId) const {
  return shelfOf(productDb().collection(u"businessProfiles/%1/menu"_s.arg(businessId)));
}

kit::Stream<QList<ProductItem>> ProductService::watchAvailable(const QString &businessId) const {
  // The filter is part of the query, so products that are not available take up none of the
  // maxListed places.
  return shelfOf(productDb().collection(u"businessProfiles/%1/menu"_s.arg(businessId)).whereEqualTo(u"available"_s, true));
}

kit::Stream<QList<ProductCategory>> ProductService::watchCategories(const QString &businessId) const {
  return productDb()
      .collection(u"businessProfiles/%1/categories"_s.arg(businessId))
      .snapshots()
      .map([](const cloud::QuerySnapshot &snap) {
        QList<ProductCategory> headings;
        for (const cloud::DocumentSnapshot &d : snap.docs()) headings << ProductCategory::fromMap(d.data(), d.id());
        // Position decides first. Headings with the same position, such as two at the default 0,
        // go by name, and here case counts: "Bread" comes before "apple".
        std::stable_sort(headings.begin(), headings.end(), [](const ProductCategory &a, const ProductCategory &b) {
          if (a.order != b.order) return a.order < b.order;
          return a.name < b.name;
        });
        return headings;
      });
}

kit::Stream<TeamSwitches> ProductService::watchTeamSwitches(const QString &businessId) const {
  // Read once, when the stream is made; the mapping below keeps using this uid for later
  // snapshots.
  const QString uid = AppCloud::currentUid();
  return productDb()
      .collection(u"businessProfiles"_s)
      .doc(businessId)
      .snapshots()
      .map([uid, businessId](const cloud::DocumentSnapshot &doc) {
        const kit::Map data = doc.data();
        const kit::Value &staff = data.value(u"staffCanReceiveGoods"_s);
        TeamSwitches s;
        // Off unless the document holds an actual true, the opposite default to a product's
        // `available`.
        s.staffCanReceiveGoods = staff.isBool() && staff.asBool();
        // The owner is the user whose uid is the business id itself or its `ownerId`. The check
        // for an empty uid comes first so that a signed-out user cannot match an empty `ownerId`.
        s.isOwner = !uid.isEmpty() && (uid == businessId || uid == data.value(u"ownerId"_s).asString());
        return s;
      });
}

// The ids are taken by value because a coroutine keeps its own copies of such parameters;
// references could dangle once it is suspended. The same holds for the other tasks here.
kit::Task<std::optional<qint64>> ProductService::readCost(QString businessId, QString itemId) const {
  // productDb() is called inside the try, so a missing Firestore also ends as no cost. A caller
  // cannot tell a refused read from a product without a cost.
  try {
    auto reading = productDb().doc(u"businessProfiles/%1/itemPrivate/%2"_s.arg(businessId, itemId)).get();
    const cloud::DocumentSnapshot doc = co_await reading;
    if (!doc.exists()) co_return std::nullopt;
    co_return productReplyWhole(doc.data().value(u"costKobo"_s));
  } catch (...) {
    co_return std::nullopt;
  }
}

// ---- calls ----

kit::Map ProductService::readReply(int status, const QByteArray &raw) {
  const QByteArray text = raw.trimmed();
  kit::Map answer;
  // Text that does not start with an object, such as an HTML error page, is not decoded. The
  // answer stays empty and the call ends with the general sentence.
  if (text.startsWith('{')) {
    const kit::Value decoded = kit::json::decode(text);  // a broken body fails as a format error
    answer = decoded.asMap();
  }
  const kit::Value &ok = answer.value(u"status"_s);
  if (status == 200 && ok.isBool() && ok.asBool()) return answer;
  const kit::Value &message = answer.value(u"message"_s);
  // A message of spaces alone is empty after trimming, so it too gives way to the general
  // sentence.
  const QString words = message.isNull() ? QString() : message.asString().trimmed();
  throw kit::UserError(words.isEmpty() ? productCallFailed : words);
}

kit::Task<kit::Map> ProductService::send(QByteArray method, QStringList segments, kit::Value body) const {
  cloud::ApiClient *api = AppCloud::api();
  if (!api) throw kit::UserError(productCallFailed);
  cloud::ApiCallOptions options;
  options.timeout = 25s;
  // Every id goes into the path percent-encoded: an id holding "/" or "?" stays one segment.
  const QString path = cloud::ApiClient::path(segments);
  // The body goes along for POST; other methods send an empty value, whatever the caller passed.
  auto sending = api->call(method, path, method == "POST" ? body : kit::Value(), options);
  const cloud::ApiReply reply = co_await sending;
  co_return readReply(reply.status, reply.raw);
}

// Sent as a GET, though it returns more than the headings: `canEdit` tells whether they may be
// changed, and stays false unless the reply holds an actual true.
kit::Task<ProductHeadings> ProductService::ensureCategories(QString businessId) const {
  auto sending = send("GET", {u"business"_s, businessId, u"categories"_s});
  const kit::Map answer = co_await sending;
  ProductHeadings h;
  const kit::Value &canEdit = answer.value(u"canEdit"_s);
  h.canEdit = canEdit.isBool() && canEdit.asBool();
  for (const kit::Value &v : answer.value(u"categories"_s).asList())
    if (v.isMap()) h.categories << ProductCategory::fromMap(v.asMap());
  co_return h;
}

kit::Task<void> ProductService::upsert(QString businessId, ProductUpsert product) const {
  auto sending = send("POST", {u"business"_s, businessId, u"menu"_s}, withProductKey(product.toBody()));
  // The reply's content is dropped. Returning without an exception is the sign of success.
  co_await sending;
}

kit::Task<void> ProductService::remove(QString businessId, QString itemId) const {
  // The product is named by the path alone, and without a body there is no idempotency key.
  auto sending = send("DELETE", {u"business"_s, businessId, u"menu"_s, itemId});
  co_await sending;
}

kit::Task<ProductCategory> ProductService::upsertCategory(QString businessId, QString name, QString categoryId) const {
  kit::Map body;
  // Left out for a new heading; given, it names the heading to change.
  if (!categoryId.isEmpty()) body.insert(u"categoryId"_s, categoryId);
  body.insert(u"name"_s, name);
  auto sending = send("POST", {u"business"_s, businessId, u"categories"_s}, withProductKey(body));
  const kit::Map answer = co_await sending;
  // No fallback id is passed, so the heading's id is whatever `categoryId` the reply holds.
  co_return ProductCategory::fromMap(answer.value(u"category"_s).asMap());
}

kit::Task<void> ProductService::reorderCategories(QString businessId, QStringList categoryIds) const {
  kit::List ids;
  // The sequence of the ids is the new order: no position numbers are sent, so the list must
  // already be in the wanted order.
  for (const QString &id : categoryIds) ids.push_back(id);
  auto sending = send("POST", {u"business"_s, businessId, u"categories"_s, u"reorder"_s}, kit::Map{{u"categoryIds"_s, ids}});
  co_await sending;
}

kit::Task<void> ProductService::removeCategory(QString businessId, QString categoryId) const {
  auto sending = send("DELETE", {u"business"_s, businessId, u"categories"_s, categoryId});
  co_await sending;
}

kit::Task<void> ProductService::setStaffCanReceiveGoods(QString businessId, bool allowed) const {
  auto sending = send("POST", {u"business"_s, businessId, u"stock"_s, u"settings"_s},
                      kit::Map{{u"staffCanReceiveGoods"_s, allowed}});
  co_await sending;
}

kit::Task<CodeLookup> ProductService::lookupCode(QString businessId, QString code) const {
  auto sending = send("POST", {u"business"_s, businessId, u"items"_s, u"lookup"_s}, kit::Map{{u"code"_s, code}});
  const kit::Map answer = co_await sending;
  CodeLookup found;
  const kit::Value &item = answer.value(u"item"_s);
  // A code that matches nothing is not an error: the reply has no item and both fields of the
  // result stay empty.
  if (!item.isMap()) co_return found;
  const kit::Map map = item.asMap();
  const kit::Value &id = map.value(u"itemId"_s);
  found.item = ProductItem::fromMap(id.isNull() ? QString() : id.asString(), map);
  // Kept beside the item because ProductItem has no field for a cost.
  found.costKobo = productReplyWhole(map.value(u"costKobo"_s));
  co_return found;
}

// Writes an order for a single unit and moves no money. The caller pays afterwards, with the
// order's own total and id.
kit::Task<KesuOrder> ProductService::quickOrder(QString businessId, QString itemId) const {
  const kit::Map body{{u"businessId"_s, businessId}, {u"itemId"_s, itemId}, {u"quantity"_s, qint64(1)}};
  auto sending = send("POST", {u"orders"_s, u"quick"_s}, body);
  const kit::Map answer = co_await sending;
  const kit::Value &order = answer.value(u"order"_s);
  // Without an order there is no total to pay, so an accepted reply that lacks one still fails
  // here.
  if (!order.isMap()) throw kit::UserError(u"Talvik could not write the order."_s);
  co_return KesuOrder::fromJson(order.asMap());
}

// ---- stock ----

kit::Task<qint64> ProductService::adjustStock(QString businessId, QString itemId, qint64 qty, QString reason,
                                              QString note) const {
  const kit::Map body{{u"itemId"_s, itemId}, {u"qty"_s, qty}, {u"reason"_s, reason}, {u"note"_s, note}};
  auto sending = send("POST", {u"business"_s, businessId, u"stock"_s, u"adjust"_s}, withProductKey(body));
  const kit::Map answer = co_await sending;
  const kit::Value &item = answer.value(u"item"_s);
  // An accepted reply without an item or a numeric figure gives 0.
  if (!item.isMap()) co_return 0;
  co_return productReplyWhole(item.asMap().value(u"stockQty"_s)).value_or(0);
}

kit::Task<GoodsInReceipt> ProductService::goodsIn(QString businessId, QList<GoodsInLine> lines, QString note,
                                                  QString supplier) const {
  kit::List sent;
  // Quantities go out unconverted: three packs are sent as quantity 3 with `inPacks` true, and the
  // receipt comes back in units.
  for (const GoodsInLine &l : lines) sent.push_back(l.toBody());
  const kit::Map body{{u"lines"_s, sent}, {u"supplier"_s, supplier}, {u"note"_s, note}};
  auto sending = send("POST", {u"business"_s, businessId, u"stock"_s, u"goods-in"_s}, withProductKey(body));
  const kit::Map answer = co_await sending;
  const kit::Value &receipt = answer.value(u"receipt"_s);
  // An absent receipt is let through to fromMap(), while one of another type is refused here.
  if (!receipt.isNull() && !receipt.isMap()) throw kit::FormatError(u"Expected a receipt"_s);
  co_return GoodsInReceipt::fromMap(receipt.asMap());
}

kit::Task<StockCountResult> ProductService::stockCount(QString businessId, QList<std::pair<QString, qint64>> counts) const {
  kit::List sent;
  // The pairs are sent one line each, in the order given and without merging, so a product listed
  // twice goes out as two lines.
  for (const auto &[itemId, counted] : counts) sent.push_back(kit::Map{{u"itemId"_s, itemId}, {u"counted"_s, counted}});
  const kit::Map body{{u"lines"_s, sent}, {u"note"_s, u""_s}};
  auto sending = send("POST", {u"business"_s, businessId, u"stock"_s, u"count"_s}, withProductKey(body));
  const kit::Map answer = co_await sending;
  const kit::Value &count = answer.value(u"count"_s);
  if (!count.isNull() && !count.isMap()) throw kit::FormatError(u"Expected a count"_s);
  co_return StockCountResult::fromMap(count.asMap());
}

// Stores the picture and returns its URL, but changes no product. The URL has to go out in a
// ProductUpsert's imageUrl for that.
kit::Task<QString> ProductService::uploadPhoto(QByteArray bytes) const {
  const QString uid = AppCloud::currentUid();
  // The upload is filed under the uid, so it cannot start without one.
  if (uid.isEmpty()) throw kit::UserError(u"Not signed in"_s);
  StorageService storage(AppCloud::storage());
  auto uploading = storage.uploadFeedImageBytes(uid, bytes);
  const ChatImageUpload upload = co_await uploading;
  co_return upload.url;
}

// Gives each product a rank and sorts by it. With the headings Drinks and Food the ranks are 0 and
// 1, a product with the unknown text "Snacks" gets 2 and one without a text gets 3.
QList<ProductItem> ProductService::grouped(const QList<ProductItem> &items, const QList<ProductCategory> &headings) {
  QHash<QString, int> byId, byName;
  for (int i = 0; i < headings.size(); ++i) {
    byId.insert(headings.at(i).id, i);
    // A later insert replaces an earlier one: when two headings share a name in any case, products
    // found by name go to the last of them.
    byName.insert(headings.at(i).name.toLower(), i);
  }
  const int count = int(headings.size());
  // Holds the lower-case texts next to the product, so they are made once and not again in each
  // comparison.
  struct Ranked {
    int rank;
    QString category;
    QString name;
    ProductItem item;
  };
  QList<Ranked> ranked;
  ranked.reserve(items.size());
  for (const ProductItem &p : items) {
    int rank = count + 1;
    // The id is tried before the text, so a product that still carries a heading's old name stays
    // in that heading's place.
    if (auto it = byId.constFind(p.categoryId); it != byId.cend()) rank = *it;
    else if (auto n = byName.constFind(p.category.toLower()); n != byName.cend()) rank = *n;
    else if (!p.category.isEmpty()) rank = count;
    ranked.append({rank, p.category.toLower(), p.name.toLower(), p});
  }
  std::stable_sort(ranked.begin(), ranked.end(), [](const Ranked &a, const Ranked &b) {
    if (a.rank != b.rank) return a.rank < b.rank;
    if (a.category != b.category) return a.category < b.category;
    return a.name < b.name;
  });
  QList<ProductItem> out;
  out.reserve(ranked.size());
  // The products are moved out, which leaves `ranked` unusable; it must not be read after this
  // loop.
  for (Ranked &r : ranked) out.append(std::move(r.item));
  return out;
}

// Split into two try blocks around the moment of payment. In the first, a refusal, a failure or a
// closed page returns false with no money moved; the second starts with the transfer itself.
kit::Task<bool> ProductService::buyNow(QWidget *context, QString businessId, QString businessName, QString itemId,
                                       QString name, qint64 priceKobo) {
  // Becomes null when the widget is destroyed, which can happen during any of the waits below. It
  // is checked again after each one before the widget is used or the next step starts.
  QPointer<QWidget> alive(context);
  const QString price = formatNaira(priceKobo);
  auto asking = kit::showConfirm(context, u"Buy "_s + name + u" for "_s + price + u"?"_s,
                                 price + u" goes to "_s + businessName +
                                     u" from your Talvik wallet, and your receipt arrives in Talvik Receipts. No fee is "
                                     u"added for you."_s,
                                 u"Pay "_s + price, u"Cancel"_s);
  const bool yes = co_await asking;
  if (!yes || !alive) co_return false;
  const ShowOptions failed{.message = u"Could not buy "_s + name + u" from "_s + businessName + u"."_s};
  KesuOrder order;
  try {
    // Comes before the order, so a user who fails the account check does not cause an order to be
    // written.
    auto verified = requireVerifiedAccount(alive);
    const bool verifiedOk = co_await verified;
    if (!verifiedOk || !alive) co_return false;
    // The server prices the order from its own product; a card may have shown another price (an old
    // one, or one its sender typed). The buyer sees the server's before the PIN is asked.
    const ProductService products;
    auto ordering = products.quickOrder(businessId, itemId);
    order = co_await ordering;
    if (!alive) co_return false;
    // For a card showing 250000 kobo and an order of 300000, the buyer is asked again with
    // ₦3,000.00. When the two are equal the first confirmation stands and this step is skipped.
    if (order.totalKobo != priceKobo) {
      const QString charged = formatNaira(order.totalKobo);
      auto again = kit::showConfirm(alive, u"Buy "_s + name + u" for "_s + charged + u"?"_s,
                                    businessName + u" sells this for "_s + charged + u", not "_s + price + u". "_s + charged +
                                        u" goes from your Talvik wallet if you go on."_s,
                                    u"Pay "_s + charged, u"Cancel"_s);
      const bool goOn = co_await again;
      if (!goOn || !alive) co_return false;
    }
    // The last gate before the transfer, asked after the final price is settled so that the PIN
    // approves the amount that is charged.
    auto pin = requirePaymentPin(alive);
    const bool pinOk = co_await pin;
    if (!pinOk || !alive) co_return false;
  } catch (...) {
    if (alive) ErrorHandler::show(alive, std::current_exception(), failed);
    // The error has been shown here, so the caller gets a plain false and need not report it
    // again.
    co_return false;
  }
  try {
    // The server's total, which the buyer has seen.
    PaymentService payments;
    // The transfer takes naira, so the kobo are divided by 100: 250050 becomes 2500.5.
    auto paying = payments.transferWalletFunds(businessId, double(order.totalKobo) / 100.0, businessId,
                                                       order.narration, order.orderId);
    const kit::Map reply = co_await paying;
    // The transfer has gone through by now. A closed page or a missing navigator just means no
    // receipt can be shown, so the answer is still true.
    if (!alive) co_return true;
    kit::Navigator *nav = kit::Navigator::of(alive);
    if (!nav) co_return true;
    const kit::Value receipt = reply.value(u"receipt"_s);
    auto page = Destinations::route(destination::paymentReceipt,
                                    destination::PaymentReceiptPage{receipt.isMap() ? receipt.asMap() : kit::Map{}},
                                    u"WalletPaymentReceiptScreen"_s);
    auto shown = nav->push(std::move(page));
    co_await shown;
    co_return true;
  } catch (...) {
    if (alive) ErrorHandler::show(alive, std::current_exception(), failed);
    co_return false;
  }
}
