/*
 * Lets the guarded view through or hides it behind a lock screen that a payment PIN or the
 * device's own unlock opens. decide() weighs the live user document against the unlocked flag,
 * which is held only in memory. Both ways of unlocking share the busy flag, set unlocked on
 * success and then call decide() again. Where there is a navigator, the lock screen lies over it
 * as a cover, which the gate has to place, raise and remove by itself.
 */
#include "app/shell/gates/app_lock_gate.h"

#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QRegularExpressionValidator>
#include <QTimer>
#include <QVBoxLayout>

#include "app/calls/call_screen.h"
#include "app/accounts/biometric_auth_service.h"
#include "app/common/errors/error_handler.h"
#include "app/wallet/pin/payment_pin_service.h"
#include "kit/ui/icons.h"
#include "kit/errors.h"
#include "kit/ui/navigator.h"
#include "kit/ui/overlay.h"
#include "kit/ui/theme.h"

AppLockGate::AppLockGate(QString uid, QWidget *child, QWidget *parent)
    : AccountGate(std::move(uid), child, parent),
      biometrics(std::make_unique<BiometricAuthService>()),
      pins(std::make_unique<PaymentPinService>()) {
  connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
          [this](Qt::ApplicationState state) { handleApplicationState(state); });
  start();
}

// The cover is a child of the navigator, not of the gate, so it would outlive the gate, along with
// handlers that refer to it.
AppLockGate::~AppLockGate() {
  if (cover) delete cover.data();
}

// The former user's unlock is dropped before the new document is watched. With lockEnabled false,
// application state changes are ignored until the new user's data have been read. The child stays,
// as this gate has no factory.
void AppLockGate::setUid(const QString &newUid) {
  if (pinField) pinField->clear();
  unlocked = false;
  lockEnabled = false;
  AccountGate::setUid(newUid);
}

void AppLockGate::decide() {
  if (showWaitingOrError()) {
    // The waiting and error pages are shown in the gate's stack, so a cover left over the
    // navigator would hide them, retry button included.
    dropCover();
    return;
  }
  const kit::Map data = document().data();
  lockEnabled = data.value(QStringLiteral("appLockEnabled")).optBool().value_or(false);
  deviceUnlockOn = data.value(QStringLiteral("appLockBiometricEnabled")).optBool().value_or(false);
  const QString activeCallId = data.value(QStringLiteral("activeCallId")).optString().value_or(QString()).trimmed();
  const std::optional<QString> openCall = CallScreen::openCallId();
  // A call counts only while its screen is open here and its id equals the trimmed one in the
  // document: " c7 " and an open "c7" match. The lock then stays away until a later decision finds
  // otherwise.
  onOwnCall = !activeCallId.isEmpty() && openCall && *openCall == activeCallId;
  if (lockEnabled && !unlocked && !onOwnCall) {
    if (deviceUnlockOn && !autoPromptTried) {
      // Set before the prompt is queued, so further snapshots while locked do not queue another.
      // The zero timer lets showLocked() below finish first, so the prompt finds its controls in
      // place.
      autoPromptTried = true;
      QTimer::singleShot(0, this, [self = QPointer<AppLockGate>(this)] {
        if (self) kit::detach(self->unlockWithBiometric(true), "AppLockGate._unlockWithBiometric");
      });
    }
    showLocked();
    return;
  }
  dropCover();
  showChild();
}

void AppLockGate::handleApplicationState(Qt::ApplicationState state) {
  if (!lockEnabled || state == Qt::ApplicationActive || onOwnCall) return;
  // Inactive locks again but does not re-arm the automatic prompt; hidden or suspended does. After
  // a short loss of focus the lock screen therefore comes back without repeating a prompt already
  // tried.
  if (state != Qt::ApplicationInactive) autoPromptTried = false;
  unlocked = false;
  decide();
}

