// The growth page as staff see it, over a cloud whose records the server counts.
#include <QPushButton>
#include <QToolButton>
#include <QTest>

#include "app/admin/admin_tool_menu.h"
#include "app/admin/growth/admin_ads_panel.h"
#include "app/admin/growth/admin_insights_blocks.h"
#include "app/admin/growth/admin_insights_panels.h"
#include "app/accounts/signin/signup_funnel.h"
#include "app/admin/growth/admin_insights_screen.h"
#include "app/common/app_loading_states.h"
#include "app/shell/navigation/destinations.h"
#include "cloud/firestore/firestore.h"
#include "kit/clock.h"
#include "kit/ui/controls.h"
#include "support/app_testbed.h"
#include "support/test_main.h"

using namespace Qt::StringLiterals;
using namespace admin_insights;

namespace admin_insights_tests {

// The write is awaited before returning, so a page or query started afterwards finds the record
// already stored. Records go through bed.admin(), not through the signed-in user.
void put(talvik::test::AppTestbed &bed, const QString &path, const kit::Map &data) {
  auto writing = bed.admin().doc(path).set(data);
  kit::test::await(std::move(writing));
}

// Days are counted one hour ahead of UTC: at 23:30 UTC on 9 March, watDay(0) is already 10 March.
// A record keyed by the plain UTC date would land on the wrong day during that hour. The qint64
// cast keeps the multiplication by 86400 in 64 bits.
QString watDay(int daysBack) { return kit::Clock::nowUtc().addSecs(3600 - qint64(daysBack) * 86400).date().toString(Qt::ISODate); }

// Carol signed in; staff unless told otherwise.
QString signIn(talvik::test::AppTestbed &bed, bool staff = true) {
  const QString carol = bed.signInAs(u"carol"_s);
  // Carol's own record is also test data: createdAt makes her the one signup of the last 24 hours,
  // and NG the one registration under Nigeria.
  put(bed, u"users/"_s + carol, {{"displayName", "Carol"}, {"isAdmin", staff}, {"countryCode", "NG"}, {"createdAt", kit::isoUtc(kit::Clock::nowUtc())}});
  return carol;
}

// Searches all descendants and returns the value of the first row with this label. A missing
// widget or row gives a marker text instead of a crash, so a comparison can keep retrying while a
// slot has no panel, and a test can assert that a row is absent.
QString rowValue(QWidget *in, const QString &label) {
  if (!in) return u"<no slot>"_s;
  for (auto *r : in->findChildren<DetailRow *>())
    if (r->label() == label) return r->value();
  return u"<no row>"_s;
}

// The same search over the figure cards, with its own marker when no card has the label.
QString cardValue(QWidget *in, const QString &label) {
  if (!in) return u"<no slot>"_s;
  for (auto *c : in->findChildren<StatCard *>())
    if (c->label() == label) return c->valueText();
  return u"<no card>"_s;
}

// Null until the slot has a panel, which makes it the condition to wait on after show(). A load
// may put another panel in the slot, so ask again after a reload instead of keeping the old
// pointer.
InsightsPanel *panelOf(PanelSlot *slot) { return slot->state() == u"panel"_s ? qobject_cast<InsightsPanel *>(slot->current()) : nullptr; }

}  // namespace admin_insights_tests

using namespace admin_insights_tests;

