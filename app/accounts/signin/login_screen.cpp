#include "app/accounts/signin/login_screen.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/app_scope.h"
#include "app/accounts/auth_service.h"
#include "app/accounts/biometric_vault.h"
#include "app/accounts/signin/password_reset_service.h"
#include "app/common/errors/error_handler.h"
#include "app/common/files/app_assets.h"
#include "app/common/busy_button.h"
#include "app/common/centred_form_column.h"
#include "kit/ui/icons.h"
#include "kit/clock.h"
#include "kit/errors.h"
#include "kit/ui/dialogs.h"
#include "kit/ui/navigator.h"
#include "kit/task.h"
#include "kit/ui/theme.h"

namespace {

QLabel *errorLabel() {
  auto *label = new QLabel;
  label->setWordWrap(true);
  kit::setThemedStyleSheet(label, [](const kit::ThemeData &t) { return QStringLiteral("color: %1;").arg(t.colors.error.name()); });
  label->hide();
  return label;
}

void setError(QLabel *label, const QString &text) {
  label->setText(text);
  label->setVisible(!text.isEmpty());
}

}  // namespace

bool LoginScreen::looksLikePhone(const QString &text) {
  const QString t = text.trimmed();
  if (t.isEmpty() || t.contains(QLatin1Char('@'))) return false;
  static const QRegularExpression allowed(QStringLiteral("^[+\\d\\s().-]+$"));
  if (!allowed.match(t).hasMatch()) return false;
  int digits = 0;
  for (const QChar c : t) digits += c.isDigit() && c.unicode() < 128 ? 1 : 0;
  return digits >= 7;
}

bool LoginScreen::isValidPhone(const QString &text) { return !AuthService::internationalPhone(text).isEmpty(); }

LoginScreen::LoginScreen(bool startWithSignUp, QWidget *parent)
    : LoginScreen(startWithSignUp, standardBackend(), parent) {}

LoginScreen::LoginScreen(bool startWithSignUp, Backend services, QWidget *parent)
    : QWidget(parent), backend(std::move(services)), login(!startWithSignUp) {
  build();
  SignupFunnelHooks::call(backend.funnel.opened);
  SignupFunnelHooks::call(login ? backend.funnel.signInForm : backend.funnel.signUpForm);
  kit::detach(loadQuickSignIn(), "LoginScreen.loadQuickSignIn");
}