void AppLockGate::showLocked(bool again) {
  // Snapshots may arrive while someone is typing; keeping the present screen saves the digits
  // entered so far.
  if (!again && locked && shownKind() == QLatin1String("locked")) return;
  auto *blank = new QWidget;
  blank->setAutoFillBackground(true);
  showOwn(blank, QStringLiteral("locked"));
  // Must come before the new screen is made, since it clears both cover and locked.
  dropCover();
  locked = buildLockedScreen(deviceUnlockOn);
  kit::Navigator *nav = kit::Navigator::of(this);
  if (!nav) {
    // Without a navigator there is nothing above the gate to cover: the screen takes the child's place.
    locked->setParent(blank);
    auto *box = new QVBoxLayout(blank);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(locked);
    locked->show();
    // A gate built before it was placed in a navigator moves over it once it is there.
    QTimer::singleShot(0, this, [self = QPointer<AppLockGate>(this)] {
      if (self && self->locked && !self->cover && self->shownKind() == QLatin1String("locked") &&
          kit::Navigator::of(self))
        self->showLocked(true);
    });
  } else {
    // Over the navigator, so that pages opened above the home shell are hidden too; they stay as they
    // were underneath. The navigator's overlay entries (the incoming-call prompt) stay above it.
    cover = locked;
    cover->setParent(nav);
    // The cover is in no layout of the navigator, so it follows a resize only through this filter
    // and placeCover().
    nav->installEventFilter(this);
    // After the navigator has placed and raised the new route.
    connect(nav, &kit::Navigator::routesChanged, cover, [this] {
      QTimer::singleShot(0, cover, [this] { placeCover(); });
    });
    placeCover();
    cover->show();
  }
  if (pinField) pinField->setFocus();
}

void AppLockGate::placeCover() {
  if (!cover) return;
  auto *nav = qobject_cast<kit::Navigator *>(cover->parentWidget());
  if (!nav) return;
  cover->setGeometry(nav->rect());
  cover->show();
  cover->raise();
  // Comes after raise(), which would otherwise leave the cover above the overlay entries.
  nav->overlay()->raiseEntries();
}

void AppLockGate::dropCover() {
  if (cover) {
    if (QWidget *nav = cover->parentWidget()) nav->removeEventFilter(this);
    cover->hide();
    cover->deleteLater();
  }
  cover = nullptr;
  locked = nullptr;
}

bool AppLockGate::eventFilter(QObject *watched, QEvent *event) {
  if (cover && watched == cover->parentWidget() && event->type() == QEvent::Resize) placeCover();
  return AccountGate::eventFilter(watched, event);
}

// Returns a screen without a parent; showLocked() gives it one. The member pointers to the field
// and buttons move to the new controls, so unlock() and refreshControls() act on the latest
// screen.
QWidget *AppLockGate::buildLockedScreen(bool withDeviceUnlock) {
  auto *screen = new QWidget;
  screen->setObjectName(QStringLiteral("AppLockScreen"));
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
  kit::Icons::show(badge, QStringLiteral("lock"), Qt::white, 30);
  box->addWidget(badge, 0, Qt::AlignHCenter);
  auto *title = new QLabel(QStringLiteral("Talvik is locked"));
  title->setAlignment(Qt::AlignCenter);
  title->setStyleSheet(QStringLiteral("font-weight: bold; font-size: 18px;"));
  box->addWidget(title);
  auto *text = new QLabel(withDeviceUnlock ? QStringLiteral("Use device unlock or enter your payment PIN to continue.")
                                           : QStringLiteral("Enter your payment PIN to continue."));
  text->setObjectName(QStringLiteral("subtitle"));
  text->setWordWrap(true);
  text->setAlignment(Qt::AlignCenter);
  kit::setThemedColor(text, &kit::ColorScheme::onSurfaceVariant);
  box->addWidget(text);
  deviceButton = nullptr;
  if (withDeviceUnlock) {
    deviceButton = new QPushButton(QStringLiteral("Use device unlock"));
    deviceButton->setMinimumHeight(48);
    deviceButton->hide();  // shown once the device says it can
    connect(deviceButton, &QPushButton::clicked, this,
            [this] { kit::detach(unlockWithBiometric(false), "AppLockGate._unlockWithBiometric"); });
    box->addWidget(deviceButton);
    kit::detach(askDeviceSupport(), "AppLockGate.isSupported");
  }
  pinField = new QLineEdit;
  pinField->setObjectName(QStringLiteral("pinField"));
  pinField->setPlaceholderText(QStringLiteral("PIN"));
  pinField->setAccessibleName(QStringLiteral("PIN"));
  pinField->setEchoMode(QLineEdit::Password);
  pinField->setMaxLength(4);
  // Empty and short input counts as acceptable too. QLineEdit emits returnPressed only for
  // acceptable input, so with a pattern of exactly four digits Enter would do nothing on 12, while
  // now it goes to verifyPin() like a click on the button.
  pinField->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,4}")), pinField));
  pinField->setInputMethodHints(Qt::ImhDigitsOnly);
  connect(pinField, &QLineEdit::returnPressed, this, [this] { kit::detach(unlock(), "AppLockGate._unlock"); });
  box->addWidget(pinField);
  unlockButton = new QPushButton(QStringLiteral("Unlock"));
  unlockButton->setMinimumHeight(48);
  connect(unlockButton, &QPushButton::clicked, this, [this] { kit::detach(unlock(), "AppLockGate._unlock"); });
  box->addWidget(unlockButton);
  outer->addWidget(column, 0, Qt::AlignHCenter);
  outer->addStretch(1);
  // A screen can be built while a check is still running; its controls then start disabled.
  refreshControls();
  return screen;
}

