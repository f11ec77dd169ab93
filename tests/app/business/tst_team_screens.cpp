// The team, plans and invitation views against the local cloud's routes: what the owner and a member see,
// an invitation sent from the search and answered from the cards, a plan bought with the PIN, and the
// verification section and badge following the server's decision.
#include <QCheckBox>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>

#include "../../cloud/wallet/wallet_driver.h"
#include "app/business/kesu_business_context_screen.h"
#include "app/business/team/business_plans_screen.h"
#include "app/business/team/business_team_screen.h"
#include "app/business/team/pending_team_invites.h"
#include "app/business/verification/business_verification_section.h"
#include "app/business/verification/verification_badge.h"
#include "app/chat/chat_service.h"
#include "app/common/app_cloud.h"
#include "cloud/local/store/store.h"
#include "kit/clock.h"
#include "kit/platform_fakes.h"
#include "support/app_screen.h"
#include "support/payment_pin_answer.h"
#include "support/test_main.h"
#include "support/wait.h"

using namespace Qt::StringLiterals;

namespace team_screen_tests {

// Ada's shop on screen, Ada signed in; Bola and Carl have accounts.
struct TeamFixture : talvik::test::AppScreenFixture {
  // These members are initialised in the order written, after the base class has made the test
  // bed. Ada is signed in; the other two merely get accounts, so the screens start out as hers.
  QString ada = bed.signInAs(u"ada"_s);
  QString bola = bed.ensureAccount(u"bola"_s);
  QString carl = bed.ensureAccount(u"carl"_s);
  // Calls a route as whichever account it is given, without changing who is signed in. That lets
  // another person act while Ada's screen stays open.
  wallettest::Driver drive{bed.cloud()};

  TeamFixture() {
    // ChatService keeps state shared beyond one fixture, so it is cleared before this one fills
    // the cloud with its own people.
    ChatService::resetSharedState();
    put(u"businessProfiles/"_s + ada, {{"businessName", "Ada Foods"}});
    put(u"aiBusinessProfiles/"_s + ada, {{"businessName", "Ada Foods"}});
    put(u"users/"_s + ada, {{"displayName", "Ada O."}, {"username", "ada"}});
    put(u"users/"_s + bola, {{"displayName", "Bola Ade"}, {"username", "bola"}});
    put(u"users/"_s + carl, {{"displayName", "Carl Obi"}, {"username", "carl"}});
  }
  // Writes straight to the store with the server's rights, past the routes and their checks. An
  // open screen has to notice the change by itself, which is why QTRY checks usually follow.
  void put(const QString &path, const kit::Map &data) {
    bed.cloud().store().commit({cloud::local::Write::set(path, data, true)}, cloud::local::Caller::serverRights());
  }
  // A document that does not exist reads as an empty map, so a caller can ask for a field at once,
  // but cannot tell a missing document from an empty one.
  kit::Map stored(const QString &path) {
    const auto d = bed.cloud().store().get(path, cloud::local::Caller::serverRights());
    return d ? d->data : kit::Map{};
  }
  // The path always lies under Ada's business. An entry in another person's business has to spell
  // out its own path.
  QString roster(const QString &uid) { return u"businessMembers/%1/roster/%2"_s.arg(ada, uid); }
  // Puts a roster entry in place without an invitation having been sent or answered. The tests
  // that are about inviting use the screens or the routes instead.
  void member(const QString &uid, const QString &role, const QString &status) {
    put(roster(uid), {{"uid", uid}, {"role", role}, {"status", status}, {"businessName", "Ada Foods"}, {"invitedByName", "Ada O."},
                      {"addedAt", kit::isoUtc(kit::Clock::nowUtc())}});
  }
  // The workspace's details, once its saved record has arrived.
  static void showDetails(KesuBusinessContextScreen *workspace) {
    // A timeout returns from this helper alone, so the calling test runs on with the details not
    // yet chosen, already marked as failed.
    QTRY_VERIFY_WITH_TIMEOUT(!workspace->isLoading(), 15000);
    workspace->setSegment(1);
  }
  QStringList texts(QWidget *root, const QString &name) {
    // Newly built rows become visible through posted events. Without delivering these first, fresh
    // labels would still count as hidden and be missing from the list.
    talvik::test::deliverPostedShows();
    QStringList out;
    for (auto *l : root->findChildren<QLabel *>(name))
      if (l->isVisibleTo(root)) out << l->text();
    return out;
  }
};

}  // namespace team_screen_tests

using team_screen_tests::TeamFixture;

