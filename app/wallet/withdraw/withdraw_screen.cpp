/*
 * Runs the withdrawal form, from typed amount and bank account to the request sent to the payment
 * service. State lives in member fields: input handlers and coroutines change those fields and
 * then call render(), which copies them to the widgets. After each awaited call a coroutine tests
 * kit::Alive before it touches the screen, and the quote and account lookups also compare a
 * sequence number, so a reply to an older call is dropped. canSubmit() decides whether the form is
 * complete, and submit() consults it both before and after the account check and the PIN step.
 */
#include "app/wallet/withdraw/withdraw_screen.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/wallet/withdraw/withdraw_screen_panels.h"
#include "app/wallet/beneficiary_service.h"
#include "app/shell/navigation/destinations.h"
#include "app/common/errors/error_handler.h"
#include "app/wallet/payment_service.h"
#include "app/wallet/naira_amounts.h"
#include "app/wallet/pin/payment_pin_step.h"
#include "app/wallet/require_verified_account.h"
#include "app/common/busy_button.h"
#include "app/common/page_header.h"
#include "app/wallet/saved_beneficiary_strip.h"
#include "kit/completer.h"
#include "kit/errors.h"
#include "kit/ui/dialogs.h"
#include "kit/ui/icons.h"
#include "kit/ui/navigator.h"
#include "kit/ui/snack_bars.h"
#include "kit/ui/theme.h"

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace {

// In naira, like amount() and availableBalance, while quotes carry kobo. The helper text under the
// amount field spells out the same 100, so the two have to change together.
constexpr double withdrawMinimum = 100;

QLabel *withdrawHeading(const QString &text) {
  auto *label = new QLabel(text);
  label->setStyleSheet(u"font-weight: bold; margin-top: 12px;"_s);
  return label;
}

QLabel *withdrawHelper(const QString &text, const QString &name = {}) {
  auto *label = new QLabel(text);
  label->setObjectName(name);
  label->setWordWrap(true);
  kit::setThemedColor(label, &kit::ColorScheme::onSurfaceVariant, u"font-size: 12px;"_s);
  return label;
}

// Starts hidden, so it takes no room in the column until setShownText() gives it a text.
QLabel *withdrawError(const QString &name) {
  auto *label = new QLabel;
  label->setObjectName(name);
  label->setWordWrap(true);
  kit::setThemedColor(label, &kit::ColorScheme::error, u"font-size: 12px;"_s);
  label->hide();
  return label;
}

// An empty text hides the label instead of leaving a blank row, so render() can pass the current
// error, or nothing, each time.
void setShownText(QLabel *label, const QString &text) {
  label->setText(text);
  label->setVisible(!text.isEmpty());
}

}  // namespace

// Rethrows the stored exception to find its type. A timeout is handled apart because the outcome
// is then unknown: with movesMoney the user is sent to the wallet history before trying again,
// which helps avoid paying twice. Other types, and a null pointer, go on to the part that works
// from the error's text.
QString withdrawErrorText(const std::exception_ptr &error, bool movesMoney) {
  try {
    if (error) std::rethrow_exception(error);
  } catch (const kit::TimeoutError &) {
    return movesMoney
               ? u"This is taking longer than usual to confirm with our payment partner. Check your wallet history "
                 "before submitting another withdrawal - it may already have gone through."_s
               : u"Could not verify that account in time. Check your connection and try again - your wallet has "
                 "not been charged."_s;
  } catch (...) {
  }
  // The prefix is removed only to see whether anything is left. "Exception: " becomes empty and
  // gives the generic sentence; "Exception: Bank offline" leaves "Bank offline", and the caller
  // then gets the wording of ErrorHandler::getMessage(), not the stripped text.
  static const QRegularExpression prefix(u"^Exception:\\s*"_s);
  QString text = ErrorHandler::errorText(error);
  text.remove(prefix);
  if (!text.trimmed().isEmpty()) return ErrorHandler::getMessage(error);
  return u"Could not request withdrawal. Check the bank details and try again."_s;
}

