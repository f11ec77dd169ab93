// The growth page's advertising and web panels, drawn from the records the server keeps.
#include <QTest>

#include "app/admin/growth/admin_ads_panel.h"
#include "app/admin/growth/admin_insights_blocks.h"
#include "app/admin/growth/admin_insights_screen.h"
#include "app/admin/growth/admin_web_analytics_panel.h"
#include "app/common/app_loading_states.h"
#include "cloud/firestore/firestore.h"
#include "kit/clock.h"
#include "kit/ui/controls.h"
#include "support/app_testbed.h"
#include "support/test_main.h"

using namespace Qt::StringLiterals;
using namespace admin_insights;

namespace growth_panel_tests {

// Waits for the write to finish, so what follows can count on the record being on the server.
// Where a page is already open, the change still reaches it in its own time and the tests wait for
// that separately.
void put(talvik::test::AppTestbed &bed, const QString &path, const kit::Map &data) {
  auto writing = bed.admin().doc(path).set(data);
  kit::test::await(std::move(writing));
}

// The calendar day one hour ahead of UTC, the given number of days back. The ads slot's firstDay()
// is compared with this, so both must count days in the same way.
QString watDay(int daysBack) { return kit::Clock::nowUtc().addSecs(3600 - qint64(daysBack) * 86400).date().toString(Qt::ISODate); }

// Returns the first match among all descendants. The marker texts let a retried comparison fail
// and try again while the panel is absent, instead of reading through a null pointer.
QString rowValue(QWidget *in, const QString &label) {
  if (!in) return u"<none>"_s;
  for (auto *r : in->findChildren<DetailRow *>())
    if (r->label() == label) return r->value();
  return u"<no row>"_s;
}

QString cardValue(QWidget *in, const QString &label) {
  if (!in) return u"<none>"_s;
  for (auto *c : in->findChildren<StatCard *>())
    if (c->label() == label) return c->valueText();
  return u"<no card>"_s;
}

// Null when no section has the title. The edge case test relies on that to tell a section from a
// plain row, while other tests use the result directly and need the section to exist.
ListSection *section(QWidget *in, const QString &title) {
  for (auto *s : in->findChildren<ListSection *>())
    if (s->title() == title) return s;
  return nullptr;
}

// label=value of every row of a section, in order.
QStringList rowsOf(ListSection *s) {
  QStringList out;
  // A missing section gives a list that matches no expected rows, so the failure names the cause.
  if (!s) return {u"<no section>"_s};
  for (auto *r : s->findChildren<DetailRow *>()) out << r->label() + u'=' + r->value();
  return out;
}

// Collects the text of every label below the widget, for sentences that are neither a row nor a
// card.
QStringList textsOf(QWidget *in) {
  QStringList out;
  for (auto *l : in->findChildren<QLabel *>()) out << l->text();
  return out;
}

// Null while the slot is loading or shows an error. Call it again after each change, as an update
// may replace the panel.
InsightsPanel *panelOf(PanelSlot *slot) { return slot->state() == u"panel"_s ? qobject_cast<InsightsPanel *>(slot->current()) : nullptr; }

// One day's ads record. Spend is in micros, a million to the currency unit, so 10'000'000 is
// $10.00. Extra fields are inserted last and would replace a basic field of the same key.
kit::Map day(const QString &date, double spendMicros, qint64 clicks, qint64 signups, kit::Map extra = {}) {
  kit::Map m{{"date", date}, {"spendMicros", spendMicros}, {"clicks", clicks}, {"adSignups", signups}};
  for (const auto &e : extra) m.insert(e.key, e.value);
  return m;
}

// The least a connected account needs in these tests: a status that is not empty. It names no
// currency, so amounts are shown in dollars.
const kit::Map connected{{"status", kit::Map{{"customerId", "123-456-7890"}, {"lastOkAt", "2026-03-10T08:30:00Z"}}}};

// Goes through fromMap, so the panel tests cover the reading of the server's map as well as the
// drawing.
AdminAnalyticsOverview overviewOf(const kit::Map &m) { return AdminAnalyticsOverview::fromMap(m); }

}  // namespace growth_panel_tests

using namespace growth_panel_tests;