// Tests with a TeamFixture change the cloud through its store, its routes or the screens, then
// wait for the open view to follow. Those on wording and on reading plans pass values directly to
// the classes.
class TeamScreensTest : public QObject {
  Q_OBJECT
 private slots:
  void planDocumentsRead_data() {
    QTest::addColumn<kit::Value>("plan");
    QTest::addColumn<kit::Value>("seats");
    QTest::addColumn<int>("endInDays");  // 0: no expiresAt
    QTest::addColumn<QString>("inForce");
    QTest::addColumn<int>("seatsNow");
    QTest::addColumn<bool>("expired");
    // The document still says Gold with 5 seats, but its end lies a day back, so what counts is
    // the free plan with one seat.
    QTest::newRow("ended gold") << kit::Value("Gold") << kit::Value(5) << -1 << "free" << 1 << true;
    QTest::newRow("running gold") << kit::Value("Gold") << kit::Value(5) << 1 << "gold" << 5 << false;
    QTest::newRow("gold without end") << kit::Value("gold") << kit::Value(5) << 0 << "gold" << 5 << false;
    // Missing seats and zero seats both become one, so a plan never leaves the owner without a
    // place.
    QTest::newRow("no seats") << kit::Value("silver") << kit::Value() << 0 << "silver" << 1 << false;
    QTest::newRow("zero seats") << kit::Value("silver") << kit::Value(0) << 0 << "silver" << 1 << false;
    // A fraction is cut, not rounded: 3.9 seats are 3.
    QTest::newRow("fractional seats") << kit::Value("silver") << kit::Value(3.9) << 0 << "silver" << 3 << false;
  }
  void planDocumentsRead() {
    QFETCH(kit::Value, plan);
    QFETCH(kit::Value, seats);
    QFETCH(int, endInDays);
    // The same moment sets the end date and judges it, so "one day ago" and "one day ahead" do not
    // depend on how long the test takes.
    const QDateTime now = QDateTime::currentDateTime();
    kit::Map doc{{"plan", plan}};
    if (!seats.isNull()) doc.insert(u"seats"_s, seats);
    if (endInDays) doc.insert(u"expiresAt"_s, kit::isoUtc(now.toUTC().addDays(endInDays)));
    const BusinessPlan p = BusinessPlan::fromMap(doc, now);
    QTEST(p.plan, "inForce");
    QTEST(p.seats, "seatsNow");
    QTEST(p.isExpired(), "expired");
    // The purchased label keeps the name of the plan that was bought even after it has ended, when
    // the plan in force already reads "free".
    QCOMPARE(p.purchasedLabel(), BusinessPlan::displayNameOf(plan.asString().toLower()));
    // Seats given as text are an error and are not quietly turned into a number or into one seat.
    // No document at all is normal and means the free plan.
    QVERIFY_THROWS_EXCEPTION(kit::FormatError, BusinessPlan::fromMap(kit::Map{{"plan", "gold"}, {"seats", "5"}}, now));
    QCOMPARE(BusinessPlan::fromMap(std::nullopt, now).label(), u"Free"_s);
  }

  void pricesAndRoleChangesAreWorded() {
    QCOMPARE((BusinessPlanOption{u"gold"_s, 10, 250000}.priceLabel()), u"₦2,500"_s);
    // Prices are cut to whole naira: 123456789 kobo is ₦1,234,567.89 and shows without the 89
    // kobo, and by the same rule 99 kobo shows as ₦0.
    QCOMPARE((BusinessPlanOption{u"gold"_s, 10, 123456789}.priceLabel()), u"₦1,234,567"_s);
    QCOMPARE((BusinessPlanOption{u"gold"_s, 10, 99}.priceLabel()), u"₦0"_s);
    BusinessMember manager;
    manager.uid = u"m1"_s;
    manager.role = BusinessRole::manager;
    manager.displayName = u"Bola"_s;
    // Choosing the role someone already has, with no withdrawal right, leaves nothing to send.
    QVERIFY(TeamRoleChange::of(manager, BusinessRole::manager, false, {}).isEmpty());
    // Withdrawal is asked for with true here but dropped, because staff cannot have it. The
    // sentence then speaks of the role alone.
    const TeamRoleChange toStaff = TeamRoleChange::of(manager, BusinessRole::staff, true, {});
    QVERIFY(!toStaff.canWithdraw);
    QCOMPARE(toStaff.sentenceFor(u"Bola"_s), u"Bola: now staff."_s);
    // The limit is typed in naira, and spaces and the comma are ignored: " 5,000 " becomes 500000
    // kobo. The role is unchanged, so the sentence names just the withdrawal right and its limit.
    const TeamRoleChange limit = TeamRoleChange::of(manager, BusinessRole::manager, true, u" 5,000 "_s);
    QCOMPARE(limit.dailyLimitKobo, std::optional<qint64>(500000));
    QCOMPARE(limit.sentenceFor(u"Bola"_s), u"Bola: may withdraw to a bank, daily limit ₦5000."_s);
    QVERIFY(!TeamRoleChange::limitFrom(u"-3"_s));
    QVERIFY(!TeamRoleChange::limitFrom(u"five"_s));
    // Fractions of a kobo are rounded: 12.345 naira is 1234.5 kobo, which becomes 1235.
    QCOMPARE(TeamRoleChange::limitFrom(u"12.345"_s), std::optional<qint64>(1235));
  }

