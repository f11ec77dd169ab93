/*
 * Builds the account security page and keeps its controls in step with the signed-in user and the
 * live user document. The constructor creates the widgets once; rebuild() then refreshes the page
 * from the auth user, and rebuildSwitchTiles() refreshes the switches from the document. Clicks
 * start detached coroutines that raise a busy flag, refresh, await the service, report the outcome
 * and lower the flag again. A switch never holds state of its own: a change is written through the
 * auth service and appears once the document reports it. A coroutine can outlive the widget, so
 * members are touched after an await only once a QPointer shows that the screen still exists.
 */
#include "app/accounts/settings/account_security_screen.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "app/app_scope.h"
#include "app/people/user_model.h"
#include "app/accounts/signin/otp_verify_screen.h"
#include "app/accounts/signin/password_reset_verify_screen.h"
#include "app/common/app_cloud.h"
#include "app/accounts/auth_service.h"
#include "app/accounts/biometric_auth_service.h"
#include "app/common/errors/error_handler.h"
#include "app/accounts/live_user_document.h"
#include "app/accounts/signin/password_reset_service.h"
#include "app/wallet/pin/payment_pin_service.h"
#include "app/common/app_loading_states.h"
#include "app/common/page_header.h"
#include "app/shell/navigation/destinations.h"
#include "cloud/firestore/firestore.h"
#include "kit/errors.h"
#include "kit/ui/controls.h"
#include "kit/ui/dialogs.h"
#include "kit/ui/navigator.h"
#include "kit/ui/progress_ring.h"
#include "kit/ui/icons.h"
#include "kit/ui/theme.h"
#include "kit/ui/theme_color.h"

