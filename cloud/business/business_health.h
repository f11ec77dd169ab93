#pragma once
// A business's health from its own books, computed one way for everyone: the credit score (six
// weighted factors over 90 days), the 30-day profitability and the weekly and monthly reports. The app
// shows these from the ledger it reads; the cloud grades businesses, builds the reports it renders
// and writes alerts from the same functions over the same entries, so the owner and the server never
// disagree. Pure: entries in, figures out; nothing here reads or writes anything.

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <utility>

#include "kit/value.h"

enum class OutflowPurpose { businessExpense, supplier, ownerSalary, emergency, other };
OutflowPurpose outflowPurposeFromCode(const QString &code);
QString outflowPurposeCode(OutflowPurpose purpose);
QString outflowPurposeLabel(OutflowPurpose purpose);

// What the health computations read of one ledger entry.
struct LedgerFigure {
  bool isInflow = false;
  qint64 amountKobo = 0;
  std::optional<OutflowPurpose> purpose;  // money out only
  QDateTime createdAt;                    // local time
  bool manual = false;                    // recorded by hand: cash, a card terminal, another bank

  // Read as the app reads a businessTransactions document; a missing time reads as `fallbackTime`.
  static LedgerFigure fromMap(const kit::Map &data, const QDateTime &fallbackTime);
};

// ---- Credit score ----

enum class ScoreFactor { inflowConsistency, retainedEarnings, emergencyDiscipline, supplierPayments, cashFlowCoverage,
                         transactionFrequency };
inline constexpr std::array<ScoreFactor, 6> allScoreFactors{
    ScoreFactor::inflowConsistency, ScoreFactor::retainedEarnings, ScoreFactor::emergencyDiscipline,
    ScoreFactor::supplierPayments,  ScoreFactor::cashFlowCoverage, ScoreFactor::transactionFrequency};
int scoreFactorWeight(ScoreFactor factor);
QString scoreFactorName(ScoreFactor factor);    // "inflowConsistency"
QString scoreFactorLabel(ScoreFactor factor);   // "Money coming in regularly"
QString scoreFactorHint(ScoreFactor factor);    // shown when the factor has no value
QString scoreFactorAdvice(ScoreFactor factor);  // given when the factor is among the weakest

struct ScoreFactorResult {
  ScoreFactor factor = ScoreFactor::inflowConsistency;
  std::optional<double> value;  // [0, 1]
  std::optional<int> percent() const;
};

enum class BusinessGrade { a, b, c, d, e, unrated };
QString businessGradeCode(BusinessGrade grade);  // "A".."E", "U"
BusinessGrade businessGradeFromCode(const std::optional<QString> &code);
QString businessGradeBand(BusinessGrade grade);  // "Excellent" .. "Unrated"

struct BusinessScore {
  std::optional<int> score;
  QList<ScoreFactorResult> factors;  // all six, in factor order
  qint64 entryCount = 0;
  qint64 historyDays = 0;
  QStringList advice;

  BusinessGrade grade() const;
  QString band() const { return businessGradeBand(grade()); }
  QString plainSummary() const;
  std::optional<ScoreFactorResult> factor(ScoreFactor f) const;
};

class BusinessCreditScoreService {
 public:
  static BusinessScore evaluate(const QList<LedgerFigure> &entries, const QDateTime &now);
  static BusinessScore evaluate(const QList<LedgerFigure> &entries);
  static int applySolvencyCap(int score, const QList<ScoreFactorResult> &factors);
  // The grade others see (the staff's portfolio, lenders): the score over the entries the wallet
  // itself recorded, and never above the owner's own score, so hand-recorded entries can lower a
  // grade but never raise it.
  static BusinessScore evaluateForGrade(const QList<LedgerFigure> &entries, const QDateTime &now);
};

// ---- Profitability ----

struct DailyNet {
  qint64 moneyInKobo = 0;
  qint64 moneyOutKobo = 0;
};

enum class ForecastConfidence { none, low, medium, high };
QString forecastConfidenceLabel(ForecastConfidence confidence);

struct ProfitabilityReport {
  qint64 netKobo = 0;
  qint64 moneyInKobo = 0;
  qint64 moneyOutKobo = 0;
  std::optional<qint64> marginPerMille;
  std::optional<qint64> runwayDays;
  qint64 projectedNetKobo = 0;
  ForecastConfidence confidence = ForecastConfidence::none;
  QList<DailyNet> days;  // 30, oldest first, today last
};

class BusinessProfitabilityService {
 public:
  static ProfitabilityReport evaluate(const QList<LedgerFigure> &entries, qint64 balanceKobo, const QDateTime &now);
  static ProfitabilityReport evaluate(const QList<LedgerFigure> &entries, qint64 balanceKobo);
};

// ---- Reports ----

enum class ReportPeriod { week, month };
QString reportPeriodCode(ReportPeriod period);  // "week", "month"
std::optional<ReportPeriod> reportPeriodFromCode(const QString &code);

struct BusinessReport {
  ReportPeriod period = ReportPeriod::week;
  QDateTime start;
  QDateTime end;
  qint64 moneyInKobo = 0;
  qint64 moneyOutKobo = 0;
  qint64 entryCount = 0;
  QList<std::pair<OutflowPurpose, qint64>> byPurpose;
  qint64 unclassifiedKobo = 0;
  std::optional<QDate> bestDay;
  qint64 bestDayKobo = 0;
  BusinessScore score;

  bool isProfitable() const { return moneyInKobo - moneyOutKobo >= 0; }
  std::optional<qint64> marginTenthPercent() const;
};

class BusinessReportService {
 public:
  static BusinessReport build(const QList<LedgerFigure> &entries, ReportPeriod period, const QDateTime &now);
  static BusinessReport build(const QList<LedgerFigure> &entries, ReportPeriod period);
  static QString toMarkdown(const BusinessReport &report);
  static QString toSpeech(const BusinessReport &report);
  // "1,234,567.89": naira with two decimals and thousands separators, no currency sign.
  static QString money(qint64 kobo);
  static QString date(const QDate &day);  // "8/3/2026"
  static QString margin(qint64 tenthPercent);  // "-250.0"
};
