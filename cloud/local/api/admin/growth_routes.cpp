// How the platform grows, counted from the cloud's own records: the anonymous sign-up funnel (one record
// per installation and step, summed per West Africa day), the newest chat messages as an operational
// pulse, the assistant's business side, and the web-analytics overview of the cloud's own public pages.

#include <QCryptographicHash>
#include <QDateTime>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cmath>

#include "cloud/local/api/account_support.h"
#include "cloud/local/api/routes.h"
#include "cloud/local/api/common/web_visits.h"
#include "cloud/local/store/server_transaction.h"
#include "cloud/local/store/store.h"
#include "cloud/wallet_status.h"
#include "kit/clock.h"

using namespace Qt::StringLiterals;

namespace cloud::local {

namespace growth_routes {

// Held in 64 bits, as are the figures built on it: 366 days in milliseconds is over 31 billion,
// far past a 32-bit int.
constexpr qint64 hourMs = 60LL * 60 * 1000;
constexpr qint64 dayMs = 24 * hourMs;
constexpr qint64 watOffsetMs = hourMs;  // West Africa Time, UTC+1 all year
// Most documents one newest() read takes; reaching it marks the kesu figures as truncated.
constexpr qint64 scanLimit = 5000;
// Counts message documents fetched, before those outside "chats/" are dropped, so the reported
// sample can be smaller.
constexpr int chatSample = 150;

// An installation reports a dozen steps and a few failures; an address may front many installations.
constexpr qint64 installEventsPerHour = 30;
constexpr qint64 addressEventsPerHour = 300;

// The closed list of step names. A step becomes part of a document path and a key in the day's
// counts, so names outside the list are refused rather than stored. The set is built once, on the
// first call.
const QSet<QString> &funnelSteps() {
  static const QSet<QString> steps{"opened",     "intro_seen", "intro_done",          "intro_skipped",
                                   "form_signin", "form_signup", "try_google",         "try_apple",
                                   "try_password_signup", "try_password_signin", "failed", "signed_up",
                                   "signed_in"};
  return steps;
}

// "yyyy-MM-dd" of the West Africa day `daysBack` days before the one holding `nowMs`.
QString watDate(qint64 nowMs, int daysBack = 0) {
  // Moving the instant one hour forward and reading it as UTC gives the local date without a time
  // zone lookup. 23:30 UTC on 1 March becomes 00:30 on 2 March, so the event belongs to 2 March.
  return QDateTime::fromMSecsSinceEpoch(nowMs + watOffsetMs - qint64(daysBack) * dayMs, Qt::UTC).date().toString(Qt::ISODate);
}

qint64 whole(const kit::Value &v) {
  if (v.isInt()) return v.toInt();
  if (v.isDouble() && std::isfinite(v.toDouble())) return qint64(v.toDouble());
  return 0;
}

// A missing key or a value of another type gives an empty map, so the first event of a day can add
// to a group that does not exist yet.
kit::Map mapOf(const kit::Map &m, const QString &key) {
  const kit::Value &v = m.value(key);
  return v.isMap() ? v.toMap() : kit::Map{};
}

// Works on its own copy, so the caller has to insert the result back. A key not yet present starts
// at 1.
kit::Map bumped(kit::Map counts, const QString &key) {
  counts.insert(key, whole(counts.value(key)) + 1);
  return counts;
}

// A fixed hourly window per key: how many events the key sent in this hour so far.
struct Window {
  QString path;
  // Stays 0 when the stored count belongs to another hour.
  qint64 used = 0;
};

// The window is the number of whole hours since the epoch: 7,300,000 ms falls in window 2. A
// record from window 1 is then read as unused, so old windows need no clearing. This only reads;
// spend() does the writing.
Window windowOf(ServerTransaction &tx, const QString &path, qint64 nowMs) {
  const kit::Map held = tx.get(path).value_or(kit::Map{});
  const bool current = whole(held.value(u"window"_s)) == nowMs / hourMs;
  return {path, current ? whole(held.value(u"count"_s)) : 0};
}

// Replaces the whole record, which also starts a new hour's count at 1. It needs the same nowMs
// that windowOf() was given, or the count could be filed under a different hour than the one it
// was read for.
void spend(ServerTransaction &tx, const Window &w, qint64 nowMs) {
  tx.set(w.path, kit::Map{{"window", nowMs / hourMs}, {"count", w.used + 1}});
}

// Checks the shape of the event, then in one transaction checks both hourly windows, spends them,
// files the event once and adds it to the day's totals. A malformed event gets 400 and one over a
// limit gets 429.
Response funnelEvent(Store &store, const Request &r) {
  const QString installId = bodyText(r, "installId");
  const QString step = bodyText(r, "step");
  const QString code = bodyText(r, "code");
  // The id goes straight into document paths, and this pattern admits no slash that would split it
  // into further segments. The code pattern below follows the same rule but also accepts an empty
  // code.
  static const QRegularExpression idShape(u"^[A-Za-z0-9_-]{6,64}$"_s);
  static const QRegularExpression codeShape(u"^[A-Za-z0-9_.-]{0,64}$"_s);
  static const QRegularExpression platformShape(u"^[a-z0-9_-]{1,20}$"_s);
  if (!idShape.match(installId).hasMatch() || !funnelSteps().contains(step) || !codeShape.match(code).hasMatch())
    return Response::error(400, u"Not a funnel event."_s);
  // An odd platform does not cost the event: "Android " is tidied to "android", while "Windows 11"
  // fails on its space and is counted as "unknown".
  QString platform = bodyText(r, "platform").trimmed().toLower();
  if (!platformShape.match(platform).hasMatch()) platform = u"unknown"_s;
  const bool fromAd = r.json.isMap() && r.json.asMap().value(u"fromAd"_s) == kit::Value(true);
  // With a code, the step and code together identify the record, so one installation can report
  // several different failures. Step "failed" with code "timeout" gives "failed_timeout".
  const QString key = code.isEmpty() ? step : step + u'_' + code;
  // The address is kept only as a hash, and only for the window's count.
  const QString address = QString::fromLatin1(
      QCryptographicHash::hash((r.peer.isEmpty() ? u"unknown"_s : r.peer).toUtf8(), QCryptographicHash::Sha256).toHex().left(32));
  // One clock reading serves both windows and the day, so an event near midnight or the turn of an
  // hour is filed consistently.
  const qint64 now = kit::Clock::nowUtc().toMSecsSinceEpoch();
  const QString day = watDate(now);

  return runServerTransaction(store, [&](ServerTransaction &tx) -> Response {
    // A refused event spends neither window.
    const Window install = windowOf(tx, u"funnelLimits/install_"_s + installId, now);
    // Requests that arrive without a peer address share the one window of the hashed word
    // "unknown".
    const Window sender = windowOf(tx, u"funnelLimits/address_"_s + address, now);
    // Both windows are tested before either is spent. An installation's 30th event finds 29 used
    // and passes; the 31st finds 30 and is refused.
    if (install.used >= installEventsPerHour || sender.used >= addressEventsPerHour)
      return Response::ofJson(kit::Map{{"status", false}, {"message", u"Too many funnel events. Try again later."_s}}, 429);
    // Spending comes before the duplicate check below, so repeated reports use up the allowance
    // too, even though they add nothing to the funnel.
    spend(tx, install, now);
    spend(tx, sender, now);
    // One record per installation and step: a repeated report counts once.
    const QString eventPath = u"funnelEvents/%1_%2"_s.arg(installId, key);
    // A repeat is answered as a success, so a client that resends after a lost reply sees no
    // error.
    if (tx.get(eventPath)) return Response::ofJson(kit::Map{{"status", true}});
    tx.set(eventPath, kit::Map{{"installId", installId},
                               {"step", step},
                               {"code", code},
                               {"platform", platform},
                               {"build", r.json.isMap() ? whole(r.json.asMap().value(u"build"_s)) : 0},
                               {"fromAd", fromAd},
                               {"date", day},
                               {"receivedAt", utcIsoNow()}});
    // The totals are read and written in the same transaction as the event record, which keeps the
    // two in step: a count is added only along with a new record.
    const QString dayPath = u"funnelDaily/"_s + day;
    kit::Map counts = tx.get(dayPath).value_or(kit::Map{});
    // funnel() selects the days by this field, so a day document without it would not be found.
    counts.insert(u"date"_s, day);
    // Openings have counters of their own at the top level and do not appear under "steps". A
    // first opening from an ad on android gives opened 1, adOpened 1 and platformsOpened {android:
    // 1}.
    if (step == "opened"_L1) {
      counts.insert(u"opened"_s, whole(counts.value(u"opened"_s)) + 1);
      if (fromAd) counts.insert(u"adOpened"_s, whole(counts.value(u"adOpened"_s)) + 1);
      counts.insert(u"platformsOpened"_s, bumped(mapOf(counts, u"platformsOpened"_s), platform));
    } else {
      counts.insert(u"steps"_s, bumped(mapOf(counts, u"steps"_s), step));
      if (fromAd) counts.insert(u"ad"_s, bumped(mapOf(counts, u"ad"_s), step));
      // A failure without a code is counted under "steps" alone, so the errors can add up to less
      // than the failed step.
      if (step == "failed"_L1 && !code.isEmpty()) counts.insert(u"errors"_s, bumped(mapOf(counts, u"errors"_s), code));
    }
    tx.set(dayPath, counts);
    return Response::ofJson(kit::Map{{"status", true}});
  });
}

// The period asked for: 1 to 366 days.
std::optional<int> periodOf(const Request &r) {
  bool ok = false;
  const int days = r.queryValue(u"days"_s).toInt(&ok);
  // Out-of-range periods are refused, not clamped. A missing value or text such as "7d" fails the
  // conversion and ends here too.
  if (!ok || days < 1 || days > 366) return std::nullopt;
  return days;
}

Response badPeriod() {
  return Response::ofJson(kit::Map{{"status", false}, {"message", u"Choose a period of 1 to 366 days."_s}}, 400);
}

// Adds one day's group to the running sum key by key. A key seen for the first time starts from 0,
// and keys the day lacks keep their sum.
void addInto(kit::Map &sum, const kit::Map &day) {
  for (const auto &e : day) sum.insert(e.key, whole(sum.value(e.key)) + whole(e.value));
}

Response funnel(Store &store, const Request &r) {
  const auto days = periodOf(r);
  if (!days) return badPeriod();
  // Today is one of the days asked for, hence the minus one: 7 days means today and the six before
  // it.
  const QString from = watDate(kit::Clock::nowUtc().toMSecsSinceEpoch(), *days - 1);
  QuerySpec spec;
  spec.collectionPath = u"funnelDaily"_s;
  // Dates written as yyyy-MM-dd sort as text in calendar order, so a plain lower bound is enough.
  // A day without events has no document and simply adds nothing.
  spec.filters.push_back(Filter::where(u"date"_s, FilterOp::GreaterOrEqual, from));
  qint64 opened = 0, adOpened = 0;
  kit::Map steps, ad, errors, platforms;
  for (const Document &d : store.query(spec, Caller::serverRights())) {
    opened += whole(d.data.value(u"opened"_s));
    adOpened += whole(d.data.value(u"adOpened"_s));
    addInto(steps, mapOf(d.data, u"steps"_s));
    addInto(ad, mapOf(d.data, u"ad"_s));
    addInto(errors, mapOf(d.data, u"errors"_s));
    addInto(platforms, mapOf(d.data, u"platformsOpened"_s));
  }
  const kit::Map out{{"days", *days}, {"from", from},     {"opened", opened}, {"adOpened", adOpened},
                     {"steps", steps}, {"ad", ad},        {"errors", errors}, {"platformsOpened", platforms}};
  return Response::ofJson(kit::Map{{"status", true}, {"funnel", out}});
}

// Text made of spaces alone counts as absent.
bool hasText(const kit::Map &m, const QString &key) {
  const kit::Value &v = m.value(key);
  return v.isString() && !v.toString().trimmed().isEmpty();
}

// What the newest messages of all chats hold, counted without handing any of their words out.
Response chatPulse(Store &store) {
  QuerySpec spec;
  spec.collectionId = u"messages"_s;
  // The query reaches collections named "messages" at every depth, wherever they hang, which is
  // why the loop checks the path. The limit is applied before that check.
  spec.allDescendants = true;
  spec.orderBy = {OrderBy{u"serverTime"_s, true}};
  spec.limit = chatSample;
  const qint64 now = kit::Clock::nowUtc().toMSecsSinceEpoch();
  qint64 sample = 0, recent = 0, payments = 0, media = 0, deleted = 0, replies = 0, reactions = 0;
  QSet<QString> chats;
  for (const Document &d : store.query(spec, Caller::serverRights())) {
    if (!d.path.startsWith("chats/"_L1)) continue;
    const kit::Map &m = d.data;
    ++sample;
    // The second path segment is the chat: "chats/abc/messages/m1" gives "abc".
    chats.insert(d.path.section(u'/', 1, 1));
    // The time may be stored as a timestamp or as text. If neither can be read, the message still
    // counts in the sample but not as recent.
    const kit::Value &stamp = m.value(u"timestamp"_s);
    std::optional<QDateTime> at;
    if (stamp.isTimestamp()) at = stamp.toTimestamp().toDateTimeUtc();
    else if (stamp.isString()) at = kit::parseIsoInstant(stamp.toString().trimmed());
    // Whole hours since, rounded down; a time ahead of the clock counts as now.
    if (at && (now - at->toMSecsSinceEpoch()) / hourMs <= 24) ++recent;
    if (m.value(u"type"_s).isString() && m.value(u"type"_s).toString() == "payment"_L1) ++payments;
    if (hasText(m, u"mediaContentType"_s)) ++media;
    if (hasText(m, u"deletedAt"_s) || m.value(u"deleted"_s) == kit::Value(true)) ++deleted;
    if (hasText(m, u"replyToMessageId"_s)) ++replies;
    // Adds the number of entries in the map, so one message can add several.
    if (m.value(u"reactions"_s).isMap()) reactions += m.value(u"reactions"_s).toMap().size();
  }
  const kit::Map out{{"sample", sample},     {"last24Hours", recent},          {"payments", payments},
                     {"media", media},       {"deleted", deleted},             {"uniqueChats", qint64(chats.size())},
                     {"replies", replies},   {"reactions", reactions},         {"computedAt", utcIsoNow()}};
  return Response::ofJson(kit::Map{{"status", true}, {"chat", out}});
}

// The caller supplies the collection and filters; order and limit are set here. The truncated flag
// is only raised, not cleared, so one flag can run through several reads. Exactly 5000 documents
// raise it as well, since the read cannot tell whether more exist.
std::vector<Document> newest(Store &store, QuerySpec spec, const QString &orderField, bool &truncated) {
  spec.orderBy = {OrderBy{orderField, true}};
  spec.limit = scanLimit;
  std::vector<Document> docs = store.query(spec, Caller::serverRights());
  if (qint64(docs.size()) >= scanLimit) truncated = true;
  return docs;
}

// An account with no document yet has a balance of 0.
qint64 balanceOf(Store &store, const QString &account) {
  const auto doc = readDocument(store, u"platformAccounts/"_s + account);
  return doc ? whole(doc->value(u"balanceKobo"_s)) : 0;
}

// Reads the whole collection to count it. No limit applies, so this figure does not bear on the
// truncated flag.
qint64 countOf(Store &store, const QString &collection) {
  QuerySpec spec;
  spec.collectionPath = collection;
  return qint64(store.query(spec, Caller::serverRights()).size());
}

Response kesuOperations(Store &store) {
  bool truncated = false;
  qint64 completed = 0, cached = 0, tokens = 0;
  QuerySpec calls;
  calls.collectionPath = u"assistantCalls"_s;
  for (const Document &d : newest(store, calls, u"createdAt"_s, truncated)) {
    // Failed calls are left out entirely, including any tokens recorded on them.
    if (d.data.value(u"failed"_s) == kit::Value(true)) continue;
    ++completed;
    // Cached answers count as completed requests but add no provider tokens.
    if (d.data.value(u"cached"_s) == kit::Value(true)) ++cached;
    else tokens += whole(d.data.value(u"inputTokens"_s)) + whole(d.data.value(u"outputTokens"_s));
  }
  qint64 charged = 0;
  QuerySpec charges;
  charges.collectionPath = u"walletTransactions"_s;
  charges.filters.push_back(Filter::where(u"type"_s, FilterOp::Equal, u"kesu_tokens"_s));
  for (const Document &d : newest(store, charges, u"createdAt"_s, truncated)) {
    // Charges in another state are skipped, so the sum holds only money from completed
    // transactions.
    if (cloud::wallet_status::isCompleted(d.data.value(u"status"_s))) charged += whole(d.data.value(u"amountKobo"_s));
  }
  qint64 records = 0, moneyIn = 0, moneyOut = 0;
  QuerySpec entries;
  entries.collectionId = u"entries"_s;
  entries.allDescendants = true;
  for (const Document &d : newest(store, entries, u"createdAt"_s, truncated)) {
    // Collections named "entries" elsewhere are dropped here, after the limit was applied, so they
    // too take up room in the scan.
    if (!d.path.startsWith("aiBusinessBooks/"_L1)) continue;
    ++records;
    const qint64 amount = whole(d.data.value(u"amountKobo"_s));
    // Only "expense" counts as money out; an entry with another type, or none, is added to money
    // in.
    const kit::Value &type = d.data.value(u"type"_s);
    (type.isString() && type.toString() == "expense"_L1 ? moneyOut : moneyIn) += amount;
  }
  const kit::Map out{
      {"generatedAt", utcIsoNow()},
      {"ai", kit::Map{{"completedRequests", completed}, {"cachedRequests", cached}, {"providerTokens", tokens}, {"chargedKobo", charged}}},
      {"business", kit::Map{{"profilesConfigured", countOf(store, u"aiBusinessProfiles"_s)},
                            {"cashbookRecords", records},
                            {"moneyInKobo", moneyIn},
                            {"moneyOutKobo", moneyOut}}},
      {"kesuPool", kit::Map{{"balanceKobo", balanceOf(store, u"kesuPool"_s)}}},
      {"payoutFeeRevenue", kit::Map{{"balanceKobo", balanceOf(store, u"payoutFeeRevenue"_s)}}},
      {"truncated", truncated}};
  return Response::ofJson(kit::Map{{"status", true}, {"kesu", out}});
}

}  // namespace growth_routes

void registerGrowthAdminRoutes(Router &router, ApiContext &context) {
  // The handlers copy this pointer, not the context, so the store must live as long as the router
  // can call them.
  Store *store = context.store;
  // The one public route here; the others need staff access.
  router.add("POST", u"/api/funnel/event"_s, Access::Public,
             [store](const Request &r) { return growth_routes::funnelEvent(*store, r); });
  router.add("GET", u"/api/admin/insights/funnel"_s, Access::Staff,
             [store](const Request &r) { return growth_routes::funnel(*store, r); });
  router.add("GET", u"/api/admin/insights/chat"_s, Access::Staff,
             [store](const Request &) { return growth_routes::chatPulse(*store); });
  router.add("GET", u"/api/admin/kesu/overview"_s, Access::Staff,
             [store](const Request &) { return growth_routes::kesuOperations(*store); });
  router.add("GET", u"/api/admin/analytics/overview"_s, Access::Staff, [store](const Request &r) {
    // Uses the same period rule and refusal as the funnel, so both pages accept the same range.
    const auto days = growth_routes::periodOf(r);
    if (!days) return growth_routes::badPeriod();
    return Response::ofJson(kit::Map{{"status", true}, {"analytics", web_visits::overview(*store, *days)}});
  });
}

}  // namespace cloud::local
