// A business's health computed from its books, the one computation the app shows and the server
// grades with: the credit score, the 30-day profitability and the weekly and monthly reports, over
// small ledgers built in code.
#include <QTest>

#include "cloud/business/business_health.h"
#include "support/test_main.h"

using namespace Qt::StringLiterals;

// Lets QTest carry ledger entries in a data column, as the profitability rows do. It has to stand
// at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(LedgerFigure)

namespace {

// Thursday 17 December 2026, 15:00 in Lagos.
const QDateTime healthNow(QDate(2026, 12, 17), QTime(15, 0), Qt::LocalTime);

// Filled by position: direction, kobo, purpose, time, hand-recorded. Money in is given no purpose.
LedgerFigure healthIn(qint64 kobo, const QDateTime &at, bool manual = false) { return {true, kobo, std::nullopt, at, manual}; }
LedgerFigure healthOut(qint64 kobo, const QDateTime &at, std::optional<OutflowPurpose> purpose = std::nullopt,
                       bool manual = false) {
  return {false, kobo, purpose, at, manual};
}
// Takes fractions of a day and cuts them to whole seconds: 0.1 is 8640 seconds, so 12:36 on the
// same day. Tests use small offsets to order entries within a day.
QDateTime healthDaysAgo(double days) { return healthNow.addSecs(-qint64(days * 86400)); }

// Empty when the factor could not be judged. That differs from a judged 0.0, so callers use
// value_or(-1) to keep the two apart.
std::optional<double> healthFactorOf(const BusinessScore &s, ScoreFactor f) { return s.factor(f)->value; }

// `count` entries, one every `spacingDays` back from now, alternating money in and money out.
QList<LedgerFigure> healthSpread(int count, double spacingDays, qint64 inKobo, qint64 outKobo,
                                 std::optional<OutflowPurpose> purpose = std::nullopt) {
  QList<LedgerFigure> out;
  // Entry 0 is money in at the present moment. With 12 entries 3 days apart, the ages run from 0
  // to 33 days, six in and six out.
  for (int i = 0; i < count; ++i)
    out << (i % 2 == 0 ? healthIn(inKobo, healthDaysAgo(i * spacingDays)) : healthOut(outKobo, healthDaysAgo(i * spacingDays), purpose));
  return out;
}

}  // namespace

// Wherever time matters, the tests pass healthNow in, so results do not hang on the day the suite
// runs. Amounts are whole kobo throughout.
class BusinessHealthTest : public QObject {
  Q_OBJECT

 private slots:
  void anEmptyLedgerIsUnrated() {
    const BusinessScore s = BusinessCreditScoreService::evaluate({}, healthNow);
    QVERIFY(!s.score);
    QCOMPARE(s.grade(), BusinessGrade::unrated);
    QCOMPARE(s.band(), u"Unrated"_s);
    // The factors are all listed even when none has a value, so a reader of the list must check
    // each value before using it.
    QCOMPARE(s.factors.size(), 6);
    for (const auto &f : s.factors) QVERIFY(!f.value);
    QCOMPARE(s.entryCount, 0);
    QCOMPARE(s.historyDays, 0);
    QCOMPARE(s.advice, QStringList{u"Record your first sale to start building your score."_s});
  }

