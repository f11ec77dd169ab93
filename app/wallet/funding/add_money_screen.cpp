/*
 * Runs the add-money screen: a form with two ways to pay, a waiting page and a success page. A few
 * members (waiting, submitting, success and the reference waited for) hold the state, and render
 * turns them into what is seen, so a change to them is followed by render. Bank transfers are
 * reported by the panel's callback. A card payment goes through submit: verification, quote,
 * confirmation, start of the payment, checkout page, then the wait. During the wait a ledger
 * listener alone can declare success, while a timer asks the payment service whether the checkout
 * has ended badly.
 */
#include "app/wallet/funding/add_money_screen.h"

#include <QButtonGroup>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QUrl>
#include <QVBoxLayout>

#include "app/wallet/funding/add_money_bank_transfer.h"
#include "app/wallet/funding/bank_transfer_funding_screen.h"
#include "app/common/app_cloud.h"
#include "app/shell/navigation/destinations.h"
#include "app/common/errors/error_handler.h"
#include "app/wallet/payment_service.h"
#include "app/wallet/funding/funding_credits.h"
#include "app/wallet/naira_amounts.h"
#include "app/wallet/require_verified_account.h"
#include "app/common/busy_button.h"
#include "app/common/page_header.h"
#include "cloud/auth/auth.h"
#include "kit/clock.h"
#include "kit/completer.h"
#include "kit/errors.h"
#include "kit/platform.h"
#include "kit/ui/controls.h"
#include "kit/ui/dialogs.h"
#include "kit/ui/icons.h"
#include "kit/ui/navigator.h"
#include "kit/ui/progress_ring.h"
#include "kit/ui/theme.h"

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace {

// In naira, like the typed text, while the ledger and the quote use kobo. Through canSubmit it
// also holds for the form's own bank transfer button.
constexpr double cardMinimum = 100;
// At one tick every 4 seconds this is 600 seconds of asking. Tick 151 only stops the timer; the
// ledger listener goes on, so a later credit is still shown.
constexpr int verifyTickLimit = 150;

bool launchCheckout(const QString &address) {
  const QUrl url(address);
  auto launcher = AppCloud::platform().urlLauncher;
  // False covers an invalid address, a platform with no launcher and a launcher that refuses.
  return url.isValid() && launcher && launcher->openUrl(url);
}

QWidget *chargeLine(const QString &label, qint64 kobo, bool strong) {
  auto *row = new QWidget;
  // The property carries the label and the formatted amount joined by a bar, so the row's content
  // can be read without searching its labels.
  row->setProperty("rowText", label + u'|' + naira::koboText(kobo));
  auto *h = new QHBoxLayout(row);
  h->setContentsMargins(0, 2, 0, 2);
  const QString style = strong ? u"font-size: 16pt; font-weight: 800;"_s : QString();
  auto *l = new QLabel(label);
  l->setStyleSheet(style);
  auto *v = new QLabel(naira::koboText(kobo));
  v->setStyleSheet(style);
  h->addWidget(l, 1);
  h->addWidget(v);
  return row;
}

QString textOfReply(const kit::Map &map, const char *key) {
  const kit::Value v = map.value(QString::fromLatin1(key));
  if (v.isNull()) return {};
  // A missing field gives an empty string, which the caller reports by its own name; a field of
  // the wrong type stops here.
  if (!v.isString()) throw kit::UserError(u"The payment service sent an unreadable reply."_s);
  return v.toString();
}

}  // namespace

PaystackCheckoutResult openPaystackCheckout(const QString &checkoutUrl, const QString &reference) {
  // Failure is an exception and not a status. submit catches it and shows the address instead, so
  // the payment can still be made.
  if (!launchCheckout(checkoutUrl)) throw kit::UserError(u"Could not open Paystack checkout."_s);
  return {PaystackCheckoutStatus::pending, reference, u"Paystack checkout opened."_s};
}