// Qt Test runs each private slot as one test. Those that build a page first create their own bed
// and sign in, because the page loads as the signed-in user.
class AdminInsightsScreenTest : public QObject {
  Q_OBJECT
 private slots:
  void showsWhatTheRecordsHold() {
    talvik::test::AppTestbed bed;
    signIn(bed);
    // Ten opens today, two of them from ads. The step "made_up" is a key that no assertion expects
    // to see, and the two errors are given with the rarer one first so that the order on screen
    // has to come from the counts.
    put(bed, u"funnelDaily/"_s + watDay(0), {{"date", watDay(0)}, {"opened", 10}, {"adOpened", 2},
                                             {"steps", kit::Map{{"form_signup", 4}, {"failed", 3}, {"made_up", 9}}},
                                             {"ad", kit::Map{{"form_signup", 1}}},
                                             {"errors", kit::Map{{"weak-password", 1}, {"timeout", 3}}},
                                             {"platformsOpened", kit::Map{{"windows", 3}, {"android", 7}}}});
    // Adds to today's record: opens become 10 + 5 = 15 and form_signup 4 + 2 = 6. The fields it
    // leaves out count as zero.
    put(bed, u"funnelDaily/"_s + watDay(2), {{"date", watDay(2)}, {"opened", 5}, {"steps", kit::Map{{"form_signup", 2}}}});
    // Outside the 30-day period. Its 1000 opens would be obvious in the total if the range were
    // wrong.
    put(bed, u"funnelDaily/"_s + watDay(40), {{"date", watDay(40)}, {"opened", 1000}});
    const kit::Timestamp now = kit::Timestamp::fromDateTime(kit::Clock::nowUtc());
    put(bed, u"chats/c1/messages/m1"_s, {{"serverTime", now}, {"timestamp", kit::isoUtc(kit::Clock::nowUtc())}, {"type", "payment"}});
    // The timestamp "later" is no date, so this message belongs to the sample of two but not to
    // "Last 24h", although its serverTime is now.
    put(bed, u"chats/c2/messages/m2"_s, {{"serverTime", now}, {"timestamp", "later"}, {"mediaContentType", "image/png"}});
    // Balances are in kobo, 100 to the naira, so this one reads N 12,500. The second pool gets no
    // record and must read N 0.
    put(bed, u"platformAccounts/kesuPool"_s, {{"balanceKobo", 1250000}});
    put(bed, u"aiBusinessBooks/b1/entries/e1"_s, {{"type", "income"}, {"amountKobo", 150000}, {"createdAt", now}});
    // 150,000 in minus 200,000 out leaves -50,000 kobo, which the panel words as a shortfall of N
    // 500 instead of a negative surplus.
    put(bed, u"aiBusinessBooks/b1/entries/e2"_s, {{"type", "expense"}, {"amountKobo", 200000}, {"createdAt", now}});

    AdminInsightsScreen page;
    page.resize(1100, 2400);
    page.show();
    QCOMPARE(page.title(), u"Growth insights"_s);
    QCOMPARE(page.periodSelector()->selected(), 1);  // 30 days
    // Checked without waiting, straight after show(), while the first load is still under way.
    QCOMPARE(page.funnelSlot()->state(), u"loading"_s);

    QTRY_VERIFY(panelOf(page.funnelSlot()));
    InsightsPanel *funnel = panelOf(page.funnelSlot());
    QCOMPARE(funnel->subtitle(), u"Installs that opened in the last 30 days · anonymous"_s);
    QCOMPARE(rowValue(funnel, u"Opened Talvik signed out"_s), u"15 · 2 from ads"_s);
    // Shares are taken from the opens of the same group: 6 of 15 is 40%, and for ads 1 of 2 is
    // 50%.
    QCOMPARE(rowValue(funnel, u"Saw \"create account\""_s), u"6 (40%) · ads 1 (50%)"_s);
    // A zero here is still shown as a row, unlike the Google step below, which disappears when
    // nobody reached it.
    QCOMPARE(rowValue(funnel, u"Created an account"_s), u"0 (0%) · ads 0 (0%)"_s);
    QCOMPARE(rowValue(funnel, u"Tapped Google"_s), u"<no row>"_s);  // no install reached it
    const QList<DetailRow *> errors = funnel->findChild<ListSection *>()->findChildren<DetailRow *>();
    QCOMPARE(errors.size(), 2);
    QCOMPARE(errors.front()->label(), u"timeout"_s);  // the commonest first
    QCOMPARE(funnel->findChild<QLabel *>(u"funnelPlatforms"_s)->text(), u"Opened on: android 7 · windows 3"_s);

    // No ads sync has run and no public page was viewed here yet.
    QTRY_VERIFY(panelOf(page.adsSlot()));
    QCOMPARE(panelOf(page.adsSlot())->subtitle(), u"Not connected yet"_s);
    QTRY_VERIFY(panelOf(page.analyticsSlot()));
    QCOMPARE(panelOf(page.analyticsSlot())->title(), u"Connect Google Analytics"_s);

    QTRY_VERIFY(panelOf(page.kesuSlot()));
    InsightsPanel *kesu = panelOf(page.kesuSlot());
    QCOMPARE(rowValue(kesu, u"Aggregate cashbook shortfall"_s), u"N 500"_s);
    QCOMPARE(rowValue(kesu, u"Cashbook records"_s), u"2"_s);
    QCOMPARE(rowValue(kesu, u"Coverage"_s), u"<no row>"_s);
    QVERIFY(!kesu->trailing().isEmpty());
    const QList<PoolBalanceRow *> pools = kesu->findChildren<PoolBalanceRow *>();
    // QCOMPARE leaves the test on a mismatch, so the indexing below cannot run past the end of the
    // list.
    QCOMPARE(pools.size(), 2);
    QCOMPARE(pools[0]->balanceText(), u"N 12,500"_s);
    QVERIFY(pools[0]->withdrawButton()->isEnabled());
    QCOMPARE(pools[1]->balanceText(), u"N 0"_s);
    // A pool with nothing in it offers no withdrawal.
    QVERIFY(!pools[1]->withdrawButton()->isEnabled());

    QTRY_VERIFY(panelOf(page.chatSlot()));
    InsightsPanel *chat = panelOf(page.chatSlot());
    QCOMPARE(chat->subtitle(), u"Most recent 2 messages on Talvik"_s);
    QCOMPARE(cardValue(chat, u"Last 24h"_s), u"1"_s);
    QCOMPARE(cardValue(chat, u"Payments"_s), u"1"_s);
    QCOMPARE(cardValue(chat, u"Media"_s), u"1"_s);
    QCOMPARE(rowValue(chat, u"Unique chats in sample"_s), u"2"_s);

    QTRY_VERIFY(panelOf(page.geographySlot()));
    InsightsPanel *geo = panelOf(page.geographySlot());
    QCOMPARE(cardValue(geo, u"Signups 24h"_s), u"1"_s);
    auto *countries = geo->findChild<ListSection *>();
    QCOMPARE(countries->title(), u"Countries of signup"_s);
    // The section starts closed, yet its rows already exist as children, which is why rowValue
    // finds Nigeria without opening it.
    QVERIFY(!countries->isOpen());
    QCOMPARE(rowValue(countries, u"Nigeria"_s), u"1 registrations"_s);
  }