  // At least 10 entries and 30 days (historyDays) before any rating.
  void aScoreWaitsForEnoughHistory_data() {
    QTest::addColumn<int>("count");
    QTest::addColumn<double>("oldestDays");
    QTest::addColumn<bool>("scored");
    QTest::addColumn<int>("historyDays");
    // History is the whole days elapsed since the oldest entry, plus one. Here 29.2 gives 29 + 1 =
    // 30, just enough.
    QTest::newRow("ten entries, 29 days and some hours") << 10 << 29.2 << true << 30;
    // Counted by the calendar this would be 30 days as well, since the entry falls on 18 November.
    // By elapsed time it is 28 + 1 = 29, so no rating yet.
    QTest::newRow("ten entries, 28 days 23 hours") << 10 << (28.0 + 23.0 / 24) << false << 29;
    // Long history does not make up for too few entries.
    QTest::newRow("nine entries over 60 days") << 9 << 60.0 << false << 61;
  }
  void aScoreWaitsForEnoughHistory() {
    QFETCH(int, count);
    QFETCH(double, oldestDays);
    QFETCH(bool, scored);
    QFETCH(int, historyDays);
    // One entry fewer than asked for, a day apart from now back; the line below adds the last one,
    // whose age alone decides the history. For 10, that is ages 0 to 8 days and then the oldest.
    QList<LedgerFigure> entries = healthSpread(count - 1, 1, 5000, 1000, OutflowPurpose::supplier);
    entries << healthIn(5000, healthDaysAgo(oldestDays));
    const BusinessScore s = BusinessCreditScoreService::evaluate(entries, healthNow);
    QCOMPARE(s.score.has_value(), scored);
    QCOMPARE(s.historyDays, historyDays);
    QCOMPARE(s.entryCount, count);
    QVERIFY(s.factor(ScoreFactor::cashFlowCoverage)->value);  // judged even without a rating
    QVERIFY(!s.advice.isEmpty());
  }

  void theWindowIsNinetyDaysInclusive() {
    const BusinessScore at = BusinessCreditScoreService::evaluate({healthIn(100, healthDaysAgo(90))}, healthNow);
    // With money in and nothing spent, coverage is full.
    QCOMPARE(healthFactorOf(at, ScoreFactor::cashFlowCoverage).value_or(-1), 1.0);
    const BusinessScore older = BusinessCreditScoreService::evaluate({healthIn(100, healthDaysAgo(90).addSecs(-1))}, healthNow);
    QVERIFY(!healthFactorOf(older, ScoreFactor::cashFlowCoverage));
    // One second past the window the entry stops feeding the factors, but it still counts as an
    // entry and still sets the length of the history: 90 whole days plus one.
    QCOMPARE(older.entryCount, 1);
    QCOMPARE(older.historyDays, 91);
  }

  // Unclassified money out: the three purpose factors say nothing; the score is the mean of the rest.
  void unclassifiedSpendingLeavesThePurposeFactorsOut() {
    // Ages reach 33 days, so history is 34 and the ledger is long enough to be rated without any
    // purposes.
    const QList<LedgerFigure> entries = healthSpread(12, 3, 5000, 4000);
    const BusinessScore s = BusinessCreditScoreService::evaluate(entries, healthNow);
    for (ScoreFactor f : {ScoreFactor::retainedEarnings, ScoreFactor::emergencyDiscipline, ScoreFactor::supplierPayments})
      QVERIFY(!healthFactorOf(s, f));
    QVERIFY(s.score);
    // The weights of the three judged factors are 25, 15 and 10. Dividing by their sum, 50, and
    // not by the weight of all six keeps an unjudged factor from counting as a zero.
    const double mean = (*healthFactorOf(s, ScoreFactor::inflowConsistency) * 25 + *healthFactorOf(s, ScoreFactor::cashFlowCoverage) * 15 +
                         *healthFactorOf(s, ScoreFactor::transactionFrequency) * 10) /
                        50 * 100;
    // The cap comes after rounding, on the whole-number score, so the expected value has to be
    // built in the same order.
    QCOMPARE(*s.score, BusinessCreditScoreService::applySolvencyCap(int(std::lround(mean)), s.factors));
    // Three factors lack a value for the same reason, yet the advice appears once.
    QCOMPARE(s.advice.count(u"Say what your spending was for when you record Money out."_s), 1);
  }

