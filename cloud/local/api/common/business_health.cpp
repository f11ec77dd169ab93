/*
 * Reads a business's ledger entries and wallet balance from the store with server rights, and
 * turns them into alerts and a graded portfolio. For alerts the steps run in order: the entries
 * and balance are read, alertsFor decides from them without touching the store, and writeAlerts
 * saves what is new. The id that alertsFor gives a notice is what lets writeAlerts recognise a
 * repeat, so the two must agree on it. The portfolio uses the same entry reader, over 92 days for
 * each business it grades.
 */
#include "cloud/local/api/common/business_health.h"

#include <QSet>

#include "cloud/backend/caller.h"
#include "cloud/backend/query.h"
#include "kit/clock.h"

using namespace Qt::StringLiterals;

namespace cloud::local::business_health {

namespace {

QString nairaOf(qint64 kobo) { return u"₦"_s + BusinessReportService::money(kobo); }

}  // namespace

// The query narrows by business and the time window is cut here in memory. An entry exactly
// withinDays × 86400 seconds old is kept, and a withinDays of 0 skips the cut.
QList<LedgerFigure> figuresOf(Store &store, const QString &businessId, const QDateTime &now, int withinDays) {
  QuerySpec spec;
  spec.collectionPath = u"businessTransactions"_s;
  spec.filters.push_back(Filter::where(u"businessId"_s, FilterOp::Equal, businessId));
  const QDateTime from = now.addSecs(-qint64(withinDays) * 86400);
  QList<LedgerFigure> out;
  for (const Document &doc : store.query(spec, Caller::serverRights())) {
    LedgerFigure f = LedgerFigure::fromMap(doc.data, now);
    if (withinDays > 0 && f.createdAt < from) continue;
    out << f;
  }
  return out;
}

qint64 balanceOf(Store &store, const QString &businessId) {
  const auto doc = store.get(u"businesses/"_s + businessId, Caller::serverRights());
  return doc ? doc->data.value(u"balanceKobo"_s).asInt() : 0;
}

// Pure decision step: it trusts that `entries` already contains `event` and that `balanceKobo` is
// the balance after it. Money in can give first_sale and best_day; money out can give
// emergency_spend, spending_more and cash_low, and several may come from one event.
QList<Alert> alertsFor(const QString &businessId, const LedgerFigure &event, const QList<LedgerFigure> &entries,
                       qint64 balanceKobo, const QDateTime &now) {
  QList<Alert> out;
  const QString day = now.date().toString(u"yyyyMMdd"_s);
  // A daily id ends in the date of `now`, in whatever time zone `now` carries. A second emergency
  // on the same date therefore gets the same id and writeAlerts drops it.
  const auto daily = [&](const QString &code) { return businessId + u'_' + code + u'_' + day; };
  if (event.isInflow && event.amountKobo > 0) {
    int inflows = 0;
    for (const auto &e : entries)
      if (e.isInflow && e.amountKobo > 0) ++inflows;
    // The count includes the event itself, so 1 means nothing came in before it among `entries`.
    // The id has no date, so this notice is stored once per business even if a short list of
    // entries makes the count 1 again.
    if (inflows == 1)
      out << Alert{businessId + u"_first_sale"_s, u"first_sale"_s, u"good"_s, u"Your first money in"_s,
                   nairaOf(event.amountKobo) + u" came in. Every sale you record builds your rating."_s};
  }
  if (!event.isInflow && event.purpose == OutflowPurpose::emergency)
    out << Alert{daily(u"emergency_spend"_s), u"emergency_spend"_s, u"warning"_s, u"Emergency withdrawal"_s,
                 nairaOf(event.amountKobo) +
                     u" went out as an emergency. Setting a little aside each week makes these rarer."_s};
  const ProfitabilityReport p = BusinessProfitabilityService::evaluate(entries, balanceKobo, now);
  if (!event.isInflow && p.netKobo < 0)
    out << Alert{daily(u"spending_more"_s), u"spending_more"_s, u"warning"_s, u"Spending more than you earn"_s,
                 u"In the last 30 days "_s + nairaOf(p.moneyOutKobo) + u" went out and "_s + nairaOf(p.moneyInKobo) +
                     u" came in."_s};
  // The runway can be absent, so it is tested before it is read. 13 days gives the alert and 14
  // does not.
  if (!event.isInflow && p.runwayDays && *p.runwayDays < 14)
    out << Alert{daily(u"cash_low"_s), u"cash_low"_s, u"critical"_s, u"Cash is running low"_s,
                 u"At the rate of the last 30 days your balance of "_s + nairaOf(balanceKobo) + u" lasts about "_s +
                     QString::number(*p.runwayDays) + (*p.runwayDays == 1 ? u" day."_s : u" days."_s)};
  // Indexes 0 to 28 are the earlier days and 29 is today, so the loop below is only valid for
  // exactly 30 days.
  if (event.isInflow && p.days.size() == 30) {
    const qint64 today = p.days.last().moneyInKobo;
    qint64 bestBefore = 0;
    int earlierActive = 0;
    for (int i = 0; i < 29; ++i) {
      bestBefore = std::max(bestBefore, p.days[i].moneyInKobo);
      if (p.days[i].moneyInKobo > 0) ++earlierActive;
    }
    // Only against a few days of takings, so that the second day of trading is no "record".
    if (earlierActive >= 3 && today > bestBefore)
      out << Alert{daily(u"best_day"_s), u"best_day"_s, u"good"_s, u"Your best day this month"_s,
                   nairaOf(today) + u" has come in today, more than on any other day of the last 30."_s};
  }
  return out;
}

// Returns how many alerts were new. The existence check sees what is stored, not what is queued in
// `writes`, so the ids within one list must differ, as those from alertsFor do through their
// codes.
int writeAlerts(Store &store, const QString &businessId, const QList<Alert> &alerts) {
  std::vector<Write> writes;
  const QString at = kit::isoUtc(kit::Clock::nowUtc());
  for (const Alert &a : alerts) {
    const QString path = u"businessAlerts/"_s + a.id;
    // Setting the document again would put `read` back to false and show the owner a notice
    // already dismissed.
    if (store.get(path, Caller::serverRights())) continue;
    writes.push_back(Write::set(path, kit::Map{{"businessId", businessId},
                                               {"createdAt", at},
                                               {"code", a.code},
                                               {"severity", a.severity},
                                               {"title", a.title},
                                               {"body", a.body},
                                               {"read", false}}));
  }
  if (!writes.empty()) store.commit(writes, Caller::serverRights());
  return int(writes.size());
}

// Grades businesses one by one, with a ledger query and two document reads for each, so `limit`
// also bounds the work. The distribution, scored count and average cover the businesses listed,
// not those beyond the limit.
kit::Map portfolio(Store &store, const QDateTime &now, int limit) {
  QStringList ids;
  QSet<QString> seen;
  // A business may have a profile, a wallet or both; `seen` keeps one that has both from being
  // listed and counted twice.
  for (const QString &collection : {u"businessProfiles"_s, u"businesses"_s}) {
    QuerySpec spec;
    spec.collectionPath = collection;
    for (const Document &doc : store.query(spec, Caller::serverRights())) {
      const QString id = doc.id();
      if (!seen.contains(id)) {
        seen.insert(id);
        ids << id;
      }
    }
  }
  // The limit cuts this sorted list, so the same set of ids gives the same selection whatever
  // order the queries return.
  ids.sort();
  kit::List businesses;
  QMap<QString, qint64> distribution;
  qint64 scored = 0, total = 0;
  for (const QString &id : ids) {
    if (qsizetype(businesses.size()) >= limit) break;
    const QList<LedgerFigure> entries = figuresOf(store, id, now, 92);
    const BusinessScore s = BusinessCreditScoreService::evaluateForGrade(entries, now);
    const auto profile = store.get(u"businessProfiles/"_s + id, Caller::serverRights());
    const auto wallet = store.get(u"businesses/"_s + id, Caller::serverRights());
    kit::Map factors;
    // A factor without a value stays in the map as null, so a reader can tell "not measured" from
    // a low figure.
    for (const auto &f : s.factors) factors.insert(scoreFactorName(f.factor), f.value ? kit::Value(*f.value) : kit::Value());
    const QString code = businessGradeCode(s.grade());
    distribution[code] += 1;
    // A business without a score still counts in the grade distribution but stays out of the
    // average, which it would otherwise pull down as a zero.
    if (s.score) {
      ++scored;
      total += *s.score;
    }
    qint64 manual = 0;
    for (const auto &e : entries)
      if (e.manual) ++manual;
    businesses.push_back(kit::Map{
        {"businessId", id},
        {"businessName", profile ? profile->data.value(u"businessName"_s).asString().trimmed() : QString()},
        {"score", s.score ? kit::Value(qint64(*s.score)) : kit::Value()},
        {"grade", code},
        {"entries", s.entryCount},
        {"manualEntries", manual},
        {"days", s.historyDays},
        {"balanceKobo", wallet ? wallet->data.value(u"balanceKobo"_s).asInt() : qint64(0)},
        {"hasCreditFacility", wallet && wallet->data.value(u"hasCreditFacility"_s).optBool() == std::optional<bool>(true)},
        {"consented", wallet && !wallet->data.value(u"consentedAt"_s).isNull()},
        {"factors", factors}});
  }
  kit::Map counts;
  for (auto it = distribution.cbegin(); it != distribution.cend(); ++it) counts.insert(it.key(), it.value());
  kit::Map out{{"businesses", businesses}, {"distribution", counts}, {"scored", scored}};
  // Rounded to the nearest whole: scores of 600 and 701 total 1301 and average 650.5, which gives
  // 651. With nothing scored the key is left out, which also avoids dividing by zero.
  if (scored > 0) out.insert(u"averageScore"_s, qint64(std::llround(double(total) / double(scored))));
  return out;
}

}  // namespace cloud::local::business_health
