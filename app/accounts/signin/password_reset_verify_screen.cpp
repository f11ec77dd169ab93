/*
 * Collects the reset code and a new password on one page and submits them together. The screen
 * opens with the result of a send that has already happened, so the cooldown starts at once.
 * Input, cooldown ticks and finished requests all lead to refresh(), which derives the widgets
 * from result, obscured, submitting and resending. submit() closes the route with true on success,
 * while resend() replaces result and restarts the cooldown.
 */
#include "app/accounts/signin/password_reset_verify_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/common/errors/error_handler.h"
#include "app/accounts/signin/password_reset_service.h"
#include "app/common/busy_button.h"
#include "app/common/centred_form_column.h"
#include "app/common/code_boxes.h"
#include "app/common/page_header.h"
#include "kit/ui/icons.h"
#include "kit/errors.h"
#include "kit/ui/navigator.h"
#include "kit/ui/theme.h"

namespace {

// Shown under the description whenever the latest send result has devMode set.
const QString devModeWarning = QStringLiteral("Talvik could not send your code just now. Please try again in a moment.");

}  // namespace

PasswordResetVerifyScreen::PasswordResetVerifyScreen(QString id, SendResult sendResult, Backend services,
                                                     QWidget *parent)
    : QWidget(parent), identifier(std::move(id)), result(std::move(sendResult)), backend(std::move(services)) {
  auto *outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(new PageHeader(QStringLiteral("Reset password")));
  auto *column = addCentredFormColumn(outer, 24);

  auto *badge = new QLabel;
  badge->setFixedSize(72, 72);
  kit::setThemedBackground(badge, &kit::ColorScheme::primaryContainer, QStringLiteral(" border-radius: 36px;"));
  kit::Icons::showThemed(badge, QStringLiteral("lock"), &kit::ColorScheme::primary, 34);
  column->addWidget(badge, 0, Qt::AlignHCenter);

  descriptionLabel = new QLabel;
  descriptionLabel->setObjectName(QStringLiteral("description"));
  descriptionLabel->setWordWrap(true);
  descriptionLabel->setAlignment(Qt::AlignCenter);
  column->addWidget(descriptionLabel);
  warning = new QLabel(devModeWarning);
  warning->setObjectName(QStringLiteral("devModeWarning"));
  warning->setWordWrap(true);
  warning->setAlignment(Qt::AlignCenter);
  warning->setStyleSheet(QStringLiteral("color: #B26A00; font-size: 12px;"));
  column->addWidget(warning);

  boxes = new CodeBoxes;
  column->addWidget(boxes, 0, Qt::AlignHCenter);
  connect(boxes, &CodeBoxes::codeChanged, this, [this] { refresh(); });

  resendButton = new QPushButton;
  resendButton->setObjectName(QStringLiteral("resend"));
  kit::setButtonVariant(resendButton, kit::ButtonVariant::Text);
  connect(resendButton, &QPushButton::clicked, this, [this] { resend(); });
  column->addWidget(resendButton, 0, Qt::AlignHCenter);

  // Builds both password fields alike. They start hidden, matching the initial refresh(), which
  // then takes over the echo mode.
  auto passwordField = [](const QString &name, const QString &placeholder) {
    auto *edit = new QLineEdit;
    edit->setObjectName(name);
    edit->setPlaceholderText(placeholder);
    edit->setAccessibleName(placeholder);
    edit->setEchoMode(QLineEdit::Password);
    kit::Icons::showThemed(edit->addAction(QIcon(), QLineEdit::LeadingPosition), {QStringLiteral("lock"), &kit::ColorScheme::onSurfaceVariant, 20});
    return edit;
  };
  newPassword = passwordField(QStringLiteral("newPassword"), QStringLiteral("New password"));
  eye = new QToolButton;
  eye->setObjectName(QStringLiteral("showPasswords"));
  eye->setCursor(Qt::PointingHandCursor);
  eye->setAutoRaise(true);
  // One eye serves both fields, since refresh() applies the same echo mode to each.
  connect(eye, &QToolButton::clicked, this, [this] {
    obscured = !obscured;
    refresh();
  });
  auto *passwordRow = new QHBoxLayout;
  passwordRow->addWidget(newPassword, 1);
  passwordRow->addWidget(eye);
  column->addLayout(passwordRow);
  auto *hint = new QLabel(QStringLiteral("At least 6 characters"));
  kit::setThemedColor(hint, &kit::ColorScheme::onSurfaceVariant, QStringLiteral(" font-size: 12px;"));
  column->addWidget(hint);
  confirmation = passwordField(QStringLiteral("confirmation"), QStringLiteral("Confirm new password"));
  column->addWidget(confirmation);
  // Both fields have to trigger a refresh, because a change in either can make or break the match
  // that canSubmit() tests.
  connect(newPassword, &QLineEdit::textChanged, this, [this] { refresh(); });
  connect(confirmation, &QLineEdit::textChanged, this, [this] { refresh(); });
  connect(confirmation, &QLineEdit::returnPressed, this, [this] { submit(); });

  submitButton = new BusyButton(QStringLiteral("Reset password"));
  submitButton->setMinimumHeight(48);
  kit::setButtonVariant(submitButton, kit::ButtonVariant::Filled);
  submitButton->setObjectName(QStringLiteral("submit"));
  connect(submitButton, &QPushButton::clicked, this, [this] { submit(); });
  column->addWidget(submitButton);
  column->addStretch(1);

  cooldown = new ResendCooldown(this);
  connect(cooldown, &ResendCooldown::changed, this, [this] { refresh(); });
  // Started before the first refresh(), so Resend already shows its countdown when the page
  // appears.
  cooldown->start(ResendCooldown::sendCooldownSeconds);
  refresh();
}

