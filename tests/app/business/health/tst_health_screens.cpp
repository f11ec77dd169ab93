// Business health and the reports screen against the local cloud, as the owner sees them: the empty
// start, a losing month with its runway, the load error, the report's period switch, spending bars,
// alerts marked read with a tap, the PDF the server builds and the summary read aloud.
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QRegularExpression>
#include <QTest>

#include "app/business/health/business_alert_service.h"
#include "app/business/health/business_health_screen.h"
#include "app/business/health/business_portfolio.h"
#include "app/business/health/health_painters.h"
#include "app/business/health/kesu_reports_screen.h"
#include "app/common/app_cloud.h"
#include "cloud/local/store/store.h"
#include "kit/clock.h"
#include "kit/json.h"
#include "kit/ui/controls.h"
#include "support/app_screen.h"
#include "support/test_main.h"
#include "support/wait.h"

using namespace Qt::StringLiterals;

namespace health_screen_tests {

// Signs ada in and gives her a business profile before a test body runs. The members initialise in
// order, so ada already holds her id when the constructor body builds the profile path from it.
// The helpers write and read the local store directly, and the label lookups read what a screen
// currently shows.
struct HealthFixture : talvik::test::AppScreenFixture {
  QString ada = bed.signInAs(u"ada"_s);
  // Numbers the entries e1, e2 and so on within one fixture, so a second entry gets a document of
  // its own instead of writing over the first.
  int made = 0;
  HealthFixture() { put(u"businessProfiles/"_s + ada, {{"businessName", "Ada Foods"}}); }
  // Goes to the store with server rights rather than through ada's session, so a test can set up
  // records whoever is signed in.
  void put(const QString &path, const kit::Map &data) {
    bed.cloud().store().commit({cloud::local::Write::set(path, data, true)}, cloud::local::Caller::serverRights());
  }
  // A missing document comes back as an empty map, so a polling check can go on asking instead of
  // dereferencing nothing.
  kit::Map stored(const QString &path) {
    const auto d = bed.cloud().store().get(path, cloud::local::Caller::serverRights());
    return d ? d->data : kit::Map{};
  }
  // Amounts are positive kobo in both directions; the direction and isInflow fields say which way
  // the money went. daysAgo may be a fraction: 0.01 is 864 seconds, a little over 14 minutes ago,
  // which keeps the entry recent yet in the past.
  void entry(bool in, qint64 kobo, double daysAgo, const QString &purpose = {}) {
    kit::Map e{{"businessId", ada}, {"direction", in ? "credit" : "debit"}, {"isInflow", in}, {"amountKobo", kobo},
               {"createdAt", kit::isoUtc(kit::Clock::nowUtc().addSecs(-qint64(daysAgo * 86400)))}, {"source", "wallet"}};
    // An entry without a purpose lacks the field altogether, which is what the test of
    // unclassified spending relies on.
    if (!purpose.isEmpty()) e.insert("purpose", purpose);
    put(u"businessTransactions/e%1"_s.arg(++made), e);
  }
  // The visible texts of the labels named `name` under `root`.
  QStringList texts(QWidget *root, const QString &name) {
    // Shows that are still queued are delivered first, or a widget about to appear would be passed
    // over as hidden.
    talvik::test::deliverPostedShows();
    QStringList out;
    for (QLabel *l : root->findChildren<QLabel *>(name))
      if (l->isVisibleTo(root)) out << l->text();
    return out;
  }
  // The first visible match, or a null string when there is none, so QTRY_COMPARE can poll it
  // while the screen is still loading.
  QString text(QWidget *root, const QString &name) { return texts(root, name).value(0); }
  bool shows(QWidget *root, const QString &name) {
    talvik::test::deliverPostedShows();
    for (QWidget *w : root->findChildren<QWidget *>(name))
      if (w->isVisibleTo(root)) return true;
    return false;
  }
};

}  // namespace health_screen_tests

using health_screen_tests::HealthFixture;

// Each test that needs a cloud makes its own HealthFixture, so records never carry over from one
// test to the next. Environment variables do carry over, since they belong to the process.
class HealthScreensTest : public QObject {
  Q_OBJECT

 private slots:
  // Qt Test runs this once before the tests, so the plugin folder and the engine's name are in
  // place before a screen first speaks.
  void initTestCase() {
    QCoreApplication::addLibraryPath(QStringLiteral(TALVIK_TEST_PLUGIN_DIR));
    qputenv("TALVIK_SPEECH_ENGINE", "talvik-test");
  }