  // The free plan alone: one seat, the notice instead of "Add member"; a paid plan counts active
  // members only, and invitations stay dimmed with their own menu.
  void theOwnerSeesSeatsAndTheTeam() {
    TeamFixture f;
    auto *screen = f.open<BusinessTeamScreen>([&] { return new BusinessTeamScreen(f.ada, u"Ada Foods"_s); });
    // The owner takes the one seat before the server has written their own entry.
    QTRY_COMPARE(screen->seatsLine(), u"1 of 1 seat used"_s);
    QCOMPARE(screen->planPill(), u"Free plan"_s);
    // ... and heads the team, as the row the server writes later shows them.
    QTRY_COMPARE(f.texts(screen, u"teamMemberName"_s), QStringList{u"Ada O."_s});
    QCOMPARE(f.texts(screen, u"teamRoleChip"_s), QStringList{u"Owner"_s});
    QCOMPARE(f.texts(screen, u"teamMemberLine"_s), QStringList{u"You"_s});
    // Shows that the owner's row above was made by the screen itself, as the roster has no entry
    // for Ada yet.
    QVERIFY(!f.stored(f.roster(f.ada)).contains("role"));
    QTRY_COMPARE(f.texts(screen, u"teamSeatsFullTitle"_s), QStringList{u"Add someone to help you run this"_s});
    QVERIFY(!talvik::test::visibleButton(screen, u"teamAdd"_s));
    QCOMPARE(screen->planButtonText(), u"See plans"_s);

    f.put(u"businessPlans/"_s + f.ada, {{"plan", "silver"}, {"seats", 3}});
    f.member(f.ada, u"owner"_s, u"active"_s);
    f.member(f.bola, u"manager"_s, u"active"_s);
    f.member(f.carl, u"staff"_s, u"invited"_s);
    // Ada and Bola are active and take the two seats. Carl is still invited, so he is listed but
    // not counted.
    QTRY_COMPARE(screen->seatsLine(), u"2 of 3 seats used"_s);
    // The stored plan has no expiresAt, and the dash takes the place of the date.
    QCOMPARE(screen->planPill(), u"Silver until -"_s);
    QCOMPARE(screen->planButtonText(), u"Manage plan"_s);
    QTRY_VERIFY(talvik::test::visibleButton(screen, u"teamAdd"_s));  // new rows show once their layout runs
    QTRY_COMPARE(f.texts(screen, u"teamMemberName"_s), (QStringList{u"Ada O."_s, u"Bola Ade"_s, u"Carl Obi"_s}));
    QCOMPARE(f.texts(screen, u"teamRoleChip"_s), (QStringList{u"Owner"_s, u"Manager"_s, u"Pending"_s}));
    QCOMPARE(f.texts(screen, u"teamMemberLine"_s), (QStringList{u"You"_s, u"@bola"_s, u"Invited - waiting for them to accept"_s}));
    // The tiles are used by position below, in the order the names were just checked: Ada, Bola,
    // Carl.
    const auto tiles = screen->findChildren<QFrame *>(u"teamMember"_s);
    QCOMPARE(tiles.size(), 3);
    QVERIFY(!tiles[0]->findChild<QToolButton *>(u"teamMemberMenu"_s));  // the owner's own row
    QStringList invitedMenu;
    for (QAction *a : tiles[2]->findChild<QToolButton *>(u"teamMemberMenu"_s)->menu()->actions()) invitedMenu << a->text();
    QCOMPARE(invitedMenu, QStringList{u"Cancel invitation"_s});
    QVERIFY(tiles[2]->graphicsEffect());

    // An ended plan counts against one seat and offers the renewal.
    f.put(u"businessPlans/"_s + f.ada, {{"plan", "gold"}, {"seats", 10}, {"expiresAt", "2026-03-05T10:00:00Z"}});
    QTRY_COMPARE(screen->planPill(), u"Gold ended 5 Mar"_s);
    // Going over the limit removes nobody: both active members stay and are counted against the
    // single seat left after the plan ended.
    QCOMPARE(screen->seatsLine(), u"2 of 1 seat used"_s);
    // The button offers the plan that ended, although the plan in force is the free one by now.
    QCOMPARE(screen->planButtonText(), u"Renew Gold"_s);
    QTRY_COMPARE(f.texts(screen, u"teamSeatsFullTitle"_s), QStringList{u"Add someone to help you run this"_s});
  }

