/*
 * Turns a business's ledger entries into a credit score, a 30-day profit forecast and a weekly or
 * monthly report. LedgerFigure::fromMap parses stored records, and the services compute from lists
 * of these figures without keeping state. Scoring sums up the last 90 days, derives six factors
 * from 0 to 1, averages those that have a value by weight, and caps the result when spending
 * outruns income. The report builder totals its own period but has the scorer judge all entries;
 * its result is then written out as Markdown or speech.
 */
#include "cloud/business/business_health.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "kit/clock.h"

using namespace Qt::StringLiterals;

// ---- Purposes ----

OutflowPurpose outflowPurposeFromCode(const QString &code) {
  if (code == u"supplier"_s) return OutflowPurpose::supplier;
  if (code == u"owner_salary"_s || code == u"ownerSalary"_s) return OutflowPurpose::ownerSalary;
  if (code == u"emergency"_s) return OutflowPurpose::emergency;
  if (code == u"other"_s) return OutflowPurpose::other;
  // Unknown codes, the empty one included, fall back to a business expense, so a record with an
  // unrecognised purpose still counts as classified.
  return OutflowPurpose::businessExpense;
}

QString outflowPurposeCode(OutflowPurpose p) {
  switch (p) {
    case OutflowPurpose::supplier: return u"supplier"_s;
    case OutflowPurpose::ownerSalary: return u"owner_salary"_s;
    case OutflowPurpose::emergency: return u"emergency"_s;
    case OutflowPurpose::other: return u"other"_s;
    case OutflowPurpose::businessExpense: break;
  }
  return u"business_expense"_s;
}

QString outflowPurposeLabel(OutflowPurpose p) {
  switch (p) {
    case OutflowPurpose::supplier: return u"Paying a supplier"_s;
    case OutflowPurpose::ownerSalary: return u"My own wages"_s;
    case OutflowPurpose::emergency: return u"Emergency"_s;
    case OutflowPurpose::other: return u"Other"_s;
    case OutflowPurpose::businessExpense: break;
  }
  return u"Business expense"_s;
}

qint64 businessNumber(const kit::Value &value) {
  if (value.isInt()) return value.toInt();
  if (value.isDouble()) {
    const double d = value.toDouble();
    // Rejected before the cast, which would be undefined beyond the qint64 range; such amounts
    // count as 0. Fractions are cut toward zero, so 12.9 gives 12 and -12.9 gives -12.
    if (!std::isfinite(d) || std::fabs(d) > 9.0e18) return 0;
    return qint64(std::trunc(d));
  }
  bool ok = false;
  // Text must be a whole number: " 1500 " parses to 1500, but "12.5" fails and gives 0, as does
  // null.
  const qint64 parsed = (value.isNull() ? QString() : value.asString()).trimmed().toLongLong(&ok);
  return ok ? parsed : 0;
}

namespace {

QString healthText(const kit::Map &data, const QString &key) {
  const kit::Value &v = data.value(key);
  return v.isNull() ? QString() : v.asString();
}

constexpr qint64 usPerDay = 86400000000LL;

// Whole days from `from` to `to`, truncated toward zero.
qint64 healthWholeDays(const QDateTime &from, const QDateTime &to) {
  // Counts elapsed time, not calendar dates: 47 hours are 1 day, and two moments on neighbouring
  // dates can be 0 days apart.
  return (to.toMSecsSinceEpoch() - from.toMSecsSinceEpoch()) * 1000 / usPerDay;
}

double healthClamp(double x) { return std::clamp(x, 0.0, 1.0); }

QDateTime healthDayOnly(const QDateTime &t) { return QDateTime(t.date(), QTime(0, 0)); }

}  // namespace

