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

#include <QRegularExpression>
#include <QSet>

#include "cloud/local/accounts/accounts.h"
#include "cloud/local/api/account_support.h"
#include "cloud/local/api/admin/pos_money_internal.h"
#include "cloud/local/api/common/admin_access.h"
#include "cloud/local/api/common/pos_money.h"
#include "cloud/local/api/common/pos_terminals.h"
#include "cloud/local/api/routes.h"
#include "cloud/local/api/wallet_support.h"
#include "cloud/local/store/server_transaction.h"
#include "cloud/local/store/store.h"

using namespace Qt::StringLiterals;

namespace cloud::local {

namespace pos_money {

using wallet::refusal;

// ---- staff: the processor's notifications ----

kit::Map eventView(const Document &d) {
  kit::Map v;
  for (const char *k : {"key", "type", "code", "responseMessage", "serial", "terminalId", "rrn", "stan", "cardScheme", "pan",
                        "state", "businessId", "fundingReference", "counterSaleId", "receivedAt"})
    v.insert(QString::fromLatin1(k), textOf(d.data, QString::fromLatin1(k)));
  // The document id replaces whatever the loop copied from the stored "key" field, because
  // retryEvent and attachEvent find the event by its document id.
  v.insert(u"key"_s, d.id());
  v.insert(u"amountKobo"_s, d.data.value(u"amountKobo"_s).asInt());
  return v;
}

// Shared by the list and the export. An empty state or serial means no filter on that field, and a
// limit of nullopt returns every match.
std::vector<Document> events(Store &store, const QString &state, const QString &serial, std::optional<qint64> limit) {
  QuerySpec q;
  q.collectionPath = u"posCardEvents"_s;
  if (!state.isEmpty()) q.filters.push_back(Filter::where(u"state"_s, FilterOp::Equal, state));
  if (!serial.isEmpty()) q.filters.push_back(Filter::where(u"serial"_s, FilterOp::Equal, serial));
  q.orderBy.push_back({u"receivedAt"_s, true});
  q.limit = limit;
  return queryOf(store, q);
}

// The answer is capped at listLimit events, whatever the filters match; the CSV export has no such
// cap.
Response listEvents(Store &store, const Request &r) {
  kit::List out;
  for (const Document &d : events(store, r.queryValue(u"state"_s).trimmed(), r.queryValue(u"serial"_s).trimmed(), listLimit))
    out.push_back(eventView(d));
  return Response::ofJson(ok({{"events", out}}));
}

// A cell of an exported sheet: quoted, and a text a spreadsheet would run as a formula starts with "'".
QString cell(QString text) {
  // The apostrophe goes in before the quoting test, and an apostrophe is itself a reason to quote.
  // So =1+1 leaves as "'=1+1" with the double quotes around it.
  if (!text.isEmpty() && QStringLiteral("=+-@\t\r").contains(text.front())) text.prepend(u'\'');
  if (text.contains(u',') || text.contains(u'"') || text.contains(u'\n') || text.contains(u'\''))
    return u'"' + text.replace(u'"', u"\"\""_s) + u'"';
  return text;
}

// The remainder is padded to two digits, without which 12305 kobo would read 123.5 instead of
// 123.05. Working in integers avoids floating-point rounding.
QString nairaCell(qint64 kobo) {
  return QString::number(kobo / 100) + u'.' + QString::number(kobo % 100).rightJustified(2, u'0');
}

QByteArray eventsCsvBytes(Store &store, const QString &state) {
  QByteArray out = "receivedAt,key,type,code,responseMessage,amountKobo,amountNaira,serial,terminalId,rrn,stan,cardScheme,pan,"
                   "state,businessId,fundingReference,counterSaleId\n";
  const std::vector<Document> all = events(store, state, {}, std::nullopt);
  // Room for about 200 bytes per event is set aside up front to spare repeated growth; longer rows
  // still fit, since the array grows as needed.
  out.reserve(qsizetype(all.size()) * 200);
  for (const Document &d : all) {
    const qint64 kobo = d.data.value(u"amountKobo"_s).asInt();
    QStringList row;
    // Seventeen cells match the header: seven written one by one and ten from the loop below.
    row.reserve(17);
    // Amounts are written as plain numbers without cell(), so a spreadsheet can add them up; the
    // texts go through cell().
    row << cell(textOf(d.data, u"receivedAt"_s)) << cell(d.id()) << cell(textOf(d.data, u"type"_s)) << cell(textOf(d.data, u"code"_s))
        << cell(textOf(d.data, u"responseMessage"_s)) << QString::number(kobo) << nairaCell(kobo);
    // These names must stay in the order of the last ten header columns, as nothing else ties a
    // value to its heading.
    for (const char *k : {"serial", "terminalId", "rrn", "stan", "cardScheme", "pan", "state", "businessId", "fundingReference",
                          "counterSaleId"})
      row << cell(textOf(d.data, QString::fromLatin1(k)));
    out += row.join(u',').toUtf8();
    out += '\n';
  }
  return out;
}

// Only the state filter applies to the export; a serial in the query is not read here.
Response eventsCsv(Store &store, const Request &r) {
  Response reply = Response::ofBytes(eventsCsvBytes(store, r.queryValue(u"state"_s).trimmed()), "text/csv; charset=utf-8");
  reply.headers.append(std::pair<QByteArray, QByteArray>("content-disposition", "attachment; filename=\"talvik-pos-events.csv\""));
  return reply;
}

// Tries again to credit an event whose earlier credit was refused, using the business already
// stored on the event. The credit, the new state and the audit entry are made in one transaction.
Response retryEvent(Store &store, const Request &r) {
  const QString key = r.param(u"key"_s);
  // The key becomes part of a document path, so an empty one or one with path characters is
  // answered as unknown before any read.
  if (carriesPathCharacters(key) || key.isEmpty()) return refusal(404, u"There is no such notification."_s);
  return runServerTransaction(store, [&](ServerTransaction &tx) -> Response {
    const auto event = tx.get(eventsPath + key);
    if (!event) return refusal(404, u"There is no such notification."_s);
    // The state is read inside the transaction that credits, so the decision rests on the event as
    // it stands then, not on the list the staff member was looking at.
    if (textOf(*event, u"state"_s) != "credit_refused"_L1) return refusal(409, u"Only a refused credit can be retried."_s);
    const QString businessId = textOf(*event, u"businessId"_s);
    const QString at = utcIsoNow();
    // The target may turn out to be a counter sale rather than the event alone; its saleId then
    // decides whether the sale is updated further down.
    const CreditTarget target = creditTargetOf(tx, key, *event, businessId, r.uid);
    const Credited c = credit(tx, target, at);
    if (c.already) return refusal(409, u"This payment was credited already."_s);
    // A renewed refusal returns before the event is updated here, so its state stays
    // credit_refused and it can be retried later.
    if (!c.done) return refusal(409, c.refusal);
    // When the payment belongs to a counter sale, the sale gets the same fee and net amount as the
    // credit, so the two records agree.
    if (!target.saleId.isEmpty())
      tx.update(salesPath + target.saleId, kit::Map{{"merchantFeeKobo", c.feeKobo}, {"netKobo", c.netKobo}});
    // creditedFields supplies the part shared with attaching and settling; each caller adds its
    // own field naming the staff member who acted.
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

// Credits a held payment to a business chosen by staff. It differs from retryEvent in that the
// business comes from the request, since the event's terminal had none.
Response attachEvent(Store &store, const Request &r) {
  const QString key = r.param(u"key"_s);
  const QString businessId = bodyText(r, "businessId").trimmed();
  if (carriesPathCharacters(key) || key.isEmpty()) return refusal(404, u"There is no such notification."_s);
  if (businessId.isEmpty() || carriesPathCharacters(businessId)) return refusal(400, u"Give the business ID (the owner's user id)."_s);
  return runServerTransaction(store, [&](ServerTransaction &tx) -> Response {
    const auto event = tx.get(eventsPath + key);
    if (!event) return refusal(404, u"There is no such notification."_s);
    // Both conditions matter: the state shows that the payment was held for want of a business,
    // and approvedPurchase keeps a declined or other event from being turned into money.
    if (textOf(*event, u"state"_s) != "unassigned_terminal"_L1 || !approvedPurchase(*event))
      return refusal(409, u"Only an approved payment from an unassigned terminal can be attached."_s);
    const QString at = utcIsoNow();
    // The target is built straight from the event and the business given in the request, without
    // the search for a counter sale that a target may bring in retryEvent.
    const Credited c = credit(tx, targetOfEvent(key, *event, businessId, r.uid), at);
    if (c.already) return refusal(409, u"This payment was credited already."_s);
    if (!c.done) return refusal(409, c.refusal);
    // The state becomes "attached" rather than "credited", which keeps the manual assignment
    // visible; oliveSettle treats both as already credited.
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
  // The amount is payableKobo when that is above zero and amountKobo otherwise. A sale with
  // payableKobo 9500 and amountKobo 10000 shows 9500; with payableKobo 0 it shows 10000.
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

// Lists the card sales whose outcome is still unknown. A sale leaves this list when its status
// changes from uncertain, which is what resolveCheck is for.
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

// Records what staff found at the processor. "paid" credits the business and marks the sale paid,
// while "not_charged" cancels the sale without moving money; both keep the note and who decided.
Response resolveCheck(Store &store, const Request &r) {
  const QString id = r.param(u"id"_s);
  const QString action = bodyText(r, "action");
  if (id.isEmpty() || carriesPathCharacters(id)) return refusal(404, u"There is no such check."_s);
  // The action is held to two exact words here, so further down anything other than "paid" can be
  // taken as "not_charged".
  if (action != "paid"_L1 && action != "not_charged"_L1) return refusal(400, u"Say whether OlivePay shows it paid or not charged."_s);
  const admin::Note note = admin::noteOf(r, "note", u"Say what OlivePay's record showed."_s);
  // A refused note ends the request before the transaction opens, so no sale is decided without
  // it.
  if (note.refused) return *note.refused;
  return runServerTransaction(store, [&](ServerTransaction &tx) -> Response {
    const auto sale = tx.get(salesPath + id);
    // A sale paid by other means is answered as if it did not exist, because this desk handles
    // card sales only.
    if (!sale || textOf(*sale, u"paymentMethod"_s) != "card"_L1) return refusal(404, u"There is no such check."_s);
    // This keeps a second answer from overriding the first: a sale cancelled as not charged, for
    // example, is no longer uncertain and gets a 409.
    if (textOf(*sale, u"status"_s) != "uncertain"_L1) return refusal(409, u"This sale was checked already."_s);
    const QString at = utcIsoNow();
    const QString businessId = textOf(*sale, u"businessId"_s);
    const kit::Map card = sale->value(u"card"_s).asMap();
    const kit::Map resolution{{"action", action}, {"note", note.text}, {"by", r.uid}, {"at", at}};
    kit::Map reply = ok({{"action", action}});
    if (action == "paid"_L1) {
      // The provider on the terminal's record is used when the terminal is found; otherwise the
      // one stored with the sale's card stands in.
      const auto terminal = tx.get(u"posTerminals/"_s + pos_terminals::terminalKey(textOf(card, u"terminalId"_s)));
      const QString provider = terminal ? textOf(*terminal, u"provider"_s) : textOf(card, u"provider"_s);
      // The credit comes first because markSalePaid needs its result. If it is refused, the
      // function returns before the sale is marked, and the sale stays on the list of checks.
      const Credited c = credit(tx, targetOfSale(id, *sale, provider, {}, r.uid), at);
      if (c.already) return refusal(409, u"This sale was credited already."_s);
      if (!c.done) return refusal(409, c.refusal);
      // Besides the payment itself, the resolution is stored and the card result is overwritten
      // with an approved one, so the sale no longer shows its uncertain answer.
      markSalePaid(tx, id, *sale, c,
                   kit::Map{{"checkResolution", resolution},
                            {"cardResult", kit::Map{{"statusCode", "00"}, {"status", "approved"}, {"message", "Approved (checked)"}}}},
                   at);
      reply.insert(u"reference"_s, c.reference);
      reply.insert(u"feeKobo"_s, c.feeKobo);
      reply.insert(u"netKobo"_s, c.netKobo);
    } else {
      // No credit is attempted on this branch; the sale is closed with the time and the
      // resolution, and the reply carries only the action.
      tx.update(salesPath + id, kit::Map{{"status", "cancelled"}, {"closedAt", at}, {"checkResolution", resolution},
                                         {"cardResult", kit::Map{{"status", "not_charged"}, {"message", "No charge at the processor"}}}});
    }
    // Both outcomes reach this entry, under different names, with the staff member's note as the
    // reason.
    admin::recordDecision(tx, r.uid,
                          {action == "paid"_L1 ? u"pos_check_paid"_s : u"pos_check_not_charged"_s, u"counterSale"_s, id, note.text,
                           kit::Map{{"businessId", businessId}, {"rrn", textOf(card, u"rrn"_s)}, {"amountKobo", sale->value(u"amountKobo"_s)}}},
                          at);
    return Response::ofJson(reply);
  });
}

// Takes a pasted list of RRNs, finds the approved events they name and credits those still waiting
// for settlement. Each RRN is answered as settled, already credited, unmatched or refused, so one
// bad entry does not stop the rest.
Response oliveSettle(Store &store, const Request &r) {
  // A body that is not a JSON object gives an empty value, which fails the string test below and
  // gets the same 400 as a missing list.
  const kit::Value rrnsValue = r.json.isMap() ? r.json.asMap().value(u"rrns"_s) : kit::Value();
  if (!rrnsValue.isString()) return refusal(400, u"Paste the RRNs of the settlement."_s);
  // Nothing of a paste is answered back until it has the size of a list of RRNs.
  if (rrnsValue.asString().size() > maxSettlementLines * (maxRrnChars + 2))
    return refusal(400, u"Apply at most 500 RRNs at a time."_s);
  QStringList rrns;
  QSet<QString> seen;
  // White space, commas and semicolons all separate, in runs of any length. Repeats are dropped
  // and the first order kept: "111, 222;;111" becomes 111 and 222.
  for (const QString &part : rrnsValue.asString().split(QRegularExpression(u"[\\s,;]+"_s), Qt::SkipEmptyParts))
    if (!seen.contains(part)) {
      seen.insert(part);
      rrns << part;
    }
  if (rrns.isEmpty()) return refusal(400, u"Paste the RRNs of the settlement."_s);
  // One overlong entry refuses the whole paste, and the message names the limit rather than
  // repeating the entry.
  for (const QString &rrn : rrns)
    if (rrn.size() > maxRrnChars) return refusal(400, u"An RRN is at most %1 characters."_s.arg(maxRrnChars));
  // The count is taken after repeats are dropped, so an RRN pasted twice uses one place of the
  // limit.
  if (rrns.size() > maxSettlementLines) return refusal(400, u"Apply at most 500 RRNs at a time."_s);
  const admin::Note note = admin::noteOf(r, "note");
  if (note.refused) return *note.refused;
  // The candidates are found outside the commit; each is read again inside it.
  QHash<QString, QStringList> keysOf;
  // One RRN can name several events, so each keeps a list of document ids.
  for (const QString &rrn : rrns) {
    // An entry that is not a well-formed code is not searched for; with no candidates it ends up
    // among the unmatched.
    if (!isCode(rrn, maxRrnChars)) continue;
    QuerySpec q;
    q.collectionPath = u"posCardEvents"_s;
    q.filters.push_back(Filter::where(u"rrn"_s, FilterOp::Equal, rrn));
    // Only approved purchases are kept, so an RRN known solely from a declined attempt is reported
    // as unmatched.
    for (const Document &d : queryOf(store, q))
      if (approvedPurchase(d.data)) keysOf[rrn] << d.id();
  }
  // The whole list is handled in one transaction with one timestamp, which the credits, the events
  // and the audit entry share.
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
      // Results are added per event, so an RRN with two events can appear twice, even in different
      // lists.
      for (const QString &key : keys) {
        const auto event = tx.get(eventsPath + key);
        // An event that has gone since the search is passed over and appears in none of the lists.
        if (!event) continue;
        const QString state = textOf(*event, u"state"_s);
        // The target is needed before any decision, because its creditKey shows whether the
        // payment has been credited by another route.
        const CreditTarget target = creditTargetOf(tx, key, *event, textOf(*event, u"businessId"_s), r.uid);
        // The state alone does not settle it: a document already stored under the target's credit
        // key counts too. The test stands before the next one so that a credited event is reported
        // as already done, not as refused.
        if (state == "credited"_L1 || state == "attached"_L1 || tx.get(creditsPath + target.creditKey)) {
          already.push_back(rrn);
          continue;
        }
        // Only an event of this provider still in the state "received" may be credited here. A
        // payment from an unassigned terminal gets its own message, since attaching it is the way
        // forward; a refused credit belongs to retryEvent.
        if (textOf(*event, u"provider"_s) != "olive"_L1 || state != "received"_L1) {
          refused.push_back(kit::Map{{"rrn", rrn}, {"message", state == "unassigned_terminal"_L1
                                                                   ? u"The terminal belongs to no business; attach it first."_s
                                                                   : u"Not an OlivePay sale waiting for settlement."_s}});
          continue;
        }
        const QString businessId = textOf(*event, u"businessId"_s);
        const Credited c = credit(tx, target, at);
        // A refusal is noted against its RRN and the loop goes on, so the other payments of the
        // settlement are still credited.
        if (!c.done) {
          refused.push_back(kit::Map{{"rrn", rrn}, {"message", c.refusal}});
          continue;
        }
        if (!target.saleId.isEmpty())
          tx.update(salesPath + target.saleId, kit::Map{{"merchantFeeKobo", c.feeKobo}, {"netKobo", c.netKobo}});
        kit::Map fields = creditedFields(c, businessId, u"credited"_s, at);
        fields.insert(u"settledBy"_s, r.uid);
        tx.update(eventsPath + key, fields);
        // The audit sum adds the full amounts of the events, before the fee: a payment of 10000
        // kobo with a fee of 150 adds 10000.
        creditedKobo += event->value(u"amountKobo"_s).asInt();
        settled.push_back(rrn);
      }
    }
    // One audit entry covers the whole paste, identified by its timestamp, and none is written
    // when nothing was credited. Its settled count is of events, so it can exceed the number of
    // RRNs.
    if (!settled.empty())
      admin::recordDecision(tx, r.uid,
                            {u"pos_olive_settled"_s, u"posSettlement"_s, at, note.text,
                             kit::Map{{"settled", qint64(settled.size())}, {"creditedKobo", creditedKobo},
                                      {"unmatched", qint64(unmatched.size())}, {"refused", qint64(refused.size())}}},
                            at);
    return Response::ofJson(ok({{"settled", settled}, {"already", already}, {"unmatched", unmatched}, {"refused", refused}}));
  });
}

// ---- full administrators: who runs the desk ----

QString nameOfUser(const kit::Map &user) {
  // displayName is preferred and name fills in when it is blank after trimming. The result can
  // still be empty, so grantOperator has its own fallback.
  QString name = textOf(user, u"displayName"_s).trimmed();
  if (name.isEmpty()) name = textOf(user, u"name"_s).trimmed();
  return name;
}

// A flag that is missing or not a boolean is shown as false, the same reading grantOperator and
// removeOperator use for their checks.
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

// The flag is the name of a boolean field on the user, which lets one function serve both
// operators and administrators.
kit::List peopleWhere(Store &store, const QString &flag) {
  QuerySpec q;
  q.collectionPath = u"users"_s;
  q.filters.push_back(Filter::where(flag, FilterOp::Equal, true));
  std::vector<Document> found = queryOf(store, q);
  // People are sorted here by the name that will be shown, ignoring case; a store ordering on one
  // field could not follow the fallback in nameOfUser.
  std::sort(found.begin(), found.end(), [](const Document &a, const Document &b) {
    return nameOfUser(a.data).toLower() < nameOfUser(b.data).toLower();
  });
  kit::List out;
  for (const Document &d : found) out.push_back(personView(d.id(), d.data));
  return out;
}

// The two lists are queried separately, so a user with both flags set appears in both.
Response listOperators(Store &store) {
  return Response::ofJson(ok({{"operators", peopleWhere(store, u"posOperator"_s)}, {"admins", peopleWhere(store, u"isAdmin"_s)}}));
}

// The account an e-mail, a phone number, an @username or a user id names; empty when none.
QString accountOf(Store &store, Accounts *accounts, const QString &identifier) {
  // Returns the id of one user whose field equals the value exactly, or an empty string when there
  // is none.
  const auto first = [&](const QString &field, const QString &value) -> QString {
    QuerySpec q;
    q.collectionPath = u"users"_s;
    q.filters.push_back(Filter::where(field, FilterOp::Equal, value));
    q.limit = 1;
    const auto found = queryOf(store, q);
    return found.empty() ? QString() : found.front().id();
  };
  // This test must come before the one for e-mail addresses: "@ada" contains an @ as well and
  // would otherwise be looked up as an address.
  if (identifier.startsWith(u'@')) {
    const QString name = identifier.mid(1).trimmed().toLower();
    if (name.isEmpty() || carriesPathCharacters(name)) return {};
    // The usernames collection is keyed by the name in lower case, so "@Ada" and "@ada" reach the
    // same document, whose uid field names the account.
    return textOf(readDocument(store, u"usernames/"_s + name).value_or(kit::Map{}), u"uid"_s);
  }
  if (identifier.contains(u'@')) {
    // The account service is asked first when there is one. Without it, or when it knows no such
    // address, the email field of the user documents decides.
    if (accounts)
      if (const auto account = accounts->findByEmail(identifier)) return account->uid;
    return first(u"email"_s, identifier);
  }
  // Accepts an optional plus sign and then 7 to 20 digits, spaces, brackets or hyphens, so "+234
  // 800 000 0000" is tried as a phone number.
  static const QRegularExpression phone(u"^\\+?[0-9 ()-]{7,20}$"_s);
  if (phone.match(identifier).hasMatch()) {
    const QString normal = normalisePhone(identifier);
    QString uid = normal.isEmpty() ? QString() : first(u"phoneNumber"_s, normal);
    // The number is tried again exactly as typed, for users whose stored number is not in the
    // normalised form.
    if (uid.isEmpty()) uid = first(u"phoneNumber"_s, identifier);
    // Without a match the search goes on, because a user id made of digits also fits the phone
    // pattern.
    if (!uid.isEmpty()) return uid;
  }
  // The last resort is to read the text as a user id, which is accepted only if that user document
  // exists.
  if (!carriesPathCharacters(identifier) && readDocument(store, u"users/"_s + identifier)) return identifier;
  return {};
}

// Works in two steps for the page: a dry run shows whose account the identifier names, and the
// real request then needs a reason and sets the flag.
Response grantOperator(Store &store, Accounts *accounts, const Request &r) {
  const QString identifier = bodyText(r, "identifier").trimmed();
  if (identifier.isEmpty()) return refusal(400, u"Enter the email, phone number or @username they signed up with."_s);
  const QString uid = accountOf(store, accounts, identifier);
  if (uid.isEmpty()) return refusal(404, u"No Talvik account matches that."_s);
  // The dry run returns before the reason is asked for and before any write, so staff can confirm
  // the person first.
  if (r.json.isMap() && r.json.asMap().value(u"dryRun"_s).optBool().value_or(false)) {
    const kit::Map user = readDocument(store, u"users/"_s + uid).value_or(kit::Map{});
    return Response::ofJson(ok({{"account", personView(uid, user)}}));
  }
  const admin::Note reason = admin::noteOf(r, "reason", u"Say why, in a few words. It goes on the audit log."_s);
  if (reason.refused) return *reason.refused;
  // Fewer than three characters is not taken as a reason, even if noteOf let the text through.
  if (reason.text.size() < 3) return refusal(400, u"Say why, in a few words. It goes on the audit log."_s);
  return runServerTransaction(store, [&](ServerTransaction &tx) -> Response {
    // The user is read again inside the transaction, because the lookup by identifier ran outside
    // it and the flags may have changed since.
    const auto user = tx.get(u"users/"_s + uid);
    if (!user) return refusal(404, u"No Talvik account matches that."_s);
    // An administrator is refused before the operator flag is looked at, so someone with both
    // flags gets the message about being an admin.
    if (user->value(u"isAdmin"_s).optBool().value_or(false))
      return refusal(409, u"This person is a full admin. The POS desk is already open to them."_s);
    if (user->value(u"posOperator"_s).optBool().value_or(false)) return refusal(409, u"This person can already run the POS desk."_s);
    const QString at = utcIsoNow();
    // The granter's name is stored as text at this moment, so the list of operators shows it
    // without another read and does not follow a later change of name.
    QString by = nameOfUser(tx.get(u"users/"_s + r.uid).value_or(kit::Map{}));
    if (by.isEmpty()) by = u"Talvik staff"_s;
    tx.set(u"users/"_s + uid, kit::Map{{"posOperator", true}, {"posOperatorGrantedAt", at}, {"posOperatorGrantedByName", by},
                                       {"posOperatorReason", reason.text}},
           true);
    admin::recordDecision(tx, r.uid, {u"pos_operator_granted"_s, u"user"_s, uid, reason.text, kit::Map{{"displayName", nameOfUser(*user)}}}, at);
    return Response::ofJson(ok({{"uid", uid}}));
  });
}

// Takes the user id from the path, as the list of operators gives it, rather than an identifier to
// search for.
Response removeOperator(Store &store, const Request &r) {
  const QString uid = r.param(u"uid"_s);
  if (uid.isEmpty() || carriesPathCharacters(uid)) return refusal(404, u"No Talvik account matches that."_s);
  const admin::Note reason = admin::noteOf(r, "reason", u"Say why, for the audit log."_s);
  if (reason.refused) return *reason.refused;
  return runServerTransaction(store, [&](ServerTransaction &tx) -> Response {
    const auto user = tx.get(u"users/"_s + uid);
    if (!user) return refusal(404, u"No Talvik account matches that."_s);
    // Removing someone who is not an operator is a conflict, so a repeated request writes neither
    // the user nor a second audit entry.
    if (!user->value(u"posOperator"_s).optBool().value_or(false)) return refusal(409, u"This person does not run the POS desk."_s);
    const QString at = utcIsoNow();
    // The details of the grant are emptied together with the flag, so personView does not go on
    // showing who granted a right that has ended. The reason for removal is kept in the audit
    // entry alone.
    tx.set(u"users/"_s + uid, kit::Map{{"posOperator", false}, {"posOperatorGrantedAt", kit::Value()},
                                       {"posOperatorGrantedByName", kit::Value()}, {"posOperatorReason", kit::Value()},
                                       {"posOperatorRemovedAt", at}},
           true);
    admin::recordDecision(tx, r.uid, {u"pos_operator_removed"_s, u"user"_s, uid, reason.text, kit::Map{{"displayName", nameOfUser(*user)}}}, at);
    return Response::ofJson(ok({{"uid", uid}}));
  });
}

}  // namespace pos_money

// Binds the handlers of this namespace to their paths and to the access each one needs. The
// handlers keep bare pointers to the store and the accounts, which must therefore outlive the
// router.
void registerPosMoneyRoutes(Router &router, ApiContext &context) {
  using namespace pos_money;
  Store *store = context.store;
  Accounts *accounts = context.accounts;
  router.add("POST", u"/api/pos/processor/notifications"_s, Access::Public, [store](const Request &r) { return receive(*store, r); });

  // The three operator routes ask for Staff access, while the desk's daily work below asks for
  // PosDesk, so running the desk is kept apart from deciding who runs it.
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
    // The handler holds the address of context.testRails, not a copy, so the context itself has to
    // live as long as the router.
    router.add("POST", u"/rails/pos/send"_s, Access::Public, [store, rails = &context.testRails](const Request &r) { return standInSend(*store, *rails, r); });
    router.add("POST", u"/rails/pos/settle"_s, Access::Public, [store](const Request &r) { return standInSettle(*store, r); });
  }
}

}  // namespace cloud::local