// The arguments run the other way round from openPaystackCheckout: reference first, then address.
// Both are strings, so the compiler accepts a swapped call.
PaystackCheckoutResult openHostedCheckout(const QString &reference, const QString &checkoutUrl) {
  if (!launchCheckout(checkoutUrl)) throw kit::UserError(u"Could not open the payment checkout."_s);
  // The status is pending because an opened page says nothing about payment; the credit is learned
  // from the ledger.
  return {PaystackCheckoutStatus::pending, reference, u"Checkout opened."_s};
}

void closeActiveCheckoutWebView() {}

AddMoneyScreen::AddMoneyScreen(std::optional<double> balance, QWidget *parent)
    : QWidget(parent), balance(balance), payments(std::make_shared<PaymentService>()) {
  setObjectName(u"AddMoneyScreen"_s);
  header = new PageHeader(u"Add money"_s, this);
  auto *outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(header);
  // Pages are added in the order form, waiting, success, and render selects them as 0, 1 and 2.
  views = new QStackedLayout;
  outer->addLayout(views, 1);

  // Form: balance, the two ways, then the chosen way.
  auto *scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto *form = new QWidget;
  auto *column = new QVBoxLayout(form);
  column->setContentsMargins(16, 16, 16, 16);
  column->addWidget(new AddMoneyBalanceHeader(balance));
  auto *ways = new QHBoxLayout;
  bankWay = new QPushButton(u"Bank transfer"_s);
  cardWay = new QPushButton(u"Card"_s);
  kit::Icons::showThemed(bankWay, {u"account_balance"_s, &kit::ColorScheme::primary, 18});
  kit::Icons::showThemed(cardWay, {u"credit_card"_s, &kit::ColorScheme::primary, 18});
  // A button group is exclusive by default, so checking one way unchecks the other. selectCard
  // relies on this and sets only one button.
  auto *group = new QButtonGroup(this);
  for (QPushButton *b : {bankWay, cardWay}) {
    b->setCheckable(true);
    kit::setButtonVariant(b, kit::ButtonVariant::Outlined);
    group->addButton(b);
    ways->addWidget(b, 1);
  }
  bankWay->setChecked(true);
  connect(cardWay, &QPushButton::clicked, this, [this] { selectCard(true); });
  connect(bankWay, &QPushButton::clicked, this, [this] { selectCard(false); });
  column->addLayout(ways);
  wayHolder = new QVBoxLayout;
  column->addLayout(wayHolder);

  cardForm = new QWidget;
  auto *card = new QVBoxLayout(cardForm);
  card->setContentsMargins(0, 8, 0, 0);
  auto *amountLabel = new QLabel(u"Amount"_s);
  amountLabel->setStyleSheet(u"font-weight: bold;"_s);
  card->addWidget(amountLabel);
  auto *amountRow = new QHBoxLayout;
  amountRow->addWidget(new QLabel(u"NGN "_s));
  amountField = new QLineEdit;
  amountField->setObjectName(u"amountField"_s);
  amountField->setPlaceholderText(u"0.00"_s);
  amountField->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
  amountRow->addWidget(amountField, 1);
  card->addLayout(amountRow);
  auto *helper = new QLabel(u"Minimum NGN 100"_s);
  kit::setThemedColor(helper, &kit::ColorScheme::onSurfaceVariant, u"font-size: 12px;"_s);
  card->addWidget(helper);
  auto *chips = new QHBoxLayout;
  for (int value : {1000, 5000, 10000, 20000}) {
    auto *chip = new kit::Chip(naira::moneyText(value));
    chip->setObjectName(u"quickAmount"_s);
    // render reads this property back to decide which chip is highlighted.
    chip->setProperty("amount", value);
    // setText sends no change signal when the text is already the same, so render is called here
    // as well to put the chip's selection right.
    connect(chip, &QAbstractButton::clicked, this, [this, value] { amountField->setText(QString::number(value)); render(); });
    quickChips << chip;
    chips->addWidget(chip);
  }
  chips->addStretch(1);
  card->addLayout(chips);
  auto *note = new QLabel(u"You'll complete payment on a secure checkout."_s);
  note->setObjectName(u"secureNote"_s);
  card->addWidget(note);
  continueButton = new BusyButton(u"Continue to payment"_s);
  continueButton->setObjectName(u"continueButton"_s);
  kit::setButtonVariant(continueButton, kit::ButtonVariant::Filled);
  connect(continueButton, &QPushButton::clicked, this, [this] { kit::detach(submit(), "AddMoneyScreen._submit"); });
  card->addWidget(continueButton);
  transferButton = new QPushButton(u"Pay by bank transfer"_s);
  kit::Icons::showThemed(transferButton, {u"account_balance"_s, &kit::ColorScheme::primary, 18});
  transferButton->setObjectName(u"transferButton"_s);
  kit::setButtonVariant(transferButton, kit::ButtonVariant::Outlined);
  connect(transferButton, &QPushButton::clicked, this,
          [this] { kit::detach(payByBankTransfer(), "AddMoneyScreen.payByBankTransfer"); });
  card->addWidget(transferButton);
  cardForm->hide();
  wayHolder->addWidget(cardForm);
  column->addStretch(1);
  scroll->setWidget(form);
  views->addWidget(scroll);
  connect(amountField, &QLineEdit::textChanged, this, [this] { render(); });

  // Waiting for the card payment.
  auto *wait = new QWidget;
  auto *waitColumn = new QVBoxLayout(wait);
  waitColumn->addStretch(1);
  waitColumn->addWidget(new kit::ProgressRing, 0, Qt::AlignHCenter);
  auto *waitTitle = new QLabel(u"Waiting for your payment"_s);
  waitTitle->setAlignment(Qt::AlignCenter);
  waitTitle->setStyleSheet(u"font-weight: bold; font-size: 16pt;"_s);
  waitColumn->addWidget(waitTitle);
  auto *waitText = new QLabel(
      u"Complete the payment in the checkout page. Talvik will show your receipt here automatically once it clears "
      "- no need to come back and check."_s);
  waitText->setWordWrap(true);
  waitText->setAlignment(Qt::AlignCenter);
  waitColumn->addWidget(waitText);
  waitingClearing = new QLabel;
  waitingClearing->setObjectName(u"waitingClearing"_s);
  waitingClearing->setAlignment(Qt::AlignCenter);
  waitingClearing->hide();
  waitColumn->addWidget(waitingClearing);
  // Where no browser takes the page, its address is the way to it.
  checkoutBox = new QWidget;
  checkoutBox->setObjectName(u"checkoutBox"_s);
  auto *linkColumn = new QVBoxLayout(checkoutBox);
  linkColumn->setContentsMargins(0, 8, 0, 8);
  auto *linkNote = new QLabel(u"Talvik could not open your browser. Open this address in a browser to pay:"_s);
  linkNote->setWordWrap(true);
  linkNote->setAlignment(Qt::AlignCenter);
  linkColumn->addWidget(linkNote);
  checkoutLink = new QLabel;
  checkoutLink->setObjectName(u"checkoutLink"_s);
  checkoutLink->setAlignment(Qt::AlignCenter);
  checkoutLink->setWordWrap(true);
  checkoutLink->setTextFormat(Qt::RichText);
  // Link clicks arrive through linkActivated, because the label is not told to open links itself;
  // they take the same launcher as the first attempt.
  checkoutLink->setTextInteractionFlags(Qt::TextBrowserInteraction);
  connect(checkoutLink, &QLabel::linkActivated, this, [](const QString &link) { launchCheckout(link); });
  linkColumn->addWidget(checkoutLink);
  auto *copyLink = new QPushButton(u"Copy address"_s);
  copyLink->setObjectName(u"copyCheckout"_s);
  kit::Icons::showThemed(copyLink, {u"content_copy"_s, &kit::ColorScheme::primary, 18});
  kit::setButtonVariant(copyLink, kit::ButtonVariant::Outlined);
  connect(copyLink, &QPushButton::clicked, this, [this] {
    if (auto clipboard = AppCloud::platform().clipboard) clipboard->setText(shownCheckout);
    ErrorHandler::success(this, u"Address copied."_s);
  });
  linkColumn->addWidget(copyLink, 0, Qt::AlignHCenter);
  checkoutBox->hide();
  waitColumn->addWidget(checkoutBox);
  auto *cancel = new QPushButton(u"Cancel"_s);
  kit::setButtonVariant(cancel, kit::ButtonVariant::Text);
  connect(cancel, &QPushButton::clicked, this, [this] { cancelCardPaymentWait(); });
  waitColumn->addWidget(cancel, 0, Qt::AlignHCenter);
  waitColumn->addStretch(1);
  views->addWidget(wait);

  // Success.
  auto *done = new QWidget;
  auto *doneColumn = new QVBoxLayout(done);
  doneColumn->addStretch(1);
  auto *check = new QLabel;
  kit::Icons::show(check, u"check_circle"_s, QColor(0xFF1F9D55), 72);
  doneColumn->addWidget(check, 0, Qt::AlignHCenter);
  auto *doneTitle = new QLabel(u"Wallet credited"_s);
  doneTitle->setAlignment(Qt::AlignCenter);
  doneTitle->setStyleSheet(u"font-weight: bold; font-size: 18pt;"_s);
  doneColumn->addWidget(doneTitle);
  successText = new QLabel;
  successText->setObjectName(u"successText"_s);
  successText->setAlignment(Qt::AlignCenter);
  successText->setWordWrap(true);
  doneColumn->addWidget(successText);
  auto *doneButton = new QPushButton(u"Done"_s);
  kit::setButtonVariant(doneButton, kit::ButtonVariant::Filled);
  connect(doneButton, &QPushButton::clicked, this, [this] {
    // A credit sets this amount before the success page shows, so the typed text is only a
    // fallback. The route closes with naira, not kobo.
    const double amount = credited.value_or(naira::parseTyped(amountField->text()).value_or(0));
    if (kit::Route *route = kit::Route::of(this)) route->close(kit::Value(amount));
  });
  doneColumn->addWidget(doneButton);
  doneColumn->addStretch(1);
  views->addWidget(done);

  verifyTimer = new kit::Timer(this);
  connect(verifyTimer, &kit::Timer::timeout, this, [this] {
    ++verifyTicks;
    // The count is raised first, so ticks 1 to 150 ask the service. A tick that finds the wait
    // already over stops the timer.
    if (!waiting || verifyTicks > verifyTickLimit) {
      verifyTimer->stop();
      return;
    }
    // A declined or lapsed checkout writes no ledger row: the funding's own state says it ended.
    auto verifying = [](std::shared_ptr<PaymentService> p, QPointer<AddMoneyScreen> self, QString reference) -> kit::Task<void> {
      kit::Map answer;
      try {
        auto asking = p->verifyWalletFunding(reference);
        answer = co_await asking;
      } catch (...) {
        // One failed request says nothing about the payment, so it is dropped and the next tick
        // asks again.
        co_return;
      }
      // The answer may come after a cancel or after another payment has started. Without the
      // reference check, a late "failed" for the old one would end the new wait.
      if (!self || !self->waiting || self->waitingFor != reference) co_return;
      // The status is trimmed and lowered, so " Expired " matches "expired". Other answers, a
      // successful one included, change nothing here, because success is taken from the ledger
      // record.
      const QString state = answer.value(u"data"_s).asMap().value(u"status"_s).asString().trimmed().toLower();
      if (state == u"failed"_s || state == u"expired"_s || state == u"cancelled"_s) self->cardPaymentEnded(state);
    };
    // Everything the task needs is passed as a parameter, which is copied into the coroutine's own
    // frame. Captures would live in the lambda object, and that is gone once this tick returns.
    kit::detach(verifying(payments, QPointer<AddMoneyScreen>(this), waitingFor), "AddMoneyScreen.verifyWalletFunding");
  });
  // Comes last because it creates the bank panel and calls render, which uses widgets from all of
  // the pages built above.
  selectCard(false);
}