LedgerFigure LedgerFigure::fromMap(const kit::Map &d, const QDateTime &fallbackTime) {
  LedgerFigure f;
  const kit::Value &marked = d.value(u"isInflow"_s);
  // Either form marks an inflow: a direction of credit or a true boolean. A record with neither is
  // an outflow.
  f.isInflow = healthText(d, u"direction"_s) == u"credit"_s || (marked.isBool() && marked.toBool());
  f.amountKobo = businessNumber(d.value(u"amountKobo"_s));
  // Only outflows get a purpose. A null one stays unset, which the scorer and the report treat as
  // unclassified rather than as a business expense.
  if (!f.isInflow && !d.value(u"purpose"_s).isNull()) f.purpose = outflowPurposeFromCode(healthText(d, u"purpose"_s));
  const kit::Value &created = d.value(u"createdAt"_s);
  std::optional<QDateTime> at;
  if (created.isString()) {
    at = kit::parseIso(created.toString());
  } else if (created.isTimestamp()) {
    const kit::Timestamp &t = created.toTimestamp();
    at = QDateTime::fromMSecsSinceEpoch(t.seconds * 1000 + t.nanoseconds / 1000000, Qt::UTC);
  }
  // Local time matters because the forecast and the report group entries by date(). A missing or
  // unparsable time takes the fallback.
  f.createdAt = at && at->isValid() ? at->toLocalTime() : fallbackTime;
  f.manual = healthText(d, u"source"_s) == u"manual"_s;
  return f;
}

// ---- Credit score ----

int scoreFactorWeight(ScoreFactor f) {
  // The weights add up to 100: 25 + 20 + 3 * 15 + 10. evaluate divides by the weights actually
  // used, so their proportions are what count.
  switch (f) {
    case ScoreFactor::inflowConsistency: return 25;
    case ScoreFactor::retainedEarnings: return 20;
    case ScoreFactor::emergencyDiscipline:
    case ScoreFactor::supplierPayments:
    case ScoreFactor::cashFlowCoverage: return 15;
    case ScoreFactor::transactionFrequency: return 10;
  }
  return 0;
}

QString scoreFactorName(ScoreFactor f) {
  switch (f) {
    case ScoreFactor::inflowConsistency: return u"inflowConsistency"_s;
    case ScoreFactor::retainedEarnings: return u"retainedEarnings"_s;
    case ScoreFactor::emergencyDiscipline: return u"emergencyDiscipline"_s;
    case ScoreFactor::supplierPayments: return u"supplierPayments"_s;
    case ScoreFactor::cashFlowCoverage: return u"cashFlowCoverage"_s;
    case ScoreFactor::transactionFrequency: return u"transactionFrequency"_s;
  }
  return {};
}

QString scoreFactorLabel(ScoreFactor f) {
  switch (f) {
    case ScoreFactor::inflowConsistency: return u"Money coming in regularly"_s;
    case ScoreFactor::retainedEarnings: return u"Money kept in the business"_s;
    case ScoreFactor::emergencyDiscipline: return u"Few emergency withdrawals"_s;
    case ScoreFactor::supplierPayments: return u"Paying suppliers"_s;
    case ScoreFactor::cashFlowCoverage: return u"Earning more than you spend"_s;
    case ScoreFactor::transactionFrequency: return u"How often you trade"_s;
  }
  return {};
}

QString scoreFactorHint(ScoreFactor f) {
  switch (f) {
    case ScoreFactor::inflowConsistency: return u"Record your sales for a few weeks and this starts counting."_s;
    // These three share a hint because each depends on outflows having a purpose;
    // scoreRecommendations shows it once.
    case ScoreFactor::retainedEarnings:
    case ScoreFactor::emergencyDiscipline:
    case ScoreFactor::supplierPayments: return u"Say what your spending was for when you record Money out."_s;
    case ScoreFactor::cashFlowCoverage: return u"Record some sales and spending to compare the two."_s;
    case ScoreFactor::transactionFrequency: return u"Needs at least a week of records."_s;
  }
  return {};
}

QString scoreFactorAdvice(ScoreFactor f) {
  switch (f) {
    case ScoreFactor::inflowConsistency: return u"Try to record sales every week, even small ones."_s;
    case ScoreFactor::retainedEarnings: return u"Leave more of your takings in the business before drawing wages."_s;
    case ScoreFactor::emergencyDiscipline:
      return u"Emergency withdrawals are a large share of your spending. Setting a little aside makes them rarer."_s;
    case ScoreFactor::supplierPayments: return u"Paying suppliers through Talvik shows lenders you are trading."_s;
    case ScoreFactor::cashFlowCoverage:
      return u"You are spending close to or more than you earn. Look at your biggest costs first."_s;
    case ScoreFactor::transactionFrequency: return u"Record every sale and expense, not only the large ones."_s;
  }
  return {};
}

