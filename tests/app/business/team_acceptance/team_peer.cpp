/*
 * Turns one text line into one action in the running app and reports the outcome as text. `answer`
 * splits the line, offers it to the steps shared with other peers, then picks the step by its
 * first word. A step looks its widgets up in the live window, taps or types, and waits on a
 * condition the screen shows. Nothing is kept here between lines, so a step builds on what the
 * last one left on screen: "verify" and "team" need the workspace page open, "plan", "invite" and
 * "back" need the team screen.
 */
#include "team_peer.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>

#include "app/business/kesu_business_context_screen.h"
#include "app/business/kyc_service.h"
#include "app/business/team/business_plans_screen.h"
#include "app/business/team/business_team_screen.h"
#include "app/business/team/pending_team_invites.h"
#include "app/business/verification/business_verification_section.h"
#include "app/business/verification/verification_badge.h"
#include "app/chat/inbox/home_actions.h"
#include "app/shell/navigation/destinations.h"
#include "app/shell/notifications/notifications_screen.h"
#include "support/acceptance_steps.h"
#include "support/payment_pin_answer.h"

using namespace Qt::StringLiterals;
using namespace talvik::test::acceptance;

namespace team_acceptance {

namespace {

QWidget *window() { return peerAppWindow(); }

// A snapshot of the notices showing now, joined over the visible top-level windows. Windows
// without a notice add nothing, so an empty string means none is up. Waits call it again on each
// check instead of keeping an old result.
QString snacks() {
  QStringList texts;
  for (QWidget *top : QApplication::topLevelWidgets())
    if (top->isVisible())
      if (auto *nav = top->findChild<kit::Navigator *>())
        if (const QString t = talvik::test::snackText(*nav, u' '); !t.isEmpty()) texts << t;
  return texts.join(u" / "_s);
}

// Pages lower in the stack can hold widgets with the same object name, so hidden matches are
// passed over. A null root gives null, which lets a screen lookup be passed in unchecked.
template <class W>
W *visibleIn(QWidget *root, const QString &name) {
  if (!root) return nullptr;
  for (W *w : root->findChildren<W *>(name))
    if (w->isVisible()) return w;
  return nullptr;
}

// The workspace of the person's own business, opened as a page over the home.
kit::Task<QString> workspace() {
  Destinations::open(kit::Navigator::root(), u"teamPeer"_s, destination::kesuBusiness, destination::KesuBusinessPage{});
  auto loaded = until([] {
    // The same screen class has other forms, so the form is checked as well: only the page just
    // opened counts, and only once its loading has ended.
    auto *w = onScreen<KesuBusinessContextScreen>();
    return w && w->form() == KesuBusinessContextScreen::Form::page && !w->isLoading();
  });
  const bool ready = co_await loaded;
  if (!ready) co_return fail(u"the workspace did not load"_s);
  // Switching the segment is not taken as done by itself: the wait below passes only when the
  // verification section exists and is visible.
  onScreen<KesuBusinessContextScreen>()->setSegment(1);
  auto shown = until([] {
    auto *w = onScreen<KesuBusinessContextScreen>();
    return w && w->verification() && w->verification()->isVisible();
  });
  const bool done = co_await shown;
  if (!done) co_return fail(u"no workspace"_s);
  co_return ok(u"workspace"_s);
}

// Null when no page-form workspace is visible, for example while another page covers it. Callers
// test for that and look it up again after a wait.
KesuBusinessContextScreen *openWorkspace() {
  for (auto *w : window()->findChildren<KesuBusinessContextScreen *>())
    if (w->isVisible() && w->form() == KesuBusinessContextScreen::Form::page) return w;
  return nullptr;
}

// The details and the numbers typed in, the terms accepted, and the business sent.
kit::Task<QString> verify(QStringList fields) {
  // Fields come by position: name, address, phone, email, then the RC, TIN and NIN numbers. In
  // "Ada Foods|12 Broad Street, Lagos|08031234567|..." index 2 is the phone. A missing entry reads
  // as an empty string, so nothing is typed for it.
  KesuBusinessContextScreen *w = openWorkspace();
  if (!w) co_return fail(u"no workspace open"_s);
  const QList<QWidget *> details{w->nameField(), w->addressField(), w->phoneField(), w->emailField()};
  // The loop clears only a QLineEdit, so the address is cleared through its own type here. Without
  // clearing, keyClicks would add to whatever text the form already holds.
  w->addressField()->clear();
  for (int i = 0; i < details.size(); ++i) {
    if (auto *line = qobject_cast<QLineEdit *>(details[i])) line->clear();
    QTest::keyClicks(details[i], fields.value(i));
  }
  BusinessVerificationSection *s = w->verification();
  QTest::keyClicks(s->rcField(), fields.value(4));
  QTest::keyClicks(s->tinField(), fields.value(5));
  QTest::keyClicks(s->ninField(), fields.value(6));
  s->termsBox()->setChecked(true);
  auto tapped = tap(s->submitButton());
  co_await tapped;
  // The wait may outlive the section. The QPointer turns null if it is destroyed, so the condition
  // reads false and the failure text below falls back to an empty string.
  QPointer<BusinessVerificationSection> section(s);
  auto sent = until([section] { return section && section->statusText() == u"In review"_s; });
  const bool done = co_await sent;
  if (!done) co_return fail(u"not sent: "_s + (section ? section->problemText() : QString()) + u" "_s + snacks());
  co_return ok(u"in review"_s);
}

// Null when no team screen is showing. Waits call it on each check, so they follow whichever team
// screen is there at that moment.
BusinessTeamScreen *teamScreen() { return onScreen<BusinessTeamScreen>(); }

kit::Task<QString> openTeam() {
  KesuBusinessContextScreen *w = openWorkspace();
  if (!w) co_return fail(u"no workspace open"_s);
  auto tapped = tap(visibleIn<QPushButton>(w, u"workspaceTeam"_s));
  co_await tapped;
  auto shown = until([] { return teamScreen() != nullptr && teamScreen()->isVisible(); });
  const bool done = co_await shown;
  if (!done) co_return fail(u"no team screen"_s);
  co_return ok(teamScreen()->seatsLine());
}

// From the team screen's plan button to the paid plan: the card, the confirmation, the PIN.
kit::Task<QString> buyPlan(QString plan, QString pin) {
  BusinessTeamScreen *team = teamScreen();
  if (!team) co_return fail(u"no team screen"_s);
  auto opened = tap(visibleIn<QPushButton>(team, u"teamPlans"_s));
  co_await opened;
  // The screen can be up before its plans are, and cards can only be looked for once there are
  // options.
  auto listed = until([] { return onScreen<BusinessPlansScreen>() && !onScreen<BusinessPlansScreen>()->options().isEmpty(); });
  const bool listedDone = co_await listed;
  if (!listedDone) co_return fail(u"no plans"_s);
  // The card is matched by its "plan" property, such as "gold", and not by its printed title. The
  // pointer stays null when no card has that value.
  QPushButton *choose = nullptr;
  for (QFrame *card : onScreen<BusinessPlansScreen>()->findChildren<QFrame *>(u"planCard"_s))
    if (card->property("plan").toString() == plan) choose = card->findChild<QPushButton *>(u"planButton"_s);
  if (!choose) co_return fail(u"no card for "_s + plan);
  auto chosen = tap(choose);
  co_await chosen;
  // The confirmation may live in any top-level window, so all are searched. Matching on the start
  // of the text, "Pay ₦", keeps the step independent of the amount.
  auto asked = until([] {
    for (QWidget *top : QApplication::topLevelWidgets())
      for (QPushButton *b : top->findChildren<QPushButton *>())
        if (b->isVisible() && b->text().startsWith(u"Pay ₦"_s)) return true;
    return false;
  });
  const bool askedDone = co_await asked;
  if (!askedDone) co_return fail(u"no confirmation"_s);
  QPushButton *pay = nullptr;
  for (QWidget *top : QApplication::topLevelWidgets())
    for (QPushButton *b : top->findChildren<QPushButton *>())
      if (b->isVisible() && b->text().startsWith(u"Pay ₦"_s)) pay = b;
  QTest::mouseClick(pay, Qt::LeftButton);
  // The PIN is asked for only after the payment is confirmed. A failure there is handed on in its
  // own words.
  auto pinning = answerPin(pin);
  const QString pinned = co_await pinning;
  if (!pinned.startsWith(u"ok"_s)) co_return pinned;
  // Either notice ends the wait, so a wallet that is short fails at once instead of running into
  // the time limit. The check below then tells the two apart.
  auto bought = until([] { return snacks().contains(u"You are on the "_s) || snacks().contains(u"not enough"_s); });
  const bool boughtDone = co_await bought;
  if (!boughtDone || !snacks().contains(u"You are on the "_s)) co_return fail(u"not bought: "_s + snacks());
  // The success notice can come before the team screen has the new plan. Reading the seats line
  // too early would still report the free plan's single seat instead of "1 of 10 seats used".
  auto live = until([] { return teamScreen() && teamScreen()->isVisible() && !teamScreen()->plan().isFree(); });
  const bool liveDone = co_await live;
  if (!liveDone) co_return fail(u"the team screen kept the free plan"_s);
  co_return ok(teamScreen()->seatsLine());
}

// "Add member", the search, the person and the role, "Send invite".
kit::Task<QString> invite(QString who, QString role) {
  BusinessTeamScreen *team = teamScreen();
  if (!team) co_return fail(u"no team screen"_s);
  // What showed before, so that a second invitation waits for its own notice and its own row.
  const QString earlier = snacks();
  const qsizetype listedBefore = team->team().size();
  auto adding = tap(visibleIn<QPushButton>(team, u"teamAdd"_s));
  const bool addingDone = co_await adding;
  if (!addingDone) co_return fail(u"no Add member: "_s + team->seatsLine());
  auto shown = until([] { return onScreen<AddTeamMemberScreen>() != nullptr; });
  const bool shownDone = co_await shown;
  if (!shownDone) co_return fail(u"no add screen"_s);
  AddTeamMemberScreen *add = onScreen<AddTeamMemberScreen>();
  QTest::keyClicks(add->searchField(), who);
  // The add screen can close while a wait is running, so the lambdas hold it through a QPointer
  // and test it before use.
  QPointer<AddTeamMemberScreen> guarded(add);
  auto found = until([guarded] { return guarded && !guarded->isSearching() && !guarded->results().isEmpty(); }, 12000);
  const bool foundDone = co_await found;
  if (!foundDone)
    co_return fail(u"nobody found for "_s + who + (guarded && guarded->isSearching() ? u" (still searching)"_s : QString()) + u" "_s +
                   (guarded ? guarded->emptyText() : QString()));
  // A search still settling may redraw its rows under the tap: tap the row again until it is taken.
  bool chosenDone = false;
  // A visible "teamSendInvite" button is the sign that a person is selected. It is checked first
  // on each pass, because a tap from the pass before may have taken effect late.
  for (int attempt = 0; attempt < 8 && !chosenDone && guarded; ++attempt) {
    if ((chosenDone = visibleIn<QPushButton>(guarded, u"teamSendInvite"_s) != nullptr)) break;
    auto settled = until([guarded] { return guarded && !guarded->isSearching() && !guarded->results().isEmpty(); }, 4000);
    // A search that does not settle in time uses up this attempt, and the next pass starts again
    // from the check.
    if (!co_await settled) continue;
    auto selecting = tap(visibleIn<QFrame>(guarded, u"teamResult"_s));
    co_await selecting;
    // A short limit, so that a lost tap is soon repeated.
    auto chosen = until([guarded] { return guarded && visibleIn<QPushButton>(guarded, u"teamSendInvite"_s); }, 1000);
    chosenDone = co_await chosen;
  }
  if (!chosenDone) co_return fail(u"no person selected"_s);
  // Any role other than "manager" selects the staff choice.
  if (auto *r = visibleIn<QRadioButton>(add, role == u"manager"_s ? u"inviteManager"_s : u"inviteStaff"_s)) r->setChecked(true);
  auto sending = tap(visibleIn<QPushButton>(add, u"teamSendInvite"_s));
  co_await sending;
  // The text must differ from what showed before, or an older notice would pass as this one's.
  // "seat" also ends the wait, so a refusal about seats is reported without running out the limit.
  auto said = until([earlier] { return snacks() != earlier && (snacks().contains(u"Invitation sent to "_s) || snacks().contains(u"seat"_s)); }, 12000);
  const bool saidDone = co_await said;
  if (!saidDone || !snacks().contains(u"Invitation sent to "_s))
    co_return fail(u"not sent: "_s + snacks() + u" | add screen "_s + (onScreen<AddTeamMemberScreen>() ? u"open"_s : u"closed"_s) +
                   u" | team "_s + QString::number(teamScreen() ? teamScreen()->team().size() : -1));
  // The list must outgrow its old size and hold at least two people. With 1 before, 2 are needed;
  // with 0 before, because the list had not loaded, max(0, 1) still asks for 2, so the owner's own
  // row does not count. The result is not tested, since the notice has already decided the step.
  auto listed = until([listedBefore] { return teamScreen() && teamScreen()->team().size() > std::max<qsizetype>(listedBefore, 1); }, 8000);
  co_await listed;
  co_return ok(snacks());
}

// The bell counts the invitation; its page shows the card; "Join business".
kit::Task<QString> joinFromBell() {
  auto counted = until([] {
    for (auto *bell : window()->findChildren<HomeNotificationsAction *>())
      if (bell->isVisible() && bell->count() > 0) return true;
    return false;
  });
  const bool countedDone = co_await counted;
  if (!countedDone) co_return fail(u"the bell counts nothing"_s);
  HomeNotificationsAction *bell = nullptr;
  for (auto *b : window()->findChildren<HomeNotificationsAction *>())
    if (b->isVisible() && b->count() > 0) bell = b;
  // Read before the tap, so that the reported badge is the one shown before the notifications page
  // opened.
  const QString badge = bell->badgeText();
  auto ringing = tap(bell->button());
  co_await ringing;
  auto cards = until([] {
    auto *page = onScreen<NotificationsScreen>();
    return page && visibleIn<QPushButton>(page, u"inviteJoin"_s);
  });
  const bool cardsDone = co_await cards;
  if (!cardsDone) co_return fail(u"no invitation card"_s);
  auto *page = onScreen<NotificationsScreen>();
  // The sentence is taken before joining, because the card is expected to disappear afterwards.
  const QString sentence = visibleIn<QLabel>(page, u"inviteSentence"_s)->text();
  auto joining = tap(visibleIn<QPushButton>(page, u"inviteJoin"_s));
  co_await joining;
  auto joined = until([] { return snacks().contains(u"You can now help run "_s); });
  const bool joinedDone = co_await joined;
  if (!joinedDone) co_return fail(u"not joined: "_s + snacks());
  QPointer<NotificationsScreen> guarded(page);
  // Either the page has gone or its join button has. A card still offering to join after
  // acceptance fails the step.
  auto gone = until([guarded] { return !guarded || !visibleIn<QPushButton>(guarded, u"inviteJoin"_s); });
  const bool goneDone = co_await gone;
  if (!goneDone) co_return fail(u"the card stayed"_s);
  co_return ok(u"badge "_s + badge + u" | "_s + sentence);
}

// The team of a business, as its members see it.
kit::Task<QString> seeTeam(QString businessId) {
  Destinations::open(kit::Navigator::root(), u"teamPeer"_s, destination::businessTeam, destination::BusinessTeamPage{businessId, {}});
  auto listed = until([] {
    BusinessTeamScreen *t = teamScreen();
    if (!t || t->team().size() < 2) return false;
    for (QLabel *name : t->findChildren<QLabel *>(u"teamMemberName"_s))
      if (name->text().isEmpty() || name->text() == u"Talvik user"_s) return false;
    return true;
  });
  const bool done = co_await listed;
  if (!done) co_return fail(u"no team"_s);
  QStringList rows;
  for (QFrame *tile : teamScreen()->findChildren<QFrame *>(u"teamMember"_s))
    rows << tile->findChild<QLabel *>(u"teamMemberName"_s)->text() + u" "_s + tile->findChild<QLabel *>(u"teamRoleChip"_s)->text();
  const bool leaves = visibleIn<QPushButton>(teamScreen(), u"teamLeave"_s) != nullptr;
  co_return ok(rows.join(u", "_s) + (leaves ? u" | may leave"_s : QString()));
}

// Staff's decision through the review route.
kit::Task<QString> review(QString businessId, QString level) {
  // Acts as the person signed in to this process, who therefore needs staff rights. The await sits
  // inside the try, because an error from the service surfaces there and becomes the "fail"
  // answer.
  BusinessKycService kyc;
  try {
    auto deciding = kyc.review(AppCloud::currentUid(), true, businessId, verificationLevelFromCode(level), u"Documents match"_s);
    co_await deciding;
  } catch (const std::exception &e) {
    co_return fail(QString::fromUtf8(e.what()));
  }
  co_return ok(u"approved "_s + level);
}

// The workspace's badge, once staff have decided.
kit::Task<QString> badge() {
  // Does not reopen or reload the workspace: the badge has to arrive on the page already there.
  // That page must be visible, so a team screen on top has to be closed with "back" first.
  auto shown = until([] {
    KesuBusinessContextScreen *w = openWorkspace();
    return w && w->badge()->badge()->isShown();
  });
  const bool done = co_await shown;
  if (!done) {
    KesuBusinessContextScreen *w = openWorkspace();
    co_return fail(u"no badge: "_s + (w ? u"workspace shows "_s + w->verification()->titleText() + u"/"_s + w->verification()->statusText()
                                        : u"no workspace"_s + (onScreen<BusinessTeamScreen>() ? u" (the team is on top)"_s : QString())));
  }
  co_return ok(openWorkspace()->badge()->badge()->text() + u" | "_s + openWorkspace()->verification()->titleText());
}

// Back from the team screen to the page under it.
kit::Task<QString> back() {
  BusinessTeamScreen *team = teamScreen();
  kit::Route *route = team ? kit::Route::of(team) : nullptr;
  if (!route) co_return fail(u"no team screen"_s);
  // Closes the team screen's own route, so no back button has to be found.
  route->close();
  auto gone = until([] { return teamScreen() == nullptr; }, 8000);
  const bool goneDone = co_await gone;
  co_return goneDone ? ok(u"back"_s) : fail(u"the team screen stayed"_s);
}

kit::Task<QString> answer(QString line) {
  // The verb ends at the first space and arguments are split at "|", so they may contain spaces.
  // "plan gold|2580" gives the verb "plan" and the arguments "gold" and "2580".
  const QString verb = line.section(u' ', 0, 0);
  const QString rest = line.section(u' ', 1);
  const QStringList args = rest.split(u'|');
  // Shared steps go first and take the line split at spaces. An empty optional means the line is
  // not one of theirs; a verb they do know never reaches the cases below.
  auto common = commonStep(line.split(u' '));
  if (const std::optional<QString> said = co_await common) co_return *said;
  if (verb == u"workspace"_s) {
    auto step = workspace();
    co_return co_await step;
  }
  if (verb == u"verify"_s) {
    auto step = verify(args);
    co_return co_await step;
  }
  if (verb == u"team"_s) {
    auto step = openTeam();
    co_return co_await step;
  }
  if (verb == u"plan"_s) {
    auto step = buyPlan(args.value(0), args.value(1));
    co_return co_await step;
  }
  if (verb == u"invite"_s) {
    auto step = invite(args.value(0), args.value(1));
    co_return co_await step;
  }
  if (verb == u"back"_s) {
    auto step = back();
    co_return co_await step;
  }
  if (verb == u"bell"_s) {
    auto step = joinFromBell();
    co_return co_await step;
  }
  if (verb == u"seeteam"_s) {
    // Takes the whole rest of the line as one business id, without splitting it.
    auto step = seeTeam(rest);
    co_return co_await step;
  }
  if (verb == u"review"_s) {
    auto step = review(args.value(0), args.value(1));
    co_return co_await step;
  }
  if (verb == u"badge"_s) {
    auto step = badge();
    co_return co_await step;
  }
  co_return fail(u"unknown step "_s + verb);
}

}  // namespace

// Not a coroutine itself: it moves the line into `answer`, whose frame owns it while the step is
// suspended.
kit::Task<QString> teamStep(QString line) { return answer(std::move(line)); }

int teamMain() { return servePeer(peerPlatform(), answer); }

}  // namespace team_acceptance
