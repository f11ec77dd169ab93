/*
 * Turns one text command into clicks, typing and navigation in the running app, then waits on a
 * condition that shows the outcome. adminStep picks the coroutine for a command, and adminMain
 * hands adminStep to the peer's serving loop. The steps share no variables: what carries over from
 * one command to the next is the app itself, its open page and its snack bars. So reportShows and
 * suspendFromReport need the reports page already open and dismiss needs a card already showing,
 * while the people, audit and dashboard steps open their page through openPage. A step built on
 * another tests its answer for the "ok " prefix and passes a failure up unchanged.
 */
#include "admin_peer.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include "../../chat/acceptance/messenger_peer.h"
#include "app/admin/console/admin_audit_screen.h"
#include "app/admin/console/admin_card_list.h"
#include "app/admin/console/admin_dashboard_screen.h"
#include "app/admin/console/admin_money_section.h"
#include "app/admin/console/admin_recent_activity_panel.h"
#include "app/admin/console/release_announcement_card.h"
#include "app/admin/console/release_announcement_panel.h"
#include "app/admin/people/admin_reports_screen.h"
#include "app/admin/people/admin_user_detail.h"
#include "app/admin/people/admin_users_screen.h"
#include "app/admin/pool_withdraw_dialog.h"
#include "app/chat/chat_service.h"
#include "app/common/busy_button.h"
#include "app/common/app_cloud.h"
#include "app/shell/gates/account_status_gate.h"
#include "app/chat/inbox/chat_list_screen.h"
#include "app/shell/navigation/destinations.h"
#include "support/acceptance_steps.h"

using namespace Qt::StringLiterals;
using namespace talvik::test::acceptance;

