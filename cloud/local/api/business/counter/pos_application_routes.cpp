// A business asks for a card terminal. The server checks who asks (the owner or a manager), the plan
// and the details, keeps at most one open request per business, and writes the request; the business
// only reads its requests, and the sales-terminal desk decides them. The counter then registers the
// terminal it finds on the device and sends its heartbeat.

#include <QCryptographicHash>
#include <QRegularExpression>

#include "cloud/local/api/account_support.h"
#include "cloud/local/api/common/business_roster.h"
#include "cloud/local/api/common/pos_terminals.h"
#include "cloud/local/api/routes.h"
#include "cloud/local/api/wallet_ledger.h"
#include "cloud/local/api/wallet_support.h"

using namespace Qt::StringLiterals;

namespace cloud::local {

namespace pos_application_routes {

using wallet::refusal;

// Applies to each of the four free-text answers in apply, which refuses a longer one instead of
// cutting it. The size is counted in UTF-16 units after trimming.
constexpr qsizetype maxFieldLength = 300;
// A year of card sales beyond this is not a shop's figure; it also keeps kobo far inside 64 bits.
constexpr qint64 maxMonthlyVolumeNaira = 100'000'000'000;

// The match is exact and case-sensitive, so "Rent" is refused.
bool isPlan(const QString &plan) {
  return plan == QLatin1String("deposit") || plan == QLatin1String("rent") || plan == QLatin1String("buy");
}

// A request with no status counts as "applied", so it still blocks a second one. Any other status,
// such as "issued", leaves the business free to ask again.
bool isOpenStatus(const kit::Value &status) {
  const QString s = status.isNull() ? u"applied"_s : status.asString();
  return s == QLatin1String("applied") || s == QLatin1String("approved");
}

// Checks that need only the request body run first. The role, profile and open-request checks then
// share one transaction with the two writes, so the decision and the stored result belong
// together.
Response apply(Store &store, const Request &r) {
  const QString businessId = bodyText(r, "businessId").trimmed();
  // The id becomes part of document paths further down, so its form is checked before any path is
  // built from it.
  if (!business::isWellFormedId(businessId)) return refusal(400, u"We could not find that business."_s);
  const QString address = bodyText(r, "address").trimmed();
  const QString holderName = bodyText(r, "holderName").trimmed();
  const QString holderPhone = bodyText(r, "holderPhone").trimmed();
  const QString note = bodyText(r, "note").trimmed();
  // The answers are already trimmed, so one made only of spaces counts as empty. The phone and the
  // note may be left out.
  if (address.isEmpty() || holderName.isEmpty())
    return refusal(400, u"Say where the terminal will sit and who will hold it."_s);
  for (const QString *field : {&address, &holderName, &holderPhone, &note})
    if (field->size() > maxFieldLength) return refusal(400, u"One of the answers is too long."_s);
  const kit::Value planValue = r.json["plan"];
  // A missing plan means "deposit". A value that is present but not a string is refused by its
  // type, not by whatever asString returns for it.
  const QString plan = planValue.isNull() ? u"deposit"_s : planValue.asString();
  if (!planValue.isNull() && !planValue.isString()) return refusal(400, u"Choose deposit, rent or buy."_s);
  if (!isPlan(plan)) return refusal(400, u"Choose deposit, rent or buy."_s);
  const kit::Value volume = r.json["monthlyVolumeNaira"];
  // Stays 0 when the figure is left out. A figure sent as text, such as "5000", is refused because
  // it is neither an integer nor null.
  qint64 volumeNaira = 0;
  if (volume.isInt())
    volumeNaira = volume.asInt();
  else if (!volume.isNull())
    return refusal(400, u"Give the monthly card sales in whole naira."_s);
  // Both ends are allowed. The largest figure, 100,000,000,000 naira, is stored as
  // 10,000,000,000,000 kobo, well below the 64-bit limit of about 9.2 quintillion.
  if (volumeNaira < 0 || volumeNaira > maxMonthlyVolumeNaira)
    return refusal(400, u"Give the monthly card sales in whole naira."_s);

  // One index document per business, keyed by its id, lets the transaction find the latest request
  // by path instead of running a query.
  const QString indexPath = u"posApplicationIndex/"_s + businessId;
  return runServerTransaction(store, [&](ServerTransaction &tx) -> Response {
    if (!business::manages(business::roleIn(tx, businessId, r.uid)))
      return refusal(403, u"Only the owner or a manager can ask for a terminal."_s, u"FORBIDDEN"_s);
    const auto profile = tx.get(u"businessProfiles/"_s + businessId);
    if (!profile) return refusal(404, u"We could not find that business."_s);
    // One open request per business: a second would only wait behind the first.
    if (const auto index = tx.get(indexPath)) {
      const QString openId = index->value(u"openId"_s).asString();
      // The index keeps pointing at a request after it is decided, so the pointer alone does not
      // block; the status of the request it names does. A pointer to a request that no longer
      // exists does not block either.
      if (!openId.isEmpty()) {
        const auto open = tx.get(u"posApplications/"_s + openId);
        if (open && isOpenStatus(open->value(u"status"_s)))
          return refusal(409, u"Your business already has a request waiting. Talvik will answer it first."_s);
      }
    }
    const QString id = wallet::randomId();
    const QString now = utcIsoNow();
    // The business name is copied as it stands now, so a later rename does not reach this request.
    // The empty terminalSerial matters later: issuedTo looks for a request that carries the serial
    // and has the status "issued".
    tx.set(u"posApplications/"_s + id,
           kit::Map{{"businessId", businessId},
                    {"businessName", profile->value(u"businessName"_s).asString().trimmed()},
                    {"status", "applied"},
                    {"plan", plan},
                    {"monthlyVolumeKobo", volumeNaira * 100},
                    {"address", address},
                    {"holderName", holderName},
                    {"holderPhone", holderPhone},
                    {"note", note},
                    {"decisionNote", ""},
                    {"terminalSerial", ""},
                    {"appliedBy", r.uid},
                    {"appliedAt", now}});
    // Replaces the pointer to any earlier, closed request. It must be written together with the
    // request, or the check above would miss that request and let a second one in.
    tx.set(indexPath, kit::Map{{"openId", id}, {"updatedAt", now}});
    return Response::ofJson(kit::Map{{"status", true}, {"data", kit::Map{{"id", id}, {"status", "applied"}}}});
  });
}

// ---- the terminals themselves ----

const QString terminalsPath = u"posTerminals/"_s;
// Longer merchant details are cut to this length, not refused.
constexpr qsizetype maxTerminalField = 120;

// What a terminal app reports as a serial or terminal id: letters, digits and ". _ -", at most 64.
bool isTerminalCode(const QString &code) {
  static const QRegularExpression plain(u"^[A-Za-z0-9._-]{1,64}$"_s);
  return plain.match(code).hasMatch();
}

// The serial Talvik issued to the business, through one of its requests.
bool issuedTo(Store &store, const QString &businessId, const QString &serial) {
  // The query matches business and serial, and the loop checks the status. A request that names
  // the serial but is only "approved" therefore does not count.
  QuerySpec q;
  q.collectionPath = u"posApplications"_s;
  q.filters.push_back(Filter::where(u"businessId"_s, FilterOp::Equal, businessId));
  q.filters.push_back(Filter::where(u"terminalSerial"_s, FilterOp::Equal, serial));
  for (const Document &doc : store.query(q, Caller::serverRights()))
    if (doc.data.value(u"status"_s).asString() == QLatin1String("issued")) return true;
  return false;
}

// Creates or refreshes the terminal's document, keyed by its serial, and keeps posTerminalIds in
// step so that a terminal id leads back to one terminal.
Response registerTerminal(Store &store, const Request &r) {
  const QString businessId = bodyText(r, "businessId").trimmed();
  if (!business::isWellFormedId(businessId)) return refusal(400, u"We could not find that business."_s);
  const QString serial = bodyText(r, "serial").trimmed();
  const QString terminalId = bodyText(r, "terminalId").trimmed();
  if (!isTerminalCode(serial)) return refusal(400, u"This card terminal gave no serial number we can use."_s);
  if (!terminalId.isEmpty() && !isTerminalCode(terminalId))
    return refusal(400, u"This card terminal gave no terminal id we can use."_s);
  // A missing provider is accepted, and the stored document says "flutterwave" in either case.
  const kit::Value providerValue = r.json["provider"];
  if (!providerValue.isNull() && providerValue.asString() != QLatin1String("flutterwave"))
    return refusal(400, u"Only Flutterwave card terminals can be registered."_s);
  const QString merchantId = bodyText(r, "merchantId").trimmed().left(maxTerminalField);
  const QString merchantAddress = bodyText(r, "merchantAddress").trimmed().left(maxTerminalField);
  const QString key = pos_terminals::terminalKey(serial);
  // Used twice below: it lets this business take over a terminal held by another, and it decides
  // between "approved" and "pending".
  const bool issued = issuedTo(store, businessId, serial);
  return runServerTransaction(store, [&](ServerTransaction &tx) -> Response {
    // Any role in the business is enough here, while apply asks for one that manages it.
    if (!business::roleIn(tx, businessId, r.uid))
      return refusal(403, u"Only this business's team can register its card terminal."_s, u"FORBIDDEN"_s);
    const auto earlier = tx.get(terminalsPath + key);
    // A terminal stays with the business that holds it, unless Talvik issued it to this one.
    if (earlier && earlier->value(u"businessId"_s).asString() != businessId && !issued)
      return refusal(409, u"This card terminal is registered to another business."_s);
    const QString now = utcIsoNow();
    // A terminal id belongs to one terminal.
    const QString oldTid = earlier ? earlier->value(u"terminalId"_s).asString() : QString();
    if (!terminalId.isEmpty()) {
      const QString tidPath = u"posTerminalIds/"_s + pos_terminals::terminalIdKey(terminalId);
      const auto holder = tx.get(tidPath);
      // An entry that already names this terminal passes, so registering the same device again is
      // not a conflict.
      if (holder && holder->value(u"terminalKey"_s).asString() != key)
        return refusal(409, u"This terminal id belongs to another card terminal."_s);
      tx.set(tidPath, kit::Map{{"terminalKey", key}, {"terminalId", terminalId}, {"updatedAt", now}});
    }
    // When a terminal changes from id T1 to T2, T2 was claimed above and T1 is released here;
    // otherwise another terminal reporting T1 would be refused. Comparing keys keeps the entry
    // when only letter case differs. Registering without an id also releases the old one.
    if (!oldTid.isEmpty() && pos_terminals::terminalIdKey(oldTid) != pos_terminals::terminalIdKey(terminalId))
      tx.remove(u"posTerminalIds/"_s + pos_terminals::terminalIdKey(oldTid));
    // Worked out afresh on each registration, not carried over from the earlier document.
    const QString status = issued ? u"approved"_s : u"pending"_s;
    kit::Map terminal{{"businessId", businessId}, {"provider", "flutterwave"}, {"serial", serial},
                      {"terminalId", terminalId}, {"merchantId", merchantId}, {"merchantAddress", merchantAddress},
                      {"status", status}, {"registeredBy", r.uid}, {"updatedAt", now}};
    // Registering again within the same business keeps the first registration time and the last
    // heartbeat. A terminal that moves to another business starts with a new time and no
    // heartbeat.
    const bool same = earlier && earlier->value(u"businessId"_s).asString() == businessId;
    terminal.insert(u"registeredAt"_s, same ? earlier->value(u"registeredAt"_s) : kit::Value(now));
    if (same && earlier->contains(u"lastSeenAt"_s)) terminal.insert(u"lastSeenAt"_s, earlier->value(u"lastSeenAt"_s));
    tx.set(terminalsPath + key, terminal);
    return Response::ofJson(kit::Map{{"status", true},
                                      {"terminal", kit::Map{{"id", key}, {"serial", serial}, {"terminalId", terminalId},
                                                            {"status", status}, {"registeredAt", terminal.value(u"registeredAt"_s)}}}});
  });
}

// Accepts a sign of life only for a terminal already registered to the caller's business; it does
// not create one.
Response heartbeat(Store &store, const Request &r) {
  const QString businessId = bodyText(r, "businessId").trimmed();
  const QString serial = bodyText(r, "serial").trimmed();
  if (!business::isWellFormedId(businessId)) return refusal(400, u"We could not find that business."_s);
  if (!isTerminalCode(serial)) return refusal(400, u"This card terminal gave no serial number we can use."_s);
  const QString terminalId = bodyText(r, "terminalId").trimmed();
  QString appVersion = bodyText(r, "appVersion").trimmed().left(40);
  static const QRegularExpression version(u"^[A-Za-z0-9._+-]*$"_s);
  // A malformed version is blanked and the heartbeat still counts.
  if (!version.match(appVersion).hasMatch()) appVersion.clear();
  // A missing or non-boolean value is recorded as false.
  const bool baseAppPresent = r.json["baseAppPresent"].optBool().value_or(false);
  const QString key = pos_terminals::terminalKey(serial);
  return runServerTransaction(store, [&](ServerTransaction &tx) -> Response {
    if (!business::roleIn(tx, businessId, r.uid))
      return refusal(403, u"Only this business's team can use its card terminal."_s, u"FORBIDDEN"_s);
    const auto terminal = tx.get(terminalsPath + key);
    // An unknown terminal and one held by another business get the same answer, so the caller
    // cannot tell which it is.
    if (!terminal || terminal->value(u"businessId"_s).asString() != businessId)
      return refusal(404, u"This card terminal is not registered to this business."_s);
    if (!terminalId.isEmpty() && terminalId != terminal->value(u"terminalId"_s).asString())
      return refusal(409, u"This terminal id does not match the registered terminal."_s);
    const QString now = utcIsoNow();
    // Status is not among these fields, so a heartbeat cannot approve a pending terminal.
    tx.update(terminalsPath + key, kit::Map{{"lastSeenAt", now}, {"lastSeenBy", r.uid}, {"appVersion", appVersion},
                                            {"baseAppPresent", baseAppPresent}});
    return Response::ofJson(kit::Map{{"status", true}, {"lastSeenAt", now}});
  });
}

}  // namespace pos_application_routes

namespace pos_terminals {

// Upper-casing first gives "ab12" and "AB12" the same key. The key is "fw_" plus the first 32 hex
// digits of the hash, 35 characters in all. Stored documents are found by it, so changing the
// recipe would cut them off.
QString terminalKey(const QString &serial) {
  return u"fw_"_s + QString::fromLatin1(QCryptographicHash::hash(serial.toUpper().toUtf8(), QCryptographicHash::Sha256).toHex().left(32));
}

// Same recipe without the prefix; these keys name documents in posTerminalIds.
QString terminalIdKey(const QString &terminalId) {
  return QString::fromLatin1(QCryptographicHash::hash(terminalId.toUpper().toUtf8(), QCryptographicHash::Sha256).toHex().left(32));
}

// A terminal that is unknown, still pending or held by another business gives false.
bool isApprovedFor(Store &store, const QString &businessId, const QString &serial) {
  const auto terminal = readDocument(store, u"posTerminals/"_s + terminalKey(serial));
  return terminal && terminal->value(u"businessId"_s).asString() == businessId &&
         terminal->value(u"status"_s).asString() == QLatin1String("approved");
}

}  // namespace pos_terminals

// The router admits any signed-in caller, so each handler checks the role in the business itself.
// The handlers keep the store pointer, so the store must outlive the router's use of them.
void registerPosApplicationRoutes(Router &router, ApiContext &context) {
  Store *store = context.store;
  router.add("POST", u"/api/pos/apply"_s, Access::SignedIn,
             [store](const Request &r) { return pos_application_routes::apply(*store, r); });
  router.add("POST", u"/api/pos/terminals/register"_s, Access::SignedIn,
             [store](const Request &r) { return pos_application_routes::registerTerminal(*store, r); });
  router.add("POST", u"/api/pos/terminals/heartbeat"_s, Access::SignedIn,
             [store](const Request &r) { return pos_application_routes::heartbeat(*store, r); });
}

}  // namespace cloud::local
