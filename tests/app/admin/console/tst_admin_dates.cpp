// Every date pattern of the console, printed at one fixed time.
#include <QDateTime>
#include <QLocale>
#include <QTest>

#include "app/admin/admin_dates.h"
#include "support/test_main.h"

using namespace Qt::StringLiterals;

// Runs the one check below once per data row, each row pairing a pattern constant with the exact
// text it must print.
class AdminDatesTest : public QObject {
  Q_OBJECT
 private slots:
  void everyPatternPrintsTheFixedTime_data() {
    // The column names must match the names fetched in the test function, and the values in each
    // row follow the order of the columns.
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("printed");
    using namespace admin_dates;
    QTest::newRow("hoursMinutes") << hoursMinutes << u"09:05"_s;
    QTest::newRow("hoursMinutesSeconds") << hoursMinutesSeconds << u"09:05:07"_s;
    QTest::newRow("dayMonth") << dayMonth << u"19 Dec"_s;
    QTest::newRow("dayMonthClock") << dayMonthClock << u"19 Dec, 09:05"_s;
    QTest::newRow("dayMonthClockSeconds") << dayMonthClockSeconds << u"19 Dec, 09:05:07"_s;
    QTest::newRow("dayMonthYear") << dayMonthYear << u"19 Dec 2026"_s;
    QTest::newRow("dayMonthYearClockSeconds") << dayMonthYearClockSeconds << u"19 Dec 2026, 09:05:07"_s;
    QTest::newRow("monthYear") << monthYear << u"December 2026"_s;
    QTest::newRow("monthDay") << monthDay << u"Dec 19"_s;
    QTest::newRow("monthDayClock") << monthDayClock << u"Dec 19, 09:05"_s;
    QTest::newRow("monthDayYearClockSeconds") << monthDayYearClockSeconds << u"Dec 19, 2026 09:05:07"_s;
    // The one twelve-hour row: the hour loses its leading zero here, "9:05 AM" against "09:05" in
    // the others.
    QTest::newRow("monthDayYearTwelveHour") << monthDayYearTwelveHour << u"Dec 19, 2026 - 9:05 AM"_s;
    QTest::newRow("weekdayDayMonth") << weekdayDayMonth << u"Sat 19 Dec"_s;
    QTest::newRow("fileDay") << fileDay << u"20261219"_s;
    QTest::newRow("isoDay") << isoDay << u"2026-12-19"_s;
  }
  void everyPatternPrintsTheFixedTime() {
    QFETCH(QString, pattern);
    QFETCH(QString, printed);
    // Hour, minute and second are single digits, so a pattern that drops a leading zero shows up,
    // and day 19 cannot be mistaken for month 12.
    const QDateTime at(QDate(2026, 12, 19), QTime(9, 5, 7));
    // The locale is named outright so that month and weekday names do not depend on the machine's
    // settings. English with and without a territory must print the same text.
    QCOMPARE(QLocale(QLocale::English, QLocale::UnitedStates).toString(at, pattern), printed);
    QCOMPARE(QLocale(QLocale::English).toString(at, pattern), printed);
  }
};

TALVIK_TEST(AdminDatesTest)
#include "tst_admin_dates.moc"
