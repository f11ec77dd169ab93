/*
 * Turns stored business documents into records, derives their totals and writes their money text.
 * A stored map enters through fromSnapshot, which fills gaps with defaults but rejects a number,
 * kind or line list of the wrong type. Totals are not kept in the record: subtotal, tax and total
 * are worked out from the lines at each call. Amounts are whole kobo throughout, and rates are
 * tenths of a percent.
 */
#include "app/business/documents/kesu_business_invoice.h"

#include <stdexcept>

#include "kit/clock.h"

using namespace Qt::StringLiterals;

namespace {

// Stands in for a null customer name only; a stored empty name stays empty.
const QString walkInCustomer = u"Walk-in customer"_s;

// A number's whole part (cut toward zero); `absent` when the key is missing; a wrong type fails.
qint64 documentWholeNumber(const kit::Map &map, const QString &key, qint64 absent) {
  if (!map.contains(key)) return absent;
  const kit::Value &v = map.value(key);
  if (v.isInt()) return v.toInt();
  if (v.isDouble()) return qint64(v.toDouble());
  // A key stored as null counts as missing, so it takes the default instead of failing.
  if (v.isNull()) return absent;
  throw std::invalid_argument(("business document: " + key.toStdString() + " is not a number").c_str());
}

// Accepts a timestamp or ISO text and brings either to local time. Null, a sentinel or text that
// does not parse gives the current time, so reading such a record twice can give two different
// times.
QDateTime documentTimeOf(const kit::Value &v) {
  if (v.isTimestamp()) return v.toTimestamp().toDateTime().toLocalTime();
  if (!v.isNull() && !v.isSentinel()) {
    const std::optional<QDateTime> parsed = kit::parseIso(v.asString());
    if (parsed && parsed->isValid()) return parsed->toLocalTime();
  }
  return kit::Clock::now();
}

}  // namespace

// This is the text businessDocumentKindFrom reads back, so the two must change together. The
// switch has no default, which lets a compiler warn when a new kind is not handled.
QString businessDocumentKindName(BusinessDocumentKind kind) {
  switch (kind) {
    case BusinessDocumentKind::quotation: return u"quotation"_s;
    case BusinessDocumentKind::proposal: return u"proposal"_s;
    case BusinessDocumentKind::letter: return u"letter"_s;
    case BusinessDocumentKind::invoice: break;
  }
  return u"invoice"_s;
}

QString businessDocumentKindPrefix(BusinessDocumentKind kind) {
  switch (kind) {
    case BusinessDocumentKind::quotation: return u"QUO"_s;
    case BusinessDocumentKind::proposal: return u"PRO"_s;
    case BusinessDocumentKind::letter: return u"LET"_s;
    case BusinessDocumentKind::invoice: break;
  }
  return u"INV"_s;
}

QString businessDocumentKindLabel(BusinessDocumentKind kind) {
  const QString name = businessDocumentKindName(kind);
  return name.left(1).toUpper() + name.mid(1);
}

// The match is exact: "Quotation" with a capital is read as an invoice.
BusinessDocumentKind businessDocumentKindFrom(const QString &wire) {
  if (wire == u"quotation"_s) return BusinessDocumentKind::quotation;
  if (wire == u"proposal"_s) return BusinessDocumentKind::proposal;
  if (wire == u"letter"_s) return BusinessDocumentKind::letter;
  return BusinessDocumentKind::invoice;
}

// A line without a quantity counts as one item, and one without a price costs 0.
InvoiceLineItem InvoiceLineItem::fromMap(const kit::Map &map) {
  InvoiceLineItem item;
  item.description = map.value(u"description"_s).asString();
  item.quantity = documentWholeNumber(map, u"quantity"_s, 1);
  item.unitPriceKobo = documentWholeNumber(map, u"unitPriceKobo"_s, 0);
  return item;
}

// The description is trimmed on the way out, so a line with outer spaces does not compare equal
// after being written and read back.
kit::Map InvoiceLineItem::toMap() const {
  return kit::Map{{u"description"_s, description.trimmed()}, {u"quantity"_s, quantity}, {u"unitPriceKobo"_s, unitPriceKobo}};
}