  void moneyOutOnlyIsCappedAtD() {
    QList<LedgerFigure> entries;
    // Twelve entries aged 1 to 34 days, enough for a rating, so the low score comes from the cap
    // and not from a short history.
    for (int i = 0; i < 12; ++i) entries << healthOut(1000, healthDaysAgo(1 + i * 3), OutflowPurpose::supplier);
    const BusinessScore s = BusinessCreditScoreService::evaluate(entries, healthNow);
    QCOMPARE(healthFactorOf(s, ScoreFactor::inflowConsistency).value_or(-1), 0.0);
    QCOMPARE(healthFactorOf(s, ScoreFactor::cashFlowCoverage).value_or(-1), 0.0);
    // 39 is the highest score below grade C, which begins at 40.
    QVERIFY(s.score && *s.score <= 39);
    // Everything less than a day old: there are no weeks to judge consistency by.
    QVERIFY(!healthFactorOf(BusinessCreditScoreService::evaluate({healthOut(5, healthDaysAgo(0.5))}, healthNow),
                      ScoreFactor::inflowConsistency));
  }

  void earningLessThanSpendingCapsTheGrade() {
    QList<LedgerFigure> entries;
    // Forty pairs, two days apart, the oldest a little over 78 days old, so all of them lie inside
    // the 90-day window.
    for (int i = 0; i < 40; ++i) {
      entries << healthIn(9000, healthDaysAgo(i * 2 + 0.1));
      entries << healthOut(10000, healthDaysAgo(i * 2 + 0.2), OutflowPurpose::supplier);
    }
    const BusinessScore s = BusinessCreditScoreService::evaluate(entries, healthNow);
    // Money in is nine tenths of money out, 9000 against 10000, and that earns only 0.3 of the
    // factor. Rounding to three places keeps floating-point noise out of the comparison.
    QCOMPARE(std::round(*healthFactorOf(s, ScoreFactor::cashFlowCoverage) * 1000) / 1000, 0.3);
    // Coverage weighs 15 and loses 0.7 of that, 10.5. Even over a total weight of only 50 this
    // would cost 21 points and leave 79, so 59 is the cap at work: the top of grade C.
    QCOMPARE(*s.score, 59);  // every other factor is at full marks
  }

  // Each grade includes its lower bound: 80 is already A and 79 still B, 20 is D and 19 E.
  void gradesFollowTheScore_data() {
    QTest::addColumn<int>("score");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("band");
    QTest::newRow("80") << 80 << "A" << "Excellent";
    QTest::newRow("79") << 79 << "B" << "Good";
    QTest::newRow("60") << 60 << "B" << "Good";
    QTest::newRow("40") << 40 << "C" << "Average";
    QTest::newRow("20") << 20 << "D" << "Poor";
    QTest::newRow("19") << 19 << "E" << "Failure";
  }
  void gradesFollowTheScore() {
    QFETCH(int, score);
    QFETCH(QString, code);
    QFETCH(QString, band);
    // Only the score is set, by hand: grade and band follow from it without any factors or
    // entries.
    BusinessScore s;
    s.score = score;
    QCOMPARE(businessGradeCode(s.grade()), code);
    QCOMPARE(s.band(), band);
    // The code must also read back to the same grade, since it is what gets passed around as text.
    QCOMPARE(businessGradeFromCode(code), s.grade());
  }

  // A lower-case or absent code reads as unrated and raises no error, so a caller cannot tell a
  // bad code from a business without a rating.
  void gradeCodesAreExact() {
    QCOMPARE(businessGradeFromCode(u"a"_s), BusinessGrade::unrated);
    QCOMPARE(businessGradeFromCode(u""_s), BusinessGrade::unrated);
    QCOMPARE(businessGradeFromCode(std::nullopt), BusinessGrade::unrated);
    QCOMPARE(businessGradeCode(BusinessGrade::unrated), u"U"_s);
  }

