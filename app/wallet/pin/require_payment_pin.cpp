/*
 * Decides whether a payment may go on, trying the PIN stored behind device unlock before asking
 * for a typed one. requirePaymentPin() asks the server whether a PIN exists, tries the vault, and
 * otherwise opens PaymentPinDialog to verify or set up a PIN. The dialog's submit() calls the
 * service, and its result travels back through the navigator as a bool. After a correct typed PIN,
 * offerDeviceUnlock() may store it for next time. A true result follows a verifyPin() or setPin()
 * that succeeded.
 */
#include "app/wallet/pin/require_payment_pin.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include <memory>

#include "app/common/app_cloud.h"
#include "app/accounts/biometric_vault.h"
#include "app/common/errors/error_handler.h"
#include "app/wallet/pin/payment_pin_service.h"
#include "app/wallet/pin/payment_pin_screen.h"
#include "kit/ui/dialogs.h"
#include "kit/ui/icons.h"
#include "kit/ui/navigator.h"
#include "kit/ui/progress_ring.h"
#include "kit/ui/theme.h"

using namespace Qt::StringLiterals;

namespace {

QLineEdit *gatePinField(const QString &caption, const QString &name) {
  auto *field = new QLineEdit;
  field->setObjectName(name);
  field->setPlaceholderText(caption);
  field->setAccessibleName(caption);
  field->setEchoMode(QLineEdit::Password);
  field->setMaxLength(4);
  field->setValidator(new QRegularExpressionValidator(QRegularExpression(u"[0-9]{0,4}"_s), field));
  field->setInputMethodHints(Qt::ImhDigitsOnly);
  return field;
}

// ErrorHandler::show() takes an exception, so a plain message needs one made for it. errorText is
// the cause inside that exception, and message is passed as the text to show.
void showPinError(QWidget *context, const char *errorText, const QString &message) {
  ShowOptions options;
  options.message = message;
  ErrorHandler::show(context, std::make_exception_ptr(std::runtime_error(errorText)), options);
}

}  // namespace

kit::Task<bool> requirePaymentPin(QWidget *context) {
  QPointer<QWidget> alive(context);
  // Shared between this coroutine and the dialog builder. The dialog receives a raw pointer, so
  // the service has to outlive it, and this frame holds it until the dialog has answered.
  auto pins = std::make_shared<PaymentPinService>();
  auto asking = pins->hasPin();
  // Not caught here: when the server cannot say whether a PIN exists, the exception goes to the
  // caller and no dialog opens.
  const bool exists = co_await asking;
  if (!alive) co_return false;
  const QString uid = AppCloud::currentUid();
  if (exists && !uid.isEmpty()) {
    BiometricVault vault;
    std::optional<QString> saved;
    try {
      auto unlocking = vault.unlockPin(uid);
      // A throw leaves saved empty, which leads to the typed PIN like a vault with nothing to
      // give.
      saved = co_await unlocking;
    } catch (...) {
    }
    if (saved) {
      // Three outcomes: true passes, false means the server rejected the saved PIN, and empty
      // means there was no answer.
      std::optional<bool> right;
      try {
        auto checking = pins->verifyPin(*saved);
        right = co_await checking;
      } catch (...) {
        // No answer: the saved PIN stays and the dialog asks.
      }
      if (right && *right) co_return true;
      // The saved PIN no longer matches, for instance after a change on another device. It is
      // forgotten so the next payment does not try it again, and the dialog asks in its place.
      if (right && !*right) {
        try {
          auto forgetting = vault.forgetPin(uid);
          co_await forgetting;
        } catch (...) {
        }
      }
    }
    // Unlocking and checking both wait, so the screen may have closed since the last test.
    if (!alive) co_return false;
  }
  kit::DialogOptions options;
  options.barrierDismissible = false;
  options.name = u"PaymentPinDialog"_s;
  options.maxWidth = 420;
  const PaymentPinDialog::Mode mode = exists ? PaymentPinDialog::Mode::verify : PaymentPinDialog::Mode::setup;
  auto showing = kit::showDialog(alive, [pins, mode] { return new PaymentPinDialog(pins.get(), mode); }, options);
  const kit::Value answer = co_await showing;
  co_return answer.asBool();
}