  // From the search to the invitation the server records; then a second change while one runs is ignored.
  void anInvitationIsSentFromTheSearch() {
    TeamFixture f;
    // Without a paid plan the single seat is Ada's and the screen offers no "Add member", so the
    // search could not be reached.
    f.put(u"businessPlans/"_s + f.ada, {{"plan", "gold"}, {"seats", 5}});
    auto *screen = f.open<BusinessTeamScreen>([&] { return new BusinessTeamScreen(f.ada, u"Ada Foods"_s); });
    QTRY_VERIFY(talvik::test::visibleButton(screen, u"teamAdd"_s));
    screen->addMember();
    AddTeamMemberScreen *add = nullptr;
    QTRY_VERIFY((add = f.nav->findChild<AddTeamMemberScreen *>()) != nullptr);
    // One letter is too short to start a search, and it does not bring up the "nobody found" text
    // either. The letters typed next complete "bola", and the search starts.
    QTest::keyClicks(add->searchField(), u"b"_s);
    QVERIFY(!add->isSearching());
    QVERIFY(add->emptyText().isEmpty());
    QTest::keyClicks(add->searchField(), u"ola"_s);
    QVERIFY(add->isSearching());
    // Both conditions are needed: the list must be filled and the search finished, so that the
    // first result is taken from a settled list.
    QTRY_VERIFY_WITH_TIMEOUT(!add->results().isEmpty() && !add->isSearching(), 5000);
    QCOMPARE(add->results().first().uid, f.bola);
    // A press on the person's row chooses them; there is no separate button.
    QFrame *row = nullptr;
    QTRY_VERIFY((row = add->findChild<QFrame *>(u"teamResult"_s)) != nullptr && row->isVisible());
    QVERIFY(!talvik::test::buttonWithText(add, u"Select"_s));
    QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
    QPushButton *send = nullptr;
    QTRY_VERIFY((send = talvik::test::visibleButton(add, u"teamSendInvite"_s)) != nullptr);
    // The manager role is chosen before sending, and the roster entry must carry it. This shows
    // that the choice reaches the server.
    add->findChild<QRadioButton *>(u"inviteManager"_s)->setChecked(true);
    send->click();
    QTRY_COMPARE(f.stored(f.roster(f.bola)).value("status").asString(), u"invited"_s);
    QCOMPARE(f.stored(f.roster(f.bola)).value("role").asString(), u"manager"_s);
    QTRY_VERIFY(f.snackText().contains(u"Invitation sent to Bola Ade. They join once they accept."_s));
    // The screen must finish the first invitation before it is asked again, since it ignores a new
    // change while one is running.
    QTRY_VERIFY(!screen->isBusy());

    // Nobody found, for a name no one has.
    screen->addMember();
    // The first search screen may still exist while it closes, so the one found must also be
    // visible before the test types into it.
    QTRY_VERIFY((add = f.nav->findChild<AddTeamMemberScreen *>()) != nullptr && add->isVisible());
    QTest::keyClicks(add->searchField(), u"zzqx"_s);
    QTRY_VERIFY_WITH_TIMEOUT(!add->isSearching(), 5000);
    QCOMPARE(add->emptyText(), u"Nobody found. Check the spelling, or ask them for their Talvik username."_s);
  }

  void aMemberSeesTheListAndLeaves() {
    TeamFixture f;
    f.put(u"businessPlans/"_s + f.ada, {{"plan", "gold"}, {"seats", 5}});
    // Inviting and accepting go through the routes, so the server writes the entries itself. The
    // two rows expected later are Bola's and the owner's.
    QCOMPARE(f.drive.call(f.ada, "POST", u"/api/business/team/invite"_s, kit::Map{{"uid", f.bola}, {"role", "staff"}}).status, 200);
    QCOMPARE(f.drive.call(f.bola, "POST", u"/api/business/team/respond"_s, kit::Map{{"businessId", f.ada}, {"accept", true}}).status, 200);
    // Signing in as Bola comes after the calls and before the screen opens, because the screen
    // shows a member's view or the owner's according to who is signed in.
    f.bed.signInAs(u"bola"_s);
    auto *screen = f.open<BusinessTeamScreen>([&] { return new BusinessTeamScreen(f.ada, u"Ada Foods"_s); });
    QTRY_COMPARE(screen->team().size(), 2);
    QVERIFY(!screen->isOwnerView());
    QVERIFY(screen->planPill().isEmpty());
    QVERIFY(!screen->findChild<QWidget *>(u"teamRoleBox"_s)->isVisibleTo(screen));
    QVERIFY(!talvik::test::visibleButton(screen, u"teamAdd"_s));
    QVERIFY(screen->findChildren<QToolButton *>(u"teamMemberMenu"_s).isEmpty());
    // A QPointer becomes null when its object is destroyed, so the later check shows that leaving
    // closed and deleted the screen, not merely hid it.
    QPointer<BusinessTeamScreen> alive(screen);
    // Leaving asks for confirmation first; nothing is sent until the dialog's own button is
    // pressed.
    screen->leave();
    QPushButton *leave = nullptr;
    QTRY_VERIFY((leave = talvik::test::buttonWithText(f.nav.get(), u"Leave"_s)) != nullptr);
    leave->click();
    QTRY_VERIFY(!alive);
    QTRY_VERIFY(f.snackText().contains(u"You have left this business."_s));
    // The entry is kept and marked as removed. It is not deleted from the roster.
    QCOMPARE(f.stored(f.roster(f.bola)).value("status").asString(), u"removed"_s);
  }