namespace admin_acceptance {

namespace {

// A shown widget named `name` in any window: the console's dialogs sit over the page.
template <class W = QWidget>
W *anywhere(const QString &name) {
  // Hidden top-level windows are skipped, so a dialog that has closed but still exists is not
  // taken for an open one. The first match wins.
  for (QWidget *top : QApplication::topLevelWidgets())
    if (top->isVisible())
      if (W *w = named<W>(top, name)) return w;
  return nullptr;
}

// Null means either that the reports screen is not showing or that no visible card carries this
// id. Callers look the card up by id each time, since the queue can change while they wait.
QWidget *reportCard(const QString &reportId) {
  auto *screen = onScreen<AdminReportsScreen>();
  if (!screen) return nullptr;
  for (QWidget *card : screen->findChildren<QWidget *>(u"reportCard"_s))
    if (card->isVisible() && card->property("reportId").toString() == reportId) return card;
  return nullptr;
}

// The arguments are taken by value because a coroutine's frame keeps its own copies, while a
// reference could outlive the caller's temporary across a wait. The answer is "ok <name>" once
// `loaded` holds.
kit::Task<QString> openPage(QString name, std::any arguments, std::function<bool()> loaded) {
  // Back to the first page before opening, so pages from earlier steps do not pile up underneath.
  if (kit::Navigator *nav = kit::Navigator::root()) nav->popToFirst();
  Destinations::open(kit::Navigator::root(), u"adminPeer"_s, name, std::move(arguments));
  auto shown = until(std::move(loaded));
  const bool done = co_await shown;
  co_return done ? ok(name) : fail(name + u" did not load"_s);
}

// The open reports, newest first, as a staff member keeps them on screen.
kit::Task<QString> reports() {
  // The screen can be showing while its list is still on the way, so being on screen is not
  // enough. Every state but "loading" ends the wait, whatever the queue then holds.
  auto opened = openPage(destination::adminReports, destination::AdminReportsPage{u"open"_s, u"all"_s}, [] {
    auto *s = onScreen<AdminReportsScreen>();
    return s && s->shownState() != u"loading"_s;
  });
  co_return co_await opened;
}

// Waits for the report's card in the open queue; its reason and reported text.
kit::Task<QString> reportShows(QString reportId) {
  // Opens no page itself: the queue must already be on screen, which lets this step prove that a
  // report arrives in a list that was open before it was made.
  auto listed = until([reportId] { return reportCard(reportId) != nullptr; });
  const bool done = co_await listed;
  if (!done) co_return fail(u"no card for "_s + reportId);
  QWidget *card = reportCard(reportId);
  const auto *reason = card->findChild<QLabel *>(u"reportReason"_s);
  // A card without a reason label still answers "ok", with empty text, so the caller has to
  // compare the text.
  co_return ok(reason ? reason->text() : QString());
}

// The card's "Suspend" with a reason and a number of days.
kit::Task<QString> suspendFromReport(QString reportId, QString days, QString reason) {
  // Looks once and does not wait, so a report still on its way fails here; report-shows is the
  // step that waits for it.
  QWidget *card = reportCard(reportId);
  if (!card) co_return fail(u"no card for "_s + reportId);
  auto tapped = tapNamed<QPushButton>(card, u"suspendAuthor"_s);
  if (!co_await tapped) co_return fail(u"no Suspend on the card"_s);
  // The dialog is searched for across all windows because it is not a child of the card that
  // opened it.
  auto asked = until([] { return anywhere(u"reportActionDialog"_s) != nullptr; });
  if (!co_await asked) co_return fail(u"the action dialog did not open"_s);
  QWidget *dialog = anywhere(u"reportActionDialog"_s);
  dialog->findChild<QPlainTextEdit *>(u"noteEdit"_s)->setPlainText(reason);
  auto *count = dialog->findChild<QLineEdit *>(u"actionDays"_s);
  // keyClicks adds to what the field already holds: typing "1" after a "7" would give "71".
  count->clear();
  QTest::keyClicks(count, days);
  QTest::mouseClick(named<QPushButton>(dialog, u"actionConfirm"_s), Qt::LeftButton);
  // Both signs are needed: the snack bar reports the decision, and the missing card shows that the
  // open queue has dropped the report.
  auto decided = until([reportId] { return snacks().contains(u"Author suspended and report resolved."_s) && !reportCard(reportId); });
  if (!co_await decided) co_return fail(u"not decided: "_s + snacks());
  co_return ok(u"suspended"_s);
}

// The person found in the console's people by what is typed, their page open; "ok" or what went wrong.
kit::Task<QString> openPerson(QString query) {
  auto opened = openPage(destination::adminUsers, {}, [] { return onScreen<AdminUsersScreen>() != nullptr; });
  if (const QString said = co_await opened; !said.startsWith(u"ok "_s)) co_return said;
  AdminUsersScreen *users = onScreen<AdminUsersScreen>();
  users->searchField()->setFocus();
  QTest::keyClicks(users->searchField(), query);
  // The caption must say the search went across every account, so a match among the rows already
  // listed does not end the wait early. Exactly one person must remain; a query that fits two
  // fails and names both uids.
  auto found = until([users] { return users->caption().contains(u"searched across every account"_s) && users->listedUids().size() == 1; });
  if (!co_await found) co_return fail(u"the search found "_s + users->listedUids().join(u',') + u" ("_s + users->caption() + u")"_s);
  // A tap on the person: beside the list on a wide window, on a page of its own on a narrow one.
  QListView *list = users->userList();
  // An item view takes its mouse events on the viewport, and visualRect is in viewport
  // coordinates, so the click goes there and not to the list itself. Row 0 is the single match
  // just waited for.
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(0, 0)).center());
  auto person = until([] { return onScreen<AdminUserDetail>() != nullptr; });
  if (!co_await person) co_return fail(u"the person did not open"_s);
  co_return ok(u"open"_s);
}

// The person's page's "Reinstate" with a reason.
kit::Task<QString> reinstate(QString query, QString reason) {
  auto opening = openPerson(query);
  if (const QString said = co_await opening; !said.startsWith(u"ok "_s)) co_return said;
  // A QPointer turns null if the page is destroyed while this step is suspended, where a plain
  // pointer would dangle.
  QPointer<AdminUserDetail> detail = onScreen<AdminUserDetail>();
  auto tapped = tapNamed<QPushButton>(detail, u"reinstate"_s);
  if (!co_await tapped) co_return fail(u"no Reinstate: the person is not shown as restricted"_s);
  auto asked = until([] { return anywhere<QPlainTextEdit>(u"moderationReason"_s) != nullptr; });
  if (!co_await asked) co_return fail(u"no reason asked"_s);
  anywhere<QPlainTextEdit>(u"moderationReason"_s)->setPlainText(reason);
  QTest::mouseClick(anywhere<QPushButton>(u"moderationConfirm"_s), Qt::LeftButton);
  // Only the success text ends this wait. A refusal runs it out, and the failure then quotes the
  // snack bar that was shown.
  auto done = until([] { return snacks().contains(u"Account reinstated."_s); });
  if (!co_await done) co_return fail(u"not reinstated: "_s + snacks());
  co_return ok(u"reinstated"_s);
}