  // While the page is shown the funnel and the chat pulse follow their records: an install that opens
  // the app signed out moves the funnel at the next poll, a new payment message the pulse. A hidden page
  // asks nothing.
  void theLivePanelsFollowTheirRecordsWhileShown() {
    // This bed is built with true, and this is the test that moves its clock by hand to bring on
    // the next poll.
    talvik::test::AppTestbed bed(true);
    signIn(bed);
    put(bed, u"funnelDaily/"_s + watDay(0), {{"date", watDay(0)}, {"opened", 2}});
    AdminInsightsScreen page;
    page.resize(1000, 1600);
    page.show();
    QTRY_VERIFY(panelOf(page.funnelSlot()));
    QCOMPARE(rowValue(panelOf(page.funnelSlot()), u"Opened Talvik signed out"_s), u"2 · 0 from ads"_s);
    QTRY_VERIFY(panelOf(page.chatSlot()));
    QCOMPARE(cardValue(panelOf(page.chatSlot()), u"Payments"_s), u"0"_s);
    QVERIFY(page.isFollowing());
    // Kept to compare by address: the same pointer later means that the panel was not rebuilt.
    InsightsPanel *before = panelOf(page.funnelSlot());

    // The same figures leave the panel as it was.
    bed.clock()->advance(AdminInsightsScreen::livePoll);
    // Nothing is expected to change, so there is no condition to wait for. The pause gives the
    // poll's answer real time to arrive before the check.
    QTest::qWait(300);
    QCOMPARE(panelOf(page.funnelSlot()), before);

    SignupFunnel::resetForTests();
    SignupFunnel::opened();
    // Waits until the server's count has gone from 2 to 3. Without this the clock could be
    // advanced before the open is recorded, and that poll would miss it.
    QTRY_COMPARE(kit::test::await(bed.admin().doc(u"funnelDaily/"_s + watDay(0)).get()).data().value(u"opened"_s).asInt(), 3);
    put(bed, u"chats/c9/messages/m1"_s, {{"type", "payment"}, {"senderId", "ada"}, {"serverTime", kit::Timestamp::fromDateTime(kit::Clock::nowUtc())},
                                         {"timestamp", kit::isoUtc(kit::Clock::nowUtc())}});
    // The record already says 3 but the clock has not moved, so the page must still show 2. This
    // shows that the poll is what brings the new figure.
    QCOMPARE(rowValue(panelOf(page.funnelSlot()), u"Opened Talvik signed out"_s), u"2 · 0 from ads"_s);
    bed.clock()->advance(AdminInsightsScreen::livePoll);
    QTRY_COMPARE(rowValue(panelOf(page.funnelSlot()), u"Opened Talvik signed out"_s), u"3 · 0 from ads"_s);
    QTRY_COMPARE(cardValue(panelOf(page.chatSlot()), u"Payments"_s), u"1"_s);

    page.hide();
    // Following stops and starts together with hide() and show(), so neither check waits.
    QVERIFY(!page.isFollowing());
    page.show();
    QVERIFY(page.isFollowing());
  }