void LoginScreen::build() {
  const auto &theme = kit::ThemeHost::instance()->theme();
  auto *outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto *column = addCentredFormColumn(outer, 32, 10);

  auto *logo = new QLabel;
  logo->setAccessibleName(QStringLiteral("Talvik logo"));
  logo->setPixmap(QPixmap(AppAssets::path(QStringLiteral("assets/brand/talvik-bubble.png")))
                      .scaled(88, 88, Qt::KeepAspectRatio, Qt::SmoothTransformation));
  column->addWidget(logo, 0, Qt::AlignHCenter);
  auto *name = new QLabel(QStringLiteral("Talvik"));
  name->setFont(theme.font(theme.text.displaySmall));
  column->addWidget(name, 0, Qt::AlignHCenter);
  column->addWidget(new QLabel(QStringLiteral("Connect. Chat. Pay.")), 0, Qt::AlignHCenter);
  column->addSpacing(16);

  auto googleBlock = [this](bool dividerFirst) {
    auto *block = new QWidget;
    auto *blockColumn = new QVBoxLayout(block);
    blockColumn->setContentsMargins(0, 0, 0, 0);
    auto *divider = new QWidget;
    auto *dividerRow = new QHBoxLayout(divider);
    dividerRow->setContentsMargins(0, 4, 0, 4);
    auto rule = [] {
      auto *line = new QFrame;
      line->setFrameShape(QFrame::HLine);
      line->setFrameShadow(QFrame::Plain);
      return line;
    };
    dividerRow->addWidget(rule(), 1);
    dividerRow->addWidget(new QLabel(QStringLiteral("or")));
    dividerRow->addWidget(rule(), 1);
    auto *google = new BusyButton(QStringLiteral("G   Continue with Google"));
    google->setObjectName(QStringLiteral("google"));
    google->setMinimumHeight(48);
    kit::setButtonVariant(google, kit::ButtonVariant::Outlined);
    connect(google, &QPushButton::clicked, this, [this] { signInWithGoogle(); });
    googleButtons << google;
    if (dividerFirst) blockColumn->addWidget(divider);
    blockColumn->addWidget(google);
    if (!dividerFirst) blockColumn->addWidget(divider);
    return block;
  };
  googleTop = googleBlock(false);
  column->addWidget(googleTop);

  identifierLabel = new QLabel;
  column->addWidget(identifierLabel);
  auto *identifierRow = new QHBoxLayout;
  identifierIcon = new QLabel;
  identifierIcon->setObjectName(QStringLiteral("identifierIcon"));
  identifierIcon->setFixedWidth(22);
  identifierRow->addWidget(identifierIcon);
  identifier = new QLineEdit;
  identifier->setObjectName(QStringLiteral("identifier"));
  identifier->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase);
  identifierRow->addWidget(identifier, 1);
  column->addLayout(identifierRow);
  identifierError = errorLabel();
  identifierError->setObjectName(QStringLiteral("identifierError"));
  column->addWidget(identifierError);
  connect(identifier, &QLineEdit::textEdited, this, [this] {
    setError(identifierError, {});
    refresh();
  });
  connect(identifier, &QLineEdit::returnPressed, this, [this] { password->setFocus(); });

  column->addWidget(new QLabel(QStringLiteral("Password")));
  password = new QLineEdit;
  password->setObjectName(QStringLiteral("password"));
  password->setEchoMode(QLineEdit::Password);
  kit::Icons::showThemed(password->addAction(QIcon(), QLineEdit::LeadingPosition), {QStringLiteral("lock"), &kit::ColorScheme::onSurfaceVariant, 20});
  column->addWidget(password);
  passwordHint = new QLabel;
  passwordHint->setObjectName(QStringLiteral("passwordHint"));
  column->addWidget(passwordHint);
  passwordError = errorLabel();
  passwordError->setObjectName(QStringLiteral("passwordError"));
  column->addWidget(passwordError);
  connect(password, &QLineEdit::textEdited, this, [this] {
    setError(passwordError, {});
    refresh();
  });
  connect(password, &QLineEdit::returnPressed, this, [this] {
    if (!busy) submit();
  });

  forgot = new BusyButton(QStringLiteral("Forgot password?"));
  forgot->setObjectName(QStringLiteral("forgot"));
  kit::setButtonVariant(forgot, kit::ButtonVariant::Text);
  connect(forgot, &QPushButton::clicked, this, [this] { sendPasswordReset(); });
  column->addWidget(forgot, 0, Qt::AlignRight);

  rememberBox = new QCheckBox;
  rememberBox->setObjectName(QStringLiteral("remember"));
  rememberBox->setChecked(false);
  connect(rememberBox, &QCheckBox::toggled, this, [this](bool on) { remember = on; });
  column->addWidget(rememberBox);

  quickButton = new BusyButton({});
  quickButton->setObjectName(QStringLiteral("quickSignIn"));
  quickButton->setMinimumHeight(44);
  kit::setButtonVariant(quickButton, kit::ButtonVariant::Elevated);
  kit::Icons::showThemed(quickButton, {QStringLiteral("fingerprint"), &kit::ColorScheme::onPrimary, 20});
  connect(quickButton, &QPushButton::clicked, this, [this] { quickSignIn(); });
  column->addWidget(quickButton);
  removeSaved = new QPushButton;
  removeSaved->setObjectName(QStringLiteral("forgetQuickSignIn"));
  kit::setButtonVariant(removeSaved, kit::ButtonVariant::Text);
  connect(removeSaved, &QPushButton::clicked, this, [this] { forgetQuickSignIn(); });
  column->addWidget(removeSaved, 0, Qt::AlignHCenter);

  primary = new BusyButton({});
  primary->setObjectName(QStringLiteral("primary"));
  primary->setMinimumHeight(48);
  kit::setButtonVariant(primary, kit::ButtonVariant::Filled);
  connect(primary, &QPushButton::clicked, this, [this] { submit(); });
  column->addWidget(primary);

  googleBottom = googleBlock(true);
  column->addWidget(googleBottom);

  modeSwitch = new QPushButton;
  modeSwitch->setObjectName(QStringLiteral("modeSwitch"));
  kit::setButtonVariant(modeSwitch, kit::ButtonVariant::Text);
  connect(modeSwitch, &QPushButton::clicked, this, [this] { switchMode(); });
  column->addWidget(modeSwitch);
  column->addStretch(1);
  auto *powered = new QLabel(QStringLiteral("Powered by Orvane Group Limited"));
  kit::setThemedStyleSheet(powered, [](const kit::ThemeData &t) {
    return QStringLiteral("color: %1; font-size: 11px;").arg(t.colors.onSurfaceVariant.name());
  });
  column->addWidget(powered, 0, Qt::AlignHCenter);
  refresh();
}

