/*
 * Puts a PIN screen between sign-in and the child screen when the account document asks for it.
 * Snapshots and a successful check both end in decide(), which picks the waiting or error view,
 * the child or the PIN screen. verify() and forgotPin() are coroutines that can outlive the
 * widget, so they hold a QPointer to it and test it after each wait. The controls are QPointers
 * too, since the screen that owns them can be replaced while the gate lives on.
 */
#include "app/shell/gates/two_step_gate.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "app/app_scope.h"
#include "app/wallet/pin/payment_pin_screen.h"
#include "app/accounts/auth_service.h"
#include "app/common/errors/error_handler.h"
#include "app/wallet/pin/payment_pin_service.h"
#include "kit/ui/icons.h"
#include "kit/errors.h"
#include "kit/ui/navigator.h"
#include "kit/ui/theme.h"

TwoStepGate::TwoStepGate(QString uid, ChildFactory makeChild, QWidget *parent)
    : AccountGate(std::move(uid), std::move(makeChild), parent), pins(std::make_unique<PaymentPinService>()) {
  // Called here and not in a base constructor, where a virtual call would not yet reach this
  // class's decide().
  start();
}

// Defined here because the header only forward-declares PaymentPinService, and unique_ptr needs
// the complete type to delete it.
TwoStepGate::~TwoStepGate() = default;

// Drops the typed digits and the passed check before the base class takes the new uid, so a
// decision made during that call cannot let the next user in on the last one's PIN.
void TwoStepGate::setUid(const QString &newUid) {
  if (pinField) pinField->clear();
  verified = false;
  AccountGate::setUid(newUid);
}

void TwoStepGate::decide() {
  if (showWaitingOrError()) return;
  // A document without this field, or with a value that is not a bool, counts as switched off.
  const bool enabled = document().data().value(QStringLiteral("twoStepPinEnabled")).optBool().value_or(false);
  if (!enabled || verified) return showChild();
  // An already shown PIN screen is left alone, so a new snapshot does not wipe half-typed digits.
  if (shownKind() != QLatin1String("verify")) showOwn(buildVerificationScreen(), QStringLiteral("verify"));
}

QWidget *TwoStepGate::buildVerificationScreen() {
  auto *screen = new QWidget;
  screen->setObjectName(QStringLiteral("TwoStepVerification"));
  screen->setAutoFillBackground(true);
  auto *outer = new QVBoxLayout(screen);
  outer->addStretch(1);
  auto *column = new QWidget;
  column->setMaximumWidth(420);
  auto *box = new QVBoxLayout(column);
  box->setSpacing(12);
  auto *badge = new QLabel;
  badge->setFixedSize(64, 64);
  kit::setThemedBackground(badge, &kit::ColorScheme::primary, QStringLiteral(" border-radius: 32px;"));
  kit::Icons::show(badge, QStringLiteral("verified_user"), Qt::white, 30);
  box->addWidget(badge, 0, Qt::AlignHCenter);
  auto *title = new QLabel(QStringLiteral("Verify it is you"));
  title->setAlignment(Qt::AlignCenter);
  title->setStyleSheet(QStringLiteral("font-weight: bold; font-size: 18px;"));
  box->addWidget(title);
  auto *text = new QLabel(QStringLiteral("Enter your Payment PIN to finish signing in."));
  text->setAlignment(Qt::AlignCenter);
  kit::setThemedColor(text, &kit::ColorScheme::onSurfaceVariant);
  box->addWidget(text);
  pinField = new QLineEdit;
  pinField->setObjectName(QStringLiteral("pinField"));
  pinField->setPlaceholderText(QStringLiteral("Payment PIN"));
  pinField->setAccessibleName(QStringLiteral("Payment PIN"));
  pinField->setEchoMode(QLineEdit::Password);
  pinField->setMaxLength(4);
  // The pattern also accepts fewer than four digits, so Enter submits "12" as it stands and the
  // PIN service judges it.
  pinField->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,4}")), pinField));
  pinField->setInputMethodHints(Qt::ImhDigitsOnly);
  connect(pinField, &QLineEdit::returnPressed, this, [this] { kit::detach(verify(), "TwoStepGate._verify"); });
  box->addWidget(pinField);
  continueButton = new QPushButton(QStringLiteral("Continue"));
  continueButton->setMinimumHeight(48);
  connect(continueButton, &QPushButton::clicked, this, [this] { kit::detach(verify(), "TwoStepGate._verify"); });
  box->addWidget(continueButton);
  forgotButton = new QPushButton(forgotLabel);
  forgotButton->setFlat(true);
  connect(forgotButton, &QPushButton::clicked, this, [this] { kit::detach(forgotPin(), "TwoStepGate._forgotPin"); });
  box->addWidget(forgotButton);
  signOutButton = new QPushButton(QStringLiteral("Sign out"));
  signOutButton->setFlat(true);
  connect(signOutButton, &QPushButton::clicked, this, [this] {
    if (AuthService *auth = AppScope::authService(this)) kit::detach(auth->signOut(), "TwoStepGate.signOut");
  });
  box->addWidget(signOutButton);
  outer->addWidget(column, 0, Qt::AlignHCenter);
  outer->addStretch(1);
  // The counters belong to the gate, not the screen: a screen rebuilt after two wrong tries shows
  // the reset link at once.
  refreshControls();
  pinField->setFocus();
  return screen;
}