AddMoneyScreen::~AddMoneyScreen() = default;

QString AddMoneyScreen::title() const { return header->title(); }

QString AddMoneyScreen::view() const {
  // Success is tested before waiting, in the same order as render, so the name matches the page on
  // show.
  if (success) return u"success"_s;
  return waiting ? u"waiting"_s : u"form"_s;
}

bool AddMoneyScreen::canSubmit() const {
  if (submitting) return false;
  const auto value = naira::parseTyped(amountField->text());
  // Empty or unreadable text gives no value and fails. 99.99 is refused and 100 is accepted.
  return value && *value >= cardMinimum;
}

void AddMoneyScreen::selectCard(bool card) {
  bankSelected = !card;
  (card ? cardWay : bankWay)->setChecked(true);
  if (card) {
    delete bankPanel;  // the panel's watch ends with it; a new one starts when bank transfer is chosen again
    bankPanel = nullptr;
  } else if (!bankPanel) {
    QPointer<AddMoneyScreen> self(this);
    // Reached only when no panel exists, so choosing bank transfer twice keeps the loaded account
    // and the running watch.
    bankPanel = new BankTransferPanel(
        payments, [self](double naira) {
          if (self) self->onCredited(naira);
        },
        [self] {
          if (self) self->selectCard(true);
        });
    // Placed above the card form, which stays in the same layout and is only hidden.
    wayHolder->insertWidget(0, bankPanel);
  }
  cardForm->setVisible(card);
  render();
}

