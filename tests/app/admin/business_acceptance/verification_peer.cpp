/*
 * Answers the command lines sent to one person's process. Each line is split into a verb and its
 * arguments; the staff verbs run here, and other lines are handed on to the team peer. Opening the
 * console has to come before approving, because approval works on the screen already open and
 * fails without one. A decision by route needs no screen and calls the service directly. The
 * interface steps wait on conditions of the live widgets, and a wait that runs out becomes a
 * "fail" answer naming the step.
 */
#include "verification_peer.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "../../business/team_acceptance/team_peer.h"
#include "app/admin/business/admin_business_profiles_screen.h"
#include "app/business/kyc_service.h"
#include "kit/ui/navigator.h"
#include "support/acceptance_steps.h"

using namespace Qt::StringLiterals;
using namespace talvik::test::acceptance;

namespace business_verification_acceptance {

namespace {

AdminBusinessProfilesScreen *console() { return onScreen<AdminBusinessProfilesScreen>(); }

// Business Oversight, opened on the businesses waiting for verification.
kit::Task<QString> openConsole() {
  auto route = std::make_unique<kit::PageRoute>([] { return new AdminBusinessProfilesScreen(u"in_review"_s); });
  // Detached, so this step goes on to wait for the list instead of for the pushed page's result.
  kit::detach(kit::Navigator::root()->push<kit::Value>(std::move(route)), "verificationPeer.console");
  // The screen is looked up again on each check, since it may not exist yet at the first. An empty
  // list never satisfies the wait, so the counts are read only once a business is listed.
  auto listed = until([] { return console() && !console()->filtered().isEmpty(); });
  const bool done = co_await listed;
  if (!done) co_return fail(u"no business waits"_s);
  co_return ok(console()->countsText());
}

// The panel's Approve, the level picked and a reason typed in its dialog, and the panel's own live
// document showing the outcome.
kit::Task<QString> approve(QString businessId, QString level) {
  AdminBusinessProfilesScreen *screen = console();
  if (!screen) co_return fail(u"no console"_s);
  screen->selectOwner(businessId);
  // Guarded because the panel can be destroyed while this coroutine is suspended; the waits test
  // it before using it.
  QPointer<BusinessKycPanel> panel(screen->detail()->kycPanel());
  // The id must match as well, otherwise Approve could be pressed while the panel still shows
  // another business.
  auto ready = until([panel, businessId] { return panel && panel->businessId() == businessId && !panel->stateText().isEmpty(); });
  const bool readyDone = co_await ready;
  if (!readyDone) co_return fail(u"the panel did not load"_s);
  auto tapped = tapNamed<QPushButton>(panel, u"kycApprove"_s);
  const bool tappedDone = co_await tapped;
  if (!tappedDone) co_return fail(u"no Approve in the panel: "_s + panel->stateText());
  QLineEdit *reason = nullptr;
  QComboBox *picker = nullptr;
  // The dialog is a top-level window of its own, so visible windows are searched until both fields
  // are found.
  auto found = until([&reason, &picker] {
    for (QWidget *top : QApplication::topLevelWidgets()) {
      if (!top->isVisible()) continue;
      if (!reason) reason = named<QLineEdit>(top, u"kycReason"_s);
      if (!picker) picker = named<QComboBox>(top, u"kycLevelPicker"_s);
    }
    return reason && picker;
  });
  const bool foundDone = co_await found;
  if (!foundDone) co_return fail(u"no decision dialog"_s);
  // The picker's entries are matched in capitals: "gold" is looked up as "GOLD". An unmatched
  // level gives index -1, which leaves nothing selected.
  picker->setCurrentIndex(picker->findText(level.toUpper()));
  QTest::keyClicks(reason, u"Documents match the registry"_s);
  QPushButton *confirm = nullptr;
  for (QWidget *top : QApplication::topLevelWidgets())
    if (top->isVisible() && !confirm) confirm = named<QPushButton>(top, u"kycDialogConfirm"_s);
  if (!confirm) co_return fail(u"no confirm in the dialog"_s);
  confirm->click();
  // Waits on the panel rather than the dialog, so the answer reports the outcome as the panel
  // shows it.
  auto decided = until([panel] { return panel && !panel->busy() && panel->stateText() == u"Verified"_s; });
  const bool decidedDone = co_await decided;
  if (!decidedDone) co_return fail(u"not decided: "_s + (panel ? panel->stateText() : QString()) + u" "_s + snacks());
  const bool buttonsGone = named<QPushButton>(panel, u"kycApprove"_s) == nullptr;
  co_return ok(panel->stateText() + u" "_s + panel->levelText() + (buttonsGone ? u" | decided"_s : u" | buttons stay"_s));
}

// A decision through the review route as this person, answered with the server's outcome.
kit::Task<QString> decideByRoute(QString businessId, bool approveIt, QString level) {
  BusinessKycService kyc;
  // A refusal arrives as an exception and is still answered "ok refused ...", so a test can
  // compare the server's words; "fail" is kept for steps that could not be carried out.
  try {
    auto deciding = kyc.review(AppCloud::currentUid(), approveIt, businessId, verificationLevelFromCode(level), u"Second look"_s);
    co_await deciding;
  } catch (const std::exception &e) {
    co_return ok(u"refused "_s + QString::fromUtf8(e.what()));
  }
  co_return ok(u"accepted"_s);
}

kit::Task<QString> answer(QString line) {
  const QString verb = line.section(u' ', 0, 0);
  // Only the first space separates the verb, so arguments may contain spaces. "approve <id>|gold"
  // gives the id and "gold"; a missing argument is read below as an empty string.
  const QStringList args = line.section(u' ', 1).split(u'|');
  if (verb == u"console"_s) {
    auto step = openConsole();
    co_return co_await step;
  }
  if (verb == u"approve"_s) {
    auto step = approve(args.value(0), args.value(1));
    co_return co_await step;
  }
  if (verb == u"decide"_s) {
    auto step = decideByRoute(args.value(0), args.value(1) == u"approve"_s, args.value(2));
    co_return co_await step;
  }
  auto other = team_acceptance::teamStep(line);
  co_return co_await other;
}

}  // namespace

int verificationMain() { return servePeer(peerPlatform(), answer); }

}  // namespace business_verification_acceptance