  // The two weakest factors below 0.8 give their advice in factor order; a third weak one does not.
  void adviceNamesTheTwoWeakestFactors() {
    QList<LedgerFigure> entries;
    // Money in every week; out: half emergency, half wages, so retained and discipline are weak.
    for (int w = 0; w < 13; ++w) {
      // The oldest entry is 12 × 7 + 2 = 86 days old, so all 13 weeks count. Each week takes in
      // 10000 and spends 6000.
      entries << healthIn(10000, healthDaysAgo(w * 7 + 0.5));
      entries << healthOut(3000, healthDaysAgo(w * 7 + 1), OutflowPurpose::emergency);
      entries << healthOut(3000, healthDaysAgo(w * 7 + 2), OutflowPurpose::ownerSalary);
    }
    const BusinessScore s = BusinessCreditScoreService::evaluate(entries, healthNow);
    // The spending has purposes but none goes to a supplier, so the factor is judged and is zero.
    // With unclassified spending it would have no value at all.
    QCOMPARE(healthFactorOf(s, ScoreFactor::supplierPayments).value_or(-1), 0.0);
    QCOMPARE(s.advice, QStringList({scoreFactorAdvice(ScoreFactor::supplierPayments),
                                    scoreFactorAdvice(ScoreFactor::retainedEarnings)}));
  }

  void healthyRecordsCloseWithPraise() {
    QList<LedgerFigure> entries;
    // Sixty days, each with 20000 in and 5000 out to a supplier, which earns full marks on every
    // factor.
    for (int d = 0; d < 60; ++d) {
      entries << healthIn(20000, healthDaysAgo(d + 0.1));
      entries << healthOut(5000, healthDaysAgo(d + 0.2), OutflowPurpose::supplier);
    }
    const BusinessScore s = BusinessCreditScoreService::evaluate(entries, healthNow);
    QCOMPARE(*s.score, 100);
    // The praise stands alone in the list; it is not added after other advice.
    QCOMPARE(s.advice, QStringList{u"Keep doing what you are doing - your records look healthy."_s});
  }

  // Hand-recorded entries can lower the grade others see, never raise it.
  void handRecordedEntriesNeverRaiseTheGrade() {
    QList<LedgerFigure> wallet;
    // The wallet spends 40 × 5000 = 200000 and takes in 14 × 3000 = 42000, a poor record that cash
    // entries could easily hide.
    for (int d = 0; d < 40; ++d) wallet << healthOut(5000, healthDaysAgo(d + 0.2), OutflowPurpose::supplier);
    for (int d = 0; d < 40; d += 3) wallet << healthIn(3000, healthDaysAgo(d + 0.1));
    QList<LedgerFigure> withCash = wallet;
    // Marked as hand-recorded: 2000000 kobo of claimed sales, far more than all the spending.
    for (int d = 0; d < 40; ++d) withCash << healthIn(50000, healthDaysAgo(d + 0.3), true);
    const BusinessScore own = BusinessCreditScoreService::evaluate(withCash, healthNow);
    const BusinessScore graded = BusinessCreditScoreService::evaluateForGrade(withCash, healthNow);
    // The owner's own score does count the cash, so the two evaluations must differ for the next
    // check to mean anything.
    QVERIFY(*own.score > *graded.score);
    // The defaults differ, -1 and -2, so two missing scores would fail here and not pass as equal.
    QCOMPARE(graded.score.value_or(-1), BusinessCreditScoreService::evaluate(wallet, healthNow).score.value_or(-2));
    QList<LedgerFigure> withCosts = wallet;
    // Now the hand-recorded entries are costs, 90000 a day as emergencies. These are not set
    // aside: the graded score must equal the one that counts them.
    for (int d = 0; d < 40; ++d) withCosts << healthOut(90000, healthDaysAgo(d + 0.4), OutflowPurpose::emergency, true);
    QCOMPARE(BusinessCreditScoreService::evaluateForGrade(withCosts, healthNow).score.value_or(-1),
             BusinessCreditScoreService::evaluate(withCosts, healthNow).score.value_or(-2));
  }

  // ---- Profitability ----