std::optional<int> ScoreFactorResult::percent() const {
  if (!value) return std::nullopt;
  return int(std::lround(*value * 100.0));
}

QString businessGradeCode(BusinessGrade g) {
  switch (g) {
    case BusinessGrade::a: return u"A"_s;
    case BusinessGrade::b: return u"B"_s;
    case BusinessGrade::c: return u"C"_s;
    case BusinessGrade::d: return u"D"_s;
    case BusinessGrade::e: return u"E"_s;
    case BusinessGrade::unrated: break;
  }
  return u"U"_s;
}

// A missing code, an unknown one and the "U" from businessGradeCode all read back as unrated.
// Lower-case letters do not match.
BusinessGrade businessGradeFromCode(const std::optional<QString> &code) {
  if (!code) return BusinessGrade::unrated;
  if (*code == u"A"_s) return BusinessGrade::a;
  if (*code == u"B"_s) return BusinessGrade::b;
  if (*code == u"C"_s) return BusinessGrade::c;
  if (*code == u"D"_s) return BusinessGrade::d;
  if (*code == u"E"_s) return BusinessGrade::e;
  return BusinessGrade::unrated;
}

QString businessGradeBand(BusinessGrade g) {
  switch (g) {
    case BusinessGrade::a: return u"Excellent"_s;
    case BusinessGrade::b: return u"Good"_s;
    case BusinessGrade::c: return u"Average"_s;
    case BusinessGrade::d: return u"Poor"_s;
    case BusinessGrade::e: return u"Failure"_s;
    case BusinessGrade::unrated: break;
  }
  return u"Unrated"_s;
}

BusinessGrade BusinessScore::grade() const {
  if (!score) return BusinessGrade::unrated;
  // Each bound belongs to the higher grade: 60 is B, 59 is C. The limits in applySolvencyCap, 39
  // and 59, are the tops of D and C, so the caps must follow if these bounds change.
  if (*score >= 80) return BusinessGrade::a;
  if (*score >= 60) return BusinessGrade::b;
  if (*score >= 40) return BusinessGrade::c;
  if (*score >= 20) return BusinessGrade::d;
  return BusinessGrade::e;
}

QString BusinessScore::plainSummary() const {
  switch (grade()) {
    case BusinessGrade::a: return u"Your business looks strong and steady."_s;
    case BusinessGrade::b: return u"Your business is healthy. A few things could be better."_s;
    case BusinessGrade::c: return u"Your business is holding up, but there is work to do."_s;
    case BusinessGrade::d: return u"Your business needs attention. Start with the points below."_s;
    case BusinessGrade::e: return u"Your business is in trouble. The points below are the place to start."_s;
    case BusinessGrade::unrated: break;
  }
  return u"Keep recording your money in and money out. Your rating appears once there is enough history to be fair."_s;
}

// nullopt means the list lacks the factor, which differs from a returned entry whose own value is
// unset.
std::optional<ScoreFactorResult> BusinessScore::factor(ScoreFactor f) const {
  for (const auto &r : factors)
    if (r.factor == f) return r;
  return std::nullopt;
}

