/*
 * Turns maps from Firestore documents and server replies into product, heading, receipt and count
 * records, and a goods-in line into a request map. Stored products are read leniently: a missing
 * number or flag gets a default. The lists and figures of stock replies are read strictly, so a
 * wrong type throws a format error before a half-read record reaches the caller. Money stays in
 * whole kobo, and its text is built with integer arithmetic.
 */
#include "app/business/product_records.h"

#include <cmath>

#include "cloud/firestore/firestore.h"
#include "kit/clock.h"
#include "kit/errors.h"

using namespace Qt::StringLiterals;

namespace {

QString productText(const kit::Map &m, const QString &key) {
  const kit::Value &v = m.value(key);
  return v.isNull() ? QString() : v.asString();
}

// A stored number cut toward zero; `def` when absent or not a number.
qint64 productWhole(const kit::Map &m, const QString &key, qint64 def) {
  const kit::Value &v = m.value(key);
  if (v.isInt()) return v.asInt();
  // Converting NaN or infinity to an integer is undefined in C++, so those fall through to `def`.
  // 2.9 gives 2 and -2.9 gives -2.
  if (v.isDouble() && std::isfinite(v.asDouble())) return qint64(std::trunc(v.asDouble()));
  return def;
}

// True unless the map holds an actual false: an absent flag or one of another type counts as on.
bool productFlag(const kit::Map &m, const QString &key) {
  const kit::Value &v = m.value(key);
  return !(v.isBool() && !v.asBool());
}

// A reply's optional number: a fraction is cut, a value of another type makes the reply unreadable.
qint64 stockReplyWhole(const kit::Map &m, const QString &key) {
  const kit::Value &v = m.value(key);
  // An absent figure is 0, not an error.
  if (v.isNull()) return 0;
  if (v.isInt()) return v.asInt();
  if (v.isDouble() && std::isfinite(v.asDouble())) return qint64(std::trunc(v.asDouble()));
  throw kit::FormatError(u"Expected a number for "_s + key);
}

QList<kit::Map> stockReplyLines(const kit::Map &m) {
  const kit::Value &v = m.value(u"lines"_s);
  if (v.isNull()) return {};
  if (!v.isList()) throw kit::FormatError(u"Expected a list of lines"_s);
  QList<kit::Map> lines;
  // Entries that are not maps are dropped, so the result can be shorter than the list received.
  for (const kit::Value &e : v.asList())
    if (e.isMap()) lines << e.asMap();
  return lines;
}

}  // namespace

ProductItem ProductItem::fromMap(const QString &id, const kit::Map &m) {
  ProductItem p;
  const QString stored = productText(m, u"itemId"_s);
  p.itemId = stored.isEmpty() ? id : stored;
  p.name = productText(m, u"name"_s);
  p.priceKobo = productWhole(m, u"priceKobo"_s, 0);
  p.description = productText(m, u"description"_s);
  p.category = productText(m, u"category"_s);
  p.categoryId = productText(m, u"categoryId"_s);
  p.imageUrl = productText(m, u"imageUrl"_s);
  p.available = productFlag(m, u"available"_s);
  // Any kind other than the exact text "service" becomes a good.
  p.kind = m.value(u"kind"_s).isString() && m.value(u"kind"_s).asString() == u"service"_s ? u"service"_s : u"good"_s;
  p.unit = productText(m, u"unit"_s);
  // Held to 1..10000: a stored 0 becomes 1 and 25000 becomes 10000.
  p.packOf = std::clamp<qint64>(productWhole(m, u"packOf"_s, 1), 1, 10000);
  p.packName = productText(m, u"packName"_s);
  p.sku = productText(m, u"sku"_s);
  for (const kit::Value &b : m.value(u"barcodes"_s).asList()) {
    if (b.isNull()) continue;
    const QString code = b.asString();
    if (!code.isEmpty()) p.barcodes << code;
  }
  p.trackStock = productFlag(m, u"trackStock"_s);
  p.stockQty = productWhole(m, u"stockQty"_s, 0);
  p.lowStockAt = productWhole(m, u"lowStockAt"_s, 5);
  const kit::Value &updated = m.value(u"stockUpdatedAt"_s);
  // Without a time here countsStock() is false, so the product shows no stock label, whatever
  // stockQty says.
  if (updated.isString()) p.stockUpdatedAt = kit::parseIso(updated.asString());
  return p;
}

ProductItem ProductItem::fromDoc(const cloud::DocumentSnapshot &doc) { return fromMap(doc.id(), doc.data()); }

QString ProductItem::stockLabel() const {
  if (!countsStock()) return {};
  // Covers negative stock too, so the lines below deal with 1 and up.
  if (stockQty < 1) return u"Out"_s;
  return QString::number(stockQty) + (isLow() ? u" left · low"_s : u" left"_s);
}

QString ProductItem::formatNaira(qint64 kobo) {
  const bool negative = kobo < 0;
  // Adding one before negating keeps the smallest qint64 in range: -150 becomes 149, then 150.
  const quint64 magnitude = negative ? quint64(-(kobo + 1)) + 1 : quint64(kobo);
  QString whole = QString::number(magnitude / 100);
  // Working from the right leaves the remaining positions valid: "1234567" becomes "1234,567",
  // then "1,234,567".
  for (qsizetype i = whole.size() - 3; i > 0; i -= 3) whole.insert(i, u',');
  return (negative ? u"-₦"_s : u"₦"_s) + whole + u'.' + u"%1"_s.arg(magnitude % 100, 2, 10, QLatin1Char('0'));
}

ProductCategory ProductCategory::fromMap(const kit::Map &m, const QString &id) {
  ProductCategory c;
  const kit::Value &stored = m.value(u"categoryId"_s);
  c.id = stored.isNull() ? id : stored.asString();
  c.name = productText(m, u"name"_s);
  c.order = productWhole(m, u"order"_s, 0);
  return c;
}

kit::Map GoodsInLine::toBody() const {
  kit::Map body{{u"itemId"_s, itemId}, {u"quantity"_s, quantity}, {u"inPacks"_s, inPacks}};
  // Left out when not given, so an unknown cost is not sent as a cost of zero.
  if (unitCostKobo) body.insert(u"unitCostKobo"_s, *unitCostKobo);
  return body;
}

GoodsInReceipt GoodsInReceipt::fromMap(const kit::Map &m) {
  GoodsInReceipt r;
  r.number = productText(m, u"number"_s);
  r.lines = stockReplyLines(m);
  r.totalCostKobo = stockReplyWhole(m, u"totalCostKobo"_s);
  r.supplier = productText(m, u"supplier"_s);
  r.note = productText(m, u"note"_s);
  const std::optional<QDateTime> at = m.value(u"at"_s).isString() ? kit::parseIso(m.value(u"at"_s).asString()) : std::nullopt;
  // A missing or unreadable time falls back to the present time of the kit clock.
  r.at = at ? at->toLocalTime() : kit::Clock::now();
  return r;
}

StockCountResult StockCountResult::fromMap(const kit::Map &m) {
  StockCountResult c;
  c.lines = stockReplyLines(m);
  c.shrinkageKobo = stockReplyWhole(m, u"shrinkageKobo"_s);
  c.missingUnits = stockReplyWhole(m, u"missingUnits"_s);
  c.surplusUnits = stockReplyWhole(m, u"surplusUnits"_s);
  return c;
}