// The mode is fixed for the dialog's lifetime. Setup adds confirmField and verify adds forgot;
// later code tells them apart by testing these pointers for null.
PaymentPinDialog::PaymentPinDialog(PaymentPinService *service, Mode m, QWidget *parent)
    : QWidget(parent), pins(service), mode(m) {
  setObjectName(u"PaymentPinDialog"_s);
  const bool setup = mode == Mode::setup;
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(20, 18, 20, 14);
  column->setSpacing(10);
  auto *titleRow = new QHBoxLayout;
  auto *icon = new QLabel;
  kit::Icons::showThemed(icon, u"pin"_s, &kit::ColorScheme::primary, 24);
  titleRow->addWidget(icon);
  auto *title = new QLabel(setup ? u"Set payment PIN"_s : u"Enter payment PIN"_s);
  title->setObjectName(u"pinDialogTitle"_s);
  title->setStyleSheet(u"font-weight: bold; font-size: 18px;"_s);
  titleRow->addWidget(title, 1);
  column->addLayout(titleRow);
  auto *text = new QLabel(setup ? u"Create a 4-digit PIN before completing payment actions."_s
                                : u"Confirm your 4-digit PIN to continue."_s);
  text->setWordWrap(true);
  column->addWidget(text);
  pinField = gatePinField(setup ? u"New PIN"_s : u"Payment PIN"_s, u"pinField"_s);
  column->addWidget(pinField);
  connect(pinField, &QLineEdit::returnPressed, this, [this] {
    if (confirmField) confirmField->setFocus();
    if (!busy) kit::detach(submit(), "PaymentPinDialog._submit");
  });
  if (setup) {
    confirmField = gatePinField(u"Confirm PIN"_s, u"confirmField"_s);
    column->addWidget(confirmField);
    connect(confirmField, &QLineEdit::returnPressed, this, [this] {
      if (!busy) kit::detach(submit(), "PaymentPinDialog._submit");
    });
  } else {
    forgot = new QPushButton(u"Forgot your PIN? Reset it"_s);
    forgot->setObjectName(u"forgotPin"_s);
    forgot->setFlat(true);
    connect(forgot, &QPushButton::clicked, this, [this] { forgotPin(); });
    column->addWidget(forgot, 0, Qt::AlignLeft);
  }
  auto *actions = new QHBoxLayout;
  actions->addStretch(1);
  cancel = new QPushButton(u"Cancel"_s);
  connect(cancel, &QPushButton::clicked, this, [this] { close(false); });
  actions->addWidget(cancel);
  main = new QPushButton(setup ? u"Set PIN"_s : u"Continue"_s);
  main->setObjectName(u"pinSubmit"_s);
  main->setDefault(true);
  // The ring sits in the middle of the button, where the label would be, so render() blanks the
  // text while busy.
  auto *ringRow = new QHBoxLayout(main);
  ringRow->setContentsMargins(0, 0, 0, 0);
  auto *spinner = new kit::ProgressRing;
  spinner->setDiameter(16);
  ring = spinner;
  ringRow->addWidget(spinner, 0, Qt::AlignCenter);
  connect(main, &QPushButton::clicked, this, [this] { kit::detach(submit(), "PaymentPinDialog._submit"); });
  actions->addWidget(main);
  column->addLayout(actions);
  render();
  QMetaObject::invokeMethod(pinField, qOverload<>(&QWidget::setFocus), Qt::QueuedConnection);
}

void PaymentPinDialog::render() {
  const bool setup = mode == Mode::setup;
  if (forgot) {
    // The first wrong PIN may be a slip, so the reset link waits for the second: hidden at 0 and
    // 1, shown from 2.
    forgot->setVisible(wrong >= 2);
    forgot->setEnabled(!busy);
  }
  cancel->setEnabled(!busy);
  main->setEnabled(!busy);
  main->setText(busy ? QString() : setup ? u"Set PIN"_s : u"Continue"_s);
  ring->setVisible(busy);
}