  void planCardsAreWorded() {
    // The ten seats include the owner's, which is why the texts below speak of 9 people to add.
    const BusinessPlanOption gold{u"gold"_s, 10, 1000000};
    // Two seats leave room for one teammate, which brings out the singular wording.
    const BusinessPlanOption pair{u"duo"_s, 2, 100000};
    const BusinessPlan free = BusinessPlan::fromMap(std::nullopt, QDateTime::currentDateTime());
    QCOMPARE(BusinessPlansScreen::tagText(gold, free), QString());
    QCOMPARE(BusinessPlansScreen::confirmTitle(gold, free), u"Start the Gold plan?"_s);
    QVERIFY(BusinessPlansScreen::confirmText(gold, free).endsWith(u"It lasts 30 days."_s));
    const QDateTime now = QDateTime::currentDateTime();
    // Next year's 20 May lies ahead on whatever day the test runs, and noon keeps the day clear of
    // midnight when the time is turned into UTC and back.
    const QDateTime may20(QDate(now.date().year() + 1, 5, 20), QTime(12, 0));
    const BusinessPlan running = BusinessPlan::fromMap(kit::Map{{"plan", "gold"}, {"seats", 10}, {"expiresAt", kit::isoUtc(may20.toUTC())}}, now);
    QCOMPARE(BusinessPlansScreen::tagText(gold, running), u"Current until 20 May"_s);
    QCOMPARE(BusinessPlansScreen::confirmTitle(gold, running), u"Renew the Gold plan?"_s);
    QVERIFY(BusinessPlansScreen::confirmText(gold, running).endsWith(u"It adds 30 days to your current end date, 20 May, so nothing is lost."_s));
    const BusinessPlan ended = BusinessPlan::fromMap(kit::Map{{"plan", "gold"}, {"seats", 10}, {"expiresAt", "2026-05-01T12:00:00Z"}}, now);
    QCOMPARE(BusinessPlansScreen::tagText(gold, ended), u"Ended 1 May"_s);
    QVERIFY(!BusinessPlansScreen::isCurrent(gold, ended));
    // An ended plan has no remaining days to add to, so the 30 days run from now. A running plan,
    // above, gets them added to its end date.
    QVERIFY(BusinessPlansScreen::confirmText(gold, ended).endsWith(u"It lasts 30 days from now."_s));
    QCOMPARE(BusinessPlansScreen::seatsText(pair), u"1 teammate plus you"_s);
    // With no end date given, the sentence leaves out "until". The next check passes a full
    // timestamp, of which only the date is shown.
    QCOMPARE(BusinessPlansScreen::successText(pair, {}), u"You are on the Duo plan. You can now add 1 person."_s);
    QCOMPARE(BusinessPlansScreen::successText(gold, u"2026-06-01T10:00:00Z"_s), u"You are on the Gold plan until 2026-06-01. You can now add 9 people."_s);
    // After a timeout the payment may still have gone through, so the text warns against paying
    // twice instead of inviting another try.
    QCOMPARE(BusinessPlansScreen::failureText(u"Request timed out"_s),
             u"This is taking longer than usual. Do NOT pay again - close this and check your plan in a moment."_s);
  }

  // The owner pays for a plan with the PIN: one debit, the plan the server set, the screen closes.
  void aPlanIsBoughtFromTheWallet() {
    TeamFixture f;
    // The amount is in naira: 20000 covers the plan's ₦10,000. The wallet's own figures, such as
    // balanceOf and priceKobo, are in kobo.
    QCOMPARE(f.drive.bankSend(f.drive.accountNumberOf(f.ada), 20000).status, 200);
    // Taken after the money has arrived, so the final check measures the purchase alone.
    const qint64 before = f.drive.balanceOf(f.ada);
    // The page is pushed by hand because the test needs its result: the screen must close with
    // true once the plan is bought.
    auto page = talvik::test::pushPage(*f.nav, [] { return new BusinessPlansScreen(u"Ada Foods"_s, BusinessPlan{}); });
    f.nav->show();
    auto *screen = qobject_cast<BusinessPlansScreen *>(page->screen.data());
    QVERIFY(screen);
    QTRY_VERIFY(!screen->options().isEmpty());
    // The option comes from the list the screen has loaded, not from numbers written here. If gold
    // were missing, the price check that follows would fail on the default option.
    BusinessPlanOption gold;
    for (const BusinessPlanOption &o : screen->options())
      if (o.plan == u"gold"_s) gold = o;
    QCOMPARE(gold.priceLabel(), u"₦10,000"_s);
    screen->buy(gold);
    QPushButton *pay = nullptr;
    QTRY_VERIFY((pay = talvik::test::buttonWithText(f.nav.get(), u"Pay ₦10,000"_s)) != nullptr);
    pay->click();
    QCOMPARE(kit::test::await(talvik::test::acceptance::answerPin(u"2580"_s)), u"ok pin"_s);
    QTRY_VERIFY_WITH_TIMEOUT(page->result.has_value(), 5000);
    QCOMPARE(*page->result, kit::Value(true));
    QTRY_VERIFY2(f.snackText().contains(u"You are on the Gold plan until "_s), qPrintable(f.snackText()));
    QVERIFY(f.snackText().contains(u". You can now add 9 people."_s));
    // The exact difference is the point: a second debit, or a fee on top of the price, would fail
    // here.
    QCOMPARE(f.drive.balanceOf(f.ada), before - gold.priceKobo);
    QCOMPARE(f.stored(u"businessPlans/"_s + f.ada).value("seats").asInt(), qint64(10));
  }