// Builds the whole form first, then connects signals, then subscribes and loads the banks. The
// last steps run render(), which writes to the widgets made above, so they have to stay at the
// end.
WithdrawScreen::WithdrawScreen(double availableBalance, QString businessId, QString sourceLabel, QWidget *parent)
    : QWidget(parent),
      ScreenContextAware(this),
      availableBalance(availableBalance),
      businessId(std::move(businessId)),
      sourceLabel(std::move(sourceLabel)),
      payments(std::make_shared<PaymentService>()),
      beneficiaries(std::make_unique<BeneficiaryService>()) {
  setObjectName(u"WithdrawScreen"_s);
  header = new PageHeader(u"Withdraw"_s, this);
  auto *outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(header);
  auto *scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto *body = new QWidget;
  auto *column = new QVBoxLayout(body);
  column->setContentsMargins(16, 16, 16, 16);
  column->setSpacing(6);

  // The parameter of the same name was moved from in the initialiser list, so the member has to be
  // reached through this->. The same holds for businessId further down.
  if (!this->sourceLabel.isEmpty()) {
    auto *row = new QHBoxLayout;
    auto *icon = new QLabel;
    kit::Icons::showThemed(icon, u"business"_s, &kit::ColorScheme::onSurfaceVariant, 18);
    row->addWidget(icon);
    auto *from = new QLabel(u"Withdrawing from "_s + this->sourceLabel);
    from->setObjectName(u"sourceLabel"_s);
    row->addWidget(from, 1);
    column->addLayout(row);
  }
  column->addWidget(new WithdrawBalanceHeader(availableBalance));
  column->addWidget(new PayoutDelayNotice);

  column->addWidget(withdrawHeading(u"Amount"_s));
  auto *amountRow = new QHBoxLayout;
  auto *prefix = new QLabel(u"NGN "_s);
  amountRow->addWidget(prefix);
  amountField = new QLineEdit;
  amountField->setObjectName(u"amountField"_s);
  amountField->setPlaceholderText(u"0.00"_s);
  amountField->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
  amountRow->addWidget(amountField, 1);
  column->addLayout(amountRow);
  amountErrorLabel = withdrawError(u"amountError"_s);
  column->addWidget(amountErrorLabel);
  column->addWidget(withdrawHelper(u"Minimum NGN 100"_s));
  fees = new WithdrawFeeBreakdown;
  column->addWidget(fees);

  column->addWidget(withdrawHeading(u"Bank"_s));
  bankField = new QPushButton;
  bankField->setObjectName(u"bankField"_s);
  bankField->setCursor(Qt::PointingHandCursor);
  bankField->setMinimumHeight(44);
  kit::setButtonVariant(bankField, kit::ButtonVariant::Outlined);
  column->addWidget(bankField);
  bankErrorLabel = withdrawError(u"bankError"_s);
  column->addWidget(bankErrorLabel);

  column->addWidget(withdrawHeading(u"Account number"_s));
  // Choosing an entry fills the form. Removing one only tells the service: savedAccounts is not
  // touched here, as it is assigned solely by the watchTransfers() listener below.
  savedStrip = new SavedBeneficiaryStrip([this](const SavedBeneficiary &b) { useSavedAccount(b); },
                                         [this](const SavedBeneficiary &b) {
                                           kit::detach(beneficiaries->remove(b.id), "WithdrawScreen.removeSaved");
                                         });
  column->addWidget(savedStrip);
  accountField = new QLineEdit;
  accountField->setObjectName(u"accountField"_s);
  accountField->setMaxLength(10);
  // A hint for on-screen keyboards only. A hardware keyboard or a paste can still enter other
  // characters, which is why the rest of the code reads this field through accountDigits().
  accountField->setInputMethodHints(Qt::ImhDigitsOnly);
  column->addWidget(accountField);
  rememberBox = new QCheckBox(u"Remember this account"_s);
  rememberBox->setObjectName(u"rememberBox"_s);
  rememberBox->setChecked(true);
  column->addWidget(rememberBox);

  // The first callback switches to a hand-typed name. The second renders again on each edit of
  // that name, because canSubmit() and the review card depend on it. render() never writes to the
  // name field, so this does not loop.
  status = new AccountVerificationStatus(
      [this] {
        manualName = true;
        render();
      },
      [this] { render(); });
  column->addWidget(status);
  // Business withdrawals need a name confirmed by the bank, so the way to manual entry is taken
  // away. resolveAccount() words its message to match.
  if (!this->businessId.isEmpty()) status->setManualEntryOffered(false);

  auto *narrationLabel = new QLabel(u"Narration (optional)"_s);
  column->addWidget(narrationLabel);
  narrationField = new QLineEdit;
  narrationField->setObjectName(u"narrationField"_s);
  narrationField->setPlaceholderText(u"e.g. Staff salaries, September"_s);
  narrationField->setMaxLength(140);
  column->addWidget(narrationField);
  column->addWidget(withdrawHelper(u"Shown on the receipt and, where the bank allows, on the statement."_s));

  review = new WithdrawReviewCard;
  column->addWidget(review);
  withdrawButton = new BusyButton(u"Withdraw"_s);
  withdrawButton->setObjectName(u"withdrawButton"_s);
  withdrawButton->setFixedHeight(52);
  kit::setButtonVariant(withdrawButton, kit::ButtonVariant::Filled);
  column->addWidget(withdrawButton);
  column->addStretch(1);
  scroll->setWidget(body);
  outer->addWidget(scroll, 1);

  quoteTimer = new kit::Timer(this);
  connect(amountField, &QLineEdit::textChanged, this, [this] { onAmountChanged(); });
  connect(accountField, &QLineEdit::textChanged, this, [this] { onAccountNumberChanged(); });
  connect(bankField, &QPushButton::clicked, this, [this] { kit::detach(pickBank(), "WithdrawScreen._pickBank"); });
  connect(withdrawButton, &QPushButton::clicked, this, [this] { kit::detach(submit(), "WithdrawScreen._submit"); });

  savedSubscription = beneficiaries->watchTransfers().listen(this, [this](const QList<SavedBeneficiary> &list) {
    savedAccounts = list;
    render();
  });
  render();
  kit::detach(loadBanks(), "WithdrawScreen._loadBanks");
}