  void aBusinessWithNoRecords() {
    HealthFixture f;
    auto *screen = f.open<BusinessHealthScreen>([&] { return new BusinessHealthScreen(f.ada); });
    // Loading is asynchronous, so the test polls for the score card; the plain comparisons after
    // it rely on the card being up.
    QTRY_VERIFY(f.shows(screen, u"healthScoreCard"_s));
    auto *ring = screen->findChild<HealthScoreRing *>();
    QCOMPARE(ring->numberText(), u"—"_s);
    QCOMPARE(ring->captionText(), u"no rating yet"_s);
    QCOMPARE(ring->value(), 0.0);
    QCOMPARE(f.text(screen, u"healthBand"_s), u"Unrated"_s);
    // No entries and no history leave the full thresholds to go: 10 entries and 30 days.
    QCOMPARE(f.text(screen, u"healthBuildingLine"_s), u"Needs 10 more entries and 30 more days"_s);
    QCOMPARE(f.text(screen, u"healthProfitEmpty"_s), u"Nothing recorded in the last 30 days."_s);
    QVERIFY(!f.shows(screen, u"healthTrendCard"_s));
    QCOMPARE(f.texts(screen, u"healthFactorValue"_s), QStringList(6, u"—"_s));
    QCOMPARE(f.texts(screen, u"healthAdvice"_s), QStringList{u"Record your first sale to start building your score."_s});
  }

  // Qt Test pairs this table with buildingLines by the _data suffix and runs that test once for
  // each row. The remainders count down from 10 entries and 30 days: 7 and 12 leave 3 and 18. A
  // part that is already met drops out of the sentence, a remainder of one takes the singular, and
  // with both met there is nothing left to count.
  void buildingLines_data() {
    QTest::addColumn<int>("entries");
    QTest::addColumn<int>("historyDays");
    QTest::addColumn<QString>("line");
    QTest::newRow("example") << 7 << 12 << "Needs 3 more entries and 18 more days";
    QTest::newRow("one entry short") << 9 << 41 << "Needs 1 more entry";
    QTest::newRow("one day short") << 10 << 29 << "Needs 1 more day";
    QTest::newRow("thresholds met") << 10 << 30 << "Almost there";
  }
  void buildingLines() {
    QFETCH(int, entries);
    QFETCH(int, historyDays);
    QFETCH(QString, line);
    BusinessScore s;
    s.entryCount = entries;
    s.historyDays = historyDays;
    QCOMPARE(BusinessHealthScreen::buildingLine(s), line);
    // The minus sign goes before the currency sign, and 5050 kobo become 50.50 naira.
    QCOMPARE(BusinessHealthScreen::naira(-5050), u"-₦50.50"_s);
  }

  void aLosingMonthWithCashShowsItsRunway() {
    HealthFixture f;
    f.put(u"businesses/"_s + f.ada, {{"balanceKobo", 10000}});
    f.entry(false, 30000, 9, u"supplier"_s);
    auto *screen = f.open<BusinessHealthScreen>([&] { return new BusinessHealthScreen(f.ada); });
    // The figures fit ten days of history: 30000 kobo over 10 days is 3000 a day, so a balance of
    // 10000 lasts 3.3 days, shown as 3. The same rate over 30 days gives the projected loss of
    // 90000 kobo, ₦900.00.
    QTRY_COMPARE(f.text(screen, u"healthRunway"_s), u"3 days"_s);
    const QColor runway = screen->findChild<QLabel *>(u"healthRunway"_s)->palette().color(QPalette::WindowText);
    // Hue alone would let grey through, because QColor reports -1 for a colour without hue; the
    // saturation bound rules that out.
    QVERIFY2(runway.hue() < 10 && runway.saturation() > 150, qPrintable(runway.name()));  // red: under 30 days
    // The net figure carries no minus sign even for a loss, unlike the projection below.
    QCOMPARE(f.text(screen, u"healthNet"_s), u"₦300.00"_s);
    QCOMPARE(f.text(screen, u"healthMargin"_s), u"No sales yet"_s);
    QCOMPARE(f.text(screen, u"healthProjection"_s), u"-₦900.00"_s);
    QVERIFY(f.shows(screen, u"healthTrendCard"_s));
    const auto bars = screen->findChild<HealthTrendChart *>()->bars();
    // One entry makes one bar, and as it was money out the bar must not count as money in.
    QCOMPARE(bars.size(), 1);
    QVERIFY(!bars.first().moneyIn);
    // The wallet empties: the runway goes, live.
    f.put(u"businesses/"_s + f.ada, {{"balanceKobo", 0}});
    QTRY_VERIFY(!f.shows(screen, u"healthRunway"_s));
  }

  // The screen is given bola's id while ada is the one signed in, so the load has to end in the
  // error state with no score card, not in an empty business.
  void anotherBusinessesBooksDoNotLoad() {
    HealthFixture f;
    const QString bola = f.bed.ensureAccount(u"bola"_s);
    auto *screen = f.open<BusinessHealthScreen>([&] { return new BusinessHealthScreen(bola); });
    QTRY_COMPARE(f.text(screen, u"healthErrorTitle"_s), u"Could not load your records"_s);
    QVERIFY(!f.shows(screen, u"healthScoreCard"_s));
  }