// The person's page's "Suspend" (or "Ban") with a reason and, for a suspension, days: the snack bar
// that answers, success or refusal alike.
kit::Task<QString> restrict(QString query, QString button, QString days, QString reason) {
  // `button` is the object name of the button to press, "suspend" or "ban", and comes straight
  // from the command line.
  auto opening = openPerson(query);
  if (const QString said = co_await opening; !said.startsWith(u"ok "_s)) co_return said;
  QPointer<AdminUserDetail> detail = onScreen<AdminUserDetail>();
  auto tapped = tapNamed<QPushButton>(detail, button);
  if (!co_await tapped) co_return fail(u"no "_s + button + u" on the person's page"_s);
  auto asked = until([] { return anywhere<QPlainTextEdit>(u"moderationReason"_s) != nullptr; });
  if (!co_await asked) co_return fail(u"no reason asked"_s);
  anywhere<QPlainTextEdit>(u"moderationReason"_s)->setPlainText(reason);
  // The days field is optional, so a dialog without one is confirmed with the reason alone.
  // setText replaces the old content, so nothing has to be cleared first.
  if (auto *count = anywhere<QLineEdit>(u"moderationDays"_s)) count->setText(days);
  QTest::mouseClick(anywhere<QPushButton>(u"moderationConfirm"_s), Qt::LeftButton);
  auto answered = until([] { return !snacks().isEmpty(); });
  if (!co_await answered) co_return fail(u"no answer shown"_s);
  // A refusal also comes back as "ok <text>", so the caller must check the wording: "ok Account
  // suspended." and "ok Could not change the status." differ only there.
  co_return ok(snacks());
}

// The dashboard's pool card titled `title`, its "Withdraw", and the dialog filled in and sent:
// "amount|bank name|account number".
kit::Task<QString> withdrawPool(QString title, QStringList fields) {
  auto opened = openPage(destination::adminDashboard, {}, [] { return onScreen<AdminMoneySection>() != nullptr; });
  if (const QString said = co_await opened; !said.startsWith(u"ok "_s)) co_return said;
  // Found again on each look: the section rebuilds its cards as its figures arrive.
  QPointer<PoolBalanceCard> card;
  // `card` is captured by reference so the match outlives the wait; both live in this coroutine's
  // frame.
  auto loaded = until([title, &card] {
    // Cleared on each look, so a card matched earlier does not linger. After a failed wait, a card
    // that is still set means it was found but could not be scrolled into view, and the message
    // then ends in "in view".
    card = nullptr;
    // A card marked "leaving" is on its way out and is passed over; where the property was never
    // set, it reads as false. An enabled Withdraw button is taken as the sign of money in the
    // pool.
    for (PoolBalanceCard *c : peerAppWindow()->findChildren<PoolBalanceCard *>())
      if (c->isVisible() && !c->property("leaving").toBool() && c->accessibleName() == title && c->withdrawButton()->isEnabled())
        card = c;
    return card && bringIntoView(card->withdrawButton());
  });
  if (!co_await loaded) co_return fail(u"no "_s + title + u" with money in it"_s + (card ? u" in view"_s : QString()));
  QTest::mouseClick(card->withdrawButton(), Qt::LeftButton, {}, card->withdrawButton()->rect().center());
  QPointer<PoolWithdrawDialog> dialog;
  // The dialog can be open before its banks are listed, so the wait also asks for a visible
  // chooser with at least one entry.
  auto asked = until([&dialog] {
    dialog = anywhere<PoolWithdrawDialog>(u"PoolWithdrawDialog"_s);
    return dialog && dialog->bankChooser()->isVisible() && dialog->bankChooser()->count() > 0;
  });
  if (!co_await asked) co_return fail(u"the withdrawal dialog did not offer banks"_s);
  dialog->amountField()->setText(fields.value(0));
  // Matches part of an entry's text without regard to case, so "access" would find "Access Bank".
  // The first hit is used, and -1 means none.
  const int bank = dialog->bankChooser()->findText(fields.value(1), Qt::MatchContains);
  if (bank < 0) co_return fail(u"no bank "_s + fields.value(1));
  dialog->bankChooser()->setCurrentIndex(bank);
  dialog->accountField()->setText(fields.value(2));
  QTest::mouseClick(dialog->withdrawButton(), Qt::LeftButton);
  // A sent withdrawal closes the dialog, which may delete it or only hide it; the QPointer covers
  // both. A dialog that stays open holds the error text quoted in the failure.
  auto sent = until([dialog] { return !dialog || !dialog->isVisible(); });
  if (!co_await sent) co_return fail(u"not sent: "_s + (dialog ? dialog->errorText() : QString()));
  co_return ok(u"withdrawn"_s);
}