namespace {

// `out` covers all spending in the window, `classified` just the part with a purpose. `taken` is
// the owner's wages plus emergencies, so an emergency counts in both `taken` and `emergency`.
struct ScoreWindowSums {
  qint64 in = 0, out = 0, classified = 0, taken = 0, emergency = 0, supplier = 0;
  bool anyClassified = false;
};

ScoreWindowSums scoreSums(const QList<const LedgerFigure *> &window) {
  ScoreWindowSums s;
  for (const LedgerFigure *e : window) {
    if (e->isInflow) {
      s.in += e->amountKobo;
      continue;
    }
    s.out += e->amountKobo;
    if (!e->purpose) continue;
    s.anyClassified = true;
    s.classified += e->amountKobo;
    if (*e->purpose == OutflowPurpose::ownerSalary || *e->purpose == OutflowPurpose::emergency) s.taken += e->amountKobo;
    if (*e->purpose == OutflowPurpose::emergency) s.emergency += e->amountKobo;
    if (*e->purpose == OutflowPurpose::supplier) s.supplier += e->amountKobo;
  }
  return s;
}

// Gives the share of weeks with at least one inflow, counted back from `now`. The window has to be
// sorted oldest first, since first() sets the span. With the oldest entry 20 days back there are
// ceil(20 / 7) = 3 weeks; inflows 2 and 16 days ago fill two of them, giving 0.67.
std::optional<double> scoreInflowConsistency(const QList<const LedgerFigure *> &window, const QDateTime &now) {
  if (window.isEmpty()) return std::nullopt;
  const double weeks = std::ceil(double(healthWholeDays(window.first()->createdAt, now)) / 7.0);
  // An oldest entry less than a day old gives 0 weeks, which cannot serve as a divisor below.
  if (weeks < 1) return std::nullopt;
  std::set<qint64> seen;
  for (const LedgerFigure *e : window)
    if (e->isInflow) seen.insert(healthWholeDays(e->createdAt, now) / 7);
  if (seen.empty()) return 0.0;
  // A span of exactly 21 days makes 3 weeks but 4 possible buckets, 0 to 3, so the ratio can pass
  // 1 and needs the clamp.
  return healthClamp(double(seen.size()) / weeks);
}

std::optional<double> scoreCashFlowCoverage(const ScoreWindowSums &s) {
  if (s.in <= 0 && s.out <= 0) return std::nullopt;
  if (s.out <= 0) return 1.0;
  if (s.in <= 0) return 0.0;
  // Maps an income-to-spending ratio of 0.75..1.25 onto 0..1. Breaking even gives 0.5, and 900 in
  // against 1000 out gives (0.9 - 0.75) / 0.5 = 0.3.
  return healthClamp((double(s.in) / double(s.out) - 0.75) / 0.5);
}

std::optional<double> scoreTransactionFrequency(const QList<const LedgerFigure *> &window, qint64 historyDays) {
  if (historyDays < 7 || window.isEmpty()) return std::nullopt;
  // The span stops at 90 days because the window holds nothing older. Five entries a week earn
  // full marks: 15 entries over 30 days are 3.5 a week, or 0.7.
  const double weekSpan = double(std::min<qint64>(historyDays, 90)) / 7.0;
  return healthClamp(double(window.size()) / weekSpan / 5.0);
}

QStringList scoreRecommendations(const QList<ScoreFactorResult> &factors, bool hasScore) {
  QStringList out;
  for (const auto &f : factors)
    if (!f.value && !out.contains(scoreFactorHint(f.factor))) out << scoreFactorHint(f.factor);
  QList<ScoreFactorResult> valued;
  for (const auto &f : factors)
    if (f.value) valued << f;
  // Puts the weakest factors first; the loop then advises on at most two, and only below 0.8. The
  // stable sort keeps factor order among equal values.
  std::stable_sort(valued.begin(), valued.end(), [](const auto &x, const auto &y) { return *x.value < *y.value; });
  for (int i = 0; i < std::min<qsizetype>(2, valued.size()); ++i)
    if (*valued[i].value < 0.8) out << scoreFactorAdvice(valued[i].factor);
  // Reached when each factor has a value and none is below 0.8. A score can still be lacking then,
  // for example with fewer than 10 entries.
  if (out.isEmpty())
    out << (hasScore ? u"Keep doing what you are doing - your records look healthy."_s
                     : u"Keep recording. Your score appears once there is enough history."_s);
  return out;
}

}  // namespace

// Keeps good marks elsewhere from hiding losses: a raw 82 with a coverage of 0.3 becomes 59, grade
// C, and with a coverage of 0 becomes 39, grade D. Scores already below the cap stay as they are,
// and so does any score when coverage has no value.
int BusinessCreditScoreService::applySolvencyCap(int score, const QList<ScoreFactorResult> &factors) {
  for (const auto &f : factors) {
    if (f.factor != ScoreFactor::cashFlowCoverage) continue;
    if (!f.value) return score;
    if (*f.value <= 0) return std::min(score, 39);
    if (*f.value < 0.5) return std::min(score, 59);
    return score;
  }
  return score;
}

BusinessScore BusinessCreditScoreService::evaluate(const QList<LedgerFigure> &entries) {
  return evaluate(entries, kit::Clock::now());
}

