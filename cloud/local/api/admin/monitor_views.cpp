/*
 * Keeps each staff member's open viewings in one document and answers whether a given stream may
 * be read now. The document holds three maps keyed by viewing id: expiry time, audit record and
 * stream. Opening rewrites all three in one transaction, together with the audit record when one
 * is needed, and the check reads the expiry and stream back. Renewal depends on opening again with
 * the same id before the ten minutes run out.
 */
#include "cloud/local/api/admin/monitor_views.h"

#include "cloud/local/api/account_support.h"
#include "cloud/local/api/common/admin_access.h"
#include "cloud/local/store/server_transaction.h"
#include "kit/clock.h"

using namespace Qt::StringLiterals;

namespace cloud::local::monitor_views {

namespace {

QString pathOf(const QString &uid) { return u"adminMessageViews/"_s + uid; }

}  // namespace

bool isOpen(Store &store, const QString &uid, const QString &stream) {
  if (uid.isEmpty()) return false;
  const std::optional<kit::Map> views = readDocument(store, pathOf(uid));
  if (!views) return false;
  const qint64 now = kit::Clock::nowMs();
  const kit::Map streams = views->value(u"streams"_s).asMap();
  // One unexpired viewing of this stream is enough. An expiry equal to the current time counts as
  // lapsed, and the same test is used when opening, so both agree on what is still open.
  for (const auto &e : views->value(u"views"_s).asMap())
    if (e.value.isInt() && e.value.toInt() > now && streams.value(e.key) == kit::Value(stream)) return true;
  return false;
}

Opened open(Store &store, const QString &adminId, const QString &viewId, const QString &stream) {
  return runServerTransaction(store, [&](ServerTransaction &tx) {
    const qint64 now = kit::Clock::nowMs();
    const kit::Map stored = tx.get(pathOf(adminId)).value_or(kit::Map{});
    kit::Map views;
    for (const auto &e : stored.value(u"views"_s).asMap())
      if (e.value.isInt() && e.value.toInt() > now) views.insert(e.key, e.value);  // lapsed ones go
    const kit::Map audits = stored.value(u"audits"_s).asMap();
    const kit::Map streams = stored.value(u"streams"_s).asMap();
    Opened opened;
    opened.untilMs = now + lifetimeMs;
    // Kept alive only as the stream it was opened for; the same id asked for another stream is a new viewing.
    if (views.contains(viewId) && audits.value(viewId).isString() && streams.value(viewId) == kit::Value(stream)) {
      opened.auditId = audits.value(viewId).toString();
    } else {
      const QString at = utcIsoNow();
      opened.recorded = true;
      opened.auditId = admin::recordDecision(
          tx, adminId,
          admin::Decision{u"messages_viewed"_s, u"messages"_s, stream, u"Opened the activity monitor on %1."_s.arg(stream),
                          kit::Map{{"stream", stream}, {"viewId", viewId}}},
          at);
    }
    // The expiry moves on with each call, renewal or not: now plus 600,000 ms.
    views.insert(viewId, opened.untilMs);
    // Both maps are rebuilt from the surviving ids, so entries of lapsed viewings disappear from
    // all three maps together.
    kit::Map keptAudits, keptStreams;
    for (const auto &e : views) {
      keptAudits.insert(e.key, e.key == viewId ? kit::Value(opened.auditId) : audits.value(e.key));
      keptStreams.insert(e.key, e.key == viewId ? kit::Value(stream) : streams.value(e.key));
    }
    tx.set(pathOf(adminId), kit::Map{{"views", views}, {"audits", keptAudits}, {"streams", keptStreams}, {"updatedAt", utcIsoNow()}});
    return opened;
  });
}

}  // namespace cloud::local::monitor_views