namespace {

// Fully opaque amber, red 245, green 158, blue 11. It is a fixed colour rather than a theme one,
// and marks an address that is not verified.
const QColor amber(0xFFF59E0B);

// These texts are shared so that the loading, error and ready tiles of a switch carry the same
// title, and a switch's accessible name matches what is written beside it.
const QString twoStepTitle = QStringLiteral("Two-step sign-in");
const QString twoStepText = QStringLiteral("Require your Payment PIN after signing in on this account.");
const QString appLockTitle = QStringLiteral("App lock");
const QString appLockText = QStringLiteral("Require your payment PIN after launch or resume.");

// The icon is drawn inside the style callback, so the glyph and its background come from the same
// theme colour whenever the style is computed. An alpha of 31 out of 255 gives the background
// about 12 % opacity. rebuild() and rebuildSwitchTiles() call this again on existing avatars to
// change their icon or tone.
void tintAvatar(QLabel *avatar, const QString &icon, kit::ThemeColor tone) {
  kit::setThemedStyleSheet(avatar, [avatar, icon, tone](const kit::ThemeData &t) {
    const QColor colour = tone.of(t);
    kit::Icons::show(avatar, icon, colour, 20);
    return QStringLiteral("background: rgba(%1, %2, %3, 31); border-radius: 20px;")
        .arg(colour.red())
        .arg(colour.green())
        .arg(colour.blue());
  });
}

// A round avatar of radius 20: the colour at 12 % behind the named icon drawn in the colour.
QLabel *iconAvatar(const QString &icon, kit::ThemeColor colour) {
  auto *avatar = new QLabel;
  avatar->setFixedSize(40, 40);
  tintAvatar(avatar, icon, colour);
  return avatar;
}

// Wraps long text and takes its colour from the theme. Callers that pass an empty text keep the
// label and fill it in during a rebuild.
QLabel *mutedLabel(const QString &text) {
  auto *label = new QLabel(text);
  label->setWordWrap(true);
  kit::setThemedStyleSheet(label, [](const kit::ThemeData &t) { return QStringLiteral("color: %1;").arg(t.colors.onSurfaceVariant.name()); });
  return label;
}

// A row: avatar, title over subtitle, and an optional trailing control.
QWidget *tileRow(QLabel *avatar, const QString &title, QWidget *subtitle, QWidget *trailing = nullptr) {
  // The layouts make the row the parent of everything passed in, so the caller gives up ownership
  // of the avatar, subtitle and trailing control. The subtitle may be a box of several widgets, as
  // in the device unlock row.
  auto *row = new QWidget;
  auto *h = new QHBoxLayout(row);
  h->setContentsMargins(16, 8, 16, 8);
  h->setSpacing(12);
  h->addWidget(avatar, 0, Qt::AlignTop);
  auto *texts = new QVBoxLayout;
  texts->setSpacing(2);
  auto *titleLabel = new QLabel(title);
  titleLabel->setStyleSheet(QStringLiteral("font-weight: 600;"));
  texts->addWidget(titleLabel);
  texts->addWidget(subtitle);
  // The stretch of 1 gives the texts all spare width, which holds the trailing control against the
  // right edge.
  h->addLayout(texts, 1);
  if (trailing) h->addWidget(trailing, 0, Qt::AlignVCenter);
  return row;
}

QFrame *divider() {
  auto *line = new QFrame;
  line->setFrameShape(QFrame::HLine);
  kit::setThemedStyleSheet(line, [](const kit::ThemeData &t) { return QStringLiteral("color: %1;").arg(t.colors.outlineVariant.name()); });
  return line;
}

// A button with a small spinner (18 across) at its start, shown while its action runs.
QPushButton *buttonWithRing(const QString &text, const QString &name, QWidget **ringOut) {
  // The ring sits in a layout laid over the button, while the button goes on painting its own
  // text. The stretch after the ring keeps it at the start. The button owns the ring; ringOut must
  // point to a real pointer and receives it so that showBusy() can reach it later.
  auto *button = new QPushButton(text);
  button->setObjectName(name);
  auto *row = new QHBoxLayout(button);
  row->setContentsMargins(10, 0, 10, 0);
  auto *ring = new kit::ProgressRing;
  ring->setDiameter(18);
  ring->setStrokeWidth(2);
  ring->hide();
  row->addWidget(ring, 0, Qt::AlignVCenter);
  row->addStretch(1);
  *ringOut = ring;
  return button;
}

// Switches text, spinner and spoken name together, and clears the ring's name again when idle. It
// leaves the enabled state alone, because that can depend on more than being busy; callers set it
// separately.
void showBusy(QPushButton *button, QWidget *ring, bool busy, const QString &idle, const QString &busyText,
              const QString &announcement) {
  button->setText(busy ? busyText : idle);
  ring->setVisible(busy);
  ring->setAccessibleName(busy ? announcement : QString());
}

// The box has no text of its own, so the accessible name is what tells a screen reader which
// setting it belongs to.
QCheckBox *securitySwitch(const QString &name, const QString &announced) {
  auto *box = new QCheckBox;
  box->setObjectName(name);
  box->setAccessibleName(announced);
  return box;
}

// The loading and error tiles of a live switch tile, then the tile itself, in a stack.
QStackedLayout *switchTilePages(QWidget *host, const QString &glyph, const QString &title, const QString &loading,
                                const QString &failed, QWidget *ready) {
  // The order in which pages are added is a contract with rebuildSwitchTiles(), which selects by
  // number: 0 is loading, 1 is the error and 2 is the ready tile. Adding or moving a page here
  // means changing the numbers there.
  auto *stack = new QStackedLayout(host);
  auto *ring = new kit::ProgressRing;
  ring->setDiameter(18);
  ring->setStrokeWidth(2);
  QWidget *loadingTile = tileRow(iconAvatar(glyph, &kit::ColorScheme::primary), title, mutedLabel(loading), ring);
  loadingTile->setObjectName(QStringLiteral("loadingTile"));
  loadingTile->setAccessibleName(title + QStringLiteral(". ") + loading);
  loadingTile->setAccessibleDescription(QStringLiteral("live"));
  QWidget *errorTile = tileRow(iconAvatar(glyph, &kit::ColorScheme::error), title, mutedLabel(failed));
  errorTile->setObjectName(QStringLiteral("errorTile"));
  errorTile->setAccessibleName(title + QStringLiteral(". ") + failed);
  stack->addWidget(loadingTile);
  stack->addWidget(errorTile);
  stack->addWidget(ready);
  return stack;
}

// Builds the content of the PIN prompt. It checks nothing itself: it closes its route with the
// typed text, or with an empty value on Cancel, and confirmPinToTurnOff() judges the answer.
QWidget *pinPromptDialog(const QString &what) {
  auto *content = new QWidget;
  content->setObjectName(QStringLiteral("pinPrompt"));
  content->setMinimumWidth(320);
  auto *column = new QVBoxLayout(content);
  const auto &theme = kit::ThemeHost::instance()->theme();
  auto *title = new QLabel(QStringLiteral("Enter your payment PIN"));
  title->setFont(theme.font(theme.text.titleLarge));
  column->addWidget(title);
  column->addWidget(mutedLabel(QStringLiteral("Enter your payment PIN to turn off ") + what + QStringLiteral(".")));
  auto *field = new QLineEdit;
  field->setObjectName(QStringLiteral("pinPromptField"));
  field->setPlaceholderText(QStringLiteral("Payment PIN"));
  field->setAccessibleName(QStringLiteral("Payment PIN"));
  field->setEchoMode(QLineEdit::Password);
  field->setMaxLength(4);
  // The pattern accepts zero to four digits, so a short entry such as "12" counts as acceptable
  // input and Return still submits it. A pattern that demanded four digits would make Return do
  // nothing until the field was full, since QLineEdit holds back returnPressed for unacceptable
  // input.
  field->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,4}")), field));
  field->setInputMethodHints(Qt::ImhDigitsOnly);
  column->addWidget(field);
  auto *buttons = new QHBoxLayout;
  buttons->addStretch(1);
  auto *cancel = new QPushButton(QStringLiteral("Cancel"));
  kit::setButtonVariant(cancel, kit::ButtonVariant::Text);
  auto *confirm = new QPushButton(QStringLiteral("Confirm"));
  kit::setButtonVariant(confirm, kit::ButtonVariant::Filled);
  buttons->addWidget(cancel);
  buttons->addWidget(confirm);
  column->addLayout(buttons);
  // Captures the content widget by value, so the copies held by the three connections stay usable
  // after this function returns. Outside a route there is nothing to close and the call does
  // nothing.
  auto closeWith = [content](kit::Value v) {
    if (auto *route = kit::Route::of(content)) route->close(std::move(v));
  };
  QObject::connect(cancel, &QPushButton::clicked, content, [closeWith] { closeWith({}); });
  QObject::connect(confirm, &QPushButton::clicked, content, [closeWith, field] { closeWith(field->text()); });
  QObject::connect(field, &QLineEdit::returnPressed, content, [closeWith, field] { closeWith(field->text()); });
  field->setFocus();
  return content;
}

