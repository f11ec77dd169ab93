/*
 * Drives the app as one person in an acceptance test, a business owner or a member of staff, on
 * text commands. posDeskMain sets up the platform and hands answer to servePeer; answer splits a
 * line into a verb and its arguments and runs the matching coroutine. A step works through the
 * widgets on screen, mostly with taps and typed keys, waits for the outcome and gives back an ok
 * or fail text. Steps share little beyond the open page or sheet, so their order counts: workspace
 * before get-pos, check-list before import, application before decide or issue, notifications
 * before attach, report before export.
 */
#include "pos_desk_peer.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QToolButton>

#include "app/accounts/settings/profile_screen.h"
#include "app/accounts/settings/profile_settings_list.h"
#include "app/admin/admin_service.h"
#include "app/admin/pos/admin_pos_access_screen.h"
#include "app/admin/pos/admin_pos_applications_tab.h"
#include "app/admin/pos/admin_pos_events_tab.h"
#include "app/admin/pos/admin_pos_import_sheet.h"
#include "app/admin/pos/admin_pos_report_screen.h"
#include "app/admin/pos/admin_pos_screen.h"
#include "app/admin/pos/admin_pos_terminals_tab.h"
#include "app/business/counter/pos_application_screen.h"
#include "app/business/workspace/workspace_operations_widgets.h"
#include "app/common/app_settings_tile.h"
#include "app/shell/navigation/destinations.h"
#include "kit/platform_fakes.h"
#include "support/acceptance_steps.h"

using namespace Qt::StringLiterals;
using namespace talvik::test::acceptance;

