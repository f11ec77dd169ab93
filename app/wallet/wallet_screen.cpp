/*
 * Builds the personal wallet page and keeps its cards in step with the balance document, the
 * stored account number and the chat payment history. Streams, tasks and button handlers change
 * the screen's fields and then call render(), which hands the combined state to the cards. Tasks
 * can outlive the widget, so those that touch the screen after a wait hold a QPointer and test it
 * first. Pages are opened through Destinations and the Navigator, and some of them return a result
 * that the waiting task acts on.
 */
#include "app/wallet/wallet_screen.h"

#include <QPointer>
#include <QScrollArea>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

#include "app/common/app_cloud.h"
#include "app/wallet/balance_privacy.h"
#include "app/shell/navigation/destinations.h"
#include "app/common/errors/error_handler.h"
#include "app/shell/growth_events.h"
#include "app/wallet/payment_service.h"
#include "app/wallet/wallet_text.h"
#include "app/common/app_loading_states.h"
#include "app/common/page_header.h"
#include "app/wallet/wallet_home_cards.h"
#include "app/wallet/wallet_payment_code.h"
#include "cloud/firestore/firestore.h"
#include "kit/ui/icons.h"
#include "kit/ui/navigator.h"
#include "kit/ui/snack_bars.h"
#include "kit/ui/theme.h"

using namespace Qt::StringLiterals;

namespace {
qint64 koboOfNaira(double naira) { return qint64(std::llround(naira * 100.0)); }
}  // namespace