void LoginScreen::refresh() {
  identifierLabel->setText(login ? QStringLiteral("Phone number, email or @username")
                                 : QStringLiteral("Phone number or email"));
  const bool phone = looksLikePhone(identifier->text());
  kit::Icons::showThemed(identifierIcon, phone ? QStringLiteral("phone") : QStringLiteral("email"),
                         &kit::ColorScheme::onSurfaceVariant, 20);
  identifierIcon->setAccessibleName(phone ? QStringLiteral("phone") : QStringLiteral("email"));
  primary->setLabel(login ? QStringLiteral("Sign In") : QStringLiteral("Create Account"));
  primary->setEnabled(!busy);
  primary->setBusy(busy, login ? QStringLiteral("Signing in") : QStringLiteral("Creating account"));
  modeSwitch->setText(login ? QStringLiteral("Don't have an account? Sign Up")
                            : QStringLiteral("Already have an account? Sign In"));
  const bool longEnough = password->text().size() >= 6;
  passwordHint->setVisible(!login);
  passwordHint->setText(longEnough ? QStringLiteral("Long enough") : QStringLiteral("At least 6 characters"));
  passwordHint->setStyleSheet(longEnough ? QStringLiteral("color: #1E8E3E;") : QString());

  forgot->setVisible(login);
  forgot->setEnabled(!busy && !resetBusy);
  forgot->setBusy(resetBusy, QStringLiteral("Sending password reset link"));
  rememberBox->setVisible(login && quickAvailable && !saved);
  rememberBox->setText(QStringLiteral("Use %1 to sign in next time").arg(unlockLabel));
  rememberBox->setEnabled(!busy);
  quickButton->setVisible(login && saved.has_value());
  quickButton->setLabel(QStringLiteral("Sign in with %1").arg(unlockLabel));
  quickButton->setEnabled(!busy && !quickBusy);
  quickButton->setBusy(quickBusy, QStringLiteral("Signing in with %1").arg(unlockLabel));
  removeSaved->setVisible(login && saved.has_value());
  removeSaved->setText(QStringLiteral("Not %1? Remove from this phone").arg(saved.value_or(QString())));
  removeSaved->setEnabled(!quickBusy);

  googleTop->setVisible(!login);
  googleBottom->setVisible(login);
  for (auto *google : googleButtons) {
    google->setEnabled(!busy && !googleBusy);
    google->setBusy(googleBusy, QStringLiteral("Signing in with Google"));
  }
}

void LoginScreen::switchMode() {
  if (QWidget *focused = focusWidget()) focused->clearFocus();
  login = !login;
  if (!login) SignupFunnelHooks::call(backend.funnel.signUpForm);
  refresh();
}

kit::Task<void> LoginScreen::runSignIn(QString id, QString pw) {
  if (!backend.signIn) throw kit::UserError(QStringLiteral("Sign in again to continue."));
  auto signing = backend.signIn(id, pw);
  co_await signing;
}

kit::Task<void> LoginScreen::runSignUp(QString id, QString pw) {
  if (!backend.signUp) throw kit::UserError(QStringLiteral("Sign in again to continue."));
  auto creating = backend.signUp(id, pw);
  co_await creating;
}

void LoginScreen::submit() {
  const QString id = identifier->text().trimmed();
  const QString pw = password->text().trimmed();
  QString idError;
  if (id.isEmpty()) {
    idError = QStringLiteral("Enter your phone number or email.");
  } else if (looksLikePhone(id) && !isValidPhone(id)) {
    idError = QStringLiteral("Use international format, for example +2348012345678.");
  }
  const QString pwError = pw.isEmpty() ? QStringLiteral("Enter your password.") : QString();
  if (!idError.isEmpty() || !pwError.isEmpty()) {
    setError(identifierError, idError);
    setError(passwordError, pwError);
    return;
  }
  busy = true;
  setError(identifierError, {});
  setError(passwordError, {});
  refresh();
  if (backend.funnel.tryPassword) backend.funnel.tryPassword(!login);
  kit::detach(
      [](QPointer<LoginScreen> self, QString id, QString pw, bool signingIn) -> kit::Task<void> {
        const Backend services = self->backend;
        std::exception_ptr failure;
        try {
          if (signingIn) {
            auto signing = self->runSignIn(id, pw);
            co_await signing;
            // Kept only when the person asked for it, where device unlock can release it later.
            if (self && self->remember && self->quickAvailable && !self->saved && services.saveSignIn) {
              auto saving = services.saveSignIn(id, pw);
              co_await saving;
            }
          } else {
            auto creating = self->runSignUp(id, pw);
            co_await creating;
          }
        } catch (...) {
          failure = std::current_exception();
        }
        if (failure) {
          if (services.funnel.failed) services.funnel.failed(failure);
          if (self) {
            ShowOptions options;
            options.errorContext = signingIn ? TalvikErrorContext::signIn : TalvikErrorContext::signUp;
            options.identifierIsPhone = LoginScreen::looksLikePhone(id);
            ErrorHandler::show(self, failure, options);
          }
        }
        if (!self) co_return;
        self->busy = false;
        self->refresh();
      }(this, id, pw, login),
      "LoginScreen.submit");
}