// Both ways of paying end here, with the amount in naira. The flag is never set back, so the
// success page stays until the screen closes.
void AddMoneyScreen::onCredited(double naira) {
  credited = naira;
  success = true;
  render();
}

// Each step waits for the one before it, and the screen may be closed during any wait, so alive is
// checked before members are used again. Nothing is started at the payment service until the quote
// has been confirmed. Once pricing begins, submitting stays true until an error, a refusal or the
// end of the wait; canSubmit is false for all that time.
kit::Task<void> AddMoneyScreen::submit() {
  cloud::Auth *auth = AppCloud::auth();
  if (!canSubmit() || !auth || !auth->currentUser()) co_return;
  kit::Alive alive(this);
  auto verifying = requireVerifiedAccount(this);
  const bool verified = co_await verifying;
  if (!verified || !alive) co_return;
  const double amount = *naira::parseTyped(amountField->text());
  submitting = true;
  render();

  CardFundingQuote quote;
  try {
    // A local reference keeps the service valid through the wait, even if the screen and its own
    // reference go away.
    const std::shared_ptr<PaymentService> service = payments;
    auto pricing = service->quoteCardFunding(amount);
    quote = co_await pricing;
  } catch (...) {
    if (!alive) co_return;
    submitting = false;
    render();
    ErrorHandler::show(this, std::current_exception(), {.message = u"Could not price this payment. Please try again."_s});
    co_return;
  }
  if (!alive) co_return;
  auto confirming = confirmCardCharge(quote);
  const bool yes = co_await confirming;
  if (!alive) co_return;
  // No payment has been created at this point, so saying no only has to make the form usable
  // again.
  if (!yes) {
    submitting = false;
    render();
    co_return;
  }

  try {
    // The user is read anew, since the sign-in may have changed during the waits above. Without a
    // user the e-mail is sent empty.
    const auto user = auth->currentUser();
    const QString email = user ? user->email : QString();
    const std::shared_ptr<PaymentService> service = payments;
    auto starting = service->initializeWalletFunding(email, QString(), amount);
    const kit::Map reply = co_await starting;
    if (!alive) co_return;
    const kit::Value dataValue = reply.value(u"data"_s);
    if (!dataValue.isNull() && !dataValue.isMap())
      throw kit::UserError(u"The payment service sent an unreadable reply."_s);
    const kit::Map data = dataValue.asMap();
    const QString url = textOfReply(data, "authorization_url");
    const QString reference = textOfReply(data, "reference");
    const QString accessCode = textOfReply(data, "access_code");
    const kit::Value providerValue = reply.value(u"provider"_s);
    // A reply that names no provider is treated as Paystack. Only the two hosted providers may do
    // without an access code: "seerbit" with none goes on, while a missing provider with none is
    // refused.
    const QString provider = providerValue.isNull() ? u"paystack"_s : providerValue.asString();
    if (url.isEmpty()) throw kit::UserError(u"Missing checkout link"_s);
    if (reference.isEmpty()) throw kit::UserError(u"Missing wallet funding reference"_s);
    const bool hosted = provider == u"seerbit"_s || provider == u"flutterwave"_s;
    if (!hosted && accessCode.isEmpty()) throw kit::UserError(u"Missing Paystack checkout access code"_s);
    // The payment exists once the backend answered: a page no browser took is still paid by its address.
    bool opened = true;
    try {
      if (hosted) openHostedCheckout(reference, url);
      else openPaystackCheckout(url, reference);
    } catch (const kit::UserError &) {
      // Only a UserError, which the open functions throw when the page could not be launched,
      // counts as "not opened"; anything else goes to the outer handler.
      opened = false;
    }
    // The next line reads waiting, which this task sets. The task has no suspension point of its
    // own, so once it is started it runs to its end. The address is therefore shown only if a wait
    // has really begun.
    kit::detach(waitForCardPaymentCredit(reference), "AddMoneyScreen._waitForCardPaymentCredit");
    if (!opened && waiting) showCheckoutAddress(url);
  } catch (...) {
    if (!alive) co_return;
    const std::exception_ptr error = std::current_exception();
    // Cleared before the message is shown, so the form can be used again at once.
    submitting = false;
    render();
    ErrorHandler::show(this, error,
                       {.message = u"Talvik could not start wallet funding. "_s + ErrorHandler::getMessage(error)});
  }
}