BusinessScore BusinessCreditScoreService::evaluate(const QList<LedgerFigure> &entries, const QDateTime &now) {
  BusinessScore out;
  if (entries.isEmpty()) {
    for (ScoreFactor f : allScoreFactors) out.factors << ScoreFactorResult{f, std::nullopt};
    out.advice << u"Record your first sale to start building your score."_s;
    return out;
  }
  QList<const LedgerFigure *> sorted;
  sorted.reserve(entries.size());
  for (const auto &e : entries) sorted << &e;
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const LedgerFigure *x, const LedgerFigure *y) { return x->createdAt < y->createdAt; });
  const qint64 elapsed = healthWholeDays(sorted.first()->createdAt, now);
  // Measured from the oldest entry of all, not of the window. The + 1 counts the first day, so a
  // first entry made today gives 1.
  out.historyDays = elapsed + 1;
  out.entryCount = entries.size();
  // 90 days in seconds. Older entries stay out of the sums and factors, but still count for
  // historyDays and entryCount.
  const QDateTime windowStart = now.addSecs(-7776000);
  QList<const LedgerFigure *> window;
  window.reserve(sorted.size());
  for (const LedgerFigure *e : sorted)
    if (!(e->createdAt < windowStart)) window << e;
  const ScoreWindowSums s = scoreSums(window);

  std::optional<double> retained, discipline, supplier;
  // Without classified spending `taken` would be 0 and look like perfect retention, so the factor
  // stays unset. With 1000 in and 250 taken it is 0.75.
  if (s.in > 0 && s.anyClassified) retained = healthClamp(1.0 - double(s.taken) / double(s.in));
  if (s.classified > 0) {
    discipline = healthClamp(1.0 - double(s.emergency) / double(s.classified));
    // Full marks start at 30% of classified spending: a share of 0.15 gives 0.5, and anything
    // beyond 0.3 is clamped to 1.
    supplier = healthClamp(double(s.supplier) / double(s.classified) / 0.3);
  }
  out.factors = {{ScoreFactor::inflowConsistency, scoreInflowConsistency(window, now)},
                 {ScoreFactor::retainedEarnings, retained},
                 {ScoreFactor::emergencyDiscipline, discipline},
                 {ScoreFactor::supplierPayments, supplier},
                 {ScoreFactor::cashFlowCoverage, scoreCashFlowCoverage(s)},
                 {ScoreFactor::transactionFrequency, scoreTransactionFrequency(window, out.historyDays)}};

  // 29 elapsed days equal 30 days of history, the figure toMarkdown states in its text along with
  // the 10 entries. Change both together.
  if (entries.size() >= 10 && elapsed >= 29) {
    double total = 0;
    int weights = 0;
    for (const auto &f : out.factors) {
      // Skipping an unset factor leaves out its weight too, so missing data does not count as 0.
      // With only consistency at 1.0 and coverage at 0.5 the score is (25 + 7.5) / 40, rounded to
      // 81.
      if (!f.value) continue;
      total += *f.value * scoreFactorWeight(f.factor);
      weights += scoreFactorWeight(f.factor);
    }
    // The weights are 0 when all entries are older than the window, and the score then stays
    // unset.
    if (weights > 0) {
      const int raw = std::clamp(int(std::lround(total / weights * 100.0)), 0, 100);
      out.score = applySolvencyCap(raw, out.factors);
    }
  }
  out.advice = scoreRecommendations(out.factors, out.score.has_value());
  return out;
}

// Manual entries can lower the score but not raise it. If the other entries score 72 and all
// entries together 65, the result is 65; if all together score 85, it stays 72. Without a score
// from the non-manual entries there is none at all, however many manual ones exist.
BusinessScore BusinessCreditScoreService::evaluateForGrade(const QList<LedgerFigure> &entries, const QDateTime &now) {
  QList<LedgerFigure> recorded;
  recorded.reserve(entries.size());
  for (const auto &e : entries)
    if (!e.manual) recorded << e;
  BusinessScore graded = evaluate(recorded, now);
  if (!graded.score || recorded.size() == entries.size()) return graded;
  const BusinessScore own = evaluate(entries, now);
  // Only the score is replaced; the factors and advice still describe the non-manual entries.
  if (own.score && *own.score < *graded.score) graded.score = own.score;
  return graded;
}

