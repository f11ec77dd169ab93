/*
 * Shows one of three pages (progress ring, e-mail entry, code entry) and drives them from a
 * handful of flags that refresh() turns into widget state. Construction ends by starting
 * bootstrap(), which reads the user and the pending code status, then adopts the pending code,
 * asks for an e-mail address, or picks a channel and usually calls send(). A successful send()
 * stores the hint and channel and starts the cooldown, and verify() closes the route with true.
 * Each asynchronous step checks after its await that the screen still exists before touching it.
 */
#include "app/accounts/signin/otp_verify_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QShowEvent>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "app/shell/navigation/destinations.h"
#include "app/app_scope.h"
#include "app/common/app_cloud.h"
#include "app/accounts/auth_service.h"
#include "app/common/errors/error_handler.h"
#include "app/common/busy_button.h"
#include "app/common/centred_form_column.h"
#include "app/common/code_boxes.h"
#include "cloud/firestore/firestore.h"
#include "kit/ui/icons.h"
#include "kit/errors.h"
#include "kit/ui/navigator.h"
#include "kit/ui/progress_ring.h"
#include "kit/ui/theme.h"

namespace {

// These strings are compared exactly with the enabled channels from the status reply and are also
// passed to sendOtp, so they have to match the backend's spelling.
const QString sms = QStringLiteral("sms");
const QString whatsapp = QStringLiteral("whatsapp");
const QString email = QStringLiteral("email");

// The 36px radius is half of the 72px side, which makes the badge a circle; change both together.
QLabel *roundBadge(const QString &icon) {
  auto *badge = new QLabel;
  badge->setFixedSize(72, 72);
  kit::setThemedBackground(badge, &kit::ColorScheme::primaryContainer, QStringLiteral(" border-radius: 36px;"));
  kit::Icons::showThemed(badge, icon, &kit::ColorScheme::primary, 34);
  return badge;
}

QLabel *title(const QString &text) {
  const auto &theme = kit::ThemeHost::instance()->theme();
  auto *label = new QLabel(text);
  label->setAlignment(Qt::AlignCenter);
  label->setWordWrap(true);
  label->setFont(theme.font(theme.text.headlineSmall));
  return label;
}

QVBoxLayout *centredColumn(QWidget *page) {
  auto *outer = new QVBoxLayout(page);
  outer->setContentsMargins(0, 0, 0, 0);
  return addCentredFormColumn(outer);
}

QPushButton *textButton(const QString &text) {
  auto *button = new QPushButton(text);
  kit::setButtonVariant(button, kit::ButtonVariant::Text);
  return button;
}

}  // namespace

// A channel needs both a contact to reach and the backend's permission. With a phone, no real
// e-mail and enabled {email, sms}, only sms passes. The result keeps the order sms, whatsapp,
// email whatever order the backend lists, and so do the alternative buttons built from it.
QStringList OtpVerifyScreen::usableChannels(bool phone, bool realEmail, const QStringList &enabled) {
  QStringList usable;
  if (phone && enabled.contains(sms)) usable << sms;
  if (phone && enabled.contains(whatsapp)) usable << whatsapp;
  if (realEmail && enabled.contains(email)) usable << email;
  return usable;
}

// The preference order differs from the listing order: e-mail comes before WhatsApp here. For
// {whatsapp, email} the result is email; an empty list gives nullopt, which bootstrap() treats as
// having no way to send.
std::optional<QString> OtpVerifyScreen::defaultChannel(const QStringList &usable) {
  for (const QString &c : {sms, email, whatsapp})
    if (usable.contains(c)) return c;
  return std::nullopt;
}