kit::Task<void> AppLockGate::askDeviceSupport() {
  // The lock screen may be replaced during the wait, so the answer goes to the button it was asked
  // for and is dropped if that is gone. If the question fails, the button stays hidden.
  QPointer<QPushButton> button = deviceButton;
  auto asking = biometrics->isSupported();
  const bool supported = co_await asking;
  if (button) button->setVisible(supported);
}

void AppLockGate::refreshControls() {
  if (unlockButton) {
    unlockButton->setEnabled(!busy);
    unlockButton->setText(busy ? QStringLiteral("Checking...") : QStringLiteral("Unlock"));
  }
  if (deviceButton) deviceButton->setEnabled(!busy);
}

kit::Task<void> AppLockGate::unlock() {
  if (busy) co_return;
  // The gate can be deleted while the coroutine is suspended, so this pointer is checked after the
  // wait, in the catch branch too, before a member is touched.
  QPointer<AppLockGate> self(this);
  busy = true;
  refreshControls();
  const QString pin = pinField ? pinField->text().trimmed() : QString();
  try {
    auto checking = pins->verifyPin(pin);
    const bool ok = co_await checking;
    if (!self) co_return;
    if (!ok) {
      ShowOptions options;
      options.message = QStringLiteral("Incorrect PIN.");
      ErrorHandler::show(this, std::make_exception_ptr(kit::UserError(QStringLiteral("incorrect pin"))), options);
    } else {
      if (pinField) pinField->clear();
      unlocked = true;
    }
  } catch (...) {
    if (!self) co_return;
    QString text = ErrorHandler::errorText(std::current_exception());
    // Removes the 11 characters of the prefix so the tests below see the message itself:
    // "Exception: Too many tries" becomes "Too many tries" and is passed on. Other failures leave
    // only the general message.
    if (text.startsWith(QLatin1String("Exception: "))) text = text.mid(11);
    ShowOptions options;
    options.message = QStringLiteral("Could not unlock.");
    if (text.startsWith(QLatin1String("Too many")) || text.startsWith(QLatin1String("Could not check your PIN")))
      options.trustedMessage = text;
    ErrorHandler::show(this, std::current_exception(), options);
  }
  busy = false;
  refreshControls();
  if (unlocked) decide();
}

kit::Task<void> AppLockGate::unlockWithBiometric(bool quiet) {
  if (busy || unlocked) co_return;
  QPointer<AppLockGate> self(this);
  busy = true;
  refreshControls();
  try {
    auto asking = biometrics->authenticate();
    const bool passed = co_await asking;
    if (!self) co_return;
    if (!passed) {
      // A prompt that opened by itself may be dismissed without a message; success counts the same
      // with or without quiet.
      if (!quiet) {
        ShowOptions options;
        options.message = QStringLiteral("Device unlock was not completed.");
        ErrorHandler::show(this, std::make_exception_ptr(kit::UserError(QStringLiteral("unlock failed"))), options);
      }
    } else {
      if (pinField) pinField->clear();
      unlocked = true;
    }
  } catch (...) {
    if (!self) co_return;
    if (!quiet) {
      ShowOptions options;
      options.message = QStringLiteral("Could not unlock.");
      options.trustedMessage = biometricReason(ErrorHandler::errorText(std::current_exception()));
      ErrorHandler::show(this, std::current_exception(), options);
    }
  }
  busy = false;
  refreshControls();
  if (unlocked) decide();
}

QString AppLockGate::biometricReason(const QString &errorText) {
  // The words are compared in lower case and the first group that matches wins: "LockedOut: not
  // available" is reported as a lockout, not as unavailable.
  const QString t = errorText.toLower();
  auto any = [&t](std::initializer_list<const char *> words) {
    for (const char *w : words)
      if (t.contains(QLatin1String(w))) return true;
    return false;
  };
  if (any({"lockedout", "locked out", "too many"}))
    return QStringLiteral("Face or fingerprint unlock is locked for now. Enter your PIN.");
  if (any({"notenrolled", "not enrolled", "passcodenotset"}))
    return QStringLiteral("No face or fingerprint is set up on this phone. Enter your PIN.");
  if (any({"notavailable", "not available", "session activation"}))
    return QStringLiteral("Face or fingerprint unlock is not available right now. Enter your PIN.");
  if (any({"auth_in_progress", "in progress"}))
    return QStringLiteral("Another unlock prompt is still open. Finish it, or enter your PIN.");
  return {};
}