kit::Task<bool> AddMoneyScreen::confirmCardCharge(const CardFundingQuote &quote) {
  kit::SheetOptions options;
  // The builder takes its own copy of the quote, because the parameter is only a reference.
  auto asking = kit::showSheet(
      this,
      [quote] {
        auto *sheet = new QWidget;
        sheet->setObjectName(u"cardChargeSheet"_s);
        auto *column = new QVBoxLayout(sheet);
        column->setContentsMargins(20, 8, 20, 20);
        auto *title = new QLabel(u"Pay by card"_s);
        title->setStyleSheet(u"font-weight: bold; font-size: 16pt;"_s);
        column->addWidget(title);
        column->addWidget(chargeLine(u"Added to your wallet"_s, quote.amountKobo, false));
        column->addWidget(chargeLine(u"Card charge"_s, quote.feeKobo, false));
        auto *divider = new QFrame;
        divider->setFrameShape(QFrame::HLine);
        column->addWidget(divider);
        // The three sums are shown as the quote gives them; nothing is added up here.
        column->addWidget(chargeLine(u"You pay"_s, quote.chargeKobo, true));
        auto *note = new QLabel(
            u"The card charge is what the card processor takes. Bank transfer to your account number has no card charge."_s);
        note->setWordWrap(true);
        column->addWidget(note);
        auto *pay = new QPushButton(u"Pay "_s + naira::koboText(quote.chargeKobo));
        kit::setButtonVariant(pay, kit::ButtonVariant::Filled);
        QObject::connect(pay, &QPushButton::clicked, sheet, [sheet] {
          // The route is looked up at the click, because the sheet is not yet inside one while it
          // is being built.
          if (kit::Route *r = kit::Route::of(sheet)) r->close(kit::Value(true));
        });
        column->addWidget(pay);
        auto *cancel = new QPushButton(u"Cancel"_s);
        kit::setButtonVariant(cancel, kit::ButtonVariant::Text);
        QObject::connect(cancel, &QPushButton::clicked, sheet, [sheet] {
          if (kit::Route *r = kit::Route::of(sheet)) r->close(kit::Value(false));
        });
        column->addWidget(cancel);
        return sheet;
      },
      options);
  const kit::Value answer = co_await asking;
  // Only an explicit true means yes. Cancel answers false, and a sheet closed without an answer
  // also counts as no.
  co_return answer.optBool() == std::optional<bool>(true);
}

