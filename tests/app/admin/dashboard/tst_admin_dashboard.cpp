// The dashboard as staff see it, over a cloud whose records it counts.
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "app/admin/admin_service.h"
#include "app/admin/console/admin_console_views.h"
#include "app/admin/console/admin_dashboard_panels.h"
#include "app/admin/console/admin_dashboard_screen.h"
#include "app/admin/console/admin_devices_screen.h"
#include "app/admin/console/admin_money_section.h"
#include "app/common/app_loading_states.h"
#include "cloud/firestore/firestore.h"
#include "support/app_testbed.h"
#include "support/test_main.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using admin_console::MetricTile;
using admin_console::SignalRow;

namespace admin_dashboard_tests {

// Written without a merge: a second put on the same path replaces the whole document, and fields
// left out of it are gone.
void put(talvik::test::AppTestbed &bed, const QString &path, const kit::Map &data) {
  auto writing = bed.admin().doc(path).set(data);
  kit::test::await(std::move(writing));
}

// Carol, staff, signed in; one more profile beside hers.
void seed(talvik::test::AppTestbed &bed) {
  // The figures expected later follow from these records: two profiles, one of them staff, one
  // group with one message, and one open report. A record added here changes those counts.
  const QString carol = bed.signInAs(u"carol"_s);
  put(bed, u"users/"_s + carol, {{"displayName", "Carol"}, {"isAdmin", true}, {"emailVerified", true}});
  put(bed, u"users/bola"_s, {{"displayName", "Bola"}});
  put(bed, u"chats/c1"_s, {{"isGroup", true}});
  put(bed, u"chats/c1/messages/m1"_s, {{"text", "hi"}});
  put(bed, u"reports/r1"_s, {{"status", "open"}});
}

// The search stays inside the named panel, so an equal label elsewhere on the page is not picked
// up. Null means that the panel or the tile is not there yet, which lets callers poll until it is.
MetricTile *tile(QWidget *page, const QString &objectName, const QString &label) {
  QWidget *panel = page->findChild<QWidget *>(objectName);
  if (!panel) return nullptr;
  for (auto *t : panel->findChildren<MetricTile *>())
    if (t->label() == label) return t;
  return nullptr;
}

// Searches the whole page by title and gives null when no row has it.
SignalRow *row(QWidget *page, const QString &title) {
  for (auto *r : page->findChildren<SignalRow *>())
    if (r->title() == title) return r;
  return nullptr;
}

}  // namespace admin_dashboard_tests

using namespace admin_dashboard_tests;

class AdminDashboardScreenTest : public QObject {
  Q_OBJECT
 private slots:
  void showsTheFiguresTheServerCounted() {
    talvik::test::AppTestbed bed;
    seed(bed);
    AdminDashboardScreen page;
    page.resize(900, 1400);
    page.show();
    QCOMPARE(page.title(), u"Admin Portal"_s);
    // Nothing is shown as a count before it is counted.
    QVERIFY(!tile(&page, u"platformOverview"_s, u"Talvik profiles"_s));
    // The check before this ran with the event loop untouched, so no reply could have come in yet.
    // Polling here lets the counts arrive.
    QTRY_VERIFY(tile(&page, u"platformOverview"_s, u"Talvik profiles"_s));
    QCOMPARE(tile(&page, u"platformOverview"_s, u"Talvik profiles"_s)->valueText(), u"2"_s);
    QCOMPARE(tile(&page, u"platformOverview"_s, u"Groups"_s)->valueText(), u"1"_s);
    QCOMPARE(tile(&page, u"platformOverview"_s, u"Messages"_s)->valueText(), u"1"_s);
    QCOMPARE(tile(&page, u"platformOverview"_s, u"Messages"_s)->accessibleName(), u"Messages: 1"_s);
    SignalRow *access = row(&page, u"Admin access resilience"_s);
    // Carol is the only admin, and a single one reads "At risk"; the second one added below turns
    // it into "Protected".
    QCOMPARE(access->subtitle(), u"1 admin accounts"_s);
    QCOMPARE(access->status(), u"At risk"_s);
    QCOMPARE(row(&page, u"Report moderation"_s)->status(), u"Needs review"_s);
    QCOMPARE(row(&page, u"Audit trail"_s)->subtitle(), u"0 records"_s);
    QCOMPARE(row(&page, u"Audit trail"_s)->status(), u"Ready"_s);
    QCOMPARE(row(&page, u"Admin audit coverage"_s)->status(), u"New"_s);
    QVERIFY(page.recentActivitySlot);
    QCOMPARE(page.recentActivitySlot->objectName(), u"recentActivitySlot"_s);
    // The money section's chats are the dashboard's own count.
    auto *money = page.findChild<AdminMoneySection *>();
    QVERIFY(money);
    // The money section fills its rows in its own time, so the row is waited for although the
    // page's counts are already there.
    QTRY_VERIFY(money->insightRow(u"Total chats"_s));
    QCOMPARE(money->insightRow(u"Total chats"_s)->value(), tile(&page, u"platformOverview"_s, u"Chats"_s)->valueText());

    // A refresh counts again from the records.
    put(bed, u"users/dayo"_s, {{"isAdmin", true}});
    page.retry();
    // The old figures may stay on the page while the recount runs, so the change of status is what
    // is polled for. Dayo's record adds both an admin and a profile, hence 3 in the next check.
    QTRY_COMPARE(row(&page, u"Admin access resilience"_s)->status(), u"Protected"_s);
    QCOMPARE(tile(&page, u"platformOverview"_s, u"Talvik profiles"_s)->valueText(), u"3"_s);
  }

