// The card processor's webhook: it reports every terminal transaction here, its caller proving itself
// with the shared secret of the `posProcessor` setting, and each notification is recorded and acted on
// once (crediting: pos_card_credits.cpp). On the local cloud the processor is a stand-in page beside the
// card test page; both pages send their notifications through the webhook.

#include <QRegularExpression>
#include <QSet>
#include <QUrlQuery>

#include "cloud/local/api/account_support.h"
#include "cloud/local/api/admin/pos_money_internal.h"
#include "cloud/local/api/common/pos_money.h"
#include "cloud/local/api/common/pos_terminals.h"
#include "cloud/local/api/common/wallet_rails.h"
#include "cloud/local/api/wallet_ledger.h"
#include "cloud/local/api/wallet_support.h"
#include "cloud/local/store/server_transaction.h"
#include "cloud/local/store/store.h"
#include "kit/clock.h"

using namespace Qt::StringLiterals;

namespace cloud::local {

namespace pos_money {

using wallet::refusal;

const QString secretPath = u"platformSecrets/posProcessor"_s;

// ---- the processor's webhook ----

bool sameSecret(const QByteArray &a, const QByteArray &b) {
  // Two empty values do not count as equal, so an unset secret cannot be matched by a missing
  // header.
  if (a.size() != b.size() || a.isEmpty()) return false;
  unsigned char diff = 0;
  // The loop gathers the differences of all bytes instead of stopping at the first, so its
  // duration does not tell how many leading bytes were right.
  for (qsizetype i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

QString storedSecret(Store &store) {
  // Each missing level, from the document to the field, falls through to an empty string, which
  // receive treats as a refusal and ensureSecret as a reason to create one.
  return readDocument(store, secretPath).value_or(kit::Map{}).value(u"values"_s).asMap().value(u"webhookSecret"_s).asString();
}

// The accepted letters leave out the slash and white space. The callers pass the longest length
// they allow for the field, for instance 4 for a response code and 24 for an RRN.
bool isCode(const QString &text, qsizetype max) {
  static const QRegularExpression plain(u"^[A-Za-z0-9._-]+$"_s);
  return !text.isEmpty() && text.size() <= max && plain.match(text).hasMatch();
}

// What the processor sent, checked; a refusal names the first field that does not do.
struct Notification {
  kit::Map event;
  // Path segment under which the event is stored, and so what makes a repeated notification
  // recognisable.
  QString key;
  // When this is set, event and key are empty and must not be used; receive returns it before
  // reading either.
  std::optional<Response> refused;
};

Notification readNotification(const kit::Map &body) {
  Notification n;
  const auto text = [&](const char *k) { return textOf(body, QString::fromLatin1(k)).trimmed(); };
  // The type is upper-cased before the lookup, so "purchase" and "PURCHASE" give the same key and
  // the same state later on.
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
  // The amount must arrive as an integer, so a fraction or a number sent as text is refused. Zero
  // passes, and it has to, because types such as BALANCE go through the same check.
  if (!amount.isInt() || amount.asInt() < 0 || amount.asInt() > maxAmountKobo) {
    n.refused = refusal(400, u"The amount must be whole kobo."_s);
    return n;
  }
  const QString terminalId = text("terminalId");
  // The key takes the stan as it was sent, while the stored event keeps it only if it passes
  // isCode. A malformed stan or terminalId therefore does not refuse the notification; the field
  // is just stored empty.
  n.key = eventKeyOf(type, code, serial, rrn, stan);
  // The free texts are cut to fixed lengths, and the card number enters the event only through
  // maskedPan. The three empty fields at the end are placeholders which receive fills in once it
  // knows the business, the credit or the sale.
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
Response receive(Store &store, const Request &r, const TestRails *rails) {
  const QString secret = storedSecret(store);
  // An unset secret refuses all notifications, rather than letting them in unchecked.
  if (secret.isEmpty() || !sameSecret(r.header("x-processor-secret"), secret.toUtf8()))
    return refusal(401, u"This notification is not signed by the card processor."_s, u"UNAUTHENTICATED"_s);
  Notification n = readNotification(bodyObject(r));
  if (n.refused) return *n.refused;
  // The sales that share the RRN are looked up before the transaction; matchedSale then picks
  // among these candidates inside it.
  const QStringList candidates = salesWithRrn(store, textOf(n.event, u"rrn"_s));
  QString reference, businessId;
  qint64 creditedKobo = 0;
  const Response answer = runServerTransaction(store, [&](ServerTransaction &tx) -> Response {
    // The transaction body hands its results out through these captured variables. They are reset
    // on entry so that values left by an earlier run of the body cannot reach the log call that
    // follows it.
    reference.clear();
    creditedKobo = 0;
    // A known key ends here, before anything is credited or written. creditedKobo stays 0 on this
    // path, so the log call after the transaction is skipped too.
    if (const auto earlier = tx.get(eventsPath + n.key))
      return Response::ofJson(ok({{"key", n.key}, {"state", earlier->value(u"state"_s)}, {"duplicate", true},
                                  {"counterSaleId", textOf(*earlier, u"counterSaleId"_s)}}));
    kit::Map event = n.event;
    const QString at = utcIsoNow();
    event.insert(u"receivedAt"_s, at);
    const auto terminal = tx.get(u"posTerminals/"_s + textOf(event, u"terminalKey"_s));
    businessId = terminal ? textOf(*terminal, u"businessId"_s) : QString();
    // The terminal must exist, have a business and be approved. A suspended terminal counts as
    // unassigned, so its approved purchase is filed as unassigned_terminal and not credited.
    const bool assigned = terminal && !businessId.isEmpty() && textOf(*terminal, u"status"_s) == "approved"_L1;
    const QString provider = terminal ? textOf(*terminal, u"provider"_s) : QString();
    // A missing provider is stored as flutterwave. standInSettle later selects events by this
    // field, so it has to be filled on each event.
    event.insert(u"provider"_s, provider.isEmpty() ? u"flutterwave"_s : provider);
    if (assigned) event.insert(u"businessId"_s, businessId);
    const QString type = textOf(event, u"type"_s);
    const qint64 gross = event.value(u"amountKobo"_s).asInt();
    QString state;
    // A matching counter sale takes precedence over all the branches below, whatever the
    // notification's type.
    const auto sale = assigned ? matchedSale(tx, candidates, event, businessId) : std::nullopt;
    if (sale) {
      const SaleReached reached = reachSale(tx, rails, n.key, event, sale->first, sale->second, provider, at);
      // Refusals inside the transaction return before the event is written. The key stays unknown,
      // so the same notification can be sent again and is then judged afresh.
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
          // The limit is tested before crediting, but the amount is taken from the tally only once
          // credit reports success, so a refused credit does not use up the day's allowance.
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
          // A refused credit is still recorded and answered as received. A repeat of the
          // notification then returns this state and does not try the credit again.
          state = u"credit_refused"_s;
          event.insert(u"creditError"_s, c.refusal);
        }
      }
    } else if (type == "PURCHASE"_L1) {
      state = u"not_credited"_s;
    } else if (type == "REVERSAL"_L1 || type == "REFUND"_L1) {
      // A reversal or refund with no matching sale moves no money here; it waits under this state,
      // which the desk's overview counts and flags.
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
  // The usual case needs no transaction. The secret is read again inside it, so one stored in the
  // meantime is kept and not replaced.
  if (!secret.isEmpty()) return secret;
  return runServerTransaction(store, [&](ServerTransaction &tx) {
    kit::Map doc = tx.get(secretPath).value_or(kit::Map{});
    kit::Map values = doc.value(u"values"_s).asMap();
    QString kept = values.value(u"webhookSecret"_s).asString();
    if (kept.isEmpty()) {
      kept = wallet::randomId() + wallet::randomId();
      values.insert(u"webhookSecret"_s, kept);
      // The new secret is merged into the document as read, so its other fields and other values
      // survive the set.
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
  // The secret is created on first use, so receive makes the same check here as for an outside
  // caller.
  hook.headers.append(std::pair<QByteArray, QByteArray>("x-processor-secret", ensureSecret(store).toUtf8()));
  hook.json = notification;
  return receive(store, hook, &rails);
}

namespace pos_money {

QString digits(int n) {
  QString out;
  const QString seed = wallet::randomId();
  // Each digit is a character code modulo 10: 'a' is 97 and gives 7, '3' is 51 and gives 1. If
  // more digits are asked for than the seed has characters, the seed is read again from its start.
  for (int i = 0; i < n; ++i) out += QChar(u'0' + seed.at(i % seed.size()).unicode() % 10);
  return out;
}

QString settlementDateOf(const QString &receivedAt) {
  const auto at = kit::parseIso(receivedAt);
  // West Africa is one hour ahead of UTC, hence the 3600 seconds: a sale received at 23:30 UTC
  // belongs to the next day. A time that cannot be read gives an empty text, which matches no
  // valid date.
  return at ? at->toUTC().addSecs(3600).date().toString(u"yyyy-MM-dd"_s) : QString();
}

Response standInPage(const Request &r, const QString &message, int status, const QString &settlement) {
  // A caller that sent JSON gets the same outcome as JSON, with true in status only for a 200;
  // form posts and plain visits get the page.
  if (r.json.isMap()) return Response::ofJson(kit::Map{{"status", status == 200}, {"message", message}, {"rrns", settlement}}, status);
  // Title and message are passed to one arg call, so a "%1" inside the message is not replaced in
  // turn. The message may repeat what was typed into the form, so it is escaped.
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
  // No code means approved; a code outside the table below is still sent, with "Declined" as its
  // message.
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
  // The webhook's own refusal is shown with its status, so the page reports a bad serial or a
  // reached limit just as the processor would see it.
  if (answer.status != 200) return standInPage(r, body.value(u"message"_s).asString(), answer.status);
  return standInPage(r, u"Sent. RRN %1: %2."_s.arg(rrn, body.value(u"state"_s).asString()), 200);
}

// The day's settlement file: the RRNs of the approved OlivePay purchases of one West Africa day that
// wait to be credited, one per line, as staff paste them on the desk.
Response standInSettle(Store &store, const Request &r) {
  QString date = fieldOf(r, u"date"_s);
  if (date.isEmpty()) date = kit::Clock::now().toUTC().addSecs(3600).date().toString(u"yyyy-MM-dd"_s);
  // The date must be valid in this exact form because the loop below compares it as text with
  // settlementDateOf.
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

}  // namespace pos_money

}  // namespace cloud::local