// The reference is taken by value, so this task and the listener it sets up have their own copies
// once submit has ended.
kit::Task<void> AddMoneyScreen::waitForCardPaymentCredit(QString reference) {
  const QString uid = AppCloud::currentUid();
  cloud::Firestore *db = AppCloud::firestore();
  // Without a uid or a store there is nothing to listen to, so the screen goes back to the form.
  if (uid.isEmpty() || !db) {
    submitting = false;
    render();
    co_return;
  }
  // Set before the listener is added: its callback ignores snapshots unless a wait for this very
  // reference is on.
  waiting = true;
  waitingFor = reference;
  render();
  // A listener or timer left from an earlier payment is stopped first, so that only one wait runs
  // at a time.
  creditWatch.remove();
  verifyTimer->stop();
  QPointer<AddMoneyScreen> self(this);
  // The backend records the checkout under its reference; only a settled record is money in the wallet.
  creditWatch = db->collection(u"walletTransactions"_s)
                    .whereEqualTo(u"uid"_s, uid)
                    .whereEqualTo(u"reference"_s, reference)
                    .limit(1)
                    .addSnapshotListener(
                        [self, reference](const cloud::QuerySnapshot &snap) {
                          // An empty result means the record is not there yet, which is no
                          // failure; the wait simply goes on.
                          if (!self || !self->waiting || self->waitingFor != reference || snap.empty()) return;
                          const kit::Map record = snap.docs().front().data();
                          const qint64 kobo = funding_credits::amountKoboOf(record);
                          if (funding_credits::isSettled(record)) {
                            self->creditWatch.remove();
                            self->verifyTimer->stop();
                            closeActiveCheckoutWebView();
                            self->submitting = false;
                            self->waiting = false;
                            // The amount comes from the ledger record and not from the typed text:
                            // 250000 kobo is passed on as 2500.0 naira.
                            self->onCredited(double(kobo) / 100.0);
                          } else if (funding_credits::isFailed(record)) {
                            self->cardPaymentEnded(u"failed"_s);
                          } else {
                            // A record neither settled nor failed is still clearing. The line
                            // tells the user so, and it stays hidden for an amount of zero.
                            self->waitingClearing->setText(naira::koboText(kobo) +
                                                           u" is clearing - not in your balance yet"_s);
                            self->waitingClearing->setVisible(kobo > 0);
                          }
                        },
                        [self](const cloud::FirestoreError &) {
                          // Success can only come through this listener, so when it fails the wait
                          // is ended instead of running on with no way to finish.
                          if (!self || !self->waiting) return;
                          self->cancelCardPaymentWait();
                          ErrorHandler::show(self, std::make_exception_ptr(kit::UserError(u"balance"_s)),
                                             {.message = u"Talvik could not check your wallet balance."_s});
                        });
  // The limit applies to each wait, so the count starts again; ticks left from an earlier payment
  // would shorten this one.
  verifyTicks = 0;
  verifyTimer->start(4s, true);
}