  void profitabilityOverThirtyDays_data() {
    QTest::addColumn<QList<LedgerFigure>>("entries");
    QTest::addColumn<qint64>("balance");
    QTest::addColumn<qint64>("net");
    QTest::addColumn<qint64>("margin");  // -1: none
    QTest::addColumn<qint64>("projected");
    QTest::addColumn<qint64>("runway");  // -1: none
    QTest::addColumn<int>("confidence");
    QTest::newRow("nothing") << QList<LedgerFigure>{} << qint64(0) << qint64(0) << qint64(-1) << qint64(0) << qint64(-1)
                             << int(ForecastConfidence::none);
    // One observed day, so the projection is 30 times its net: -500 × 30 = -15000. The margin is
    // per mille of money in, -500 × 1000 / 1000 = -500. With no balance there is no runway to
    // give.
    QTest::newRow("a loss of half") << QList<LedgerFigure>{healthIn(1000, healthDaysAgo(0)), healthOut(1500, healthDaysAgo(0))}
                                    << qint64(0) << qint64(-500) << qint64(-500) << qint64(-15000) << qint64(-1)
                                    << int(ForecastConfidence::low);
    // The margin is 1 × 1000 / 3 = 333.3, cut to 333.
    QTest::newRow("margin truncates") << QList<LedgerFigure>{healthIn(3, healthDaysAgo(0)), healthOut(2, healthDaysAgo(0))} << qint64(0)
                                      << qint64(1) << qint64(333) << qint64(30) << qint64(-1) << int(ForecastConfidence::low);
    QTest::newRow("one sale today") << QList<LedgerFigure>{healthIn(50000, healthDaysAgo(0))} << qint64(0) << qint64(50000)
                                    << qint64(1000) << qint64(1500000) << qint64(-1) << int(ForecastConfidence::low);
    // Nine days back and today make ten observed days, so the loss is 3000 a day. That projects to
    // -90000 over thirty days, and a balance of 10000 lasts 3.3 days, given as 3. Without money in
    // there is no margin.
    const QList<LedgerFigure> losing{healthOut(30000, QDateTime(healthNow.date().addDays(-9), QTime(10, 0)))};
    QTest::newRow("losing with cash") << losing << qint64(10000) << qint64(-30000) << qint64(-1) << qint64(-90000)
                                      << qint64(3) << int(ForecastConfidence::low);
    // The same loss with an empty balance: the runway is absent, not zero days.
    QTest::newRow("losing with none") << losing << qint64(0) << qint64(-30000) << qint64(-1) << qint64(-90000) << qint64(-1)
                                      << int(ForecastConfidence::low);
    // An entry dated after the moment of evaluation adds no money and does not count as history
    // either, so confidence stays at none.
    QTest::newRow("tomorrow is ignored") << QList<LedgerFigure>{healthIn(700, healthNow.addDays(1))} << qint64(0) << qint64(0)
                                         << qint64(-1) << qint64(0) << qint64(-1) << int(ForecastConfidence::none);
  }
  void profitabilityOverThirtyDays() {
    QFETCH(QList<LedgerFigure>, entries);
    QFETCH(qint64, balance);
    QFETCH(qint64, net);
    QFETCH(qint64, margin);
    QFETCH(qint64, projected);
    QFETCH(qint64, runway);
    QFETCH(int, confidence);
    const ProfitabilityReport r = BusinessProfitabilityService::evaluate(entries, balance, healthNow);
    QCOMPARE(r.netKobo, net);
    QCOMPARE(r.marginPerMille.value_or(-1), margin);
    QCOMPARE(r.projectedNetKobo, projected);
    QCOMPARE(r.runwayDays.value_or(-1), runway);
    QCOMPARE(int(r.confidence), confidence);
    // The daily series has its full thirty places even for an empty ledger, so it can be drawn
    // without filling gaps.
    QCOMPARE(r.days.size(), 30);
  }

  void theThirtyDaysAreCalendarDays() {
    const QDateTime first(healthNow.date().addDays(-29), QTime(0, 0, 1));
    // Only 29 days and 15 hours old at healthNow, so a window of 30 × 24 hours would have let it
    // in. Counting calendar days, today and the 29 before it, leaves it out.
    const QDateTime gone(healthNow.date().addDays(-30), QTime(23, 59));
    const ProfitabilityReport r =
        BusinessProfitabilityService::evaluate({healthIn(400, first), healthIn(900, gone), healthOut(5, healthNow)}, 0, healthNow);
    // The series runs from the oldest day to today.
    QCOMPARE(r.days.first().moneyInKobo, 400);
    QCOMPARE(r.days.last().moneyOutKobo, 5);
    QCOMPARE(r.moneyInKobo, 400);
    QCOMPARE(r.projectedNetKobo, 395);  // 30 observed days
  }