  // The money section belongs to the sign-up insights: absent until they arrive. The six sign-up tiles
  // stand in two columns on a wide panel and in one on a narrow one.
  void theSignupsPanelFollowsItsInsightsAndItsWidth() {
    talvik::test::AppTestbed bed;
    seed(bed);
    AdminDashboardScreen page;
    page.resize(1000, 1400);
    page.show();
    auto *panel = page.findChild<AdminSignupsPanel *>();
    QTRY_VERIFY(panel);
    auto *money = panel->moneySection();
    // Checked before the event loop has run, while the insights cannot have arrived.
    QVERIFY(money->isHidden());
    admin_console::TileGrid *grid = nullptr;
    // The assignment is part of the condition, so the lookup is repeated on each try until the
    // grid exists.
    QTRY_VERIFY((grid = panel->findChild<admin_console::TileGrid *>()) != nullptr);
    QVERIFY(!money->isHidden());
    QCOMPARE(grid->findChildren<MetricTile *>().size(), 6);
    QTRY_COMPARE(grid->columns(), 2);
    page.resize(640, 1400);
    QTRY_COMPARE(grid->columns(), 1);
    // Confirms that the page's 640 pixels really left the grid narrow, so the single column comes
    // from the width.
    QVERIFY(grid->width() < 720);
  }

  // The money section stands only under insights that arrived: absent while they load and whenever a
  // poll fails, the first or one after a value, and back with the next poll that brings them.
  void theMoneySectionGoesWhileTheInsightsLoadOrFail() {
    // This bed's clock is moved by hand, so each step of 30 s below brings on the next poll when
    // the test wants it.
    talvik::test::AppTestbed bed(true);
    const QString bola = bed.signInAs(u"bola"_s);  // not staff yet: the server refuses the insights
    put(bed, u"users/"_s + bola, {{"displayName", "Bola"}, {"createdAt", "2026-01-01"}});
    AdminSignupsPanel panel(std::make_shared<AdminService>());
    panel.resize(900, 1400);
    panel.show();
    // The panel's own error view, not one of the money section's.
    const auto shownError = [&panel]() -> AppErrorState * {
      // An error view left in the tree but hidden does not count, and neither does one inside the
      // money section, which could otherwise be taken for the panel's own.
      for (auto *e : panel.findChildren<AppErrorState *>())
        if (e->isVisibleTo(&panel) && !panel.moneySection()->isAncestorOf(e)) return e;
      return nullptr;
    };
    QVERIFY(panel.findChild<AppLoadingState *>());
    QVERIFY(panel.moneySection()->isHidden());
    QTRY_VERIFY(shownError());
    QCOMPARE(shownError()->title(), u"Could not load user signup insights"_s);
    // There is no retry button here, since the panel polls and asks again by itself.
    QVERIFY(!shownError()->retryButton());
    QVERIFY(panel.moneySection()->isHidden());

    // The put replaces Bola's record, so from here on it holds only the staff flag. That is enough
    // for the server to answer the next poll.
    put(bed, u"users/"_s + bola, {{"isAdmin", true}});
    bed.clock()->advance(30s);
    QTRY_VERIFY(!panel.moneySection()->isHidden());
    QVERIFY(panel.findChild<QFrame *>(u"profilesCard"_s));
    QTRY_VERIFY(!shownError());

    // The refusal now comes after a good value, and the section must go all the same instead of
    // standing on with old figures.
    put(bed, u"users/"_s + bola, {{"isAdmin", false}});
    bed.clock()->advance(30s);
    QTRY_VERIFY(shownError());
    QVERIFY(panel.moneySection()->isHidden());
  }

  // A figure the server cannot count fails the page with a retry; nothing reads 0 or "Clear".
  void aFailedCountShowsAnErrorWithARetry() {
    talvik::test::AppTestbed bed;
    seed(bed);
    // A total stored as text cannot be read as a count, and this one bad figure is meant to fail
    // the whole page.
    put(bed, u"platformStats/videoViews"_s, {{"totalViews", "many"}});
    AdminDashboardScreen page;
    page.resize(900, 1400);
    page.show();
    QTRY_VERIFY(page.findChild<AppErrorState *>(u"dashboardError"_s));
    auto *error = page.findChild<AppErrorState *>(u"dashboardError"_s);
    QTRY_VERIFY(error->isVisible());
    QCOMPARE(error->title(), u"Could not load admin dashboard"_s);
    QCOMPARE(error->message(), u"Could not count video views."_s);
    // Rows may exist in the tree but must not be visible, or staff could read a reassuring status
    // that was never counted.
    for (auto *r : page.findChildren<SignalRow *>()) QVERIFY2(!r->isVisible(), qPrintable(r->title()));
    QVERIFY(error->retryButton());

    // The stored total is put right before the retry, so the same page can recover without being
    // opened again.
    put(bed, u"platformStats/videoViews"_s, {{"totalViews", 41}});
    QTest::mouseClick(error->retryButton(), Qt::LeftButton);
    QTRY_VERIFY(tile(&page, u"platformOverview"_s, u"Video views"_s));
    QTRY_VERIFY(tile(&page, u"platformOverview"_s, u"Video views"_s)->isVisible());
    QCOMPARE(tile(&page, u"platformOverview"_s, u"Video views"_s)->valueText(), u"41"_s);
    // "Clear" is allowed now, because the counts behind it have arrived.
    QCOMPARE(row(&page, u"Withdrawals held for review"_s)->status(), u"Clear"_s);
  }