// The PIN service's own sentences (a malformed PIN, a locked account, no connection) are shown as
// they stand; other failures are worded by the error handler under the action's message.
QString pinSentence(const std::exception_ptr &error) {
  // The choice is made on the wording: one exact sentence and two prefixes. A text starting with
  // "Too many" is passed on whole, including whatever follows the prefix. If the service's
  // sentences are reworded, these comparisons have to change with them.
  const QString text = ErrorHandler::errorText(error);
  if (text == PaymentPinService::malformedPin || text.startsWith(QLatin1String("Too many")) ||
      text.startsWith(QLatin1String("Could not check your PIN")))
    return text;
  // Empty means that no PIN sentence applies, which leaves showFailure() with the action's own
  // message.
  return {};
}

// The common end of the coroutines' catch blocks: the error is kept as an exception_ptr there and
// shown here once the screen is known to exist.
void showFailure(QWidget *context, const std::exception_ptr &error, const QString &message) {
  ShowOptions options;
  options.message = message;
  options.trustedMessage = pinSentence(error);
  ErrorHandler::show(context, error, options);
}

// For a request turned down without an exception, such as a wrong PIN. The short reason is wrapped
// in a UserError so that refusals go through the same handler as failures.
void showRefusal(QWidget *context, const QString &error, const QString &message) {
  ShowOptions options;
  options.message = message;
  ErrorHandler::show(context, std::make_exception_ptr(kit::UserError(error)), options);
}

}  // namespace