  // At 21 observed days the tenth active day lifts medium to high; at 14 the fifth lifts low to
  // medium. Thirteen days stay low though money moved on every one of them.
  void confidenceGrowsWithHistory_data() {
    QTest::addColumn<int>("observed");
    QTest::addColumn<int>("active");
    QTest::addColumn<int>("confidence");
    QTest::newRow("21 days, 9 active") << 21 << 9 << int(ForecastConfidence::medium);
    QTest::newRow("21 days, 10 active") << 21 << 10 << int(ForecastConfidence::high);
    QTest::newRow("13 days, 13 active") << 13 << 13 << int(ForecastConfidence::low);
    QTest::newRow("14 days, 4 active") << 14 << 4 << int(ForecastConfidence::low);
    QTest::newRow("14 days, 5 active") << 14 << 5 << int(ForecastConfidence::medium);
  }
  void confidenceGrowsWithHistory() {
    QFETCH(int, observed);
    QFETCH(int, active);
    QFETCH(int, confidence);
    QList<LedgerFigure> entries;
    // The first entry sets the observed span and the rest follow on the next days. For 21 observed
    // and 9 active they fall 20 to 12 days back; today counts as an observed day.
    for (int i = 0; i < active; ++i) entries << healthIn(100, QDateTime(healthNow.date().addDays(-(observed - 1) + i), QTime(9, 0)));
    QCOMPARE(int(BusinessProfitabilityService::evaluate(entries, 0, healthNow).confidence), confidence);
  }

  // ---- Reports ----

  void moneyIsWrittenInNaira_data() {
    // Amounts are kept in kobo, 100 to the naira, and always written with two decimals: 5 becomes
    // 0.05. Thousands are grouped, and a minus sign goes before the first digit.
    QTest::addColumn<qint64>("kobo");
    QTest::addColumn<QString>("text");
    QTest::newRow("millions") << qint64(123456789) << "1,234,567.89";
    QTest::newRow("kobo") << qint64(5) << "0.05";
    QTest::newRow("negative") << qint64(-150000) << "-1,500.00";
    QTest::newRow("hundreds") << qint64(99900) << "999.00";
  }
  void moneyIsWrittenInNaira() {
    QFETCH(qint64, kobo);
    QFETCH(QString, text);
    QCOMPARE(BusinessReportService::money(kobo), text);
  }

  void anEmptyPeriodHasTheShortForms() {
    // The one entry is 20 days old, outside the week, so the period is empty though the ledger is
    // not.
    const BusinessReport r = BusinessReportService::build({healthIn(500, healthDaysAgo(20))}, ReportPeriod::week, healthNow);
    QCOMPARE(r.entryCount, 0);
    QVERIFY(!r.bestDay);
    QCOMPARE(r.score.entryCount, 1);  // the rating reads every entry given
    // The short form leaves out summary, rating and advice altogether, so no table of zeros is
    // printed.
    QCOMPARE(BusinessReportService::toMarkdown(r),
             u"# Weekly business report\n\n**Period:** 11/12/2026 to 17/12/2026\n\nNo money was recorded in this period.\n\n"
             u"Recording every sale and expense, even small ones, is what lets Talvik show you how the business is doing.\n"_s);
    QCOMPARE(BusinessReportService::toSpeech(r),
             u"You did not record any money this week. Record your sales and spending, and I can tell you how the business is "
             u"doing."_s);
  }