OtpVerifyScreen::OtpVerifyScreen(QString userId, bool sendAnyway, Backend services, QWidget *parent)
    : QWidget(parent), uid(std::move(userId)), sendEvenIfVerified(sendAnyway), backend(std::move(services)) {
  // A stacked layout shows one page at a time; refresh() alone chooses which.
  pages = new QStackedLayout(this);

  loadingPage = new QWidget;
  auto *loadingColumn = new QVBoxLayout(loadingPage);
  auto *ring = new kit::ProgressRing;
  loadingColumn->addWidget(ring, 0, Qt::AlignCenter);
  pages->addWidget(loadingPage);

  emailPage = new QWidget;
  auto *emailColumn = centredColumn(emailPage);
  emailColumn->addWidget(roundBadge(QStringLiteral("email")), 0, Qt::AlignHCenter);
  emailColumn->addWidget(title(QStringLiteral("Add your email to continue")));
  auto *why = new QLabel(QStringLiteral("Phone verification is not available right now, so Talvik needs an email "
                                        "address to send your verification code to."));
  why->setWordWrap(true);
  why->setAlignment(Qt::AlignCenter);
  emailColumn->addWidget(why);
  emailField = new QLineEdit;
  emailField->setObjectName(QStringLiteral("email"));
  emailField->setPlaceholderText(QStringLiteral("Email address"));
  emailField->setAccessibleName(QStringLiteral("Email address"));
  emailField->setInputMethodHints(Qt::ImhEmailCharactersOnly);
  emailColumn->addWidget(emailField);
  emailError = new QLabel;
  emailError->setObjectName(QStringLiteral("emailError"));
  kit::setThemedColor(emailError, &kit::ColorScheme::error);
  emailError->hide();
  emailColumn->addWidget(emailError);
  // textEdited fires for typing but not for setText, so just the user's own edits dismiss the
  // message. isVisibleTo() looks at the label's state relative to the screen, so it also works
  // while the window itself is not showing.
  connect(emailField, &QLineEdit::textEdited, this, [this] {
    if (emailError->isVisibleTo(this)) emailError->hide();
  });
  // Return in the field does not go through the button, so its disabled state gives no protection
  // here and the flag has to be tested to avoid a second save.
  connect(emailField, &QLineEdit::returnPressed, this, [this] {
    if (!adding) addEmail();
  });
  sendEmailButton = new BusyButton(QStringLiteral("Send code"));
  sendEmailButton->setObjectName(QStringLiteral("sendEmailCode"));
  sendEmailButton->setMinimumHeight(48);
  kit::setButtonVariant(sendEmailButton, kit::ButtonVariant::Filled);
  connect(sendEmailButton, &QPushButton::clicked, this, [this] { addEmail(); });
  emailColumn->addWidget(sendEmailButton);
  auto *emailSignOut = textButton(QStringLiteral("Sign out"));
  connect(emailSignOut, &QPushButton::clicked, this, [this] { signOut(); });
  emailColumn->addWidget(emailSignOut, 0, Qt::AlignHCenter);
  auto *emailColumnBack = textButton(QStringLiteral("Back"));
  emailColumnBack->setObjectName(QStringLiteral("otpBack"));
  connect(emailColumnBack, &QPushButton::clicked, this, [this] { goBack(); });
  emailColumn->addWidget(emailColumnBack, 0, Qt::AlignHCenter);
  // Both Back buttons are collected so that showEvent() can show or hide them together.
  backButtons << emailColumnBack;
  emailColumn->addStretch(1);
  pages->addWidget(emailPage);

  codePage = new QWidget;
  auto *codeColumn = centredColumn(codePage);
  codeColumn->addWidget(roundBadge(QStringLiteral("verified_user")), 0, Qt::AlignHCenter);
  codeColumn->addWidget(title(QStringLiteral("Verify your account")));
  descriptionLabel = new QLabel;
  descriptionLabel->setObjectName(QStringLiteral("description"));
  descriptionLabel->setWordWrap(true);
  descriptionLabel->setAlignment(Qt::AlignCenter);
  codeColumn->addWidget(descriptionLabel);
  boxes = new CodeBoxes;
  codeColumn->addWidget(boxes, 0, Qt::AlignHCenter);
  connect(boxes, &CodeBoxes::codeChanged, this, [this] { refresh(); });
  // Entering the last digit submits without a press on Verify. verify() does its own checks, so
  // this path and the button can share it.
  connect(boxes, &CodeBoxes::lastDigitEntered, this, [this] { verify(); });
  verifyButton = new BusyButton(QStringLiteral("Verify"));
  verifyButton->setObjectName(QStringLiteral("verify"));
  verifyButton->setMinimumHeight(48);
  kit::setButtonVariant(verifyButton, kit::ButtonVariant::Filled);
  connect(verifyButton, &QPushButton::clicked, this, [this] { verify(); });
  codeColumn->addWidget(verifyButton);
  // Left without text because refresh() writes the label together with the countdown.
  resendButton = textButton({});
  resendButton->setObjectName(QStringLiteral("resend"));
  // Resending repeats the channel in use; until takeChannel() has set one there is nothing to
  // repeat, and refresh() keeps the button disabled.
  connect(resendButton, &QPushButton::clicked, this, [this] {
    if (current) send(*current);
  });
  codeColumn->addWidget(resendButton, 0, Qt::AlignHCenter);
  // An initially empty layout that reserves the place between Resend and Sign out, where
  // takeChannel() puts its buttons later.
  altColumn = new QVBoxLayout;
  codeColumn->addLayout(altColumn);
  auto *codeSignOut = textButton(QStringLiteral("Sign out"));
  connect(codeSignOut, &QPushButton::clicked, this, [this] { signOut(); });
  codeColumn->addWidget(codeSignOut, 0, Qt::AlignHCenter);
  auto *codeColumnBack = textButton(QStringLiteral("Back"));
  codeColumnBack->setObjectName(QStringLiteral("otpBack"));
  connect(codeColumnBack, &QPushButton::clicked, this, [this] { goBack(); });
  codeColumn->addWidget(codeColumnBack, 0, Qt::AlignHCenter);
  backButtons << codeColumnBack;
  codeColumn->addStretch(1);
  pages->addWidget(codePage);

  cooldown = new ResendCooldown(this);
  connect(cooldown, &ResendCooldown::changed, this, [this] { refresh(); });
  // refresh() dereferences the page widgets and the cooldown without null checks, so it may run
  // only once they have been created. bootstrap() relies on the same widgets and therefore comes
  // last.
  refresh();
  kit::detach(bootstrap(), "OtpVerifyScreen.bootstrap");
}

