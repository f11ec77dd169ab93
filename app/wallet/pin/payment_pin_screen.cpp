/*
 * Runs the payment PIN page as a small state machine: hasPin, loadFailed, saving and confirmed
 * hold the state, and render() turns them into widgets. The constructor builds the widgets once,
 * then loadStatus() fills hasPin and brings up either the form or the retry page. save() and
 * startPinReset() share the saving flag, so neither starts while the other's request runs. A reset
 * that succeeds sets confirmed, which drops the current PIN from the form and from the next
 * save(). The coroutines test a QPointer after waiting, because the page may be destroyed before
 * the answer comes.
 */
#include "app/wallet/pin/payment_pin_screen.h"

#include <QLabel>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QPointer>
#include <QRegularExpressionValidator>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "app/common/errors/error_handler.h"
#include "app/accounts/signin/onboarding_service.h"
#include "app/wallet/pin/payment_pin_service.h"
#include "app/common/app_loading_states.h"
#include "app/common/page_header.h"
#include "app/shell/navigation/destinations.h"
#include "kit/ui/dialogs.h"
#include "kit/ui/icons.h"
#include "kit/ui/navigator.h"
#include "kit/ui/progress_ring.h"
#include "kit/ui/theme.h"

namespace {

const QColor pinAmber(0xFFF59E0B);

// The validator accepts zero to four digits, not exactly four, because QLineEdit sends
// returnPressed only while its input is acceptable. With a strict pattern, Enter on "12" would do
// nothing; here it goes through and save() can explain what is missing.
QLineEdit *pinField(const QString &caption, const QString &name) {
  auto *field = new QLineEdit;
  field->setObjectName(name);
  field->setPlaceholderText(caption);
  field->setAccessibleName(caption);
  field->setEchoMode(QLineEdit::Password);
  field->setMaxLength(4);
  field->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,4}")), field));
  field->setInputMethodHints(Qt::ImhDigitsOnly);
  return field;
}

QLabel *pinErrorLabel(const QString &name) {
  auto *label = new QLabel;
  label->setObjectName(name);
  kit::setThemedColor(label, &kit::ColorScheme::error);
  label->hide();
  return label;
}

// The label is visible exactly when it has text, so passing an empty string is how callers clear
// an error and give its space back to the layout.
void setPinError(QLabel *label, const QString &text) {
  label->setText(text);
  label->setVisible(!text.isEmpty());
}

}  // namespace