  // A wallet that cannot pay hears so before any confirmation or PIN, and nothing is charged.
  void aPlanTheWalletCannotPayIsRefusedBeforeThePin() {
    TeamFixture f;
    // ₦3,000 is less than the plan's ₦10,000, so the purchase has to stop at the balance check.
    QCOMPARE(f.drive.bankSend(f.drive.accountNumberOf(f.ada), 3000).status, 200);
    const qint64 before = f.drive.balanceOf(f.ada);
    auto page = talvik::test::pushPage(*f.nav, [] { return new BusinessPlansScreen(u"Ada Foods"_s, BusinessPlan{}); });
    f.nav->show();
    auto *screen = qobject_cast<BusinessPlansScreen *>(page->screen.data());
    QTRY_VERIFY(!screen->options().isEmpty());
    BusinessPlanOption gold;
    for (const BusinessPlanOption &o : screen->options())
      if (o.plan == u"gold"_s) gold = o;
    screen->buy(gold);
    QPushButton *notNow = nullptr;
    // "Not now" belongs to the dialog that explains the shortfall. Once it is up, the absence of
    // the pay button shows that no confirmation was opened with it.
    QTRY_VERIFY((notNow = talvik::test::buttonWithText(f.nav.get(), u"Not now"_s)) != nullptr);
    QVERIFY(!talvik::test::buttonWithText(f.nav.get(), u"Pay ₦10,000"_s));
    QLabel *said = nullptr;
    for (QLabel *l : f.nav->findChildren<QLabel *>())
      if (l->isVisible() && l->text().startsWith(u"The Gold plan costs ₦10,000"_s)) said = l;
    QVERIFY(said);
    // Just the start of the balance is matched on screen. The complete sentence is checked at the
    // end with a fixed 300'000 kobo, where the price has no decimals but the balance shows them.
    QVERIFY2(said->text().contains(u"your wallet has ₦"_s), qPrintable(said->text()));
    notNow->click();
    QTRY_VERIFY(!talvik::test::buttonWithText(f.nav.get(), u"Not now"_s));
    QVERIFY(!page->result.has_value());  // the plans stay open to choose another
    QCOMPARE(f.drive.balanceOf(f.ada), before);
    QCOMPARE(BusinessPlansScreen::shortfallText(gold, 300'000),
             u"The Gold plan costs ₦10,000 and your wallet has ₦3,000.00 to spend. Add money to your wallet, then choose the plan again."_s);
  }

  // Invitations show at once, answer on their own card, and go when the server changes the entry.
  void invitationsAreAnsweredFromTheirCards() {
    TeamFixture f;
    // The empty business name and the lack of invitedByName in Carl's entry bring out the
    // fallbacks: "A business on Talvik" and a sentence that names no inviter. Ada's entry has both
    // names.
    f.put(u"businessProfiles/"_s + f.carl, {{"businessName", ""}});
    f.member(f.bola, u"manager"_s, u"invited"_s);
    f.put(u"businessMembers/%1/roster/%2"_s.arg(f.carl, f.bola), {{"uid", f.bola}, {"role", "staff"}, {"status", "invited"}});
    // Accepting needs a free seat beside Ada's, and the free plan has just the one.
    f.put(u"businessPlans/"_s + f.ada, {{"plan", "gold"}, {"seats", 5}});
    f.bed.signInAs(u"bola"_s);
    auto *cards = f.open<PendingTeamInvites>([] { return new PendingTeamInvites; });
    QTRY_COMPARE(cards->invites().size(), 2);
    QVERIFY(cards->isVisible());
    QStringList titles = f.texts(cards, u"inviteTitle"_s);
    // Sorted because the order of the cards is not what this test checks.
    titles.sort();
    QCOMPARE(titles, (QStringList{u"A business on Talvik"_s, u"Ada Foods"_s}));
    QStringList sentences = f.texts(cards, u"inviteSentence"_s);
    sentences.sort();
    QCOMPARE(sentences, (QStringList{u"Ada O. invited you to help run this business as manager."_s,
                                     u"You have been invited to help run this business as staff."_s}));
    cards->answer(f.ada, true);
    // Checked straight after the call, with no wait: the card must be marked as answering before
    // the server has replied.
    QVERIFY(cards->isAnswering(f.ada));
    QVERIFY(!cards->isAnswering(f.carl));  // the other card stays answerable
    cards->answer(f.carl, false);
    // Both cards go, though one invitation was accepted and the other declined. With none left,
    // the whole view hides itself.
    QTRY_COMPARE(cards->invites().size(), 0);
    QVERIFY(!cards->isVisible());
    QCOMPARE(f.stored(f.roster(f.bola)).value("status").asString(), u"active"_s);
    // The two answers run at the same time and each has its own message, so either may be the one
    // showing when this looks.
    QTRY_VERIFY(f.snackText().contains(u"You can now help run Ada Foods. Open Business Workspace to start."_s) ||
                f.snackText().contains(u"Invitation declined."_s));
  }

  void theBadgeShowsOnlyAnApprovedLevel_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("level");  // -1: none
    QTest::addColumn<QString>("text");
    // A level alone is not enough: while the review is pending, even gold gives no text.
    QTest::newRow("pending with a level") << int(KycStatus::pending) << int(VerificationLevel::gold) << "";
    QTest::newRow("approved without a level") << int(KycStatus::approved) << -1 << "";
    QTest::newRow("approved bronze") << int(KycStatus::approved) << int(VerificationLevel::bronze) << "Bronze verified";
    QTest::newRow("approved platinum") << int(KycStatus::approved) << int(VerificationLevel::platinum) << "Platinum verified";
  }
  void theBadgeShowsOnlyAnApprovedLevel() {
    QFETCH(int, status);
    QFETCH(int, level);
    BusinessVerification v{KycStatus(status), level < 0 ? std::nullopt : std::optional(VerificationLevel(level))};
    VerificationBadge badge(v);
    QTEST(badge.text(), "text");
    // Comes down to one rule: a badge that is not shown must not be visible either.
    QCOMPARE(badge.isVisibleTo(nullptr) || badge.isShown(), badge.isShown());
    // Without text the badge asks for no room, so it leaves no gap in the layout it sits in.
    QCOMPARE(badge.sizeHint().isEmpty(), badge.text().isEmpty());
  }