// The cards are created before the first render(), which dereferences the balance, ledger, summary
// and recent cards without a null test. The loads are detached, so the constructor doesn't wait
// for their results.
WalletScreen::WalletScreen(std::optional<WalletAction> start, QWidget *parent)
    : QWidget(parent), ScreenContextAware(this), payments(std::make_shared<PaymentService>()) {
  setObjectName(u"WalletScreen"_s);
  uid = AppCloud::currentUid();
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  header = new PageHeader(u"Wallet"_s, this);
  auto *reload = new QToolButton;
  reload->setObjectName(u"walletRefresh"_s);
  reload->setToolTip(u"Refresh"_s);
  kit::Icons::showThemed(reload, {u"refresh"_s, &kit::ColorScheme::onSurface});
  connect(reload, &QToolButton::clicked, this, [this] { kit::detach(refresh(), "WalletScreen._refresh"); });
  header->addAction(reload);
  auto *f5 = new QShortcut(QKeySequence::Refresh, this);
  connect(f5, &QShortcut::activated, this, [this] { kit::detach(refresh(), "WalletScreen._refresh"); });
  layout->addWidget(header);

  auto *scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto *body = new QWidget;
  auto *column = new QVBoxLayout(body);
  // Room at the foot for the assistant's bubble, which floats over the page's lower corner.
  column->setContentsMargins(16, 8, 16, 80);
  column->setSpacing(14);

  balance = new WalletBalanceCard;
  // The tap only flips the shared setting. The card is redrawn through the change notification
  // connected further down, so a toggle made elsewhere reaches it the same way.
  balance->onToggle = [] { kit::detach(BalancePrivacy::instance().toggle(), "BalancePrivacy.toggle"); };
  balance->onGetAccount = [this] { kit::detach(getAccount(), "WalletScreen._getAccount"); };
  column->addWidget(balance);

  const bool billsHere = Destinations::has(destination::bills);
  // Stays an empty function when no bills page is registered, so the shortcuts are given nothing
  // to call.
  std::function<void(QString)> openBill;
  if (billsHere) openBill = [this](QString key) { openPage(destination::bills, destination::BillsPage{.categoryKey = key}); };
  column->addWidget(new WalletBillShortcuts(openBill));

  // Gives a tile its tap handler only if the destination is registered, and an empty function
  // otherwise. The receive and scan tiles skip this test because they run their own flows and open
  // no destination by name.
  auto available = [](const QString &name, std::function<void()> tap) {
    return Destinations::has(name) ? tap : std::function<void()>();
  };
  column->addWidget(new WalletActionTiles({
      {u"add_card"_s, u"Add money"_s, u"Top up before seamless Talvik payments"_s,
       available(destination::addMoney, [this] { kit::detach(fundWallet(), "WalletScreen._fundWallet"); })},
      {u"account_balance"_s, u"Withdraw"_s, u"Send funds to a bank account"_s,
       available(destination::withdraw, [this] { kit::detach(requestWithdrawal(), "WalletScreen._requestWithdrawal"); })},
      {u"qr_code_2"_s, u"Receive QR payment"_s, u"Show a wallet payment code"_s,
       [this] { kit::detach(showReceiveQr(this, uid), "WalletScreen._showReceiveQr"); }},
      {u"storefront"_s, u"Pay a business"_s, u"Pay a verified business from your wallet"_s,
       available(destination::payBusiness, [this] { openPage(destination::payBusiness, PayableBusiness{}); })},
      {u"qr_code_scanner"_s, u"Scan to pay"_s, u"Pay another Talvik wallet"_s, [this] { scanAndPay(); }},
      {u"receipt_long"_s, u"Talvik Bills"_s, u"Airtime, data, electricity, cable TV"_s,
       available(destination::bills, [this] { openPage(destination::bills, destination::BillsPage{}); })},
      {u"local_taxi"_s, u"Get a ride"_s, u"Talvik Ride, paid from your wallet"_s,
       available(destination::ride, [this] { openPage(destination::ride); })},
  }));

  ledger = new WalletLedgerCard(uid);
  // render() reads the ledger's records for the summary and its state for the recent card's
  // visibility, so a change in the ledger has to redraw more than the ledger itself.
  connect(ledger, &WalletLedgerCard::stateChanged, this, [this] { render(); });
  column->addWidget(ledger);
  // An empty layout that holds the place between ledger and summary where render() puts the
  // history error box.
  errorSlot = new QVBoxLayout;
  column->addLayout(errorSlot);
  summary = new WalletActivitySummary;
  column->addWidget(summary);
  recent = new WalletRecentActivity;
  column->addWidget(recent);
  column->addStretch(1);
  scroll->setWidget(body);
  layout->addWidget(scroll, 1);

  connect(&BalancePrivacy::instance().hidden, &kit::ChangeNotifier::changed, this, [this] { render(); });
  kit::detach(BalancePrivacy::instance().ensureStarted(), "BalancePrivacy.ensureStarted");
  follow(uid);
  render();
  // Queued, so it runs from the event loop once the constructor has returned, and is dropped if
  // the screen is destroyed before that.
  QMetaObject::invokeMethod(this, [this] { kit::detach(loadStoredAccount(), "WalletScreen._loadStoredAccount"); },
                            Qt::QueuedConnection);
  kit::detach(loadHistory(false), "WalletScreen.history");
  // The quiet server read: if it fails, whatever the read before it produced stays on screen and
  // no error box replaces it.
  kit::detach(loadHistory(true, true), "WalletScreen._revalidateHistory");
  if (!uid.isEmpty()) kit::detach(payments->refreshBankTransferCredits(), "WalletScreen.refreshCredits");
  if (start) {
    // Copied out because the queued lambda runs after the constructor's parameter is gone.
    const WalletAction action = *start;
    // Queued because the page-opening actions look up a navigator from this widget and do nothing
    // without one. By the time the event loop runs, the caller has had a chance to place the
    // screen.
    QMetaObject::invokeMethod(
        this,
        [this, action] {
          switch (action) {
            case WalletAction::receiveQr: kit::detach(showReceiveQr(this, uid), "WalletScreen._showReceiveQr"); break;
            case WalletAction::scanAndPay: scanAndPay(); break;
            case WalletAction::payBusiness:
              if (Destinations::has(destination::payBusiness)) openPage(destination::payBusiness, PayableBusiness{});
              break;
            case WalletAction::addMoney: kit::detach(openAddMoneyNow(), "WalletScreen._openAddMoneyNow"); break;
          }
        },
        Qt::QueuedConnection);
  }
}

WalletScreen::~WalletScreen() = default;

QString WalletScreen::title() const { return header->title(); }

// Cancels the previous subscription before anything else, so an empty owner or an absent Firestore
// also ends the old feed.
void WalletScreen::follow(const QString &owner) {
  balanceStream.cancel();
  if (owner.isEmpty() || !AppCloud::firestore()) return;
  kit::detach(followBalance(owner), "WalletScreen._walletStream");
}