// The hint doubles as the sign that a code is out. Without one, the text depends on whether a send
// is running; with one, the old destination stays on display even during a resend.
QString OtpVerifyScreen::description() const {
  if (!hint) {
    return sending ? QStringLiteral("Sending your code...") : QStringLiteral("We'll send a code to verify your account.");
  }
  // The two-argument arg() fills both places in one pass, so a percent sequence inside the channel
  // label would not be replaced by the hint.
  return QStringLiteral("Enter the 6-digit code we sent via %1 to %2").arg(codeChannelLabel(current.value_or(QString())), *hint);
}

// Makes a channel the current one and rebuilds the buttons for the others. With a phone, no real
// e-mail, all three channels enabled and sms taken, alternatives becomes {whatsapp}. It reads
// phoneOnFile, realEmailOnFile and enabledChannels, so bootstrap() fills those first.
void OtpVerifyScreen::takeChannel(const QString &channel) {
  current = channel;
  alternatives = usableChannels(!phoneOnFile.isEmpty(), realEmailOnFile, enabledChannels);
  alternatives.removeAll(channel);
  // Deleting a widget also removes it from its layout, so altColumn needs no cleanup of its own.
  // The list must be emptied as well, since refresh() walks it and would follow dangling pointers.
  qDeleteAll(altButtons);
  altButtons.clear();
  for (const QString &alt : alternatives) {
    auto *button = textButton({});
    // refresh() reads the channel back from this property each time it rewrites the label with the
    // remaining seconds.
    button->setProperty("channel", alt);
    // The channel is captured by value because the loop reference is gone by the time of a click.
    connect(button, &QPushButton::clicked, this, [this, alt] { send(alt); });
    altColumn->addWidget(button, 0, Qt::AlignHCenter);
    altButtons << button;
  }
  refresh();
}

