/*
 * Works the bills screens from text commands, giving one reply string for each command line. The
 * answer coroutine is handed to servePeer with the platform; it offers the words to commonStep
 * first and then tries its own verbs, passing buy and press to coroutines of their own. Each step
 * acts on live widgets and then waits with until, so a reply tells what the screen has come to
 * show. No state is kept here between commands: a later press or close starts from whatever page
 * the command before it left open.
 */
#include "bills_peer.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <memory>
#include <optional>

#include "app/main.h"
#include "app/shell/gates/authenticated_home.h"
#include "app/wallet/bills/bills_history_screen.h"
#include "app/wallet/bills/bills_payment_screen.h"
#include "app/wallet/wallet_payment_receipt_screen.h"
#include "app/common/app_cloud.h"
#include "app/wallet/pin/require_payment_pin.h"
#include "support/payment_pin_answer.h"
#include "app/common/busy_button.h"
#include "cloud/auth/auth.h"
#include "kit/platform.h"
#include "kit/platform_fakes.h"
#include "kit/preferences.h"
#include "kit/secure_store.h"
#include "kit/ui/motion.h"
#include "kit/ui/navigator.h"
#include "support/acceptance_steps.h"
#include "support/app_screen.h"
#include "support/peer_process.h"

using namespace Qt::StringLiterals;
using namespace talvik::test::acceptance;