namespace pos_desk_acceptance {

namespace {

// Where the desk's exports go: the save dialog of this peer picks what the test named.
std::shared_ptr<kit::fakes::FakeFileDialogs> &saveDialogs() {
  // Empty until posDeskMain fills it, which happens before servePeer can pass on a line, so
  // exportReport uses it without a null check.
  static std::shared_ptr<kit::fakes::FakeFileDialogs> dialogs;
  return dialogs;
}

// Looks through the visible top-level windows for a widget of that name and gives the first, or
// null. The dialogs are found this way because it does not matter which window they hang under.
template <class W = QWidget>
W *anywhere(const QString &name) {
  for (QWidget *top : QApplication::topLevelWidgets())
    if (top->isVisible())
      if (W *w = named<W>(top, name)) return w;
  return nullptr;
}

// The shown texts of a card, in layout order, " | " between them.
QString labelsOf(QWidget *card) {
  // Hidden and empty labels are left out, so they leave no stray separators. applicationRow relies
  // on the name and the status being the first two texts.
  QStringList texts;
  for (QLabel *l : card->findChildren<QLabel *>())
    if (l->isVisible() && !l->text().isEmpty()) texts << l->text();
  return texts.join(u" | "_s);
}

// Why a tap on `w` would not land: where it is and what lies under its centre.
QString whyNot(QWidget *w) {
  // Takes null too, because a widget may be gone by the time its failure is described.
  if (!w) return u"(gone)"_s;
  const QPoint at = w->mapToGlobal(w->rect().center());
  // widgetAt gives the topmost widget of this app at that point. When a sheet or another row
  // covers the target, its class and object name end up in the failure text.
  QWidget *hit = QApplication::widgetAt(at);
  return u"(enabled %1 visible %2 at %3,%4 size %5x%6 screen %7x%8 hit %9)"_s.arg(w->isEnabled()).arg(w->isVisible()).arg(at.x()).arg(at.y())
      .arg(w->width()).arg(w->height()).arg(w->screen()->geometry().width()).arg(w->screen()->geometry().height())
      .arg(hit ? QString::fromLatin1(hit->metaObject()->className()) + u"/"_s + hit->objectName() : u"none"_s);
}

// Folds a text of several lines into one: "a\nb" becomes "a / b". notificationShows later cuts its
// rows at that same separator.
QString oneLine(QString text) { return text.replace(u'\n', u" / "_s); }

// Taps the tab whose text matches exactly and tells whether it is the current one afterwards; an
// unknown text is false at once, without waiting. The text is taken by value because a coroutine
// may go on after the caller's own string is gone.
kit::Task<bool> tapTab(QTabBar *bar, QString text) {
  for (int i = 0; i < bar->count(); ++i)
    if (bar->tabText(i) == text) {
      auto shown = until([bar] { return bar->isVisible() && bringIntoView(bar); });
      if (!co_await shown) co_return false;
      // The tabs of a QTabBar are not widgets, so the click goes to the bar itself at the centre
      // of that tab's rectangle.
      QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(i).center());
      co_return bar->currentIndex() == i;
    }
  co_return false;
}

// A tap on what `find` gives, found again on each look: the desk's lists are built anew on every reload.
kit::Task<bool> tapFound(std::function<QWidget *()> find) {
  // A QPointer turns null when its widget is deleted, so a row that a reload has destroyed is
  // noticed and not clicked. The lambda may hold a reference to it because this coroutine's frame
  // lives on while it waits.
  QPointer<QWidget> found;
  auto shown = until([find, &found] {
    found = find();
    return found && found->isEnabled() && bringIntoView(found);
  });
  if (!co_await shown || !found) co_return false;
  QTest::mouseClick(found, Qt::LeftButton, {}, found->rect().center());
  co_return true;
}

// Matches the start of the label, so "Issue" finds "Issue from stock (1)" whatever the count is.
// Hidden buttons are skipped, and a null parent gives null.
QPushButton *buttonIn(QWidget *in, const QString &label) {
  if (!in) return nullptr;
  for (QPushButton *b : in->findChildren<QPushButton *>())
    if (b->isVisible() && b->text().startsWith(label)) return b;
  return nullptr;
}

// Clears the field before typing, so text that was filled in beforehand is replaced and not added
// to. Real key events are sent, so the field reacts as it does to a person. With an empty text the
// field is simply left empty.
void typeInto(QLineEdit *field, const QString &text) {
  field->setFocus();
  field->selectAll();
  field->del();
  QTest::keyClicks(field, text);
}

// ---- the business owner ----

workspace::BusinessWalletCard *walletCard() { return onScreen<workspace::BusinessWalletCard>(); }

// The workspace of the person's own business, as a page over the home, once its wallet card reads.
kit::Task<QString> workspacePage() {
  // Goes back to the first page before opening, so pages left by earlier steps do not pile up
  // under this one.
  if (kit::Navigator *nav = kit::Navigator::root()) nav->popToFirst();
  Destinations::open(kit::Navigator::root(), u"posDeskPeer"_s, destination::kesuBusiness, destination::KesuBusinessPage{});
  auto loaded = until([] {
    auto *card = walletCard();
    // The card is there before its figures are. Waiting until the balance no longer starts with
    // "Loading" keeps a placeholder from being returned as the balance.
    return card && card->titleText() == u"Business wallet"_s && !card->balanceText().startsWith(u"Loading"_s);
  });
  if (!co_await loaded) co_return fail(u"no business wallet card"_s + (walletCard() ? u": "_s + walletCard()->visibleText() : QString()));
  co_return ok(walletCard()->balanceText());
}

// The wallet card's "Get a POS", and the page's form once it knows there is no open request.
kit::Task<QString> getPos() {
  // Needs the workspace step to have left the wallet card on screen; it does not open the
  // workspace itself.
  workspace::BusinessWalletCard *card = walletCard();
  if (!card || !card->tile(u"Get a POS"_s)) co_return fail(u"no Get a POS on the wallet card"_s);
  auto tapped = tap(card->tile(u"Get a POS"_s));
  if (!co_await tapped) co_return fail(u"cannot tap Get a POS"_s);
  // The page can also show the state of a request that is still open, so being on the page is not
  // enough: the form itself must be shown.
  auto shown = until([] { return onScreen<PosApplicationScreen>() && onScreen<PosApplicationScreen>()->formShown(); });
  if (!co_await shown) co_return fail(u"no form on Get a POS"_s);
  co_return ok(onScreen<PosApplicationScreen>()->introTitle());
}

// ask <address>|<holder>|<phone>|<naira a month>|<plan>: typed, sent, and the request's card shown.
kit::Task<QString> askForTerminal(QStringList fields) {
  // Held by QPointer because the page could be closed while the step waits. Fields missing from
  // the command are typed as empty text, since value() gives an empty string past the end of the
  // list. The plan is set by a direct call, not by a tap.
  QPointer<PosApplicationScreen> s = onScreen<PosApplicationScreen>();
  if (!s) co_return fail(u"no Get a POS page"_s);
  typeInto(s->addressField(), fields.value(0));
  typeInto(s->holderNameField(), fields.value(1));
  typeInto(s->holderPhoneField(), fields.value(2));
  typeInto(s->volumeField(), fields.value(3));
  s->choosePlan(fields.value(4));
  auto sending = tap(s->sendButton());
  if (!co_await sending) co_return fail(u"cannot tap Ask for a terminal"_s);
  // Success means that the form has given way to the request's card with a title. If the form
  // stays, the app's snack messages go into the failure to tell why.
  auto answered = until([s] { return s && !s->formShown() && !s->statusTitle().isEmpty(); });
  if (!co_await answered) co_return fail(u"the form stayed: "_s + snacks());
  co_return ok(s->statusTitle());
}

// sees <title>: the newest request's card on the open page shows it; its title and text.
kit::Task<QString> requestShows(QString title) {
  // The title is waited for, not read once, as the page may catch up with a new state while it is
  // open. The match is exact, and on a timeout the title that is really shown is returned.
  auto shown = until([title] { return onScreen<PosApplicationScreen>() && onScreen<PosApplicationScreen>()->statusTitle() == title; });
  if (!co_await shown)
    co_return fail(onScreen<PosApplicationScreen>() ? onScreen<PosApplicationScreen>()->statusTitle() : u"no Get a POS page"_s);
  co_return ok(title + u" / "_s + oneLine(onScreen<PosApplicationScreen>()->statusText()));
}

// balance <text>: back on the workspace, its wallet card shows this balance.
kit::Task<QString> balanceShows(QString text) {
  // Pops only when the request page is on top. When the workspace is already showing, a pop would
  // leave it and the card would be lost.
  if (onScreen<PosApplicationScreen>())
    if (kit::Navigator *nav = kit::Navigator::root()) nav->pop();
  auto shown = until([text] { return walletCard() && walletCard()->balanceText() == text; });
  if (!co_await shown) co_return fail(walletCard() ? u"the card shows "_s + walletCard()->balanceText() : u"no wallet card"_s);
  co_return ok(text);
}

// ---- staff at the desk ----

AdminPosScreen *desk() { return onScreen<AdminPosScreen>(); }

// Whether this app takes its person for a full administrator, once it has read them.
kit::Task<std::optional<bool>> adminAsRead() {
  // The optional has three states: empty means nothing has been heard yet, otherwise it holds the
  // answer. It is shared with the listeners because they fill it while this coroutine waits. An
  // error counts as "not an administrator", while a wait that runs out returns it empty, which
  // deskShown reports as a failure.
  auto seen = std::make_shared<std::optional<bool>>();
  kit::Subscription watch = AdminService::watchIsAdmin().listen(
      nullptr, [seen](const bool &isAdmin) { *seen = isAdmin; }, [seen](const std::exception_ptr &) { *seen = false; });
  auto read = until([seen] { return seen->has_value(); });
  co_await read;
  // The desk's own watch on the same document hears it in the same turn; one more turn lets it act.
  auto turn = kit::delay(std::chrono::milliseconds(20));
  co_await turn;
  co_return *seen;
}

// Waits for the desk and describes which tools it shows, for example "POS desk | admin no | tool
// menu no | access no". The role is read before the tools are looked at, because a "no" seen too
// early could simply mean that the desk had not heard it yet.
kit::Task<QString> deskShown() {
  auto loaded = until([] { return desk() && desk()->overviewTab() != nullptr; });
  if (!co_await loaded) co_return fail(u"the desk did not load: "_s + snacks());
  auto read = adminAsRead();
  const std::optional<bool> isAdmin = co_await read;
  if (!isAdmin) co_return fail(u"who this is was never read"_s);
  if (*isAdmin) {  // a full administrator's tools come with the desk; anyone else's never do
    auto tools = until([] { return desk() && desk()->toolMenuShown() && desk()->accessShown(); });
    // The result of this wait is dropped on purpose: if an administrator's tools do not come, the
    // step still answers, with "no" in their places, and the test can compare the whole line.
    co_await tools;
  }
  co_return ok(u"POS desk | admin "_s + (*isAdmin ? u"yes"_s : u"no"_s) + u" | tool menu "_s +
               (desk()->toolMenuShown() ? u"yes"_s : u"no"_s) + u" | access "_s + (desk()->accessShown() ? u"yes"_s : u"no"_s));
}

// The desk through its destination, as the console's tool menu opens it.
kit::Task<QString> openDesk() {
  if (kit::Navigator *nav = kit::Navigator::root()) nav->popToFirst();
  Destinations::open(kit::Navigator::root(), u"posDeskPeer"_s, destination::adminPos);
  auto shown = deskShown();
  co_return co_await shown;
}

// The account settings' staff entries; "POS desk" opens the desk when it is there.
kit::Task<QString> profileEntries() {
  // Waits for the ordinary "Account Data" entry together with at least one staff entry. For a
  // person without a staff role the wait runs out and the step fails, so that failure is how a
  // missing entry shows. Both titles are returned, in the list's order, when both are there.
  if (kit::Navigator *nav = kit::Navigator::root()) nav->popToFirst();
  Destinations::open(kit::Navigator::root(), u"posDeskPeer"_s, destination::profileSettings);
  auto listed = until([] {
    auto *screen = onScreen<ProfileScreen>();
    auto *list = screen ? screen->settingsList() : nullptr;
    return list && list->entry(u"Account Data"_s) && (list->entry(u"POS desk"_s) || list->entry(u"Admin Portal"_s));
  });
  if (!co_await listed) co_return fail(u"no staff entry in the settings"_s);
  QStringList staff;
  for (const QString &t : onScreen<ProfileScreen>()->settingsList()->entryTitles())
    if (t == u"POS desk"_s || t == u"Admin Portal"_s) staff << t;
  co_return ok(staff.join(u", "_s));
}

// Works on the settings page that the profile step left open and does not open it. The desk is
// then checked through deskShown, so the answer has the same form whichever way the desk was
// reached.
kit::Task<QString> deskFromProfile() {
  auto *screen = onScreen<ProfileScreen>();
  AppSettingsTile *entry = screen && screen->settingsList() ? screen->settingsList()->entry(u"POS desk"_s) : nullptr;
  if (!entry) co_return fail(u"no POS desk entry"_s);
  auto tapped = tap(entry);
  if (!co_await tapped) co_return fail(u"cannot tap POS desk"_s);
  auto shown = deskShown();
  co_return co_await shown;
}

// grant <identifier>|<reason>: "Who can use the POS desk", "Add a person", found and given the desk.
kit::Task<QString> grantDesk(QString identifier, QString reason) {
  if (!desk()) co_return fail(u"no desk"_s);
  auto opened = tap(desk()->accessButton());
  if (!co_await opened) co_return fail(u"no Who can use the POS desk"_s);
  // The button to add a person is tapped only after the list has loaded.
  auto listed = until([] { return onScreen<AdminPosAccessScreen>() && onScreen<AdminPosAccessScreen>()->bodyState() == u"list"_s; });
  if (!co_await listed) co_return fail(u"the access page did not load"_s);
  QPointer<AdminPosAccessScreen> access = onScreen<AdminPosAccessScreen>();
  auto adding = tap(access->addButton());
  if (!co_await adding) co_return fail(u"no Add a person"_s);
  auto sheet = until([] { return onScreen<AdminPosAddPersonSheet>() != nullptr; });
  if (!co_await sheet) co_return fail(u"no sheet"_s);
  QPointer<AdminPosAddPersonSheet> add = onScreen<AdminPosAddPersonSheet>();
  QTest::keyClicks(add->searchField(), identifier);
  auto finding = tap(add->findButton());
  if (!co_await finding) co_return fail(u"cannot tap Find"_s);
  auto found = until([add] { return add && add->grantShown(); });
  if (!co_await found) co_return fail(u"not found: "_s + (add ? add->noticeText() : QString()));
  // The person's text is read before the right is granted, because the sheet closes on success and
  // takes the text with it.
  const QString person = add->foundText();
  typeInto(add->reasonField(), reason);
  auto granting = tap(add->grantButton());
  if (!co_await granting) co_return fail(u"cannot tap "_s + add->grantButton()->text() + whyNot(add->grantButton()));
  // Four signs are needed together: the sheet is gone, the access list has loaded again, the
  // message was shown, and the list counts exactly one operator. The last ties this step to a
  // cloud without operators; a second grant would read "· 2" and fail.
  auto granted = until([add, access] {
    return (!add || !add->isVisible()) && access && access->bodyState() == u"list"_s &&
           snacks().contains(u"They can now open the POS desk from their profile."_s) && access->sectionTitles().value(0) == u"POS operators · 1"_s;
  });
  if (!co_await granted) co_return fail(u"not granted: "_s + (add ? add->noticeText() : snacks()));
  // The answer joins the person as found and the first entry of the list, so a test can see that
  // both name the same one.
  co_return ok(oneLine(person) + u" || "_s + oneLine(access->personTexts().value(0)));
}

// import <text with \n for line breaks>: the Terminals tab's "Import a list" for Flutterwave devices,
// checked first; what the check says, before anything is added.
kit::Task<QString> checkList(QString text) {
  if (!desk()) co_return fail(u"no desk"_s);
  auto tab = tapTab(desk()->tabs(), u"Terminals"_s);
  if (!co_await tab) co_return fail(u"no Terminals tab"_s);
  auto opening = tap(desk()->terminalsTab()->actionChip(u"Import a list"_s));
  if (!co_await opening) co_return fail(u"no Import a list"_s);
  auto opened = until([] { return onScreen<AdminPosImportSheet>() != nullptr; });
  if (!co_await opened) co_return fail(u"no import sheet"_s);
  QPointer<AdminPosImportSheet> sheet = onScreen<AdminPosImportSheet>();
  // The provider is chosen before the list is typed, since the check applies to the list as it
  // stands for that provider.
  auto provider = tapNamed<QPushButton>(sheet, u"posImportFlutterwave"_s);
  if (!co_await provider) co_return fail(u"no Flutterwave"_s);
  sheet->pasteBox()->setFocus();
  // A command is a single line, so line breaks come as the two characters backslash and n.
  // "A1\nA2" written that way is cut into two parts, with the Return key pressed between them and
  // not before the first.
  const QStringList pasted = text.split(u"\\n"_s);
  for (qsizetype i = 0; i < pasted.size(); ++i) {
    if (i > 0) QTest::keyClick(sheet->pasteBox(), Qt::Key_Return);
    QTest::keyClicks(sheet->pasteBox(), pasted[i]);
  }
  // The label is kept now because this same button changes its text after the check, from asking
  // for the check to offering the import.
  const QString asked = sheet->mainButton()->text();
  auto checking = tap(sheet->mainButton());
  if (!co_await checking) co_return fail(u"cannot tap "_s + asked);
  // The heading is filled by the check, and the button must be enabled again as well, or the
  // import step could tap it too early.
  auto checked = until([sheet] { return sheet && !sheet->headingText().isEmpty() && sheet->mainButton()->isEnabled(); });
  if (!co_await checked) co_return fail(u"no check: "_s + (sheet ? sheet->errorText() : QString()));
  co_return ok(asked + u" | "_s + sheet->headingText() + u" | "_s + sheet->resultLines().join(u" / "_s) + u" | "_s +
               sheet->mainButton()->text());
}

// The checked list added for real, and the sheet closed with Done.
kit::Task<QString> importList() {
  // Continues on the sheet that checkList left open. The main button plays both parts here: the
  // first tap adds the devices, and once it reads "Done" the second tap closes the sheet.
  QPointer<AdminPosImportSheet> sheet = onScreen<AdminPosImportSheet>();
  if (!sheet) co_return fail(u"no import sheet"_s);
  auto adding = tap(sheet->mainButton());
  if (!co_await adding) co_return fail(u"cannot tap "_s + sheet->mainButton()->text());
  auto added = until([sheet] { return sheet && sheet->mainButton()->text() == u"Done"_s; });
  if (!co_await added) co_return fail(u"not added: "_s + (sheet ? sheet->errorText() : QString()));
  // Read before Done is tapped, as the sheet may be deleted when it closes.
  const QString heading = sheet->headingText();
  auto done = tap(sheet->mainButton());
  if (!co_await done) co_return fail(u"cannot tap Done"_s);
  auto closed = until([sheet] { return !sheet || !sheet->isVisible(); });
  if (!co_await closed) co_return fail(u"the sheet stayed"_s);
  co_return ok(heading);
}

// Finds a visible row by its first two texts, so the status tells apart several requests from the
// same business. Null covers no desk, no tab and no such row alike, which lets the waits call it
// at any time.
QWidget *applicationRow(const QString &name, const QString &status) {
  AdminPosApplicationsTab *tab = desk() ? desk()->applicationsTab() : nullptr;
  if (!tab) return nullptr;
  for (QWidget *row : tab->findChildren<QWidget *>(u"posApplicationRow"_s))
    if (row->isVisible() && labelsOf(row).startsWith(name + u" | "_s + status)) return row;
  return nullptr;
}

// application <name>|<status>: on the Applications tab, its row with that status opened; the sheet's
// buttons.
kit::Task<QString> openApplication(QString name, QString status) {
  if (!desk()) co_return fail(u"no desk"_s);
  auto tab = tapTab(desk()->tabs(), u"Applications"_s);
  if (!co_await tab) co_return fail(u"no Applications tab"_s);
  auto listed = until([name, status] { return applicationRow(name, status) != nullptr; });
  if (!co_await listed) co_return fail(u"no "_s + status + u" row for "_s + name + u": "_s + desk()->applicationsTab()->rowTitles().join(u", "_s));
  // Taken before the tap, because a reload could replace the row while the sheet opens. The tap
  // itself goes through tapFound, which looks the row up again.
  const QString row = labelsOf(applicationRow(name, status));
  auto opening = tapFound([name, status] { return applicationRow(name, status); });
  if (!co_await opening) co_return fail(u"cannot tap the row"_s + whyNot(applicationRow(name, status)));
  auto opened = until([] { return onScreen<AdminPosApplicationSheet>() != nullptr; });
  if (!co_await opened) co_return fail(u"no sheet"_s);
  QStringList buttons;
  for (QPushButton *b : onScreen<AdminPosApplicationSheet>()->actionButtons()) buttons << b->text();
  co_return ok(row + u" || "_s + buttons.join(u", "_s));
}

// The open sheet's button `label`, and the sheet closed with the desk's "Done."
kit::Task<QString> decideApplication(QString label) {
  // Acts on the sheet that openApplication left open. The label need only be the beginning of the
  // button's text.
  QPointer<AdminPosApplicationSheet> sheet = onScreen<AdminPosApplicationSheet>();
  auto tapped = tap(buttonIn(sheet, label));
  if (!co_await tapped) co_return fail(u"no "_s + label);
  // A closed sheet alone could also mean that it was dismissed, and a message alone that it is
  // still open, so both are required. The QPointer covers a sheet that is deleted and one that is
  // merely hidden.
  auto closed = until([sheet] { return (!sheet || !sheet->isVisible()) && snacks().contains(u"Done."_s); });
  if (!co_await closed) co_return fail(u"not done: "_s + snacks());
  co_return ok(label);
}

// issue <serial>|<deposit naira>|<monthly naira>: "Issue from stock", that device picked in the list.
kit::Task<QString> issueDevice(QString serial, QString deposit, QString fee) {
  QPointer<AdminPosApplicationSheet> sheet = onScreen<AdminPosApplicationSheet>();
  QPushButton *issue = buttonIn(sheet, u"Issue"_s);
  if (!issue) co_return fail(u"no Issue on the sheet"_s);
  // Kept before the tap for the answer, as it carries the number of devices in stock at that
  // moment.
  const QString label = issue->text();
  auto tapped = tap(issue);
  if (!co_await tapped) co_return fail(u"cannot tap "_s + label);
  // The dialog opens over the sheet, so it is looked for by name in the visible windows and not
  // among the sheet's own children.
  auto asked = until([] { return anywhere(u"posIssueDialog"_s) != nullptr; });
  if (!co_await asked) co_return fail(u"no issue dialog"_s);
  QWidget *dialog = anywhere(u"posIssueDialog"_s);
  auto *from = named<QComboBox>(dialog, u"posIssueFromStock"_s);
  if (!from) co_return fail(u"no stock to pick from"_s);
  from->setFocus();
  // Steps down with the arrow key, as a person would, until the entry's data is the wanted serial.
  // The count limits the presses, so an unknown serial ends the loop, and the line after it tells
  // that case from a hit.
  for (int i = 0; i < from->count() && from->currentData().toString() != serial; ++i) QTest::keyClick(from, Qt::Key_Down);
  if (from->currentData().toString() != serial) co_return fail(serial + u" is not in stock"_s);
  typeInto(named<QLineEdit>(dialog, u"posIssueDeposit"_s), deposit);
  typeInto(named<QLineEdit>(dialog, u"posIssueFee"_s), fee);
  // Read from the serial field and not from the list, so the answer shows that the pick really
  // filled in the field that is sent.
  const QString picked = named<QLineEdit>(dialog, u"posIssueSerial"_s)->text();
  auto confirming = tap(named<QPushButton>(dialog, u"posDialogConfirm"_s));
  if (!co_await confirming) co_return fail(u"cannot tap Issue"_s);
  auto closed = until([sheet] { return (!sheet || !sheet->isVisible()) && snacks().contains(u"Done."_s); });
  if (!co_await closed) co_return fail(u"not issued: "_s + snacks());
  co_return ok(label + u" | "_s + picked);
}

// Gives the index of the first row that mentions the serial, or -1. Outside the "list" state it is
// -1 too, so a wait on it does not accept rows while the tab is loading or has failed.
int eventRow(const QString &serial) {
  AdminPosEventsTab *tab = desk() ? desk()->eventsTab() : nullptr;
  if (!tab || tab->state() != u"list"_s) return -1;
  for (int i = 0; i < tab->rowCount(); ++i)
    if (tab->rowText(i).contains(u"serial "_s + serial)) return i;
  return -1;
}

// notifications <filter>|<serial>: the Notifications tab on that filter; the serial's row.
kit::Task<QString> notificationShows(QString filter, QString serial) {
  if (!desk()) co_return fail(u"no desk"_s);
  auto tab = tapTab(desk()->tabs(), u"Notifications"_s);
  if (!co_await tab) co_return fail(u"no Notifications tab"_s);
  // The filters are a tab bar of their own inside the tab, so the same helper taps them; the tab
  // has to be opened first for its bar to be visible.
  auto chosen = tapTab(desk()->eventsTab()->filterBar(), filter);
  if (!co_await chosen) co_return fail(u"no filter "_s + filter);
  auto listed = until([serial] { return eventRow(serial) >= 0; });
  if (!co_await listed) co_return fail(u"no row for "_s + serial + u" ("_s + desk()->eventsTab()->state() + u")"_s);
  // Keeps the first and the last line of the row: "A / B / C" gives "A | C". A row with one line
  // would give that line twice.
  co_return ok(oneLine(desk()->eventsTab()->rowText(eventRow(serial))).section(u" / "_s, 0, 0) + u" | "_s +
               oneLine(desk()->eventsTab()->rowText(eventRow(serial))).section(u" / "_s, -1));
}

// attach <serial>|<business id>: the row's sheet, "Attach to a business and credit", the business typed.
kit::Task<QString> attachPayment(QString serial, QString businessId) {
  // Rows are looked up again on each try, and the desk as well, so a reload between two tries does
  // no harm. The lambda names its return type because it returns both a widget pointer and a plain
  // nullptr, from which the compiler could not deduce one.
  auto tappedRow = tapFound([serial]() -> QWidget * {
    for (QWidget *r : desk() ? desk()->eventsTab()->findChildren<QWidget *>(u"posEventRow"_s) : QList<QWidget *>{})
      if (r->isVisible() && r->property("rowText").toString().contains(u"serial "_s + serial)) return r;
    return nullptr;
  });
  if (!co_await tappedRow) co_return fail(u"no row to tap for "_s + serial);
  auto opened = until([] { return onScreen<AdminPosEventSheet>() != nullptr; });
  if (!co_await opened) co_return fail(u"no sheet"_s);
  QPointer<AdminPosEventSheet> sheet = onScreen<AdminPosEventSheet>();
  auto tapped = tap(sheet->attachButton());
  if (!co_await tapped) co_return fail(u"no Attach on the sheet"_s);
  auto asked = until([] { return anywhere(u"posAttachDialog"_s) != nullptr; });
  if (!co_await asked) co_return fail(u"no attach dialog"_s);
  // The business is typed into the dialog, but success is judged on the sheet beneath it: it must
  // close and the app must say that the payment was credited.
  QWidget *dialog = anywhere(u"posAttachDialog"_s);
  typeInto(named<QLineEdit>(dialog, u"posAttachBusiness"_s), businessId);
  auto confirming = tap(named<QPushButton>(dialog, u"posAttachConfirm"_s));
  if (!co_await confirming) co_return fail(u"cannot tap Attach and credit"_s);
  auto closed = until([sheet] { return (!sheet || !sheet->isVisible()) && snacks().contains(u"Attached and credited."_s); });
  if (!co_await closed) co_return fail(u"not attached: "_s + snacks());
  co_return ok(u"attached"_s);
}

AdminPosReportScreen *report() { return onScreen<AdminPosReportScreen>(); }

// The desk's "Monthly report" on this month: its figures and its terminals, " || " between them.
kit::Task<QString> monthlyReport() {
  if (!desk()) co_return fail(u"no desk"_s);
  auto opening = tap(desk()->reportButton());
  if (!co_await opening) co_return fail(u"no Monthly report"_s);
  // The page appears before its figures do, so the "list" state is awaited. If it does not come,
  // the state that was reached goes into the failure.
  auto shown = until([] { return report() && report()->bodyState() == u"list"_s; });
  if (!co_await shown) co_return fail(u"no report"_s + (report() ? u": "_s + report()->bodyState() : QString()));
  QStringList out{report()->monthTitle()};
  // Each label goes in front of its figure, so the parts of the answer can be told apart: month ||
  // "Card sales" and its number || and so on, with one part for each terminal at the end.
  for (const QString &label : {u"Card sales"_s, u"Value"_s, u"Card fees (MSC)"_s, u"Settled"_s})
    out << label + u' ' + report()->tileValue(label);
  for (const QString &t : report()->terminalTexts()) out << oneLine(t);
  co_return ok(out.join(u" || "_s));
}

// export <path>: the report's CSV saved where the save dialog is told.
kit::Task<QString> exportReport(QString path) {
  if (!report()) co_return fail(u"no report"_s);
  // Must be set before the tap, because the export asks the save dialog for a path as a result of
  // it.
  saveDialogs()->nextSave = path;
  auto tapped = tap(report()->exportButton());
  if (!co_await tapped) co_return fail(u"no Export CSV"_s);
  // A file that does not exist has size 0, so this waits for real content; the button being
  // enabled again shows that the export has ended. The path has to be a fresh one for the size to
  // prove anything.
  auto saved = until([path] { return QFile(path).size() > 0 && report() && report()->exportButton()->isEnabled(); });
  if (!co_await saved) co_return fail(u"nothing saved: "_s + snacks());
  co_return ok(u"saved"_s);
}

// Runs one command line and gives its answer. The steps shared with other peers are tried first;
// an empty result means the line is not one of them, and the verbs below are compared.
kit::Task<QString> answer(QString line) {
  auto common = commonStep(line.split(u' '));
  if (const std::optional<QString> said = co_await common) co_return *said;
  // The verb ends at the first space and the rest keeps its own spaces. "issue BOX1|1500|0" gives
  // the verb issue and the arguments BOX1, 1500 and 0. Steps with a single argument take the rest
  // uncut, so a "|" in it survives.
  const QString verb = line.section(u' ', 0, 0);
  const QString rest = line.section(u' ', 1);
  const QStringList args = rest.split(u'|');
  if (verb == u"wide"_s) {  // a desk's window: the test screen's whole size, as taps land on it
    peerAppWindow()->resize(800, 800);
    co_return ok(u"wide"_s);
  }
  if (verb == u"workspace"_s) {
    auto step = workspacePage();
    co_return co_await step;
  }
  if (verb == u"get-pos"_s) {
    auto step = getPos();
    co_return co_await step;
  }
  if (verb == u"ask"_s) {
    auto step = askForTerminal(args);
    co_return co_await step;
  }
  if (verb == u"sees"_s) {
    auto step = requestShows(rest);
    co_return co_await step;
  }
  if (verb == u"balance"_s) {
    auto step = balanceShows(rest);
    co_return co_await step;
  }
  if (verb == u"desk"_s) {
    auto step = openDesk();
    co_return co_await step;
  }
  if (verb == u"profile"_s) {
    auto step = profileEntries();
    co_return co_await step;
  }
  if (verb == u"desk-from-profile"_s) {
    auto step = deskFromProfile();
    co_return co_await step;
  }
  // value() turns a part that was left out into an empty string, so a short command reaches the
  // step and fails there, if at all, with that step's own message.
  if (verb == u"grant"_s) {
    auto step = grantDesk(args.value(0), args.value(1));
    co_return co_await step;
  }
  if (verb == u"check-list"_s) {
    auto step = checkList(rest);
    co_return co_await step;
  }
  if (verb == u"import"_s) {
    auto step = importList();
    co_return co_await step;
  }
  if (verb == u"application"_s) {
    auto step = openApplication(args.value(0), args.value(1));
    co_return co_await step;
  }
  if (verb == u"decide"_s) {
    auto step = decideApplication(rest);
    co_return co_await step;
  }
  if (verb == u"issue"_s) {
    auto step = issueDevice(args.value(0), args.value(1), args.value(2));
    co_return co_await step;
  }
  if (verb == u"notifications"_s) {
    auto step = notificationShows(args.value(0), args.value(1));
    co_return co_await step;
  }
  if (verb == u"attach"_s) {
    auto step = attachPayment(args.value(0), args.value(1));
    co_return co_await step;
  }
  if (verb == u"report"_s) {
    auto step = monthlyReport();
    co_return co_await step;
  }
  if (verb == u"export"_s) {
    auto step = exportReport(rest);
    co_return co_await step;
  }
  // An unknown verb is answered with a failure that names it, so a misspelt command shows up in
  // the test and does not pass in silence.
  co_return fail(u"no steps of kind "_s + verb);
}

}  // namespace

// The fake dialogs are put into the platform before the peer starts serving. The platform and
// saveDialogs() hold the same object, which is how the path that exportReport sets reaches the
// dialog the app opens.
int posDeskMain() {
  kit::Platform platform = peerPlatform();
  saveDialogs() = std::make_shared<kit::fakes::FakeFileDialogs>();
  platform.fileDialogs = saveDialogs();
  return servePeer(platform, answer);
}

}  // namespace pos_desk_acceptance