// Brings the buttons in line with busy and wrongCount. Does nothing until all four controls exist,
// or once their screen is gone.
void TwoStepGate::refreshControls() {
  if (!pinField || !continueButton || !forgotButton || !signOutButton) return;
  continueButton->setEnabled(!busy);
  continueButton->setText(busy ? QStringLiteral("Checking...") : QStringLiteral("Continue"));
  forgotButton->setVisible(wrongCount >= 2);
  forgotButton->setEnabled(!busy);
  signOutButton->setEnabled(!busy);
}

kit::Task<void> TwoStepGate::verify() {
  // The buttons are disabled during a check but the field's Enter key is not, so this test stops a
  // second check from starting.
  if (busy) co_return;
  QPointer<TwoStepGate> self(this);
  busy = true;
  refreshControls();
  const QString pin = pinField ? pinField->text().trimmed() : QString();
  try {
    auto checking = pins->verifyPin(pin);
    const bool ok = co_await checking;
    if (!self) co_return;
    if (!ok) {
      ++wrongCount;
      ShowOptions options;
      // The count is already raised here: the first miss gives 1 and the plain text, the second
      // gives 2 and the text that names the reset link.
      options.message = wrongCount < 2 ? QStringLiteral("Incorrect Payment PIN.")
                                       : QStringLiteral("Incorrect Payment PIN. Forgot it? Tap \"") + forgotLabel +
                                             QStringLiteral("\".");
      ErrorHandler::show(this, std::make_exception_ptr(kit::UserError(QStringLiteral("incorrect pin"))), options);
    } else {
      if (pinField) pinField->clear();
      verified = true;
    }
  } catch (...) {
    if (!self) co_return;
    ShowOptions options;
    options.message = QStringLiteral("Could not verify.");
    ErrorHandler::show(this, std::current_exception(), options);
  }
  // Reached after a right PIN, a wrong one and a failed call alike, so the buttons come back in
  // each case.
  busy = false;
  refreshControls();
  if (verified) decide();
}

// Waits until the PIN page is closed, then starts the count again from zero, which hides the reset
// link whether or not the PIN was changed.
kit::Task<void> TwoStepGate::forgotPin() {
  QPointer<TwoStepGate> self(this);
  kit::Navigator *nav = kit::Navigator::of(this);
  if (!nav) co_return;
  auto closed = nav->push(std::make_unique<kit::PageRoute>([] { return new PaymentPinScreen; }));
  co_await closed;
  if (!self) co_return;
  wrongCount = 0;
  refreshControls();
}
