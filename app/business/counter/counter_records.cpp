/*
 * Turns loosely typed maps into the counter's records and derives the texts and card outcomes
 * shown for them. A few small readers decide what an absent or wrongly typed field means, and the
 * fromMap methods only choose keys and defaults on top of them. Texts, amounts and nested maps of
 * the wrong type throw, so such a record fails as a whole, while a bad time just reads as none.
 * Amounts stay whole kobo throughout.
 */
#include "app/business/counter/counter_records.h"

#include <cmath>

#include "app/business/counter/counter_cart.h"
#include "kit/clock.h"
#include "kit/errors.h"

using namespace Qt::StringLiterals;

namespace {

// A text field: its text form for texts, numbers and bools; a map or a list makes the record unreadable.
QString counterText(const kit::Map &m, const QString &key, const QString &def = {}) {
  // The default stands in only for an absent or null field; an empty text that is present stays
  // empty.
  const kit::Value &v = m.value(key);
  if (v.isNull()) return def;
  if (v.isMap() || v.isList() || v.isBytes()) throw kit::FormatError(u"Expected a text for "_s + key);
  return v.asString();
}

// A kobo field: a whole number; a fraction is cut; a text or anything else makes the record unreadable.
qint64 counterWhole(const kit::Map &m, const QString &key, qint64 def) {
  const kit::Value &v = m.value(key);
  if (v.isNull()) return def;
  if (v.isInt()) return v.asInt();
  // The cut goes toward zero, so 1500.9 gives 1500 and -2.7 gives -2. NaN and infinities must not
  // reach the conversion, which is undefined for them, and end in the throw below.
  if (v.isDouble() && std::isfinite(v.asDouble())) return qint64(std::trunc(v.asDouble()));
  throw kit::FormatError(u"Expected a number for "_s + key);
}

// An absent map reads as an empty one, so callers can read its fields straight away and get their
// defaults.
kit::Map counterNested(const kit::Map &m, const QString &key) {
  const kit::Value &v = m.value(key);
  if (v.isNull()) return {};
  if (!v.isMap()) throw kit::FormatError(u"Expected a map for "_s + key);
  return v.asMap();
}

// An ISO text in local time; none when absent or unreadable.
std::optional<QDateTime> counterTime(const kit::Map &m, const QString &key) {
  // Unlike the other readers this one does not throw: a number or a malformed text gives no time,
  // and the record is still usable.
  const kit::Value &v = m.value(key);
  if (v.isTimestamp()) return v.asDateTime();
  if (!v.isString()) return std::nullopt;
  const std::optional<QDateTime> at = kit::parseIso(v.toString());
  if (!at || !at->isValid()) return std::nullopt;
  return at->toLocalTime();
}

}  // namespace

// An empty map still makes a line: one "Item" at price 0.
CounterLine CounterLine::fromMap(const kit::Map &m) {
  CounterLine l;
  l.itemId = counterText(m, u"itemId"_s);
  l.name = counterText(m, u"name"_s, u"Item"_s);
  l.priceKobo = counterWhole(m, u"priceKobo"_s, 0);
  l.quantity = counterWhole(m, u"quantity"_s, 1);
  return l;
}

CounterLine CounterLine::withQuantity(qint64 newQuantity) const {
  CounterLine l = *this;
  l.quantity = newQuantity;
  return l;
}

// The id alone decides the form. A line with id "p1" and quantity 2 sends just those two fields; a
// line without an id sends name, price and quantity.
kit::Map CounterLine::toRequest() const {
  if (!itemId.isEmpty()) return kit::Map{{u"itemId"_s, itemId}, {u"quantity"_s, quantity}};
  return kit::Map{{u"name"_s, name}, {u"priceKobo"_s, priceKobo}, {u"quantity"_s, quantity}};
}

// The id is written even when empty, so a typed amount is still a typed amount after it is read
// back by fromMap.
kit::Map CounterLine::toStored() const {
  return kit::Map{{u"itemId"_s, itemId}, {u"name"_s, name}, {u"priceKobo"_s, priceKobo}, {u"quantity"_s, quantity}};
}

// Null counts as no lines. Entries that are not maps are skipped, but a map with a wrongly typed
// field throws and fails the whole list.
QList<CounterLine> CounterLine::listOf(const kit::Value &lines) {
  if (lines.isNull()) return {};
  if (!lines.isList()) throw kit::FormatError(u"Expected a list of lines"_s);
  QList<CounterLine> out;
  for (const kit::Value &e : lines.toList())
    if (e.isMap()) out << fromMap(e.toMap());
  return out;
}

// Two at 75000 kobo and one at 5000 give 155000; an empty list gives 0.
qint64 CounterLine::totalOf(const QList<CounterLine> &lines) {
  qint64 total = 0;
  for (const CounterLine &l : lines) total += l.valueKobo();
  return total;
}

