// Crediting a card payment to a business wallet, once, and the counter card sale a processor's
// notification reports.

#include <QCryptographicHash>

#include "cloud/local/api/admin/pos_money_internal.h"
#include "cloud/local/api/common/business_shelf.h"
#include "cloud/local/api/common/business_wallet.h"
#include "cloud/local/api/common/pos_terminals.h"
#include "cloud/local/api/common/provider_accounts.h"
#include "cloud/local/api/common/wallet_rails.h"
#include "cloud/local/api/router.h"
#include "cloud/local/api/wallet_ledger.h"
#include "cloud/local/api/wallet_support.h"
#include "cloud/local/store/server_transaction.h"
#include "cloud/local/store/store.h"

using namespace Qt::StringLiterals;

namespace cloud::local {

namespace pos_money {

using wallet::refusal;

const QString eventsPath = u"posCardEvents/"_s;
// One document per credited card payment, keyed by what it credits: the idempotency record that makes a
// second credit of the same event or sale impossible, read and written in the credit's own commit.
const QString creditsPath = u"posCardCredits/"_s;
const QString salesPath = u"counterSales/"_s;
const QString creditKind = u"pos_card"_s;
// What OlivePay settles to the platform for card sales on its terminals.
const QString oliveSettlement = u"olivepay_settlement"_s;

QString textOf(const kit::Map &m, const QString &key) {
  const kit::Value &v = m.value(key);
  if (v.isString()) return v.toString();
  if (v.isInt()) return QString::number(v.asInt());
  return {};
}
std::vector<Document> queryOf(Store &store, const QuerySpec &spec) { return store.query(spec, Caller::serverRights()); }
kit::Map ok(kit::Map fields) {
  fields.insert(u"status"_s, true);
  return fields;
}

bool approvedPurchase(const kit::Map &event) {
  return textOf(event, u"type"_s) == "PURCHASE"_L1 && textOf(event, u"code"_s) == "00"_L1;
}

// A notification's key: the same report repeated gets the same key. Another outcome of the same
// attempt (declined, then approved when the card is tried again) is a notification of its own.
QString eventKeyOf(const QString &type, const QString &code, const QString &serial, const QString &rrn, const QString &stan) {
  const QByteArray raw = (type + u'|' + code + u'|' + serial.toUpper() + u'|' + rrn + u'|' + stan).toUtf8();
  return u"pce_"_s + QString::fromLatin1(QCryptographicHash::hash(raw, QCryptographicHash::Sha256).toHex().left(32));
}

// Only the first six and last four digits of a card number are ever kept.
QString maskedPan(const QString &pan) {
  QString digits;
  for (const QChar c : pan)
    if (c.isDigit()) digits += c;
  if (digits.size() < 10) return pan.contains(u'*') ? pan.left(24) : QString();
  return digits.left(6) + QString(digits.size() - 10, u'*') + digits.right(4);
}

QString providerAccountOf(const QString &provider) {
  if (provider == "olive"_L1) return wallet::systemAccount(oliveSettlement);
  return wallet::systemAccount(providers::cardCollection(provider.isEmpty() ? u"flutterwave"_s : provider));
}

// ---- crediting ----

// Posts one card payment to a business wallet in `tx`, less the card fee, unless it was credited
// before. The business must have a profile on Talvik.
Credited credit(ServerTransaction &tx, const CreditTarget &t, const QString &at) {
  Credited out;
  if (tx.get(creditsPath + t.creditKey)) {
    out.already = true;
    return out;
  }
  if (t.businessId.isEmpty() || carriesPathCharacters(t.businessId) || !tx.get(u"businessProfiles/"_s + t.businessId)) {
    out.refusal = u"This business has no profile on Talvik."_s;
    return out;
  }
  if (t.grossKobo <= 0) {
    out.refusal = u"This payment has no amount to credit."_s;
    return out;
  }
  business_wallet::Credit c;
  c.businessId = t.businessId;
  c.grossKobo = t.grossKobo;
  c.from = providerAccountOf(t.provider);
  c.kind = creditKind;
  c.reference = u"POS-"_s + t.creditKey.right(16).toUpper();
  c.channel = u"pos_card"_s;
  c.source = u"counter"_s;
  c.counterparty = u"Card payment"_s;
  c.description = u"Card sale on terminal "_s + t.serial;
  c.details = kit::Map{{"serial", t.serial}, {"terminalKey", pos_terminals::terminalKey(t.serial)}, {"rrn", t.rrn},
                       {"stan", t.stan}, {"idempotencyKey", t.creditKey}};
  if (!t.eventKey.isEmpty()) c.details.insert(u"cardEventKey"_s, t.eventKey);
  if (!t.saleId.isEmpty()) c.details.insert(u"saleId"_s, t.saleId);
  if (!t.by.isEmpty()) c.details.insert(u"creditedBy"_s, t.by);
  c.entryFields = kit::Map{{"cardEventKey", t.eventKey}, {"terminalSerial", t.serial}};
  if (!t.saleId.isEmpty()) c.entryFields.insert(u"saleId"_s, t.saleId);
  if (!t.lines.empty()) c.entryFields.insert(u"lines"_s, t.lines);
  wallet::Ledger ledger(tx);
  const business_wallet::Credited posted = business_wallet::credit(ledger, tx, c);
  tx.set(creditsPath + t.creditKey, kit::Map{{"businessId", t.businessId}, {"grossKobo", t.grossKobo}, {"feeKobo", posted.feeKobo},
                                             {"netKobo", posted.netKobo}, {"reference", c.reference}, {"serial", t.serial},
                                             {"eventKey", t.eventKey}, {"saleId", t.saleId}, {"creditedAt", at}, {"by", t.by}});
  out.done = true;
  out.reference = c.reference;
  out.feeKobo = posted.feeKobo;
  out.netKobo = posted.netKobo;
  return out;
}

CreditTarget targetOfEvent(const QString &key, const kit::Map &event, const QString &businessId, const QString &by) {
  CreditTarget t;
  t.creditKey = key;
  t.eventKey = key;
  t.businessId = businessId;
  t.grossKobo = event.value(u"amountKobo"_s).asInt();
  t.provider = textOf(event, u"provider"_s);
  t.serial = textOf(event, u"serial"_s);
  t.rrn = textOf(event, u"rrn"_s);
  t.stan = textOf(event, u"stan"_s);
  t.by = by;
  return t;
}

kit::Map creditedFields(const Credited &c, const QString &businessId, const QString &state, const QString &at) {
  return kit::Map{{"state", state},       {"businessId", businessId}, {"fundingReference", c.reference},
                  {"feeKobo", c.feeKobo}, {"netKobo", c.netKobo},     {"creditedAt", at}, {"creditError", ""}};
}

// ---- counter card sales ----

// A counter card sale is credited once, whoever finds it paid: the processor's notification, OlivePay's
// settlement or a staff check.
QString saleCreditKey(const QString &saleId) { return u"sale_"_s + saleId; }

qint64 grossOfSale(const kit::Map &sale) {
  const qint64 payable = sale.value(u"payableKobo"_s).asInt();
  return payable > 0 ? payable : sale.value(u"amountKobo"_s).asInt();
}

CreditTarget targetOfSale(const QString &saleId, const kit::Map &sale, const QString &provider, const QString &eventKey,
                          const QString &by) {
  const kit::Map card = sale.value(u"card"_s).asMap();
  CreditTarget t;
  t.creditKey = saleCreditKey(saleId);
  t.businessId = textOf(sale, u"businessId"_s);
  t.grossKobo = grossOfSale(sale);
  t.provider = provider;
  t.serial = textOf(card, u"terminalId"_s);
  t.rrn = textOf(card, u"rrn"_s);
  t.stan = textOf(card, u"stan"_s);
  t.eventKey = eventKey;
  t.saleId = saleId;
  t.lines = sale.value(u"lines"_s).asList();
  t.by = by;
  return t;
}

// What crediting a notification credits: the counter sale it paid, or else the notification itself.
CreditTarget creditTargetOf(ServerTransaction &tx, const QString &key, const kit::Map &event, const QString &businessId,
                            const QString &by) {
  const QString saleId = textOf(event, u"counterSaleId"_s);
  if (!saleId.isEmpty() && approvedPurchase(event) && !carriesPathCharacters(saleId))
    if (const auto sale = tx.get(salesPath + saleId)) return targetOfSale(saleId, *sale, textOf(event, u"provider"_s), key, by);
  return targetOfEvent(key, event, businessId, by);
}

QString nextReceipt(ServerTransaction &tx, const QString &businessId) {
  const QString path = u"businessProfiles/%1/counters/counter"_s.arg(businessId);
  const qint64 next = tx.get(path).value_or(kit::Map{}).value(u"receipts"_s).asInt() + 1;
  tx.set(path, kit::Map{{"receipts", next}}, true);
  return u"CS-%1"_s.arg(next, 6, 10, QLatin1Char('0'));
}

// The sale's side of its payment, in `tx`: paid, with its receipt number, what the business kept of it
// and `fields` (the card's result), and its goods off the shelf.
void markSalePaid(ServerTransaction &tx, const QString &saleId, const kit::Map &sale, const Credited &c, kit::Map fields,
                  const QString &at) {
  const QString businessId = textOf(sale, u"businessId"_s);
  fields.insert(u"status"_s, u"paid"_s);
  fields.insert(u"paidAt"_s, at);
  fields.insert(u"receiptNumber"_s, nextReceipt(tx, businessId));
  if (c.done) {
    fields.insert(u"merchantFeeKobo"_s, c.feeKobo);
    fields.insert(u"netKobo"_s, c.netKobo);
  }
  tx.update(salesPath + saleId, fields);
  if (textOf(sale, u"kind"_s) != "cash_out"_L1)
    shelf::takeSaleStock(tx, businessId, sale.value(u"lines"_s).asList(), textOf(sale, u"actorUid"_s), at, kit::Map{{"saleId", saleId}});
}

// Counter card sales whose current attempt carries `rrn`, found before the commit; matchedSale reads
// each again inside it.
QStringList salesWithRrn(Store &store, const QString &rrn) {
  QuerySpec q;
  q.collectionPath = u"counterSales"_s;
  q.filters.push_back(Filter::where(u"card.rrn"_s, FilterOp::Equal, rrn));
  QStringList ids;
  for (const Document &d : queryOf(store, q)) ids << d.id();
  return ids;
}

// The counter card sale a notification reports: a card sale of the terminal's business, taken on that
// terminal (the same serial), whose current attempt has the notification's RRN and STAN, for the same
// amount.
std::optional<std::pair<QString, kit::Map>> matchedSale(ServerTransaction &tx, const QStringList &candidates, const kit::Map &event,
                                                        const QString &businessId) {
  const QString type = textOf(event, u"type"_s);
  if (type != "PURCHASE"_L1 && type != "REVERSAL"_L1 && type != "REFUND"_L1) return std::nullopt;
  const QString stan = textOf(event, u"stan"_s);
  if (stan.isEmpty()) return std::nullopt;
  for (const QString &id : candidates) {
    const auto sale = tx.get(salesPath + id);
    if (!sale || textOf(*sale, u"paymentMethod"_s) != "card"_L1 || textOf(*sale, u"businessId"_s) != businessId) continue;
    const kit::Map card = sale->value(u"card"_s).asMap();
    if (pos_terminals::terminalKey(textOf(card, u"terminalId"_s)) != textOf(event, u"terminalKey"_s)) continue;
    if (textOf(card, u"rrn"_s) != textOf(event, u"rrn"_s) || textOf(card, u"stan"_s) != stan) continue;
    if (grossOfSale(*sale) != event.value(u"amountKobo"_s).asInt()) continue;
    return std::pair{id, *sale};
  }
  return std::nullopt;
}

// The processor's word on a counter card sale, as the counter follows it: an approved purchase pays a
// sale that waits for its card (or one the terminal left uncertain, or one cancelled after the card
// was charged) and credits the business for it once; a decline or a reversal of an unpaid sale puts it
// back to waiting with the card's result, so the cashier can try the card again.
SaleReached reachSale(ServerTransaction &tx, const TestRails *rails, const QString &key, const kit::Map &event,
                      const QString &saleId, const kit::Map &sale, const QString &provider, const QString &at) {
  SaleReached out;
  const QString status = textOf(sale, u"status"_s);
  const bool unpaid = status == "awaiting_payment"_L1 || status == "uncertain"_L1;
  const QString businessId = textOf(sale, u"businessId"_s);
  const QString message = textOf(event, u"responseMessage"_s);
  if (!approvedPurchase(event)) {
    const bool purchase = textOf(event, u"type"_s) == "PURCHASE"_L1;
    out.state = purchase ? u"not_credited"_s : u"reversal_review"_s;
    if (unpaid) {
      // A reversal's own code says the reversal went through, not that the sale was paid.
      const kit::Map result = purchase ? kit::Map{{"statusCode", textOf(event, u"code"_s)}, {"status", "declined"},
                                                  {"message", message.isEmpty() ? u"Declined"_s : message}}
                                       : kit::Map{{"statusCode", ""}, {"status", "cancelled"}, {"message", "The card payment was reversed"}};
      tx.update(salesPath + saleId, kit::Map{{"status", "awaiting_payment"}, {"cardResult", result}, {"cardEventKey", key}});
    }
    return out;
  }
  const kit::Map approved{{"cardResult", kit::Map{{"statusCode", "00"}, {"status", "approved"},
                                                  {"message", message.isEmpty() ? u"Approved"_s : message}}},
                          {"cardEventKey", key}};
  if (!unpaid && status != "cancelled"_L1) {
    // Paid already, by a check or an earlier notification: this one credits nothing more.
    const auto credited = tx.get(creditsPath + saleCreditKey(saleId));
    out.state = credited ? u"credited"_s : u"received"_s;
    if (credited) out.eventFields = kit::Map{{"fundingReference", textOf(*credited, u"reference"_s)}};
    tx.update(salesPath + saleId, kit::Map{{"cardEventKey", key}});
    return out;
  }
  if (provider == "olive"_L1) {  // paid for the shop now, credited when OlivePay settles it
    markSalePaid(tx, saleId, sale, {}, approved, at);
    out.state = u"received"_s;
    return out;
  }
  const qint64 gross = grossOfSale(sale);
  std::optional<wallet::RailTally> tally;
  if (rails) {
    tally.emplace(*rails, tx, wallet::businessTally(businessId));
    if (!tally->fits(gross)) {
      out.refused = refusal(429, wallet::limitReached);
      return out;
    }
  }
  const Credited c = credit(tx, targetOfSale(saleId, sale, provider, key, {}), at);
  if (c.done) {
    if (tally) tally->take(tx, gross);
    out.state = u"credited"_s;
    out.eventFields = creditedFields(c, businessId, out.state, at);
    out.reference = c.reference;
    out.creditedKobo = gross;
  } else if (c.already) {
    out.state = u"credited"_s;
  } else {
    out.state = u"credit_refused"_s;
    out.eventFields = kit::Map{{"creditError", c.refusal}};
  }
  // The customer was charged: the sale is paid whatever its credit met, and a refused credit waits for
  // staff to retry it.
  markSalePaid(tx, saleId, sale, c, approved, at);
  return out;
}

}  // namespace pos_money

}  // namespace cloud::local