// All widgets have to exist before the first rebuild(), which uses them without null checks. The
// signals are connected before that call too, so a change reported as soon as rebuild() starts
// watching the document is not missed.
AccountSecurityScreen::AccountSecurityScreen(QWidget *parent)
    : QWidget(parent),
      biometrics(std::make_unique<BiometricAuthService>()),
      pins(std::make_unique<PaymentPinService>()),
      document(new LiveUserDocument(this)) {
  setObjectName(QStringLiteral("AccountSecurityScreen"));
  header = new PageHeader(QStringLiteral("Account Security"), this);
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(header);
  // Page 0 is the signed-out notice and page 1 the scroll area with the settings. rebuild() picks
  // the second by index, because the content widget is wrapped by the scroll area and is not
  // itself a page.
  pages = new QStackedLayout;
  layout->addLayout(pages, 1);

  signedOut = new AppEmptyState({.icon = {QStringLiteral("security"), &kit::ColorScheme::primary, 32},
                                 .title = QStringLiteral("Not signed in"),
                                 .message = QStringLiteral("Sign in again to review and update account security.")});
  signedOut->setObjectName(QStringLiteral("signedOut"));
  pages->addWidget(signedOut);

  auto *scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  content = new QWidget;
  content->setObjectName(QStringLiteral("securityList"));
  auto *list = new QVBoxLayout(content);
  list->setContentsMargins(0, 8, 0, 8);
  list->setSpacing(4);
  scroll->setWidget(content);
  pages->addWidget(scroll);

  // 1. E-mail verification.
  emailSection = new QWidget;
  auto *emailColumn = new QVBoxLayout(emailSection);
  emailColumn->setContentsMargins(0, 0, 0, 0);
  // Icon, tone and subtitle are only a starting point here; rebuild() sets them from the user's
  // verification state.
  emailAvatar = iconAvatar(QStringLiteral("email"), amber);
  emailSubtitle = mutedLabel({});
  emailSubtitle->setObjectName(QStringLiteral("emailSubtitle"));
  emailTile = tileRow(emailAvatar, QStringLiteral("Email verification"), emailSubtitle);
  emailTile->setObjectName(QStringLiteral("emailTile"));
  emailColumn->addWidget(emailTile);
  auto *emailButtons = new QHBoxLayout;
  emailButtons->setContentsMargins(16, 0, 16, 8);
  sendVerificationButton = buttonWithRing(QStringLiteral("Send verification"), QStringLiteral("sendVerification"),
                                          &sendVerificationRing);
  kit::setButtonVariant(sendVerificationButton, kit::ButtonVariant::Outlined);
  checkStatusButton = buttonWithRing(QStringLiteral("Check status"), QStringLiteral("checkStatus"), &checkStatusRing);
  kit::setButtonVariant(checkStatusButton, kit::ButtonVariant::Outlined);
  emailButtons->addWidget(sendVerificationButton, 1);
  emailButtons->addWidget(checkStatusButton, 1);
  emailColumn->addLayout(emailButtons);
  emailColumn->addWidget(divider());
  list->addWidget(emailSection);
  connect(sendVerificationButton, &QPushButton::clicked, this,
          [this] { kit::detach(sendVerificationEmail(), "AccountSecurityScreen._sendVerificationEmail"); });
  connect(checkStatusButton, &QPushButton::clicked, this,
          [this] { kit::detach(reloadUser(), "AccountSecurityScreen._reloadUser"); });

  // 2. Password reset.
  resetSubtitle = mutedLabel({});
  resetSubtitle->setObjectName(QStringLiteral("resetSubtitle"));
  resetTile = tileRow(iconAvatar(QStringLiteral("lock_reset"), &kit::ColorScheme::primary), QStringLiteral("Password reset"), resetSubtitle);
  resetTile->setObjectName(QStringLiteral("resetTile"));
  list->addWidget(resetTile);
  resetButton = buttonWithRing(QStringLiteral("Send password reset link"), QStringLiteral("sendReset"), &resetRing);
  resetButton->setMinimumHeight(48);
  auto *resetRow = new QHBoxLayout;
  resetRow->setContentsMargins(16, 0, 16, 8);
  resetRow->addWidget(resetButton);
  list->addLayout(resetRow);
  list->addWidget(divider());
  connect(resetButton, &QPushButton::clicked, this, [this] {
    // The account is read at the moment of the click, so the request goes to whoever is signed in
    // then. A phone account is addressed by its number and any other by its e-mail address.
    const std::optional<cloud::User> user = account();
    if (!user) return;
    const QString phone = phoneFromSyntheticEmail(user->email);
    kit::detach(sendPasswordReset(phone.isEmpty() ? user->email : phone), "AccountSecurityScreen._sendPasswordReset");
  });

  // 3. Two-step sign-in.
  twoStepSwitch = securitySwitch(QStringLiteral("twoStepSwitch"), twoStepTitle + QStringLiteral(". ") + twoStepText);
  auto *twoStepTile = new QWidget;
  twoStepTile->setObjectName(QStringLiteral("twoStepTile"));
  twoStepPages = switchTilePages(
      twoStepTile, QStringLiteral("shield"), twoStepTitle, QStringLiteral("Loading two-step sign-in status..."),
      QStringLiteral("Could not load two-step sign-in status."),
      tileRow(iconAvatar(QStringLiteral("shield"), &kit::ColorScheme::primary), twoStepTitle, mutedLabel(twoStepText), twoStepSwitch));
  list->addWidget(twoStepTile);
  list->addWidget(divider());
  // Uses clicked, which Qt emits for the user's action but not for setChecked(). The refresh below
  // calls setChecked(), so a connection to toggled would run this handler again. The argument
  // keeps the requested value after the box has been set back to the document's.
  connect(twoStepSwitch, &QCheckBox::clicked, this, [this](bool on) {
    rebuildSwitchTiles();  // the switch shows what the document says, not the click
    kit::detach(setTwoStepPinEnabled(on), "AccountSecurityScreen._setTwoStepPinEnabled");
  });

  // 4. App lock and device unlock.
  appLockSwitch = securitySwitch(QStringLiteral("appLockSwitch"), appLockTitle + QStringLiteral(". ") + appLockText);
  // The name is left empty because it depends on the device check; rebuildSwitchTiles() sets it
  // for both the row and the switch.
  deviceUnlockSwitch = securitySwitch(QStringLiteral("deviceUnlockSwitch"), QString());
  deviceUnlockIcon = iconAvatar(QStringLiteral("fingerprint"), &kit::ColorScheme::primary);
  auto *deviceSubtitleBox = new QWidget;
  auto *deviceSubtitleColumn = new QVBoxLayout(deviceSubtitleBox);
  deviceSubtitleColumn->setContentsMargins(0, 0, 0, 0);
  deviceUnlockSubtitle = mutedLabel({});
  deviceUnlockSubtitle->setObjectName(QStringLiteral("deviceUnlockSubtitle"));
  retryDeviceCheck = new QPushButton(QStringLiteral("Retry device check"));
  kit::Icons::showThemed(retryDeviceCheck, {QStringLiteral("refresh"), &kit::ColorScheme::primary, 18});
  retryDeviceCheck->setObjectName(QStringLiteral("retryDeviceCheck"));
  kit::setButtonVariant(retryDeviceCheck, kit::ButtonVariant::Text);
  deviceSubtitleColumn->addWidget(deviceUnlockSubtitle);
  deviceSubtitleColumn->addWidget(retryDeviceCheck, 0, Qt::AlignLeft);
  // This row goes into the ready page of the app lock tile, so both settings stay hidden together
  // until the document has loaded.
  deviceUnlockRow = tileRow(deviceUnlockIcon, QStringLiteral("Device unlock"), deviceSubtitleBox, deviceUnlockSwitch);
  auto *appLockReady = new QWidget;
  auto *appLockColumn = new QVBoxLayout(appLockReady);
  appLockColumn->setContentsMargins(0, 0, 0, 0);
  appLockColumn->addWidget(
      tileRow(iconAvatar(QStringLiteral("smartphone"), &kit::ColorScheme::primary), appLockTitle, mutedLabel(appLockText), appLockSwitch));
  appLockColumn->addWidget(deviceUnlockRow);
  auto *appLockTile = new QWidget;
  appLockTile->setObjectName(QStringLiteral("appLockTile"));
  appLockPages = switchTilePages(appLockTile, QStringLiteral("smartphone"), appLockTitle,
                                 QStringLiteral("Loading app lock settings..."),
                                 QStringLiteral("Could not load app lock settings."), appLockReady);
  list->addWidget(appLockTile);
  list->addStretch(1);
  connect(appLockSwitch, &QCheckBox::clicked, this, [this](bool on) {
    rebuildSwitchTiles();
    kit::detach(setAppLockEnabled(on), "AccountSecurityScreen._setAppLockEnabled");
  });
  connect(deviceUnlockSwitch, &QCheckBox::clicked, this, [this](bool on) {
    rebuildSwitchTiles();
    kit::detach(setBiometricUnlockEnabled(on), "AccountSecurityScreen._setBiometricUnlockEnabled");
  });
  connect(retryDeviceCheck, &QPushButton::clicked, this,
          [this] { kit::detach(loadBiometricSupport(), "AccountSecurityScreen._loadBiometricSupport"); });

  // A document change affects the switches alone, so it takes the smaller refresh. An auth change
  // can alter the user, the identifier and the watched document, and therefore runs the full
  // rebuild().
  connect(document, &LiveUserDocument::changed, this, &AccountSecurityScreen::rebuildSwitchTiles);
  auth = AppScope::authService(this);
  // Without an auth service the page is still built; account() then falls back to the cloud
  // client, and the writes report "Not signed in".
  if (auth) connect(auth, &kit::ChangeNotifier::changed, this, &AccountSecurityScreen::rebuild);

  rebuild();
  kit::detach(loadBiometricSupport(), "AccountSecurityScreen._loadBiometricSupport");
  kit::detach(loadTalvikVerification(), "AccountSecurityScreen._loadTalvikVerification");
}

