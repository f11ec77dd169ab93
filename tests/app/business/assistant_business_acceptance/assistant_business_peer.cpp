/*
 * Turns one text line from a test into steps in the running app and answers it with one line of
 * text. The first word picks the route: shared steps get the first look, then the line goes on to
 * another peer's steps without its leading word, or to one of the two flows written here. Those
 * flows are coroutines that act, wait for the screen to show the result, and stop at the first
 * step that does not succeed. They drive the real widgets of one app window, so each line starts
 * from whatever screen the last one left.
 */
#include "assistant_business_peer.h"

#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "../../chat/acceptance/messenger_peer.h"
#include "../../learning/journey/learn_peer.h"
#include "../desk_acceptance/desk_peer.h"
#include "../workspace_acceptance/workspace_peer.h"
#include "app/assistant/talvik_ai_screen.h"
#include "app/business/planner/kesu_planner_screen.h"
#include "app/shell/navigation/destinations.h"
#include "kit/ui/navigator.h"
#include "support/acceptance_steps.h"

using namespace Qt::StringLiterals;
using namespace talvik::test::acceptance;

namespace assistant_business_acceptance {

namespace {

// send-bill <naira> <customer…>: the workspace wallet card's "Send a bill", then the issue dialog.
kit::Task<QString> sendBill(QString amount, QString customer) {
  // An answer other than "ok ..." goes back unchanged, so the test reads the workspace's own
  // reason and no dialog is looked for.
  auto tapping = workspace_acceptance::workspaceStep(u"wallet-tile Send a bill"_s);
  const QString tapped = co_await tapping;
  if (!tapped.startsWith(u"ok "_s)) co_return tapped;
  auto sending = desk_acceptance::sendIssueDialog(amount, customer);
  co_return co_await sending;
}

// planner <yyyy-MM-ddTHH:mm> <title…>: the assistant's "Planner", "Add a task myself", the title and
// the due time, saved; answers the planner's words.
kit::Task<QString> addTask(QDateTime due, QString title) {
  // Words that don't parse as an ISO date and time give an invalid QDateTime, which is turned away
  // before the app is touched.
  if (!due.isValid()) co_return fail(u"no due time"_s);
  Destinations::open(kit::Navigator::root(), u"assistantBusinessPeer"_s, destination::kesu, destination::KesuPage{});
  auto opened = until([] { return onScreen<TalvikAiScreen>() != nullptr; });
  const bool openedDone = co_await opened;
  if (!openedDone) co_return fail(u"no assistant"_s);
  auto toPlanner = tapNamed<QToolButton>(onScreen<TalvikAiScreen>(), u"kesuPlanner"_s);
  const bool toPlannerDone = co_await toPlanner;
  if (!toPlannerDone) co_return fail(u"no Planner action"_s);
  // The planner can be on screen before its add button exists or shows, so the wait covers all
  // three conditions.
  auto shown = until([] {
    auto *planner = onScreen<KesuPlannerScreen>();
    return planner && planner->addButton() && planner->addButton()->isVisible();
  });
  const bool shownDone = co_await shown;
  if (!shownDone) co_return fail(u"no planner"_s);
  auto adding = tap(onScreen<KesuPlannerScreen>()->addButton());
  const bool addingDone = co_await adding;
  if (!addingDone) co_return fail(u"cannot tap add"_s);
  // The choice is looked up from the whole app window, not inside the planner screen.
  auto choosing = tapNamed<QPushButton>(peerAppWindow(), u"plannerChoice_self"_s);
  const bool choosingDone = co_await choosing;
  if (!choosingDone) co_return fail(u"no Add a task myself"_s);
  auto editing = until([] { return onScreen<PlannerTaskEditor>() != nullptr; });
  const bool editingDone = co_await editing;
  if (!editingDone) co_return fail(u"no task editor"_s);
  PlannerTaskEditor *editor = onScreen<PlannerTaskEditor>();
  // The title is typed key by key, while the due time is set on the editor directly.
  QTest::keyClicks(editor->titleField(), title);
  editor->setDueAt(due);
  auto saving = tap(editor->saveButton());
  const bool savingDone = co_await saving;
  if (!savingDone) co_return fail(u"cannot tap Save"_s);
  // Tapping Save proves nothing by itself; the step counts as done once a snack contains "Added.
  // ", and its full text is the answer.
  auto added = until([] { return snacks().contains(u"Added. "_s); });
  const bool addedDone = co_await added;
  if (!addedDone) co_return fail(u"not added: "_s + snacks());
  co_return ok(snacks());
}

kit::Task<QString> answer(QString line) {
  const QStringList words = line.split(u' ', Qt::SkipEmptyParts);
  const QString verb = words.value(0);
  // Keeps everything after the first space, so "chat sees Hello" hands "sees Hello" to the
  // messenger's steps.
  const QString rest = line.section(u' ', 1);
  auto common = commonStep(words);
  if (const std::optional<QString> said = co_await common) co_return *said;
  if (verb == u"workspace"_s) {
    auto step = workspace_acceptance::workspaceStep(rest);
    co_return co_await step;
  }
  if (verb == u"desk"_s) {
    auto step = desk_acceptance::deskStep(rest);
    co_return co_await step;
  }
  if (verb == u"learn"_s) {
    auto step = learn_acceptance::learnStep(rest);
    co_return co_await step;
  }
  if (verb == u"chat"_s) {
    auto step = messaging_acceptance::messengerStep(rest);
    co_return co_await step;
  }
  if (verb == u"send-bill"_s) {
    // "send-bill 1500 Chidi Okafor" gives the amount "1500" and the customer "Chidi Okafor"; runs
    // of spaces in a name become one.
    auto step = sendBill(words.value(1), words.mid(2).join(u' '));
    co_return co_await step;
  }
  if (verb == u"planner"_s) {
    auto step = addTask(QDateTime::fromString(words.value(1), Qt::ISODate), words.mid(2).join(u' '));
    co_return co_await step;
  }
  co_return fail(u"unknown step "_s + verb);
}

}  // namespace

int personMain() {
  kit::Platform platform = peerPlatform();
  // Both preparations change the same platform object before the peer starts serving lines with
  // it.
  desk_acceptance::prepareDeskSteps(platform);
  messaging_acceptance::prepareMessengerSteps(platform);
  return servePeer(platform, answer);
}

}  // namespace assistant_business_acceptance