CounterSale CounterSale::fromMap(const QString &saleId, const kit::Map &m) {
  CounterSale s;
  s.saleId = saleId;
  s.businessName = counterText(m, u"businessName"_s);
  s.actorName = counterText(m, u"actorName"_s);
  s.lines = CounterLine::listOf(m.value(u"lines"_s));
  s.amountKobo = counterWhole(m, u"amountKobo"_s, 0);
  // Without a payable amount of its own the sale is payable at amountKobo, which therefore has to
  // be read first.
  s.payableKobo = counterWhole(m, u"payableKobo"_s, s.amountKobo);
  const kit::Map account = counterNested(m, u"account"_s);
  s.accountNumber = counterText(account, u"accountNumber"_s);
  s.bankName = counterText(account, u"bankName"_s);
  s.accountName = counterText(account, u"accountName"_s);
  const kit::Map standing = counterNested(m, u"staticAccount"_s);
  s.staticAccountNumber = counterText(standing, u"accountNumber"_s);
  s.staticBankName = counterText(standing, u"bankName"_s);
  s.staticAccountName = counterText(standing, u"accountName"_s);
  s.backupAccountNumber = counterText(standing, u"backupAccountNumber"_s);
  s.backupBankName = counterText(standing, u"backupBankName"_s);
  s.status = counterText(m, u"status"_s);
  s.receiptNumber = counterText(m, u"receiptNumber"_s);
  s.createdAt = counterTime(m, u"createdAt"_s);
  s.paidAt = counterTime(m, u"paidAt"_s);
  s.expiresAt = counterTime(m, u"expiresAt"_s);
  s.kind = counterText(m, u"kind"_s, u"sale"_s);
  s.cashKobo = counterWhole(m, u"cashKobo"_s, 0);
  s.serviceFeeKobo = counterWhole(m, u"serviceFeeKobo"_s, 0);
  // The fee and the net are taken together or not at all, as merchantFeeLine needs both. A key
  // that is present but null counts as 0, and a fee of 0 yields no line.
  if (m.contains(u"merchantFeeKobo"_s) && m.contains(u"netKobo"_s)) {
    s.merchantFeeKobo = counterWhole(m, u"merchantFeeKobo"_s, 0);
    s.netKobo = counterWhole(m, u"netKobo"_s, 0);
  }
  s.paymentMethod = counterText(m, u"paymentMethod"_s, u"transfer"_s);
  // The provider comes from one map and the outcome of the payment from the other; either may be
  // absent, leaving its fields empty.
  const kit::Map card = counterNested(m, u"card"_s);
  const kit::Map result = counterNested(m, u"cardResult"_s);
  s.cardStatusCode = counterText(result, u"statusCode"_s);
  s.cardMessage = counterText(result, u"message"_s);
  s.cardStatus = counterText(result, u"status"_s);
  s.cardProvider = counterText(card, u"provider"_s);
  const kit::Map customer = counterNested(m, u"customer"_s);
  s.customerName = counterText(customer, u"name"_s);
  s.customerPhone = counterText(customer, u"phone"_s);
  s.settledPaidBy = counterText(m, u"settledPaidBy"_s);
  return s;
}

// Only card and transfer sales with a fee above zero get a sentence. Any status other than paid,
// an uncertain one included, gets the wording for money still to come.
QString CounterSale::merchantFeeLine() const {
  if (!merchantFeeKobo || !netKobo || *merchantFeeKobo <= 0 || isCash() || isCredit()) return {};
  const QString fee = CounterCart::naira(*merchantFeeKobo), net = CounterCart::naira(*netKobo);
  if (isPaid()) return u"Talvik kept "_s + fee + u" · "_s + net + u" reached your business wallet"_s;
  return u"Talvik keeps "_s + fee + u" of this sale, so "_s + net + u" reaches your business wallet."_s;
}

bool CounterSale::cardApproved() const {
  return cardStatusCode == QLatin1String("00") || cardStatus == QLatin1String("approved");
}

// A status code, when there is one, settles the matter and the status word is ignored: "00" with
// "declined" is not a decline. With neither code nor word, both this and cardApproved are false,
// so a false here does not mean approved.
bool CounterSale::cardDeclined() const {
  if (!cardStatusCode.isEmpty()) return cardStatusCode != QLatin1String("00");
  return cardStatus == QLatin1String("declined") || cardStatus == QLatin1String("cancelled");
}

// For a credit sale the label tells how the debt was settled; a settlement value not listed here,
// or an empty one, reads as cash. A payment method other than cash, credit or card falls through
// to bank transfer.
QString CounterSale::methodLabel() const {
  if (isCash()) return u"Cash (counter)"_s;
  if (isCredit()) {
    if (settledPaidBy == QLatin1String("talvik_account")) return u"Talvik account (booked sale)"_s;
    if (settledPaidBy == QLatin1String("bank_transfer")) return u"Bank transfer (booked sale)"_s;
    if (settledPaidBy == QLatin1String("pos_card")) return u"Card (booked sale)"_s;
    return u"Cash (booked sale)"_s;
  }
  if (isCard()) return u"Card (counter)"_s;
  return u"Bank transfer (counter)"_s;
}

// The entry's own id serves as the sale id when the map has none. The amount is read as given, not
// added up from the lines.
BookEntry BookEntry::fromMap(const QString &entryId, const kit::Map &m) {
  BookEntry e;
  e.saleId = counterText(m, u"saleId"_s, entryId);
  e.customerName = counterText(m, u"customerName"_s);
  e.customerPhone = counterText(m, u"customerPhone"_s);
  e.customerUid = counterText(m, u"customerUid"_s);
  e.amountKobo = counterWhole(m, u"amountKobo"_s, 0);
  e.lines = CounterLine::listOf(m.value(u"lines"_s));
  e.actorName = counterText(m, u"actorName"_s);
  e.createdAt = counterTime(m, u"createdAt"_s);
  return e;
}