PaymentPinScreen::PaymentPinScreen(QWidget *parent)
    : QWidget(parent), pins(std::make_unique<PaymentPinService>()) {
  setObjectName(QStringLiteral("PaymentPinScreen"));
  header = new PageHeader(QStringLiteral("Payment PIN"), this);
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(header);
  pages = new QStackedLayout;
  layout->addLayout(pages, 1);

  // Loading, error and form pages share one stacked layout, and render() picks the one on top.
  loadingPage = new AppLoadingState(QStringLiteral("Loading payment PIN..."));
  pages->addWidget(loadingPage);
  // Retry runs the same coroutine as the first load, which resets the old failure before it asks
  // again.
  errorPage = new AppErrorState(QStringLiteral("Something went wrong"),
                                QStringLiteral("Could not load your payment PIN status."),
                                [this] { kit::detach(loadStatus(), "PaymentPinScreen.loadStatus"); });
  pages->addWidget(errorPage);

  formPage = new QWidget;
  auto *outer = new QVBoxLayout(formPage);
  auto *card = new QWidget;
  card->setObjectName(QStringLiteral("pinCard"));
  card->setMaximumWidth(maxCardWidth);
  auto *column = new QVBoxLayout(card);
  column->setSpacing(10);
  badge = new QLabel;
  badge->setObjectName(QStringLiteral("pinBadge"));
  badge->setAlignment(Qt::AlignCenter);
  badge->setFixedSize(56, 56);
  column->addWidget(badge, 0, Qt::AlignHCenter);
  heading = new QLabel;
  heading->setObjectName(QStringLiteral("heading"));
  heading->setAlignment(Qt::AlignCenter);
  heading->setStyleSheet(QStringLiteral("font-weight: bold; font-size: 18px;"));
  column->addWidget(heading);
  auto *text = new QLabel(QStringLiteral("Talvik will ask for this 4-digit PIN before payment actions."));
  text->setAlignment(Qt::AlignCenter);
  text->setWordWrap(true);
  kit::setThemedColor(text, &kit::ColorScheme::onSurfaceVariant);
  column->addWidget(text);

  currentPin = pinField(QStringLiteral("Current PIN"), QStringLiteral("currentPin"));
  currentError = pinErrorLabel(QStringLiteral("currentError"));
  newPin = pinField(QStringLiteral("New PIN"), QStringLiteral("newPin"));
  newError = pinErrorLabel(QStringLiteral("newError"));
  confirmPin = pinField(QStringLiteral("Confirm PIN"), QStringLiteral("confirmPin"));
  confirmError = pinErrorLabel(QStringLiteral("confirmError"));
  forgotLink = new QPushButton(QStringLiteral("Forgot your PIN?"));
  forgotLink->setObjectName(QStringLiteral("forgotPin"));
  forgotLink->setFlat(true);
  connect(forgotLink, &QPushButton::clicked, this, [this] { kit::detach(startPinReset(), "PaymentPinScreen._startPinReset"); });
  // Stands above the PIN fields and takes the place of the current PIN row once a reset code was
  // accepted.
  confirmedNotice = new QWidget;
  confirmedNotice->setObjectName(QStringLiteral("identityConfirmed"));
  confirmedNotice->setStyleSheet(QStringLiteral("#identityConfirmed { background: rgba(31, 157, 85, 30); border-radius: 10px; }"));
  auto *noticeRow = new QHBoxLayout(confirmedNotice);
  auto *shield = new QLabel;
  kit::Icons::show(shield, QStringLiteral("verified_user"), QColor(0xFF1F9D55), 20);
  noticeRow->addWidget(shield);
  auto *noticeText = new QLabel(QStringLiteral("Identity confirmed. Set your new PIN below."));
  noticeText->setWordWrap(true);
  noticeRow->addWidget(noticeText, 1);
  column->addWidget(confirmedNotice);
  // Each field is followed directly by its own error label, and this order is also the order on
  // screen. The forgot link goes in after the first pair, so it sits below the current PIN's
  // error.
  const std::initializer_list<std::pair<QLineEdit *, QLabel *>> rows{
      {currentPin, currentError}, {newPin, newError}, {confirmPin, confirmError}};
  for (const auto &[field, error] : rows) {
    column->addWidget(field);
    column->addWidget(error);
    if (field == currentPin) column->addWidget(forgotLink, 0, Qt::AlignLeft);
    // A plain pointer copy for the lambda to capture, since C++17 does not let a lambda capture a
    // structured binding.
    QLabel *shown = error;
    // textEdited fires for typing but not for clear() or setText(), so an error goes away when the
    // user starts correcting that field and not when the code empties it.
    connect(field, &QLineEdit::textEdited, shown, [shown] { setPinError(shown, {}); });
  }
  // Enter walks down the form: current to new, new to confirm, and from the last field it saves.
  connect(currentPin, &QLineEdit::returnPressed, newPin, [this] { newPin->setFocus(); });
  connect(newPin, &QLineEdit::returnPressed, confirmPin, [this] { confirmPin->setFocus(); });
  connect(confirmPin, &QLineEdit::returnPressed, this, [this] { kit::detach(save(), "PaymentPinScreen._save"); });

  saveButton = new QPushButton(QStringLiteral("Set PIN"));
  saveButton->setObjectName(QStringLiteral("saveButton"));
  saveButton->setMinimumHeight(50);
  // A layout inside the button puts the ring at its left edge, with the stretch taking up the
  // rest, while the button goes on painting its own text.
  auto *ringRow = new QHBoxLayout(saveButton);
  ringRow->setContentsMargins(16, 0, 16, 0);
  auto *ring = new kit::ProgressRing;
  ring->setDiameter(18);
  ring->setStrokeWidth(2);
  ring->hide();
  saveRing = ring;
  ringRow->addWidget(ring, 0, Qt::AlignVCenter);
  ringRow->addStretch(1);
  connect(saveButton, &QPushButton::clicked, this, [this] { kit::detach(save(), "PaymentPinScreen._save"); });
  column->addWidget(saveButton);
  outer->addWidget(card, 0, Qt::AlignHCenter | Qt::AlignTop);
  outer->addStretch(1);
  pages->addWidget(formPage);

  // Has to come after the widgets are built, since render() touches nearly all of them once a
  // status is known. Here hasPin is still empty, so it just shows the loading page.
  render();
  // A constructor cannot wait for a coroutine, so the load is detached and calls render() itself
  // when the answer is in.
  kit::detach(loadStatus(), "PaymentPinScreen.loadStatus");
}

// Defined here, where PaymentPinService is a complete type. The header only forward-declares it,
// and the unique_ptr member could not be destroyed from there.
PaymentPinScreen::~PaymentPinScreen() = default;