// Reached from the timer's answer and from a failed ledger record. Whichever comes first clears
// waiting, and the other then returns early, so the message appears once.
void AddMoneyScreen::cardPaymentEnded(const QString &state) {
  closeActiveCheckoutWebView();
  cancelCardPaymentWait();
  // Only "expired" has its own wording; "failed" and "cancelled" share the other one.
  const QString said = state == u"expired"_s ? u"This card payment expired. Nothing was added to your wallet."_s
                                              : u"Your card payment did not go through. Nothing was added to your wallet."_s;
  ErrorHandler::show(this, std::make_exception_ptr(kit::UserError(u"Card payment failed"_s)), {.message = said});
}

// Ends the wait on this screen only; nothing is sent to the payment service. Clearing both the
// flag and the reference makes answers still on their way drop out. The address box is emptied
// too, so an old link cannot show in the next wait.
void AddMoneyScreen::cancelCardPaymentWait() {
  creditWatch.remove();
  verifyTimer->stop();
  waiting = false;
  submitting = false;
  waitingFor.clear();
  waitingClearing->hide();
  showCheckoutAddress({});
  render();
}

void AddMoneyScreen::showCheckoutAddress(const QString &address) {
  // The plain address is kept for the copy button, because the label holds it as escaped markup.
  shownCheckout = address;
  // Escaping keeps characters such as & and quotes from breaking the markup, in the link and in
  // the visible text alike. Both values go into one arg call on purpose: with chained calls, a
  // "%2F" inside the address would be taken for the second place marker.
  checkoutLink->setText(address.isEmpty() ? QString()
                                          : u"<a href=\"%1\">%2</a>"_s.arg(address.toHtmlEscaped(), address.toHtmlEscaped()));
  checkoutBox->setVisible(!address.isEmpty());
}