  void thePlatformPanelLeadsToTheDevicesOfEachPlatform() {
    talvik::test::AppTestbed bed;
    seed(bed);
    const QString carol = bed.uidOf(u"carol"_s);
    // The platform says "windows" while model and system name Linux. The device is listed by its
    // stored platform, so it belongs to the windows screen whatever the other fields say.
    put(bed, u"users/"_s + carol + u"/devices/aaaaaaaaaaaaaaaa"_s,
        {{"platform", "windows"}, {"model", "Ubuntu 24.04"}, {"deviceLabel", "carol-laptop"}, {"osVersion", "Linux 6.1"},
         {"lastSeenAt", "2026-03-05T08:15:00Z"}});
    put(bed, u"users/bola/devices/bbbbb"_s, {{"platform", "web"}, {"browser", "Firefox"}});
    AdminDashboardScreen page;
    page.resize(900, 1400);
    page.show();
    QTRY_COMPARE(page.findChildren<QWidget *>(u"platformRow"_s).size(), 2);
    auto *note = page.findChild<QLabel *>(u"platformNote"_s);
    // Carol and Bola have one device each, so both profiles are in the share and 0 of 2 are left
    // out.
    QCOMPARE(note->text(), u"Shares are of the 2 profiles with a known device. 0 of 2 have never published one and are not counted here."_s);

    // The screen is never shown here; it loads as soon as it is built and the event loop runs.
    AdminDevicesScreen windows(u"windows"_s);
    QCOMPARE(windows.title(), u"windows devices"_s);
    QTRY_VERIFY(windows.findChild<QLabel *>(u"deviceTitle"_s));
    QCOMPARE(windows.findChild<QLabel *>(u"deviceTitle"_s)->text(), u"carol-laptop"_s);
    // The first line joins the system version with the owner's name, which comes from Carol's
    // profile and not from the device.
    QCOMPARE(windows.findChild<QLabel *>(u"deviceLine1"_s)->text(), u"Linux 6.1 · Carol"_s);
    // Only the date of the last sighting is shown; the time of day is dropped.
    QCOMPARE(windows.findChild<QLabel *>(u"deviceLine2"_s)->text(), u"2026-03-05"_s);
    QCOMPARE(windows.findChildren<QWidget *>(u"deviceTile"_s).size(), 1);

    AdminDevicesScreen web(u"web"_s);
    QCOMPARE(web.title(), u"Web sessions"_s);
    QTRY_VERIFY(web.findChild<QLabel *>(u"deviceTitle"_s));
    // This device has no label, so its browser serves as the title.
    QCOMPARE(web.findChild<QLabel *>(u"deviceTitle"_s)->text(), u"Firefox"_s);
    QCOMPARE(web.findChild<QLabel *>(u"deviceId"_s)->text(), u"bbbbb"_s);
  }

  void countsAndSharesReadAsStaffExpect_data() {
    QTest::addColumn<qint64>("count");
    QTest::addColumn<QString>("compact");
    QTest::newRow("999") << qint64(999) << u"999"_s;
    QTest::newRow("1,000") << qint64(1000) << u"1.0K"_s;
    // The unit is chosen before rounding: 999,999 is still under a million, so it is divided by
    // 1000 and 999.999 rounds to 1000.0K. The M begins at exactly 1,000,000.
    QTest::newRow("999,999") << qint64(999999) << u"1000.0K"_s;
    QTest::newRow("1,000,000") << qint64(1000000) << u"1.0M"_s;
  }
  void countsAndSharesReadAsStaffExpect() {
    QFETCH(qint64, count);
    QFETCH(QString, compact);
    QCOMPARE(compactCount(count), compact);
    // A share is given as a fraction. 4 of 120 is 3.33 percent and keeps one decimal, while 12 of
    // 120 is 10 percent and has none; zero also keeps its decimal.
    QCOMPARE(shareText(4.0 / 120.0), u"3.3%"_s);
    QCOMPARE(shareText(12.0 / 120.0), u"10%"_s);
    QCOMPARE(shareText(0.0), u"0.0%"_s);
  }
};

TALVIK_TEST(AdminDashboardScreenTest)
#include "tst_admin_dashboard.moc"