QString PaymentPinScreen::title() const { return header->title(); }

// A known status wins over loadFailed, which matters only while hasPin is empty. So hasPin = false
// gives "set", and an empty hasPin with loadFailed = true gives "failed".
QString PaymentPinScreen::mode() const {
  if (hasPin) return *hasPin ? QStringLiteral("change") : QStringLiteral("set");
  return loadFailed ? QStringLiteral("failed") : QStringLiteral("loading");
}

kit::Task<void> PaymentPinScreen::loadStatus() {
  QPointer<PaymentPinScreen> self(this);
  // Emptying hasPin first returns the page to its loading state and also blocks save(), which
  // refuses to run without a known status.
  hasPin.reset();
  loadFailed = false;
  render();
  // The outcome stays in locals until the page is known to be alive; writing to members straight
  // from the try or catch block could touch a destroyed object.
  bool answer = false;
  bool failed = false;
  try {
    auto asking = pins->hasPin();
    answer = co_await asking;
  } catch (...) {
    failed = true;
  }
  if (!self) co_return;
  loadFailed = failed;
  // On failure hasPin stays empty. Storing false instead would offer "Set PIN" to someone who may
  // already have one.
  if (!failed) hasPin = answer;
  render();
}

// Derives the whole view from the four state fields and changes none of them, so it can be called
// at any time. Code that changes one of those fields must call it afterwards or the page shows the
// old state.
void PaymentPinScreen::render() {
  if (!hasPin) {
    // The cast gives both branches a common type; pointers to two unrelated widget classes cannot
    // meet in one conditional expression.
    pages->setCurrentWidget(loadFailed ? static_cast<QWidget *>(errorPage) : loadingPage);
    return;
  }
  const bool exists = *hasPin;
  // badge and exists are captured by value, so the callback does not lean on this call's locals if
  // it runs again later.
  kit::setThemedStyleSheet(badge, [badge = badge, exists](const kit::ThemeData &t) {
    const QColor tint = exists ? t.colors.primary : pinAmber;
    kit::Icons::show(badge, exists ? QStringLiteral("lock") : QStringLiteral("lock_open"), tint, 28);
    // The tint is reused as a faint fill: alpha 31 of 255 is about 12 percent. Amber, for example,
    // becomes rgba(245, 158, 11, 31). A radius of 28 on the 56-pixel label makes it a circle.
    return QStringLiteral("background: rgba(%1, %2, %3, 31); border-radius: 28px;")
        .arg(tint.red())
        .arg(tint.green())
        .arg(tint.blue());
  });
  badge->setAccessibleName(exists ? QStringLiteral("Payment PIN is set") : QStringLiteral("Payment PIN is not set"));
  heading->setText(exists ? QStringLiteral("Change your payment PIN") : QStringLiteral("Set your payment PIN"));
  // The old PIN is needed only when one exists and no reset was confirmed. No PIN gives false, a
  // PIN gives true, and a PIN with confirmed set gives false again. save() computes the same
  // condition, and the two must agree or it would complain about a hidden field.
  const bool askCurrent = exists && !confirmed;
  currentPin->setVisible(askCurrent);
  forgotLink->setVisible(askCurrent);
  forgotLink->setEnabled(!saving);
  confirmedNotice->setVisible(exists && confirmed);
  // The error label is a separate widget, so hiding the field does not hide it. Without this, a
  // message could stay behind with no field above it.
  if (!askCurrent) setPinError(currentError, {});
  saveButton->setText(saving ? QStringLiteral("Saving...") : exists ? QStringLiteral("Change PIN") : QStringLiteral("Set PIN"));
  saveRing->setVisible(saving);
  // The ring carries no text, so its accessible name says what is in progress, and is emptied
  // again when idle.
  saveRing->setAccessibleName(saving ? exists ? QStringLiteral("Changing payment PIN") : QStringLiteral("Setting payment PIN")
                                     : QString());
  saveButton->setEnabled(!saving);
  pages->setCurrentWidget(formPage);
}

