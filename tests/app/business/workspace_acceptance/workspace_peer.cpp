/*
 * Turns a line of text into one step on the business workspace page and one line of reply. The
 * function answer lets commonStep try the line first and then picks a step by its first word;
 * workspaceMain serves a whole process with it, and workspaceStep lends it to other peers. A step
 * looks the page up with shownWorkspace, acts through its widgets and waits for the result before
 * it replies. Nothing is stored here between steps, so all but "workspace" fail with "no
 * workspace" while no page is showing.
 */
#include "workspace_peer.h"

#include <QLineEdit>
#include <QPushButton>

#include "app/common/busy_button.h"
#include "app/business/kesu_business_context_screen.h"
#include "app/business/workspace/workspace_details_widgets.h"
#include "app/business/workspace/workspace_operations_widgets.h"
#include "app/shell/navigation/destinations.h"
#include "kit/platform_fakes.h"
#include "support/acceptance_steps.h"

using namespace Qt::StringLiterals;
using namespace talvik::test::acceptance;

namespace workspace_acceptance {

// The search goes on after a match, so among several visible pages the last one found wins.
// Screens whose form is not page are passed over, and the result is null when nothing fits.
KesuBusinessContextScreen *shownWorkspace() {
  KesuBusinessContextScreen *found = nullptr;
  for (QWidget *top : QApplication::topLevelWidgets())
    if (top->isVisible())
      for (auto *w : top->findChildren<KesuBusinessContextScreen *>())
        if (w->isVisible() && w->form() == KesuBusinessContextScreen::Form::page) found = w;
  return found;
}

kit::Task<QString> openWorkspace() {
  Destinations::open(kit::Navigator::root(), u"workspacePeer"_s, destination::kesuBusiness, destination::KesuBusinessPage{});
  // The page is looked up again on each check, because it need not exist yet when open returns.
  // Waiting for isLoading to end keeps the title from being read too early.
  auto loaded = until([] { return shownWorkspace() && !shownWorkspace()->isLoading(); });
  const bool done = co_await loaded;
  if (!done) co_return fail(u"no workspace"_s);
  co_return ok(shownWorkspace()->title());
}

namespace {

// The details typed into the form and saved with its own button.
kit::Task<QString> fillDetails(QStringList values) {
  // The QPointer turns null if the page is deleted while this coroutine is suspended, which is why
  // the condition below tests w before using it.
  QPointer<KesuBusinessContextScreen> w = shownWorkspace();
  if (!w) co_return fail(u"no workspace"_s);
  w->setSegment(1);
  const QList<QWidget *> fields{w->nameField(), w->industryField(), w->phoneField(), w->emailField(), w->addressField()};
  // The loop clears a field only if it is a QLineEdit, so the address is emptied here whatever its
  // widget type.
  w->addressField()->clear();
  for (int i = 0; i < fields.size(); ++i) {
    if (auto *line = qobject_cast<QLineEdit *>(fields[i])) line->clear();
    // The order of fields must match the order of the parts in the command. A missing part reads
    // as an empty string: "details Ada Foods|Catering" fills the name and industry and leaves the
    // other three blank.
    QTest::keyClicks(fields[i], values.value(i));
  }
  auto tapped = tap(w->saveDetailsButton());
  const bool tappedDone = co_await tapped;
  if (!tappedDone) co_return fail(u"no save button"_s);
  auto saved = until([w] { return w && w->savedLineShown(); });
  const bool done = co_await saved;
  if (!done) co_return fail(u"not saved: "_s + snacks());
  co_return ok(w->title());
}

kit::Task<QString> pickLogo(QString path) {
  QPointer<KesuBusinessContextScreen> w = shownWorkspace();
  if (!w) co_return fail(u"no workspace"_s);
  w->setSegment(1);
  // The path has to be in place before the tap that opens the dialog. The cast is unchecked, so
  // the platform must have been built with FakeFileDialogs.
  static_cast<kit::fakes::FakeFileDialogs *>(AppCloud::platform().fileDialogs.get())->nextOpen = {path};
  auto tapped = tap(named<QPushButton>(w, u"workspaceLogoPick"_s));
  const bool tappedDone = co_await tapped;
  if (!tappedDone) co_return fail(u"no logo button"_s);
  // Not uploading is also true before the upload has begun, so the address of the stored logo and
  // its bytes must be there too.
  auto stored = until([w] { return w && !w->isUploadingLogo() && !w->logoUrl().isEmpty() && w->logoBytes().has_value(); });
  const bool done = co_await stored;
  if (!done) co_return fail(u"no logo: "_s + snacks());
  co_return ok(u"logo"_s);
}

// A document the assistant wrote, logged as the writer logs it.
kit::Task<QString> wrote(QString type, QString request) {
  // A plain pointer is enough here, since the page is not touched again after the co_await.
  KesuBusinessContextScreen *w = shownWorkspace();
  if (!w) co_return fail(u"no workspace"_s);
  // An exception becomes a "fail" reply carrying its text, so the test still gets its answer line.
  try {
    auto adding = w->operations().addRecord(type, request, u"# "_s + type + u"\n\n"_s + request);
    co_await adding;
  } catch (const std::exception &e) {
    co_return fail(QString::fromUtf8(e.what()));
  }
  co_return ok(u"logged"_s);
}

// Every saved operation on the Operations tab with who asked for it, in the tab's order.
QStringList operationLines(KesuBusinessContextScreen *w) {
  QStringList out;
  for (auto *list : w->findChildren<workspace::OperationsHistory *>()) {
    const QStringList requests = list->shownRequests(), authors = list->authorLines();
    // Keeps what follows " · by " in the author line. Without that separator, or without an author
    // line, the name is empty and the result ends in " by ", which readOperations takes as not
    // ready.
    for (int i = 0; i < requests.size(); ++i) out << requests[i] + u" by "_s + authors.value(i).section(u" · by "_s, 1);
  }
  return out;
}

kit::Task<QString> readOperations(int expected) {
  QPointer<KesuBusinessContextScreen> w = shownWorkspace();
  if (!w) co_return fail(u"no workspace"_s);
  w->setSegment(0);
  // Waits for the exact number of lines and for a name on each of them. With 0 expected, an empty
  // list passes at once, as all_of holds for no elements.
  auto listed = until([w, expected] {
    if (!w) return false;
    const QStringList lines = operationLines(w);
    return lines.size() == expected && std::all_of(lines.begin(), lines.end(), [](const QString &l) { return !l.endsWith(u" by "_s); });
  });
  const bool done = co_await listed;
  if (!done) co_return fail(u"operations: "_s + (w ? operationLines(w).join(u" | "_s) : QString()));
  co_return ok(operationLines(w).join(u" | "_s));
}

// The switcher of the user's own workspace, choosing the business named `name`.
kit::Task<QString> switchTo(QString name) {
  QPointer<KesuBusinessContextScreen> own = shownWorkspace();
  if (!own) co_return fail(u"no workspace"_s);
  auto offered = until([own, name] {
    auto *s = own ? named<workspace::BusinessSwitcher>(own, u"workspaceSwitcher"_s) : nullptr;
    return s && s->menuLabels().contains(name);
  });
  const bool offeredDone = co_await offered;
  if (!offeredDone) co_return fail(u"no switcher entry "_s + name);
  auto *switcher = named<workspace::BusinessSwitcher>(own, u"workspaceSwitcher"_s);
  // Read before choosing, because the reply shows the button's text on both sides of the switch.
  const QString before = switcher->buttonText();
  // If two businesses share the name, indexOf picks the first in the menu.
  switcher->choose(int(switcher->menuLabels().indexOf(name)));
  // A loaded page with a business id and a role counts as the chosen one. The name is not compared
  // here; the title in the reply lets the test do that.
  auto there = until([] {
    KesuBusinessContextScreen *w = shownWorkspace();
    return w && w->businessId().has_value() && !w->isLoading() && w->role().has_value();
  });
  const bool thereDone = co_await there;
  if (!thereDone) co_return fail(u"the chosen business did not open"_s);
  QPointer<KesuBusinessContextScreen> w = shownWorkspace();
  auto shown = until([w] {
    return w && w->findChild<workspace::BusinessLogo *>() && w->findChild<workspace::BusinessLogo *>()->showsPicture() &&
           w->findChild<workspace::BusinessWalletCard *>();
  });
  const bool shownDone = co_await shown;
  if (!shownDone) co_return fail(u"no logo or wallet card on "_s + (w ? w->title() : QString()));
  auto *after = named<workspace::BusinessSwitcher>(w, u"workspaceSwitcher"_s);
  // For Ada's business the test expects "My business > Switch business | Ada Foods | Business
  // wallet": the button before and after, the page title and the card title.
  co_return ok(before + u" > "_s + (after ? after->buttonText() : QString()) + u" | "_s + w->title() + u" | "_s +
               w->findChild<workspace::BusinessWalletCard *>()->titleText());
}

// The wallet card on the Operations tab (rebuilt with the tab, so found on each look).
workspace::BusinessWalletCard *walletCardOf(KesuBusinessContextScreen *w) {
  // Accepts null so that callers can pass a QPointer whose page has gone.
  if (!w) return nullptr;
  for (auto *card : w->findChildren<workspace::BusinessWalletCard *>())
    if (card->isVisible()) return card;
  return nullptr;
}

// The wallet card's title and balance once the balance reads `expected`.
kit::Task<QString> readWalletCard(QString expected) {
  QPointer<KesuBusinessContextScreen> w = shownWorkspace();
  if (!w) co_return fail(u"no workspace"_s);
  w->setSegment(0);
  auto shown = until([w, expected] { return walletCardOf(w) && walletCardOf(w)->balanceText() == expected; });
  const bool done = co_await shown;
  // The card is looked up again even after a timeout, so that a "fail" reply shows the balance it
  // really had.
  workspace::BusinessWalletCard *card = walletCardOf(w);
  if (!card) co_return fail(u"no wallet card"_s);
  const QString read = card->titleText() + u" | "_s + card->balanceText();
  co_return done ? ok(read) : fail(read);
}

// A tap on the wallet card's tile labelled `label`.
kit::Task<QString> tapWalletTile(QString label) {
  QPointer<KesuBusinessContextScreen> w = shownWorkspace();
  if (!w) co_return fail(u"no workspace"_s);
  w->setSegment(0);
  auto offered = until([w, label] { return walletCardOf(w) && walletCardOf(w)->tile(label); });
  const bool offeredDone = co_await offered;
  if (!offeredDone) co_return fail(u"no tile "_s + label);
  auto tapping = tap(walletCardOf(w)->tile(label));
  const bool tapped = co_await tapping;
  co_return tapped ? ok(label) : fail(u"cannot tap "_s + label);
}

// "wrote Invoice|20 trays" gives the verb "wrote", the rest "Invoice|20 trays" and two arguments.
// The rest keeps its spaces, but a '|' inside a value would split it.
kit::Task<QString> answer(QString line) {
  const QString verb = line.section(u' ', 0, 0);
  const QString rest = line.section(u' ', 1);
  const QStringList args = rest.split(u'|');
  auto common = commonStep(line.split(u' '));
  // A verb that commonStep answers never reaches the branches below, so a new step here needs a
  // name not used there.
  if (const std::optional<QString> said = co_await common) co_return *said;
  if (verb == u"workspace"_s) {
    auto step = openWorkspace();
    co_return co_await step;
  }
  if (verb == u"details"_s) {
    auto step = fillDetails(args);
    co_return co_await step;
  }
  if (verb == u"logo"_s) {
    auto step = pickLogo(rest);
    co_return co_await step;
  }
  if (verb == u"wrote"_s) {
    auto step = wrote(args.value(0), args.value(1));
    co_return co_await step;
  }
  if (verb == u"operations"_s) {
    // Text that is not a number becomes 0, and the step then waits for an empty log.
    auto step = readOperations(rest.toInt());
    co_return co_await step;
  }
  if (verb == u"switch"_s) {
    auto step = switchTo(rest);
    co_return co_await step;
  }
  if (verb == u"wallet-card"_s) {
    auto step = readWalletCard(rest);
    co_return co_await step;
  }
  if (verb == u"wallet-tile"_s) {
    auto step = tapWalletTile(rest);
    co_return co_await step;
  }
  co_return fail(u"unknown step "_s + verb);
}

}  // namespace

// The line is moved into answer's own by-value parameter, which lives in the coroutine's frame; a
// reference to this function's parameter would dangle once it returned.
kit::Task<QString> workspaceStep(QString line) { return answer(std::move(line)); }

int workspaceMain() { return servePeer(peerPlatform(), answer); }

}  // namespace workspace_acceptance