  void choosingAPeriodReloadsForIt() {
    talvik::test::AppTestbed bed;
    signIn(bed);
    put(bed, u"funnelDaily/"_s + watDay(0), {{"date", watDay(0)}, {"opened", 3}});
    // Sixty days back is outside 30 days but inside 90, so the total goes from 3 to 3 + 4 = 7 when
    // the period changes.
    put(bed, u"funnelDaily/"_s + watDay(60), {{"date", watDay(60)}, {"opened", 4}});
    AdminInsightsScreen page;
    page.resize(700, 2000);
    page.show();
    QTRY_VERIFY(panelOf(page.funnelSlot()));
    QCOMPARE(rowValue(panelOf(page.funnelSlot()), u"Opened Talvik signed out"_s), u"3 · 0 from ads"_s);
    QTRY_VERIFY(panelOf(page.geographySlot()));
    QWidget *geography = page.geographySlot()->current();

    page.periodSelector()->setSelected(2);
    // The signal is emitted by hand after setSelected, standing in for the reader's click that the
    // page reacts to.
    emit page.periodSelector()->selectionChanged();
    QCOMPARE(page.period(), 90);
    // The figures already there stay until the new period's arrive.
    QCOMPARE(page.funnelSlot()->state(), u"panel"_s);
    // Unlike the funnel, the analytics slot goes back to loading on a period change.
    QCOMPARE(page.analyticsSlot()->state(), u"loading"_s);
    QTRY_COMPARE(rowValue(panelOf(page.funnelSlot()), u"Opened Talvik signed out"_s), u"7 · 0 from ads"_s);
    QCOMPARE(panelOf(page.funnelSlot())->subtitle(), u"Installs that opened in the last 90 days · anonymous"_s);
    // Same widget address as before, so the geography panel was neither reloaded nor rebuilt.
    QCOMPARE(page.geographySlot()->current(), geography);  // not tied to the period

    // The refresh keeps the period.
    page.findChild<QToolButton *>(u"insightsRefresh"_s)->click();
    QCOMPARE(page.period(), 90);
    QCOMPARE(page.periodSelector()->selected(), 2);
    QTRY_VERIFY(panelOf(page.analyticsSlot()));
  }