// The one place where state becomes visible. Code that changes a flag, the hint or the channel has
// to call it afterwards, and the cooldown's changed signal calls it to update the countdown.
void OtpVerifyScreen::refresh() {
  // Loading wins over the e-mail request, and the code page is what remains when neither applies.
  pages->setCurrentWidget(loading ? loadingPage : addEmailShown ? emailPage : codePage);
  sendEmailButton->setEnabled(!adding);
  sendEmailButton->setBusy(adding, QStringLiteral("Adding your email"));
  descriptionLabel->setText(description());
  verifyButton->setEnabled(!verifying && boxes->complete());
  verifyButton->setBusy(verifying, QStringLiteral("Verifying"));
  const bool counting = cooldown->running();
  // The same suffix goes on Resend and on the alternatives, since one cooldown covers them all:
  // with 42 seconds left, the first reads "Resend code in 42s".
  const QString wait = counting ? QStringLiteral(" in %1s").arg(cooldown->seconds()) : QString();
  resendButton->setText(QStringLiteral("Resend code") + wait);
  resendButton->setEnabled(!counting && !sending && current.has_value());
  for (auto *button : altButtons) {
    button->setText(QStringLiteral("Send by %1 instead").arg(codeChannelLabel(button->property("channel").toString())) +
                    wait);
    button->setEnabled(!counting && !sending);
  }
}

// Decides what the screen opens with. The user record is required, so a failure there ends in the
// outer catch, while the status request may fail without stopping the flow.
kit::Task<void> OtpVerifyScreen::bootstrap() {
  QPointer<OtpVerifyScreen> self(this);
  // A copy in the coroutine frame keeps the callbacks alive even if the screen is destroyed during
  // an await.
  const Backend services = backend;
  try {
    auto reading = services.readUser(uid);
    const kit::Map user = co_await reading;
    if (!self) co_return;
    phoneOnFile = user.value(QStringLiteral("phoneNumber")).asString().trimmed();
    const QString mail = user.value(QStringLiteral("email")).asString().trimmed();
    // The address of a phone-number account cannot serve as a contact. The predicate is optional;
    // without it, any non-empty address counts as real.
    realEmailOnFile = !mail.isEmpty() && !(services.isPhoneAccountEmail && services.isPhoneAccountEmail(mail));
    const bool verified = user.value(QStringLiteral("emailVerified")).asBool() ||
                          user.value(QStringLiteral("phoneVerified")).asBool();

    std::optional<StatusResult> status;
    try {
      auto asking = services.fetchOtpStatus();
      status = co_await asking;
    } catch (...) {
      // Without a status only e-mail is offered; the failure itself is not worth a message.
    }
    if (!self) co_return;
    enabledChannels = status ? status->enabledChannels : QStringList{email};
    loading = false;

    // A code is already out, so this branch adopts its channel, hint and remaining wait instead of
    // sending another. The hint is set before takeChannel() because that call refreshes the
    // description.
    if (status && status->pending) {
      hint = status->destinationHint;
      takeChannel(status->channel);
      cooldown->start(status->remainingCooldownSeconds);
      refresh();
      co_return;
    }
    const QStringList usable = usableChannels(!phoneOnFile.isEmpty(), realEmailOnFile, enabledChannels);
    const auto chosen = defaultChannel(usable);
    if (!chosen) {
      // Asking for an address helps only if e-mail is enabled and none is on file. With a phone on
      // file and enabled {email}, no channel is usable yet, but adding an address would make one
      // so. Otherwise a message is shown instead.
      if (enabledChannels.contains(email) && !realEmailOnFile) {
        addEmailShown = true;
        refresh();
        emailField->setFocus();
      } else {
        refresh();
        ErrorHandler::show(this, std::make_exception_ptr(kit::UserError(QStringLiteral("no contact"))),
                           {.message = QStringLiteral("No phone number or email is on file to verify.")});
      }
      co_return;
    }
    // Taken even if nothing is sent next, so that Resend and the alternatives have channels to
    // work with on an already verified account.
    takeChannel(*chosen);
    // Either verified flag is enough to skip the automatic send; the caller overrides this with
    // sendEvenIfVerified.
    if (verified && !sendEvenIfVerified) co_return;
    send(*chosen);
  } catch (...) {
    if (!self) co_return;
    // Leaves the ring page, so that Sign out on the code page is within reach after a failed read.
    loading = false;
    refresh();
    ErrorHandler::show(this, std::current_exception());
  }
}