  void anEmptyWeekOnTheReportsScreen() {
    HealthFixture f;
    QTemporaryDir dir;
    const QString log = dir.filePath(u"spoken.txt"_s);
    qputenv("TALVIK_SPEECH_LOG", log.toUtf8());
    f.entry(true, 50000, 20);  // loaded, outside the week
    auto *screen = f.open<KesuReportsScreen>([&] { return new KesuReportsScreen(f.ada); });
    // A week without entries still yields a report, so a filled optional means the load is done,
    // not that there is anything in it.
    QTRY_VERIFY(screen->report().has_value());
    QCOMPARE(f.text(screen, u"reportEmpty"_s),
             u"Nothing recorded yet for this period. Every sale you record makes the next report worth reading."_s);
    QVERIFY(!f.shows(screen, u"reportSpending"_s));
    // An empty report can't be exported or sent, but it can still be read aloud.
    QVERIFY(!talvik::test::visibleButton(screen, u"reportPdf"_s)->isEnabled());
    QVERIFY(!talvik::test::visibleButton(screen, u"reportSend"_s)->isEnabled());
    QPushButton *read = talvik::test::visibleButton(screen, u"reportRead"_s);
    QCOMPARE(read->text(), u"Read it to me"_s);
    qputenv("TALVIK_TEST_SPEECH_LOG", log.toUtf8());
    read->click();
    // Checked without polling: speaking has to begin within the click itself.
    QVERIFY(screen->isSpeaking());
    // The button is looked up again by name, so the check holds even if the screen has replaced
    // it.
    QCOMPARE(talvik::test::visibleButton(screen, u"reportRead"_s)->text(), u"Stop"_s);
    // The log is opened after the reading ends, when the engine has been given the whole text.
    QTRY_VERIFY(!screen->isSpeaking());
    QFile spoken(log);
    QVERIFY(spoken.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(spoken.readAll()).trimmed(),
             u"You did not record any money this week. Record your sales and spending, and I can tell you how the business "
             u"is doing."_s);
    // The month holds the sale.
    screen->findChild<kit::SegmentedButton *>(u"reportsPeriod"_s)->setSelected(1);
    // The sale of 20 days ago falls outside 7 days but inside 30: 50000 kobo show as ₦500.00.
    QTRY_COMPARE(f.text(screen, u"reportMoneyIn"_s), u"₦500.00"_s);
    QCOMPARE(f.text(screen, u"reportHeading"_s), u"Last 30 days"_s);
    QCOMPARE(f.text(screen, u"reportChip"_s), u"Not rated yet"_s);
  }

  void unclassifiedSpendingShowsOneBarAndItsNote() {
    HealthFixture f;
    f.entry(false, 7000, 0.01);
    auto *screen = f.open<KesuReportsScreen>([&] { return new KesuReportsScreen(f.ada); });
    QTRY_VERIFY(f.shows(screen, u"reportSpending"_s));
    QVERIFY(f.shows(screen, u"reportSpend:Not yet classified"_s));
    // The pattern counts every row whose name starts with the prefix, so a second category would
    // fail here even if the expected one is shown.
    QCOMPARE(screen->findChildren<QWidget *>(QRegularExpression(u"^reportSpend:"_s)).size(), 1);
    QVERIFY(f.shows(screen, u"reportUnclassifiedNote"_s));
    QCOMPARE(f.text(screen, u"reportResultWord"_s), u"loss"_s);
  }

  void tappingAnUnreadAlertMarksItRead() {
    HealthFixture f;
    f.put(u"businessAlerts/"_s + f.ada + u"_x"_s,
          {{"businessId", f.ada}, {"createdAt", "2026-12-01T10:00:00.000Z"}, {"severity", "critical"},
           {"title", "Cash is running low"}, {"body", "It lasts 2 days."}, {"read", false}});
    auto *screen = f.open<KesuReportsScreen>([&] { return new KesuReportsScreen(f.ada); });
    QTRY_COMPARE(f.text(screen, u"reportAlertTitle"_s), u"Cash is running low"_s);
    // The row's object name ends in the alert's document id, which ties the widget to the record
    // that the tap must change.
    QWidget *row = screen->findChild<QWidget *>(u"reportAlert:"_s + f.ada + u"_x"_s);
    QVERIFY(row->findChild<QWidget *>(u"reportAlertDot"_s));
    QTest::mouseClick(row, Qt::LeftButton);
    QTRY_COMPARE(f.stored(u"businessAlerts/"_s + f.ada + u"_x"_s).value("read").asBool(), true);
    // The dot has to be gone from the widget tree, not merely hidden, since findChild also finds
    // hidden widgets.
    QTRY_VERIFY(!screen->findChild<QWidget *>(u"reportAlertDot"_s));
  }

