// The shelf figures of a business, moved only here: an adjustment of one product, goods received and
// a stock count. Each computes the new figures from the stored ones, records its moves, and answers a
// replay of its idempotency key with its first answer.

#include <QHash>
#include <QRandomGenerator>

#include "cloud/local/api/account_support.h"
#include "cloud/local/api/common/business_shelf.h"
#include "cloud/local/api/routes.h"
#include "cloud/local/api/wallet_support.h"

namespace cloud::local {

namespace {

using wallet::refusal;

// Ten random bytes from the system generator, written as 20 hex characters. Used for moves,
// receipts and counts, with no look-up for an id already taken, because 80 random bits make a
// clash very unlikely.
QString stockNewId() {
  QByteArray raw(10, '\0');
  QRandomGenerator::system()->generate(raw.begin(), raw.end());
  return QString::fromLatin1(raw.toHex());
}

QString stockPath(const QString &businessId, const char *collection, const QString &id) {
  return QStringLiteral("businessProfiles/%1/%2/%3").arg(businessId, QString::fromLatin1(collection), id);
}

// Takes the body by value, so the caller's copy keeps its key. The business id is inserted last
// and replaces a businessId sent in the body, which ties the key to the business that was actually
// opened. The rest of the body goes in as sent, so a changed note or line makes a different
// request.
kit::Map stockFingerprint(const QString &businessId, kit::Map body) {
  body.remove(QStringLiteral("idempotencyKey"));
  body.insert(QStringLiteral("businessId"), businessId);
  return body;
}

const QString stockKeyNeeded = QStringLiteral("This stock change needs an idempotency key.");
const QString itemGone = QStringLiteral("We could not find that item.");

// A product whose shelf the server counts: a good with stock tracking on.
bool stockCounted(const kit::Map &item) {
  // A service is never counted, whatever its trackStock says. For other items a missing
  // trackStock, or one that is not a boolean, counts as on; only an explicit false turns counting
  // off.
  if (item.value(QStringLiteral("kind")).asString() == QLatin1String("service")) return false;
  return item.value(QStringLiteral("trackStock")).optBool().value_or(true);
}

// Writes one entry of the stock history and leaves the shelf figure alone, so each caller must
// also store the new stockQty in the same transaction. qty is derived from the two figures: 12
// before and 9 after gives -3. Entries in extra go in last and would replace a field of the same
// name.
void recordMove(ServerTransaction &tx, const QString &businessId, const QString &itemId, const QString &kind,
                qint64 before, qint64 after, const QString &by, const QString &at, const kit::Map &extra = {}) {
  kit::Map move{{"itemId", itemId}, {"kind", kind}, {"before", before}, {"after", after},
                {"qty", after - before}, {"by", by},   {"at", at}};
  for (const auto &e : extra) move.insert(e.key, e.value);
  tx.set(stockPath(businessId, "stockMoves", stockNewId()), move);
}

// Changes one product by a signed number of units. The request is checked in full before the
// transaction; the stored figure is read inside it, so the new figure is built on the current one
// and not on what the client last saw.
Response adjustStock(Store &store, const Request &r) {
  const shelf::Opening o = shelf::open(store, r);
  if (o.refused) return *o.refused;
  if (!shelf::manages(o.role)) return refusal(403, QStringLiteral("Only the owner and managers can adjust stock."));
  const kit::Map body = bodyObject(r);
  const QString itemId = body.value(QStringLiteral("itemId")).asString();
  if (!shelf::isPlainId(itemId)) return refusal(404, itemGone);
  const auto qty = shelf::wholeNumber(body.value(QStringLiteral("qty")));
  const QString reason = body.value(QStringLiteral("reason")).asString();
  const QString note = body.value(QStringLiteral("note")).asString().trimmed();
  // Zero is refused because it would record a move that changes nothing. The bound holds in both
  // directions, so units taken are limited like units added.
  if (!qty || *qty == 0 || std::abs(*qty) > shelf::maxUnits)
    return refusal(400, QStringLiteral("Enter how many units to add or take."));
  // The reason fixes the sign: damage can only take units, a return can only add them, and adjust
  // may do either. So damage with -3 passes and damage with 3 is refused, as is a reason outside
  // these three.
  if ((reason == QLatin1String("damage") && *qty > 0) || (reason == QLatin1String("return") && *qty < 0) ||
      (reason != QLatin1String("damage") && reason != QLatin1String("return") && reason != QLatin1String("adjust")))
    return refusal(400, QStringLiteral("Say whether units were lost, returned or corrected."));
  if (note.size() > 120) return refusal(400, QStringLiteral("Keep the note to 120 characters."));
  const wallet::Idempotency idempotency(r.uid, body.value(QStringLiteral("idempotencyKey")).asString(),
                                        QStringLiteral("stock-adjust"), stockFingerprint(o.businessId, body));
  if (!idempotency.usable()) return refusal(400, stockKeyNeeded);
  return runServerTransaction(store, [&](ServerTransaction &tx) -> Response {
    // Looked up before the item is read. The change is relative, so running a repeat again would
    // add or take the units a second time.
    if (auto earlier = idempotency.earlier(tx)) return *earlier;
    const QString path = shelf::menuPath(o.businessId, itemId);
    const auto item = tx.get(path);
    if (!item) return refusal(404, itemGone);
    if (!stockCounted(*item)) return refusal(409, QStringLiteral("This item is sold without a stock count."));
    const qint64 before = item->value(QStringLiteral("stockQty")).asInt();
    const qint64 after = before + *qty;
    const QString now = utcIsoNow();
    // The trailing true merges these two fields into the product; without it the write would
    // replace the document and lose its name, price and pack size.
    tx.set(path, kit::Map{{"stockQty", after}, {"stockUpdatedAt", now}}, true);
    recordMove(tx, o.businessId, itemId, reason, before, after, r.uid, now, kit::Map{{"note", note}});
    const kit::Map reply{{"status", true}, {"item", kit::Map{{"itemId", itemId}, {"stockQty", after}}}};
    idempotency.keep(tx, reply);
    return Response::ofJson(reply);
  });
}

// "GI-000042": the business's own running number.
QString nextReceiptNumber(ServerTransaction &tx, const QString &businessId) {
  // The counter is read and raised in the caller's transaction, so a number and its receipt are
  // stored together. A business without a counter starts at 1. The number is padded to six digits
  // and simply grows longer beyond that: 1234567 gives GI-1234567.
  const QString path = QStringLiteral("businessProfiles/%1/counters/shelf").arg(businessId);
  const qint64 next = tx.get(path).value_or(kit::Map{}).value(QStringLiteral("goodsIn")).asInt() + 1;
  tx.set(path, kit::Map{{"goodsIn", next}}, true);
  return QStringLiteral("GI-%1").arg(next, 6, 10, QLatin1Char('0'));
}

// Books a delivery in two passes over its lines: the first loads and checks the products, the
// second works out units, costs and moves. The final shelf figures, the receipt number and the
// receipt follow once the lines are done.
Response goodsIn(Store &store, const Request &r) {
  const shelf::Opening o = shelf::open(store, r);
  if (o.refused) return *o.refused;
  if (!shelf::manages(o.role)) {
    const auto profile = readDocument(store, QStringLiteral("businessProfiles/") + o.businessId).value_or(kit::Map{});
    const kit::Value &allowed = profile.value(QStringLiteral("staffCanReceiveGoods"));
    // Staff get through only when the profile holds a real boolean true. A missing profile, a
    // missing setting or a text such as "true" leaves goods-in to the owner and managers.
    if (!(allowed.isBool() && allowed.asBool()))
      return refusal(403, QStringLiteral("Only the owner and managers can record goods in here."));
  }
  const kit::Map body = bodyObject(r);
  const QString supplier = body.value(QStringLiteral("supplier")).asString().trimmed();
  const QString note = body.value(QStringLiteral("note")).asString().trimmed();
  if (supplier.size() > 80 || note.size() > 200) return refusal(400, QStringLiteral("Keep the supplier and note short."));
  // quantity is counted in packs when inPacks is set and in single units otherwise. unitCostKobo
  // is the price of one unit in both cases, never of a pack.
  struct Line {
    QString itemId;
    qint64 quantity;
    bool inPacks;
    std::optional<qint64> unitCostKobo;
  };
  QList<Line> lines;
  for (const kit::Value &v : body.value(QStringLiteral("lines")).asList()) {
    const kit::Map m = v.asMap();
    Line line{m.value(QStringLiteral("itemId")).asString(), 0, m.value(QStringLiteral("inPacks")).optBool().value_or(false), {}};
    const auto q = shelf::wholeNumber(m.value(QStringLiteral("quantity")));
    if (!shelf::isPlainId(line.itemId)) return refusal(404, itemGone);
    if (!q || *q < 1 || *q > shelf::maxUnits) return refusal(400, QStringLiteral("Each line needs a quantity of 1 or more."));
    line.quantity = *q;
    // A cost left out and a cost of 0 are different. Without one the line has no cost figures and
    // leaves the product's cost price alone; 0 is a real cost, shown on the receipt, and becomes
    // the cost price when the owner or a manager records it.
    if (m.contains(QStringLiteral("unitCostKobo"))) {
      const auto cost = shelf::wholeNumber(m.value(QStringLiteral("unitCostKobo")));
      if (!cost || *cost < 0 || *cost > shelf::maxPriceKobo) return refusal(400, QStringLiteral("Enter the cost in whole naira."));
      line.unitCostKobo = cost;
    }
    lines << line;
  }
  // The same product may appear on several lines, for example some in packs and some loose; the
  // transaction adds them up.
  if (lines.isEmpty() || lines.size() > 200) return refusal(400, QStringLiteral("Add what arrived, up to 200 lines."));
  const wallet::Idempotency idempotency(r.uid, body.value(QStringLiteral("idempotencyKey")).asString(),
                                        QStringLiteral("stock-goods-in"), stockFingerprint(o.businessId, body));
  if (!idempotency.usable()) return refusal(400, stockKeyNeeded);
  return runServerTransaction(store, [&](ServerTransaction &tx) -> Response {
    if (auto earlier = idempotency.earlier(tx)) return *earlier;
    const QString now = utcIsoNow();
    QHash<QString, kit::Map> items;
    // The running figure for each product while the lines are worked through. It starts at the
    // stored stockQty and is written back after the loop.
    QHash<QString, qint64> shelfNow;
    for (const Line &line : lines) {
      // Each product is loaded once however many lines name it, so a later line cannot reset the
      // starting figure. This pass finds missing and uncounted items before a move is written.
      if (items.contains(line.itemId)) continue;
      const auto item = tx.get(shelf::menuPath(o.businessId, line.itemId));
      if (!item) return refusal(404, itemGone);
      if (!stockCounted(*item))
        return refusal(409, QStringLiteral("%1 is sold without a stock count.").arg(item->value(QStringLiteral("name")).asString()));
      items.insert(line.itemId, *item);
      shelfNow.insert(line.itemId, item->value(QStringLiteral("stockQty")).asInt());
    }
    const QString receiptId = stockNewId();
    kit::List replyLines;
    qint64 totalCost = 0;
    // Lines are applied in order, each starting where the last one for that product ended. A shelf
    // of 10 with lines of 5 and 3 gives the moves 10 to 15 and 15 to 18. If two lines for a
    // product both set its cost price, the later one stands.
    for (const Line &line : lines) {
      const kit::Map &item = items[line.itemId];
      // Held between 1 and 10000, with 1 when no pack size is stored. That keeps a zero or
      // negative pack size from wiping out or reversing a delivery.
      const qint64 packOf = std::clamp<qint64>(item.value(QStringLiteral("packOf")).asInt(1), 1, 10000);
      // A pack of one is no pack, so a line in packs needs a stored size of 2 or more; otherwise
      // packs would be booked as single units.
      if (line.inPacks && packOf < 2) return refusal(400, QStringLiteral("%1 is not bought in packs.").arg(item.value(QStringLiteral("name")).asString()));
      // Everything after this works in single units: 4 packs of 12 become 48, which is what the
      // receipt's quantity, the move and the shelf show. The 4 is kept only as packs on the
      // receipt line.
      const qint64 units = line.inPacks ? line.quantity * packOf : line.quantity;
      const qint64 before = shelfNow[line.itemId];
      shelfNow[line.itemId] = before + units;
      kit::Map out{{"itemId", line.itemId}, {"name", item.value(QStringLiteral("name")).asString()}, {"quantity", units}};
      if (line.inPacks) out.insert(QStringLiteral("packs"), line.quantity);
      out.insert(QStringLiteral("packName"), item.value(QStringLiteral("packName")).asString());
      if (line.unitCostKobo) {
        out.insert(QStringLiteral("unitCostKobo"), *line.unitCostKobo);
        // Cost per unit times units, also for packs: 48 units at 25,000 kobo make 1,200,000. Lines
        // without a cost add nothing, so the receipt's total covers only the lines that gave one.
        out.insert(QStringLiteral("lineCostKobo"), *line.unitCostKobo * units);
        totalCost += *line.unitCostKobo * units;
      }
      recordMove(tx, o.businessId, line.itemId, QStringLiteral("goods_in"), before, before + units, r.uid, now,
                 kit::Map{{"receiptId", receiptId}});
      // What one unit cost on this delivery becomes the product's cost price (owner and managers read
      // it); staff record what they paid on the receipt, but cannot change a price they may not read.
      if (line.unitCostKobo && shelf::manages(o.role))
        tx.set(shelf::costPath(o.businessId, line.itemId),
               kit::Map{{"costKobo", *line.unitCostKobo}, {"updatedAt", now}, {"updatedBy", r.uid}});
      replyLines.push_back(out);
    }
    // One write per product with its final figure, after all its lines are added. It merges, so
    // the rest of the product stays as it was.
    for (auto it = shelfNow.cbegin(); it != shelfNow.cend(); ++it)
      tx.set(shelf::menuPath(o.businessId, it.key()), kit::Map{{"stockQty", it.value()}, {"stockUpdatedAt", now}}, true);
    // Taken after the last refusal in this function, so a delivery turned away above does not use
    // up a number.
    const QString number = nextReceiptNumber(tx, o.businessId);
    const kit::Map receipt{{"receiptId", receiptId}, {"number", number},  {"lines", replyLines},
                           {"totalCostKobo", totalCost}, {"supplier", supplier}, {"note", note}, {"at", now}};
    // The stored copy also names who recorded the delivery; the receipt in the reply does not
    // carry that field.
    kit::Map stored = receipt;
    stored.insert(QStringLiteral("by"), r.uid);
    tx.set(stockPath(o.businessId, "goodsIn", receiptId), stored);
    const kit::Map reply{{"status", true}, {"receipt", receipt}};
    idempotency.keep(tx, reply);
    return Response::ofJson(reply);
  });
}

// Replaces shelf figures with what was counted and reports the differences. Unlike an adjustment
// it sets an absolute figure, so the difference is measured against the stock stored when the
// transaction runs, not when someone stood at the shelf.
Response stockCount(Store &store, const Request &r) {
  const shelf::Opening o = shelf::open(store, r);
  if (o.refused) return *o.refused;
  if (!shelf::manages(o.role)) return refusal(403, QStringLiteral("Only the owner and managers can record a count."));
  const kit::Map body = bodyObject(r);
  // Kept as a list so that moves and reply lines follow the order sent; the set beside it serves
  // only to spot a repeated item.
  QList<std::pair<QString, qint64>> counts;
  QSet<QString> seen;
  for (const kit::Value &v : body.value(QStringLiteral("lines")).asList()) {
    const kit::Map m = v.asMap();
    const QString itemId = m.value(QStringLiteral("itemId")).asString();
    if (!shelf::isPlainId(itemId)) return refusal(404, itemGone);
    const auto counted = shelf::wholeNumber(m.value(QStringLiteral("counted")));
    // What is on a shelf is never below nothing: a negative figure is a typing slip, not a count.
    if (!counted || *counted < 0 || *counted > shelf::maxUnits)
      return refusal(400, QStringLiteral("A count is a whole number of units, 0 or more."));
    // Two counts of one product cannot be added or ranked, since each claims to be the whole
    // shelf. Letting both through would make the second overwrite the first and record a false
    // difference.
    if (seen.contains(itemId)) return refusal(400, QStringLiteral("Each item is counted once."));
    seen.insert(itemId);
    counts.append({itemId, *counted});
  }
  if (counts.isEmpty() || counts.size() > shelf::maxProducts) return refusal(400, QStringLiteral("Count at least one item."));
  // A long note is cut to 200 characters here, where the other two routes refuse one that is over
  // their limit. The fingerprint uses the body as sent, with the note uncut.
  const QString note = body.value(QStringLiteral("note")).asString().trimmed().left(200);
  const wallet::Idempotency idempotency(r.uid, body.value(QStringLiteral("idempotencyKey")).asString(),
                                        QStringLiteral("stock-count"), stockFingerprint(o.businessId, body));
  if (!idempotency.usable()) return refusal(400, stockKeyNeeded);
  return runServerTransaction(store, [&](ServerTransaction &tx) -> Response {
    if (auto earlier = idempotency.earlier(tx)) return *earlier;
    const QString now = utcIsoNow();
    const QString countId = stockNewId();
    kit::List lines;
    // Missing and surplus units are added up separately and do not cancel out: 3 short on one
    // product and 3 over on another are reported as 3 and 3. Only the missing ones have a money
    // value.
    qint64 shrinkage = 0, missing = 0, surplus = 0;
    for (const auto &[itemId, counted] : counts) {
      const QString path = shelf::menuPath(o.businessId, itemId);
      const auto item = tx.get(path);
      if (!item) return refusal(404, itemGone);
      if (!stockCounted(*item))
        return refusal(409, QStringLiteral("%1 is sold without a stock count.").arg(item->value(QStringLiteral("name")).asString()));
      const qint64 before = item->value(QStringLiteral("stockQty")).asInt();
      // Negative means units are gone. With 20 stored, 17 counted and a price of 50,000 kobo, diff
      // is -3, missing grows by 3 and shrinkage by 150,000.
      const qint64 diff = counted - before;
      if (diff < 0) {
        missing -= diff;
        // Valued at the product's priceKobo, not at the cost price that goods-in records. A
        // negative price counts as 0, so it cannot lower the total.
        shrinkage += -diff * std::max<qint64>(0, item->value(QStringLiteral("priceKobo")).asInt());
      } else {
        // An exact match also lands here and adds 0.
        surplus += diff;
      }
      tx.set(path, kit::Map{{"stockQty", counted}, {"stockUpdatedAt", now}}, true);
      // Recorded even when the count matches the stored figure, so the history shows that the
      // product was counted, with a qty of 0.
      recordMove(tx, o.businessId, itemId, QStringLiteral("count"), before, counted, r.uid, now, kit::Map{{"countId", countId}});
      lines.push_back(kit::Map{{"itemId", itemId}, {"name", item->value(QStringLiteral("name")).asString()},
                            {"before", before}, {"counted", counted}, {"diff", diff}});
    }
    const kit::Map count{{"countId", countId}, {"at", now}, {"lines", lines}, {"shrinkageKobo", shrinkage},
                         {"missingUnits", missing}, {"surplusUnits", surplus}};
    // The person and the note go into the stored count only; the reply returns the figures without
    // them.
    kit::Map stored = count;
    stored.insert(QStringLiteral("by"), r.uid);
    stored.insert(QStringLiteral("note"), note);
    tx.set(stockPath(o.businessId, "stockCounts", countId), stored);
    const kit::Map reply{{"status", true}, {"count", count}};
    idempotency.keep(tx, reply);
    return Response::ofJson(reply);
  });
}

}  // namespace

// The handlers keep the store pointer, so the store must outlive the router. SignedIn asks only
// for a signed-in user; who may change this business's stock is decided in each handler, from the
// role that shelf::open returns.
void registerBusinessStockRoutes(Router &router, ApiContext &context) {
  Store *store = context.store;
  router.add("POST", QStringLiteral("/api/business/{businessId}/stock/adjust"), Access::SignedIn,
             [store](const Request &r) { return adjustStock(*store, r); });
  router.add("POST", QStringLiteral("/api/business/{businessId}/stock/goods-in"), Access::SignedIn,
             [store](const Request &r) { return goodsIn(*store, r); });
  router.add("POST", QStringLiteral("/api/business/{businessId}/stock/count"), Access::SignedIn,
             [store](const Request &r) { return stockCount(*store, r); });
}

}  // namespace cloud::local