// Requests a code over the given channel. Starting another while one is in progress does nothing,
// whichever button asked.
void OtpVerifyScreen::send(const QString &channel) {
  if (sending) return;
  sending = true;
  refresh();
  // The lambda captures nothing and takes its data as parameters, because parameters are copied
  // into the coroutine frame, whereas captures would stay in the temporary lambda and be gone
  // after the first suspension.
  kit::detach(
      [](QPointer<OtpVerifyScreen> self, Backend services, QString channel) -> kit::Task<void> {
        std::exception_ptr failure;
        std::optional<SendResult> sent;
        try {
          auto sendingCode = services.sendOtp(channel);
          sent = co_await sendingCode;
        } catch (...) {
          failure = std::current_exception();
        }
        if (!self) co_return;
        self->sending = false;
        if (sent && sent->devMode) {
          // The backend took the request but no code went out: nothing to wait for before asking again.
          ErrorHandler::show(self, std::make_exception_ptr(kit::UserError(QStringLiteral("code not sent"))),
                             {.message = QStringLiteral(
                                  "Talvik could not send your code just now. Please try again in a moment.")});
        } else if (sent) {
          self->hint = sent->destinationHint;
          // The backend may answer with a channel other than the one requested, and its answer
          // wins; an empty one falls back to the request. The description then names the channel
          // actually used.
          self->takeChannel(sent->channel.isEmpty() ? channel : sent->channel);
          self->cooldown->start(ResendCooldown::sendCooldownSeconds);
        } else {
          ErrorHandler::show(self, failure);
        }
        self->refresh();
      }(this, backend, channel),
      "OtpVerifyScreen.send");
}

// Checks the entered code. Both the last digit and the button lead here, so the verifying flag
// keeps a second call from going out while the first is pending.
void OtpVerifyScreen::verify() {
  if (!boxes->complete() || verifying) return;
  verifying = true;
  refresh();
  kit::detach(
      [](QPointer<OtpVerifyScreen> self, Backend services, QString code) -> kit::Task<void> {
        std::exception_ptr failure;
        try {
          auto checking = services.verifyOtp(code);
          co_await checking;
        } catch (...) {
          failure = std::current_exception();
        }
        if (!self) co_return;
        self->verifying = false;
        if (!failure) {
          auto *route = kit::Route::of(self);
          // The page closes with true only if the navigator has something to return to.
          if (route && route->navigator() && route->navigator()->canPop()) {
            ErrorHandler::success(self, QStringLiteral("Verified."));
            route->close(true);
          }
        } else {
          ErrorHandler::show(self, failure);
          // A rejected code is wiped, which leaves the boxes incomplete and Verify disabled until
          // a full code is entered again.
          self->boxes->clear();
          self->boxes->focusFirst();
        }
        // Closing the route above can destroy the screen, hence the second check of the pointer.
        if (self) self->refresh();
      }(this, backend, boxes->code()),
      "OtpVerifyScreen.verify");
}