// Tests that need only the drawing hand maps to the panel functions and need no bed. The others
// sign in and let a slot or the whole page load its records.
class AdsAndWebPanelsTest : public QObject {
  Q_OBJECT
 private slots:
  void adsPanelSumsTheSyncsDays() {
    // The days are deliberately out of order, and "many" is not a number. The panel has to sort
    // them itself and count the unreadable impressions as zero.
    const QList<kit::Map> days{
        day(u"2026-03-03"_s, 10'000'000, 30, 3,
            {{"impressions", 1500}, {"installs", 8}, {"adVerified", 2}, {"adAccounts", 2}, {"adFunded", 1}, {"otherSignups", 9},
             {"otherFunded", 4}, {"conversionsByAction", kit::Map{{"Install 2024-05-01T10:22:33", 2.5}, {"Sign-up", 1}}}}),
        day(u"2026-03-05"_s, 2'345'678, 20, 1, {{"impressions", 500}, {"installs", 2}, {"conversionsByAction", kit::Map{{"Install", 1}}}}),
        day(u"2026-03-04"_s, 0, 0, 0, {{"impressions", "many"}}),  // no spend and no sign-up: not a row of "By day"
        day(u"2026-03-06"_s, 0, 0, 0)};
    kit::Map summary = connected;
    summary.insert(u"decision"_s, kit::Map{{"reason", "held the budget: cost per sign-up above target"}});
    // The panel is made without a parent, so the test owns it and unique_ptr deletes it even when
    // a check leaves the function early.
    std::unique_ptr<InsightsPanel> panel(adsCampaignPanel(summary, days, 30));
    QCOMPARE(panel->subtitle(), u"Account 123-456-7890 · last 30 days · synced every 15 minutes"_s);
    // The time is shown in the machine's own zone. Building the expected text by the same
    // conversion lets the test pass in any zone.
    QCOMPARE(panel->trailing(), u"Updated "_s + QDateTime(QDate(2026, 3, 10), QTime(8, 30), Qt::UTC).toLocalTime().toString(u"HH:mm"_s));
    // 10,000,000 + 2,345,678 micros is 12.345678, rounded to $12.35.
    QCOMPARE(cardValue(panel.get(), u"Money spent"_s), u"$12.35"_s);
    QCOMPARE(cardValue(panel.get(), u"Impressions"_s), u"2,000"_s);
    QCOMPARE(cardValue(panel.get(), u"Installs (Google)"_s), u"10"_s);
    // Clicks over impressions: 50 of 2,000 is 2.5%.
    QCOMPARE(rowValue(panel.get(), u"Click-through rate"_s), u"2.5%"_s);
    QCOMPARE(rowValue(panel.get(), u"Cost per click"_s), u"$0.25"_s);
    // Ratios use the unrounded spend: 12.345678 over 4 ad sign-ups is 3.086, shown as $3.09. The
    // cost per click is 12.345678 over 50, or $0.25.
    QCOMPARE(rowValue(panel.get(), u"Cost per ad sign-up"_s), u"$3.09"_s);
    QCOMPARE(rowValue(panel.get(), u"Cost per funded ad account"_s), u"$12.35"_s);
    ListSection *signups = section(panel.get(), u"Sign-ups from ads"_s);
    QVERIFY(signups->isOpen());
    // The share is funded accounts over ad sign-ups, 1 of 4. Sign-ups from elsewhere have a row of
    // their own and do not enter that share.
    QCOMPARE(rowsOf(signups), (QStringList{u"Signed up=4"_s, u"Verified=2"_s, u"Got an account number=2"_s, u"Received money=1 (25.0%)"_s,
                                           u"Everyone else signed up=9 · 4 received money"_s}));
    // The same action with and without the sync's time stamp is one action.
    ListSection *conversions = section(panel.get(), u"Conversions Google counted"_s);
    QVERIFY(!conversions->isOpen());
    // The two Install entries add up to 2.5 + 1 = 3.5. Conversions can be fractions, and a whole
    // number is printed without decimals.
    QCOMPARE(rowsOf(conversions), (QStringList{u"Install=3.5"_s, u"Sign-up=1"_s}));
    ListSection *byDay = section(panel.get(), u"By day"_s);
    QVERIFY(!byDay->isOpen());
    // Newest day first, whatever the order given. The 4th and the 6th have neither spend nor
    // sign-ups and are left out.
    QCOMPARE(rowsOf(byDay), (QStringList{u"Thu 5 Mar=$2.35 · 20 clicks · 2 installs · 1 sign-ups"_s,
                                         u"Tue 3 Mar=$10.00 · 30 clicks · 8 installs · 3 sign-ups"_s}));
    QVERIFY(textsOf(panel.get()).contains(u"Last 14 days: held the budget: cost per sign-up above target"_s));
  }