// Defined here because the header only forward-declares BeneficiaryService, and the unique_ptr
// member needs the complete type to delete it.
WithdrawScreen::~WithdrawScreen() = default;

QString WithdrawScreen::title() const { return header->title(); }

std::optional<double> WithdrawScreen::amount() const { return naira::parseTyped(amountField->text()); }

// Keeps ASCII digits only. "01234 5678" yields "012345678", nine digits, so it does not count as a
// full account number.
QString WithdrawScreen::accountDigits() const {
  QString digits;
  for (QChar c : accountField->text())
    if (c >= u'0' && c <= u'9') digits += c;
  return digits;
}

// A name typed by hand wins over a resolved one. A blank typed name gives nullopt, which keeps
// canSubmit() false.
std::optional<QString> WithdrawScreen::accountName() const {
  if (manualName) {
    const QString typed = status->nameField()->text().trimmed();
    return typed.isEmpty() ? std::nullopt : std::optional<QString>(typed);
  }
  if (resolved) return resolved->accountName;
  return std::nullopt;
}

// With a quote, its own sufficient flag decides, since it takes the fee into account; without one
// the bare amount is held against the balance. For a balance of 5000, an amount of 5000 passes
// until a quote reports that the fee does not fit. 99.99 fails on the minimum and 100 passes.
// False while a quote is loading or a request is running.
bool WithdrawScreen::canSubmit() const {
  if (submitting || quoteLoading) return false;
  const auto value = amount();
  if (!value || *value < withdrawMinimum) return false;
  if (quote ? !quote->sufficient : *value > availableBalance) return false;
  if (!chosenBank || accountDigits().size() != 10) return false;
  const auto name = accountName();
  return name && !name->isEmpty();
}

// Explains only a lack of funds. An amount under the minimum gives no message here; the button
// just stays disabled.
QString WithdrawScreen::amountError() const {
  if (quote && !quote->sufficient) return u"Amount plus fee exceeds your available balance"_s;
  const auto value = amount();
  if (!quote && value && *value > availableBalance) return u"Amount exceeds your available balance"_s;
  return {};
}

QString WithdrawScreen::bankFieldText() const { return bankField->text(); }