// All conditions must hold: a full code, at least 6 characters, equal passwords and no request in
// progress. "abc12" typed twice still fails, having 5 characters. The length is counted in UTF-16
// units, so a character outside the basic plane counts as two.
bool PasswordResetVerifyScreen::canSubmit() const {
  return boxes->complete() && newPassword->text().size() >= 6 && confirmation->text() == newPassword->text() &&
         !submitting;
}

// A generic message from the server takes precedence over the sentence that names channel and
// destination.
QString PasswordResetVerifyScreen::description() const {
  if (result.genericMessage) return *result.genericMessage;
  return QStringLiteral("Enter the 6-digit code we sent via %1 to %2")
      .arg(codeChannelLabel(result.channel), result.destinationHint);
}

void PasswordResetVerifyScreen::refresh() {
  descriptionLabel->setText(description());
  warning->setVisible(result.devMode);
  // The seconds are part of the label, so the text is rebuilt on each tick of the cooldown.
  resendButton->setText(cooldown->running() ? QStringLiteral("Resend code in %1s").arg(cooldown->seconds())
                                            : QStringLiteral("Resend code"));
  resendButton->setEnabled(!cooldown->running() && !resending);
  // Changing the echo mode leaves the typed text untouched, so this can run on every refresh.
  const auto echo = obscured ? QLineEdit::Password : QLineEdit::Normal;
  newPassword->setEchoMode(echo);
  confirmation->setEchoMode(echo);
  // The eye is open while the passwords are hidden and struck through while they show.
  kit::Icons::showThemed(eye, {obscured ? QStringLiteral("visibility") : QStringLiteral("visibility_off"),
                               &kit::ColorScheme::onSurfaceVariant, 20});
  eye->setAccessibleName(obscured ? QStringLiteral("Show passwords") : QStringLiteral("Hide passwords"));
  submitButton->setEnabled(canSubmit());
  submitButton->setBusy(submitting, QStringLiteral("Resetting password"));
}

void PasswordResetVerifyScreen::submit() {
  // Return in the confirmation field gets here even while the button is disabled. Differing
  // passwords are explained; a short password or an incomplete code just returns, as the hint and
  // the empty boxes already show what is lacking.
  if (!canSubmit()) {
    if (!newPassword->text().isEmpty() && newPassword->text() != confirmation->text())
      ErrorHandler::show(this, std::make_exception_ptr(kit::UserError(QStringLiteral("password mismatch"))),
                         {.message = QStringLiteral("Passwords do not match.")});
    return;
  }
  // Set before the request starts, so canSubmit() turns false and a second Return or click has no
  // effect.
  submitting = true;
  refresh();
  // Code, identifier and password are passed as parameters and so copied into the coroutine frame;
  // edits made in the fields during the request do not change what was sent.
  kit::detach(
      [](QPointer<PasswordResetVerifyScreen> self, QString code, QString id, QString password) -> kit::Task<void> {
        std::exception_ptr failure;
        try {
          auto resetting = self->backend.verifyAndReset(code, id, password);
          co_await resetting;
        } catch (...) {
          failure = std::current_exception();
        }
        if (!self) co_return;
        if (!failure) {
          // Reset before closing, because the close may destroy the screen and leave no object to
          // write to. The pointer is tested again afterwards for the same reason.
          self->submitting = false;
          if (auto *route = kit::Route::of(self)) route->close(true);
          if (self) self->refresh();
          co_return;
        }
        ErrorHandler::show(self, failure);
        // Only the code is cleared; the passwords stay, so the user needs to enter just a new
        // code.
        self->boxes->clear();
        self->boxes->focusFirst();
        self->submitting = false;
        self->refresh();
      }(this, boxes->code(), identifier, newPassword->text()),
      "PasswordResetVerifyScreen.submit");
}

void PasswordResetVerifyScreen::resend() {
  // Repeats the button's conditions, so a call from elsewhere cannot bypass the cooldown or
  // overlap a running request.
  if (resending || cooldown->running()) return;
  resending = true;
  refresh();
  kit::detach(
      [](QPointer<PasswordResetVerifyScreen> self, QString id, QString channel) -> kit::Task<void> {
        std::exception_ptr failure;
        std::optional<SendResult> sent;
        try {
          auto sending = self->backend.sendCode(id, channel);
          sent = co_await sending;
        } catch (...) {
          failure = std::current_exception();
        }
        if (!self) co_return;
        if (sent) {
          // The new result replaces the old one as a whole, so the description, the warning and
          // the channel of the next resend follow the latest reply. After a failure the earlier
          // result stays and the cooldown is not restarted.
          self->result = *sent;
          self->cooldown->start(ResendCooldown::sendCooldownSeconds);
          ErrorHandler::success(self, QStringLiteral("A new code was sent."));
        } else {
          ErrorHandler::show(self, failure);
        }
        // Cleared on success and failure alike. After a failure Resend is available again at once,
        // as no cooldown was started.
        self->resending = false;
        self->refresh();
      }(this, identifier, result.channel),
      "PasswordResetVerifyScreen.resend");
}

// Wires the screen to PasswordResetService. In verifyAndReset the three strings share one type, so
// the compiler would not notice a swap: the order is code, identifier, new password.
PasswordResetVerifyScreen::Backend PasswordResetVerifyScreen::standardBackend() {
  Backend b;
  // Stateless; one for the process so that no call outlives its service.
  static PasswordResetService reset;
  b.sendCode = [](QString identifier, std::optional<QString> channel) {
    return reset.sendCode(identifier, channel);
  };
  b.verifyAndReset = [](QString code, QString identifier, QString newPassword) {
    return reset.verifyAndReset(code, identifier, newPassword);
  };
  return b;
}