// The audit log's newest card of `action` once it names the deciding admin as `name`: its title and pill.
kit::Task<QString> audit(QString action, QString name) {
  auto opened = openPage(destination::adminAudit, destination::AdminFilterPage{}, [] { return onScreen<AdminAuditScreen>() != nullptr; });
  if (const QString said = co_await opened; !said.startsWith(u"ok "_s)) co_return said;
  QString seen;
  // `seen` keeps the last title and pill read, so a failure can tell a record under another name
  // from no record at all.
  auto named = until([action, name, &seen] {
    auto *screen = onScreen<AdminAuditScreen>();
    // The full qualification is needed because the local variable `named` is already in scope
    // inside its own initialiser and hides the helper of that name.
    auto *list = screen ? talvik::test::acceptance::named<AdminCardList>(screen, u"auditRecords"_s) : nullptr;
    if (!list) return false;
    const QList<AdminAuditRecord> records = screen->shownRecords();
    // Records and cards are paired by index, and the loop stops at the shorter list, so a moment
    // when the two differ in length reads nothing out of range.
    for (int i = 0; i < records.size() && i < list->cards().size(); ++i) {
      if (records.at(i).action != action) continue;
      const AdminCardSpec &c = list->cards().at(i);
      for (const AdminPill &pill : c.pills)
        if (pill.label.startsWith(u"Admin "_s)) seen = c.title + u" | "_s + pill.label;
      // Only the first record of this action decides; older ones are not tried. With the name
      // "Carol", "Pool withdrawal | Admin Carol" passes, while a pill that does not name her yet
      // keeps the wait going.
      return seen.endsWith(u"Admin "_s + name);
    }
    return false;
  });
  const bool done = co_await named;
  co_return done ? ok(seen) : fail(u"the log shows "_s + (seen.isEmpty() ? u"no "_s + action : seen));
}

// The dashboard's recent admin activity, once its first tile names its admin.
kit::Task<QString> recentActivity(QString contains) {
  auto opened = openPage(destination::adminDashboard, {}, [] { return onScreen<AdminRecentActivityPanel>() != nullptr; });
  if (const QString said = co_await opened; !said.startsWith(u"ok "_s)) co_return said;
  auto listed = until([contains] {
    auto *panel = onScreen<AdminRecentActivityPanel>();
    // Searches the tiles as one joined text, while the answer below is a single tile. A text that
    // spans two tiles would match here and still end in "gone".
    return panel && panel->tileTexts().join(u'\n').contains(contains);
  });
  const bool done = co_await listed;
  // Fetched again because the wait yields only true or false, and the dashboard may have changed
  // in the meantime.
  auto *panel = onScreen<AdminRecentActivityPanel>();
  const QStringList tiles = panel ? panel->tileTexts() : QStringList{};
  if (!done) co_return fail(u"recent activity: "_s + tiles.join(u" / "_s));
  for (const QString &t : tiles)
    if (t.contains(contains)) co_return ok(t);
  co_return fail(u"gone"_s);
}

