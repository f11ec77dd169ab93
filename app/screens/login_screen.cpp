/*
 * Builds the sign-in and sign-up form from one set of widgets whose wording follows the login
 * flag. A submit trims and checks both fields, marks the form busy and hands the call to
 * AuthService in a detached coroutine, which comes back through a QPointer because the screen may
 * be gone by then. A failure goes to ErrorHandler, and busy is cleared afterwards if the screen
 * still exists. The two static phone checks decide whether an identifier is held to the
 * international format at all.
 */
#include "app/screens/login_screen.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/app_scope.h"
#include "app/services/auth_service.h"
#include "app/services/error_handler.h"
#include "app/utils/app_assets.h"
#include "kit/task.h"
#include "kit/ui/theme.h"

namespace {

// Starts hidden, so an error line takes no room in the column until setError() gives it text.
QLabel *errorLabel() {
  auto *label = new QLabel;
  label->setWordWrap(true);
  label->setStyleSheet(QStringLiteral("color: %1;").arg(kit::ThemeHost::instance()->theme().colors.error.name()));
  label->hide();
  return label;
}

// An empty text hides the label, so clearing an error and setting one are the same call.
void setError(QLabel *label, const QString &text) {
  label->setText(text);
  label->setVisible(!text.isEmpty());
}

}  // namespace

// Decides whether the text is meant as a phone number, not whether it is a good one: only digits,
// plus, spaces, dots, brackets and hyphens, with at least 7 digits. "0801 234" has 7 and counts as
// a phone; "12345" has 5 and passes on as some other identifier, as does anything with an @.
bool LoginScreen::looksLikePhone(const QString &text) {
  const QString t = text.trimmed();
  if (t.isEmpty() || t.contains(QLatin1Char('@'))) return false;
  static const QRegularExpression allowed(QStringLiteral("^[+\\d\\s().-]+$"));
  if (!allowed.match(t).hasMatch()) return false;
  int digits = 0;
  for (const QChar c : t) digits += c.isDigit() && c.unicode() < 128 ? 1 : 0;
  return digits >= 7;
}

// Strips the separators, then asks for a plus, a non-zero digit and 7 to 14 more digits. "+234 801
// 234 5678" becomes "+2348012345678", 13 digits, and passes; "08012345678" has no plus and fails.
bool LoginScreen::isValidPhone(const QString &text) {
  QString t = text.trimmed();
  static const QRegularExpression separators(QStringLiteral("[\\s().-]"));
  t.remove(separators);
  static const QRegularExpression valid(QStringLiteral("^\\+[1-9]\\d{7,14}$"));
  return valid.match(t).hasMatch();
}

LoginScreen::LoginScreen(bool startWithSignUp, QWidget *parent) : QWidget(parent), login(!startWithSignUp) {
  const auto &theme = kit::ThemeHost::instance()->theme();
  auto *outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto *scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  outer->addWidget(scroll);
  auto *holder = new QWidget;
  scroll->setWidget(holder);
  auto *centre = new QHBoxLayout(holder);
  auto *formBox = new QWidget;
  formBox->setMaximumWidth(420);
  centre->addWidget(formBox);
  auto *column = new QVBoxLayout(formBox);
  column->setContentsMargins(24, 32, 24, 24);
  column->setSpacing(10);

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

  identifierLabel = new QLabel;
  column->addWidget(identifierLabel);
  identifier = new QLineEdit;
  identifier->setObjectName(QStringLiteral("identifier"));
  column->addWidget(identifier);
  identifierError = errorLabel();
  column->addWidget(identifierError);
  connect(identifier, &QLineEdit::textEdited, this, [this] { setError(identifierError, {}); });
  // The password field is created further down; the lambda reads the member only when Return is
  // pressed, by which time it is set.
  connect(identifier, &QLineEdit::returnPressed, this, [this] { password->setFocus(); });

  column->addWidget(new QLabel(QStringLiteral("Password")));
  password = new QLineEdit;
  password->setObjectName(QStringLiteral("password"));
  password->setEchoMode(QLineEdit::Password);
  column->addWidget(password);
  passwordHint = new QLabel;
  column->addWidget(passwordHint);
  passwordError = errorLabel();
  column->addWidget(passwordError);
  // The hint depends on the length of the text, so refresh() has to run on each edit.
  connect(password, &QLineEdit::textEdited, this, [this] {
    setError(passwordError, {});
    refresh();
  });
  // Return does not go through the primary button, so its disabled state does not stop a second
  // submit; the busy flag does.
  connect(password, &QLineEdit::returnPressed, this, [this] {
    if (!busy) submit();
  });

  primary = new QPushButton;
  primary->setObjectName(QStringLiteral("primary"));
  primary->setMinimumHeight(48);
  kit::setButtonVariant(primary, kit::ButtonVariant::Filled);
  connect(primary, &QPushButton::clicked, this, [this] { submit(); });
  column->addWidget(primary);

  modeSwitch = new QPushButton;
  modeSwitch->setObjectName(QStringLiteral("modeSwitch"));
  kit::setButtonVariant(modeSwitch, kit::ButtonVariant::Text);
  connect(modeSwitch, &QPushButton::clicked, this, [this] { switchMode(); });
  column->addWidget(modeSwitch);
  column->addStretch(1);
  auto *powered = new QLabel(QStringLiteral("Powered by Orvane Group Limited"));
  powered->setStyleSheet(QStringLiteral("color: %1; font-size: 11px;").arg(theme.colors.onSurfaceVariant.name()));
  column->addWidget(powered, 0, Qt::AlignHCenter);
  // Must come last: refresh() uses the labels, the password field and both buttons, which are null
  // until created above.
  refresh();
}

