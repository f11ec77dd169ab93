// The money side of the card-terminal desk. The card processor reports every terminal transaction to
// the webhook here (its caller proves itself with the shared secret of the `posProcessor` setting); an
// approved purchase on a terminal Talvik approved is credited to that business's wallet less the card
// fee, once, while one from a terminal that belongs to nobody is held until staff attach it. A
// notification of a counter card sale's current attempt (same terminal, RRN, STAN and amount) is that
// sale's outcome: it pays the sale and the one credit of the sale is the business's. Staff
// resolve uncertain card sales, apply OlivePay settlements, retry refused credits, read the month's
// report (built from the ledger's own entries) and, for full administrators, decide who runs the desk.
// On the local cloud the processor is a stand-in page beside the card test page; both pages send their
// notifications through the webhook.

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QSet>
#include <QTimeZone>
#include <QUrlQuery>

#include <algorithm>

#include "cloud/local/accounts/accounts.h"
#include "cloud/local/api/account_support.h"
#include "cloud/local/api/common/admin_access.h"
#include "cloud/local/api/common/pos_money.h"
#include "cloud/local/api/common/provider_accounts.h"
#include "cloud/local/api/common/business_shelf.h"
#include "cloud/local/api/common/business_wallet.h"
#include "cloud/local/api/common/pos_terminals.h"
#include "cloud/local/api/routes.h"
#include "cloud/local/api/wallet_ledger.h"
#include "cloud/local/api/common/wallet_rails.h"
#include "cloud/local/api/wallet_support.h"
#include "cloud/local/store/server_transaction.h"
#include "cloud/local/store/store.h"
#include "kit/clock.h"

using namespace Qt::StringLiterals;

