// The follow lists, the counts bar, the new-followers card and the discover page, as Ada sees them.
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "app/people/discover_people_screen.h"
#include "app/people/follow_list_screen.h"
#include "app/common/app_loading_states.h"
#include "app/people/follow_counts_bar.h"
#include "app/shell/notifications/new_followers_card.h"
#include "app/people/people_list.h"
#include "app/people/suggested_people.h"
#include "app/shell/notifications/notification_center_service.h"
#include "kit/clock.h"
#include "people_fixture.h"
#include "support/test_main.h"

using peopletest::PeopleFixture;
using talvik::test::runQueuedWork;

namespace follow_screen_tests {

// Turns the rows into strings that one comparison can check: a person is the bare name, a heading
// gets "#" in front, and other rows stand in brackets as name and action joined, such as "[Show
// everyone]", or "[…]" while busy.
QStringList titlesOf(PeopleList *list) {
  QStringList out;
  for (const PeopleRow &r : list->people()->all())
    out << (r.kind == PeopleRow::Kind::person ? r.name : (r.kind == PeopleRow::Kind::heading ? "#" + r.name : "[" + (r.busy ? QString("…") : r.name + r.action) + "]"));
  return out;
}

}  // namespace follow_screen_tests

using follow_screen_tests::titlesOf;

class FollowScreensTest : public QObject {
  Q_OBJECT
 private slots:
  void theCountsBarWordsAndItsLists() {
    PeopleFixture f;
    // Written before the bar opens, so its first reading already has Bola as Ada's one follower
    // and nobody whom she follows.
    f.follow(f.bola, f.ada);
    auto *bar = f.open<FollowCountsBar>([&] { return new FollowCountsBar(f.ada, "Ada"); });
    TRY_VERIFY(bar->loaded());
    QCOMPARE(bar->followersButton()->text(), QString("1 follower"));
    QCOMPARE(bar->followingButton()->text(), QString("0 following"));
    bar->followersButton()->click();
    // The click opens a page through the navigator, so the test waits until the current page
    // really holds a FollowListScreen before it uses the cast pointer.
    TRY_VERIFY(f.nav->current() && f.nav->current()->widget() && qobject_cast<FollowListScreen *>(f.nav->current()->widget()));
    auto *lists = qobject_cast<FollowListScreen *>(f.nav->current()->widget());
    QCOMPARE(lists->title(), QString("Your network"));  // whatever title was passed
    // The followers button opens the followers tab, which is index 0; the people followed are at
    // index 1.
    QCOMPARE(lists->currentTab(), 0);
    // Rows load after the page is shown, and actionText(0) needs the row to be there.
    TRY_COMPARE(lists->tab(0)->list()->people()->rowCount(), 1);
    // From the list, Ada follows Bola back; the counts read again when the page closes.
    QCOMPARE(lists->tab(0)->list()->actionText(0), QString("Follow"));
    lists->tab(0)->list()->toggleFollow(f.bola);
    TRY_COMPARE(lists->tab(0)->list()->actionText(0), QString("Following"));
    f.nav->pop();
    TRY_COMPARE(bar->followingButton()->text(), QString("1 following"));
  }

  void listPagesAndEmptyStates() {
    PeopleFixture f;
    // Each follower is one minute later than the one before, and the zero-padded minutes keep the
    // text in time order. Newest first, Person 30 leads and Person 0 comes after 30 others.
    for (int i = 0; i < 31; ++i) {
      const QString id = QStringLiteral("p%1").arg(i, 2, 10, QChar('0'));
      f.merge("users/" + id, {{"displayName", "Person " + QString::number(i)}});
      f.follow(id, f.bola, QStringLiteral("2026-01-15T10:%1:00.5").arg(i, 2, 10, QChar('0')));
    }
    // Dated a day before the rest, so Ada sorts last of the 32 followers, on the second page at
    // index 31.
    f.follow(f.ada, f.bola, "2026-01-14T10:00:00.5");
    auto *screen = f.open<FollowListScreen>([&] { return new FollowListScreen(f.bola, "Bola", false); });
    // For someone else's lists the title is the name passed in.
    QCOMPARE(screen->title(), QString("Bola"));
    FollowListTab *followers = screen->tab(0);
    TRY_VERIFY(!followers->isLoading());
    // 30 people and the progress row.
    QCOMPARE(followers->list()->people()->rowCount(), 31);
    QVERIFY(followers->list()->people()->at(30).busy);
    // The first page held 30 of the 32, so this loads the last two, Person 0 and Ada, and the
    // progress row goes.
    followers->loadMore();
    TRY_COMPARE(followers->list()->people()->rowCount(), 32);  // 32 followers, no progress row
    QCOMPARE(followers->list()->people()->at(31).name, QString("Ada"));
    QCOMPARE(followers->list()->actionText(31), QString());  // no pill on her own row
    // Bola follows nobody.
    screen->setCurrentTab(1);
    TRY_VERIFY(screen->tab(1)->emptyState());
    QCOMPARE(screen->tab(1)->emptyState()->title(), QString("Not following anyone yet"));
    QCOMPARE(screen->tab(1)->emptyState()->message(), QString("This account is not following anyone yet."));
  }

  void ownEmptyListsSpeakToTheUser() {
    PeopleFixture f;
    auto *screen = f.open<FollowListScreen>([&] { return new FollowListScreen(f.ada, "Ada", true); });
    // With true as the last argument the screen opens on the following tab. The followers tab is
    // read as well, without being switched to.
    QCOMPARE(screen->currentTab(), 1);
    TRY_VERIFY(screen->tab(0)->emptyState());
    QCOMPARE(screen->tab(0)->emptyState()->message(),
             QString("People who follow you will appear here. Posting to Flow and Status is how most people find each other."));
  }

