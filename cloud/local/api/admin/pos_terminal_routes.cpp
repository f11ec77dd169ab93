// The card-terminal desk's terminals: the overview with each terminal's week and onboarding, the
// terminal's state changes (each a transition the server checks), stock (one device or a pasted list),
// a terminal's card sales, a message to its shop, and the businesses' requests for a terminal. Every
// decision commits with its audit record. A terminal id (TID) belongs to one terminal: posTerminalIds
// holds which, read and written in the same commit as the terminal.
#include <QCryptographicHash>
#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include "cloud/local/api/account_support.h"
#include "cloud/local/api/common/admin_access.h"
#include "cloud/local/api/admin/pos_overview.h"
#include "cloud/local/api/common/pos_terminals.h"
#include "cloud/local/api/routes.h"
#include "cloud/local/api/wallet_support.h"
#include "cloud/local/store/server_transaction.h"
#include "kit/clock.h"

using namespace Qt::StringLiterals;

namespace cloud::local {

namespace pos_terminal_routes {

using wallet::refusal;

// Serves the card-terminal desk and the hourly health check from the same stored terminals,
// applications and card events. The handlers that write check the request's shape first, then open
// a transaction in which they read the stored state, test the change against it, and write the
// record, any index and the audit entry together. Reads such as overview and applications use
// plain store queries. The health check calls the same overview computation and compares its flags
// with those it stored last time. registerPosTerminalAdminRoutes, at the end, binds the handlers
// to their paths.
const QString terminalsPath = u"posTerminals/"_s;
const QString tidsPath = u"posTerminalIds/"_s;
const QString applicationsPath = u"posApplications/"_s;
constexpr qsizetype maxModel = 80;
constexpr qsizetype maxMessage = 300;
constexpr int maxImportLines = 500;
// A device line holds a serial, a TID and a model; a list longer than its lines could fill is no list.
constexpr qsizetype maxImportLineChars = 200;
// The allowance is one line more than the device limit, which leaves room for a header, and one
// character more per line for its line break: 201 * 501 = 100,701 characters.
constexpr qsizetype maxImportChars = (maxImportLineChars + 1) * (maxImportLines + 1);
// A device costs far less than this; it also keeps kobo far inside 64 bits.
constexpr qint64 maxAmountKobo = 100'000'000'00;
// Number of latest purchases that must all have failed before a terminal is flagged decline_run.
constexpr int declineRun = 5;
// 172,800 seconds without activity before an approved terminal is flagged quiet.
constexpr qint64 quietSecs = 48 * 3600;

bool isTerminalCode(const QString &code) {
  static const QRegularExpression plain(u"^[A-Za-z0-9._-]{1,64}$"_s);
  return plain.match(code).hasMatch();
}

// The slash is not among the accepted characters, so an id appended to a collection path stays a
// single segment.
bool isId(const QString &id) {
  static const QRegularExpression shape(u"^[A-Za-z0-9_-]{1,128}$"_s);
  return shape.match(id).hasMatch();
}

// TIDs are indexed and compared through this key, so two spellings that give the same key count as
// one TID.
QString tidKey(const QString &terminalId) { return pos_terminals::terminalIdKey(terminalId); }

QString defaultModel(const QString &provider) {
  // Anything but flutterwave, an empty provider included, gets the OlivePay model.
  return provider == "flutterwave"_L1 ? u"HorizonPay K11"_s : u"OlivePay i9100"_s;
}

kit::Map ok(kit::Map extra = {}) {
  // Overwrites any "status" already in the map. That is why the handlers return a record's own
  // state as terminalStatus or applicationStatus.
  extra.insert(u"status"_s, true);
  return extra;
}

// A whole amount of kobo from the body: absent is 0; anything but a whole number from 0 up is refused.
std::optional<qint64> amountOf(const Request &r, const char *key) {
  const kit::Value v = r.json[key];
  // A result of 0 means nothing was given, while nullopt means the value was given and is not
  // usable; callers must test the optional before reading it.
  if (v.isNull()) return 0;
  if (!v.isInt() || v.asInt() < 0 || v.asInt() > maxAmountKobo) return std::nullopt;
  return v.asInt();
}

std::optional<QDateTime> timeOf(const kit::Map &m, const QString &key) {
  return kit::parseIsoInstant(m.value(key).asString());
}

// Who holds the terminal with this TID, as the index says, or as a terminal written before the index
// (the counter's own registration) says.
QString tidHolder(ServerTransaction &tx, Store &store, const QString &terminalId) {
  // The index decides when it has an entry, and the query is not run. An empty result means that
  // nobody holds the TID.
  if (const auto index = tx.get(tidsPath + tidKey(terminalId))) return index->value(u"terminalKey"_s).asString();
  QuerySpec q;
  q.collectionPath = u"posTerminals"_s;
  q.filters.push_back(Filter::where(u"terminalId"_s, FilterOp::Equal, terminalId));
  // The first match is enough, so the loop returns at once. The last path segment is the
  // terminal's key, the same value the index stores.
  for (const Document &doc : store.query(q, Caller::serverRights())) return doc.path.section(u'/', -1);
  return {};
}

// Moves the TID index from the terminal's old TID to its new one, inside `tx`.
void claimTid(ServerTransaction &tx, const QString &key, const QString &oldTid, const QString &newTid, const QString &at) {
  // Does not check who holds the new TID: callers must have asked tidHolder first, or another
  // terminal's entry would be overwritten. If both TIDs give the same key, nothing is removed and
  // the set below replaces the entry in place.
  if (!oldTid.isEmpty() && tidKey(oldTid) != tidKey(newTid)) tx.remove(tidsPath + tidKey(oldTid));
  if (!newTid.isEmpty()) tx.set(tidsPath + tidKey(newTid), kit::Map{{"terminalKey", key}, {"terminalId", newTid}, {"updatedAt", at}});
}

QString businessNameOf(ServerTransaction &tx, const QString &businessId) {
  // A business without a profile gives an empty name, the same as a profile whose name is blank;
  // callers that need the business to exist must check that themselves.
  const auto profile = tx.get(u"businessProfiles/"_s + businessId);
  return profile ? profile->value(u"businessName"_s).asString().trimmed() : QString();
}

// ---- the overview ----

struct Week {
  // approved and declined split the purchases by response code, and reversals counts by type, but
  // the last three count by the event's state. One event can therefore add to two counters, such
  // as an approved purchase whose credit was refused.
  qint64 approved = 0, declined = 0, reversals = 0, reversalReview = 0, refused = 0, unassigned = 0;
  // Latest receivedAt of the terminal's events, of whatever type.
  QString lastAt;
  QStringList codes;  // purchases' response codes, oldest first
};

kit::Map overview(Store &store, const QDateTime &now) {
  const QString weekAgo = kit::isoUtc(now.addDays(-7));
  QuerySpec events;
  events.collectionPath = u"posCardEvents"_s;
  events.filters.push_back(Filter::where(u"receivedAt"_s, FilterOp::GreaterOrEqual, weekAgo));
  // The order matters: response codes are appended as the events come, and the decline run is read
  // from the end of that list.
  events.orderBy.push_back({u"receivedAt"_s, false});
  QHash<QString, Week> weeks;
  qint64 eventsWeek = 0, unassignedWeek = 0, refusedWeek = 0;
  for (const Document &doc : store.query(events, Caller::serverRights())) {
    const kit::Map &e = doc.data;
    // The desk's totals are counted before an event is tied to a terminal, so an event without a
    // usable key still shows in the counts though on no row.
    ++eventsWeek;
    const QString state = e.value(u"state"_s).asString();
    if (state == "unassigned_terminal"_L1) ++unassignedWeek;
    if (state == "credit_refused"_L1) ++refusedWeek;
    QString key = e.value(u"terminalKey"_s).asString();
    // An event stored without a terminalKey can still be placed by its serial, with the same
    // function that keys the terminals.
    if (key.isEmpty() && !e.value(u"serial"_s).asString().isEmpty()) key = pos_terminals::terminalKey(e.value(u"serial"_s).asString());
    if (key.isEmpty()) continue;
    Week &w = weeks[key];
    const QString type = e.value(u"type"_s).asString();
    if (type == "PURCHASE"_L1) {
      // Only "00" is an approval; any other code, an empty one included, counts as declined.
      const QString code = e.value(u"code"_s).asString();
      (code == "00"_L1 ? w.approved : w.declined) += 1;
      w.codes << code;
    } else if (type == "REVERSAL"_L1) {
      ++w.reversals;
    }
    // Counted by state and not by type, so a REFUND waiting for review gives reversals 0 and
    // reversalReview 1.
    if (state == "reversal_review"_L1) ++w.reversalReview;
    if (state == "credit_refused"_L1) ++w.refused;
    if (state == "unassigned_terminal"_L1) ++w.unassigned;
    const QString at = e.value(u"receivedAt"_s).asString();
    // The times are compared as text, which works because they are written in one ISO form whose
    // text order is time order. An empty lastAt is smaller than any time.
    if (at > w.lastAt) w.lastAt = at;
  }

  QuerySpec terminalsQuery;
  terminalsQuery.collectionPath = u"posTerminals"_s;
  std::vector<Document> terminals = store.query(terminalsQuery, Caller::serverRights());
  // Latest change first. A terminal without updatedAt sorts last, and equal times keep the order
  // the store gave.
  std::stable_sort(terminals.begin(), terminals.end(), [](const Document &a, const Document &b) {
    return a.data.value(u"updatedAt"_s).asString() > b.data.value(u"updatedAt"_s).asString();
  });
  // Business names already looked up. A missing profile is remembered as an empty name, so a
  // business with several terminals costs at most one read.
  QHash<QString, QString> names;
  qint64 approved = 0, pending = 0, stock = 0, quiet = 0, deployed = 0;
  kit::List rows;
  rows.reserve(terminals.size());
  for (const Document &doc : terminals) {
    const kit::Map &t = doc.data;
    const QString key = doc.path.section(u'/', -1);
    // A terminal without a status is treated as pending, here and in terminalAction, so both agree
    // on which changes it can take.
    const QString status = t.value(u"status"_s).asString().isEmpty() ? u"pending"_s : t.value(u"status"_s).asString();
    // Stock is kept apart: the "terminals" count returned below is deployed, which includes
    // suspended and revoked terminals but no device in stock.
    if (status == "stock"_L1) ++stock;
    else ++deployed;
    if (status == "approved"_L1) ++approved;
    if (status == "pending"_L1) ++pending;
    // value returns an empty Week for a terminal with no events, without adding an entry to the
    // hash.
    const Week w = weeks.value(key);
    const QString businessId = t.value(u"businessId"_s).asString();
    QString businessName = t.value(u"businessName"_s).asString();
    // The name on the terminal wins; the profile is read only when the terminal has a business but
    // no name.
    if (businessName.isEmpty() && !businessId.isEmpty()) {
      if (!names.contains(businessId)) {
        const auto profile = store.get(u"businessProfiles/"_s + businessId, Caller::serverRights());
        names.insert(businessId, profile ? profile->data.value(u"businessName"_s).asString().trimmed() : QString());
      }
      businessName = names.value(businessId);
    }
    QString lastActivity = t.value(u"lastSeenAt"_s).asString();
    // A card event proves the terminal works even if its counter has not reported lately, so the
    // later of the two times counts.
    if (w.lastAt > lastActivity) lastActivity = w.lastAt;

    kit::List flags;
    if (status == "pending"_L1) flags.push_back(kit::Value(u"awaiting_approval"_s));
    if (status == "approved"_L1) {
      // A terminal never seen counts from when it was approved.
      QString since = lastActivity;
      if (since.isEmpty()) since = t.value(u"approvedAt"_s).asString();
      if (since.isEmpty()) since = t.value(u"registeredAt"_s).asString();
      // If none of the times is there or can be read, the terminal counts as quiet. Otherwise the
      // limit must be passed: 49 hours is 176,400 seconds and is flagged, exactly 48 hours is not.
      const auto sinceAt = kit::parseIsoInstant(since);
      if (!sinceAt || sinceAt->secsTo(now) > quietSecs) {
        flags.push_back(kit::Value(u"quiet"_s));
        ++quiet;
      }
    }
    // The next three flags rest on the week's counters and ignore the terminal's status. They
    // clear by themselves when the events behind them are older than seven days.
    if (w.refused > 0) flags.push_back(kit::Value(u"credit_refused"_s));
    if (w.unassigned > 0) flags.push_back(kit::Value(u"unassigned_events"_s));
    if (w.reversalReview > 0) flags.push_back(kit::Value(u"reversal_review"_s));
    // With fewer than five purchases in the week there is no run to judge.
    if (w.codes.size() >= declineRun) {
      bool run = true;
      // Looks at the last five codes and stops at the first approval. For 00, 05, 51, 05, 91, 05
      // it reads positions 1 to 5, finds no 00 and raises the flag; one more approved purchase
      // clears it.
      for (qsizetype i = w.codes.size() - declineRun; i < w.codes.size() && run; ++i) run = w.codes[i] != "00"_L1;
      if (run) flags.push_back(kit::Value(u"decline_run"_s));
    }
    kit::Map health{{"approvedWeek", w.approved}, {"declinedWeek", w.declined}, {"reversalsWeek", w.reversals},
                    {"refusedWeek", w.refused}, {"unassignedWeek", w.unassigned}, {"flags", flags}};
    if (!lastActivity.isEmpty()) health.insert(u"lastActivityAt"_s, lastActivity);
    // Left out when there were no purchases, which also avoids dividing by zero. Adding half the
    // divisor rounds to the nearest percent: 2 approved and 1 declined give (200 + 1) / 3 = 67.
    if (w.approved + w.declined > 0)
      health.insert(u"approvalRate"_s, qint64((w.approved * 100 + (w.approved + w.declined) / 2) / (w.approved + w.declined)));

    const bool hasBusiness = !businessId.isEmpty();
    const bool isApproved = status == "approved"_L1;
    const bool hasTid = !t.value(u"terminalId"_s).asString().isEmpty();
    const bool seen = !t.value(u"lastSeenAt"_s).asString().isEmpty();
    const bool baseApp = t.value(u"baseAppPresent"_s).optBool().value_or(false);
    // The steps are independent facts about the record and need not be completed in this order.
    const kit::List steps{kit::Map{{"label", "Given to a business"}, {"done", hasBusiness}},
                          kit::Map{{"label", "Approved"}, {"done", isApproved}},
                          kit::Map{{"label", "Terminal ID set"}, {"done", hasTid}},
                          kit::Map{{"label", "Counter has seen it"}, {"done", seen}},
                          kit::Map{{"label", "Base app present"}, {"done", baseApp}}};
    // The five booleans add up as 0 or 1 each, so done runs from 0 to 5 and must be extended
    // together with the list above.
    const qint64 done = qint64(hasBusiness) + isApproved + hasTid + seen + baseApp;

    kit::Map row{{"serial", t.value(u"serial"_s).asString()},
                 {"terminalId", t.value(u"terminalId"_s).asString()},
                 {"merchantId", t.value(u"merchantId"_s).asString()},
                 {"merchantAddress", t.value(u"merchantAddress"_s).asString()},
                 {"businessId", businessId},
                 {"businessName", businessName},
                 {"status", status},
                 {"provider", t.value(u"provider"_s).asString()},
                 {"appVersion", t.value(u"appVersion"_s).asString()},
                 {"baseAppPresent", baseApp},
                 {"note", t.value(u"note"_s).asString()},
                 {"health", health},
                 {"onboarding", kit::Map{{"steps", steps}, {"done", done}}},
                 {"plan", t.value(u"plan"_s).asString()},
                 {"depositKobo", t.value(u"depositKobo"_s).isInt() ? t.value(u"depositKobo"_s).asInt() : 0},
                 {"monthlyFeeKobo", t.value(u"monthlyFeeKobo"_s).isInt() ? t.value(u"monthlyFeeKobo"_s).asInt() : 0},
                 {"deviceModel", t.value(u"deviceModel"_s).asString()},
                 {"holderName", t.value(u"holderName"_s).asString()},
                 {"holderPhone", t.value(u"holderPhone"_s).asString()}};
    // This is the counter's own report alone, whereas lastActivityAt in health may come from a
    // card event.
    if (seen) row.insert(u"lastHeartbeatAt"_s, t.value(u"lastSeenAt"_s).asString());
    rows.push_back(kit::Value(row));
  }

  QuerySpec open;
  open.collectionPath = u"posApplications"_s;
  // An application is open until it is declined or issued; an approved one still waits for its
  // device.
  open.filters.push_back(Filter::where(u"status"_s, FilterOp::In, kit::List{kit::Value(u"applied"_s), kit::Value(u"approved"_s)}));
  const qint64 applicationsOpen = store.count(open, Caller::serverRights());

  const kit::Map counts{{"terminals", deployed}, {"approved", approved}, {"pending", pending},
                        {"applicationsOpen", applicationsOpen}, {"stock", stock}, {"eventsWeek", eventsWeek},
                        {"quiet", quiet}, {"unassignedWeek", unassignedWeek}, {"refusedWeek", refusedWeek}};
  return ok({{"counts", counts}, {"terminals", rows}, {"computedAt", kit::isoUtc(now)}});
}

// ---- a terminal's state ----

Response terminalAction(Store &store, const Request &r) {
  const QString serial = r.param(u"serial"_s).trimmed();
  // A serial that could not be stored gets the same answer as one that is unknown, and is not used
  // as a key.
  if (!isTerminalCode(serial)) return refusal(404, u"We could not find that terminal."_s, u"NOT_FOUND"_s);
  const QString action = bodyText(r, "action").trimmed();
  // The branch for "note" below is the final else, so an action added here without a branch of its
  // own would be handled as a note.
  static const QStringList actions{u"approve"_s, u"suspend"_s, u"reinstate"_s, u"revoke"_s,
                                   u"reassign"_s, u"terminal_id"_s, u"note"_s};
  if (!actions.contains(action)) return refusal(400, u"Choose what to do with this terminal."_s, u"INVALID_ACTION"_s);
  const QString askedBusiness = bodyText(r, "businessId").trimmed();
  const QString askedTid = bodyText(r, "terminalId").trimmed();
  // The id becomes part of a businessProfiles path, so its shape is checked before the
  // transaction; whether the business exists is checked inside it.
  if (!askedBusiness.isEmpty() && !isId(askedBusiness)) return refusal(404, u"We could not find that business."_s);
  if (!askedTid.isEmpty() && !isTerminalCode(askedTid))
    return refusal(400, u"A terminal ID has letters and digits only, at most 64."_s, u"INVALID_TID"_s);
  const admin::Note note = admin::noteOf(r, "note");
  if (note.refused) return *note.refused;
  if (action == "reassign"_L1 && askedBusiness.isEmpty())
    return refusal(400, u"Say which business gets this terminal."_s, u"BUSINESS_REQUIRED"_s);
  if (action == "terminal_id"_L1 && askedTid.isEmpty())
    return refusal(400, u"Give the terminal ID from the processor."_s, u"TID_REQUIRED"_s);

  const QString key = pos_terminals::terminalKey(serial);
  return runServerTransaction(store, [&](ServerTransaction &tx) -> Response {
    const auto stored = tx.get(terminalsPath + key);
    // Registering by hand is an approval of a terminal the desk has not met yet.
    if (!stored && action != "approve"_L1) return refusal(404, u"We could not find that terminal."_s, u"NOT_FOUND"_s);
    const kit::Map before = stored.value_or(kit::Map{});
    // For a terminal not stored yet this gives pending, which lets the approve branch treat it
    // like one that is waiting.
    const QString status = before.value(u"status"_s).asString().isEmpty() ? u"pending"_s : before.value(u"status"_s).asString();
    const QString oldTid = before.value(u"terminalId"_s).asString();
    // Starts as the stored business and may be replaced by a branch below. The comparison with the
    // stored value after the branches decides whether it is written.
    QString businessId = before.value(u"businessId"_s).asString();
    const QString now = utcIsoNow();
    // Holds just the fields to change. For a stored terminal they are merged into the record, so
    // what is not listed here stays as it was.
    kit::Map changes{{"updatedAt", now}};
    QString newTid = oldTid;

    auto refuseTransition = [&](const QString &sentence) { return refusal(409, sentence, u"INVALID_TRANSITION"_s); };
    if (action == "approve"_L1) {
      // Every other state can be approved, so a device in stock or a revoked one can go straight
      // to a business.
      if (status == "approved"_L1) return refuseTransition(u"This terminal is already approved."_s);
      if (!askedBusiness.isEmpty()) businessId = askedBusiness;
      // The business may come from the request or from the record; the request wins. A TID is
      // optional here and can be set later with terminal_id.
      if (businessId.isEmpty()) return refusal(400, u"Say which business holds this terminal."_s, u"BUSINESS_REQUIRED"_s);
      if (!askedTid.isEmpty()) newTid = askedTid;
      changes.insert(u"status"_s, u"approved"_s);
      changes.insert(u"approvedAt"_s, now);
      changes.insert(u"approvedBy"_s, r.uid);
    } else if (action == "suspend"_L1) {
      if (status != "approved"_L1) return refuseTransition(u"Only an approved terminal can be suspended."_s);
      changes.insert(u"status"_s, u"suspended"_s);
      changes.insert(u"suspendedAt"_s, now);
      // An empty note leaves the stored one alone when suspending, while the "note" action below
      // writes even an empty text and so clears it.
      if (!note.text.isEmpty()) changes.insert(u"note"_s, note.text);
    } else if (action == "reinstate"_L1) {
      if (status != "suspended"_L1 && status != "revoked"_L1)
        return refuseTransition(u"Only a suspended or revoked terminal can be reinstated."_s);
      // Reinstating takes no business from the request, so the record must already name one.
      if (businessId.isEmpty()) return refusal(400, u"Give this terminal to a business first."_s, u"BUSINESS_REQUIRED"_s);
      changes.insert(u"status"_s, u"approved"_s);
      // Renewing approvedAt also restarts the quiet count for a terminal that has shown no
      // activity yet, since overview falls back to this time.
      changes.insert(u"approvedAt"_s, now);
      changes.insert(u"approvedBy"_s, r.uid);
    } else if (action == "revoke"_L1) {
      // Pending, approved and suspended terminals can be revoked. The business and the TID stay on
      // the record, which is what lets reinstate bring it back.
      if (status == "revoked"_L1 || status == "stock"_L1) return refuseTransition(u"This terminal cannot be revoked."_s);
      changes.insert(u"status"_s, u"revoked"_s);
      changes.insert(u"revokedAt"_s, now);
    } else if (action == "reassign"_L1) {
      // The status is left as it is; only the business changes, and its name with it below.
      if (askedBusiness == businessId) return refuseTransition(u"This terminal is already with that business."_s);
      businessId = askedBusiness;
    } else if (action == "terminal_id"_L1) {
      if (askedTid == oldTid) return refuseTransition(u"This terminal already has that ID."_s);
      newTid = askedTid;
    } else {
      changes.insert(u"note"_s, note.text);
    }

    // A changed business must have a profile, and its name is copied on to the terminal in the
    // same commit. A business that stays the same is not looked up again.
    if (businessId != before.value(u"businessId"_s).asString() || !stored) {
      if (!tx.get(u"businessProfiles/"_s + businessId)) return refusal(404, u"We could not find that business."_s);
      changes.insert(u"businessId"_s, businessId);
      changes.insert(u"businessName"_s, businessNameOf(tx, businessId));
    }
    if (newTid != oldTid) {
      const QString holder = tidHolder(tx, store, newTid);
      // A holder equal to this terminal's own key is fine: the index may already give it this TID.
      if (!holder.isEmpty() && holder != key)
        return refusal(409, u"That terminal ID belongs to another terminal."_s, u"TID_TAKEN"_s);
      changes.insert(u"terminalId"_s, newTid);
      // The index moves in the same transaction as the terminal. Done apart, a failure between the
      // two would leave the TID pointing at the wrong terminal.
      claimTid(tx, key, oldTid, newTid, now);
    }
    // Only approve gets this far without a stored terminal, so changes already holds its status,
    // business and approval. Set creates the record; update on the other branch keeps the fields
    // not named.
    if (!stored) {
      changes.insert(u"serial"_s, serial);
      changes.insert(u"provider"_s, u"flutterwave"_s);
      changes.insert(u"registeredAt"_s, now);
      changes.insert(u"registeredBy"_s, r.uid);
      tx.set(terminalsPath + key, changes);
    } else {
      tx.update(terminalsPath + key, changes);
    }
    // For a terminal registered by this very call, previousStatus says pending, the default from
    // above.
    kit::Map metadata{{"previousStatus", status}};
    if (changes.contains(u"status"_s)) metadata.insert(u"status"_s, changes.value(u"status"_s));
    if (changes.contains(u"businessId"_s)) metadata.insert(u"businessId"_s, businessId);
    if (newTid != oldTid) metadata.insert(u"terminalId"_s, newTid);
    const QString auditId = admin::recordDecision(
        tx, r.uid, {u"pos_terminal_"_s + action, u"posTerminal"_s, serial, note.text, metadata}, now);
    // If the action did not touch the status, the stored one is returned, so the caller always
    // learns the current state.
    return Response::ofJson(ok({{"serial", serial}, {"terminalStatus", changes.contains(u"status"_s) ? changes.value(u"status"_s) : kit::Value(status)}, {"auditId", auditId}}));
  });
}

// ---- stock ----

struct StockLine {
  QString serial, terminalId, model;
};

// outcome is "added", "updated" or "refused"; message is filled only for a refusal.
struct Judged {
  QString serial, outcome, message;
};

// What one line would do to the desk's records, read inside `tx` so the real run judges on what it
// commits over. `seenSerials` and `seenTids` carry the lines above it, so a device listed twice is
// added once.
Judged judge(ServerTransaction &tx, Store &store, const StockLine &line, QSet<QString> &seenSerials, QSet<QString> &seenTids) {
  // Starts as refused, so each early return needs only its message; the outcome changes once the
  // whole line has passed.
  Judged j{line.serial, u"refused"_s, {}};
  if (!isTerminalCode(line.serial)) {
    j.message = u"Not a serial number we can use."_s;
    return j;
  }
  if (!line.terminalId.isEmpty() && !isTerminalCode(line.terminalId)) {
    j.message = u"Not a terminal ID we can use."_s;
    return j;
  }
  if (line.model.size() > maxModel) {
    j.message = u"The model name is too long."_s;
    return j;
  }
  const QString key = pos_terminals::terminalKey(line.serial);
  // Compared by key and not by text, so two spellings with the same key are one device.
  if (seenSerials.contains(key)) {
    j.message = u"Listed twice; the first line counts."_s;
    return j;
  }
  if (!line.terminalId.isEmpty() && seenTids.contains(tidKey(line.terminalId))) {
    j.message = u"This terminal ID is on another line."_s;
    return j;
  }
  const auto stored = tx.get(terminalsPath + key);
  // A device in stock may be listed again to correct it. Any other status, pending included, is
  // left untouched by stock entry.
  if (stored && stored->value(u"status"_s).asString() != "stock"_L1) {
    j.message = u"Already with a business."_s;
    return j;
  }
  if (!line.terminalId.isEmpty()) {
    const QString holder = tidHolder(tx, store, line.terminalId);
    // The line may repeat the TID its own device already has.
    if (!holder.isEmpty() && holder != key) {
      j.message = u"This terminal ID belongs to another terminal."_s;
      return j;
    }
  }
  // Only an accepted line is remembered. If the first line for a serial is refused for its long
  // model name, a later line with the same serial is still judged on its own.
  seenSerials.insert(key);
  if (!line.terminalId.isEmpty()) seenTids.insert(tidKey(line.terminalId));
  j.outcome = stored ? u"updated"_s : u"added"_s;
  return j;
}

// Writes what judge has accepted and makes no checks of its own, so judge must have run on the
// same line in the same transaction. provider, status and model are written on both paths, with
// the default model if the line names none.
void putInStock(ServerTransaction &tx, const QString &uid, const StockLine &line, const QString &provider, qint64 costKobo,
                const QString &now) {
  const QString key = pos_terminals::terminalKey(line.serial);
  const auto stored = tx.get(terminalsPath + key);
  const QString oldTid = stored ? stored->value(u"terminalId"_s).asString() : QString();
  kit::Map fields{{"serial", line.serial}, {"provider", provider}, {"status", "stock"},
                  {"deviceModel", line.model.isEmpty() ? defaultModel(provider) : line.model}, {"updatedAt", now}};
  // A line without a TID leaves the stored TID and its index entry alone.
  if (!line.terminalId.isEmpty()) {
    fields.insert(u"terminalId"_s, line.terminalId);
    claimTid(tx, key, oldTid, line.terminalId, now);
  }
  // Zero stands for no cost given, so it does not wipe a stored cost. The import always passes 0.
  if (costKobo > 0) fields.insert(u"costKobo"_s, costKobo);
  if (!stored) {
    // A new record gets its empty business and its TID, even an empty one, as real fields, so
    // readers find them present.
    fields.insert(u"businessId"_s, u""_s);
    fields.insert(u"terminalId"_s, line.terminalId);
    fields.insert(u"stockedAt"_s, now);
    fields.insert(u"stockedBy"_s, uid);
    fields.insert(u"registeredAt"_s, now);
    tx.set(terminalsPath + key, fields);
  } else {
    tx.update(terminalsPath + key, fields);
  }
}

std::optional<QString> providerOf(const Request &r) {
  const QString provider = bodyText(r, "provider").trimmed();
  // No provider means olive; nullopt is kept for a name that is neither of the two.
  if (provider.isEmpty()) return u"olive"_s;
  if (provider != "olive"_L1 && provider != "flutterwave"_L1) return std::nullopt;
  return provider;
}

Response addStock(Store &store, const Request &r) {
  const auto provider = providerOf(r);
  if (!provider) return refusal(400, u"Choose OlivePay or Flutterwave."_s, u"INVALID_PROVIDER"_s);
  const StockLine line{bodyText(r, "serial").trimmed(), bodyText(r, "terminalId").trimmed(), bodyText(r, "model").trimmed()};
  const auto cost = amountOf(r, "costKobo");
  if (!cost) return refusal(400, u"Give the cost in whole naira."_s, u"INVALID_AMOUNT"_s);
  return runServerTransaction(store, [&](ServerTransaction &tx) -> Response {
    // There are no lines above a single device, so judge starts with empty sets and its two
    // duplicate checks cannot apply.
    QSet<QString> serials, tids;
    const Judged j = judge(tx, store, line, serials, tids);
    // Returned before putInStock, so a refused device leaves neither a record nor an audit entry.
    if (j.outcome == "refused"_L1) return refusal(409, j.message, u"REFUSED"_s);
    const QString now = utcIsoNow();
    putInStock(tx, r.uid, line, *provider, *cost, now);
    const QString auditId = admin::recordDecision(
        tx, r.uid, {u"pos_stock_added"_s, u"posTerminal"_s, line.serial, {}, kit::Map{{"provider", *provider}, {"outcome", j.outcome}}}, now);
    return Response::ofJson(ok({{"serial", line.serial}, {"outcome", j.outcome}, {"auditId", auditId}}));
  });
}

QStringList cellsOf(const QString &line) {
  static const QRegularExpression separators(u"[\\t,;]"_s);
  // Two separators in a row give an empty cell, which keeps the columns in place: "S1,,K11" is
  // serial S1, no TID, model K11.
  QStringList cells = line.split(separators);
  for (QString &c : cells) c = c.trimmed();
  return cells;
}

// The pasted list as lines: cells split at tabs, commas or semicolons; a first line naming its
// columns sets their order (serial, TID, model by default); blank lines are skipped.
QList<StockLine> linesOf(const QString &text, const QString &model) {
  int serialAt = 0, tidAt = 1, modelAt = 2;
  QList<StockLine> out;
  bool first = true;
  for (QString raw : text.split(u'\n')) {
    // Trimming also removes the carriage return left when the text was written with Windows line
    // ends.
    raw = raw.trimmed();
    if (raw.isEmpty()) continue;
    const QStringList cells = cellsOf(raw);
    if (first) {
      first = false;
      int s = -1, t = -1, m = -1;
      for (int i = 0; i < cells.size(); ++i) {
        // Case, spaces and underscores are ignored, so "Serial Number", "serial_number" and
        // "SERIALNUMBER" all name the serial column.
        const QString name = cells[i].toLower().remove(u' ').remove(u'_');
        if (name == "serial"_L1 || name == "serialnumber"_L1 || name == "sn"_L1) s = i;
        else if (name == "tid"_L1 || name == "terminalid"_L1) t = i;
        else if (name == "model"_L1 || name == "devicemodel"_L1) m = i;
      }
      // Only a line that names a serial column is taken as a header; otherwise the first line is a
      // device like the rest. Columns the header does not name become -1. After "TID,Serial", the
      // line "T9,S1" gives serial S1, TID T9 and the model passed in.
      if (s >= 0) {
        serialAt = s;
        tidAt = t;
        modelAt = m;
        continue;
      }
    }
    // An absent column or a row that is too short gives an empty cell and not an error.
    auto cell = [&](int i) { return i >= 0 && i < cells.size() ? cells[i] : QString(); };
    const QString own = cell(modelAt);
    // The line's own model wins over the one given for the whole list. A line without a serial is
    // still passed on, so judge refuses it and the desk sees it in the results.
    out << StockLine{cell(serialAt), cell(tidAt), own.isEmpty() ? model : own};
  }
  return out;
}

Response importStock(Store &store, const Request &r) {
  const auto provider = providerOf(r);
  if (!provider) return refusal(400, u"Choose OlivePay or Flutterwave."_s, u"INVALID_PROVIDER"_s);
  const kit::Value dryRunValue = r.json["dryRun"];
  // The flag must be sent as a real boolean. With a default, a request that forgot it could write
  // the stock when only a check was meant.
  if (!dryRunValue.isBool()) return refusal(400, u"Say whether this is a check or the import."_s, u"INVALID_ARGUMENT"_s);
  const bool dryRun = dryRunValue.asBool();
  const QString model = bodyText(r, "model").trimmed();
  if (model.size() > maxModel) return refusal(400, u"The model name is too long."_s);
  const QString text = bodyText(r, "text");
  const QStringList rawLines = text.split(u'\n');
  // Checked before the total size, so one overlong line is reported by its number and not as too
  // many devices. The number counts blank lines and the header, so it matches the pasted text.
  for (qsizetype i = 0; i < rawLines.size(); ++i)
    if (rawLines[i].trimmed().size() > maxImportLineChars)
      return refusal(400, u"Line %1 is longer than a device line can be (%2 characters)."_s.arg(i + 1).arg(maxImportLineChars),
                     u"LINE_TOO_LONG"_s);
  // Bounds the text before linesOf splits it into cells; the exact count of devices follows below.
  if (text.size() > maxImportChars)
    return refusal(400, u"Paste at most %1 devices at a time."_s.arg(maxImportLines), u"TOO_MANY_LINES"_s);
  const QList<StockLine> lines = linesOf(text, model);
  if (lines.isEmpty()) return refusal(400, u"Paste at least one device."_s, u"EMPTY_LIST"_s);
  // Counted after the header and blank lines are gone, so 500 devices with a header line still
  // fit.
  if (lines.size() > maxImportLines)
    return refusal(400, u"Paste at most %1 devices at a time."_s.arg(maxImportLines), u"TOO_MANY_LINES"_s);

  // The check and the import share this body, so the check reports what the import would do to the
  // same records. They differ only in the writes, which dryRun holds back.
  auto run = [&](ServerTransaction &tx) -> kit::Map {
    QSet<QString> serials, tids;
    kit::List results;
    qint64 added = 0, updated = 0, refused = 0;
    // Taken once, so the devices of one import and its audit entry carry the same time.
    const QString now = utcIsoNow();
    for (const StockLine &line : lines) {
      const Judged j = judge(tx, store, line, serials, tids);
      if (j.outcome == "refused"_L1) ++refused;
      else if (j.outcome == "added"_L1) ++added;
      else ++updated;
      // A refused line is skipped and reported while the others go in; it does not stop the
      // import.
      if (!dryRun && j.outcome != "refused"_L1) putInStock(tx, r.uid, line, *provider, 0, now);
      results.push_back(kit::Value(kit::Map{{"serial", j.serial}, {"outcome", j.outcome}, {"message", j.message}}));
    }
    const kit::Map summary{{"added", added}, {"updated", updated}, {"refused", refused}};
    kit::Map reply = ok({{"dryRun", dryRun}, {"summary", summary}, {"results", results}});
    // One audit entry covers the whole list, and none is written when every line was refused, as
    // then nothing changed.
    if (!dryRun && added + updated > 0)
      reply.insert(u"auditId"_s, admin::recordDecision(tx, r.uid,
                                                         {u"pos_stock_imported"_s, u"posTerminal"_s, u""_s, {},
                                                          kit::Map{{"provider", *provider}, {"added", added},
                                                                   {"updated", updated}, {"refused", refused}}},
                                                         now));
    return reply;
  };
  if (dryRun) {
    ServerTransaction preview(store);  // read, never committed
    return Response::ofJson(run(preview));
  }
  // The lines that pass are committed together with the audit entry, so an import that fails to
  // commit leaves no part of the list behind.
  return Response::ofJson(runServerTransaction(store, run));
}

// ---- a terminal's sales and its shop ----

Response terminalSales(Store &store, const Request &r) {
  const QString serial = r.param(u"serial"_s).trimmed();
  if (!isTerminalCode(serial)) return refusal(404, u"We could not find that terminal."_s, u"NOT_FOUND"_s);
  const auto terminal = readDocument(store, terminalsPath + pos_terminals::terminalKey(serial));
  if (!terminal) return refusal(404, u"We could not find that terminal."_s, u"NOT_FOUND"_s);
  QuerySpec q;
  q.collectionPath = u"counterSales"_s;
  // Uses the serial as the terminal stores it, not as it was typed in the path, since the filter
  // compares exact text.
  q.filters.push_back(Filter::where(u"card.terminalId"_s, FilterOp::Equal, terminal->value(u"serial"_s).asString()));
  q.orderBy.push_back({u"createdAt"_s, true});
  // The limit applies after the ordering, so a busy terminal shows its latest 100 sales.
  q.limit = 100;
  kit::List sales;
  for (const Document &doc : store.query(q, Caller::serverRights())) {
    const kit::Map &s = doc.data;
    // A sale without a card result still gets a row, with empty statusCode and message.
    const kit::Map result = s.value(u"cardResult"_s).isMap() ? s.value(u"cardResult"_s).asMap() : kit::Map{};
    sales.push_back(kit::Value(kit::Map{{"id", doc.path.section(u'/', -1)},
                                 {"amountKobo", s.value(u"amountKobo"_s).isInt() ? s.value(u"amountKobo"_s).asInt() : 0},
                                 {"status", s.value(u"status"_s).asString()},
                                 {"cardResult", kit::Map{{"statusCode", result.value(u"statusCode"_s).asString()},
                                                         {"message", result.value(u"message"_s).asString()}}},
                                 {"cardEventKey", s.value(u"cardEventKey"_s).asString()},
                                 {"actorName", s.value(u"actorName"_s).asString()},
                                 {"createdAt", s.value(u"createdAt"_s).asString()}}));
  }
  return Response::ofJson(ok({{"sales", sales}}));
}

Response messageShop(Store &store, const Request &r) {
  const QString serial = r.param(u"serial"_s).trimmed();
  if (!isTerminalCode(serial)) return refusal(404, u"We could not find that terminal."_s, u"NOT_FOUND"_s);
  const QString text = bodyText(r, "text").trimmed();
  if (text.isEmpty()) return refusal(400, u"Write what to tell the owner."_s, u"TEXT_REQUIRED"_s);
  // Refused and not cut, so the owner never gets half a message.
  if (text.size() > maxMessage) return refusal(400, u"Keep the message to %1 characters."_s.arg(maxMessage), u"TEXT_TOO_LONG"_s);
  const QString key = pos_terminals::terminalKey(serial);
  return runServerTransaction(store, [&](ServerTransaction &tx) -> Response {
    const auto terminal = tx.get(terminalsPath + key);
    if (!terminal) return refusal(404, u"We could not find that terminal."_s, u"NOT_FOUND"_s);
    // Read inside the transaction, so the message goes to the business that holds the terminal at
    // that moment, even if it was just reassigned.
    const QString businessId = terminal->value(u"businessId"_s).asString();
    if (businessId.isEmpty()) return refusal(409, u"This terminal is not with a business."_s, u"NO_BUSINESS"_s);
    const QString now = utcIsoNow();
    // The business's id is its owner's user id.
    tx.set(u"notifications/pos_"_s + wallet::randomId(),
           kit::Map{{"from", "talvik"}, {"to", businessId}, {"title", "Your card terminal"}, {"body", text},
                    {"type", "pos"}, {"action", "pos_terminal"}, {"businessId", businessId}, {"createdAt", now},
                    {"sent", false}});
    // The message text is kept as the audit entry's note, and both are written in one transaction:
    // no message goes out unrecorded.
    const QString auditId = admin::recordDecision(
        tx, r.uid, {u"pos_terminal_message"_s, u"posTerminal"_s, serial, text, kit::Map{{"businessId", businessId}}}, now);
    return Response::ofJson(ok({{"auditId", auditId}}));
  });
}

// ---- the businesses' requests ----

Response applications(Store &store, const Request &r) {
  const QString status = r.queryValue(u"status"_s).trimmed();
  QuerySpec q;
  q.collectionPath = u"posApplications"_s;
  // No status in the query means applications of every status.
  if (!status.isEmpty()) q.filters.push_back(Filter::where(u"status"_s, FilterOp::Equal, status));
  // Sorted here rather than by the query, which would leave out a request without a time.
  std::vector<Document> docs = store.query(q, Caller::serverRights());
  // Newest first; a request without appliedAt compares as empty text and goes to the end.
  std::stable_sort(docs.begin(), docs.end(), [](const Document &a, const Document &b) {
    return a.data.value(u"appliedAt"_s).asString() > b.data.value(u"appliedAt"_s).asString();
  });
  // Cut after sorting, so the requests dropped beyond 500 are the oldest and those without a time.
  if (docs.size() > 500) docs.resize(500);
  kit::List list;
  for (const Document &doc : docs) {
    kit::Map item = doc.data;
    // item is a copy, so taking out appliedBy changes the answer and not the stored application.
    item.remove(u"appliedBy"_s);
    item.insert(u"id"_s, doc.path.section(u'/', -1));
    list.push_back(kit::Value(item));
  }
  return Response::ofJson(ok({{"applications", list}}));
}

Response applicationAction(Store &store, const Request &r) {
  const QString id = r.param(u"id"_s);
  if (!isId(id)) return refusal(404, u"We could not find that application."_s, u"NOT_FOUND"_s);
  const QString action = bodyText(r, "action").trimmed();
  if (action != "approve"_L1 && action != "decline"_L1 && action != "issue"_L1)
    return refusal(400, u"Choose approve, decline or issue."_s, u"INVALID_ACTION"_s);
  // Only decline gives noteOf this sentence, because its note is stored as the decisionNote that
  // the business reads.
  const admin::Note note = admin::noteOf(r, "note", action == "decline"_L1 ? u"Say why, in a line the business will read."_s : QString());
  if (note.refused) return *note.refused;
  const QString serial = bodyText(r, "serial").trimmed();
  const QString model = bodyText(r, "model").trimmed();
  // Both amounts are read for any action but tested only for issue. The issue branch below
  // dereferences them and relies on that test.
  const auto deposit = amountOf(r, "depositKobo");
  const auto fee = amountOf(r, "monthlyFeeKobo");
  if (action == "issue"_L1) {
    if (!isTerminalCode(serial)) return refusal(400, u"Give the serial number of the device."_s, u"SERIAL_REQUIRED"_s);
    if (model.size() > maxModel) return refusal(400, u"The model name is too long."_s);
    if (!deposit || !fee) return refusal(400, u"Give the deposit and the monthly fee in whole naira."_s, u"INVALID_AMOUNT"_s);
  }
  const QString path = applicationsPath + id;
  return runServerTransaction(store, [&](ServerTransaction &tx) -> Response {
    const auto application = tx.get(path);
    if (!application) return refusal(404, u"We could not find that application."_s, u"NOT_FOUND"_s);
    // An application without a status counts as new, so it can be approved or declined.
    const QString status = application->value(u"status"_s).asString().isEmpty() ? u"applied"_s
                                                                                   : application->value(u"status"_s).asString();
    const QString businessId = application->value(u"businessId"_s).asString();
    const QString now = utcIsoNow();
    kit::Map changes{{"decidedBy", r.uid}, {"decidedAt", now}, {"updatedAt", now}};
    kit::Map metadata{{"businessId", businessId}, {"previousStatus", status}};
    auto closeIndex = [&] {
      const QString indexPath = u"posApplicationIndex/"_s + businessId;
      const auto index = tx.get(indexPath);
      // The index is cleared only while it still points at this application; if the business has a
      // newer one open, that entry must stay.
      if (index && index->value(u"openId"_s).asString() == id) tx.update(indexPath, kit::Map{{"openId", ""}, {"updatedAt", now}});
    };
    if (action == "approve"_L1) {
      if (status != "applied"_L1) return refusal(409, u"Only a new application can be approved."_s, u"INVALID_TRANSITION"_s);
      changes.insert(u"status"_s, u"approved"_s);
    } else if (action == "decline"_L1) {
      // An approved application can still be declined, as long as no device has been issued for
      // it.
      if (status != "applied"_L1 && status != "approved"_L1)
        return refusal(409, u"This application is already decided."_s, u"INVALID_TRANSITION"_s);
      changes.insert(u"status"_s, u"declined"_s);
      changes.insert(u"decisionNote"_s, note.text);
      closeIndex();
    } else {
      if (status != "approved"_L1) return refusal(409, u"Approve the application before issuing a device."_s, u"INVALID_TRANSITION"_s);
      const QString key = pos_terminals::terminalKey(serial);
      const auto terminal = tx.get(terminalsPath + key);
      const QString holder = terminal ? terminal->value(u"businessId"_s).asString() : QString();
      const bool inStock = terminal && terminal->value(u"status"_s).asString() == "stock"_L1;
      // An unknown serial or a device in stock can be issued. One that is neither must already be
      // with this business and still pending, as when its counter registered it before the desk
      // acted.
      if (terminal && !inStock && holder != businessId)
        return refusal(409, u"This device is with another business."_s, u"NOT_IN_STOCK"_s);
      if (terminal && !inStock && terminal->value(u"status"_s).asString() != "pending"_L1)
        return refusal(409, u"This device is not in stock."_s, u"NOT_IN_STOCK"_s);
      // The model from the request comes first, then the one on the terminal, then the provider's
      // default. An unregistered device is taken as flutterwave, so its default is the HorizonPay
      // K11.
      const QString deviceModel = !model.isEmpty() ? model
                                  : terminal && !terminal->value(u"deviceModel"_s).asString().isEmpty()
                                      ? terminal->value(u"deviceModel"_s).asString()
                                      : defaultModel(terminal ? terminal->value(u"provider"_s).asString() : u"flutterwave"_s);
      const QString plan = application->value(u"plan"_s).asString().isEmpty() ? u"deposit"_s : application->value(u"plan"_s).asString();
      // Issuing also approves the terminal, so it needs no separate approve. The TID is not among
      // these fields: a stored one survives the update, and an unregistered device starts with an
      // empty one.
      kit::Map device{{"serial", terminal ? terminal->value(u"serial"_s).asString() : serial},
                      {"businessId", businessId},
                      {"businessName", application->value(u"businessName"_s).asString()},
                      {"status", "approved"},
                      {"plan", plan},
                      {"depositKobo", *deposit},
                      {"monthlyFeeKobo", *fee},
                      {"deviceModel", deviceModel},
                      {"holderName", application->value(u"holderName"_s).asString()},
                      {"holderPhone", application->value(u"holderPhone"_s).asString()},
                      {"applicationId", id},
                      {"issuedAt", now},
                      {"approvedAt", now},
                      {"approvedBy", r.uid},
                      {"updatedAt", now}};
      // The applicant's address only fills a gap; an address already on the terminal is kept.
      if (!terminal || terminal->value(u"merchantAddress"_s).asString().isEmpty())
        device.insert(u"merchantAddress"_s, application->value(u"address"_s).asString());
      // Mirrors hand registration in terminalAction: set for a new record with its registration
      // fields, update for a stored one.
      if (!terminal) {
        device.insert(u"provider"_s, u"flutterwave"_s);
        device.insert(u"terminalId"_s, u""_s);
        device.insert(u"registeredAt"_s, now);
        device.insert(u"registeredBy"_s, r.uid);
        tx.set(terminalsPath + key, device);
      } else {
        tx.update(terminalsPath + key, device);
      }
      changes.insert(u"status"_s, u"issued"_s);
      // Takes the serial from the device map, so the application stores the terminal's own
      // spelling and not the one typed.
      changes.insert(u"terminalSerial"_s, device.value(u"serial"_s));
      changes.insert(u"deviceModel"_s, deviceModel);
      changes.insert(u"depositKobo"_s, *deposit);
      changes.insert(u"monthlyFeeKobo"_s, *fee);
      metadata.insert(u"serial"_s, device.value(u"serial"_s));
      closeIndex();
    }
    // Decline has already stored its note. For approve and issue, an empty note leaves an earlier
    // decisionNote in place.
    if (!note.text.isEmpty() && action != "decline"_L1) changes.insert(u"decisionNote"_s, note.text);
    // The application, the issued device, the index and the audit entry are written through the
    // same transaction, so an application cannot be marked issued without its terminal.
    tx.update(path, changes);
    const QString auditId = admin::recordDecision(tx, r.uid, {u"pos_application_"_s + action, u"posApplication"_s, id, note.text, metadata}, now);
    return Response::ofJson(ok({{"id", id}, {"applicationStatus", changes.value(u"status"_s)}, {"auditId", auditId}}));
  });
}

}  // namespace pos_terminal_routes

namespace pos_overview {

kit::Map compute(Store &store, const QDateTime &now) { return pos_terminal_routes::overview(store, now); }

int runHealthCheck(Store &store, const QDateTime &now) {
  // Uses the same computation as the desk's page, so an administrator told of a flag finds that
  // flag there.
  const kit::Map o = compute(store, now);
  // What each terminal was last flagged for: a flag is told once, until it clears and comes back.
  QuerySpec raisedQuery;
  raisedQuery.collectionPath = u"posHealthAlerts"_s;
  QHash<QString, kit::Map> raised;
  // Keyed by document id, which is the terminal's key and the flag joined by an underscore, the
  // same id built in the loop below.
  for (const Document &doc : store.query(raisedQuery, Caller::serverRights())) raised.insert(doc.path.section(u'/', -1), doc.data);
  std::vector<Write> writes;
  QStringList news;
  QSet<QString> stillFlagged;
  const QString at = kit::isoUtc(now);
  for (const kit::Value &row : o.value(u"terminals"_s).asList()) {
    const kit::Map t = row.asMap();
    const QString serial = t.value(u"serial"_s).asString();
    for (const kit::Value &flag : t.value(u"health"_s).asMap().value(u"flags"_s).asList()) {
      if (flag.asString() == "awaiting_approval"_L1) continue;  // the desk's own queue, not an alarm
      // One alert per terminal and flag: a terminal that is already known as quiet and now also
      // has a decline run is told of again, for the new flag only.
      const QString id = pos_terminals::terminalKey(serial) + u'_' + flag.asString();
      // Recorded before the check for a known alert. Otherwise a flag that persists would look
      // cleared and its alert would be deleted below.
      stillFlagged.insert(id);
      if (raised.contains(id)) continue;
      writes.push_back(Write::set(u"posHealthAlerts/"_s + id, kit::Map{{"serial", serial}, {"flag", flag.asString()}, {"raisedAt", at}}));
      news << serial + u" ("_s + QString(flag.asString()).replace(u'_', u' ') + u')';
    }
  }
  // Deleting the alert of a cleared flag is what lets the same flag be told again if it returns.
  for (auto it = raised.cbegin(); it != raised.cend(); ++it)
    if (!stillFlagged.contains(it.key())) writes.push_back(Write::remove(u"posHealthAlerts/"_s + it.key()));
  if (!news.isEmpty()) {
    QuerySpec admins;
    admins.collectionPath = u"users"_s;
    admins.filters.push_back(Filter::where(u"isAdmin"_s, FilterOp::Equal, true));
    // The count covers all the news, but at most ten are named to keep the message short.
    const QString body = news.size() == 1 ? u"A card terminal needs a look: "_s + news.first() + u'.'
                                          : u"%1 card terminals need a look: %2."_s.arg(news.size()).arg(news.mid(0, 10).join(u", "_s));
    for (const Document &admin : store.query(admins, Caller::serverRights()))
      writes.push_back(Write::set(u"notifications/pos_health_"_s + wallet::randomId(),
                                  kit::Map{{"from", "talvik"}, {"to", admin.path.section(u'/', -1)}, {"title", "POS desk"},
                                           {"body", body}, {"type", "pos"}, {"action", "admin_pos"}, {"createdAt", at}, {"sent", false}}));
  }
  // Alerts and notifications go to the store in one commit, so a flag is remembered along with the
  // messages about it. With nothing new and nothing cleared, nothing is written.
  if (!writes.empty()) store.commit(writes, Caller::serverRights());
  return int(news.size());
}

}  // namespace pos_overview

void registerPosTerminalAdminRoutes(Router &router, ApiContext &context) {
  using namespace pos_terminal_routes;
  // The handlers capture this pointer and not the context, so the store must live as long as the
  // router.
  Store *store = context.store;
  // The overview is computed afresh on each request, at the current time.
  router.add("GET", u"/api/admin/pos/overview"_s, Access::PosDesk,
             [store](const Request &) { return Response::ofJson(overview(*store, kit::Clock::nowUtc())); });
  // The names in braces must match those the handlers pass to r.param, here "serial" and further
  // down "id".
  router.add("POST", u"/api/admin/pos/terminals/{serial}"_s, Access::PosDesk,
             [store](const Request &r) { return terminalAction(*store, r); });
  router.add("GET", u"/api/admin/pos/terminals/{serial}/sales"_s, Access::PosDesk,
             [store](const Request &r) { return terminalSales(*store, r); });
  router.add("POST", u"/api/admin/pos/terminals/{serial}/message"_s, Access::PosDesk,
             [store](const Request &r) { return messageShop(*store, r); });
  router.add("POST", u"/api/admin/pos/stock"_s, Access::PosDesk, [store](const Request &r) { return addStock(*store, r); });
  router.add("POST", u"/api/admin/pos/stock/import"_s, Access::PosDesk,
             [store](const Request &r) { return importStock(*store, r); });
  router.add("GET", u"/api/admin/pos/applications"_s, Access::PosDesk,
             [store](const Request &r) { return applications(*store, r); });
  router.add("POST", u"/api/admin/pos/applications/{id}"_s, Access::PosDesk,
             [store](const Request &r) { return applicationAction(*store, r); });
}

}  // namespace cloud::local