// Shows the device's cached copy first, then subscribes to the live document. The owner is taken
// by value because the coroutine can still be running after the caller's reference has ended.
kit::Task<void> WalletScreen::followBalance(QString owner) {
  QPointer<WalletScreen> self(this);
  cloud::DocumentReference doc = AppCloud::firestore()->collection(u"wallets"_s).doc(owner);
  try {
    auto reading = doc.get(cloud::Source::cache);
    const cloud::DocumentSnapshot snap = co_await reading;
    // The cached copy is used only while nothing has been delivered yet, so it can't overwrite a
    // balance already shown.
    if (self && snap.exists() && !delivered) onBalance(snap);
  } catch (...) {
    // No copy on this device: the live document answers.
  }
  // The screen may have been destroyed during the cache read, and the subscription below is stored
  // in a member.
  if (!self) co_return;
  balanceStream = doc.snapshots(true).listen(
      this, [this](const cloud::DocumentSnapshot &snap) { onBalance(snap); },
      [this](std::exception_ptr) {
        // Read as a snapshot without data: nothing confirmed to show until the next one.
        delivered = true;
        cached = false;
        wallet = kit::Map{};
        render();
      });
}

// Shared by the cached read and the live stream; the snapshot's own metadata decides whether the
// card is told the figure is cached.
void WalletScreen::onBalance(const cloud::DocumentSnapshot &snap) {
  delivered = true;
  cached = snap.metadata().isFromCache;
  wallet = snap.data();
  render();
}

// Gives 0 before the first document as well as for a zero balance; delivered is what tells the two
// apart for the card.
qint64 WalletScreen::balanceKobo() const { return wallet ? wallettext::koboOf(wallet->value(u"balanceKobo"_s)) : 0; }
qint64 WalletScreen::heldKobo() const { return wallet ? wallettext::koboOf(wallet->value(u"heldKobo"_s)) : 0; }

// Subtracts in whole kobo and divides last. A balance of 150000 with 25000 held gives 1250.00;
// with 200000 held, the difference of -50000 is raised to 0.
double WalletScreen::availableNaira() const { return double(std::max<qint64>(0, balanceKobo() - heldKobo())) / 100.0; }

void WalletScreen::expectAddition(double balanceNaira, double addedNaira) {
  const qint64 target = koboOfNaira(balanceNaira) + koboOfNaira(addedNaira);
  // Takes the larger target, so a later, smaller expectation can't lower one still waiting. A
  // balance of 1500 plus 500 gives 200000 kobo, but an earlier target of 250000 would stay.
  expected = std::max(expected.value_or(0), target);
  fundingStartedAt = kit::Clock::now();
  render();
}

// The one path from the fields to the balance card, error box, summary and recent list. It runs
// after each change, so it must stay repeatable and must not depend on what changed.
void WalletScreen::render() {
  const qint64 confirmed = balanceKobo();
  // Once the confirmed balance reaches the target, the expectation and its start time go together.
  // This also keeps the pending amount below above zero while a target is set: target 200000
  // against confirmed 150000 shows 50000 pending.
  if (expected && confirmed >= *expected) {
    expected.reset();
    fundingStartedAt.reset();
  }
  BalanceCardState state;
  state.balanceKobo = confirmed;
  state.heldKobo = heldKobo();
  state.pendingKobo = expected ? *expected - confirmed : 0;
  // Without a signed-in user no balance document is followed, so the card must not wait for one.
  state.loading = !delivered && !uid.isEmpty();
  state.cached = cached;
  state.fundingStartedAt = fundingStartedAt;
  state.masked = BalancePrivacy::instance().hidden.value();
  state.account = account;
  state.accountBusy = accountBusy;
  balance->setState(state);
  GrowthEvents::moneyIn(confirmed);

  if (errorBox) {
    // deleteLater instead of delete, because render() may be reached from the retry handler that
    // this box itself owns. Clearing the pointer keeps the next render from disposing of the same
    // box again.
    errorBox->deleteLater();
    errorBox = nullptr;
  }
  if (historyError) {
    AppErrorFromErrorOptions options;
    options.title = u"Could not load recent activity"_s;
    options.onRetry = [this] { kit::detach(loadHistory(true), "WalletScreen.retryHistory"); };
    errorBox = AppErrorState::fromError(historyError, options);
    errorSlot->addWidget(errorBox);
  }
  // While the error box is up, the chat payments are left out of both cards, though the history
  // field keeps the last list that loaded. Ledger records still count in the summary.
  const QList<PaymentHistoryItem> items = historyError ? QList<PaymentHistoryItem>{} : history;
  summary->setSummary(walletcards::Summary::fromLedger(ledger->records(), items, uid), state.masked);
  // Must come before the visibility test, which asks the card whether it is empty.
  recent->setItems(items, uid);
  // "No wallet activity yet" under ledger rows would contradict them: the empty card goes while they show.
  recent->setVisible(!(recent->isEmptyState() && ledger->state() == u"rows"_s));
}