kit::Task<void> AddMoneyScreen::payByBankTransfer() {
  const auto value = naira::parseTyped(amountField->text());
  if (!canSubmit() || !value) co_return;
  kit::Navigator *nav = kit::Navigator::of(this);
  if (!nav) co_return;
  kit::Alive alive(this);
  // The amount is fixed before the page is pushed, so later edits of the field cannot change what
  // this screen returns.
  const double amount = *value;
  auto pushed = nav->push(std::make_unique<kit::PageRoute>([amount] { return new BankTransferFundingScreen(amount, {}); }));
  const kit::Value answer = co_await pushed;
  // Only true counts as paid. Going back without an answer leaves this screen open with its form
  // as it was.
  if (!alive || answer.optBool() != std::optional<bool>(true)) co_return;
  if (kit::Route *route = kit::Route::of(this)) route->close(kit::Value(amount));
}

// Derives the page and the state of the controls from the members and the typed text. It changes
// none of those members, so it can be called repeatedly, but only once the constructor has built
// the pages.
void AddMoneyScreen::render() {
  views->setCurrentIndex(success ? 2 : waiting ? 1 : 0);
  if (success) {
    const double amount = credited.value_or(naira::parseTyped(amountField->text()).value_or(0));
    successText->setText(naira::moneyText(amount) + u" has been added to your Talvik wallet."_s);
  }
  const auto value = naira::parseTyped(amountField->text());
  // The match is exact: "5000" selects the 5000 chip, 5000.5 selects none, and unreadable text
  // clears them all.
  for (kit::Chip *chip : quickChips) chip->setSelected(value && *value == chip->property("amount").toDouble());
  const bool ok = canSubmit();
  continueButton->setEnabled(ok);
  continueButton->setBusy(submitting);
  transferButton->setEnabled(ok && !submitting);
}

namespace {
// The screen registers itself while the program's static objects are set up, so it is reached by
// its destination without a direct call. The constant exists only to run that registration, hence
// the unused mark.
[[maybe_unused]] const bool addMoneyScreenDestination = Destinations::add(
    destination::addMoney, [] { return new AddMoneyScreen; });
}  // namespace