kit::Task<void> PaymentPinScreen::save() {
  // A repeated click or Enter during a request ends here, as does a save before the status is
  // known.
  if (saving || !hasPin) co_return;
  QPointer<PaymentPinScreen> self(this);
  // Taken before the request because hasPin becomes true on success, and the closing message still
  // has to tell a first PIN from a changed one.
  const bool exists = *hasPin;
  const bool askCurrent = exists && !confirmed;
  const QString current = currentPin->text().trimmed();
  const QString next = newPin->text().trimmed();
  const QString confirmation = confirmPin->text().trimmed();

  // An empty string means no problem. The three checks are worked out before any is shown, so one
  // attempt marks all the bad fields at once.
  const QString currentProblem =
      askCurrent && current.size() != 4 ? QStringLiteral("Enter your current 4-digit PIN.") : QString();
  const QString newProblem = next.size() != 4 ? QStringLiteral("Enter a 4-digit PIN.") : QString();
  // Length is tested before equality. With new PIN "1234", a confirmation of "123" asks for four
  // digits, while "1243" reports that the PINs do not match.
  const QString confirmProblem = confirmation.size() != 4 ? QStringLiteral("Confirm your 4-digit PIN.")
                                 : confirmation != next  ? QStringLiteral("PINs do not match.")
                                                         : QString();
  if (!currentProblem.isEmpty() || !newProblem.isEmpty() || !confirmProblem.isEmpty()) {
    setPinError(currentError, currentProblem);
    setPinError(newError, newProblem);
    setPinError(confirmError, confirmProblem);
    co_return;
  }

  // Set before the first co_await, so a second save() or a reset started while this one waits
  // returns at once. The typed values were copied above, so edits made meanwhile do not change
  // what is sent.
  saving = true;
  for (QLabel *error : {currentError, newError, confirmError}) setPinError(error, {});
  render();
  try {
    if (askCurrent) {
      // Checking the old PIN first lets a wrong one be reported under its own field. A check that
      // throws instead of answering goes to the catch block below, and the new PIN is not sent.
      auto checking = pins->verifyPin(current);
      const bool right = co_await checking;
      if (!self) co_return;
      if (!right) {
        saving = false;
        setPinError(currentError, QStringLiteral("Current PIN is incorrect."));
        render();
        co_return;
      }
    }
    // After a confirmed reset the server takes the new PIN without the old one.
    auto setting = pins->setPin(next, askCurrent ? std::optional<QString>(current) : std::nullopt);
    co_await setting;
    if (!self) co_return;
    // The fields are emptied only on success; after a failure the entries stay so the user can try
    // again.
    for (QLineEdit *field : {currentPin, newPin, confirmPin}) field->clear();
    saving = false;
    // A confirmed identity covers one change. The next one asks for the current PIN again.
    confirmed = false;
    hasPin = true;
    render();
    ErrorHandler::success(this, exists ? QStringLiteral("Payment PIN changed.") : QStringLiteral("Payment PIN set."));
  } catch (...) {
    if (!self) co_return;
    saving = false;
    render();
    ShowOptions options;
    options.message = QStringLiteral("Could not save payment PIN.");
    ErrorHandler::show(this, std::current_exception(), options);
  }
}

kit::Task<void> PaymentPinScreen::startPinReset() {
  if (saving) co_return;
  QPointer<PaymentPinScreen> self(this);
  // Borrows the flag of save(), so the save button and the forgot link are disabled while the code
  // is being sent, and the button reads "Saving..." during that time.
  saving = true;
  render();
  try {
    OnboardingService onboarding;
    auto sending = onboarding.sendOtp(QStringLiteral("email"), QStringLiteral("payment_pin_reset"));
    const OtpSendResult sent = co_await sending;
    if (!self) co_return;
    // Released before the dialog opens: the sending is over, and the wait for the user's code is
    // not a save. On "Cancel" the page is then already back to normal.
    saving = false;
    render();
    const QString hint = sent.destinationHint.isEmpty() ? QStringLiteral("your verified email") : sent.destinationHint;
    auto asking = promptForResetCode(hint);
    const bool accepted = co_await asking;
    // "Cancel" leaves confirmed as it was, so the form still asks for the current PIN.
    if (!accepted || !self) co_return;
    confirmed = true;
    setPinError(currentError, {});
    // The field is about to be hidden, so a half-typed old PIN should not linger in it.
    currentPin->clear();
    render();
  } catch (...) {
    if (!self) co_return;
    saving = false;
    render();
    ShowOptions options;
    options.message = QStringLiteral(
        "Could not send a reset code. If you have no verified email or phone on this account, contact Talvik support.");
    ErrorHandler::show(this, std::current_exception(), options);
  }
}