kit::Task<void> LoginScreen::loadQuickSignIn() {
  QPointer<LoginScreen> self(this);
  const Backend services = backend;
  if (!services.vaultAvailable) co_return;
  auto asking = services.vaultAvailable();
  const bool available = co_await asking;
  if (!available || !self) co_return;
  const QString label = services.vaultLabel ? services.vaultLabel() : QString();
  std::optional<QString> id;
  if (services.savedIdentifier) {
    auto reading = services.savedIdentifier();
    id = co_await reading;
  }
  if (!self) co_return;
  quickAvailable = true;
  if (!label.isEmpty()) unlockLabel = label;
  saved = id && !id->isEmpty() ? id : std::nullopt;
  refresh();
}

void LoginScreen::quickSignIn() {
  if (!backend.unlockSignIn) return;
  kit::detach(
      [](QPointer<LoginScreen> self) -> kit::Task<void> {
        const Backend services = self->backend;
        auto unlocking = services.unlockSignIn();
        const auto unlocked = co_await unlocking;
        if (!unlocked || !self) co_return;
        self->quickBusy = true;
        self->refresh();
        std::exception_ptr failure;
        try {
          auto signing = self->runSignIn(unlocked->first, unlocked->second);
          co_await signing;
        } catch (...) {
          failure = std::current_exception();
        }
        if (failure) {
          if (services.forgetSignIn) {
            try {
              auto forgetting = services.forgetSignIn();
              co_await forgetting;
            } catch (...) {
              ErrorHandler::recordError(std::current_exception(), {}, QStringLiteral("LoginScreen.quickSignIn"));
            }
          }
          if (self) {
            self->saved.reset();
            self->identifier->setText(unlocked->first);
            ErrorHandler::show(self, failure,
                               {.message = QStringLiteral("That did not work - your password may have changed. Sign "
                                                          "in with it once and you can use %1 again.")
                                               .arg(self->unlockLabel)});
          }
        }
        if (!self) co_return;
        self->quickBusy = false;
        self->refresh();
      }(this),
      "LoginScreen.quickSignIn");
}

void LoginScreen::forgetQuickSignIn() {
  if (!backend.forgetSignIn) return;
  kit::detach(
      [](QPointer<LoginScreen> self, Backend services) -> kit::Task<void> {
        auto forgetting = services.forgetSignIn();
        co_await forgetting;
        if (!self) co_return;
        self->saved.reset();
        self->refresh();
      }(this, backend),
      "LoginScreen.forgetQuickSignIn");
}

void LoginScreen::signInWithGoogle() {
  googleBusy = true;
  refresh();
  SignupFunnelHooks::call(backend.funnel.tryGoogle);
  kit::detach(
      [](QPointer<LoginScreen> self, Backend services, bool signingIn) -> kit::Task<void> {
        std::exception_ptr failure;
        try {
          if (!services.signInWithGoogle) throw kit::UserError(QStringLiteral("Could not sign in with Google just now. Try again."));
          auto signing = services.signInWithGoogle();
          co_await signing;
        } catch (...) {
          failure = std::current_exception();
        }
        if (failure) {
          if (services.funnel.failed) services.funnel.failed(failure);
          if (self)
            ErrorHandler::show(self, failure,
                               {.errorContext = signingIn ? TalvikErrorContext::signIn : TalvikErrorContext::signUp});
        }
        if (!self) co_return;
        self->googleBusy = false;
        self->refresh();
      }(this, backend, login),
      "LoginScreen.signInWithGoogle");
}