// Reads the chat payments and redraws. The local ChatService lives in the coroutine frame, so it
// stays valid across the wait.
kit::Task<void> WalletScreen::loadHistory(bool serverOnly, bool quiet) {
  QPointer<WalletScreen> self(this);
  ChatService chats;
  try {
    auto reading = chats.getPaymentHistory(serverOnly);
    QList<PaymentHistoryItem> found = co_await reading;
    if (!self) co_return;
    history = std::move(found);
    // A success clears the earlier error, which is what makes the next render() drop the error
    // box.
    historyError = nullptr;
  } catch (...) {
    // Returns before any field changes, so a quiet failure keeps the previous list and also any
    // error already shown.
    if (!self || quiet) co_return;
    historyError = std::current_exception();
  }
  render();
}

// Reloads only the ledger and the history, since the balance and account number arrive through
// live subscriptions. The returned task waits for the history, not for the ledger.
kit::Task<void> WalletScreen::refresh() {
  ledger->reload();
  auto reading = loadHistory(true);
  co_await reading;
}

// Followed rather than read once: a number issued while the wallet is open (by the add-money page, or
// on another device) replaces the offer to get one.
kit::Task<void> WalletScreen::loadStoredAccount() {
  cloud::Firestore *db = AppCloud::firestore();
  if (uid.isEmpty() || !db) co_return;
  accountStream = db->collection(u"users"_s).doc(uid).snapshots().listen(
      this,
      [this](const cloud::DocumentSnapshot &user) {
        const kit::Value stored = user.data().value(u"flutterwavePsaAccount"_s);
        // A record without the account map, or with a blank number, leaves the current account
        // alone, so a number just fetched by getAccount() isn't wiped by a user document that
        // lacks it.
        if (!stored.isMap()) return;
        const WalletVirtualAccount found = WalletVirtualAccount::fromMap(stored.asMap());
        if (found.accountNumber.isEmpty()) return;
        account = found;
        render();
      },
      [](std::exception_ptr) {
        // The card keeps offering to fetch the number.
      });
}

kit::Task<void> WalletScreen::getAccount() {
  // Repeated taps while a fetch is running do nothing. The flag is set before the first wait and
  // cleared after the try block, on success and failure alike.
  if (accountBusy) co_return;
  QPointer<WalletScreen> self(this);
  accountBusy = true;
  render();
  try {
    // The local copy of the shared pointer keeps the service alive for the call even if the screen
    // is destroyed meanwhile.
    const std::shared_ptr<PaymentService> service = payments;
    auto fetching = service->fetchVirtualAccount();
    const WalletVirtualAccount found = co_await fetching;
    if (self) account = found;
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    if (self) {
      const QString text = ErrorHandler::errorText(error);
      ShowOptions options;
      // The choice rests on the wording of the error text. If that wording changes, the user gets
      // the general message below and no button to solve the problem.
      if (text.contains(u"Verify the email"_s)) {
        options.message = u"Verify your email to get your account number"_s;
        options.actionLabel = u"Verify email"_s;
        // Runs later, when the user taps the message, so it holds a QPointer and tests the screen
        // again.
        options.onAction = [self] {
          if (!self || self->uid.isEmpty()) return;
          kit::Navigator *nav = kit::Navigator::of(self);
          auto page = nav ? Destinations::routeOrRecord(u"WalletScreen.verifyEmail"_s, destination::otpVerify,
                                                        destination::OtpVerifyPage{self->uid, true})
                          : nullptr;
          if (!page) return;
          // A coroutine lambda without captures, taking what it needs as parameters: parameters
          // are copied into the coroutine frame, while captures would stay in the lambda object,
          // which ends with this handler, before the page returns.
          auto verifying = [](QPointer<WalletScreen> wallet, kit::Task<kit::Value> pushed) -> kit::Task<void> {
            const kit::Value verified = co_await pushed;
            // A confirmed email repeats the fetch from the start. Closing the page without
            // verifying changes nothing.
            if (verified.asBool() && wallet) {
              auto again = wallet->getAccount();
              co_await again;
            }
          };
          kit::detach(verifying(self, nav->push(std::move(page))), "WalletScreen.verifyEmail");
        };
      } else if (text.contains(u"Add a real email"_s)) {
        options.message = u"Add your email to get your account number"_s;
        if (Destinations::has(destination::editProfile)) {
          options.actionLabel = u"Add email"_s;
          options.onAction = [self] {
            if (self) self->openPage(destination::editProfile);
          };
        }
      } else {
        options.message = u"Could not get your account number. Please try again."_s;
      }
      ErrorHandler::show(self, error, options);
    }
  }
  // The catch block handles the error even when the screen is gone, so the pointer needs testing
  // here before the busy flag is cleared.
  if (!self) co_return;
  accountBusy = false;
  render();
}

