/*
 * Runs one person's app as a child process that takes its orders as text: a line such as "add-card
 * 5000" comes in, is carried out on the app's own widgets, and an "ok ..." or "fail ..." goes
 * back. walletMain swaps in a fake URL launcher and hands answer to servePeer; answer lets the
 * shared steps try the line first, then runs the branch for its verb. A branch typically clicks or
 * fills in a widget and waits with until for the screen to show the result. What one command
 * leaves for the next is the open page plus the WalletPerson, so order matters: "wallet" comes
 * before the commands that tap a tile, and "credited" follows "add-card" or "add-bank".
 */
#include "wallet_peer.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <memory>
#include <optional>

#include "app/main.h"
#include "app/wallet/funding/add_money_bank_transfer.h"
#include "app/wallet/funding/add_money_screen.h"
#include "app/shell/gates/authenticated_home.h"
#include "app/shell/navigation/talvik_destinations.h"
#include "app/wallet/wallet_payment_receipt_screen.h"
#include "app/wallet/wallet_screen.h"
#include "app/wallet/withdraw/withdraw_screen.h"
#include "app/wallet/withdraw/withdraw_screen_panels.h"
#include "app/common/app_cloud.h"
#include "app/wallet/payment_service.h"
#include "app/wallet/pin/require_payment_pin.h"
#include "support/payment_pin_answer.h"
#include "app/common/busy_button.h"
#include "app/wallet/wallet_home_cards.h"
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
using talvik::test::PeerCommands;
using namespace talvik::test::acceptance;