AccountSecurityScreen::~AccountSecurityScreen() = default;

QString AccountSecurityScreen::title() const { return header->title(); }

// Turns an address like "phone-15550100@..." into "+15550100". The result is empty for an ordinary
// address and also for a synthetic one whose local part is not "phone-" followed by digits only.
// Callers use that emptiness as the test for an account that is not a phone account.
QString AccountSecurityScreen::phoneFromSyntheticEmail(const QString &email) {
  if (!isSyntheticPhoneEmail(email)) return {};
  static const QRegularExpression digits(QStringLiteral("^phone-([0-9]+)@"));
  const auto match = digits.match(email);
  return match.hasMatch() ? QStringLiteral("+") + match.captured(1) : QString();
}

// Prefers the auth service, whose change signal drives rebuild(). With neither a service nor a
// client the result is empty, which the page treats as signed out.
std::optional<cloud::User> AccountSecurityScreen::account() const {
  if (auth) return auth->user();
  cloud::Auth *client = AppCloud::auth();
  return client ? client->currentUser() : std::nullopt;
}

// Safe to repeat at any point: it derives the page from the current user, the busy flags and the
// stored verification flag. The coroutines rely on this and call it after changing a flag instead
// of touching widgets themselves.
void AccountSecurityScreen::rebuild() {
  const std::optional<cloud::User> user = account();
  const QString uid = user ? user->uid : QString();
  // Watching starts anew only when the uid differs. rebuild() runs for every busy flag and auth
  // change, and without this test each run would call watch() again for the same user. Signing out
  // passes the empty uid.
  if (document->uid() != uid) document->watch(uid);
  if (!user) {
    pages->setCurrentWidget(signedOut);
    return;
  }
  pages->setCurrentIndex(1);

  const QString phone = phoneFromSyntheticEmail(user->email);
  const bool phoneAccount = !phone.isEmpty();
  const QString identifier = phoneAccount ? phone : user->email;
  // Either source is enough. With false on the auth user and true on the document, the address is
  // shown as verified.
  const bool verified = user->emailVerified || emailVerifiedOnDocument;

  // A phone account's address is synthetic, so there is no mailbox to verify and the whole section
  // goes, buttons and divider included.
  emailSection->setVisible(!phoneAccount);
  const QString state = verified ? QStringLiteral(" is verified") : QStringLiteral(" is not verified");
  emailSubtitle->setText(identifier + state);
  emailTile->setAccessibleName(QStringLiteral("Email verification. ") + identifier + state + QStringLiteral("."));
  if (verified)
    tintAvatar(emailAvatar, QStringLiteral("mark_email_read"), &kit::ColorScheme::primary);
  else
    tintAvatar(emailAvatar, QStringLiteral("email"), amber);
  // Once verified, the button stays disabled even when nothing is being sent, whereas the status
  // check below remains available.
  sendVerificationButton->setEnabled(!verified && !sendingVerification);
  showBusy(sendVerificationButton, sendVerificationRing, sendingVerification, QStringLiteral("Send verification"),
           QStringLiteral("Sending..."), QStringLiteral("Sending verification email"));
  checkStatusButton->setEnabled(!checkingVerification);
  showBusy(checkStatusButton, checkStatusRing, checkingVerification, QStringLiteral("Check status"),
           QStringLiteral("Checking..."), QStringLiteral("Checking email verification status"));

  const QString resetText = phoneAccount ? QStringLiteral("Send a reset code to ") + identifier
                                         : QStringLiteral("Send a password reset link to ") + identifier;
  resetSubtitle->setText(resetText);
  resetTile->setAccessibleName(QStringLiteral("Password reset. ") + resetText + QStringLiteral("."));
  resetButton->setEnabled(!sendingReset);
  // The idle text depends on the account, so it is passed on each rebuild; the label given in the
  // constructor serves only until the first one.
  showBusy(resetButton, resetRing, sendingReset,
           phoneAccount ? QStringLiteral("Send reset code") : QStringLiteral("Send password reset link"),
           QStringLiteral("Sending..."), QStringLiteral("Sending password reset"));

  rebuildSwitchTiles();
}