namespace {

// The reset dialog: one field, "Cancel" and "Send code"; closes with the field's text.
QWidget *resetDialog(const QString &prefill) {
  auto *content = new QWidget;
  content->setObjectName(QStringLiteral("resetDialog"));
  content->setMinimumWidth(340);
  auto *column = new QVBoxLayout(content);
  const auto &theme = kit::ThemeHost::instance()->theme();
  auto *title = new QLabel(QStringLiteral("Reset password"));
  title->setFont(theme.font(theme.text.titleLarge));
  column->addWidget(title);
  auto *field = new QLineEdit(prefill);
  field->setObjectName(QStringLiteral("resetIdentifier"));
  field->setPlaceholderText(QStringLiteral("Phone number or email"));
  field->setAccessibleName(QStringLiteral("Phone number or email"));
  column->addWidget(field);
  auto *buttons = new QHBoxLayout;
  buttons->addStretch(1);
  auto *cancel = new QPushButton(QStringLiteral("Cancel"));
  kit::setButtonVariant(cancel, kit::ButtonVariant::Text);
  auto *send = new QPushButton(QStringLiteral("Send code"));
  kit::setButtonVariant(send, kit::ButtonVariant::Filled);
  buttons->addWidget(cancel);
  buttons->addWidget(send);
  column->addLayout(buttons);
  auto closeWith = [content](kit::Value v) {
    if (auto *route = kit::Route::of(content)) route->close(std::move(v));
  };
  QObject::connect(cancel, &QPushButton::clicked, content, [closeWith] { closeWith({}); });
  QObject::connect(send, &QPushButton::clicked, content, [closeWith, field] { closeWith(field->text()); });
  QObject::connect(field, &QLineEdit::returnPressed, content, [closeWith, field] { closeWith(field->text()); });
  if (prefill.isEmpty()) kit::Timer::singleShot(std::chrono::milliseconds(0), field, [field] { field->setFocus(); });
  return content;
}

}  // namespace

void LoginScreen::sendPasswordReset() {
  const QString prefill = identifier->text().trimmed();
  kit::detach(
      [](QPointer<LoginScreen> self, QString prefill) -> kit::Task<void> {
        const Backend services = self->backend;
        auto asking = kit::showDialog(self, [prefill] { return resetDialog(prefill); });
        const kit::Value answer = co_await asking;
        const QString typed = answer.asString().trimmed();
        if (typed.isEmpty() || !self) co_return;
        const bool phone = services.isPhoneIdentifier ? services.isPhoneIdentifier(typed) : false;
        if (phone && services.normalizePhoneIdentifier) {
          try {
            (void)services.normalizePhoneIdentifier(typed);
          } catch (...) {
            ErrorHandler::show(self, std::current_exception());
            co_return;
          }
        }
        self->resetBusy = true;
        self->refresh();
        std::exception_ptr failure;
        try {
          if (!services.sendResetCode) throw kit::UserError(QStringLiteral("Could not send a reset code. Please try again."));
          auto sending = services.sendResetCode(typed);
          const PasswordResetVerifyScreen::SendResult sent = co_await sending;
          if (self) {
            auto *nav = kit::Navigator::of(self);
            if (nav) {
              auto resetBackend = services.resetBackend;
              auto opening = nav->push<bool>(std::make_unique<kit::PageRoute>(
                  [typed, sent, resetBackend] { return new PasswordResetVerifyScreen(typed, sent, resetBackend); }));
              const bool reset = co_await opening;
              if (reset && self)
                ErrorHandler::success(self, QStringLiteral("Password reset. Sign in with your new password."));
            }
          }
        } catch (...) {
          failure = std::current_exception();
        }
        if (!self) co_return;
        if (failure) ErrorHandler::show(self, failure, {.errorContext = TalvikErrorContext::passwordReset});
        self->resetBusy = false;
        self->refresh();
      }(this, prefill),
      "LoginScreen.sendPasswordReset");
}

LoginScreen::Backend LoginScreen::standardBackend() {
  Backend b;
  // Stateless; one for the process so that no call outlives its service.
  static PasswordResetService reset;
  b.signIn = [](QString identifier, QString password) { return AppScope::rootAuth().signIn(identifier, password); };
  b.signUp = [](QString identifier, QString password) { return AppScope::rootAuth().signUp(identifier, password); };
  b.signInWithGoogle = [] { return AppScope::rootAuth().signInWithGoogle(); };
  b.isPhoneIdentifier = &AuthService::isPhoneIdentifier;
  b.normalizePhoneIdentifier = &AuthService::normalizePhoneIdentifier;
  auto vault = std::make_shared<BiometricVault>();
  b.vaultAvailable = [vault]() -> kit::Task<bool> { co_return vault->available(); };
  b.vaultLabel = [vault] { return vault->label(); };
  b.savedIdentifier = [vault] { return vault->signInIdentifier(); };
  b.saveSignIn = [vault](QString identifier, QString secret) { return vault->saveSignIn(identifier, secret); };
  b.unlockSignIn = [vault] { return vault->unlockSignIn(); };
  b.forgetSignIn = [vault] { return vault->forgetSignIn(); };
  b.sendResetCode = [](QString identifier) { return reset.sendCode(identifier); };
  return b;
}