  void theNewFollowersCardCountsFromTheSeenMark() {
    PeopleFixture f;
    const QDateTime now = kit::Clock::now();
    // The followers date from 1 to 10 hours ago, one for each hour, with n0 the newest.
    for (int i = 0; i < 10; ++i) {
      const QString id = QStringLiteral("n%1").arg(i);
      f.merge("users/" + id, {{"displayName", "New " + QString::number(i)}});
      f.follow(id, f.ada, kit::isoLocal(now.addSecs(-3600 * (i + 1))));
    }
    // The mark lies 3 hours and 1 minute back, so the followers from 1, 2 and 3 hours ago count as
    // new and the one from 4 hours ago does not. The extra minute keeps the third clear of the
    // boundary.
    kit::test::await(NotificationCenterService::markFollowersSeen(now.addSecs(-3600 * 3 - 60)));
    bool told = false;
    auto *card = f.open<NewFollowersCard>([&] { return new NewFollowersCard([&](bool has) { told = has; }); });
    TRY_VERIFY(told);
    QCOMPARE(card->heading(), QString("3 new followers"));
    // The card lists 5 of the 10 followers, more than the 3 new ones, so rows are not limited to
    // new people.
    QCOMPARE(card->rows().size(), 5);
    // Lets the work queued by the opened card run before it is loaded again. No follow changes in
    // between, so the heading can only change because the seen mark has moved on.
    runQueuedWork();
    // Nobody new since: the next look says so.
    card->reload();
    TRY_COMPARE(card->heading(), QString("Your followers"));
  }

  void discoverSuggestionsDirectoryAndSearch() {
    PeopleFixture f(talvik::test::CloudTestbedOptions{true, false, {}});
    f.merge("discover/activeUsers", {{"users", kit::List{kit::Map{{"uid", f.bola}, {"displayName", "Bola"}, {"posts", 1}}}}});
    // Twelve more people for the directory, none of them suggested, so that there is something to
    // list under Bola.
    for (int i = 0; i < 12; ++i) f.merge(QStringLiteral("users/zz%1").arg(i, 2, 10, QChar('0')), {{"displayName", QStringLiteral("Zed %1").arg(i)}});
    auto *screen = f.open<DiscoverPeopleScreen>();
    TRY_COMPARE(titlesOf(screen->list()).value(0), QString("Bola"));
    QCOMPARE(screen->list()->people()->at(0).subtitle, QString("1 post this week"));
    // Before anything is gathered, only a heading and the button row follow the suggestion; the
    // directory waits to be asked for.
    QCOMPARE(titlesOf(screen->list()).mid(1), QStringList({"#More people", "[Show everyone]"}));

    screen->gatherBatch();
    // The rows are complete only when gathering has ended, so it is awaited before they are read.
    TRY_VERIFY(!screen->isGathering());
    const QStringList rows = titlesOf(screen->list());
    QCOMPARE(rows.value(1), QString("#Everyone else"));
    QCOMPARE(rows.count("Bola"), 1);  // a suggested person is not listed again
    // The 3 taken off are the suggested Bola, the heading and the closing row, which leaves at
    // least 8 people from the directory.
    QVERIFY(rows.count() - 3 >= 8);
    QVERIFY(!rows.contains("Ada"));
    // One batch may or may not reach the end of the directory, so a second is gathered only if the
    // closing row is not there yet.
    if (rows.last() != "[That is everyone on Talvik.]") {
      screen->gatherBatch();
      TRY_VERIFY(!screen->isGathering());
    }
    QCOMPARE(titlesOf(screen->list()).last(), QString("[That is everyone on Talvik.]"));

    // A letter is not a search; two letters search after the pause, and a miss says so.
    screen->searchField()->setText("z");
    QVERIFY(!screen->inSearchMode());
    screen->searchField()->setText("qq");
    // Search mode starts with the text itself; the query waits for the pause, which the test
    // passes by moving the bed's clock on by searchDebounceMs instead of sleeping.
    QVERIFY(screen->inSearchMode());
    f.bed.clock()->advance(DiscoverPeopleScreen::searchDebounceMs);
    TRY_COMPARE(screen->noMatchText(), QString("Nobody on Talvik matches \"qq\"."));
    // Spaces around the text do not count, so this is one letter and search mode ends.
    screen->searchField()->setText("  q");
    QVERIFY(!screen->inSearchMode());
  }

  void discoverWithoutSuggestionsOffersEveryone() {
    PeopleFixture f;
    auto *screen = f.open<DiscoverPeopleScreen>();
    // No discover/activeUsers document is written here, and the screen offers the browse button
    // instead of suggestions.
    TRY_VERIFY(screen->browseButton()->isVisible());
    screen->browseButton()->click();
    TRY_VERIFY(titlesOf(screen->list()).contains("Bola"));
    QCOMPARE(titlesOf(screen->list()).value(0), QString("#Everyone else"));
  }

  void theStripHidesWithoutSuggestions() {
    PeopleFixture f;
    auto *strip = f.open<SuggestedPeople>();
    runQueuedWork();
    QVERIFY(!strip->isVisible());
    // Written while the strip is already open: it has to pick up the change and show itself
    // without being opened again.
    f.merge("discover/activeUsers", {{"users", kit::List{kit::Map{{"uid", f.bola}, {"displayName", "Bola"}, {"posts", 1}}}}});
    TRY_COMPARE(strip->cards().size(), 1);
    QVERIFY(strip->isVisible());
  }
};

TALVIK_TEST(FollowScreensTest)
#include "tst_follow_screens.moc"