void PaymentPinDialog::close(bool value) {
  if (kit::Navigator *nav = kit::Navigator::of(this)) nav->pop(kit::Value(value));
}

void PaymentPinDialog::forgotPin() {
  kit::Navigator *nav = kit::Navigator::of(this);
  if (!nav) return;
  // The navigator is fetched before the pop because this dialog may be destroyed by it. From here
  // on the code uses only the guarded local pointer, not a member.
  QPointer<kit::Navigator> navigator(nav);
  // The payment waiting on this dialog gets false. The user has to start it again after the reset.
  nav->pop(kit::Value(false));
  if (!navigator) return;
  kit::detach(navigator->push(std::make_unique<kit::PageRoute>([] { return new PaymentPinScreen; })),
              "PaymentPinDialog._forgotPin");
}

kit::Task<void> PaymentPinDialog::submit() {
  if (busy) co_return;
  QPointer<PaymentPinDialog> self(this);
  const QString pin = pinField->text().trimmed();
  // In verify mode there is no second field, and the empty string is not looked at.
  const QString confirmation = confirmField ? confirmField->text().trimmed() : QString();
  const bool setup = mode == Mode::setup;
  // Only equality is tested here. Two matching entries of "12" go on to setPin(), whose validation
  // throws, and the catch block below shows the failure.
  if (setup && pin != confirmation) {
    showPinError(this, "pin mismatch", u"PINs do not match."_s);
    co_return;
  }
  // Blocks a second submit and disables "Cancel" until there is an answer. On success it is not
  // reset, as the dialog closes.
  busy = true;
  render();
  try {
    if (setup) {
      auto setting = pins->setPin(pin);
      co_await setting;
      if (!self) co_return;
      ErrorHandler::success(this, u"Payment PIN set."_s);
      close(true);
      co_return;
    }
    auto checking = pins->verifyPin(pin);
    const bool right = co_await checking;
    if (!self) co_return;
    if (!right) {
      busy = false;
      // Counts PINs the server rejected. A failed call goes to the catch block and does not bring
      // the reset link closer.
      ++wrong;
      render();
      showPinError(this, "incorrect pin", u"Incorrect payment PIN."_s);
      co_return;
    }
    // Awaited before close(), since the offer uses this dialog as its context.
    auto offering = offerDeviceUnlock(pin);
    co_await offering;
    if (self) close(true);
  } catch (...) {
    if (!self) co_return;
    busy = false;
    render();
    ShowOptions options;
    options.message = setup ? u"Could not set payment PIN."_s : u"Could not verify payment PIN."_s;
    ErrorHandler::show(this, std::current_exception(), options);
  }
}

// Does nothing without a signed-in user or usable device unlock, or when a PIN is already stored
// or the offer was turned down before.
kit::Task<void> PaymentPinDialog::offerDeviceUnlock(QString pin) {
  const QString uid = AppCloud::currentUid();
  BiometricVault vault;
  if (uid.isEmpty() || !vault.available()) co_return;
  auto saved = vault.hasPin(uid);
  const bool already = co_await saved;
  auto declined = vault.pinDeclined(uid);
  const bool refused = co_await declined;
  if (already || refused) co_return;
  const QString label = vault.label();
  kit::AlertOptions alert;
  alert.title = u"Use "_s + label + u" for payments?"_s;
  alert.content = u"Next time, confirm payments with "_s + label + u" instead of typing your PIN. Your PIN stays on this phone, locked by "_s +
                  label + u"."_s;
  alert.actions = {{u"Not now"_s, kit::Value(false)}, {u"Use "_s + label, kit::Value(true), kit::DialogAction::Role::Primary}};
  auto asking = kit::showAlert(this, alert);
  const kit::Value answer = co_await asking;
  try {
    // A bool means one of the two buttons was pressed. Any other answer stores neither the PIN nor
    // a refusal, so the question can come up again.
    if (answer.isBool() && answer.asBool()) {
      auto saving = vault.savePin(uid, pin);
      co_await saving;
    } else if (answer.isBool()) {
      auto declining = vault.declinePin(uid);
      co_await declining;
    }
  } catch (...) {
    // The offer comes again after the next typed PIN.
  }
}