namespace wallet_acceptance {

namespace {

// What the commands share besides the screen itself. walletMain fills urls and passes the address
// of window to servePeer before any line is answered.
struct WalletPerson {
  QWidget *window = nullptr;
  // The same object as the platform's urlLauncher, so pages the app launches show up in its opened
  // list, and changing succeed here changes how the app's next launch ends.
  std::shared_ptr<kit::fakes::FakeUrlLauncher> urls;
};

// One instance per process, made on the first call. walletMain makes that call and sets urls,
// which "add-card" and "no-browser" dereference without a check.
WalletPerson &person() {
  static WalletPerson p;
  return p;
}

// Looked up afresh on every call instead of being kept, because pages come and go between
// commands. Null when the wallet is not on screen, so callers check it or have just waited for it.
WalletScreen *walletScreen() { return onScreen<WalletScreen>(); }

// The wallet's action tile that carries `title`.
QPushButton *walletTile(const QString &title) {
  WalletScreen *wallet = walletScreen();
  if (!wallet) return nullptr;
  // The action tiles share one object name, so the label inside tells them apart. The title has to
  // match exactly.
  for (auto *tile : wallet->findChildren<QPushButton *>(u"walletAction"_s))
    for (auto *label : tile->findChildren<QLabel *>())
      if (label->text() == title) return tile;
  return nullptr;
}

kit::Task<QString> openWallet() {
  AuthenticatedHome *home = onScreen<AuthenticatedHome>();
  if (!home) co_return fail(u"no home"_s);
  // The navigation runs detached: success is judged by what the screen shows, not by the end of
  // this task.
  kit::detach(openDestination(home, u"/wallet"_s), "walletAcceptance.openWallet");
  // This wait comes before the eye is pressed, so it relies on a hidden balance carrying the ₦
  // sign too.
  auto shown = until([] { return walletScreen() && walletScreen()->balanceCard()->balanceText().contains(u"₦"_s); });
  const bool shownDone = co_await shown;
  if (!shownDone) co_return fail(u"the wallet did not show"_s);
  // A first run hides the amounts: the eye shows them.
  auto *toggle = walletScreen()->balanceCard()->findChild<QPushButton *>(u"balanceToggle"_s);
  // Pressed only while the button offers to show the balance. A second "wallet" command would
  // otherwise hide the amounts again.
  if (toggle && toggle->accessibleName() == u"Show balance"_s) QTest::mouseClick(toggle, Qt::LeftButton);
  auto unmasked = until([] { return !walletScreen()->balanceCard()->balanceText().contains(u"•"_s); });
  const bool unmaskedDone = co_await unmasked;
  if (!unmaskedDone) co_return fail(u"the balance stays hidden"_s);
  co_return ok(walletScreen()->balanceCard()->balanceText());
}

// The title is taken by value because callers store the task first and await it in a later
// statement; a reference to their temporary string would be dangling by then. An "ok" says the
// click was sent, not that the page opened, so callers wait for the page themselves.
kit::Task<QString> tapTile(QString title) {
  QPushButton *tile = walletTile(title);
  if (!tile) co_return fail(u"no tile "_s + title);
  QTest::mouseClick(tile, Qt::LeftButton);
  co_return ok(title);
}

// Done on the add-money success: back on the wallet.
kit::Task<QString> finishAdding(AddMoneyScreen *screen) {
  QPushButton *done = talvik::test::buttonWithText(screen, u"Done"_s);
  if (!done) co_return fail(u"no Done"_s);
  QTest::mouseClick(done, Qt::LeftButton);
  // The add-money page has to be gone and the wallet showing before the next command may tap a
  // tile. The screen pointer is not used after the click, as its page is closing.
  auto back = until([] { return !onScreen<AddMoneyScreen>() && walletScreen(); });
  const bool backDone = co_await back;
  if (!backDone) co_return fail(u"still adding money"_s);
  co_return ok(u"wallet"_s);
}

// Splits the line at spaces and tries the verbs in turn. "send u1 1500 2580" gives words 0 to 3,
// with the PIN in words.value(3); a missing word reads as an empty string instead of failing.
kit::Task<QString> answer(QString line) {
  const QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
  const QString verb = words.value(0);
  WalletPerson &p = person();

  auto common = commonStep(words);
  // An empty result means the shared steps do not know the verb and the branches below get their
  // turn. A verb they do answer does not reach those branches.
  if (const std::optional<QString> said = co_await common) co_return *said;
  if (verb == u"wallet"_s) {  // the wallet page, from the home
    auto opening = openWallet();
    co_return co_await opening;
  }
  if (verb == u"balance"_s) {  // balance <text>: what the balance card comes to show
    // One word is enough, since an amount such as ₦5,000.00 holds no space. On a timeout the
    // answer carries the text really shown, which tells a wrong amount from a missing wallet.
    const QString expected = words.value(1);
    auto showing = until([expected] { return walletScreen() && walletScreen()->balanceCard()->balanceText() == expected; });
    const bool showingDone = co_await showing;
    if (!showingDone) co_return fail(walletScreen() ? walletScreen()->balanceCard()->balanceText() : u"no wallet"_s);
    co_return ok(expected);
  }
  if (verb == u"held"_s) {  // held <text>|none: what the balance card comes to say is held
    // The held text may have several words, so the rest of the line is joined again with single
    // spaces. An empty text on the card counts as "none", so "held none" waits for a hold to go
    // away.
    const QString expected = words.mid(1).join(u' ');
    const auto heldNow = [] {
      if (!walletScreen()) return u"no wallet"_s;
      const QString t = walletScreen()->balanceCard()->heldText();
      return t.isEmpty() ? u"none"_s : t;
    };
    auto showing = until([heldNow, expected] { return heldNow() == expected; });
    const bool showingDone = co_await showing;
    if (!showingDone) co_return fail(heldNow());
    co_return ok(expected);
  }
  if (verb == u"set-pin"_s) {  // set-pin <pin>: the first PIN, through the PIN gate
    // The gate needs a widget to open over: the wallet if it is showing, otherwise the app's
    // window.
    auto setting = setFirstPin(walletScreen() ? static_cast<QWidget *>(walletScreen()) : p.window, words.value(1));
    co_return co_await setting;
  }
  if (verb == u"add-card"_s) {  // add-card <naira>: the card way; answers the checkout page's address
    auto tapping = tapTile(u"Add money"_s);
    const QString tapped = co_await tapping;
    if (!tapped.startsWith(u"ok"_s)) co_return tapped;
    auto opened = until([] { return onScreen<AddMoneyScreen>() != nullptr; });
    const bool openedDone = co_await opened;
    if (!openedDone) co_return fail(u"no add-money page"_s);
    AddMoneyScreen *screen = onScreen<AddMoneyScreen>();
    screen->selectCard(true);
    screen->findChild<QLineEdit *>(u"amountField"_s)->setText(words.value(1));
    auto ready = until([screen] { return screen->canSubmit(); });
    const bool readyDone = co_await ready;
    if (!readyDone) co_return fail(u"the amount is not accepted"_s);
    // Counted before the clicks so that an earlier checkout cannot satisfy the wait below. On a
    // second "add-card", one address is already there, before is 1, and the wait ends at the
    // second.
    const qsizetype before = p.urls->opened.size();
    QTest::mouseClick(screen->findChild<QPushButton *>(u"continueButton"_s), Qt::LeftButton);
    QPushButton *pay = nullptr;
    // The charge sheet may be a window of its own, so all visible top-level widgets are searched.
    // Capturing pay by reference is sound because the local lives in the coroutine's frame while
    // the wait is suspended.
    auto priced = until([&pay] {
      for (QWidget *top : QApplication::topLevelWidgets())
        if (top->isVisible())
          for (auto *b : top->findChildren<QPushButton *>())
            if (b->isVisible() && b->text().startsWith(u"Pay ₦"_s)) pay = b;
      return pay != nullptr;
    });
    const bool pricedDone = co_await priced;
    if (!pricedDone) co_return fail(u"no charge sheet"_s);
    // Read before the click, which may take the sheet and its button away. For 5000 the text is
    // "Pay ₦5,075.00", the amount plus the fee.
    const QString charge = pay->text();
    QTest::mouseClick(pay, Qt::LeftButton);
    auto launched = until([&p, before] { return p.urls->opened.size() > before; });
    const bool launchedDone = co_await launched;
    if (!launchedDone) co_return fail(u"the checkout page did not open"_s);
    // The launcher lists an address even when it is set to fail, so the wait above ends either way
    // and succeed decides which answer follows. The test cuts the address out of "ok Pay ₦5,075.00
    // http..." as the fourth space-separated part, so the charge text must keep its one space.
    if (p.urls->succeed) co_return ok(charge + u" "_s + p.urls->opened.last().toString());
    // No browser took the page: the waiting view shows its address instead.
    auto shown = until([screen] { return screen->view() == u"waiting"_s && !screen->checkoutAddress().isEmpty(); });
    const bool shownDone = co_await shown;
    if (!shownDone) co_return fail(u"no address shown; view "_s + screen->view());
    // The address held by the screen is not enough: the label has to be visible and contain it, so
    // that a person could really read it.
    auto *link = screen->findChild<QLabel *>(u"checkoutLink"_s);
    if (!link || !link->isVisible() || !link->text().contains(screen->checkoutAddress()))
      co_return fail(u"the address is not on screen"_s);
    co_return ok(charge + u" "_s + screen->checkoutAddress());
  }
  if (verb == u"not-added"_s) {  // the add-money page leaves its wait for the form and says why
    // The form alone would not prove a failure, as the page can show it without one; a message
    // must be up as well. The page is looked up on every check, since it may be missing.
    auto ended = until([] {
      AddMoneyScreen *screen = onScreen<AddMoneyScreen>();
      return screen && screen->view() == u"form"_s && !snacks().isEmpty();
    });
    const bool endedDone = co_await ended;
    AddMoneyScreen *screen = onScreen<AddMoneyScreen>();
    if (!endedDone) co_return fail(u"shows "_s + (screen ? screen->view() : u"no page"_s));
    co_return ok(snacks());
  }
  if (verb == u"no-browser"_s) {  // the URL launcher opens nothing from now on
    // Nothing here turns it back on, so it holds for the rest of the process.
    p.urls->succeed = false;
    co_return ok(u"no browser"_s);
  }
  if (verb == u"add-bank"_s) {  // the bank-transfer way: the account shown and watched
    auto tapping = tapTile(u"Add money"_s);
    const QString tapped = co_await tapping;
    if (!tapped.startsWith(u"ok"_s)) co_return tapped;
    const QString uid = AppCloud::currentUid();
    // A visible, loaded account is not enough. The panel must also have stored its baseline for
    // this user in the preferences, because the test sends the bank transfer as soon as "watching"
    // comes back.
    auto loaded = until([uid] {
      AddMoneyScreen *screen = onScreen<AddMoneyScreen>();
      auto *panel = screen ? screen->findChild<BankTransferPanel *>() : nullptr;
      return panel && panel->isVisible() && panel->accountState() == u"loaded"_s &&
             kit::Preferences::instance().get(BankTransferPanel::baselineKey(uid)).isString();
    });
    const bool loadedDone = co_await loaded;
    if (!loadedDone) co_return fail(u"the account did not show"_s);
    co_return ok(u"watching"_s);
  }
  if (verb == u"credited"_s) {  // the add-money page's success, then Done
    auto credited = until([] {
      AddMoneyScreen *screen = onScreen<AddMoneyScreen>();
      return screen && screen->view() == u"success"_s;
    });
    const bool creditedDone = co_await credited;
    if (!creditedDone) co_return fail(onScreen<AddMoneyScreen>() ? onScreen<AddMoneyScreen>()->view() : u"no page"_s);
    AddMoneyScreen *screen = onScreen<AddMoneyScreen>();
    QStringList texts;
    // The texts are collected before Done is pressed, because that closes the page they are on.
    // They are joined as "Wallet credited|₦5,000.00 has been added ...".
    for (auto *label : screen->findChildren<QLabel *>())
      if (label->isVisible() && (label->text() == u"Wallet credited"_s || label->objectName() == u"successText"_s))
        texts << label->text();
    auto finishing = finishAdding(screen);
    const QString finished = co_await finishing;
    if (!finished.startsWith(u"ok"_s)) co_return finished;
    co_return ok(texts.join(u'|'));
  }
  if (verb == u"withdraw"_s) {  // withdraw <naira> <pin>: to a bank account; answers the receipt's state
    auto tapping = tapTile(u"Withdraw"_s);
    const QString tapped = co_await tapping;
    if (!tapped.startsWith(u"ok"_s)) co_return tapped;
    auto opened = until([] { return onScreen<WithdrawScreen>() && onScreen<WithdrawScreen>()->bankFieldText() == u"Select your bank"_s; });
    const bool openedDone = co_await opened;
    if (!openedDone) co_return fail(u"no withdraw page"_s);
    WithdrawScreen *screen = onScreen<WithdrawScreen>();
    QTest::mouseClick(screen->findChild<QPushButton *>(u"bankField"_s), Qt::LeftButton);
    auto picker = until([] { return onScreen<BankPickerSheet>() != nullptr; });
    const bool pickerDone = co_await picker;
    if (!pickerDone) co_return fail(u"no bank list"_s);
    auto *list = onScreen<BankPickerSheet>()->findChild<QListWidget *>(u"bankList"_s);
    const auto items = list->findItems(u"Guaranty Trust Bank"_s, Qt::MatchExactly);
    if (items.size() != 1) co_return fail(u"no such bank"_s);
    // The signal is emitted directly, so the row need not be scrolled into view as a real mouse
    // click would require. Exactly one row must carry the name; none or two fail above.
    emit list->itemClicked(items.first());
    screen->findChild<QLineEdit *>(u"accountField"_s)->setText(u"0123456789"_s);
    // The name arrives some time after the bank and account number are set, so it is awaited
    // before the amount goes in.
    auto named = until([screen] { return screen->accountName().has_value(); });
    const bool namedDone = co_await named;
    if (!namedDone) co_return fail(u"the account was not named"_s);
    screen->findChild<QLineEdit *>(u"amountField"_s)->setText(words.value(1));
    auto ready = until([screen] { return screen->canSubmit(); });
    const bool readyDone = co_await ready;
    if (!readyDone) co_return fail(u"cannot submit: "_s + screen->amountError());
    QTest::mouseClick(screen->findChild<BusyButton *>(u"withdrawButton"_s), Qt::LeftButton);
    auto answering = answerPin(words.value(2));
    const QString answered = co_await answering;
    if (!answered.startsWith(u"ok"_s)) co_return answered;
    auto receipt = until([] { return onScreen<WalletPaymentReceiptScreen>() != nullptr; });
    const bool receiptDone = co_await receipt;
    // Lists every visible label text, so that the failure says what was on screen in place of the
    // receipt, such as an error message.
    if (!receiptDone) {
      QStringList seen;
      for (QWidget *top : QApplication::topLevelWidgets())
        if (top->isVisible())
          for (auto *label : top->findChildren<QLabel *>())
            if (label->isVisible() && !label->text().isEmpty()) seen << label->text();
      co_return fail(u"no receipt; shown: "_s + seen.join(u'|'));
    }
    co_return ok(u"receipt "_s + onScreen<WalletPaymentReceiptScreen>()->receiptTexts().statusWord());
  }
  if (verb == u"receipt"_s) {  // receipt: once it settles
    // Any state other than processing ends the wait, so "ok" does not mean paid: the status word
    // in the answer tells how it ended.
    auto settled = until([] {
      auto *r = onScreen<WalletPaymentReceiptScreen>();
      return r && r->state() != ReceiptState::processing;
    });
    const bool settledDone = co_await settled;
    if (!settledDone) co_return fail(u"still in progress"_s);
    co_return ok(u"receipt "_s + onScreen<WalletPaymentReceiptScreen>()->receiptTexts().statusWord());
  }
  if (verb == u"back"_s) {  // back to the wallet
    // This condition also acts: a check that does not find the wallet clear pops one page, the
    // receipt before the withdraw page, and returns false so that a later check looks again. With
    // no navigator nothing is popped and the wait runs out.
    auto popped = until([] {
      if (walletScreen() && !onScreen<WalletPaymentReceiptScreen>() && !onScreen<WithdrawScreen>()) return true;
      QWidget *top = onScreen<WalletPaymentReceiptScreen>();
      if (!top) top = onScreen<WithdrawScreen>();
      if (kit::Navigator *nav = top ? kit::Navigator::of(top) : nullptr) nav->pop();
      return false;
    });
    const bool poppedDone = co_await popped;
    if (!poppedDone) co_return fail(u"not back on the wallet"_s);
    co_return ok(u"wallet"_s);
  }
  if (verb == u"send"_s) {  // send <uid> <naira> <pin>: past the PIN gate; answers the reference and the key
    const QString to = words.value(1);
    const double naira = words.value(2).toDouble();
    // Empty while the gate is undecided, then true or false. It is shared because the detached
    // task may outlive this command, which returns early if the PIN cannot be entered.
    auto result = std::make_shared<std::optional<bool>>();
    // The gate waits for a PIN that answerPin enters further down, so awaiting it here would block
    // for good. Its inputs are parameters, not captures: parameters are copied into the
    // coroutine's frame, while captures would die with this temporary lambda at the first
    // suspension.
    kit::detach([](QWidget *context, std::shared_ptr<std::optional<bool>> out) -> kit::Task<void> {
      auto gate = requirePaymentPin(context);
      *out = co_await gate;
    }(walletScreen(), result), "walletAcceptance.sendPin");
    auto answering = answerPin(words.value(3));
    const QString answered = co_await answering;
    if (!answered.startsWith(u"ok"_s)) co_return answered;
    auto passed = until([result] { return result->has_value(); });
    const bool passedDone = co_await passed;
    if (!passedDone || !**result) co_return fail(u"the PIN gate refused"_s);
    // The key this payment's request carries (made now, reused by the request), for a retry to repeat.
    const QString key = PaymentService::idempotencyKeyFor(
        QStringList{u"transfer"_s, QString(), to, PaymentService::amountText(naira), QString(), QString(), QString(),
                    QString()}
            .join(u'|'));
    PaymentService payments;
    try {
      auto sending = payments.transferWalletFunds(to, naira);
      const kit::Map reply = co_await sending;
      // The reference and the key are the third and fourth words of the answer, where the test
      // picks them up to repeat the transfer under the same key.
      co_return ok(u"sent "_s + reply.value(u"reference"_s).asString() + u" "_s + key);
    } catch (const std::exception &e) {
      // A refused transfer arrives as an exception; it is turned into an answer so that the test
      // reads the reason.
      co_return fail(QString::fromUtf8(e.what()));
    } catch (...) {
      co_return fail(u"the transfer failed"_s);
    }
  }
  if (verb == u"history"_s) {  // history <n>: the wallet's newest entries once it lists n
    const int n = words.value(1).toInt();
    // Waits for exactly n rows, not at least n. A word that is no number reads as 0 and so waits
    // for an empty list.
    auto listed = until([n] { return walletScreen() && walletScreen()->ledgerCard()->rowTexts().size() == n; });
    const bool listedDone = co_await listed;
    if (!listedDone)
      co_return fail(walletScreen() ? walletScreen()->ledgerCard()->rowTexts().join(u';') : u"no wallet"_s);
    co_return ok(walletScreen()->ledgerCard()->rowTexts().join(u';'));
  }
  co_return fail(u"unknown command "_s + verb);
}

}  // namespace

// The launcher has to be in both the person and the platform before servePeer starts, since the
// app is served with that platform and the commands read the launcher through the person.
int walletMain() {
  WalletPerson &p = person();
  kit::Platform platform = peerPlatform();
  p.urls = std::make_shared<kit::fakes::FakeUrlLauncher>();
  platform.urlLauncher = p.urls;
  return servePeer(platform, answer, &p.window);
}

}  // namespace wallet_acceptance