namespace cloud::local {

namespace pos_money {

using wallet::refusal;

const QString eventsPath = u"posCardEvents/"_s;
// One document per credited card payment, keyed by what it credits: the idempotency record that makes a
// second credit of the same event or sale impossible, read and written in the credit's own commit.
const QString creditsPath = u"posCardCredits/"_s;
const QString salesPath = u"counterSales/"_s;
const QString secretPath = u"platformSecrets/posProcessor"_s;
const QString creditKind = u"pos_card"_s;
// What OlivePay settles to the platform for card sales on its terminals.
const QString oliveSettlement = u"olivepay_settlement"_s;
constexpr qsizetype listLimit = 300;
constexpr qint64 maxAmountKobo = 1'000'000'000;  // ₦10 million in one card payment
constexpr int maxSettlementLines = 500;
constexpr qsizetype maxRrnChars = 24;

QString textOf(const kit::Map &m, const QString &key) {
  const kit::Value &v = m.value(key);
  if (v.isString()) return v.toString();
  if (v.isInt()) return QString::number(v.asInt());
  return {};
}
std::vector<Document> queryOf(Store &store, const QuerySpec &spec) { return store.query(spec, Caller::serverRights()); }
kit::Map ok(kit::Map fields = {}) {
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

struct CreditTarget {
  QString creditKey;   // posCardCredits/{creditKey}
  QString businessId;
  qint64 grossKobo = 0;
  QString provider;
  QString serial;
  QString rrn;
  QString stan;
  QString eventKey;
  QString saleId;
  kit::List lines;  // a counter sale's lines, for the business's books
  QString by;  // the staff member who asked; empty for the processor's own notification
};

struct Credited {
  bool done = false;
  bool already = false;
  QString refusal;
  QString reference;
  qint64 feeKobo = 0;
  qint64 netKobo = 0;
};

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

// What a notification did to the counter sale it reports.
struct SaleReached {
  QString state;
  kit::Map eventFields;
  std::optional<Response> refused;  // nothing was written
  QString reference;
  qint64 creditedKobo = 0;
};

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

// ---- the processor's webhook ----

bool sameSecret(const QByteArray &a, const QByteArray &b) {
  if (a.size() != b.size() || a.isEmpty()) return false;
  unsigned char diff = 0;
  for (qsizetype i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

QString storedSecret(Store &store) {
  return readDocument(store, secretPath).value_or(kit::Map{}).value(u"values"_s).asMap().value(u"webhookSecret"_s).asString();
}

bool isCode(const QString &text, qsizetype max) {
  static const QRegularExpression plain(u"^[A-Za-z0-9._-]+$"_s);
  return !text.isEmpty() && text.size() <= max && plain.match(text).hasMatch();
}

// What the processor sent, checked; a refusal names the first field that does not do.
struct Notification {
  kit::Map event;
  QString key;
  std::optional<Response> refused;
};

Notification readNotification(const kit::Map &body) {
  Notification n;
  const auto text = [&](const char *k) { return textOf(body, QString::fromLatin1(k)).trimmed(); };
  const QString type = text("type").toUpper();
  const QString code = text("code");
  const QString serial = text("serial");
  const QString rrn = text("rrn");
  const QString stan = text("stan");
  static const QSet<QString> types{u"PURCHASE"_s, u"REVERSAL"_s, u"REFUND"_s, u"BALANCE"_s};
  if (!types.contains(type)) n.refused = refusal(400, u"Unknown notification type."_s);
  else if (!isCode(code, 4)) n.refused = refusal(400, u"The response code is missing."_s);
  else if (!isCode(serial, 64)) n.refused = refusal(400, u"The terminal serial is missing."_s);
  else if (!isCode(rrn, 24)) n.refused = refusal(400, u"The RRN is missing."_s);
  if (n.refused) return n;
  const kit::Value amount = body.value(u"amountKobo"_s);
  if (!amount.isInt() || amount.asInt() < 0 || amount.asInt() > maxAmountKobo) {
    n.refused = refusal(400, u"The amount must be whole kobo."_s);
    return n;
  }
  const QString terminalId = text("terminalId");
  n.key = eventKeyOf(type, code, serial, rrn, stan);
  n.event = kit::Map{{"key", n.key},
                     {"type", type},
                     {"code", code},
                     {"responseMessage", text("responseMessage").left(120)},
                     {"amountKobo", amount.asInt()},
                     {"serial", serial},
                     {"terminalId", isCode(terminalId, 64) ? terminalId : QString()},
                     {"terminalKey", pos_terminals::terminalKey(serial)},
                     {"rrn", rrn},
                     {"stan", isCode(stan, 12) ? stan : QString()},
                     {"cardScheme", text("cardScheme").left(24)},
                     {"pan", maskedPan(text("pan"))},
                     {"businessId", ""},
                     {"fundingReference", ""},
                     {"counterSaleId", ""}};
  return n;
}

// Records one notification and acts on it, once: a repeated one answers what the first became. From a
// stand-in of the processor (`rails`), what it credits counts against the business's daily test limit
// and is logged.
Response receive(Store &store, const Request &r, const TestRails *rails = nullptr) {
  const QString secret = storedSecret(store);
  if (secret.isEmpty() || !sameSecret(r.header("x-processor-secret"), secret.toUtf8()))
    return refusal(401, u"This notification is not signed by the card processor."_s, u"UNAUTHENTICATED"_s);
  Notification n = readNotification(bodyObject(r));
  if (n.refused) return *n.refused;
  const QStringList candidates = salesWithRrn(store, textOf(n.event, u"rrn"_s));
  QString reference, businessId;
  qint64 creditedKobo = 0;
  const Response answer = runServerTransaction(store, [&](ServerTransaction &tx) -> Response {
    reference.clear();
    creditedKobo = 0;
    if (const auto earlier = tx.get(eventsPath + n.key))
      return Response::ofJson(ok({{"key", n.key}, {"state", earlier->value(u"state"_s)}, {"duplicate", true},
                                  {"counterSaleId", textOf(*earlier, u"counterSaleId"_s)}}));
    kit::Map event = n.event;
    const QString at = utcIsoNow();
    event.insert(u"receivedAt"_s, at);
    const auto terminal = tx.get(u"posTerminals/"_s + textOf(event, u"terminalKey"_s));
    businessId = terminal ? textOf(*terminal, u"businessId"_s) : QString();
    const bool assigned = terminal && !businessId.isEmpty() && textOf(*terminal, u"status"_s) == "approved"_L1;
    const QString provider = terminal ? textOf(*terminal, u"provider"_s) : QString();
    event.insert(u"provider"_s, provider.isEmpty() ? u"flutterwave"_s : provider);
    if (assigned) event.insert(u"businessId"_s, businessId);
    const QString type = textOf(event, u"type"_s);
    const qint64 gross = event.value(u"amountKobo"_s).asInt();
    QString state;
    const auto sale = assigned ? matchedSale(tx, candidates, event, businessId) : std::nullopt;
    if (sale) {
      const SaleReached reached = reachSale(tx, rails, n.key, event, sale->first, sale->second, provider, at);
      if (reached.refused) return *reached.refused;
      event.insert(u"counterSaleId"_s, sale->first);
      for (const auto &f : reached.eventFields) event.insert(f.key, f.value);
      state = reached.state;
      reference = reached.reference;
      creditedKobo = reached.creditedKobo;
    } else if (approvedPurchase(event)) {
      if (!assigned) state = u"unassigned_terminal"_s;
      else if (provider == "olive"_L1) state = u"received"_s;  // credited when OlivePay settles it
      else {
        std::optional<wallet::RailTally> tally;
        if (rails) {
          tally.emplace(*rails, tx, wallet::businessTally(businessId));
          if (!tally->fits(gross)) return refusal(429, wallet::limitReached);
        }
        const Credited c = credit(tx, targetOfEvent(n.key, event, businessId, {}), at);
        if (c.done) {
          if (tally) tally->take(tx, gross);
          for (const auto &f : creditedFields(c, businessId, u"credited"_s, at)) event.insert(f.key, f.value);
          state = u"credited"_s;
          reference = c.reference;
          creditedKobo = gross;
        } else {
          state = u"credit_refused"_s;
          event.insert(u"creditError"_s, c.refusal);
        }
      }
    } else if (type == "PURCHASE"_L1) {
      state = u"not_credited"_s;
    } else if (type == "REVERSAL"_L1 || type == "REFUND"_L1) {
      state = u"reversal_review"_s;
    } else {
      state = u"received"_s;
    }
    event.insert(u"state"_s, state);
    tx.set(eventsPath + n.key, event);
    return Response::ofJson(ok({{"key", n.key}, {"state", state}, {"counterSaleId", textOf(event, u"counterSaleId"_s)}}));
  });
  if (rails && creditedKobo > 0)
    wallet::logCredit(*rails, r, u"card processor"_s, wallet::businessTally(businessId), creditedKobo, reference);
  return answer;
}

// ---- the processor's stand-in page (local cloud only) ----

const QString standInTitle = u"Talvik card processor (test): terminals"_s;

QString ensureSecret(Store &store) {
  QString secret = storedSecret(store);
  if (!secret.isEmpty()) return secret;
  return runServerTransaction(store, [&](ServerTransaction &tx) {
    kit::Map doc = tx.get(secretPath).value_or(kit::Map{});
    kit::Map values = doc.value(u"values"_s).asMap();
    QString kept = values.value(u"webhookSecret"_s).asString();
    if (kept.isEmpty()) {
      kept = wallet::randomId() + wallet::randomId();
      values.insert(u"webhookSecret"_s, kept);
      doc.insert(u"values"_s, values);
      doc.insert(u"updatedAt"_s, utcIsoNow());
      tx.set(secretPath, doc);
    }
    return kept;
  });
}

}  // namespace pos_money

Response pos_money::sendAsProcessor(Store &store, const TestRails &rails, const Request &from, const kit::Map &notification) {
  Request hook;
  hook.method = "POST";
  hook.path = u"/api/pos/processor/notifications"_s;
  hook.peer = from.peer;
  hook.headers.append(std::pair<QByteArray, QByteArray>("x-processor-secret", ensureSecret(store).toUtf8()));
  hook.json = notification;
  return receive(store, hook, &rails);
}

namespace pos_money {

QString digits(int n) {
  QString out;
  const QString seed = wallet::randomId();
  for (int i = 0; i < n; ++i) out += QChar(u'0' + seed.at(i % seed.size()).unicode() % 10);
  return out;
}

QString settlementDateOf(const QString &receivedAt) {
  const auto at = kit::parseIso(receivedAt);
  return at ? at->toUTC().addSecs(3600).date().toString(u"yyyy-MM-dd"_s) : QString();
}

Response standInPage(const Request &r, const QString &message, int status, const QString &settlement = {}) {
  if (r.json.isMap()) return Response::ofJson(kit::Map{{"status", status == 200}, {"message", message}, {"rrns", settlement}}, status);
  QString html = u"<!doctype html><html><head><meta charset=\"utf-8\"><title>%1</title></head><body><h1>%1</h1><p>%2</p>"_s.arg(
      standInTitle, message.toHtmlEscaped());
  html += u"<form method=\"post\" action=\"/rails/pos/send\"><p>Serial <input name=\"serial\"> TID <input name=\"terminalId\"></p>"
          "<p>Type <select name=\"type\"><option>PURCHASE</option><option>REVERSAL</option></select> Code "
          "<select name=\"code\"><option value=\"00\">00 approved</option><option value=\"05\">05 do not honour</option>"
          "<option value=\"51\">51 insufficient funds</option><option value=\"91\">91 issuer unavailable</option></select></p>"
          "<p>Amount (naira) <input name=\"amount\"> RRN (blank: new) <input name=\"rrn\"></p><button>Send notification</button></form>"_s;
  html += u"<form method=\"post\" action=\"/rails/pos/settle\"><p>Settle OlivePay sales of <input name=\"date\" placeholder=\"yyyy-MM-dd\">"
          "</p><button>Settle the day</button></form>"_s;
  if (!settlement.isEmpty()) html += u"<pre>"_s + settlement.toHtmlEscaped() + u"</pre>"_s;
  html += u"</body></html>"_s;
  return Response::ofBytes(html.toUtf8(), "text/html; charset=utf-8", status);
}

QString fieldOf(const Request &r, const QString &key) {
  if (r.json.isMap()) return textOf(r.json.asMap(), key).trimmed();
  const QUrlQuery form(QString::fromUtf8(r.body));
  return form.queryItemValue(key, QUrl::FullyDecoded).trimmed();
}

// The stand-in sends a notification as the processor would: through the webhook, with the secret.
Response standInSend(Store &store, const TestRails &rails, const Request &r) {
  const auto kobo = wallet::koboOfNairaText(fieldOf(r, u"amount"_s));
  if (!kobo) return standInPage(r, u"Enter the amount in naira."_s, 400);
  QString rrn = fieldOf(r, u"rrn"_s);
  if (rrn.isEmpty()) rrn = digits(12);
  QString code = fieldOf(r, u"code"_s);
  if (code.isEmpty()) code = u"00"_s;
  static const QHash<QString, QString> messages{{u"00"_s, u"Approved"_s}, {u"05"_s, u"Do not honour"_s},
                                                {u"51"_s, u"Insufficient funds"_s}, {u"91"_s, u"Issuer unavailable"_s}};
  const kit::Map notification{{"type", fieldOf(r, u"type"_s).isEmpty() ? u"PURCHASE"_s : fieldOf(r, u"type"_s)},
                       {"code", code},
                       {"responseMessage", messages.value(code, u"Declined"_s)},
                       {"amountKobo", *kobo},
                       {"serial", fieldOf(r, u"serial"_s)},
                       {"terminalId", fieldOf(r, u"terminalId"_s)},
                       {"rrn", rrn},
                       {"stan", fieldOf(r, u"stan"_s).isEmpty() ? digits(6) : fieldOf(r, u"stan"_s)},
                       {"cardScheme", u"VERVE"_s},
                       {"pan", u"506099******1234"_s}};
  const Response answer = sendAsProcessor(store, rails, r, notification);
  const kit::Map body = answer.json ? answer.json->asMap() : kit::Map{};
  if (answer.status != 200) return standInPage(r, body.value(u"message"_s).asString(), answer.status);
  return standInPage(r, u"Sent. RRN %1: %2."_s.arg(rrn, body.value(u"state"_s).asString()), 200);
}

// The day's settlement file: the RRNs of the approved OlivePay purchases of one West Africa day that
// wait to be credited, one per line, as staff paste them on the desk.
Response standInSettle(Store &store, const Request &r) {
  QString date = fieldOf(r, u"date"_s);
  if (date.isEmpty()) date = kit::Clock::now().toUTC().addSecs(3600).date().toString(u"yyyy-MM-dd"_s);
  if (!QDate::fromString(date, u"yyyy-MM-dd"_s).isValid()) return standInPage(r, u"Give the date as yyyy-MM-dd."_s, 400);
  QuerySpec q;
  q.collectionPath = u"posCardEvents"_s;
  q.filters.push_back(Filter::where(u"provider"_s, FilterOp::Equal, u"olive"_s));
  QStringList rrns;
  for (const Document &d : queryOf(store, q))
    if (approvedPurchase(d.data) && settlementDateOf(textOf(d.data, u"receivedAt"_s)) == date) rrns << textOf(d.data, u"rrn"_s);
  rrns.sort();
  return standInPage(r, u"%1 sale(s) settled on %2."_s.arg(rrns.size()).arg(date), 200, rrns.join(u'\n'));
}

// ---- staff: the processor's notifications ----

kit::Map eventView(const Document &d) {
  kit::Map v;
  for (const char *k : {"key", "type", "code", "responseMessage", "serial", "terminalId", "rrn", "stan", "cardScheme", "pan",
                        "state", "businessId", "fundingReference", "counterSaleId", "receivedAt"})
    v.insert(QString::fromLatin1(k), textOf(d.data, QString::fromLatin1(k)));
  v.insert(u"key"_s, d.id());
  v.insert(u"amountKobo"_s, d.data.value(u"amountKobo"_s).asInt());
  return v;
}

std::vector<Document> events(Store &store, const QString &state, const QString &serial, std::optional<qint64> limit) {
  QuerySpec q;
  q.collectionPath = u"posCardEvents"_s;
  if (!state.isEmpty()) q.filters.push_back(Filter::where(u"state"_s, FilterOp::Equal, state));
  if (!serial.isEmpty()) q.filters.push_back(Filter::where(u"serial"_s, FilterOp::Equal, serial));
  q.orderBy.push_back({u"receivedAt"_s, true});
  q.limit = limit;
  return queryOf(store, q);
}

Response listEvents(Store &store, const Request &r) {
  kit::List out;
  for (const Document &d : events(store, r.queryValue(u"state"_s).trimmed(), r.queryValue(u"serial"_s).trimmed(), listLimit))
    out.push_back(eventView(d));
  return Response::ofJson(ok({{"events", out}}));
}

// A cell of an exported sheet: quoted, and a text a spreadsheet would run as a formula starts with "'".
QString cell(QString text) {
  if (!text.isEmpty() && QStringLiteral("=+-@\t\r").contains(text.front())) text.prepend(u'\'');
  if (text.contains(u',') || text.contains(u'"') || text.contains(u'\n') || text.contains(u'\''))
    return u'"' + text.replace(u'"', u"\"\""_s) + u'"';
  return text;
}

QString nairaCell(qint64 kobo) {
  return QString::number(kobo / 100) + u'.' + QString::number(kobo % 100).rightJustified(2, u'0');
}

QByteArray eventsCsvBytes(Store &store, const QString &state) {
  QByteArray out = "receivedAt,key,type,code,responseMessage,amountKobo,amountNaira,serial,terminalId,rrn,stan,cardScheme,pan,"
                   "state,businessId,fundingReference,counterSaleId\n";
  const std::vector<Document> all = events(store, state, {}, std::nullopt);
  out.reserve(qsizetype(all.size()) * 200);
  for (const Document &d : all) {
    const qint64 kobo = d.data.value(u"amountKobo"_s).asInt();
    QStringList row;
    row.reserve(17);
    row << cell(textOf(d.data, u"receivedAt"_s)) << cell(d.id()) << cell(textOf(d.data, u"type"_s)) << cell(textOf(d.data, u"code"_s))
        << cell(textOf(d.data, u"responseMessage"_s)) << QString::number(kobo) << nairaCell(kobo);
    for (const char *k : {"serial", "terminalId", "rrn", "stan", "cardScheme", "pan", "state", "businessId", "fundingReference",
                          "counterSaleId"})
      row << cell(textOf(d.data, QString::fromLatin1(k)));
    out += row.join(u',').toUtf8();
    out += '\n';
  }
  return out;
}

Response eventsCsv(Store &store, const Request &r) {
  Response reply = Response::ofBytes(eventsCsvBytes(store, r.queryValue(u"state"_s).trimmed()), "text/csv; charset=utf-8");
  reply.headers.append(std::pair<QByteArray, QByteArray>("content-disposition", "attachment; filename=\"talvik-pos-events.csv\""));
  return reply;
}

Response retryEvent(Store &store, const Request &r) {
  const QString key = r.param(u"key"_s);
  if (carriesPathCharacters(key) || key.isEmpty()) return refusal(404, u"There is no such notification."_s);
  return runServerTransaction(store, [&](ServerTransaction &tx) -> Response {
    const auto event = tx.get(eventsPath + key);
    if (!event) return refusal(404, u"There is no such notification."_s);
    if (textOf(*event, u"state"_s) != "credit_refused"_L1) return refusal(409, u"Only a refused credit can be retried."_s);
    const QString businessId = textOf(*event, u"businessId"_s);
    const QString at = utcIsoNow();
    const CreditTarget target = creditTargetOf(tx, key, *event, businessId, r.uid);
    const Credited c = credit(tx, target, at);
    if (c.already) return refusal(409, u"This payment was credited already."_s);
    if (!c.done) return refusal(409, c.refusal);
    if (!target.saleId.isEmpty())
      tx.update(salesPath + target.saleId, kit::Map{{"merchantFeeKobo", c.feeKobo}, {"netKobo", c.netKobo}});
    kit::Map fields = creditedFields(c, businessId, u"credited"_s, at);
    fields.insert(u"retriedBy"_s, r.uid);
    tx.update(eventsPath + key, fields);
    admin::recordDecision(tx, r.uid,
                          {u"pos_credit_retried"_s, u"posCardEvent"_s, key, u"Card payment credited on retry"_s,
                           kit::Map{{"businessId", businessId}, {"amountKobo", event->value(u"amountKobo"_s)}, {"reference", c.reference}}},
                          at);
    return Response::ofJson(ok({{"state", "credited"}, {"reference", c.reference}, {"feeKobo", c.feeKobo}, {"netKobo", c.netKobo}}));
  });
}

Response attachEvent(Store &store, const Request &r) {
  const QString key = r.param(u"key"_s);
  const QString businessId = bodyText(r, "businessId").trimmed();
  if (carriesPathCharacters(key) || key.isEmpty()) return refusal(404, u"There is no such notification."_s);
  if (businessId.isEmpty() || carriesPathCharacters(businessId)) return refusal(400, u"Give the business ID (the owner's user id)."_s);
  return runServerTransaction(store, [&](ServerTransaction &tx) -> Response {
    const auto event = tx.get(eventsPath + key);
    if (!event) return refusal(404, u"There is no such notification."_s);
    if (textOf(*event, u"state"_s) != "unassigned_terminal"_L1 || !approvedPurchase(*event))
      return refusal(409, u"Only an approved payment from an unassigned terminal can be attached."_s);
    const QString at = utcIsoNow();
    const Credited c = credit(tx, targetOfEvent(key, *event, businessId, r.uid), at);
    if (c.already) return refusal(409, u"This payment was credited already."_s);
    if (!c.done) return refusal(409, c.refusal);
    kit::Map fields = creditedFields(c, businessId, u"attached"_s, at);
    fields.insert(u"attachedBy"_s, r.uid);
    tx.update(eventsPath + key, fields);
    admin::recordDecision(tx, r.uid,
                          {u"pos_payment_attached"_s, u"posCardEvent"_s, key, u"Unassigned terminal payment attached"_s,
                           kit::Map{{"businessId", businessId}, {"serial", textOf(*event, u"serial"_s)},
                                    {"amountKobo", event->value(u"amountKobo"_s)}, {"reference", c.reference}}},
                          at);
    return Response::ofJson(ok({{"state", "attached"}, {"reference", c.reference}, {"feeKobo", c.feeKobo}, {"netKobo", c.netKobo}}));
  });
}

// ---- staff: uncertain card sales and OlivePay settlements ----

kit::Map checkView(const Document &d) {
  const kit::Map card = d.data.value(u"card"_s).asMap();
  const kit::Map result = d.data.value(u"cardResult"_s).asMap();
  return kit::Map{{"id", d.id()},
                  {"businessId", textOf(d.data, u"businessId"_s)},
                  {"businessName", textOf(d.data, u"businessName"_s)},
                  {"terminalId", textOf(card, u"terminalId"_s)},
                  {"stan", textOf(card, u"stan"_s)},
                  {"rrn", textOf(card, u"rrn"_s)},
                  {"amountKobo", d.data.value(u"payableKobo"_s).asInt() > 0 ? d.data.value(u"payableKobo"_s).asInt()
                                                                           : d.data.value(u"amountKobo"_s).asInt()},
                  {"result", textOf(result, u"status"_s)},
                  {"responseCode", textOf(result, u"statusCode"_s)},
                  {"message", textOf(result, u"message"_s)},
                  {"createdAt", textOf(d.data, u"createdAt"_s)}};
}

Response listChecks(Store &store) {
  QuerySpec q;
  q.collectionPath = u"counterSales"_s;
  q.filters.push_back(Filter::where(u"status"_s, FilterOp::Equal, u"uncertain"_s));
  q.filters.push_back(Filter::where(u"paymentMethod"_s, FilterOp::Equal, u"card"_s));
  q.orderBy.push_back({u"createdAt"_s, true});
  q.limit = listLimit;
  kit::List items;
  for (const Document &d : queryOf(store, q)) items.push_back(checkView(d));
  return Response::ofJson(ok({{"items", items}}));
}

Response resolveCheck(Store &store, const Request &r) {
  const QString id = r.param(u"id"_s);
  const QString action = bodyText(r, "action");
  if (id.isEmpty() || carriesPathCharacters(id)) return refusal(404, u"There is no such check."_s);
  if (action != "paid"_L1 && action != "not_charged"_L1) return refusal(400, u"Say whether OlivePay shows it paid or not charged."_s);
  const admin::Note note = admin::noteOf(r, "note", u"Say what OlivePay's record showed."_s);
  if (note.refused) return *note.refused;
  return runServerTransaction(store, [&](ServerTransaction &tx) -> Response {
    const auto sale = tx.get(salesPath + id);
    if (!sale || textOf(*sale, u"paymentMethod"_s) != "card"_L1) return refusal(404, u"There is no such check."_s);
    if (textOf(*sale, u"status"_s) != "uncertain"_L1) return refusal(409, u"This sale was checked already."_s);
    const QString at = utcIsoNow();
    const QString businessId = textOf(*sale, u"businessId"_s);
    const kit::Map card = sale->value(u"card"_s).asMap();
    const kit::Map resolution{{"action", action}, {"note", note.text}, {"by", r.uid}, {"at", at}};
    kit::Map reply = ok({{"action", action}});
    if (action == "paid"_L1) {
      const auto terminal = tx.get(u"posTerminals/"_s + pos_terminals::terminalKey(textOf(card, u"terminalId"_s)));
      const QString provider = terminal ? textOf(*terminal, u"provider"_s) : textOf(card, u"provider"_s);
      const Credited c = credit(tx, targetOfSale(id, *sale, provider, {}, r.uid), at);
      if (c.already) return refusal(409, u"This sale was credited already."_s);
      if (!c.done) return refusal(409, c.refusal);
      markSalePaid(tx, id, *sale, c,
                   kit::Map{{"checkResolution", resolution},
                            {"cardResult", kit::Map{{"statusCode", "00"}, {"status", "approved"}, {"message", "Approved (checked)"}}}},
                   at);
      reply.insert(u"reference"_s, c.reference);
      reply.insert(u"feeKobo"_s, c.feeKobo);
      reply.insert(u"netKobo"_s, c.netKobo);
    } else {
      tx.update(salesPath + id, kit::Map{{"status", "cancelled"}, {"closedAt", at}, {"checkResolution", resolution},
                                         {"cardResult", kit::Map{{"status", "not_charged"}, {"message", "No charge at the processor"}}}});
    }
    admin::recordDecision(tx, r.uid,
                          {action == "paid"_L1 ? u"pos_check_paid"_s : u"pos_check_not_charged"_s, u"counterSale"_s, id, note.text,
                           kit::Map{{"businessId", businessId}, {"rrn", textOf(card, u"rrn"_s)}, {"amountKobo", sale->value(u"amountKobo"_s)}}},
                          at);
    return Response::ofJson(reply);
  });
}

Response oliveSettle(Store &store, const Request &r) {
  const kit::Value rrnsValue = r.json.isMap() ? r.json.asMap().value(u"rrns"_s) : kit::Value();
  if (!rrnsValue.isString()) return refusal(400, u"Paste the RRNs of the settlement."_s);
  // Nothing of a paste is answered back until it has the size of a list of RRNs.
  if (rrnsValue.asString().size() > maxSettlementLines * (maxRrnChars + 2))
    return refusal(400, u"Apply at most 500 RRNs at a time."_s);
  QStringList rrns;
  QSet<QString> seen;
  for (const QString &part : rrnsValue.asString().split(QRegularExpression(u"[\\s,;]+"_s), Qt::SkipEmptyParts))
    if (!seen.contains(part)) {
      seen.insert(part);
      rrns << part;
    }
  if (rrns.isEmpty()) return refusal(400, u"Paste the RRNs of the settlement."_s);
  for (const QString &rrn : rrns)
    if (rrn.size() > maxRrnChars) return refusal(400, u"An RRN is at most %1 characters."_s.arg(maxRrnChars));
  if (rrns.size() > maxSettlementLines) return refusal(400, u"Apply at most 500 RRNs at a time."_s);
  const admin::Note note = admin::noteOf(r, "note");
  if (note.refused) return *note.refused;
  // The candidates are found outside the commit; each is read again inside it.
  QHash<QString, QStringList> keysOf;
  for (const QString &rrn : rrns) {
    if (!isCode(rrn, maxRrnChars)) continue;
    QuerySpec q;
    q.collectionPath = u"posCardEvents"_s;
    q.filters.push_back(Filter::where(u"rrn"_s, FilterOp::Equal, rrn));
    for (const Document &d : queryOf(store, q))
      if (approvedPurchase(d.data)) keysOf[rrn] << d.id();
  }
  return runServerTransaction(store, [&](ServerTransaction &tx) -> Response {
    kit::List settled, already, unmatched, refused;
    const QString at = utcIsoNow();
    qint64 creditedKobo = 0;
    for (const QString &rrn : rrns) {
      const QStringList keys = keysOf.value(rrn);
      if (keys.isEmpty()) {
        unmatched.push_back(rrn);
        continue;
      }
      for (const QString &key : keys) {
        const auto event = tx.get(eventsPath + key);
        if (!event) continue;
        const QString state = textOf(*event, u"state"_s);
        const CreditTarget target = creditTargetOf(tx, key, *event, textOf(*event, u"businessId"_s), r.uid);
        if (state == "credited"_L1 || state == "attached"_L1 || tx.get(creditsPath + target.creditKey)) {
          already.push_back(rrn);
          continue;
        }
        if (textOf(*event, u"provider"_s) != "olive"_L1 || state != "received"_L1) {
          refused.push_back(kit::Map{{"rrn", rrn}, {"message", state == "unassigned_terminal"_L1
                                                                   ? u"The terminal belongs to no business; attach it first."_s
                                                                   : u"Not an OlivePay sale waiting for settlement."_s}});
          continue;
        }
        const QString businessId = textOf(*event, u"businessId"_s);
        const Credited c = credit(tx, target, at);
        if (!c.done) {
          refused.push_back(kit::Map{{"rrn", rrn}, {"message", c.refusal}});
          continue;
        }
        if (!target.saleId.isEmpty())
          tx.update(salesPath + target.saleId, kit::Map{{"merchantFeeKobo", c.feeKobo}, {"netKobo", c.netKobo}});
        kit::Map fields = creditedFields(c, businessId, u"credited"_s, at);
        fields.insert(u"settledBy"_s, r.uid);
        tx.update(eventsPath + key, fields);
        creditedKobo += event->value(u"amountKobo"_s).asInt();
        settled.push_back(rrn);
      }
    }
    if (!settled.empty())
      admin::recordDecision(tx, r.uid,
                            {u"pos_olive_settled"_s, u"posSettlement"_s, at, note.text,
                             kit::Map{{"settled", qint64(settled.size())}, {"creditedKobo", creditedKobo},
                                      {"unmatched", qint64(unmatched.size())}, {"refused", qint64(refused.size())}}},
                            at);
    return Response::ofJson(ok({{"settled", settled}, {"already", already}, {"unmatched", unmatched}, {"refused", refused}}));
  });
}

// ---- staff: the month's report ----

// A month of West Africa time, as the UTC instants it spans.
struct Month {
  qint64 fromMs = 0, toMs = 0;
  bool holds(const QString &iso) const {
    const auto at = kit::parseIso(iso);
    if (!at) return false;
    const qint64 ms = at->toMSecsSinceEpoch();
    return ms >= fromMs && ms < toMs;
  }
};

std::optional<Month> monthOf(const QString &key) {
  static const QRegularExpression shape(u"^\\d{4}-\\d{2}$"_s);
  if (!shape.match(key).hasMatch()) return std::nullopt;
  const QDate first = QDate::fromString(key + u"-01"_s, u"yyyy-MM-dd"_s);
  if (!first.isValid()) return std::nullopt;
  const QTimeZone wat(3600);
  return Month{QDateTime(first, QTime(0, 0), wat).toMSecsSinceEpoch(), QDateTime(first.addMonths(1), QTime(0, 0), wat).toMSecsSinceEpoch()};
}

struct Row {
  QString serial, terminalId, businessId, status;
  bool fleet = false;  // a terminal of the desk, not only a serial the processor named
  qint64 approvedCount = 0, approvedKobo = 0, declinedCount = 0, uncertainCount = 0, settledKobo = 0, mscKobo = 0;
  qint64 pto = 0, ptsp = 0, orvane = 0;
};

// Of each card fee: OlivePay 37.5% (its PTO 30%, its PTSP 7.5%) and Orvane 12.5%, in whole kobo.
void share(Row &row) {
  row.pto = row.mscKobo * 300 / 1000;
  row.ptsp = row.mscKobo * 75 / 1000;
  row.orvane = row.mscKobo * 125 / 1000;
}

struct Report {
  QList<Row> rows;
  Row totals;
  qint64 terminals = 0, deployed = 0, active = 0;
};

Report buildReport(Store &store, const Month &month) {
  QMap<QString, Row> bySerial;  // upper-case serial
  QList<QString> order;
  const auto rowOf = [&](const QString &serial) -> Row & {
    const QString k = serial.toUpper();
    if (!bySerial.contains(k)) {
      order << k;
      bySerial[k].serial = serial;
    }
    return bySerial[k];
  };
  QuerySpec terminals;
  terminals.collectionPath = u"posTerminals"_s;
  std::vector<Document> fleet = queryOf(store, terminals);
  std::sort(fleet.begin(), fleet.end(), [](const Document &a, const Document &b) {
    return textOf(a.data, u"serial"_s) < textOf(b.data, u"serial"_s);
  });
  Report out;
  for (const Document &t : fleet) {
    const QString serial = textOf(t.data, u"serial"_s);
    if (serial.isEmpty()) continue;
    Row &row = rowOf(serial);
    row.terminalId = textOf(t.data, u"terminalId"_s);
    row.businessId = textOf(t.data, u"businessId"_s);
    row.status = textOf(t.data, u"status"_s);
    row.fleet = true;
    ++out.terminals;
    if (!row.businessId.isEmpty() && row.status != "stock"_L1 && row.status != "revoked"_L1) ++out.deployed;
  }
  // Sales as the processor reported them; an approved one of a counter sale counts with that sale.
  QuerySpec q;
  q.collectionPath = u"posCardEvents"_s;
  q.filters.push_back(Filter::where(u"type"_s, FilterOp::Equal, u"PURCHASE"_s));
  for (const Document &d : queryOf(store, q)) {
    if (!month.holds(textOf(d.data, u"receivedAt"_s))) continue;
    if (approvedPurchase(d.data) && !textOf(d.data, u"counterSaleId"_s).isEmpty()) continue;
    Row &row = rowOf(textOf(d.data, u"serial"_s));
    if (row.terminalId.isEmpty()) row.terminalId = textOf(d.data, u"terminalId"_s);
    // A serial outside the fleet is named by the business its sales were attached to.
    if (!row.fleet && row.businessId.isEmpty()) row.businessId = textOf(d.data, u"businessId"_s);
    if (approvedPurchase(d.data)) {
      ++row.approvedCount;
      row.approvedKobo += d.data.value(u"amountKobo"_s).asInt();
    } else {
      ++row.declinedCount;
    }
  }
  // Card sales at the counter, paid (in the month they were paid, whoever found them paid) and held.
  QuerySpec sales;
  sales.collectionPath = u"counterSales"_s;
  sales.filters.push_back(Filter::where(u"paymentMethod"_s, FilterOp::Equal, u"card"_s));
  for (const Document &d : queryOf(store, sales)) {
    const QString status = textOf(d.data, u"status"_s);
    const QString serial = textOf(d.data.value(u"card"_s).asMap(), u"terminalId"_s);
    if (serial.isEmpty()) continue;
    if (status == "uncertain"_L1 && month.holds(textOf(d.data, u"createdAt"_s))) ++rowOf(serial).uncertainCount;
    if (status == "paid"_L1 && month.holds(textOf(d.data, u"paidAt"_s))) {
      Row &row = rowOf(serial);
      ++row.approvedCount;
      row.approvedKobo += grossOfSale(d.data);
    }
  }
  // What was credited and what it cost: the ledger's own entries of the month.
  QHash<QString, QString> serialOfSale;
  for (const QString &kind : {creditKind, u"counter_card"_s}) {
    QuerySpec entries;
    entries.collectionPath = u"ledgerEntries"_s;
    entries.filters.push_back(Filter::where(u"kind"_s, FilterOp::Equal, kind));
    for (const Document &e : queryOf(store, entries)) {
      if (!month.holds(textOf(e.data, u"createdAt"_s))) continue;
      QString serial = textOf(e.data, u"serial"_s);
      if (serial.isEmpty()) {
        const QString saleId = textOf(e.data, u"saleId"_s);
        if (!serialOfSale.contains(saleId)) {
          const auto sale = saleId.isEmpty() || carriesPathCharacters(saleId) ? std::nullopt : readDocument(store, salesPath + saleId);
          serialOfSale.insert(saleId, sale ? textOf(sale->value(u"card"_s).asMap(), u"terminalId"_s) : QString());
        }
        serial = serialOfSale.value(saleId);
      }
      if (serial.isEmpty()) serial = u"(unknown)"_s;
      Row &row = rowOf(serial);
      for (const kit::Value &p : e.data.value(u"postings"_s).asList()) {
        const kit::Map posting = p.asMap();
        const qint64 amount = posting.value(u"amountKobo"_s).asInt();
        if (amount < 0) row.settledKobo += -amount;
        if (posting.value(u"account"_s).asString() == wallet::systemAccount(wallet::fees)) row.mscKobo += amount;
      }
    }
  }
  for (const QString &k : order) {
    Row row = bySerial.value(k);
    share(row);
    if (row.fleet && row.approvedCount > 0) ++out.active;
    for (qint64 Row::*field : {&Row::approvedCount, &Row::approvedKobo, &Row::declinedCount, &Row::uncertainCount, &Row::settledKobo,
                        &Row::mscKobo, &Row::pto, &Row::ptsp, &Row::orvane})
      out.totals.*field += row.*field;
    out.rows << row;
  }
  return out;
}

QString businessNameOf(Store &store, const QString &businessId, QHash<QString, QString> &cache) {
  if (businessId.isEmpty() || carriesPathCharacters(businessId)) return {};
  if (!cache.contains(businessId))
    cache.insert(businessId, textOf(readDocument(store, u"businessProfiles/"_s + businessId).value_or(kit::Map{}), u"businessName"_s).trimmed());
  return cache.value(businessId);
}

kit::Map rowView(const Row &row) {
  return kit::Map{{"serial", row.serial},         {"terminalId", row.terminalId},       {"businessId", row.businessId},
                  {"approvedCount", row.approvedCount}, {"approvedKobo", row.approvedKobo}, {"declinedCount", row.declinedCount},
                  {"uncertainCount", row.uncertainCount}, {"settledKobo", row.settledKobo}, {"mscKobo", row.mscKobo},
                  {"olivePtoKobo", row.pto},      {"olivePtspKobo", row.ptsp},          {"orvaneKobo", row.orvane}};
}

Response report(Store &store, const Request &r) {
  const QString key = r.queryValue(u"month"_s).trimmed();
  const auto month = monthOf(key);
  if (!month) return refusal(400, u"Choose a month as yyyy-MM."_s);
  const Report rep = buildReport(store, *month);
  QHash<QString, QString> names;
  if (r.queryValue(u"format"_s) == "csv"_L1) {
    QString out = u"month,serial,terminalId,businessId,businessName,status,approvedCount,approvedNaira,declinedCount,uncertainCount,"
                  "settledNaira,mscNaira,olivePtoNaira,olivePtspNaira,orvaneNaira\n"_s;
    const auto line = [&](const Row &row, const QString &name) {
      out += QStringList{key, cell(row.serial), cell(row.terminalId), cell(row.businessId), cell(name), cell(row.status),
                         QString::number(row.approvedCount), nairaCell(row.approvedKobo), QString::number(row.declinedCount),
                         QString::number(row.uncertainCount), nairaCell(row.settledKobo), nairaCell(row.mscKobo), nairaCell(row.pto),
                         nairaCell(row.ptsp), nairaCell(row.orvane)}
                 .join(u',');
      out += u'\n';
    };
    for (const Row &row : rep.rows) line(row, businessNameOf(store, row.businessId, names));
    Row total = rep.totals;
    total.serial = u"Total"_s;
    line(total, {});
    Response reply = Response::ofBytes(out.toUtf8(), "text/csv; charset=utf-8");
    reply.headers.append(std::pair<QByteArray, QByteArray>("content-disposition", "attachment; filename=\"talvik-pos-report-" + key.toLatin1() + ".csv\""));
    return reply;
  }
  kit::List rows;
  for (const Row &row : rep.rows) {
    kit::Map v = rowView(row);
    v.insert(u"businessName"_s, businessNameOf(store, row.businessId, names));
    rows.push_back(v);
  }
  kit::Map totals = rowView(rep.totals);
  totals.remove(u"serial"_s);
  totals.remove(u"terminalId"_s);
  totals.remove(u"businessId"_s);
  totals.insert(u"terminals"_s, rep.terminals);
  totals.insert(u"deployed"_s, rep.deployed);
  totals.insert(u"active"_s, rep.active);
  return Response::ofJson(ok({{"month", key}, {"totals", totals}, {"terminals", rows}}));
}

// ---- full administrators: who runs the desk ----

QString nameOfUser(const kit::Map &user) {
  QString name = textOf(user, u"displayName"_s).trimmed();
  if (name.isEmpty()) name = textOf(user, u"name"_s).trimmed();
  return name;
}

kit::Map personView(const QString &uid, const kit::Map &user) {
  return kit::Map{{"uid", uid},
                  {"displayName", nameOfUser(user)},
                  {"email", textOf(user, u"email"_s)},
                  {"phoneNumber", textOf(user, u"phoneNumber"_s)},
                  {"username", textOf(user, u"username"_s)},
                  {"isAdmin", user.value(u"isAdmin"_s).optBool().value_or(false)},
                  {"posOperator", user.value(u"posOperator"_s).optBool().value_or(false)},
                  {"posOperatorGrantedAt", textOf(user, u"posOperatorGrantedAt"_s)},
                  {"posOperatorGrantedByName", textOf(user, u"posOperatorGrantedByName"_s)},
                  {"posOperatorReason", textOf(user, u"posOperatorReason"_s)}};
}

kit::List peopleWhere(Store &store, const QString &flag) {
  QuerySpec q;
  q.collectionPath = u"users"_s;
  q.filters.push_back(Filter::where(flag, FilterOp::Equal, true));
  std::vector<Document> found = queryOf(store, q);
  std::sort(found.begin(), found.end(), [](const Document &a, const Document &b) {
    return nameOfUser(a.data).toLower() < nameOfUser(b.data).toLower();
  });
  kit::List out;
  for (const Document &d : found) out.push_back(personView(d.id(), d.data));
  return out;
}

Response listOperators(Store &store) {
  return Response::ofJson(ok({{"operators", peopleWhere(store, u"posOperator"_s)}, {"admins", peopleWhere(store, u"isAdmin"_s)}}));
}

// The account an e-mail, a phone number, an @username or a user id names; empty when none.
QString accountOf(Store &store, Accounts *accounts, const QString &identifier) {
  const auto first = [&](const QString &field, const QString &value) -> QString {
    QuerySpec q;
    q.collectionPath = u"users"_s;
    q.filters.push_back(Filter::where(field, FilterOp::Equal, value));
    q.limit = 1;
    const auto found = queryOf(store, q);
    return found.empty() ? QString() : found.front().id();
  };
  if (identifier.startsWith(u'@')) {
    const QString name = identifier.mid(1).trimmed().toLower();
    if (name.isEmpty() || carriesPathCharacters(name)) return {};
    return textOf(readDocument(store, u"usernames/"_s + name).value_or(kit::Map{}), u"uid"_s);
  }
  if (identifier.contains(u'@')) {
    if (accounts)
      if (const auto account = accounts->findByEmail(identifier)) return account->uid;
    return first(u"email"_s, identifier);
  }
  static const QRegularExpression phone(u"^\\+?[0-9 ()-]{7,20}$"_s);
  if (phone.match(identifier).hasMatch()) {
    const QString normal = normalisePhone(identifier);
    QString uid = normal.isEmpty() ? QString() : first(u"phoneNumber"_s, normal);
    if (uid.isEmpty()) uid = first(u"phoneNumber"_s, identifier);
    if (!uid.isEmpty()) return uid;
  }
  if (!carriesPathCharacters(identifier) && readDocument(store, u"users/"_s + identifier)) return identifier;
  return {};
}

Response grantOperator(Store &store, Accounts *accounts, const Request &r) {
  const QString identifier = bodyText(r, "identifier").trimmed();
  if (identifier.isEmpty()) return refusal(400, u"Enter the email, phone number or @username they signed up with."_s);
  const QString uid = accountOf(store, accounts, identifier);
  if (uid.isEmpty()) return refusal(404, u"No Talvik account matches that."_s);
  if (r.json.isMap() && r.json.asMap().value(u"dryRun"_s).optBool().value_or(false)) {
    const kit::Map user = readDocument(store, u"users/"_s + uid).value_or(kit::Map{});
    return Response::ofJson(ok({{"account", personView(uid, user)}}));
  }
  const admin::Note reason = admin::noteOf(r, "reason", u"Say why, in a few words. It goes on the audit log."_s);
  if (reason.refused) return *reason.refused;
  if (reason.text.size() < 3) return refusal(400, u"Say why, in a few words. It goes on the audit log."_s);
  return runServerTransaction(store, [&](ServerTransaction &tx) -> Response {
    const auto user = tx.get(u"users/"_s + uid);
    if (!user) return refusal(404, u"No Talvik account matches that."_s);
    if (user->value(u"isAdmin"_s).optBool().value_or(false))
      return refusal(409, u"This person is a full admin. The POS desk is already open to them."_s);
    if (user->value(u"posOperator"_s).optBool().value_or(false)) return refusal(409, u"This person can already run the POS desk."_s);
    const QString at = utcIsoNow();
    QString by = nameOfUser(tx.get(u"users/"_s + r.uid).value_or(kit::Map{}));
    if (by.isEmpty()) by = u"Talvik staff"_s;
    tx.set(u"users/"_s + uid, kit::Map{{"posOperator", true}, {"posOperatorGrantedAt", at}, {"posOperatorGrantedByName", by},
                                       {"posOperatorReason", reason.text}},
           true);
    admin::recordDecision(tx, r.uid, {u"pos_operator_granted"_s, u"user"_s, uid, reason.text, kit::Map{{"displayName", nameOfUser(*user)}}}, at);
    return Response::ofJson(ok({{"uid", uid}}));
  });
}

Response removeOperator(Store &store, const Request &r) {
  const QString uid = r.param(u"uid"_s);
  if (uid.isEmpty() || carriesPathCharacters(uid)) return refusal(404, u"No Talvik account matches that."_s);
  const admin::Note reason = admin::noteOf(r, "reason", u"Say why, for the audit log."_s);
  if (reason.refused) return *reason.refused;
  return runServerTransaction(store, [&](ServerTransaction &tx) -> Response {
    const auto user = tx.get(u"users/"_s + uid);
    if (!user) return refusal(404, u"No Talvik account matches that."_s);
    if (!user->value(u"posOperator"_s).optBool().value_or(false)) return refusal(409, u"This person does not run the POS desk."_s);
    const QString at = utcIsoNow();
    tx.set(u"users/"_s + uid, kit::Map{{"posOperator", false}, {"posOperatorGrantedAt", kit::Value()},
                                       {"posOperatorGrantedByName", kit::Value()}, {"posOperatorReason", kit::Value()},
                                       {"posOperatorRemovedAt", at}},
           true);
    admin::recordDecision(tx, r.uid, {u"pos_operator_removed"_s, u"user"_s, uid, reason.text, kit::Map{{"displayName", nameOfUser(*user)}}}, at);
    return Response::ofJson(ok({{"uid", uid}}));
  });
}

}  // namespace pos_money

void registerPosMoneyRoutes(Router &router, ApiContext &context) {
  using namespace pos_money;
  Store *store = context.store;
  Accounts *accounts = context.accounts;
  router.add("POST", u"/api/pos/processor/notifications"_s, Access::Public, [store](const Request &r) { return receive(*store, r); });

  router.add("GET", u"/api/admin/pos/operators"_s, Access::Staff, [store](const Request &) { return listOperators(*store); });
  router.add("POST", u"/api/admin/pos/operators"_s, Access::Staff,
             [store, accounts](const Request &r) { return grantOperator(*store, accounts, r); });
  router.add("POST", u"/api/admin/pos/operators/{uid}/remove"_s, Access::Staff, [store](const Request &r) { return removeOperator(*store, r); });
  router.add("GET", u"/api/admin/pos/report"_s, Access::PosDesk, [store](const Request &r) { return report(*store, r); });
  router.add("GET", u"/api/admin/pos/reconciliation"_s, Access::PosDesk, [store](const Request &) { return listChecks(*store); });
  router.add("POST", u"/api/admin/pos/reconciliation/{id}"_s, Access::PosDesk, [store](const Request &r) { return resolveCheck(*store, r); });
  router.add("POST", u"/api/admin/pos/olive/settle"_s, Access::PosDesk, [store](const Request &r) { return oliveSettle(*store, r); });
  router.add("GET", u"/api/admin/pos/events"_s, Access::PosDesk, [store](const Request &r) { return listEvents(*store, r); });
  router.add("GET", u"/api/admin/pos/events.csv"_s, Access::PosDesk, [store](const Request &r) { return eventsCsv(*store, r); });
  router.add("POST", u"/api/admin/pos/events/{key}/retry"_s, Access::PosDesk, [store](const Request &r) { return retryEvent(*store, r); });
  router.add("POST", u"/api/admin/pos/events/{key}/attach"_s, Access::PosDesk, [store](const Request &r) { return attachEvent(*store, r); });

  if (context.testRails.served) {
    router.add("GET", u"/rails/pos"_s, Access::Public, [](const Request &r) { return standInPage(r, {}, 200); });
    router.add("POST", u"/rails/pos/send"_s, Access::Public, [store, rails = &context.testRails](const Request &r) { return standInSend(*store, *rails, r); });
    router.add("POST", u"/rails/pos/settle"_s, Access::Public, [store](const Request &r) { return standInSettle(*store, r); });
  }
}

}  // namespace cloud::local