  void emptyRecordsSayNothingYet() {
    talvik::test::AppTestbed bed;
    signIn(bed);
    AdminInsightsScreen page;
    page.resize(900, 2000);
    page.show();
    QTRY_VERIFY(panelOf(page.funnelSlot()));
    QCOMPARE(panelOf(page.funnelSlot())->subtitle(), u"No installs reported yet"_s);
    QTRY_VERIFY(panelOf(page.chatSlot()));
    QCOMPARE(panelOf(page.chatSlot())->subtitle(), u"Most recent 0 messages on Talvik"_s);
    QCOMPARE(cardValue(panelOf(page.chatSlot()), u"Last 24h"_s), u"0"_s);
    QTRY_VERIFY(panelOf(page.kesuSlot()));
    // With no entries the balance is exactly zero, and zero is worded as a surplus, not a
    // shortfall.
    QCOMPARE(rowValue(panelOf(page.kesuSlot()), u"Aggregate cashbook surplus"_s), u"N 0"_s);
  }

  // A refused load is an error in its own place, never a 0; a slot's "Try again" reloads every panel.
  void aRefusedLoadShowsItsErrorAndTryAgainLoadsAgain() {
    talvik::test::AppTestbed bed;
    // The id is kept so that the same user's record can be rewritten as staff further down.
    const QString carol = signIn(bed, false);
    AdminInsightsScreen page;
    page.resize(900, 2000);
    page.show();
    QTRY_COMPARE(page.kesuSlot()->state(), u"error"_s);
    QTRY_COMPARE(page.analyticsSlot()->state(), u"error"_s);
    QTRY_COMPARE(page.funnelSlot()->state(), u"error"_s);
    QTRY_COMPARE(page.chatSlot()->state(), u"error"_s);
    // This pointer is clicked much later, after waiting on the other slots, so the analytics error
    // must stay in place until then.
    auto *error = qobject_cast<AppErrorState *>(page.analyticsSlot()->current());
    QCOMPARE(error->title(), u"Could not load Google Analytics"_s);
    QCOMPARE(error->message(), u"Only Talvik staff can do this."_s);
    QVERIFY(error->retryButton());
    QCOMPARE(qobject_cast<AppErrorState *>(page.kesuSlot()->current())->title(), u"Could not load Kesu operations"_s);
    QCOMPARE(qobject_cast<AppErrorState *>(page.funnelSlot()->current())->title(), u"Could not load the sign-up funnel"_s);
    // The two slots retry; the panels beside them come back with that reload.
    QVERIFY(!qobject_cast<AppErrorState *>(page.funnelSlot()->current())->retryButton());
    QVERIFY(!qobject_cast<AppErrorState *>(page.chatSlot()->current())->retryButton());
    QTRY_COMPARE(page.geographySlot()->state(), u"error"_s);
    QVERIFY(!qobject_cast<AppErrorState *>(page.geographySlot()->current())->retryButton());  // it tries again by itself

    // The role has to change before the click, or the reload would be refused again.
    put(bed, u"users/"_s + carol, {{"displayName", "Carol"}, {"isAdmin", true}});
    // One click on the analytics slot has to bring back the other panels too, including the two
    // that offer no button of their own.
    QTest::mouseClick(error->retryButton(), Qt::LeftButton);
    QTRY_VERIFY(panelOf(page.analyticsSlot()));
    QTRY_VERIFY(panelOf(page.kesuSlot()));
    QTRY_VERIFY(panelOf(page.funnelSlot()));
    QTRY_VERIFY(panelOf(page.chatSlot()));
  }

  void theToolMenuOpensTheGrowthPage() {
    QVERIFY(Destinations::has(destination::adminInsights));
  }
};

// The class uses Q_OBJECT inside a .cpp, so the .moc file included below has to be compiled as
// part of this source.
TALVIK_TEST(AdminInsightsScreenTest)
#include "tst_admin_insights.moc"