  // The week starts at local midnight six days back (a Friday for this Thursday); entries after the
  // moment of building are left out.
  void aWeekIsTheLastSevenCalendarDays() {
    const QDateTime start(QDate(2026, 12, 11), QTime(0, 0));
    // The three entries sit on the first moment of the week, one second before it and one second
    // after now. Their amounts differ, so a total of 100 shows exactly which one was counted.
    const BusinessReport r = BusinessReportService::build(
        {healthIn(100, start), healthIn(200, start.addSecs(-1)), healthIn(400, healthNow.addSecs(1))}, ReportPeriod::week,
        healthNow);
    QCOMPARE(r.start, start);
    QCOMPARE(r.entryCount, 1);
    QCOMPARE(r.moneyInKobo, 100);
    // The month is thirty calendar days ending today, 18 November to 17 December, and not the
    // month of December so far.
    const BusinessReport month = BusinessReportService::build({}, ReportPeriod::month, healthNow);
    QCOMPARE(month.start, QDateTime(QDate(2026, 11, 18), QTime(0, 0)));
  }

  void aFullReport() {
    const QDateTime tue(QDate(2026, 12, 15), QTime(10, 0)), wed(QDate(2026, 12, 16), QTime(11, 0));
    // Newest first, as the screen passes them; two purposes tie and keep the order first met.
    const QList<LedgerFigure> entries{healthIn(300000, wed),
                                      healthOut(50000, wed, OutflowPurpose::supplier),
                                      healthIn(300000, tue),
                                      healthOut(50000, tue, OutflowPurpose::emergency),
                                      healthOut(20000, tue)};
    const BusinessReport r = BusinessReportService::build(entries, ReportPeriod::week, healthNow);
    QCOMPARE(*r.bestDay, wed.date());  // a tie goes to the day met first
    // Supplier and emergency both come to 50000; the supplier entry stands first in the list, so
    // it leads.
    QCOMPARE(r.byPurpose.first().first, OutflowPurpose::supplier);
    // In tenths of a percent: 480000 kept of 600000 taken in is 800, printed as 80.0%.
    QCOMPARE(r.marginTenthPercent().value_or(-1), qint64(800));
    // Unclassified spending takes the last row of the table, after the named purposes. Five
    // entries over three days are too few for a rating, so that section explains what is needed.
    QCOMPARE(BusinessReportService::toMarkdown(r),
             u"# Weekly business report\n\n**Period:** 11/12/2026 to 17/12/2026\n\n## Summary\n\n| | Amount (₦) |\n| --- | --- |\n"
             u"| Money in | 6,000.00 |\n| Money out | 1,200.00 |\n| **Profit** | **4,800.00** |\n| Profit margin | 80.0% |\n\n"
             u"**Best day:** 16/12/2026 - ₦3,000.00\n\n## Where the money went\n\n| Purpose | Amount (₦) |\n| --- | --- |\n"
             u"| Paying a supplier | 500.00 |\n| Emergency | 500.00 |\n| Not yet classified | 200.00 |\n\n## Business rating\n\n"
             u"Not rated yet. A rating needs at least 10 entries over 30 days, so that it means something.\n\n"
             u"## What to do next\n\n"_s +
                 [&] {
                   // The advice lines are taken from the report itself, so this test fixes where
                   // and how they are printed, while other tests fix which advice is given.
                   QString lines;
                   for (const QString &a : r.score.advice) lines += u"- "_s + a + u'\n';
                   return lines;
                 }() +
                 u"\nPrepared by Kesu, from your own records.\n"_s);
    // Speech carries only the first piece of advice, where the written report lists them all.
    QCOMPARE(BusinessReportService::toSpeech(r),
             u"Here is your week. You took in 6,000.00 naira, and spent 1,200.00 naira. That is a profit of 4,800.00 naira. "
             u"Your best day was 16/12/2026, with 3,000.00 naira. You do not have a rating yet. Keep recording, and one will "
             u"appear. "_s + r.score.advice.first());
  }