// ---- Profitability ----

QString forecastConfidenceLabel(ForecastConfidence c) {
  switch (c) {
    case ForecastConfidence::none: break;
    case ForecastConfidence::low: return u"Rough guess"_s;
    case ForecastConfidence::medium: return u"Fair estimate"_s;
    case ForecastConfidence::high: return u"Good estimate"_s;
  }
  return u"Not enough history"_s;
}

ProfitabilityReport BusinessProfitabilityService::evaluate(const QList<LedgerFigure> &entries, qint64 balanceKobo) {
  return evaluate(entries, balanceKobo, kit::Clock::now());
}

ProfitabilityReport BusinessProfitabilityService::evaluate(const QList<LedgerFigure> &entries, qint64 balanceKobo,
                                                           const QDateTime &now) {
  ProfitabilityReport r;
  const QDateTime today = healthDayOnly(now);
  // 29 days back, so together with today the range covers 30 days, one for each slot in `days`.
  const QDateTime start = today.addSecs(-2505600);
  const QDate startDate = start.date(), todayDate = today.date();
  std::array<DailyNet, 30> days{};
  std::optional<QDate> earliest;
  for (const auto &e : entries) {
    const QDate day = e.createdAt.date();
    if (day < startDate || day > todayDate) continue;
    const qint64 index = startDate.daysTo(day);
    if (index < 0 || index >= 30) continue;
    if (e.isInflow) {
      days[index].moneyInKobo += e.amountKobo;
      r.moneyInKobo += e.amountKobo;
    } else {
      days[index].moneyOutKobo += e.amountKobo;
      r.moneyOutKobo += e.amountKobo;
    }
    if (!earliest || day < *earliest) earliest = day;
  }
  r.days = QList<DailyNet>(days.begin(), days.end());
  r.netKobo = r.moneyInKobo - r.moneyOutKobo;
  if (r.moneyInKobo > 0) r.marginPerMille = r.netKobo * 1000 / r.moneyInKobo;
  qint64 observed = 0;
  if (earliest) {
    const qint64 whole = healthWholeDays(QDateTime(*earliest, QTime(0, 0)), today);
    // Counts both ends: an earliest entry from today gives 1, one from yesterday 2. Quiet days in
    // between count as well, so the average below is spread over them.
    observed = whole > 0 ? whole + 1 : 1;
  }
  int active = 0;
  for (const auto &d : r.days)
    if (d.moneyInKobo > 0 || d.moneyOutKobo > 0) ++active;
  // The order of the tests matters, with high checked before the second low. 25 observed days with
  // 12 active are high, with 6 active medium, and with 4 active low.
  if (observed == 0) r.confidence = ForecastConfidence::none;
  else if (observed <= 6) r.confidence = ForecastConfidence::low;
  else if (observed >= 21 && active >= 10) r.confidence = ForecastConfidence::high;
  else if (observed < 14 || active < 5) r.confidence = ForecastConfidence::low;
  else r.confidence = ForecastConfidence::medium;
  const double average = observed > 0 ? double(r.netKobo) / double(observed) : 0.0;
  r.projectedNetKobo = std::llround(30.0 * average);
  // Whole days the balance lasts at the average daily loss: a net of -60000 over 12 days is -5000
  // a day, so 42000 lasts 8 days. It is not set when the business breaks even or earns, or when
  // the balance is not positive.
  if (average < 0 && balanceKobo > 0) r.runwayDays = qint64(std::floor(double(balanceKobo) / -average));
  return r;
}

// ---- Reports ----

QString reportPeriodCode(ReportPeriod p) { return p == ReportPeriod::week ? u"week"_s : u"month"_s; }

std::optional<ReportPeriod> reportPeriodFromCode(const QString &code) {
  if (code == u"week"_s) return ReportPeriod::week;
  if (code == u"month"_s) return ReportPeriod::month;
  return std::nullopt;
}

std::optional<qint64> BusinessReport::marginTenthPercent() const {
  // Without income there is no base for a percentage, and the division would be by zero.
  if (moneyInKobo <= 0) return std::nullopt;
  return (moneyInKobo - moneyOutKobo) * 1000 / moneyInKobo;
}