void OtpVerifyScreen::addEmail() {
  const QString typed = emailField->text().trimmed();
  static const QRegularExpression shape(QStringLiteral("^[^@\\s]+@[^@\\s]+\\.[^@\\s]+$"));
  QString error;
  if (typed.isEmpty()) {
    error = QStringLiteral("Enter your email address.");
  } else if (!shape.match(typed).hasMatch()) {
    error = QStringLiteral("Enter a valid email address.");
  }
  // Input errors stay on the page and return before the adding flag is set, so the form remains
  // usable.
  if (!error.isEmpty()) {
    emailError->setText(error);
    emailError->show();
    return;
  }
  adding = true;
  emailError->hide();
  refresh();
  kit::detach(
      [](QPointer<OtpVerifyScreen> self, Backend services, QString uid, QString address) -> kit::Task<void> {
        std::exception_ptr failure;
        try {
          auto saving = services.saveEmail(uid, address);
          co_await saving;
        } catch (...) {
          failure = std::current_exception();
        }
        if (!self) co_return;
        self->adding = false;
        if (!failure) {
          // The address now counts as a contact, so later calls to takeChannel() can offer e-mail.
          // Clearing addEmailShown and refreshing moves to the code page before the send starts.
          self->realEmailOnFile = true;
          self->addEmailShown = false;
          self->refresh();
          self->send(email);
        } else {
          ErrorHandler::show(self, failure);
          self->refresh();
        }
      }(this, backend, uid, typed),
      "OtpVerifyScreen.addEmail");
}

void OtpVerifyScreen::showEvent(QShowEvent *event) {
  QWidget::showEvent(event);
  // Opened over another page (a payment, the wallet, settings), the way back is that page; opened as
  // the first page, Sign out is the only way out.
  const kit::Route *route = kit::Route::of(this);
  const bool canGoBack = route && !route->isFirst();
  for (QPushButton *b : backButtons) b->setVisible(canGoBack);
}

// Closes without a result, unlike a successful verify(), so the caller can tell the two apart. The
// first page is left open, in line with the hidden button.
void OtpVerifyScreen::goBack() {
  if (kit::Route *route = kit::Route::of(this); route && !route->isFirst()) route->close();
}

// A sign-out supplied by the backend takes precedence, the AuthService found through the widget is
// the fallback, and with neither nothing happens.
void OtpVerifyScreen::signOut() {
  if (backend.signOut) {
    kit::detach(backend.signOut(), "OtpVerifyScreen.signOut");
  } else if (auto *auth = AppScope::authService(this)) {
    kit::detach(auth->signOut(), "OtpVerifyScreen.signOut");
  }
}

// Connects the callbacks to Firestore, the onboarding service and the root AuthService. The
// constructor takes this as its default argument, so a caller can pass its own functions instead.
OtpVerifyScreen::Backend OtpVerifyScreen::standardBackend() {
  Backend b;
  // Stateless; one for the process so that no call outlives its service.
  static OnboardingService onboarding;
  b.readUser = [](QString uid) -> kit::Task<kit::Map> {
    auto *store = AppCloud::firestore();
    // The error is thrown inside the task, so it reaches bootstrap() at its await and is shown by
    // the outer catch.
    if (!store) throw kit::UserError(QStringLiteral("Sign in again to continue."));
    auto reading = store->collection(QStringLiteral("users")).doc(uid).get();
    const cloud::DocumentSnapshot snap = co_await reading;
    co_return snap.data();
  };
  // The backend keeps the address until the code that _send then sends to it is verified.
  b.saveEmail = [](QString, QString address) { return onboarding.requestContactChange(QStringLiteral("email"), address); };
  b.fetchOtpStatus = [] { return onboarding.fetchOtpStatus(); };
  b.sendOtp = [](QString channel) { return onboarding.sendOtp(channel); };
  b.verifyOtp = [](QString code) { return onboarding.verifyOtp(code); };
  b.signOut = [] { return AppScope::rootAuth().signOut(); };
  // An address counts as synthetic if it has an @ and AuthService does not regard it as real; an
  // empty string therefore gives false.
  b.isPhoneAccountEmail = [](const QString &email) {
    return email.contains(QLatin1Char('@')) && !AuthService::isRealEmail(email);
  };
  return b;
}

namespace {
// The variable exists for its initializer, which registers the screen as the page for this
// destination during static initialization. Nothing reads it, hence maybe_unused.
[[maybe_unused]] const bool otpVerifyScreenDestination = Destinations::add<destination::OtpVerifyPage>(
    destination::otpVerify, [](const destination::OtpVerifyPage &p) { return new OtpVerifyScreen(p.uid, p.sendEvenIfVerified); });
}  // namespace
