/*
 * Runs the staff side of the app as a process that a test steers with lines of text. Each line
 * goes to answer(), which tries the shared steps first, then its own verbs, and replies with ok or
 * a failure and a few words. Verbs keep nothing between calls; they find the screen or dialog now
 * showing each time. So order matters: monitor comes before held, status and open-resolve, and
 * confirm-refund needs the dialog that open-resolve leaves open.
 */
#include "wallet_admin_peer.h"

#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTest>

#include "app/admin/money/admin_deposits_screen.h"
#include "app/admin/money/admin_wallet_cards.h"
#include "app/admin/money/admin_wallet_resolution.h"
#include "app/admin/money/admin_wallet_screen.h"
#include "app/shell/gates/authenticated_home.h"
#include "app/shell/navigation/destinations.h"
#include "support/acceptance_steps.h"
#include "support/app_screen.h"
#include "support/peer_process.h"

using namespace Qt::StringLiterals;
using namespace talvik::test::acceptance;

namespace wallet_admin_acceptance {

namespace {

AdminWalletScreen *monitor() { return onScreen<AdminWalletScreen>(); }

// Null until the monitor is on screen and its tab has built the list, which the polling steps take
// as "not yet".
WalletCardList *cardList() {
  AdminWalletScreen *m = monitor();
  return m && m->tabView() ? m->tabView()->findChild<WalletCardList *>(u"walletRecords"_s) : nullptr;
}

// The row serves for cards() and actionRect() alike, but only for the moment: the list can change
// with the records, so callers ask again after a wait. -1 covers both no list and no such card.
int rowOf(const QString &recordId) {
  WalletCardList *list = cardList();
  if (!list) return -1;
  for (int i = 0; i < list->cards().size(); ++i)
    if (list->cards()[i].recordId == recordId) return i;
  return -1;
}

kit::Task<QString> answer(QString line) {
  const QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
  // Steps shared with other peers win over the verbs below, so a verb here must not reuse one of
  // their names.
  auto common = commonStep(words);
  if (auto done = co_await common) co_return *done;
  const QString verb = words.value(0);
  if (verb == u"monitor"_s) {  // the wallet monitor on its withdrawals tab
    AuthenticatedHome *home = onScreen<AuthenticatedHome>();
    if (!home) co_return fail(u"no home"_s);
    Destinations::open(home, u"walletAdminPeer"_s, destination::adminWallet);
    auto shown = until([] { return monitor() != nullptr; });
    const bool shownDone = co_await shown;
    if (!shownDone) co_return fail(u"no wallet monitor"_s);
    monitor()->showTab(2);
    co_return ok(monitor()->title());
  }
  if (verb == u"held"_s) {  // held <withdrawalId>: its card asks for a decision
    const QString id = words.value(1);
    auto shown = until([id] {
      const int row = rowOf(id);
      return row >= 0 && cardList()->cards()[row].statusLabel == u"Needs review"_s;
    });
    const bool shownDone = co_await shown;
    if (!shownDone) co_return fail(u"not held on the monitor"_s);
    // Looked up afresh after the wait, in the same turn as the card is read, so row and list
    // agree.
    const wallet_monitor::Card card = cardList()->cards()[rowOf(id)];
    co_return ok(card.statusLabel + u" | "_s + card.title + u" | "_s + card.warning);
  }
  if (verb == u"open-resolve"_s) {  // open-resolve <withdrawalId>: its dialog open
    const int row = rowOf(words.value(1));
    if (row < 0) co_return fail(u"no such card"_s);
    WalletCardList *list = cardList();
    // Scrolling comes before actionRect() because the rectangle depends on where the row now
    // stands in the viewport; measured first, the click could land on another card.
    list->scrollTo(list->QListView::model()->index(row, 0));
    const QRect button = list->actionRect(row);
    if (button.isEmpty()) co_return fail(u"no Resolve button"_s);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, button.center());
    auto opened = until([] { return onScreen<ResolveWithdrawalDialog>() != nullptr; });
    const bool openedDone = co_await opened;
    if (!openedDone) co_return fail(u"no dialog"_s);
    co_return ok(u"dialog"_s);
  }
  if (verb == u"confirm-refund"_s) {  // confirm-refund <reason...>: what the console then says
    ResolveWithdrawalDialog *dialog = onScreen<ResolveWithdrawalDialog>();
    if (!dialog) co_return fail(u"no dialog"_s);
    // A click on a disabled button does nothing in Qt, so the disabled state is reported here and
    // not left to show up as a wait that runs out.
    if (!dialog->refundChoice()->isEnabled()) co_return fail(u"refund not offered"_s);
    dialog->refundChoice()->click();
    dialog->reasonEdit()->setPlainText(words.mid(1).join(u' '));
    if (!dialog->confirmButton()->isEnabled()) co_return fail(u"confirm disabled"_s);
    dialog->confirmButton()->click();
    // Any message ends the wait, a refusal as much as a success, and the test judges the words.
    // simplified() then folds line breaks, which keeps the answer on one line.
    auto told = until([] { return !snacks().isEmpty(); });
    const bool toldDone = co_await told;
    if (!toldDone) co_return fail(u"nothing said"_s);
    co_return ok(snacks().simplified());
  }
  if (verb == u"status"_s) {  // status <withdrawalId>: its card once it no longer asks for a decision
    const QString id = words.value(1);
    auto settled = until([id] {
      WalletCardList *list = cardList();
      if (!list) return false;
      for (const wallet_monitor::Card &c : list->cards())
        if (c.title.startsWith(u"Withdrawal"_s) && c.action == wallet_monitor::Action::none && c.statusLabel != u"Needs review"_s)
          return true;
      return false;
    });
    const bool settledDone = co_await settled;
    if (!settledDone) co_return fail(u"still held"_s);
    for (const wallet_monitor::Card &c : cardList()->cards())
      if (c.action == wallet_monitor::Action::none) co_return ok(c.statusLabel);
    co_return fail(u"no card"_s);
  }
  if (verb == u"deposits"_s) {  // the deposits screen over the page on top: its total and its newest day's line
    // Opens from the monitor when it is showing and from home otherwise. The cast gives both arms
    // of the choice one pointer type.
    QWidget *top = monitor() ? static_cast<QWidget *>(monitor()) : onScreen<AuthenticatedHome>();
    if (!top) co_return fail(u"no home"_s);
    Destinations::open(top, u"walletAdminPeer"_s, destination::adminDeposits);
    auto shown = until([] {
      AdminDepositsScreen *s = onScreen<AdminDepositsScreen>();
      // The body has other names while it loads, so its object name tells when the figures can be
      // read.
      return s && s->bodyView() && s->bodyView()->objectName() == u"depositsFigures"_s;
    });
    const bool shownDone = co_await shown;
    if (!shownDone) co_return fail(u"no figures"_s);
    QWidget *figures = onScreen<AdminDepositsScreen>()->bodyView();
    auto *total = figures->findChild<QLabel *>(u"depositsTotal"_s);
    auto *views = figures->findChild<QStackedWidget *>(u"depositsViews"_s);
    auto *days = views ? qobject_cast<QListWidget *>(views->widget(0)) : nullptr;  // the daily table
    if (!total || !days || days->count() == 0) co_return fail(u"no days"_s);
    // A day's row begins with its date and its total on separate lines; those two are kept and
    // joined by a space, as in "2026-12-19 ₦5,000", to fit a one-line answer.
    co_return ok(total->text() + u" | "_s + days->item(0)->text().section(u'\n', 0, 1).replace(u'\n', u' '));
  }
  co_return fail(u"unknown command "_s + verb);
}

}  // namespace

int walletAdminMain() { return servePeer(peerPlatform(), answer); }

}  // namespace wallet_admin_acceptance