// For pages whose result isn't needed. With no navigator or no route, the call has no visible
// effect.
void WalletScreen::openPage(const QString &name, std::any arguments) {
  kit::Navigator *nav = kit::Navigator::of(this);
  auto page = nav ? Destinations::routeOrRecord(u"WalletScreen.open"_s, name, std::move(arguments)) : nullptr;
  if (page) kit::detach(nav->push(std::move(page)), "WalletScreen.open");
}

namespace {
// The add-money page takes the shown balance where it accepts one.
std::unique_ptr<kit::PageRoute> addMoneyRoute(std::optional<double> balanceNaira) {
  // Tries the form that carries the balance first; a page registered without arguments makes that
  // lookup throw, and the plain route is used instead.
  try {
    return Destinations::route(destination::addMoney, destination::AddMoneyPage{balanceNaira});
  } catch (const UnknownDestination &) {
    return Destinations::route(destination::addMoney);
  }
}
}  // namespace

kit::Task<void> WalletScreen::fundWallet() {
  QPointer<WalletScreen> self(this);
  kit::Navigator *nav = kit::Navigator::of(this);
  if (!nav) co_return;
  // Read before the page opens, because the target is this balance plus the amount added. With
  // 1500 shown and 500 added the target is 2000; read after the credit had landed, it would be
  // 2500 and count the money twice.
  const double shown = double(balanceKobo()) / 100.0;
  auto route = addMoneyRoute(shown);
  auto pushing = nav->push(std::move(route));
  const kit::Value added = co_await pushing;
  // The page returns the added amount in naira. Closing it without a number, or with zero or less,
  // ends here; writing the test as !(x > 0) also turns away NaN.
  if (!self || !added.isNumber() || !(added.asDouble() > 0)) co_return;
  expectAddition(shown, added.asDouble());
  auto refreshing = refresh();
  co_await refreshing;
}

// The add-money path for a screen opened with that action. The balance may not have arrived yet,
// so none is passed and no target is set; only the start time is recorded.
kit::Task<void> WalletScreen::openAddMoneyNow() {
  QPointer<WalletScreen> self(this);
  kit::Navigator *nav = kit::Navigator::of(this);
  if (!nav) co_return;
  auto route = addMoneyRoute(std::nullopt);
  auto pushing = nav->push(std::move(route));
  const kit::Value added = co_await pushing;
  if (!self || !added.isNumber() || !(added.asDouble() > 0)) co_return;
  fundingStartedAt = kit::Clock::now();
  auto refreshing = refresh();
  co_await refreshing;
}

kit::Task<void> WalletScreen::requestWithdrawal() {
  QPointer<WalletScreen> self(this);
  kit::Navigator *nav = kit::Navigator::of(this);
  // The page receives the balance less what is held, so money already reserved isn't offered for
  // withdrawal.
  auto route = nav ? Destinations::routeOrRecord(u"WalletScreen._requestWithdrawal"_s, destination::withdraw,
                                                 destination::WithdrawPage{availableNaira(), {}, {}})
                   : nullptr;
  if (!route) co_return;
  auto pushing = nav->push(std::move(route));
  const kit::Value submitted = co_await pushing;
  // Only a true result means a request was submitted; backing out of the page shows no message.
  if (!self || !submitted.asBool()) co_return;
  if (kit::SnackBars *bars = kit::SnackBars::of(self)) {
    kit::SnackBarData snack;
    snack.text = u"Withdrawal submitted for processing."_s;
    snack.duration = std::chrono::seconds(4);
    bars->show(snack);
  }
}

// No camera here: the payer pastes the code that the payee's wallet copies from its QR.
void WalletScreen::scanAndPay() { kit::detach(payFromWalletCode(this, payments), "WalletScreen._scanAndPay"); }

namespace {
// Registration happens as a side effect of initialising these constants when the program loads, so
// no code has to call it. Nothing reads the values, hence maybe_unused.
[[maybe_unused]] const bool walletScreenDestination = Destinations::add(destination::wallet, [] { return new WalletScreen; });
// A second destination for the same screen, whose typed argument becomes the action run after
// opening.
[[maybe_unused]] const bool walletActionDestination = Destinations::add<WalletAction>(
    destination::walletAction, [](const WalletAction &action) { return new WalletScreen(action); });
}  // namespace