  void marginsAndLosses_data() {
    QTest::addColumn<qint64>("in");
    QTest::addColumn<qint64>("out");
    QTest::addColumn<QString>("margin");  // empty: no margin line
    QTest::addColumn<QString>("result");
    // 2 kobo kept of 3 is 666 per mille after truncation, so 66.6% and not 66.7%.
    QTest::newRow("truncated") << qint64(3) << qint64(1) << "| Profit margin | 66.6% |" << "| **Profit** | **0.02** |";
    // The word Loss carries the sign, so the amount is printed without a minus; the margin keeps
    // its own and can go below -100%.
    QTest::newRow("a deep loss") << qint64(100000) << qint64(350000) << "| Profit margin | -250.0% |"
                                 << "| **Loss** | **2,500.00** |";
    // A result of exactly zero is called a profit.
    QTest::newRow("break even") << qint64(5000) << qint64(5000) << "| Profit margin | 0.0% |" << "| **Profit** | **0.00** |";
    // With nothing taken in there is nothing to divide by, so the margin line is left out.
    QTest::newRow("nothing in") << qint64(0) << qint64(5000) << "" << "| **Loss** | **50.00** |";
  }
  void marginsAndLosses() {
    QFETCH(qint64, in);
    QFETCH(qint64, out);
    QFETCH(QString, margin);
    QFETCH(QString, result);
    const BusinessReport r =
        BusinessReportService::build({healthIn(in, healthDaysAgo(0.1)), healthOut(out, healthDaysAgo(0.1))}, ReportPeriod::week, healthNow);
    const QString md = BusinessReportService::toMarkdown(r);
    QVERIFY2(md.contains(result), qPrintable(md));
    // Looks for the line's label, so that a row without a margin fails if the line is printed with
    // any figure at all.
    QCOMPARE(md.contains(u"Profit margin"_s), !margin.isEmpty());
    if (!margin.isEmpty()) QVERIFY(md.contains(margin));
    if (in == 0) QVERIFY(!r.bestDay);
    if (in == out) QVERIFY(BusinessReportService::toSpeech(r).contains(u"That is a profit of 0.00 naira. "_s));
  }

  void unclassifiedSpendingHasNoSpendingSection() {
    const BusinessReport r = BusinessReportService::build({healthOut(700, healthDaysAgo(0.1)), healthIn(0, healthDaysAgo(0.2))},
                                                          ReportPeriod::week, healthNow);
    // Spending without a purpose is summed apart from the purposes. When it is all there is, the
    // whole section goes; next to named purposes it would get its own row.
    QVERIFY(r.byPurpose.isEmpty());
    QCOMPARE(r.unclassifiedKobo, 700);
    QVERIFY(!r.bestDay);  // money in of 0 is no best day
    QVERIFY(!BusinessReportService::toMarkdown(r).contains(u"Where the money went"_s));
  }

  // The server reads stored entries as the app does.
  void storedEntriesAreReadAsTheAppReadsThem() {
    // Stored forms differ from the fields: the direction is a word, the amount may be text, the
    // purpose is in snake case, and the source says whether the entry was made by hand.
    const LedgerFigure f = LedgerFigure::fromMap(
        {{"direction", "debit"}, {"amountKobo", "2500"}, {"purpose", "owner_salary"}, {"createdAt", "2026-03-05T13:07:00.000Z"},
         {"source", "manual"}},
        healthNow);
    QVERIFY(!f.isInflow);
    QCOMPARE(f.amountKobo, 2500);
    QVERIFY(f.purpose == OutflowPurpose::ownerSalary);
    // 13:07 UTC becomes 14:07, because times are turned into local time, an hour ahead as in
    // Lagos. The check needs the tests to run in such a zone.
    QCOMPARE(f.createdAt.time(), QTime(14, 7));
    QVERIFY(f.manual);
    // Without a direction the isInflow flag decides. A purpose on money in is dropped, and an
    // entry without a time takes the moment passed in.
    const LedgerFigure in = LedgerFigure::fromMap({{"isInflow", true}, {"purpose", "supplier"}}, healthNow);
    QVERIFY(in.isInflow && !in.purpose);
    QCOMPARE(in.createdAt, healthNow);
  }
};

TALVIK_TEST(BusinessHealthTest)
#include "tst_business_health.moc"