namespace bills_acceptance {

namespace {

// The visible labels' texts, joined by "|".
QString shownTexts() {
  // Hidden labels and empty texts are skipped. Neighbouring labels end up side by side, which lets
  // the journey test match a dialog's title and message as one "title|message" string.
  QStringList seen;
  for (QWidget *top : QApplication::topLevelWidgets())
    if (top->isVisible())
      for (auto *label : top->findChildren<QLabel *>())
        if (label->isVisible() && !label->text().isEmpty()) seen << label->text();
  return seen.join(u'|');
}

// The navigator the home is on; the pages pushed over it hide the home itself.
kit::Navigator *homeNavigator() {
  if (AuthenticatedHome *home = onScreen<AuthenticatedHome>()) return kit::Navigator::of(home);
  if (QWidget *page = onScreen<WalletPaymentReceiptScreen>()) return kit::Navigator::of(page);
  if (QWidget *page = onScreen<BillsPaymentScreen>()) return kit::Navigator::of(page);
  if (QWidget *page = onScreen<BillsHistoryScreen>()) return kit::Navigator::of(page);
  // Callers must allow for null: buy and history fail with "no home", while close skips the
  // popping and lets its wait decide.
  return nullptr;
}

// buy <billerCode> <meter> <naira> <pin>: through the bills page, past the PIN; answers what came of it.
kit::Task<QString> buy(QStringList words) {
  kit::Navigator *nav = homeNavigator();
  if (!nav) co_return fail(u"no home"_s);
  // The push is detached, so this coroutine goes on to work the page it opens instead of waiting
  // on the push's own task.
  kit::detach(nav->push(std::make_unique<kit::PageRoute>([] { return new BillsPaymentScreen({}, {}, u"electricity"_s); })),
              "billsAcceptance.open");
  const QString billerName = u"biller_"_s + words.value(1);
  // The screen is looked up again at each check, because neither the page nor its biller buttons
  // need exist yet. For ELEC-IKEJA the button sought is "biller_ELEC-IKEJA".
  auto listed = until([billerName] { return onScreen<BillsPaymentScreen>() && onScreen<BillsPaymentScreen>()->findChild<QPushButton *>(billerName); });
  const bool listedDone = co_await listed;
  if (!listedDone) co_return fail(u"no biller "_s + words.value(1));
  // A QPointer turns null when the screen is deleted, so the conditions below can test it at each
  // check while this coroutine is suspended.
  QPointer<BillsPaymentScreen> screen = onScreen<BillsPaymentScreen>();
  QTest::mouseClick(screen->findChild<QPushButton *>(billerName), Qt::LeftButton);
  auto planned = until([screen] { return screen && screen->chosenPlan().has_value() && screen->customerField()->isVisible(); });
  const bool plannedDone = co_await planned;
  if (!plannedDone) co_return fail(u"no plan"_s);
  QTest::keyClicks(screen->customerField(), words.value(2));
  QTest::mouseClick(screen->findChild<QPushButton *>(u"verifyCustomer"_s), Qt::LeftButton);
  // Ends on a result or an error, so a refused meter fails at once instead of using up the whole
  // wait.
  auto checked = until([screen] { return screen && (screen->validationResult() || screen->validationError()); });
  const bool checkedDone = co_await checked;
  if (!checkedDone || !screen->validationResult()) co_return fail(u"the meter was not confirmed"_s);
  QTest::keyClicks(screen->amountField(), words.value(3));
  // Asked before the click, so a form that will not submit gets its own reply rather than a
  // puzzling failure at the PIN step.
  if (!screen->canSubmit()) co_return fail(u"cannot pay"_s);
  QTest::mouseClick(screen->payButton(), Qt::LeftButton);
  auto pinning = answerPin(words.value(4));
  const QString pinned = co_await pinning;
  if (!pinned.startsWith(u"ok"_s)) co_return pinned;
  // A purchase ends on a receipt or in a dialog known by its button. For a dialog the reply
  // carries the shown texts, from which the caller tells "already bought" from "balance too low".
  auto outcome = until([] {
    return onScreen<WalletPaymentReceiptScreen>() || buttonOnScreen(u"Buy again"_s) || buttonOnScreen(u"Top Up Wallet"_s);
  });
  const bool outcomeDone = co_await outcome;
  if (!outcomeDone) co_return fail(u"nothing came of it; shown: "_s + shownTexts());
  if (auto *receipt = onScreen<WalletPaymentReceiptScreen>())
    co_return ok(u"receipt "_s + receipt->receipt().value(u"rechargeToken"_s).asString());
  co_return ok(u"asked "_s + shownTexts());
}

// Presses a dialog's button and waits for what the bills page does next.
kit::Task<QString> press(QString text) {
  QPushButton *button = buttonOnScreen(text);
  if (!button) co_return fail(u"no button "_s + text);
  QTest::mouseClick(button, Qt::LeftButton);
  // "Buy again" ends on a receipt; any other answer back on the bills page's form.
  const bool buys = text == u"Buy again"_s;
  // Outside "Buy again", the form being on screen would not prove that the dialog has closed, so
  // its button must be gone too.
  auto outcome = until([text, buys] {
    if (buys) return onScreen<WalletPaymentReceiptScreen>() != nullptr;
    auto *bills = onScreen<BillsPaymentScreen>();
    return !buttonOnScreen(text) && bills && bills->step() == BillsPaymentScreen::detailsStep;
  });
  const bool outcomeDone = co_await outcome;
  if (!outcomeDone) co_return fail(u"still asked"_s);
  if (auto *receipt = onScreen<WalletPaymentReceiptScreen>())
    co_return ok(u"receipt "_s + receipt->receipt().value(u"rechargeToken"_s).asString());
  co_return ok(u"form"_s);
}

kit::Task<QString> answer(QString line) {
  // QStringList::value gives an empty string past the end, so a command with too few words runs
  // into a failed step, not an index out of range.
  const QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
  const QString verb = words.value(0);
  auto common = commonStep(words);
  // An empty optional means commonStep did not take the verb; anything it does answer wins over
  // the verbs below.
  if (const std::optional<QString> said = co_await common) co_return *said;
  if (verb == u"set-pin"_s) {  // set-pin <pin>: the first PIN, through the PIN gate
    auto setting = setFirstPin(onScreen<AuthenticatedHome>(), words.value(1));
    co_return co_await setting;
  }
  if (verb == u"buy"_s) {
    auto buying = buy(words);
    co_return co_await buying;
  }
  if (verb == u"press"_s) {  // press <button text>
    // Taken from the raw line, not from words, because a button text such as "Buy again" has
    // spaces in it.
    auto pressing = press(line.section(u' ', 1));
    co_return co_await pressing;
  }
  if (verb == u"close"_s) {  // back to the home
    kit::Navigator *nav = homeNavigator();
    if (nav)
      nav->popUntil([](kit::Route *route) {
        QWidget *w = route->widget();
        return !qobject_cast<WalletPaymentReceiptScreen *>(w) && !qobject_cast<BillsPaymentScreen *>(w) &&
               !qobject_cast<BillsHistoryScreen *>(w);
      });
    auto home = until([] { return !onScreen<WalletPaymentReceiptScreen>() && !onScreen<BillsPaymentScreen>() && !onScreen<BillsHistoryScreen>(); });
    const bool homeDone = co_await home;
    if (homeDone) co_return ok(u"home"_s);
    QStringList left;
    if (nav)
      for (kit::Route *r : nav->routes()) left << QString::fromLatin1(r->widget() ? r->widget()->metaObject()->className() : "none");
    co_return fail(u"still on a page: "_s + left.join(u',') + (onScreen<WalletPaymentReceiptScreen>() ? u" receipt"_s : QString()) +
                   (onScreen<BillsPaymentScreen>() ? u" bills"_s : QString()));
  }
  if (verb == u"history"_s) {  // history <n>: the bill payments page once it lists n
    kit::Navigator *nav = homeNavigator();
    if (!nav) co_return fail(u"no home"_s);
    kit::detach(nav->push(std::make_unique<kit::PageRoute>([] { return new BillsHistoryScreen; })), "billsAcceptance.history");
    // The count must match exactly. A missing or non-numeric word becomes 0, and the command then
    // waits for an empty list.
    const int n = words.value(1).toInt();
    auto listed = until([n] { return onScreen<BillsHistoryScreen>() && onScreen<BillsHistoryScreen>()->rowCount() == n; });
    const bool listedDone = co_await listed;
    if (!listedDone) co_return fail(shownTexts());
    QStringList rows;
    // One entry per tile, joined by ";", which the journey test splits again after cutting off the
    // leading "ok ".
    for (QPushButton *tile : onScreen<BillsHistoryScreen>()->findChildren<QPushButton *>(u"billTile"_s))
      rows << tile->accessibleName();
    co_return ok(rows.join(u';'));
  }
  co_return fail(u"unknown command "_s + verb);
}

}  // namespace

// The journey test registers this under the name billsPerson, the name its PeerProcess objects
// start.
int billsMain() { return servePeer(peerPlatform(), answer); }

}  // namespace bills_acceptance