// Redraws both switch tiles from the document, the busy flags and the device check. It is also
// what undoes a click: setChecked() puts back the stored value while the requested change is still
// running.
void AccountSecurityScreen::rebuildSwitchTiles() {
  // These numbers follow the order in which switchTilePages() adds its pages. Any state other than
  // waiting or failed shows the ready tile.
  const int page = document->state() == LiveUserDocument::State::waiting  ? 0
                   : document->state() == LiveUserDocument::State::failed ? 1
                                                                          : 2;
  twoStepPages->setCurrentIndex(page);
  appLockPages->setCurrentIndex(page);
  const kit::Map data = document->data();
  // A flag without a boolean value counts as off, so a document that has never stored these
  // settings shows every switch unchecked.
  auto on = [&data](const char *field) { return data.value(QString::fromLatin1(field)).optBool().value_or(false); };
  const bool twoStep = on("twoStepPinEnabled");
  const bool appLock = on("appLockEnabled");
  const bool biometric = on("appLockBiometricEnabled");
  const bool supported = deviceSupported.value_or(false);

  twoStepSwitch->setChecked(twoStep);
  twoStepSwitch->setEnabled(!changingTwoStep);
  appLockSwitch->setChecked(appLock);
  appLockSwitch->setEnabled(!changingAppLock);
  // Shown as on only when app lock is on, the choice is stored and the device supports it. With
  // app lock off and the biometric flag still true, the switch is unchecked, and the next line
  // disables it as well.
  deviceUnlockSwitch->setChecked(appLock && biometric && supported);
  deviceUnlockSwitch->setEnabled(appLock && supported && !changingDeviceUnlock);

  tintAvatar(deviceUnlockIcon, QStringLiteral("fingerprint"),
             supported ? &kit::ColorScheme::primary : &kit::ColorScheme::onSurfaceVariant);
  QString subtitle;
  QString announced;
  // The failure is tested first because loadBiometricSupport() also stores false as the support
  // value after an error. In another order a failed check would read as "Not available". Here the
  // subtitle stays empty and hidden, the retry button takes its place, and the reason goes into
  // the accessible names.
  if (deviceCheckFailed) {
    announced = QStringLiteral("Could not check device unlock support.");
  } else if (!deviceSupported) {
    subtitle = QStringLiteral("Checking device unlock support...");
    announced = QStringLiteral("Checking device unlock support.");
  } else if (*deviceSupported) {
    subtitle = announced = QStringLiteral("Use biometrics or Windows Hello when Talvik is locked.");
  } else {
    subtitle = announced = QStringLiteral("Not available on this device or browser.");
  }
  deviceUnlockSubtitle->setText(subtitle);
  deviceUnlockSubtitle->setVisible(!deviceCheckFailed);
  retryDeviceCheck->setVisible(deviceCheckFailed);
  deviceUnlockRow->setAccessibleName(QStringLiteral("Device unlock. ") + announced);
  deviceUnlockSwitch->setAccessibleName(QStringLiteral("Device unlock. ") + announced);
}

// The result has three states: no value while the first check is unanswered, then true or false,
// with deviceCheckFailed telling an error from a plain no. It runs once from the constructor and
// again from the retry button.
kit::Task<void> AccountSecurityScreen::loadBiometricSupport() {
  QPointer<AccountSecurityScreen> self(this);
  deviceCheckFailed = false;
  rebuildSwitchTiles();
  // The outcome is gathered in locals, which live in the coroutine's frame. The members are
  // written only after the check that the screen still exists.
  bool supported = false;
  bool failed = false;
  try {
    auto asking = biometrics->isSupported();
    supported = co_await asking;
  } catch (...) {
    failed = true;
  }
  if (!self) co_return;
  deviceSupported = failed ? false : supported;
  deviceCheckFailed = failed;
  rebuildSwitchTiles();
}

// Reads the user document once and keeps its emailVerified flag for rebuild() and reloadUser().
// Without a user or a database it leaves the flag as it was.
kit::Task<void> AccountSecurityScreen::loadTalvikVerification() {
  QPointer<AccountSecurityScreen> self(this);
  const std::optional<cloud::User> user = account();
  cloud::Firestore *db = AppCloud::firestore();
  if (!user || !db) co_return;
  try {
    auto reading = db->collection(QStringLiteral("users")).doc(user->uid).get();
    const cloud::DocumentSnapshot snapshot = co_await reading;
    if (!self) co_return;
    emailVerifiedOnDocument = snapshot.data().value(QStringLiteral("emailVerified")).optBool().value_or(false);
    rebuild();
  } catch (...) {
  }
}