// Multiplying first keeps the fraction until the single division: 1999 kobo at 75 is 149925 /
// 1000, giving 149. The product must fit in 64 bits.
qint64 businessDocumentTaxKobo(qint64 subtotalKobo, qint64 taxTenthPercent) { return subtotalKobo * taxTenthPercent / 1000; }

// The stored amount counts only when there are no lines; otherwise the lines alone decide.
qint64 KesuBusinessInvoice::subtotalKobo() const {
  if (lineItems.isEmpty()) return amountKobo;
  qint64 sum = 0;
  for (const InvoiceLineItem &line : lineItems) sum += line.amountKobo();
  return sum;
}

// Tax is cut once, on the whole subtotal. Two lines of 999 kobo at 75 give 149, where taxing each
// line would give 74 twice, or 148.
qint64 KesuBusinessInvoice::taxKobo() const { return businessDocumentTaxKobo(subtotalKobo(), taxTenthPercent); }

qint64 KesuBusinessInvoice::totalKobo() const { return subtotalKobo() + taxKobo(); }

KesuBusinessInvoice KesuBusinessInvoice::fromSnapshot(const QString &id, const kit::Map &data) {
  KesuBusinessInvoice d;
  d.id = id;
  const kit::Value &number = data.value(u"number"_s);
  // A document without a number is shown by its id.
  d.number = number.isNull() ? id : number.asString();
  const kit::Value &customer = data.value(u"customerName"_s);
  d.customerName = customer.isNull() ? walkInCustomer : customer.asString();
  d.description = data.value(u"description"_s).asString();
  const kit::Value &status = data.value(u"status"_s);
  d.status = status.isNull() ? u"open"_s : status.asString();
  d.amountKobo = documentWholeNumber(data, u"amountKobo"_s, 0);
  d.taxTenthPercent = documentWholeNumber(data, u"taxTenthPercent"_s, 0);
  d.createdAt = documentTimeOf(data.value(u"createdAt"_s));
  const kit::Value &kind = data.value(u"kind"_s);
  if (!kind.isNull() && !kind.isString()) throw std::invalid_argument("business document: kind is not text");
  d.kind = businessDocumentKindFrom(kind.asString());
  const kit::Value &lines = data.value(u"lineItems"_s);
  if (!lines.isNull() && !lines.isList()) throw std::invalid_argument("business document: lineItems is not a list");
  // An entry that is not a map is skipped, but a map with a quantity or price of the wrong type
  // throws and fails the whole document.
  for (const kit::Value &line : lines.asList())
    if (line.isMap()) d.lineItems << InvoiceLineItem::fromMap(line.toMap());
  return d;
}

QString formatNaira(qint64 kobo) {
  const bool negative = kobo < 0;
  // Adding 1 before negating and again afterwards, unsigned, lets even the lowest 64-bit value
  // through, whose plain negation would overflow. For -500 it is 499 + 1 = 500, shown as "-₦5.00".
  const quint64 magnitude = negative ? quint64(-(kobo + 1)) + 1 : quint64(kobo);
  QString whole = QString::number(magnitude / 100);
  for (int at = whole.size() - 3; at > 0; at -= 3) whole.insert(at, u',');
  const QString text = u"₦"_s + whole + u'.' + QString::number(magnitude % 100).rightJustified(2, u'0');
  return negative ? u"-"_s + text : text;
}

// The amount and status are copied as the record holds them at this moment; nothing is
// recalculated from the lines.
kit::Map businessDocumentCardOf(const KesuBusinessInvoice &document, const QString &merchantUid) {
  return kit::Map{{u"merchantUid"_s, merchantUid},
                  {u"docId"_s, document.id},
                  {u"kind"_s, businessDocumentKindName(document.kind)},
                  {u"number"_s, document.number},
                  {u"title"_s, document.description},
                  {u"customerName"_s, document.customerName},
                  {u"totalKobo"_s, document.amountKobo},
                  {u"status"_s, document.status},
                  {u"pdfUrl"_s, QString()},
                  {u"publicId"_s, QString()}};
}