// A release announcement written in the dashboard's editor and saved: "version|title|message".
kit::Task<QString> announce(QStringList fields) {
  auto opened = openPage(destination::adminDashboard, {}, [] {
    auto *panel = onScreen<ReleaseAnnouncementPanel>();
    return panel && panel->listState() != u"loading"_s && !panel->isBusy();
  });
  if (const QString said = co_await opened; !said.startsWith(u"ok "_s)) co_return said;
  auto *panel = onScreen<ReleaseAnnouncementPanel>();
  // The order matters: the loop index is also the index of the command's part, 0 for the version
  // and 1 for the title. The message is part 2.
  const QList<QLineEdit *> lines{panel->versionField(), panel->titleField()};
  for (int i = 0; i < lines.size(); ++i) {
    lines[i]->clear();
    QTest::keyClicks(lines[i], fields.value(i));
  }
  panel->messageField()->setPlainText(fields.value(2));
  auto tapped = tap(panel->saveButton());
  // Tells why the tap missed: the button's state, its centre in global coordinates, the screen
  // size and the widget lying at that point. "at 400,820 screen 800x800 hit none" would mean the
  // button sits below the screen's edge.
  if (!co_await tapped) {
    QPushButton *b = panel->saveButton();
    const QPoint at = b->mapToGlobal(b->rect().center());
    QWidget *hit = QApplication::widgetAt(at);
    co_return fail(u"no Save: enabled %1 visible %2 at %3,%4 screen %5x%6 hit %7"_s.arg(b->isEnabled()).arg(b->isVisible()).arg(at.x()).arg(at.y())
                       .arg(b->screen()->geometry().width()).arg(b->screen()->geometry().height())
                       .arg(hit ? QString::fromLatin1(hit->metaObject()->className()) + u"/"_s + hit->objectName() : u"none"_s));
  }
  const QString title = fields.value(1);
  QPointer<ReleaseAnnouncementPanel> guarded(panel);
  auto saved = until([guarded, title] {
    // The releases are read only when the panel is idle. If the panel is destroyed, the condition
    // stays false and the step fails instead of reading a dead widget.
    if (!guarded || guarded->isBusy()) return false;
    for (const AdminRelease &r : guarded->releases())
      if (r.title == title && r.active) return true;
    return false;
  });
  if (!co_await saved) co_return fail(u"not saved: "_s + snacks());
  co_return ok(u"saved "_s + title);
}

// Returns the card even when it is hidden or empty, so callers also check isVisible or shown. Off
// the chat list it returns null.
ReleaseAnnouncementCard *releaseCard() {
  auto *list = onScreen<ChatListScreen>();
  return list ? list->findChild<ReleaseAnnouncementCard *>() : nullptr;
}

// The chat list's release card: "ok <title> | <body>", or "ok none" once `none` is asked and it is gone.
kit::Task<QString> card(bool none) {
  auto seen = until([none] {
    ReleaseAnnouncementCard *c = releaseCard();
    // Without this, "none" would succeed on any other page, because releaseCard is null there and
    // would read as a card that is gone.
    if (!onScreen<ChatListScreen>()) return false;
    // Gone covers three cases: no card, a hidden card, or a card with no release in it.
    return none ? !(c && c->isVisible() && c->shown()) : c && c->isVisible() && c->shown().has_value();
  });
  const bool done = co_await seen;
  if (!done) co_return fail(none ? u"the card still shows"_s : u"no release card"_s);
  if (none) co_return ok(u"none"_s);
  co_return ok(releaseCard()->titleText() + u" | "_s + releaseCard()->bodyText());
}

kit::Task<QString> dismiss() {
  ReleaseAnnouncementCard *c = releaseCard();
  // Does not wait for a card to appear; a `card` step before this one does that.
  if (!c || !c->shown()) co_return fail(u"no release card"_s);
  QTest::mouseClick(c->dismissButton(), Qt::LeftButton);
  auto gone = until([] { return !releaseCard() || !releaseCard()->shown(); });
  const bool done = co_await gone;
  co_return done ? ok(u"dismissed"_s) : fail(u"the card stayed"_s);
}

// The restricted screen in place of the home, with its reason.
kit::Task<QString> restricted() {
  auto shown = until([] { return anywhere(u"RestrictedAccountScreen"_s) != nullptr; });
  if (!co_await shown) {
    // For the failure text only: each gate as "class:kind", with "(hidden)" when it is not
    // visible, which tells a gate that never reacted from one that is covered.
    QStringList gates;
    for (AccountGate *g : peerAppWindow()->findChildren<AccountGate *>())
      gates << QString::fromLatin1(g->metaObject()->className()) + u":"_s + g->shownKind() + (g->isVisible() ? u""_s : u"(hidden)"_s);
    co_return fail(u"no restricted screen; signed in as '"_s + AppCloud::currentUid() + u"', gates "_s + gates.join(u", "_s) +
                   u" "_s + snacks());
  }
  QWidget *screen = anywhere(u"RestrictedAccountScreen"_s);
  const auto *title = screen->findChild<QLabel *>(u"title"_s);
  const auto *reason = screen->findChild<QLabel *>(u"reason"_s);
  co_return ok((title ? title->text() : QString()) + u" | "_s + (reason ? reason->text() : QString()));
}