// Opens the code screen and waits until it closes, so the button reads "Sending..." for as long as
// that screen is open. Afterwards the auth user is reloaded to pick up a new verification state.
// Without a user, the flag is simply raised and lowered again.
kit::Task<void> AccountSecurityScreen::sendVerificationEmail() {
  QPointer<AccountSecurityScreen> self(this);
  sendingVerification = true;
  rebuild();
  const std::optional<cloud::User> user = account();
  std::exception_ptr failure;
  if (user) {
    try {
      if (kit::Navigator *nav = kit::Navigator::of(this)) {
        const QString uid = user->uid;
        auto closed = nav->push(std::make_unique<kit::PageRoute>([uid] { return new OtpVerifyScreen(uid, false); }));
        co_await closed;
      }
      if (self && auth) {
        auto reloading = auth->reloadCurrentUser();
        co_await reloading;
      }
    } catch (...) {
      failure = std::current_exception();
    }
  }
  // If the screen is gone there is no flag left to lower and no place for a message. Otherwise
  // every path, failed or not, reaches the reset below, without which the button would stay
  // disabled.
  if (!self) co_return;
  if (failure) showFailure(this, failure, QStringLiteral("Could not send verification email."));
  sendingVerification = false;
  rebuild();
}

// Refreshes both sources of the verified state, the auth user first and the document second. The
// missing service is thrown as an error so that it ends in the same failure branch as a failed
// reload.
kit::Task<void> AccountSecurityScreen::reloadUser() {
  QPointer<AccountSecurityScreen> self(this);
  checkingVerification = true;
  rebuild();
  std::exception_ptr failure;
  try {
    if (!auth) throw kit::UserError(QStringLiteral("Not signed in"));
    auto reloading = auth->reloadCurrentUser();
    co_await reloading;
    if (self) {
      // This read swallows its own errors, so a failure there does not turn the check into an
      // error. Its rebuild() runs while checkingVerification is still set, and the button stays
      // busy.
      auto reading = loadTalvikVerification();
      co_await reading;
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (!self) co_return;
  if (failure) {
    showFailure(this, failure, QStringLiteral("Could not check verification status."));
  } else {
    // The account is fetched again because the reload may have changed it, and the test matches
    // the one in rebuild(), so message and tile agree.
    const std::optional<cloud::User> user = account();
    const bool verified = (user && user->emailVerified) || emailVerifiedOnDocument;
    ErrorHandler::success(this, verified ? QStringLiteral("Email verified.") : QStringLiteral("Email is not verified yet."));
  }
  checkingVerification = false;
  rebuild();
}

// The identifier is taken by value because the coroutine goes on using it after suspending, when
// the click handler's temporary no longer exists. The same holds for the text parameters of the
// PIN helpers below.
kit::Task<void> AccountSecurityScreen::sendPasswordReset(QString identifier) {
  QPointer<AccountSecurityScreen> self(this);
  sendingReset = true;
  rebuild();
  std::exception_ptr failure;
  try {
    PasswordResetService resets;
    auto sending = resets.sendCode(identifier);
    const PasswordResetSendResult sent = co_await sending;
    // The navigator is looked up after the wait, since the screen may have disappeared while the
    // code was being sent. Without one, the method ends quietly.
    kit::Navigator *nav = self ? kit::Navigator::of(self) : nullptr;
    if (nav) {
      const PasswordResetVerifyScreen::SendResult result{sent.channel, sent.destinationHint, sent.devMode,
                                                         sent.genericMessage};
      auto opening = nav->push<bool>(std::make_unique<kit::PageRoute>(
          [identifier, result] { return new PasswordResetVerifyScreen(identifier, result); }));
      // Waits for the verify screen to close. Success is announced only if that screen returned
      // true; any other ending clears the busy state without a message.
      const bool reset = co_await opening;
      if (reset && self) ErrorHandler::success(self, QStringLiteral("Password reset."));
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (!self) co_return;
  if (failure) showFailure(this, failure, QStringLiteral("Could not send a password reset."));
  sendingReset = false;
  rebuild();
}

// Asks for the PIN and has the service check it. The result is true only for a PIN the service
// accepts, and exceptions from the service pass through to the setter that started the change,
// which shows them.
kit::Task<bool> AccountSecurityScreen::confirmPinToTurnOff(QString what) {
  QPointer<AccountSecurityScreen> self(this);
  kit::DialogOptions options;
  options.barrierDismissible = true;
  options.useRootNavigator = false;
  options.maxWidth = 400;
  options.name = QStringLiteral("pinPrompt");
  auto asking = kit::showDialog(this, [what] { return pinPromptDialog(what); }, options);
  const kit::Value answer = co_await asking;
  const QString pin = answer.asString().trimmed();
  // Confirming an empty field counts as backing out: no check is made and no message appears. A
  // wrong PIN, by contrast, is reported below.
  if (!self || pin.isEmpty()) co_return false;
  auto checking = pins->verifyPin(pin);
  const bool right = co_await checking;
  if (!self) co_return false;
  if (!right) showRefusal(this, QStringLiteral("incorrect pin"), QStringLiteral("Incorrect Payment PIN."));
  co_return right;
}

// Turning a PIN protection on needs a PIN (without one the PIN page opens); turning it off needs the PIN.
kit::Task<bool> AccountSecurityScreen::pinAllowsChange(bool on, QString missingPin, QString what) {
  // No QPointer is needed in this branch, as nothing of the screen is used after the wait;
  // confirmPinToTurnOff() does its own check.
  if (!on) {
    auto confirming = confirmPinToTurnOff(what);
    const bool confirmed = co_await confirming;
    co_return confirmed;
  }
  QPointer<AccountSecurityScreen> self(this);
  auto asking = pins->hasPin();
  const bool has = co_await asking;
  if (!self) co_return false;
  // For turning on, it is enough that a PIN exists; it is not asked for here.
  if (has) co_return true;
  showRefusal(this, QStringLiteral("pin required"), missingPin);
  if (kit::Navigator *nav = kit::Navigator::of(this)) {
    auto closed = nav->push(Destinations::route(destination::paymentPin));
    co_await closed;
  }
  // The answer is no even if a PIN was set on the page just closed. The switch stays off and the
  // user has to click it again, which then finds the PIN.
  co_return false;
}

kit::Task<void> AccountSecurityScreen::setTwoStepPinEnabled(bool on) {
  // Stops a second change while one is running. The switch is also disabled meanwhile, but this
  // test holds whatever the caller. Each of the three settings has its own flag, so one does not
  // block another.
  if (changingTwoStep) co_return;
  QPointer<AccountSecurityScreen> self(this);
  changingTwoStep = true;
  rebuildSwitchTiles();
  std::exception_ptr failure;
  try {
    auto allowing = pinAllowsChange(on, QStringLiteral("Set a Payment PIN before enabling two-step sign-in."), QStringLiteral("two-step sign-in"));
    const bool proceed = co_await allowing;
    // A refused or cancelled PIN step is not an error: nothing is written, and control falls
    // through to the end, where the flag is cleared and the switch redrawn.
    if (self && proceed) {
      if (!auth) throw kit::UserError(QStringLiteral("Not signed in"));
      auto writing = auth->setTwoStepPinEnabled(on);
      co_await writing;
      // Reports the write but does not set the switch, which follows the document.
      if (self) ErrorHandler::success(this, on ? QStringLiteral("Two-step sign-in enabled.") : QStringLiteral("Two-step sign-in disabled."));
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (!self) co_return;
  if (failure) showFailure(this, failure, QStringLiteral("Could not update two-step sign-in."));
  changingTwoStep = false;
  rebuildSwitchTiles();
}

// Takes the same course as setTwoStepPinEnabled(): guard, PIN step, write, report, release.
// Turning app lock off also leaves device unlock unchecked and disabled, because
// rebuildSwitchTiles() requires app lock for both.
kit::Task<void> AccountSecurityScreen::setAppLockEnabled(bool on) {
  if (changingAppLock) co_return;
  QPointer<AccountSecurityScreen> self(this);
  changingAppLock = true;
  rebuildSwitchTiles();
  std::exception_ptr failure;
  try {
    auto allowing = pinAllowsChange(on, QStringLiteral("Set a payment PIN before enabling app lock."), QStringLiteral("app lock"));
    const bool proceed = co_await allowing;
    if (self && proceed) {
      if (!auth) throw kit::UserError(QStringLiteral("Not signed in"));
      auto writing = auth->setAppLockEnabled(on);  // switching off clears device unlock too
      co_await writing;
      if (self) ErrorHandler::success(this, on ? QStringLiteral("App lock enabled.") : QStringLiteral("App lock disabled."));
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (!self) co_return;
  if (failure) showFailure(this, failure, QStringLiteral("Could not update app lock."));
  changingAppLock = false;
  rebuildSwitchTiles();
}

// Needs no PIN step of its own: the switch is enabled only while app lock is on. What is checked
// here instead is whether the device supports it.
kit::Task<void> AccountSecurityScreen::setBiometricUnlockEnabled(bool on) {
  if (changingDeviceUnlock) co_return;
  QPointer<AccountSecurityScreen> self(this);
  changingDeviceUnlock = true;
  rebuildSwitchTiles();
  std::exception_ptr failure;
  try {
    bool supported = deviceSupported.value_or(false);
    // If the page's own check has not answered yet, the device is asked directly instead of taking
    // the missing value for a no. The answer serves this change only and is not stored.
    if (!deviceSupported) {
      auto asking = biometrics->isSupported();
      supported = co_await asking;
    }
    // Lack of support blocks turning on but not off. With no support, on = true is refused, while
    // on = false goes on to the write, so a stored choice can still be cleared.
    if (self && on && !supported) {
      showRefusal(this, QStringLiteral("not supported"), QStringLiteral("Device unlock is not available on this device."));
    } else if (self) {
      if (!auth) throw kit::UserError(QStringLiteral("Not signed in"));
      auto writing = auth->setAppLockBiometricEnabled(on);
      co_await writing;
      if (self) ErrorHandler::success(this, on ? QStringLiteral("Device unlock enabled.") : QStringLiteral("Device unlock disabled."));
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (!self) co_return;
  if (failure) showFailure(this, failure, QStringLiteral("Could not update device unlock."));
  changingDeviceUnlock = false;
  rebuildSwitchTiles();
}