BusinessReport BusinessReportService::build(const QList<LedgerFigure> &entries, ReportPeriod period) {
  return build(entries, period, kit::Clock::now());
}

BusinessReport BusinessReportService::build(const QList<LedgerFigure> &entries, ReportPeriod period, const QDateTime &now) {
  BusinessReport r;
  r.period = period;
  r.end = now;
  // Midnight 6 or 29 days back, so the period takes in 7 or 30 days including today. It ends at
  // `now`, and later entries are skipped.
  r.start = healthDayOnly(now).addSecs(-(period == ReportPeriod::week ? 6 : 29) * 86400);
  QList<std::pair<QDate, qint64>> dayTotals;
  // Holds each day's position in `dayTotals`, which keeps the days in order of first appearance; a
  // QHash alone has no dependable order.
  QHash<QDate, qsizetype> dayIndex;
  QList<std::pair<OutflowPurpose, qint64>> purposes;
  for (const auto &e : entries) {
    if (e.createdAt < r.start || e.createdAt > r.end) continue;
    ++r.entryCount;
    if (e.isInflow) {
      r.moneyInKobo += e.amountKobo;
      const QDate day = e.createdAt.date();
      auto it = dayIndex.constFind(day);
      if (it == dayIndex.cend()) {
        dayIndex.insert(day, dayTotals.size());
        dayTotals.append({day, e.amountKobo});
      } else {
        dayTotals[*it].second += e.amountKobo;
      }
      continue;
    }
    r.moneyOutKobo += e.amountKobo;
    if (!e.purpose) {
      r.unclassifiedKobo += e.amountKobo;
      continue;
    }
    auto found = std::find_if(purposes.begin(), purposes.end(), [&](const auto &p) { return p.first == *e.purpose; });
    if (found == purposes.end()) purposes.append({*e.purpose, e.amountKobo});
    else found->second += e.amountKobo;
  }
  std::stable_sort(purposes.begin(), purposes.end(), [](const auto &x, const auto &y) { return x.second > y.second; });
  r.byPurpose = purposes;
  qint64 best = 0;
  for (const auto &[day, total] : dayTotals) {
    // Strictly greater, so among equal days the one seen first wins, and a day totalling 0 is
    // never the best day.
    if (total > best) {
      best = total;
      r.bestDay = day;
    }
  }
  r.bestDayKobo = r.bestDay ? best : 0;
  // Gets all entries rather than the period's, since a week alone could not reach the 30 days of
  // history a score needs. Manual entries count in full here, unlike in evaluateForGrade.
  r.score = BusinessCreditScoreService::evaluate(entries, r.end);
  return r;
}

QString BusinessReportService::money(qint64 kobo) {
  // Negating the lowest qint64 directly would overflow. Adding 1 first and giving it back after
  // the cast to unsigned does not.
  const quint64 absolute = kobo < 0 ? quint64(-(kobo + 1)) + 1 : quint64(kobo);
  QString whole = QString::number(absolute / 100);
  // Works from the right so that the remaining positions stay valid: 1234567 becomes 1234,567 and
  // then 1,234,567.
  for (qsizetype i = whole.size() - 3; i > 0; i -= 3) whole.insert(i, u',');
  const QString cents = QStringLiteral("%1").arg(absolute % 100, 2, 10, QLatin1Char('0'));
  return (kobo < 0 ? u"-"_s : QString()) + whole + u'.' + cents;
}

QString BusinessReportService::date(const QDate &day) {
  return u"%1/%2/%3"_s.arg(day.day()).arg(day.month()).arg(day.year());
}

QString BusinessReportService::margin(qint64 tenth) {
  const qint64 a = tenth < 0 ? -tenth : tenth;
  // The sign is written separately because -5 / 10 is 0, and -0.5 would lose its minus.
  return (tenth < 0 ? u"-"_s : QString()) + QString::number(a / 10) + u'.' + QString::number(a % 10);
}