// Sets every text that depends on the mode or on the password length. It leaves the typed text and
// the error lines alone, so both survive a change of mode.
void LoginScreen::refresh() {
  identifierLabel->setText(login ? QStringLiteral("Phone number, email or @username")
                                 : QStringLiteral("Phone number or email"));
  primary->setText(login ? QStringLiteral("Sign In") : QStringLiteral("Create Account"));
  modeSwitch->setText(login ? QStringLiteral("Don't have an account? Sign Up")
                            : QStringLiteral("Already have an account? Sign In"));
  const bool longEnough = password->text().size() >= 6;
  passwordHint->setVisible(!login);
  passwordHint->setText(longEnough ? QStringLiteral("Long enough") : QStringLiteral("At least 6 characters"));
  passwordHint->setStyleSheet(longEnough ? QStringLiteral("color: #1E8E3E;") : QString());
}

void LoginScreen::switchMode() {
  if (QWidget *focused = focusWidget()) focused->clearFocus();
  login = !login;
  refresh();
}

// The empty accessible name lets screen readers fall back to the button's own text once the work
// is over.
void LoginScreen::setBusy(bool on) {
  busy = on;
  primary->setEnabled(!on);
  primary->setAccessibleName(on ? (login ? QStringLiteral("Signing in") : QStringLiteral("Creating account")) : QString());
}

// Both fields are checked before returning, so two mistakes show together; a field without a
// mistake gets an empty text, which hides its old error.
void LoginScreen::submit() {
  const QString id = identifier->text().trimmed();
  const QString pw = password->text().trimmed();
  QString idError;
  if (id.isEmpty()) {
    // The format is asked only of text that looks like a phone number. An email or @username skips
    // this branch and goes to the service as typed, apart from the trimming.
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
  auto *auth = AppScope::authService(this);
  if (!auth) return;
  setBusy(true);
  setError(identifierError, {});
  setError(passwordError, {});
  // The mode is copied now because switchMode() can still flip login while the call runs; the
  // error context must match the call that was made.
  const bool signingIn = login;
  QPointer<LoginScreen> self(this);
  // The lambda captures nothing and takes everything as by-value parameters. Parameters are kept
  // in the coroutine's own frame, while captures would die with the temporary lambda at the end of
  // this statement.
  kit::detach(
      [](QPointer<LoginScreen> self, AuthService *auth, QString id, QString pw, bool signingIn) -> kit::Task<void> {
        // Holds the exception until after the check on self, so no failure is shown on a screen
        // that has been destroyed.
        std::exception_ptr failure;
        try {
          auto work = signingIn ? auth->signIn(id, pw) : auth->signUp(id, pw);
          co_await work;
        } catch (...) {
          failure = std::current_exception();
        }
        if (!self) co_return;
        if (failure) {
          ShowOptions options;
          options.errorContext = signingIn ? TalvikErrorContext::signIn : TalvikErrorContext::signUp;
          options.identifierIsPhone = LoginScreen::looksLikePhone(id);
          ErrorHandler::show(self, failure, options);
        }
        // Reached after success as well as failure, so the button works again if the screen stays
        // in place.
        self->setBusy(false);
      }(self, auth, id, pw, signingIn),
      "LoginScreen.submit");
}