  // Not sent, then sent with its checks, then read-only while staff look, then gold on the badge.
  void theOwnerSendsTheBusinessAndSeesTheDecision() {
    TeamFixture f;
    // The review route at the end is called as Carl, who needs the admin mark for it.
    f.put(u"users/"_s + f.carl, {{"isAdmin", true}});
    // With no business id given, the workspace opens the signed-in person's own business, here Ada
    // Foods.
    auto *workspace = f.open<KesuBusinessContextScreen>([] { return new KesuBusinessContextScreen(std::nullopt); });
    TeamFixture::showDetails(workspace);
    BusinessVerificationSection *section = workspace->verification();
    QTRY_VERIFY(section->isVisible());
    QCOMPARE(section->titleText(), u"Verification"_s);
    QCOMPARE(section->statusText(), u"Not sent"_s);
    QVERIFY(section->isEditable());
    QCOMPARE(workspace->nameField()->text(), u"Ada Foods"_s);
    // Address, phone and email belong to the workspace and not to the verification section, yet
    // sending takes them along: the address is found in the stored profile afterwards.
    workspace->addressField()->setText(u"12 Broad Street, Lagos"_s);
    workspace->phoneField()->setText(u"+234 803 123 4567"_s);
    workspace->emailField()->setText(u"shop@adafoods.ng"_s);
    section->rcField()->setText(u"RC1234567"_s);
    section->tinField()->setText(u"12345678-0001"_s);
    section->ninField()->setText(u"12345678901"_s);
    section->send();
    QTRY_COMPARE(section->problemText(), u"Accept the terms to send your business for verification."_s);
    // The refused attempt must leave no trace on the server: without accepted terms, no status is
    // written.
    QVERIFY(!f.stored(u"businessProfiles/"_s + f.ada).contains("kycStatus"));
    section->termsBox()->setChecked(true);
    section->send();
    QTRY_COMPARE(section->statusText(), u"In review"_s);
    QVERIFY(!section->isEditable());
    // Once sent, the number stays in its field but is masked, as the form can now be read by
    // whoever looks at the screen.
    QCOMPARE(section->ninField()->echoMode(), QLineEdit::Password);
    QVERIFY(!section->submitButton()->isVisibleTo(section));
    QCOMPARE(f.stored(u"businessProfiles/"_s + f.ada).value("address").asString(), u"12 Broad Street, Lagos"_s);
    QVERIFY(!workspace->badge()->badge()->isShown());

    // The decision is made through the route while Ada's workspace stays open, so the badge and
    // the section have to follow the stored change without being reopened.
    const auto reviewed = f.drive.call(f.carl, "POST", u"/api/admin/business/verification/review"_s,
                                       kit::Map{{"businessId", f.ada}, {"approve", true}, {"level", "gold"}, {"note", "Documents match"}});
    QCOMPARE(reviewed.status, 200);
    QTRY_COMPARE(workspace->badge()->badge()->text(), u"Gold verified"_s);
    QCOMPARE(section->titleText(), u"Gold verified"_s);
    // After approval the level moves into the title, so a separate status text would repeat it.
    QVERIFY(section->statusText().isEmpty());
  }