QString BusinessReportService::toMarkdown(const BusinessReport &r) {
  QString md;
  const auto line = [&md](const QString &text) { md += text + u'\n'; };
  line(u"# "_s + (r.period == ReportPeriod::week ? u"Weekly"_s : u"Monthly"_s) + u" business report"_s);
  line({});
  line(u"**Period:** "_s + date(r.start.date()) + u" to "_s + date(r.end.date()));
  line({});
  if (r.entryCount < 1) {
    line(u"No money was recorded in this period."_s);
    line({});
    line(u"Recording every sale and expense, even small ones, is what lets Talvik show you how the business is doing."_s);
    return md;
  }
  line(u"## Summary"_s);
  line({});
  line(u"| | Amount (₦) |"_s);
  line(u"| --- | --- |"_s);
  line(u"| Money in | "_s + money(r.moneyInKobo) + u" |"_s);
  line(u"| Money out | "_s + money(r.moneyOutKobo) + u" |"_s);
  const qint64 diff = r.moneyInKobo - r.moneyOutKobo;
  // The word carries the sign, so the amount is printed as positive. A difference of exactly 0
  // reads as a profit.
  line(u"| **"_s + (diff >= 0 ? u"Profit"_s : u"Loss"_s) + u"** | **"_s + money(diff < 0 ? -diff : diff) + u"** |"_s);
  if (const auto m = r.marginTenthPercent()) line(u"| Profit margin | "_s + margin(*m) + u"% |"_s);
  line({});
  if (r.bestDay) {
    line(u"**Best day:** "_s + date(*r.bestDay) + u" - ₦"_s + money(r.bestDayKobo));
    line({});
  }
  if (!r.byPurpose.isEmpty()) {
    line(u"## Where the money went"_s);
    line({});
    line(u"| Purpose | Amount (₦) |"_s);
    line(u"| --- | --- |"_s);
    for (const auto &[purpose, kobo] : r.byPurpose) line(u"| "_s + outflowPurposeLabel(purpose) + u" | "_s + money(kobo) + u" |"_s);
    if (r.unclassifiedKobo > 0) line(u"| Not yet classified | "_s + money(r.unclassifiedKobo) + u" |"_s);
    line({});
  }
  line(u"## Business rating"_s);
  line({});
  if (!r.score.score)
    line(u"Not rated yet. A rating needs at least 10 entries over 30 days, so that it means something."_s);
  else
    line(u"**"_s + businessGradeCode(r.score.grade()) + u" - "_s + r.score.band() + u"** ("_s +
         QString::number(*r.score.score) + u" out of 100)"_s);
  line({});
  if (!r.score.advice.isEmpty()) {
    line(u"## What to do next"_s);
    line({});
    for (const QString &a : r.score.advice) line(u"- "_s + a);
    line({});
  }
  line(u"Prepared by Kesu, from your own records."_s);
  return md;
}

QString BusinessReportService::toSpeech(const BusinessReport &r) {
  const bool week = r.period == ReportPeriod::week;
  if (r.entryCount < 1)
    return u"You did not record any money "_s + (week ? u"this week"_s : u"this month"_s) +
           u". Record your sales and spending, and I can tell you how the business is doing."_s;
  QString s = u"Here is your "_s + (week ? u"week"_s : u"month"_s) + u". "_s;
  s += u"You took in "_s + money(r.moneyInKobo) + u" naira, and spent "_s + money(r.moneyOutKobo) + u" naira. "_s;
  if (r.isProfitable()) s += u"That is a profit of "_s + money(r.moneyInKobo - r.moneyOutKobo) + u" naira. "_s;
  else s += u"That is a loss of "_s + money(r.moneyOutKobo - r.moneyInKobo) + u" naira. "_s;
  if (r.bestDay) s += u"Your best day was "_s + date(*r.bestDay) + u", with "_s + money(r.bestDayKobo) + u" naira. "_s;
  if (!r.score.score) s += u"You do not have a rating yet. Keep recording, and one will appear. "_s;
  else s += u"Your business rating is "_s + businessGradeCode(r.score.grade()) + u", "_s + r.score.band() + u". "_s;
  // Only the first piece of advice is spoken. scoreRecommendations puts hints for factors without
  // a value ahead of advice on weak ones, so gaps in the records are raised first.
  if (!r.score.advice.isEmpty()) s += r.score.advice.first();
  return s;
}
