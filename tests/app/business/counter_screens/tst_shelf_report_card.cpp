// The daily close card's sums: which closes fall in the window, how channels and best sellers add up,
// and the lines it writes about the newest close.

#include <QTest>

#include "app/business/counter/shelf_report_card.h"
#include "support/test_main.h"

using namespace Qt::StringLiterals;

namespace {

// Three closes, newest first, as the card's query delivers them.
QList<ClosedDay> reportCloses() {
  return {
      ClosedDay::fromMap(u"2026-12-17"_s,
                         {{"totalKobo", 1250050}, {"paidCount", 3},
                          {"byChannel", kit::Map{{"cash", 500000}, {"counter_transfer", 750050}, {"cash_out", 900000}}},
                          {"topItems", kit::List{kit::Map{{"name", "Rice"}, {"qty", 2}, {"kobo", 400000}}, "junk"}},
                          {"lowStockCount", 3}, {"outOfStockCount", 2}, {"bookedCount", 1}, {"bookedKobo", 500000}}),
      // A close without `date` takes its document id; a double amount is truncated.
      ClosedDay::fromMap(u"2026-12-12"_s, {{"totalKobo", 100000.9}, {"paidCount", 1},
                                           {"byChannel", kit::Map{{"cash", 100000}, {"pocket", 7}}},
                                           {"topItems", kit::List{kit::Map{{"name", "Rice"}, {"qty", 5}}, kit::Map{{"name", "Oil"}, {"qty", 1}}}}}),
      ClosedDay::fromMap(u"x"_s, {{"date", "2026-11-01"}, {"totalKobo", 999900}, {"paidCount", 9}}),
  };
}

}  // namespace

class TestShelfReportCard : public QObject {
  Q_OBJECT
 private slots:
  void windowSums_data() {
    QTest::addColumn<int>("days");
    QTest::addColumn<QString>("today");
    QTest::addColumn<QString>("total");
    QTest::addColumn<QString>("countLine");
    QTest::addColumn<QStringList>("channels");
    QTest::addColumn<QStringList>("items");
    // Not yet closed today: nothing in the window, and the note names the last close.
    QTest::newRow("today before its close") << 1 << u"2026-12-18"_s << u"₦0"_s << u"0 sales · last close 2026-12-17"_s
                                            << QStringList{} << QStringList{};
    QTest::newRow("today closed") << 1 << u"2026-12-17"_s << u"₦12,501"_s << u"3 sales"_s
                                  << QStringList{u"Transfer=750050"_s, u"Cash=500000"_s} << QStringList{u"Rice=2"_s};
    // Both closes sell Rice: one row; an unknown channel shows as its key; cash-out never counts.
    QTest::newRow("seven days") << 7 << u"2026-12-18"_s << u"₦13,501"_s << u"4 sales · last close 2026-12-17"_s
                                << QStringList{u"Transfer=750050"_s, u"Cash=600000"_s, u"pocket=7"_s}
                                << QStringList{u"Rice=7"_s, u"Oil=1"_s};
    // The first day of the window counts: 30 days back from 30 November starts on 1 November.
    QTest::newRow("thirty days") << 30 << u"2026-11-30"_s << u"₦23,500"_s << u"13 sales · last close 2026-12-17"_s
                                 << QStringList{u"Transfer=750050"_s, u"Cash=600000"_s, u"pocket=7"_s}
                                 << QStringList{u"Rice=7"_s, u"Oil=1"_s};
  }
  void windowSums() {
    QFETCH(int, days);
    QFETCH(QString, today);
    QFETCH(QString, total);
    QFETCH(QString, countLine);
    QFETCH(QStringList, channels);
    QFETCH(QStringList, items);
    const QDate day = QDate::fromString(today, u"yyyy-MM-dd"_s);
    const ShelfReportSummary s = ShelfReportSummary::of(reportCloses(), days, day);
    QCOMPARE(ShelfReportSummary::wholeNaira(s.totalKobo), total);
    QCOMPARE(s.countLine(day), countLine);
    QStringList gotChannels, gotItems;
    for (const auto &[k, v] : s.channels) gotChannels << k + u"="_s + QString::number(v);
    for (const auto &[k, v] : s.items) gotItems << k + u"="_s + QString::number(v);
    QCOMPARE(gotChannels, channels);
    QCOMPARE(gotItems, items);
    // The stock and book line always describes the newest close, whatever the window.
    QCOMPARE(s.stateLine(), u"2 out of stock · 3 running low · 1 in the customer book (₦5,000)"_s);
  }

  void readsTolerantly() {
    const QList<ClosedDay> closes = reportCloses();
    QCOMPARE(closes[1].date, u"2026-12-12"_s);
    QCOMPARE(closes[1].totalKobo, 100000);
    QCOMPARE(closes[0].topItems.size(), 1);
    QCOMPARE(closes[2].date, u"2026-11-01"_s);
    QCOMPARE(ShelfReportSummary::of({}, 7, QDate(2026, 12, 18)).stateLine(), QString());
    QCOMPARE(ShelfReportSummary::of({closes[1]}, 1, QDate(2026, 12, 12)).countLine(QDate(2026, 12, 12)), u"1 sale"_s);
  }
};

TALVIK_TEST(TestShelfReportCard)
#include "tst_shelf_report_card.moc"