// A message sent by the app's own chat service, past the screens: what the server answers.
kit::Task<QString> serviceSend(QString chatId, QString text) {
  try {
    // The service lives in this coroutine's frame, so it lasts until the awaited send has
    // finished.
    ChatService service;
    auto sending = service.sendMessage(chatId, text);
    const MessageModel sent = co_await sending;
    co_return ok(u"sent "_s + sent.id);
  } catch (const std::exception &e) {
    // A refusal is an expected answer here, so it is reported as "ok refused <why>" and the caller
    // tells it from "ok sent <id>".
    co_return ok(u"refused "_s + QString::fromUtf8(e.what()));
  }
}

kit::Task<QString> adminStep(QString line) {
  // The common steps get the line first, so a kind they answer never reaches the branches below.
  // An empty optional means the line was not theirs.
  auto common = commonStep(line.split(u' '));
  if (const std::optional<QString> said = co_await common) co_return *said;
  const QString kind = line.section(u' ', 0, 0);
  // Everything after the first space, further spaces included: "recent by Carol" gives the kind
  // "recent" and the rest "by Carol".
  const QString rest = line.section(u' ', 1);
  if (kind == u"chat"_s) {
    // The messenger gets the line without its "chat" prefix, so "chat send Hello" reaches it as
    // "send Hello".
    auto answering = messaging_acceptance::messengerStep(rest);
    co_return co_await answering;
  }
  if (kind == u"wide"_s) {  // a desk's window for the console: the test screen's whole size, as taps land on it
    peerAppWindow()->resize(800, 800);
    co_return ok(u"wide"_s);
  }
  if (kind == u"reports"_s) {
    auto step = reports();
    co_return co_await step;
  }
  if (kind == u"report-shows"_s) {
    auto step = reportShows(rest);
    co_return co_await step;
  }
  if (kind == u"suspend"_s) {
    // The last section has no end, so the reason may itself contain "|". The steps that use split,
    // such as restrict and announce, drop whatever follows a further bar.
    auto step = suspendFromReport(rest.section(u'|', 0, 0), rest.section(u'|', 1, 1), rest.section(u'|', 2));
    co_return co_await step;
  }
  if (kind == u"reinstate"_s) {
    auto step = reinstate(rest.section(u'|', 0, 0), rest.section(u'|', 1));
    co_return co_await step;
  }
  if (kind == u"restrict"_s) {  // "query|suspend or ban|days|reason"
    const QStringList f = rest.split(u'|');
    auto step = restrict(f.value(0), f.value(1), f.value(2), f.value(3));
    co_return co_await step;
  }
  if (kind == u"withdraw-pool"_s) {  // "pool title|amount|bank|account number"
    const QStringList f = rest.split(u'|');
    // mid(1) removes the title, so "Kesu Pool balance|1500|Access Bank|0123456789" leaves the
    // amount at 0, the bank at 1 and the account at 2, as withdrawPool reads them.
    auto step = withdrawPool(f.value(0), f.mid(1));
    co_return co_await step;
  }
  if (kind == u"audit"_s) {
    auto step = audit(rest.section(u'|', 0, 0), rest.section(u'|', 1));
    co_return co_await step;
  }
  if (kind == u"recent"_s) {
    auto step = recentActivity(rest);
    co_return co_await step;
  }
  if (kind == u"announce"_s) {
    auto step = announce(rest.split(u'|'));
    co_return co_await step;
  }
  if (kind == u"card"_s) {
    auto step = card(rest == u"none"_s);
    co_return co_await step;
  }
  if (kind == u"dismiss"_s) {
    auto step = dismiss();
    co_return co_await step;
  }
  if (kind == u"restricted"_s) {
    auto step = restricted();
    co_return co_await step;
  }
  if (kind == u"service-send"_s) {
    // The chat id ends at the first space, and the rest is the message with its spaces kept.
    auto step = serviceSend(rest.section(u' ', 0, 0), rest.section(u' ', 1));
    co_return co_await step;
  }
  co_return fail(u"no steps of kind "_s + kind);
}

}  // namespace

// The messenger's preparation is given the platform before serving starts, because adminStep can
// pass a "chat" line on from the very first command.
int adminMain() {
  kit::Platform platform = peerPlatform();
  messaging_acceptance::prepareMessengerSteps(platform);
  return servePeer(platform, adminStep);
}

}  // namespace admin_acceptance