// An empty list counts as a failure, like an exception, so the user is offered a retry rather than
// a picker with nothing in it.
kit::Task<void> WithdrawScreen::loadBanks() {
  kit::Alive alive(this);
  loadingBanks = true;
  banksFailed = false;
  render();
  try {
    const std::shared_ptr<PaymentService> service = payments;
    auto fetching = service->fetchWithdrawalBanks();
    QList<PaymentBank> list = co_await fetching;
    // The screen may have been destroyed during the wait, so no member may be used before this
    // test.
    if (!alive) co_return;
    loadingBanks = false;
    if (list.isEmpty())
      banksFailed = true;
    else
      banks = list;
  } catch (...) {
    if (!alive) co_return;
    loadingBanks = false;
    banksFailed = true;
  }
  render();
}

kit::Task<void> WithdrawScreen::pickBank() {
  // A tap during loading is ignored, so two loads never overlap from here. After a failure the tap
  // only loads again; opening the picker takes another tap.
  if (loadingBanks) co_return;
  if (banksFailed || banks.isEmpty()) {
    auto loading = loadBanks();
    co_await loading;
    co_return;
  }
  kit::Alive alive(this);
  // The sheet answers with an index into this copy. Looking the index up in the same copy keeps it
  // right even if banks is replaced while the sheet is open.
  const QList<PaymentBank> offered = banks;
  kit::SheetOptions options;
  options.heightFraction = 0.75;
  auto picking = kit::showSheet(this, [offered] { return new BankPickerSheet(offered); }, options);
  const kit::Value picked = co_await picking;
  if (!alive) co_return;
  const auto index = picked.optInt();
  if (!index || *index < 0 || *index >= offered.size()) co_return;
  chooseBank(offered[int(*index)]);
}

// A resolved name belongs to one bank and number together, so a new bank discards it along with
// any error or typed name. The last call then starts a fresh lookup if ten digits are already
// present.
void WithdrawScreen::chooseBank(const PaymentBank &bank) {
  chosenBank = bank;
  resolved.reset();
  resolveError.reset();
  manualName = false;
  render();
  onAccountNumberChanged();
}

// Looks the account up as soon as there are a bank and ten digits. With fewer digits, an earlier
// result or error no longer fits the number and is cleared.
void WithdrawScreen::onAccountNumberChanged() {
  if (accountDigits().size() == 10 && chosenBank) {
    kit::detach(resolveAccount(), "WithdrawScreen._resolveAccount");
  } else if (resolved || resolveError) {
    resolved.reset();
    resolveError.reset();
    manualName = false;
  }
  render();
}

// Each lookup takes a ticket from resolveSeq. If lookup 1 is still waiting when lookup 2 starts,
// the counter stands at 2, so reply 1 finds its ticket out of date and leaves without changing
// anything, including the resolving flag that now belongs to lookup 2.
kit::Task<void> WithdrawScreen::resolveAccount() {
  if (!chosenBank || accountDigits().size() != 10) co_return;
  kit::Alive alive(this);
  const int ticket = ++resolveSeq;
  resolving = true;
  resolveError.reset();
  resolved.reset();
  manualName = false;
  render();
  try {
    const std::shared_ptr<PaymentService> service = payments;
    auto resolvingCall = service->resolveWithdrawalAccount(accountDigits(), chosenBank->code);
    const PaymentResolvedAccount reply = co_await resolvingCall;
    if (!alive || resolveSeq != ticket) co_return;
    resolving = false;
    // The service can answer without a confirmed name. A personal withdrawal may go on with a
    // typed name, a business one may not, so resolved stays empty in both cases and only the
    // message differs.
    if (reply.verificationUnavailable && !businessId.isEmpty()) {
      resolveError = u"Business money goes only to an account whose name the bank confirms. Check the account number."_s;
    } else if (reply.verificationUnavailable) {
      resolveError = reply.verificationMessage.isEmpty()
                         ? u"We could not confirm the account name automatically. Enter it manually to continue."_s
                         : reply.verificationMessage;
    } else {
      resolved = reply;
    }
  } catch (...) {
    if (!alive || resolveSeq != ticket) co_return;
    resolving = false;
    // Passing false picks the timeout wording for a lookup, which says the wallet has not been
    // charged.
    resolveError = withdrawErrorText(std::current_exception(), false);
  }
  render();
}