  // At most three files a pick; an oversized one stops the rest, and what was stored stays.
  void documentsAreAddedThreeAtATime() {
    TeamFixture f;
    auto *workspace = f.open<KesuBusinessContextScreen>([] { return new KesuBusinessContextScreen(std::nullopt); });
    BusinessVerificationSection *section = workspace->verification();
    QTRY_VERIFY(section->isEditable());
    // The directory and its files are deleted when this goes out of scope, so it must live until
    // the uploads have read them.
    QTemporaryDir dir;
    const auto file = [&](const QString &name, qsizetype size) {
      QFile out(dir.filePath(name));
      if (!out.open(QIODevice::WriteOnly)) qFatal("cannot write %s", qPrintable(name));
      out.write(QByteArray(size, 'x'));
      return out.fileName();
    };
    // The cast relies on the test bed having installed the fake dialogs. Each call to addDocuments
    // then takes its files from nextOpen.
    auto *dialogs = static_cast<kit::fakes::FakeFileDialogs *>(AppCloud::platform().fileDialogs.get());
    // The first file fits, the second is one byte over the limit and the third would fit. One
    // stored document shows that the first was kept and the third not tried after the refusal.
    dialogs->nextOpen = {file(u"cac.pdf"_s, 2000), file(u"big.pdf"_s, BusinessKycService::maxDocumentBytes + 1), file(u"c.png"_s, 100)};
    section->addDocuments();
    QTRY_VERIFY(f.snackText().contains(u"Could not add that document."_s));
    QCOMPARE(section->documents().size(), 1);
    QVERIFY(section->documents().first().endsWith(u".pdf"_s));
    // Five files are offered and three are taken, which makes four with the one already there.
    dialogs->nextOpen = {file(u"1.png"_s, 10), file(u"2.png"_s, 10), file(u"3.jpg"_s, 10), file(u"4.jpg"_s, 10), file(u"5.jpg"_s, 10)};
    section->addDocuments();
    QTRY_COMPARE(section->documents().size(), 4);
    QCOMPARE(QSet<QString>(section->documents().begin(), section->documents().end()).size(), 4);  // each its own name
    // The screen's list and the saved one are separate, so the stored record is waited for as
    // well.
    QTRY_COMPARE(f.stored(BusinessKycService::privatePath(f.ada)).value("documentPaths").asList().size(), size_t(4));
    section->removeDocument(section->documents().at(1));
    QTRY_COMPARE(section->documents().size(), 3);
  }

  // Both write the whole list: a document removed while another uploads stays removed, and the upload
  // stays added.
  void aRemovalDuringAnUploadStaysMade() {
    TeamFixture f;
    auto *workspace = f.open<KesuBusinessContextScreen>([] { return new KesuBusinessContextScreen(std::nullopt); });
    BusinessVerificationSection *section = workspace->verification();
    QTRY_VERIFY(section->isEditable());
    QTemporaryDir dir;
    const auto file = [&](const QString &name, qsizetype size) {
      QFile out(dir.filePath(name));
      if (!out.open(QIODevice::WriteOnly)) qFatal("cannot write %s", qPrintable(name));
      out.write(QByteArray(size, 'x'));
      return out.fileName();
    };
    auto *dialogs = static_cast<kit::fakes::FakeFileDialogs *>(AppCloud::platform().fileDialogs.get());
    dialogs->nextOpen = {file(u"first.pdf"_s, 100)};
    section->addDocuments();
    QTRY_COMPARE(section->documents().size(), 1);
    // The first upload must be completely finished, or the check for a running upload below could
    // be answered by this one.
    QTRY_VERIFY(!section->isAdding());
    const QString first = section->documents().first();
    // Sent a chunk at a time on the event loop: the removal is done long before the last one.
    dialogs->nextOpen = {file(u"second.pdf"_s, 9 * 1024 * 1024)};
    section->addDocuments();
    QVERIFY(section->isAdding());
    auto *remove = section->findChild<QToolButton *>(u"verificationRemove"_s);
    QVERIFY(remove && remove->isEnabled());
    remove->click();
    QTRY_VERIFY(section->documents().isEmpty());
    // The list is already empty while the second upload still runs, which proves that the removal
    // did not wait for it.
    QVERIFY(section->isAdding());
    QTRY_VERIFY(!section->isAdding());
    // The finished upload must be added to the list as it is then. Writing back the list it
    // started with would return the removed document and give two.
    QCOMPARE(section->documents().size(), 1);
    QVERIFY(section->documents().first() != first);
    QTRY_COMPARE(f.stored(BusinessKycService::privatePath(f.ada)).value("documentPaths").asList(), kit::List{section->documents().first()});
  }

  void othersOnlySeeWhereItStands() {
    TeamFixture f;
    f.member(f.bola, u"manager"_s, u"active"_s);
    f.bed.signInAs(u"bola"_s);
    // Bola opens Ada's business by its id. An active membership does not make him the owner, so he
    // gets an explanation in place of the form.
    auto *workspace = f.open<KesuBusinessContextScreen>([&] { return new KesuBusinessContextScreen(f.ada); });
    TeamFixture::showDetails(workspace);
    BusinessVerificationSection *section = workspace->verification();
    QTRY_VERIFY(section->isVisible());
    QCOMPARE(section->explanation(), u"The owner sends the business for verification here."_s);
    // The section itself is visible, so this checks that the registration field is hidden within
    // it.
    QVERIFY(!section->rcField()->isVisibleTo(section));
    QVERIFY(!section->isEditable());
  }
};

TALVIK_TEST(TeamScreensTest)
#include "tst_team_screens.moc"
