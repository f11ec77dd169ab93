// The activity monitor's viewings of private messages and the messaging report, for staff only.
#include <QDateTime>
#include <QRegularExpression>
#include <QTimeZone>

#include <algorithm>
#include <cmath>
#include <map>

#include "cloud/local/api/account_support.h"
#include "cloud/local/api/admin/monitor_views.h"
#include "cloud/local/api/api_context.h"
#include "cloud/local/api/routes.h"
#include "cloud/local/api/wallet_support.h"
#include "cloud/local/store/store.h"
#include "kit/clock.h"

using namespace Qt::StringLiterals;

namespace cloud::local {

namespace {

// Records read at most for one report: a window past it says so (`truncated`).
constexpr qint64 reportCap = 20000;
constexpr int failuresShown = 20;

// Running totals for one provider, channel or day. Latency has its own count because a record may
// carry none, and such records must not pull the average down.
struct Tally {
  qint64 sent = 0;
  qint64 failed = 0;
  qint64 latencySum = 0;
  qint64 latencyCount = 0;
};

// Turns tallies into the list the console shows. The map keeps its keys sorted, so walking it
// backwards puts the latest yyyy-MM-dd day first, while names run in ascending order.
kit::List statsOf(const std::map<QString, Tally> &tallies, bool newestFirst) {
  kit::List out;
  auto add = [&out](const QString &key, const Tally &t) {
    const qint64 all = t.sent + t.failed;
    // Three sent and one failed give a rate of 0.25; the zero check avoids dividing by an empty
    // tally.
    kit::Map stat{{"key", key}, {"sent", t.sent}, {"failed", t.failed}, {"failureRate", all ? double(t.failed) / double(all) : 0.0}};
    // The average is left out when nothing was measured, so it can't be mistaken for a latency of
    // 0 ms.
    if (t.latencyCount > 0) stat.insert(u"averageLatencyMs"_s, qint64(std::llround(double(t.latencySum) / double(t.latencyCount))));
    out.push_back(stat);
  };
  if (newestFirst)
    for (auto it = tallies.rbegin(); it != tallies.rend(); ++it) add(it->first, it->second);
  else
    for (const auto &[key, t] : tallies) add(key, t);
  return out;
}

// The window's first West Africa day, as the console's other day windows count it, as a UTC instant.
QDateTime windowStart(int days) {
  // Adding an hour to UTC gives the West African calendar date, and taking it off again turns that
  // day's midnight back into UTC. At 23:30 UTC on Monday it is already Tuesday there, so a window
  // of 1 day starts at 23:00 UTC on Monday. Today counts as one of the days, hence `days - 1`.
  const QDate firstDay = kit::Clock::nowUtc().addSecs(3600).date().addDays(-(days - 1));
  return QDateTime(firstDay, QTime(0, 0), Qt::UTC).addSecs(-3600);
}

Response messagingReport(Store &store, const Request &r) {
  bool ok = false;
  const int days = r.queryValue(u"days"_s, u"30"_s).toInt(&ok);
  if (!ok || days < 1 || days > 366)
    return wallet::refusal(400, u"Choose a window of 1 to 366 days."_s, u"BAD_WINDOW"_s);
  QuerySpec spec;
  spec.collectionPath = u"messagingDeliveries"_s;
  spec.filters.push_back(Filter::where(u"createdAt"_s, FilterOp::GreaterOrEqual,
                                       windowStart(days).toString(Qt::ISODateWithMs)));
  spec.orderBy.push_back({u"createdAt"_s, true});
  // One record more than the cap is requested, to tell a window of exactly 20,000 records from a
  // larger one. The extra record is dropped below, and since the newest come first, it is the
  // oldest part of the window that goes missing.
  spec.limit = reportCap + 1;
  std::vector<Document> records = store.query(spec, Caller::serverRights());
  const bool truncated = qint64(records.size()) > reportCap;
  if (truncated) records.resize(size_t(reportCap));

  std::map<QString, Tally> byProvider, byChannel, daily;
  kit::List failures;
  for (const Document &d : records) {
    const kit::Map &m = d.data;
    // Any status other than "failed" counts as sent, including a missing one.
    const bool failed = m.value(u"status"_s).asString() == "failed"_L1;
    const std::optional<QDateTime> at = kit::parseIsoInstant(m.value(u"createdAt"_s).asString());
    // The day uses the same one-hour shift as the window start, so both agree on where a day
    // begins. A time that can't be parsed is tallied under an empty day, which keeps the daily
    // totals in step with the other two lists.
    const QString day = at ? at->toUTC().addSecs(3600).date().toString(u"yyyy-MM-dd"_s) : QString();
    // Indexing creates a zeroed tally the first time a key is seen, and each record is counted
    // once in each of the three maps.
    for (Tally *t : {&byProvider[m.value(u"provider"_s).asString()], &byChannel[m.value(u"channel"_s).asString()], &daily[day]}) {
      ++(failed ? t->failed : t->sent);
      if (const kit::Value &ms = m.value(u"latencyMs"_s); ms.isInt()) {
        t->latencySum += ms.toInt();
        ++t->latencyCount;
      }
    }
    // Records arrive newest first, so the list holds the latest failures; later ones are still
    // counted in the tallies.
    if (failed && qsizetype(failures.size()) < failuresShown) {
      kit::Map f;
      for (const char *key : {"provider", "channel", "purpose", "recipientMasked", "error", "senderId", "createdAt"})
        f.insert(QString::fromLatin1(key), m.value(QString::fromLatin1(key)).asString());
      if (m.value(u"httpStatus"_s).isInt()) f.insert(u"httpStatus"_s, m.value(u"httpStatus"_s));
      failures.push_back(f);
    }
  }
  return Response::ofJson(kit::Map{
      {"status", true},
      {"windowDays", qint64(days)},
      {"recordsRead", qint64(records.size())},
      {"truncated", truncated},
      {"byProvider", statsOf(byProvider, false)},
      {"byChannel", statsOf(byChannel, false)},
      {"daily", statsOf(daily, true)},
      {"failures", failures},
      // This cloud sends through its own outbox; no SMS provider account is connected to read a credit of.
      {"termiiBalanceError", u"No SMS provider account is connected to this cloud."_s},
  });
}

// Opens or renews a viewing for the signed-in staff member. The stream and the id are checked
// first because both are stored: the id becomes a key in that person's viewing document, and the
// stream goes into the audit text.
Response openView(Store &store, const Request &r) {
  static const QStringList streams{u"messages"_s, u"payments"_s, u"notifications"_s};
  static const QRegularExpression viewIdForm(u"^[A-Za-z0-9]{16,64}$"_s);
  const QString stream = bodyText(r, "stream");
  if (!streams.contains(stream)) return wallet::refusal(400, u"Choose messages, payments or notifications."_s, u"BAD_STREAM"_s);
  const QString viewId = bodyText(r, "viewId");
  if (!viewIdForm.match(viewId).hasMatch()) return wallet::refusal(400, u"That is not a viewing id."_s, u"BAD_VIEW"_s);
  // The uid comes from the request and not from the body, so a caller can't open a viewing in
  // someone else's name.
  const monitor_views::Opened opened = monitor_views::open(store, r.uid, viewId, stream);
  return Response::ofJson(kit::Map{{"status", true},
                                   {"auditId", opened.auditId},
                                   {"recorded", opened.recorded},
                                   {"untilMs", opened.untilMs}});
}

}  // namespace

// The handlers copy the store pointer and not the context, so the store must live as long as the
// router can call them.
void registerMonitorAdminRoutes(Router &router, ApiContext &context) {
  Store *store = context.store;
  router.add("POST", u"/api/admin/monitor/views"_s, Access::Staff, [store](const Request &r) { return openView(*store, r); });
  router.add("GET", u"/api/admin/messaging/report"_s, Access::Staff, [store](const Request &r) { return messagingReport(*store, r); });
}

}  // namespace cloud::local