// The old quote belongs to the old amount, so it goes first. The 400 ms wait then spares a request
// per keystroke: typing 2500 quickly starts no timer at 2 or 25, starts one at 250, and restarts
// it at 2500, which is the only amount quoted.
void WithdrawScreen::onAmountChanged() {
  quote.reset();
  quoteTimer->stop();
  // Each edit connects a new handler holding its own amount. Without this disconnect the earlier
  // handlers would stay attached and ask for quotes for outdated amounts as well.
  disconnect(quoteTimer, nullptr, this, nullptr);
  const auto value = amount();
  if (value && *value >= withdrawMinimum) {
    const double typed = *value;
    connect(quoteTimer, &kit::Timer::timeout, this,
            [this, typed] { kit::detach(fetchQuote(typed), "WithdrawScreen._fetchQuote"); });
    quoteTimer->start(400ms);
  }
  render();
}

// Uses quoteSeq as resolveAccount() uses resolveSeq. Setting quoteLoading blocks submission until
// the fee is known or the call has failed.
kit::Task<void> WithdrawScreen::fetchQuote(double value) {
  kit::Alive alive(this);
  const int ticket = ++quoteSeq;
  quoteLoading = true;
  render();
  try {
    const std::shared_ptr<PaymentService> service = payments;
    auto quoting = service->getWithdrawalQuote(businessId, value);
    const WithdrawalQuote reply = co_await quoting;
    if (!alive || quoteSeq != ticket) co_return;
    quote = reply;
    quoteLoading = false;
  } catch (...) {
    // A failed quote is not reported. With no quote present, canSubmit() falls back to the
    // balance, so the withdrawal is still possible.
    if (!alive || quoteSeq != ticket) co_return;
    quoteLoading = false;
  }
  render();
}

// The bank is set before the text, because setText() triggers onAccountNumberChanged(), which
// starts a lookup only when a bank is chosen and must use the right one.
void WithdrawScreen::useSavedAccount(const SavedBeneficiary &beneficiary) {
  for (const PaymentBank &b : banks) {
    if (b.code != beneficiary.bankCode) continue;
    chosenBank = b;
    resolved.reset();
    resolveError.reset();
    break;
  }
  accountField->setText(beneficiary.value);
  kit::detach(beneficiaries->markUsed(beneficiary), "WithdrawScreen.markUsed");
  render();
}

