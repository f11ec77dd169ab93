/*
 * Pins the wording of short ages, full times and day headings, and the way the TalvikTime widget
 * combines them. Tests whose result depends on the present create a kit::FakeClock first, so the
 * formatting code reads a fixed "now". The rows given in UTC rely on the local zone being one hour
 * ahead, which carries 23:30 into the next day.
 */
#include "app/common/text/talvik_time.h"
#include "kit/clock.h"
#include "support/test_main.h"

#include <QTest>
#include <QToolTip>
#include "support/wait.h"

namespace {
// Local wall-clock times (the tests run in Africa/Lagos, UTC+1 all year).
QDateTime at(int y, int mo, int d, int h, int mi, int s = 0) { return QDateTime(QDate(y, mo, d), QTime(h, mi, s)); }
}  // namespace

class TimeLabelsTest : public QObject {
  Q_OBJECT
 private slots:
  void shortTime_data() {
    QTest::addColumn<qint64>("agoSeconds");
    QTest::addColumn<QString>("expected");
    // A time in the future, as from a device whose clock runs ahead, reads "now" and not a
    // negative age.
    QTest::newRow("future") << qint64(-3600) << "now";
    QTest::newRow("0s") << qint64(0) << "now";
    QTest::newRow("59s") << qint64(59) << "now";
    QTest::newRow("60s") << qint64(60) << "1m";
    // Ages are cut down, not rounded: one second short of an hour is still "59m".
    QTest::newRow("59m59s") << qint64(59 * 60 + 59) << "59m";
    QTest::newRow("60m") << qint64(3600) << "1h";
    QTest::newRow("23h59m") << qint64(23 * 3600 + 59 * 60) << "23h";
    QTest::newRow("24h") << qint64(24 * 3600) << "1d";
    QTest::newRow("6d23h") << qint64(6 * 86400 + 23 * 3600) << "6d";
    // From seven days on the age becomes a date: 15 January minus 7 days is 8 January, without a
    // year because it is the current one.
    QTest::newRow("7d same year") << qint64(7 * 86400) << "8 Jan";
    // 30 days before 15 January 2026 falls in the previous year, so the year is added.
    QTest::newRow("last year") << qint64(30 * 86400) << "16 Dec 2025";
  }
  void shortTime() {
    QFETCH(qint64, agoSeconds);
    QFETCH(QString, expected);
    // The clock stands still, so the time computed here and the "now" read inside the function
    // agree; otherwise the 59s row could slip over to "1m".
    kit::FakeClock clock(at(2026, 1, 15, 10, 0));
    QCOMPARE(talvikShortTime(kit::Clock::now().addSecs(-agoSeconds)), expected);
  }

  void fullTimeIsLocal24Hour() {
    QCOMPARE(talvikFullTime(at(2026, 3, 5, 14, 7)), QStringLiteral("5 Mar 2026, 14:07"));
    const QDateTime utc(QDate(2026, 3, 5), QTime(23, 30), Qt::UTC);  // 00:30 the next day in Lagos
    QCOMPARE(talvikFullTime(utc), QStringLiteral("6 Mar 2026, 00:30"));
  }

  void dayLabel_data() {
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QDateTime>("time");
    QTest::addColumn<QString>("expected");
    // One minute past midnight separates calendar days from elapsed hours: 23:59 the evening
    // before is two minutes ago and must still be "Yesterday".
    const QDateTime early = at(2026, 1, 15, 0, 1);  // a Thursday, just after midnight
    QTest::newRow("later today") << early << at(2026, 1, 15, 23, 0) << "Today";
    // Days after today are not named separately; they fall under "Today" too.
    QTest::newRow("tomorrow") << early << at(2026, 1, 16, 9, 0) << "Today";
    QTest::newRow("23:59 yesterday") << early << at(2026, 1, 14, 23, 59) << "Yesterday";
    QTest::newRow("two days") << early << at(2026, 1, 13, 12, 0) << "Tuesday";
    // Weekday names reach back six days. On the seventh the name would equal today's, so a date
    // takes over.
    QTest::newRow("six days") << early << at(2026, 1, 9, 0, 0) << "Friday";
    // Only 6 days, 6 hours and 1 minute have passed, but seven calendar days, and the calendar
    // decides.
    QTest::newRow("seven days") << early << at(2026, 1, 8, 18, 0) << "Thu 8 Jan";
    QTest::newRow("last year") << early << at(2025, 12, 31, 8, 0) << "31 Dec 2025";
    // 23:30 UTC on the 14th is 00:30 on the 15th locally; without the conversion this would read
    // "Yesterday".
    QTest::newRow("utc late evening is local tomorrow")
        << at(2026, 1, 15, 12, 0) << QDateTime(QDate(2026, 1, 14), QTime(23, 30), Qt::UTC) << "Today";
  }
  void dayLabel() {
    QFETCH(QDateTime, now);
    QFETCH(QDateTime, time);
    QFETCH(QString, expected);
    kit::FakeClock clock(now);
    QCOMPARE(talvikDayLabel(time), expected);
  }

  void sameDay() {
    QVERIFY(talvikSameDay(at(2026, 1, 15, 0, 0), at(2026, 1, 15, 23, 59)));
    QVERIFY(!talvikSameDay(at(2026, 1, 14, 23, 59), at(2026, 1, 15, 0, 1)));
    // Same day and month but another year, so the whole date has to be compared.
    QVERIFY(!talvikSameDay(at(2026, 1, 15, 10, 0), at(2025, 1, 15, 10, 0)));
    // 23:30 UTC is already the next morning in Lagos.
    QVERIFY(talvikSameDay(QDateTime(QDate(2026, 1, 14), QTime(23, 30), Qt::UTC), at(2026, 1, 15, 10, 0)));
  }

  void timeViewShowsShortAndSpeaksFull() {
    kit::FakeClock clock(at(2026, 1, 15, 10, 0));
    // Prefix and suffix surround both the visible label and the accessible name, while the tip
    // holds the bare full time. From 09:55 to 10:00 gives "5m".
    TalvikTime view(at(2026, 1, 15, 9, 55), QStringLiteral("· "), QStringLiteral(" · edited"));
    QCOMPARE(view.label()->text(), QStringLiteral("· 5m · edited"));
    QCOMPARE(view.accessibleName(), QStringLiteral("· 15 Jan 2026, 09:55 · edited"));
    QCOMPARE(view.tipText(), QStringLiteral("15 Jan 2026, 09:55"));
  }

  void tapShowsTheFullTime() {
    kit::FakeClock clock(at(2026, 1, 15, 10, 0));
    TalvikTime view(at(2026, 1, 15, 8, 0));
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QTest::mouseClick(&view, Qt::LeftButton);
    TRY_COMPARE(QToolTip::text(), QStringLiteral("15 Jan 2026, 08:00"));
    // The tooltip is shared by the whole process, so it is put away before another test can read
    // it.
    QToolTip::hideText();
  }
};

TALVIK_TEST(TimeLabelsTest)
#include "tst_time_labels.moc"