  // Severity is matched by exact case, so "Critical" falls back to warning, and the text "true"
  // does not count as a read flag. A missing title becomes an empty string. None of these makes
  // the record fail.
  void alertRecordsReadTolerantly() {
    const BusinessAlert odd = BusinessAlert::fromMap(u"a"_s, {{"severity", "Critical"}, {"read", "true"}});
    QCOMPARE(odd.severity, AlertSeverity::warning);
    QVERIFY(!odd.read);
    QCOMPARE(odd.title, QString());
    QCOMPARE(BusinessAlert::fromMap(u"b"_s, {{"severity", "good"}}).severity, AlertSeverity::good);
  }

  void thePdfIsTheServersReport() {
    HealthFixture f;
    f.entry(true, 250000, 0.01);
    auto *screen = f.open<KesuReportsScreen>([&] { return new KesuReportsScreen(f.ada); });
    // The button may not be there yet while the report loads, so its presence is tested before it
    // is asked whether it is enabled.
    QTRY_VERIFY(talvik::test::visibleButton(screen, u"reportPdf"_s) &&
                talvik::test::visibleButton(screen, u"reportPdf"_s)->isEnabled());
    QTemporaryDir dir;
    const QString shared = dir.filePath(u"report.pdf"_s);
    f.bed.fileDialogs().nextSave = shared;
    auto exporting = screen->exportPdf();
    kit::test::await(std::move(exporting));
    QVERIFY(!screen->isBusy());
    QCOMPARE(f.bed.fileDialogs().saveRequests.last().suggestedName, u"talvik-weekly-report.pdf"_s);
    QProcess text;
    // The dash sends the extracted text to standard output. pdftotext has to be installed; if it
    // can't start, waitForFinished returns false and the test fails there.
    text.start(u"pdftotext"_s, {shared, u"-"_s});
    QVERIFY(text.waitForFinished(20000));
    const QString read = QString::fromUtf8(text.readAllStandardOutput());
    QVERIFY2(read.contains(u"Weekly business report"_s, Qt::CaseInsensitive) && read.contains(u"2,500.00"_s), qPrintable(read));
  }

  // Covers which odd values are tolerated and which are refused. The stray "x" in the list is
  // skipped, leaving two businesses. A blank name falls back to the first eight characters of the
  // id, so "abcdefghij" gives "abcdefgh" while "abc" stays whole. Fractions are cut, not rounded:
  // 71.6 becomes 71 and 2.9 becomes 2. Grades are matched by case, so "b" is unrated, and the
  // unknown grade Z is counted under unrated.
  void thePortfolioRecord() {
    const BusinessPortfolio p = BusinessPortfolio::fromMap(kit::json::decode(
        R"({"businesses":[{"businessId":"abcdefghij","businessName":"  ","score":71.6,"grade":"b","hasCreditFacility":"true"},
           {"businessId":"abc","grade":"A"},"x"],"distribution":{"A":3,"B":2.9,"Z":1},"scored":1})").toMap());
    QCOMPARE(p.total(), 2);
    QCOMPARE(p.businesses[0].displayName(), u"abcdefgh"_s);
    QCOMPARE(p.businesses[1].displayName(), u"abc"_s);
    QCOMPARE(p.businesses[0].score.value_or(-1), 71);
    QCOMPARE(p.businesses[0].grade, BusinessGrade::unrated);
    QVERIFY(!p.businesses[0].hasCreditFacility);
    QVERIFY(!p.businesses[1].score);
    QCOMPARE(p.businesses[1].grade, BusinessGrade::a);
    QCOMPARE(p.distribution.value(BusinessGrade::a), 3);
    QCOMPARE(p.distribution.value(BusinessGrade::b), 2);
    QCOMPARE(p.distribution.value(BusinessGrade::unrated), 1);
    QVERIFY(!p.averageScore);
    QCOMPARE(BusinessPortfolio::fromMap({}).total(), 0);
    // A wrong type is an error where a stray list item was not: businesses that are no list, or a
    // score given as text, throw instead of being read as empty.
    QVERIFY_THROWS_EXCEPTION(kit::UserError, BusinessPortfolio::fromMap({{"businesses", "many"}}));
    QVERIFY_THROWS_EXCEPTION(kit::UserError,
                             BusinessPortfolio::fromMap(kit::json::decode(R"({"businesses":[{"score":"high"}]})").toMap()));
  }
};

TALVIK_TEST(HealthScreensTest)
#include "tst_health_screens.moc"