namespace {

// "Confirm it is you": the code field, its error, and the check against the server.
class ResetCodeDialog : public QWidget {
 public:
  explicit ResetCodeDialog(const QString &hint) {
    setObjectName(QStringLiteral("ResetCodeDialog"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 18, 20, 14);
    auto *title = new QLabel(QStringLiteral("Confirm it is you"));
    title->setStyleSheet(QStringLiteral("font-weight: bold; font-size: 18px;"));
    column->addWidget(title);
    auto *text = new QLabel(QStringLiteral("We sent a 6-digit code to ") + hint + QStringLiteral("."));
    text->setObjectName(QStringLiteral("resetCodeText"));
    text->setWordWrap(true);
    column->addWidget(text);
    code = new QLineEdit;
    code->setObjectName(QStringLiteral("resetCode"));
    code->setPlaceholderText(QStringLiteral("Verification code"));
    code->setAccessibleName(QStringLiteral("Verification code"));
    code->setMaxLength(6);
    // This only suggests a digit keyboard and filters nothing. check() tests the length, and the
    // server judges the code itself.
    code->setInputMethodHints(Qt::ImhDigitsOnly);
    column->addWidget(code);
    error = pinErrorLabel(QStringLiteral("resetCodeError"));
    column->addWidget(error);
    auto *actions = new QHBoxLayout;
    actions->addStretch(1);
    cancel = new QPushButton(QStringLiteral("Cancel"));
    // The value popped here becomes the result that promptForResetCode() waits for.
    connect(cancel, &QPushButton::clicked, this, [this] {
      if (auto *nav = kit::Navigator::of(this)) nav->pop(kit::Value(false));
    });
    actions->addWidget(cancel);
    confirm = new QPushButton(QStringLiteral("Confirm"));
    confirm->setObjectName(QStringLiteral("resetConfirm"));
    connect(confirm, &QPushButton::clicked, this, [this] { kit::detach(check(), "PaymentPinScreen._promptForResetCode"); });
    connect(code, &QLineEdit::returnPressed, this, [this] { kit::detach(check(), "PaymentPinScreen._promptForResetCode"); });
    actions->addWidget(confirm);
    column->addLayout(actions);
    // Queued, so focus is set from the event loop after the constructor has returned and the
    // dialog can be placed in its window.
    QMetaObject::invokeMethod(code, qOverload<>(&QWidget::setFocus), Qt::QueuedConnection);
  }

 private:
  kit::Task<void> check() {
    if (checking) co_return;
    const QString typed = code->text().trimmed();
    // Counted after trimming: "12345" and "12345 " both stop here with five characters and cost no
    // request.
    if (typed.size() != 6) {
      setPinError(error, QStringLiteral("Enter the 6-digit code."));
      co_return;
    }
    QPointer<ResetCodeDialog> self(this);
    setChecking(true);
    setPinError(error, {});
    try {
      OnboardingService onboarding;
      auto verifying = onboarding.verifyOtp(typed);
      // No result is read: returning without an exception counts as acceptance, and a refusal has
      // to arrive as a throw.
      co_await verifying;
      if (!self) co_return;
      // checking stays true on this path, so a further Enter cannot send the code again while the
      // dialog closes.
      if (auto *nav = kit::Navigator::of(this)) nav->pop(kit::Value(true));
    } catch (...) {
      if (!self) co_return;
      // The dialog stays open with the typed code in place and its buttons working again.
      setChecking(false);
      setPinError(error, QStringLiteral("That code is not right. Try again."));
    }
  }
  // "Cancel" is disabled too, so the user cannot answer false while a check that may still succeed
  // is running.
  void setChecking(bool on) {
    checking = on;
    confirm->setText(on ? QStringLiteral("Checking...") : QStringLiteral("Confirm"));
    confirm->setEnabled(!on);
    cancel->setEnabled(!on);
  }

  QLineEdit *code;
  QLabel *error;
  QPushButton *cancel;
  QPushButton *confirm;
  bool checking = false;
};

}  // namespace

// hint is taken by value because a coroutine keeps its parameters in its own frame; a reference
// could outlive the caller's string during the wait.
kit::Task<bool> PaymentPinScreen::promptForResetCode(QString hint) {
  kit::DialogOptions options;
  // A tap outside does not close the dialog, so a stray touch does not throw away a code that was
  // already sent.
  options.barrierDismissible = false;
  options.name = QStringLiteral("ResetCodeDialog");
  options.maxWidth = 420;
  auto showing = kit::showDialog(this, [hint] { return new ResetCodeDialog(hint); }, options);
  const kit::Value answer = co_await showing;
  co_return answer.asBool();
}

namespace {
// Initialising this constant at program start registers the page under its destination. Nothing
// reads the value, hence maybe_unused.
[[maybe_unused]] const bool paymentPinScreenDestination =
    Destinations::add(destination::paymentPin, [] { return new PaymentPinScreen; });
}  // namespace