  // The label column says where to look: "subtitle", "trailing" and "text" are words of this test,
  // and anything else is the title of a card, a section or a row.
  void adsPanelEdgeCases_data() {
    QTest::addColumn<kit::Map>("summary");
    QTest::addColumn<QList<kit::Map>>("days");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("shown");
    // Money spent without clicks, sign-ups or impressions, so each ratio has a zero below the
    // line.
    const QList<kit::Map> spent{day(u"2026-03-05"_s, 1'500'000, 0, 0)};
    // Days with spend do not make the account connected. Only a status map with something in it
    // does, as the two rows after this one also check.
    QTest::newRow("no document") << kit::Map{} << spent << u"subtitle"_s << u"Not connected yet"_s;
    QTest::newRow("empty status") << kit::Map{{"status", kit::Map{}}} << spent << u"subtitle"_s << u"Not connected yet"_s;
    QTest::newRow("status not a map") << kit::Map{{"status", "ok"}} << spent << u"subtitle"_s << u"Not connected yet"_s;
    // A ratio with nothing to divide by is a dash, not 0%, which would read as a measured result.
    QTest::newRow("no impressions") << connected << spent << u"Click-through rate"_s << u"-"_s;
    QTest::newRow("no clicks") << connected << spent << u"Cost per click"_s << u"-"_s;
    QTest::newRow("no sign-ups") << connected << spent << u"Received money"_s << u"0 (-)"_s;
    QTest::newRow("missing currency") << connected << spent << u"Money spent"_s << u"$1.50"_s;
    // A currency of blanks counts as missing and falls back to dollars.
    QTest::newRow("empty currency") << kit::Map{{"status", kit::Map{{"currency", " "}, {"customerId", "1"}}}} << spent << u"Money spent"_s
                                    << u"$1.50"_s;
    // A status holding nothing but a currency is enough for the full panel to be drawn.
    QTest::newRow("euro") << kit::Map{{"status", kit::Map{{"currency", "EUR"}}}} << spent << u"Money spent"_s << u"€1.50"_s;
    // A code without a symbol of its own is put before the amount as it is. 1,234,567,890 micros
    // is 1,234.56789, rounded to two decimals with a thousands separator.
    QTest::newRow("other code") << kit::Map{{"status", kit::Map{{"currency", "XOF"}}}}
                                << QList<kit::Map>{day(u"2026-03-05"_s, 1'234'567'890, 0, 0)} << u"Money spent"_s << u"XOF1,234.57"_s;
    // An update time that cannot be read leaves the corner empty instead of showing a wrong time.
    QTest::newRow("bad lastOkAt") << kit::Map{{"status", kit::Map{{"customerId", "1"}, {"lastOkAt", "yesterday"}}}} << spent
                                  << u"trailing"_s << QString();
    QTest::newRow("no days") << connected << QList<kit::Map>{} << u"By day"_s << u"No spend in this period."_s;
    QTest::newRow("no conversions") << connected << spent << u"Conversions Google counted"_s << u"None in this period."_s;
    QTest::newRow("sync error") << kit::Map{{"status", kit::Map{{"customerId", "1"}, {"lastError", "PERMISSION_DENIED"}}}} << spent
                                << u"text"_s << u"Google did not answer the latest sync: PERMISSION_DENIED"_s;
  }
  void adsPanelEdgeCases() {
    QFETCH(kit::Map, summary);
    QFETCH(QList<kit::Map>, days);
    QFETCH(QString, label);
    QFETCH(QString, shown);
    std::unique_ptr<InsightsPanel> panel(adsCampaignPanel(summary, days, 7));
    // The order of the branches matters: a label is first tried as a section title, and only when
    // no section has it does it fall through to the row lookup, as "Cost per click" and "Received
    // money" do.
    if (label == u"subtitle"_s) QCOMPARE(panel->subtitle(), shown);
    else if (label == u"trailing"_s) QCOMPARE(panel->trailing(), shown);
    else if (label == u"text"_s) QVERIFY(textsOf(panel.get()).contains(shown));
    else if (label == u"Money spent"_s) QCOMPARE(cardValue(panel.get(), label), shown);
    else if (ListSection *s = section(panel.get(), label)) QVERIFY(textsOf(s).contains(shown));
    else QCOMPARE(rowValue(panel.get(), label), shown);
  }

  // Staff follow the sync's records live; a period change reopens the day query only.
  void adsPanelFollowsTheRecordsLive() {
    talvik::test::AppTestbed bed;
    const QString carol = bed.signInAs(u"carol"_s);
    put(bed, u"users/"_s + carol, {{"displayName", "Carol"}, {"isAdmin", true}});
    put(bed, u"adsDaily/"_s + watDay(0), day(watDay(0), 1'000'000, 10, 1));
    // Inside 30 days but outside 7, so this $2.00 has to drop out when the period is shortened
    // below.
    put(bed, u"adsDaily/"_s + watDay(20), day(watDay(20), 2'000'000, 10, 0));
    AdminInsightsScreen page;
    page.resize(1100, 2400);
    page.show();
    AdsCampaignSlot *ads = page.adsSlot();
    QTRY_VERIFY(panelOf(ads));
    QCOMPARE(panelOf(ads)->subtitle(), u"Not connected yet"_s);  // no status yet, whatever the days hold

    // The page is not reloaded. The status record alone has to turn the setup text into figures,
    // $1.00 + $2.00.
    put(bed, u"platformConfig/ads"_s, connected);
    QTRY_COMPARE(cardValue(panelOf(ads), u"Money spent"_s), u"$3.00"_s);
    // Waits because the cards take their columns from the width, which settles only after layout.
    QTRY_VERIFY(panelOf(ads)->findChild<StatRow *>()->inOneRow());
    // The section starts closed, so finding it open after the next update shows that the reader's
    // choice was carried over.
    section(panelOf(ads), u"By day"_s)->setOpen(true);
    put(bed, u"adsDaily/"_s + watDay(1), day(watDay(1), 500'000, 1, 0));
    QTRY_COMPARE(cardValue(panelOf(ads), u"Money spent"_s), u"$3.50"_s);
    QVERIFY(section(panelOf(ads), u"By day"_s)->isOpen());  // an update keeps what the reader opened

    page.periodSelector()->setSelected(0);
    emit page.periodSelector()->selectionChanged();
    QCOMPARE(ads->period(), 7);
    // The period includes today, so seven days run from watDay(6) to watDay(0).
    QCOMPARE(ads->firstDay(), watDay(6));
    // Today's $1.00 and yesterday's $0.50 remain. The day added while the page was open is counted
    // in the new query too.
    QTRY_COMPARE(cardValue(panelOf(ads), u"Money spent"_s), u"$1.50"_s);
    QCOMPARE(panelOf(ads)->subtitle(), u"Account 123-456-7890 · last 7 days · synced every 15 minutes"_s);

    page.resize(600, 2400);
    // The narrower page folds the same cards into two columns.
    QTRY_COMPARE(panelOf(ads)->findChild<StatRow *>()->columns(), 2);
  }

  void adsPanelIsClosedToEveryoneButStaff() {
    talvik::test::AppTestbed bed;
    const QString ada = bed.signInAs(u"ada"_s);
    // Ada's record has no isAdmin at all, which has to be treated like false.
    put(bed, u"users/"_s + ada, {{"displayName", "Ada"}});
    // The record exists, so the error below comes from the refusal and not from missing data.
    put(bed, u"platformConfig/ads"_s, connected);
    AdsCampaignSlot ads(30);
    QTRY_COMPARE(ads.state(), u"error"_s);
    QCOMPARE(qobject_cast<AppErrorState *>(ads.current())->title(), u"Could not load the ads campaign"_s);
    QVERIFY(!qobject_cast<AppErrorState *>(ads.current())->retryButton());
  }

  void engagementIsWholeSecondsPerSession_data() {
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<qint64>("sessions");
    QTest::addColumn<QString>("shown");
    // 1000 seconds over 7 sessions is 142.86, cut to 142, which is 2m 22s. Rounding up would give
    // 2m 23s.
    QTest::newRow("2m 22s") << qint64(1000) << qint64(7) << u"2m 22s"_s;
    // Zero sessions must not be divided by, and the result is 0s.
    QTest::newRow("no sessions") << qint64(1000) << qint64(0) << u"0s"_s;
    QTest::newRow("under a minute") << qint64(45) << qint64(1) << u"45s"_s;
    QTest::newRow("a minute") << qint64(60) << qint64(1) << u"1m 0s"_s;
  }
  void engagementIsWholeSecondsPerSession() {
    QFETCH(qint64, seconds);
    QFETCH(qint64, sessions);
    QFETCH(QString, shown);
    QCOMPARE(engagementText(seconds, sessions), shown);
  }

  void dayLabels_data() {
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("shown");
    QTest::newRow("eight digits") << u"20260305"_s << u"Mar 5"_s;
    QTest::newRow("dashes") << u"2026-03-05"_s << u"2026-03-05"_s;
    // Eight digits, but month 13 does not exist, so the text comes back unchanged like any other
    // form that is not understood.
    QTest::newRow("not a date") << u"20261345"_s << u"20261345"_s;
  }
  void dayLabels() {
    QFETCH(QString, date);
    QFETCH(QString, shown);
    QCOMPARE(sessionDayLabel(date), shown);
  }

  void webPanelShowsTheOverview() {
    // Countries and channels are left out on purpose, and every day has zero sessions, to check
    // the empty sections and a chart without a peak.
    const kit::Map overview{
        {"days", 7},
        {"generatedAt", "2026-03-10T08:30:00Z"},
        {"totals", kit::Map{{"activeUsers", 12345}, {"newUsers", 10}, {"sessions", 7}, {"pageViews", 20}, {"engagementSeconds", 1000}}},
        {"daily", kit::List{kit::Map{{"date", "20260308"}, {"sessions", 0}}, kit::Map{{"date", "20260309"}, {"sessions", 0}},
                            kit::Map{{"date", "20260310"}, {"sessions", 0}}}},
        {"topPages", kit::List{kit::Map{{"path", "/pricing"}, {"pageViews", 1200}},
                               kit::Map{{"path", "/cert/1"}, {"title", "Bookkeeping"}, {"pageViews", 3}}}},
        {"devices", kit::List{kit::Map{{"device", "desktop"}, {"activeUsers", 4}, {"pageViews", 9}},
                              kit::Map{{"device", ""}, {"activeUsers", 1}, {"pageViews", 1}}}},
        {"sources", kit::List{kit::Map{{"source", "google.com / organic"}, {"sessions", 5}, {"newUsers", 2}}}}};
    std::unique_ptr<InsightsPanel> panel(googleAnalyticsPanel(overviewOf(overview)));
    QCOMPARE(panel->title(), u"Google Analytics"_s);
    QCOMPARE(panel->subtitle(), u"7-day web acquisition and engagement view"_s);
    QCOMPARE(panel->trailing(), u"Updated "_s + QDateTime(QDate(2026, 3, 10), QTime(8, 30), Qt::UTC).toLocalTime().toString(u"HH:mm"_s));
    QCOMPARE(cardValue(panel.get(), u"Active users"_s), u"12,345"_s);
    QCOMPARE(rowValue(panel.get(), u"Average engagement / session"_s), u"2m 22s"_s);
    auto *chart = panel->findChild<DailySessionsChart *>();
    // With a peak of zero there is no proportion to work out. Each bar keeps a height of 4, so the
    // days stay visible.
    QCOMPARE(chart->barHeights(), (QList<double>{4, 4, 4}));
    QCOMPARE(chart->peakLabel(), u"0 peak sessions"_s);
    QCOMPARE(chart->firstLabel(), u"Mar 8"_s);
    QCOMPARE(chart->lastLabel(), u"Mar 10"_s);
    // A page is named by its title when it has one and by its path otherwise.
    QCOMPARE(rowsOf(section(panel.get(), u"Top pages"_s)), (QStringList{u"/pricing=1,200 views"_s, u"Bookkeeping=3 views"_s}));
    // The device name gets a capital letter. An empty name stays empty but keeps its row, so its
    // visitor is not lost.
    QCOMPARE(rowsOf(section(panel.get(), u"Devices"_s)), (QStringList{u"Desktop=4 active · 9 views"_s, u"=1 active · 1 views"_s}));
    QCOMPARE(rowsOf(section(panel.get(), u"Source / medium"_s)), (QStringList{u"google.com / organic=5 sessions · 2 new"_s}));
    ListSection *countries = section(panel.get(), u"Visitor countries"_s);
    QVERIFY(!countries->isOpen());
    countries->setOpen(true);
    QVERIFY(textsOf(countries).contains(u"No data recorded for this period."_s));
    QVERIFY(rowsOf(section(panel.get(), u"Acquisition channels"_s)).isEmpty());

    // Bars stand in proportion to the peak; without days the chart is one row.
    std::unique_ptr<InsightsPanel> peaked(googleAnalyticsPanel(overviewOf(
        {{"daily", kit::List{kit::Map{{"date", "a"}, {"sessions", 50}}, kit::Map{{"date", "b"}, {"sessions", 200}}}}})));
    // The peak is 100 high, so 50 of 200 sessions gives 25. The dates "a" and "b" cannot be read,
    // and the bars are drawn all the same.
    QCOMPARE(peaked->findChild<DailySessionsChart *>()->barHeights(), (QList<double>{25, 100}));
    QCOMPARE(peaked->findChild<DailySessionsChart *>()->peakLabel(), u"200 peak sessions"_s);
    std::unique_ptr<InsightsPanel> empty(googleAnalyticsPanel(overviewOf({})));
    // The chart is not created at all when there are no days, so code that looks it up must expect
    // null.
    QVERIFY(!empty->findChild<DailySessionsChart *>());
    QCOMPARE(rowValue(empty.get(), u"Daily sessions"_s), u"No data recorded"_s);
    QCOMPARE(rowValue(empty.get(), u"Average engagement / session"_s), u"0s"_s);
  }

  // Once the cloud has recorded a view of its pages, the page shows the panel in place of the setup card.
  void recordedViewsReplaceTheSetupCard() {
    talvik::test::AppTestbed bed;
    const QString carol = bed.signInAs(u"carol"_s);
    put(bed, u"users/"_s + carol, {{"displayName", "Carol"}, {"isAdmin", true}});
    AdminInsightsScreen page;
    page.resize(1100, 2400);
    page.show();
    QTRY_VERIFY(panelOf(page.analyticsSlot()));
    QCOMPARE(panelOf(page.analyticsSlot())->title(), u"Connect Google Analytics"_s);

    // From 0 to 90'000 ms is 90 seconds in a single session, which gives the average of 1m 30s.
    put(bed, u"webSessions/s1"_s, {{"visitor", "v1"}, {"date", watDay(0)}, {"startedAtMs", 0}, {"lastAtMs", 90'000},
                                   {"device", "mobile"}, {"source", "(direct) / (none)"}, {"channel", "Direct"},
                                   {"newVisitor", true}, {"views", 2}});
    put(bed, u"webPageViews/s1_1"_s, {{"date", watDay(0)}, {"path", "/pay/shop1"}, {"title", "Talvik payment"}, {"atMs", 0}});
    // The same path and title as the first view, so "Top pages" must merge them into one row with
    // 2 views.
    put(bed, u"webPageViews/s1_2"_s, {{"date", watDay(0)}, {"path", "/pay/shop1"}, {"title", "Talvik payment"}, {"atMs", 90'000}});
    page.reload();
    // The setup card is a panel too, so waiting for any panel could stop at the old one. The title
    // tells them apart.
    QTRY_VERIFY(panelOf(page.analyticsSlot()) && panelOf(page.analyticsSlot())->title() == u"Google Analytics"_s);
    InsightsPanel *web = panelOf(page.analyticsSlot());
    QCOMPARE(web->subtitle(), u"30-day web acquisition and engagement view"_s);
    QCOMPARE(cardValue(web, u"Sessions"_s), u"1"_s);
    QCOMPARE(cardValue(web, u"Page views"_s), u"2"_s);
    QCOMPARE(rowValue(web, u"Average engagement / session"_s), u"1m 30s"_s);
    // Only today has a session, yet the chart has a bar for each of the 30 days, as days without a
    // record are filled in.
    QCOMPARE(web->findChild<DailySessionsChart *>()->barHeights().size(), 30);
    QCOMPARE(rowsOf(section(web, u"Devices"_s)), (QStringList{u"Mobile=1 active · 2 views"_s}));
    QCOMPARE(rowsOf(section(web, u"Top pages"_s)), (QStringList{u"Talvik payment=2 views"_s}));
  }
};

// As the Q_OBJECT class is declared in this source, its generated .moc has to be included after
// it.
TALVIK_TEST(AdsAndWebPanelsTest)
#include "tst_ads_and_web_panels.moc"