// Goes through the account check, the PIN step, a second look at the form, and then the request.
// Leaving either gate unpassed ends the attempt with the form unchanged.
kit::Task<void> WithdrawScreen::submit() {
  if (!canSubmit()) co_return;
  kit::Alive alive(this);
  auto verifying = requireVerifiedAccount(this);
  const bool verified = co_await verifying;
  if (!verified || !alive) co_return;
  auto pinning = payment_pin_step::pass(this);
  const bool pinned = co_await pinning;
  if (!pinned || !alive) co_return;
  // The gates took time: read the form again.
  if (!canSubmit()) co_return;

  // Copied once, with nothing awaited since canSubmit() returned true, so the bank and amount are
  // sure to hold values. The same copies feed the request and the saved beneficiary, whatever is
  // edited in the meantime.
  const QString name = accountName().value_or(QString());
  const QString digits = accountDigits();
  const PaymentBank bank = *chosenBank;
  const double value = *amount();
  const bool typedName = manualName;
  submitting = true;
  render();
  // Keeping the exception lets one alive test below cover both success and failure before the
  // screen is used.
  std::exception_ptr failure;
  kit::Map reply;
  try {
    const std::shared_ptr<PaymentService> service = payments;
    auto requesting = service->requestWalletWithdrawal(name, typedName, digits, bank.code, businessId, value,
                                                        narrationField->text());
    reply = co_await requesting;
  } catch (...) {
    failure = std::current_exception();
  }
  if (!alive) co_return;
  if (failure) {
    const QString text = withdrawErrorText(failure);
    // Recognised by its wording alone, so a change to that sentence at its source would turn this
    // case into an ordinary error message.
    if (text.contains(u"Complete your profile"_s)) {
      if (kit::SnackBars *bars = kit::SnackBars::of(this)) {
        // The message may outlast the screen, so its action holds a QPointer and does nothing once
        // the screen is gone.
        QPointer<WithdrawScreen> self(this);
        kit::SnackBarData data;
        data.text = u"Add your phone number to your profile to withdraw."_s;
        data.duration = 6s;
        data.actionLabel = u"Update profile"_s;
        data.onAction = [self] {
          kit::Navigator *nav = self ? kit::Navigator::of(self) : nullptr;
          if (!nav) return;
          auto page = Destinations::routeOrRecord(u"WithdrawScreen.updateProfile"_s, u"editProfile"_s);
          if (page) kit::detach(nav->push(std::move(page)), "WithdrawScreen.updateProfile");
        };
        bars->show(data);
      }
    } else {
      ErrorHandler::show(this, failure, {.message = text});
    }
    submitting = false;
    render();
    co_return;
  }

  // Reached only after a successful request, so a failed one leaves no saved account behind.
  if (rememberBox->isChecked()) {
    SavedBeneficiary entry;
    entry.kind = SavedBeneficiary::transferKind;
    entry.value = digits;
    entry.bankCode = bank.code;
    entry.bankName = bank.name;
    entry.resolvedName = name;
    kit::detach(beneficiaries->save(entry), "WithdrawScreen.saveBeneficiary");
  }
  submitting = false;
  const kit::Map receipt = reply.value(u"receipt"_s).asMap();
  kit::Navigator *nav = kit::Navigator::of(this);
  if (!receipt.isEmpty() && nav) {
    auto page = Destinations::routeOrRecord(u"WithdrawScreen._submit"_s, destination::paymentReceipt,
                                            destination::PaymentReceiptPage{receipt});
    if (page) {
      kit::detach(nav->pushReplacement<kit::Value>(std::move(page)), "WithdrawScreen.receipt");
      co_return;
    }
  }
  // Also the way out when no navigator is found or no receipt page could be made: the withdrawal
  // went through, so the caller still gets true.
  if (kit::Route *route = kit::Route::of(this)) route->close(kit::Value(true));
}

// Derives everything shown from the fields and can be called at any time. It leaves the text of
// the input fields alone, so it does not set off their textChanged handlers.
void WithdrawScreen::render() {
  setShownText(amountErrorLabel, amountError());
  fees->setVisible(quoteLoading || quote);
  fees->display(quoteLoading, quote);

  if (loadingBanks)
    bankField->setText(u"Loading banks..."_s);
  else if (banksFailed)
    bankField->setText(u"Tap to retry"_s);
  else
    bankField->setText(chosenBank ? chosenBank->name : u"Select your bank"_s);
  kit::Icons::showThemed(bankField, {banksFailed ? u"refresh"_s : u"keyboard_arrow_down"_s,
                                     banksFailed ? &kit::ColorScheme::error : &kit::ColorScheme::onSurfaceVariant, 18});
  setShownText(bankErrorLabel, banksFailed ? u"Could not load banks - tap to retry"_s : QString());

  savedStrip->setEntries(savedAccounts, accountField->text().trimmed());
  // The number can be typed only after a bank is chosen, since a lookup needs both.
  accountField->setEnabled(bool(chosenBank));
  accountField->setPlaceholderText(chosenBank ? u"10-digit account number"_s : u"Select a bank first"_s);
  status->display(resolving, resolved, resolveError, manualName);

  // While submitting, canSubmit() is false, so the review card disappears and the button is
  // disabled as well as busy. When it is true, the amount and the bank are present, which makes
  // the dereferences below valid.
  const bool ready = canSubmit();
  review->setVisible(ready);
  if (ready) review->display(*amount(), *chosenBank, accountName().value_or(QString()), accountDigits());
  withdrawButton->setEnabled(ready);
  withdrawButton->setBusy(submitting);
}

namespace {
// Initialising this constant at program start registers the factory for the withdraw destination.
// Nothing reads the value, hence maybe_unused.
[[maybe_unused]] const bool withdrawScreenDestination = Destinations::add<destination::WithdrawPage>(
    destination::withdraw, [](const destination::WithdrawPage &page) {
      return new WithdrawScreen(page.availableNaira, page.businessId, page.businessName);
    });
}  // namespace
