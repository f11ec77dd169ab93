/*
 * Shows the signed-in account's data, a JSON export of it, and the controls to reset the password
 * or delete the account. Two live reads feed the screen: the user's document and the user's
 * deletion request. follow() restarts both when the user id changes, and refresh() picks the page
 * from the document's state. On a ready document one exported map supplies the summary, the copy
 * button and the preview, so they agree. The longer actions are detached coroutines that hold
 * their widget through a QPointer and test it before using it after a wait.
 */
#include "app/accounts/settings/account_data_screen.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

#include "app/app_scope.h"
#include "app/people/user_model.h"
#include "app/accounts/signin/password_reset_verify_screen.h"
#include "app/accounts/settings/account_security_screen.h"
#include "app/common/app_cloud.h"
#include "app/accounts/auth_service.h"
#include "app/common/errors/error_handler.h"
#include "app/accounts/live_user_document.h"
#include "app/accounts/signin/password_reset_service.h"
#include "app/common/app_loading_states.h"
#include "app/common/busy_button.h"
#include "app/common/page_header.h"
#include "app/common/talvik_icons.h"
#include "kit/errors.h"
#include "kit/json.h"
#include "kit/task.h"
#include "kit/ui/dialogs.h"
#include "kit/ui/navigator.h"
#include "kit/ui/icons.h"
#include "kit/ui/theme.h"
#include "kit/ui/theme_color.h"

namespace {

QString textOf(const kit::Map &map, const char *key) { return map.value(QLatin1String(key)).asString(); }

// Only the boolean true counts; text such as "true" does not.
bool onlyTrue(const kit::Map &map, const char *key) { return map.value(QLatin1String(key)).optBool().value_or(false); }
// The opposite default of onlyTrue: a missing field reads as true. Presence and notifications are
// therefore exported as on until the document holds false.
bool unlessFalse(const kit::Map &map, const char *key) { return map.value(QLatin1String(key)).optBool().value_or(true); }

// A phone account's sign-in address and its synthetic name stay out of everything shown or copied.
QString shownAddress(const QString &text) { return isSyntheticPhoneEmail(text) ? QString() : text; }
// The helper gets an empty fallback, so an empty answer means the name must not be shown.
// Otherwise the text itself is returned, not the helper's version of it.
QString shownDataName(const QString &text) { return safeDisplayNameOrFallback(text, QString()).isEmpty() ? QString() : text; }

// A round badge holding the named icon.
QLabel *glyph(const QString &icon, int size, kit::ThemeColor background, kit::ThemeColor colour) {
  auto *l = new QLabel;
  l->setFixedSize(size, size);
  l->setAccessibleName(QString());
  // The icon is drawn inside the style callback because its colour, like the background, comes
  // from the theme passed there. A badge of 48 gets a 32 px icon and a radius of 24, which is a
  // full circle. HexArgb keeps the alpha, which a transparent background needs.
  kit::setThemedStyleSheet(l, [l, icon, size, background, colour](const kit::ThemeData &t) {
    kit::Icons::show(l, icon, colour.of(t), size * 2 / 3);
    return QStringLiteral("background: %1; border-radius: %2px;").arg(background.of(t).name(QColor::HexArgb)).arg(size / 2);
  });
  return l;
}

}  // namespace

namespace accountdata {

// One labelled line: the label in a fixed bold column, the value in at most two lines.
class DataRow : public QWidget {
 public:
  DataRow(const QString &label, const QString &value) {
    setObjectName(QStringLiteral("dataRow"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 2, 0, 2);
    labelText = new QLabel(label);
    labelText->setObjectName(QStringLiteral("label"));
    labelText->setFixedWidth(110);
    labelText->setStyleSheet(QStringLiteral("font-weight: bold;"));
    row->addWidget(labelText, 0, Qt::AlignTop);
    valueText = new QLabel;
    valueText->setObjectName(QStringLiteral("value"));
    valueText->setWordWrap(true);
    row->addWidget(valueText, 1);
    setValue(value);
  }
  // Blank text becomes "Not set". The full text stays in shown and in the tooltip, while the label
  // may carry a shortened form of it.
  void setValue(const QString &value) {
    shown = value.trimmed().isEmpty() ? QStringLiteral("Not set") : value;
    valueText->setToolTip(shown);
    elide();
  }
  QString label() const { return labelText->text(); }
  QString value() const { return shown; }

 protected:
  // Where the text breaks depends on the label's width, so a resize cuts it again, starting from
  // the full text in shown rather than from what the label holds.
  void resizeEvent(QResizeEvent *event) override {
    QWidget::resizeEvent(event);
    elide();
  }

 private:
  // Two lines at most, the rest given way to an ellipsis.
  void elide() {
    const QFontMetrics fm(valueText->font());
    // The label can be very narrow before its first layout; the floor of 80 px keeps the cut from
    // shrinking the first line to a character or two.
    const int w = std::max(valueText->width(), 80);
    QString out;
    QString rest = shown;
    for (int line = 0; line < 2 && !rest.isEmpty(); ++line) {
      if (line == 1) {
        out += QLatin1Char('\n') + fm.elidedText(rest, Qt::ElideRight, w);
        break;
      }
      // Drops characters from the end until the first line fits, stopping at one so that the loop
      // always moves on. With 50 characters of 10 px and a width of 200, n falls from 50 to 20,
      // and the other 30 go to the second line, where they are elided. The break falls between
      // characters, not words.
      int n = rest.size();
      while (n > 1 && fm.horizontalAdvance(rest.left(n)) > w) --n;
      out += rest.left(n);
      rest = rest.mid(n);
    }
    valueText->setText(out);
  }
  QLabel *labelText;
  QLabel *valueText;
  QString shown;
};

class Summary : public QFrame {
 public:
  Summary() {
    setObjectName(QStringLiteral("accountDataSummary"));
    setFrameShape(QFrame::StyledPanel);
    auto *column = new QVBoxLayout(this);
    auto *head = new QHBoxLayout;
    head->addWidget(glyph(QStringLiteral("person"), 48, &kit::ColorScheme::primaryContainer, &kit::ColorScheme::onPrimaryContainer));
    name = new QLabel;
    name->setObjectName(QStringLiteral("name"));
    name->setStyleSheet(QStringLiteral("font-weight: bold; font-size: 18px;"));
    head->addWidget(name, 1);
    verified = new QLabel;
    verified->setObjectName(QStringLiteral("verified"));
    verified->setAccessibleName(QStringLiteral("Verified"));
    kit::Icons::showThemed(verified, QStringLiteral("verified"), &kit::ColorScheme::primary, 20);
    head->addWidget(verified);
    head->addStretch(1);
    column->addLayout(head);
    // show() fills these rows by position, from 0 for "Email" to 5 for "Last sign-in", so a label
    // added or moved here needs the same change there.
    for (const char *label : {"Email", "Email status", "Phone", "Sign-in", "Created", "Last sign-in"}) {
      auto *row = new DataRow(QString::fromLatin1(label), QString());
      rows << row;
      column->addWidget(row);
    }
  }
  // Takes the exported map, not the raw document, so a phone account's synthetic address and name
  // are already blank and end up as "Not set" and "Talvik account". The name hides QWidget::show()
  // for calls made through a Summary.
  void show(const kit::Map &e) {
    const QString displayName = textOf(e, "displayName");
    name->setText(displayName.trimmed().isEmpty() ? QStringLiteral("Talvik account") : displayName);
    // The badge stands for the profile's userVerified mark. The "Email status" row is a different
    // thing, the auth account's own flag, so one can be on without the other.
    verified->setVisible(onlyTrue(e, "userVerified"));
    rows[0]->setValue(textOf(e, "email"));
    rows[1]->setValue(onlyTrue(e, "emailVerified") ? QStringLiteral("Verified") : QStringLiteral("Not verified"));
    rows[2]->setValue(textOf(e, "phoneNumber"));
    rows[3]->setValue(e.value(QStringLiteral("signInProviders")).asStringList().join(QStringLiteral(", ")));
    rows[4]->setValue(textOf(e, "authCreatedAt"));
    rows[5]->setValue(textOf(e, "authLastSignInAt"));
  }

 private:
  QLabel *name;
  QLabel *verified;
  QList<DataRow *> rows;
};

// The button row above the deletion panel. It keeps its own copy of the JSON, which is empty until
// the first ready document; refresh() fills it before it brings this page to the front.
class Actions : public QWidget {
 public:
  Actions() {
    setObjectName(QStringLiteral("accountDataActions"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch(1);
    auto *security = new QPushButton(QStringLiteral("Security"));
    kit::Icons::showThemed(security, {QStringLiteral("shield"), &kit::ColorScheme::onPrimary, 18});
    security->setObjectName(QStringLiteral("security"));
    row->addWidget(security);
    reset = new BusyButton(QStringLiteral("Reset password"));
    reset->setObjectName(QStringLiteral("resetPassword"));
    row->addWidget(reset);
    auto *copy = new QPushButton(QStringLiteral("Copy data"));
    copy->setObjectName(QStringLiteral("copyData"));
    copy->setDefault(true);
    row->addWidget(copy);
    connect(security, &QPushButton::clicked, this, [this] { openSecurity(); });
    connect(reset, &QPushButton::clicked, this, [this] { sendPasswordReset(); });
    connect(copy, &QPushButton::clicked, this, [this] { copyData(); });
  }
  void setJson(const QString &text) { json = text; }

 private:
  void openSecurity() {
    kit::Navigator *nav = kit::Navigator::of(this);
    // Outside a navigator there is nowhere to push the screen, so the click does nothing.
    if (!nav) return;
    kit::detach(nav->push(std::make_unique<kit::PageRoute>([] { return new AccountSecurityScreen; })),
                QStringLiteral("AccountDataScreen.openSecurity"));
  }

  void copyData() {
    // Only success is reported: a clipboard that fails says nothing.
    if (auto clipboard = AppCloud::platform().clipboard) clipboard->setText(json);
    ErrorHandler::success(this, QStringLiteral("Account data copied."));
  }

  // Flag and button change together: the flag stops a second run in sendPasswordReset(), the
  // disabled button and its label show why.
  void setSending(bool on) {
    sending = on;
    reset->setEnabled(!on);
    reset->setLabel(on ? QStringLiteral("Sending...") : QStringLiteral("Reset password"));
    reset->setBusy(on, QStringLiteral("Sending..."));
  }

  // A phone account's sign-in address has no mailbox: its number is used instead.
  static QString resetIdentifier() {
    cloud::Auth *auth = AppCloud::auth();
    const std::optional<cloud::User> user = auth ? auth->currentUser() : std::nullopt;
    if (!user) return {};
    // The order of choice is a real e-mail address, then the account's phone number, then the
    // number contained in the synthetic address. An empty result means no code can be sent, which
    // runReset() reports as an error.
    const QString email = user->email.trimmed();
    if (!email.isEmpty() && !isSyntheticPhoneEmail(email)) return email;
    const QString phone = user->phoneNumber.trimmed();
    if (!phone.isEmpty()) return phone;
    if (isSyntheticPhoneEmail(email)) {
      // Takes the part before "@", drops its first six characters and puts "+" in front of the
      // rest. A local part of 19 characters thus gives "+" and the last 13; one of six or fewer
      // leaves nothing and falls through to the empty result.
      const QString local = email.section(QLatin1Char('@'), 0, 0).mid(6);
      if (!local.isEmpty()) return QLatin1Char('+') + local;
    }
    return {};
  }

  void sendPasswordReset() {
    if (sending) return;
    // Set before the task starts, so a second click during the send ends at the check above.
    setSending(true);
    kit::detach(runReset(QPointer<Actions>(this)), QStringLiteral("AccountDataScreen.sendPasswordReset"));
  }

  // Static and given a QPointer, because the row can be destroyed while the code is being sent or
  // the verify screen is open; a coroutine using `this` would then touch freed memory. The
  // identifier is read once, so the verify screen works with the one the code was sent to.
  static kit::Task<void> runReset(QPointer<Actions> self) {
    const QString identifier = resetIdentifier();
    try {
      // Thrown inside the try, so a missing identifier takes the same way as a failed send: the
      // error is shown and the button is released below.
      if (identifier.isEmpty()) throw kit::UserError(QStringLiteral("No email or phone number is on this account to send a code to."));
      PasswordResetService service;
      auto sending = service.sendCode(identifier);
      const PasswordResetSendResult sent = co_await sending;
      // The row may have gone during the send. The code is then already requested, but no verify
      // screen is opened.
      kit::Navigator *nav = self ? kit::Navigator::of(self) : nullptr;
      if (self && nav) {
        PasswordResetVerifyScreen::SendResult result{sent.channel, sent.destinationHint, sent.devMode, sent.genericMessage};
        auto pushed = nav->push<bool>(std::make_unique<kit::PageRoute>(
            [identifier, result] { return new PasswordResetVerifyScreen(identifier, result); }));
        // Waits until the verify screen closes, and the button stays busy for that time because
        // setSending(false) comes after it. Success is reported only for a true result.
        const bool done = co_await pushed;
        if (done && self) ErrorHandler::success(self, QStringLiteral("Password reset."));
      }
    } catch (...) {
      if (self) {
        ShowOptions options;
        options.message = QStringLiteral("Could not send a reset code.");
        ErrorHandler::show(self, std::current_exception(), options);
      }
    }
    // Success, failure and a verify screen left early all come through here, so the button does
    // not stay busy.
    if (self) self->setSending(false);
  }

  BusyButton *reset;
  QString json;
  bool sending = false;
};

// "Type DELETE to confirm": answers true only through "Delete forever".
class ConfirmDeleteDialog : public kit::DialogSurface {
 public:
  ConfirmDeleteDialog() {
    setObjectName(QStringLiteral("confirmDeleteDialog"));
    auto *column = new QVBoxLayout(this);
    auto *title = new QLabel(QStringLiteral("Type DELETE to confirm"));
    title->setStyleSheet(QStringLiteral("font-weight: bold; font-size: 18px;"));
    column->addWidget(title);
    auto *text = new QLabel(QStringLiteral("This is permanent. Type DELETE to remove your account."));
    text->setWordWrap(true);
    column->addWidget(text);
    field = new QLineEdit;
    field->setObjectName(QStringLiteral("confirmField"));
    field->setPlaceholderText(QStringLiteral("DELETE"));
    field->setAccessibleName(QStringLiteral("DELETE"));
    field->setInputMethodHints(Qt::ImhPreferUppercase);
    column->addWidget(field);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"));
    buttons->addWidget(cancel);
    confirm = new QPushButton(QStringLiteral("Delete forever"));
    confirm->setObjectName(QStringLiteral("deleteForever"));
    kit::setThemedStyleSheet(confirm, [](const kit::ThemeData &t) {
      return QStringLiteral("QPushButton { background: %1; color: %2; } QPushButton:disabled { background: %3; }")
          .arg(t.colors.error.name(), t.colors.onError.name(), t.colors.surfaceVariant.name());
    });
    confirm->setEnabled(false);
    buttons->addWidget(confirm);
    column->addLayout(buttons);
    connect(field, &QLineEdit::textChanged, this, [this](const QString &t) {
      // Surrounding spaces and case are ignored, so " delete " is accepted while "DELET" is not.
      // The button is touched just when the answer flips, not at every keystroke.
      const bool now = t.trimmed().toUpper() == QLatin1String("DELETE");
      if (now == matches) return;
      matches = now;
      confirm->setEnabled(matches);
    });
    connect(cancel, &QPushButton::clicked, this, [this] { finish(false); });
    connect(confirm, &QPushButton::clicked, this, [this] {
      if (matches) finish(true);
    });
    // Focus is set on the next pass of the event loop, because the dialog is not on screen yet
    // while its constructor runs. The QPointer covers a dialog closed before that.
    QTimer::singleShot(0, field, [f = QPointer<QLineEdit>(field)] {
      if (f) f->setFocus();
    });
  }

 private:
  // Closes the route with the answer, which is what deleteAccount() receives from its wait on this
  // dialog. Without a route there is nothing to close and the click has no effect.
  void finish(bool answer) {
    if (kit::Route *r = kit::Route::of(this)) r->close(answer);
  }
  QLineEdit *field;
  QPushButton *confirm;
  bool matches = false;
};

// The card for deleting the account. setRequest() gives it one of two forms, with or without an
// older open request; the delete button is offered in both.
class DeletionPanel : public QFrame {
 public:
  DeletionPanel() {
    setObjectName(QStringLiteral("accountDeletionPanel"));
    setFrameShape(QFrame::StyledPanel);
    setAttribute(Qt::WA_StyledBackground);
    kit::setThemedStyleSheet(this, [](const kit::ThemeData &t) {
      // The error colour at 8 % opacity as background. The alpha survives only in the HexArgb
      // name; a plain name() would give the solid colour, as the border uses it.
      QColor tint = t.colors.error;
      tint.setAlphaF(0.08);
      return QStringLiteral("QFrame#accountDeletionPanel { background: %1; border: 1px solid %2; border-radius: 12px; }")
          .arg(tint.name(QColor::HexArgb), t.colors.error.name());
    });
    auto *column = new QVBoxLayout(this);
    auto *head = new QHBoxLayout;
    head->addWidget(glyph(QStringLiteral("block"), 36, QColor(Qt::transparent), &kit::ColorScheme::error));
    auto *title = new QLabel(QStringLiteral("Delete account"));
    kit::setThemedStyleSheet(title, [](const kit::ThemeData &t) {
      return QStringLiteral("font-weight: bold; font-size: 16px; color: %1;").arg(t.colors.error.name());
    });
    head->addWidget(title);
    chip = new QLabel;
    chip->setObjectName(QStringLiteral("statusChip"));
    kit::setThemedStyleSheet(chip, [](const kit::ThemeData &t) {
      return QStringLiteral("border: 1px solid %1; border-radius: 8px; padding: 1px 6px; font-size: 12px;").arg(t.colors.error.name());
    });
    head->addWidget(chip);
    head->addStretch(1);
    column->addLayout(head);
    text = new QLabel;
    text->setObjectName(QStringLiteral("deletionText"));
    text->setWordWrap(true);
    column->addWidget(text);
    auto *small = new QLabel(QStringLiteral("Messages you already sent stay in other people's chats. Wallet, payment and bill records "
                                            "are kept as long as financial regulations require. This cannot be undone."));
    small->setWordWrap(true);
    small->setStyleSheet(QStringLiteral("font-size: 12px;"));
    column->addWidget(small);
    requested = new DataRow(QStringLiteral("Requested"), QString());
    column->addWidget(requested);
    auto *cancelRow = new QHBoxLayout;
    cancelRow->addStretch(1);
    cancelButton = new QPushButton(QStringLiteral("Cancel that request"));
    kit::Icons::showThemed(cancelButton, {QStringLiteral("undo"), &kit::ColorScheme::primary, 18});
    cancelButton->setObjectName(QStringLiteral("cancelRequest"));
    cancelButton->setFlat(true);
    cancelRow->addWidget(cancelButton);
    column->addLayout(cancelRow);
    auto *deleteRow = new QHBoxLayout;
    deleteRow->addStretch(1);
    deleteButton = new BusyButton(QStringLiteral("Delete my account"));
    deleteButton->setObjectName(QStringLiteral("deleteAccount"));
    kit::setThemedStyleSheet(deleteButton, [](const kit::ThemeData &t) {
      return QStringLiteral("QPushButton { background: %1; color: %2; }").arg(t.colors.error.name(), t.colors.onError.name());
    });
    deleteRow->addWidget(deleteButton);
    column->addLayout(deleteRow);
    connect(deleteButton, &QPushButton::clicked, this, [this] {
      if (!busy) kit::detach(deleteAccount(QPointer<DeletionPanel>(this)), QStringLiteral("AccountDataScreen.deleteAccount"));
    });
    connect(cancelButton, &QPushButton::clicked, this, [this] {
      if (!busy) kit::detach(cancelRequest(QPointer<DeletionPanel>(this)), QStringLiteral("AccountDataScreen.cancelRequest"));
    });
    // Starts in the form without a request. The widgets just built would otherwise all be visible
    // until the request's first snapshot arrives.
    setRequest(std::nullopt);
  }

  // Only the status "open" counts. Any other status looks the same as no request at all: chip,
  // date and cancel button are hidden and the general text is shown.
  void setRequest(const std::optional<kit::Map> &request) {
    const bool open = request && textOf(*request, "status") == QLatin1String("open");
    chip->setVisible(open);
    chip->setText(open ? textOf(*request, "status") : QString());
    text->setText(open ? QStringLiteral("You have an older deletion request awaiting support review. You can still delete your "
                                        "account yourself right now.")
                       : QStringLiteral("Permanently delete your Talvik account. This removes your profile, username, status "
                                        "posts, Talvik AI history and business data, and removes you from every chat and group."));
    requested->setVisible(open);
    requested->setValue(open ? textOf(*request, "requestedAt") : QString());
    cancelButton->setVisible(open);
  }

 private:
  // Locks both buttons whichever action runs, so a deletion and the cancelling of an old request
  // cannot overlap. The click handlers test the same flag before they start a task.
  void setBusy(bool on) {
    busy = on;
    cancelButton->setEnabled(!on);
    deleteButton->setEnabled(!on);
    deleteButton->setLabel(on ? QStringLiteral("Deleting...") : QStringLiteral("Delete my account"));
    deleteButton->setBusy(on, QStringLiteral("Deleting..."));
  }

  // Deletion needs two answers, the alert and then the typed confirmation. Anything other than a
  // boolean true, such as the result of a dialog closed without a choice, ends the coroutine
  // before the service is called, and so does a panel destroyed in the meantime.
  static kit::Task<void> deleteAccount(QPointer<DeletionPanel> self) {
    kit::AlertOptions first;
    first.title = QStringLiteral("Delete your account?");
    first.content = QStringLiteral(
        "This permanently deletes your profile, username, status posts, Talvik AI history and business data, and removes "
        "you from every chat and group.\n\nMessages you already sent stay in other people's chats. Wallet, payment and "
        "bill records are kept for as long as financial regulations require.\n\nThis cannot be undone.");
    // The value beside each label is the answer the alert returns, so "Keep my account" stops at
    // the check below.
    first.actions.push_back(kit::DialogAction{QStringLiteral("Keep my account"), false});
    first.actions.push_back(kit::DialogAction{QStringLiteral("Continue"), true, kit::DialogAction::Role::Destructive});
    auto asking = kit::showAlert(self, first);
    const kit::Value go = co_await asking;
    if (!go.isBool() || !go.toBool() || !self) co_return;
    // ConfirmDeleteDialog is itself a kit::DialogSurface, so the dialog is asked not to add one.
    auto confirming = kit::showDialog(self, [] { return new ConfirmDeleteDialog; }, kit::DialogOptions{.surface = false});
    const kit::Value sure = co_await confirming;
    if (!sure.isBool() || !sure.toBool() || !self) co_return;
    AuthService *auth = AppScope::authService(self);
    self->setBusy(true);
    try {
      // Raised within the try so that a missing service ends like other failures, with a message
      // and the buttons enabled again.
      if (!auth) throw kit::UserError(QStringLiteral("Not signed in"));
      auto deleting = auth->deleteAccount();
      co_await deleting;
    } catch (const AccountDeletionBlocked &blocked) {
      if (self) {
        ShowOptions options;
        // A blocked deletion carries its own explanation, which is shown unchanged; the other
        // failures get their text from ErrorHandler::getMessage().
        options.message = blocked.message();
        ErrorHandler::show(self, std::current_exception(), options);
      }
    } catch (...) {
      if (self) {
        const std::exception_ptr failure = std::current_exception();
        ShowOptions options;
        options.message = ErrorHandler::getMessage(failure);
        ErrorHandler::show(self, failure, options);
      }
    }
    // Needed after success too: signing out switches the screen to its signed-out page but does
    // not destroy the panel. If the screen stays open, a panel left busy would meet the next
    // sign-in with disabled buttons.
    if (self) self->setBusy(false);
  }

  // Does not change the panel's form on success. That happens when the request listener opened in
  // follow() delivers the changed document and setRequest() hides the button.
  static kit::Task<void> cancelRequest(QPointer<DeletionPanel> self) {
    AuthService *auth = AppScope::authService(self);
    self->setBusy(true);
    try {
      if (!auth) throw kit::UserError(QStringLiteral("Not signed in"));
      auto canceling = auth->cancelAccountDeletionRequest();
      co_await canceling;
      if (self) ErrorHandler::success(self, QStringLiteral("Account deletion request canceled."));
    } catch (...) {
      if (self) {
        ShowOptions options;
        options.message = QStringLiteral("Could not cancel deletion request.");
        ErrorHandler::show(self, std::current_exception(), options);
      }
    }
    if (self) self->setBusy(false);
  }

  QLabel *chip;
  QLabel *text;
  DataRow *requested;
  QPushButton *cancelButton;
  BusyButton *deleteButton;
  bool busy = false;
};

class Preview : public QFrame {
 public:
  Preview() {
    setObjectName(QStringLiteral("accountDataPreview"));
    setFrameShape(QFrame::StyledPanel);
    auto *column = new QVBoxLayout(this);
    text = new QLabel;
    text->setObjectName(QStringLiteral("json"));
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // One point below the system's fixed font, but at least 7. A font sized in pixels reports -1
    // for its point size, and max(7, -2) then gives 7 instead of an invalid size.
    mono.setPointSizeF(std::max(7.0, mono.pointSizeF() - 1));
    text->setFont(mono);
    // With Qt's automatic detection, profile text that contains tags could be rendered as rich
    // text. Plain text shows the JSON literally, so it matches what is copied.
    text->setTextFormat(Qt::PlainText);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    text->setWordWrap(true);
    column->addWidget(text);
  }
  void setJson(const QString &json) { text->setText(json); }

 private:
  QLabel *text;
};

}  // namespace accountdata

// ---- the screen ----


AccountDataScreen::AccountDataScreen(QWidget *parent) : QWidget(parent) {
  setObjectName(QStringLiteral("AccountDataScreen"));
  // Two stacks, one inside the other: pages holds signed out (0) and signed in (1), body holds
  // loading (0), error (1) and content (2). refresh() selects some of them by number, so the order
  // of the addWidget() calls counts.
  pages = new QStackedLayout(this);
  pages->setContentsMargins(0, 0, 0, 0);

  AppEmptyStateOptions signedOut;
  signedOut.icon = kit::Icons::icon(QStringLiteral("person"), Qt::white, 34);
  signedOut.title = QStringLiteral("Not signed in");
  signedOut.message = QStringLiteral("Sign in again to review account data.");
  signedOutPage = new AppEmptyState(signedOut);
  pages->addWidget(signedOutPage);

  auto *signedIn = new QWidget;
  auto *outer = new QVBoxLayout(signedIn);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  outer->addWidget(new PageHeader(QStringLiteral("Account Data")));
  auto *bodyHolder = new QWidget;
  body = new QStackedLayout(bodyHolder);
  outer->addWidget(bodyHolder, 1);
  loadingPage = new AppLoadingState(QStringLiteral("Loading account data..."));
  body->addWidget(loadingPage);
  errorPage = new AppErrorState(QStringLiteral("Could not load account data"), QStringLiteral("Check your connection and try again."));
  body->addWidget(errorPage);

  auto *scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  contentPage = new QWidget;
  auto *column = new QVBoxLayout(contentPage);
  column->setContentsMargins(16, 16, 16, 24);
  column->setSpacing(16);
  summary = new accountdata::Summary;
  actions = new accountdata::Actions;
  panel = new accountdata::DeletionPanel;
  preview = new accountdata::Preview;
  column->addWidget(summary);
  column->addWidget(actions);
  column->addWidget(panel);
  column->addWidget(preview);
  column->addStretch(1);
  scroll->setWidget(contentPage);
  body->addWidget(scroll);
  pages->addWidget(signedIn);

  // Comes after the widgets because follow() uses them at once: it clears the panel's request, and
  // watch() emits changed(), which runs refresh() before the constructor ends.
  userDoc = new LiveUserDocument(this);
  connect(userDoc, &LiveUserDocument::changed, this, [this] { refresh(); });
  if (AuthService *auth = AppScope::authService(this))
    connect(auth, &kit::ChangeNotifier::changed, this, [this] { follow(); });
  follow();
}

AccountDataScreen::~AccountDataScreen() = default;

void AccountDataScreen::follow() {
  cloud::Auth *auth = AppCloud::auth();
  const std::optional<cloud::User> user = auth ? auth->currentUser() : std::nullopt;
  const QString now = user ? user->uid : QString();
  // For the same user the listeners stay and the page is just redrawn, as when some other part of
  // the auth state changed. state is empty only before the first refresh(), so the call from the
  // constructor goes on to set things up even when nobody is signed in.
  if (now == uid && !state.isEmpty()) return refresh();
  uid = now;
  // The old listener and its request go before the new reads start, so one account's open request
  // does not stay on the panel for the next account.
  requestListener.remove();
  showRequest(std::nullopt);
  // watch() emits changed() before it returns, so the loading, error or signed-out page is already
  // chosen here. An empty uid needs no request listener, hence the return that follows.
  userDoc->watch(uid);
  if (uid.isEmpty()) return;
  if (cloud::Firestore *db = AppCloud::firestore()) {
    QPointer<AccountDataScreen> self(this);
    // This read never shows a state of its own: a failure or a missing document is "no request".
    requestListener = db->collection(QStringLiteral("accountDeletionRequests")).doc(uid).addSnapshotListener(
        [self](const cloud::DocumentSnapshot &snap) {
          if (self) self->showRequest(snap.exists() ? std::optional<kit::Map>(snap.data()) : std::nullopt);
        },
        [self](const cloud::FirestoreError &) {
          if (self) self->showRequest(std::nullopt);
        });
  }
}

void AccountDataScreen::showRequest(std::optional<kit::Map> request) { panel->setRequest(request); }

void AccountDataScreen::refresh() {
  // Asks the auth client again instead of relying on uid, so a snapshot that arrives after a
  // sign-out leads to the signed-out page and not to the old user's data.
  cloud::Auth *auth = AppCloud::auth();
  const std::optional<cloud::User> user = auth ? auth->currentUser() : std::nullopt;
  if (!user || user->uid.isEmpty()) {
    state = QStringLiteral("signedOut");
    pages->setCurrentWidget(signedOutPage);
    return;
  }
  pages->setCurrentIndex(1);
  switch (userDoc->state()) {
    case LiveUserDocument::State::failed:
      // Also reached when a read breaks after good snapshots: the content gives way to the error
      // page although the old fields are still held.
      state = QStringLiteral("error");
      body->setCurrentWidget(errorPage);
      return;
    case LiveUserDocument::State::waiting:
      state = QStringLiteral("loading");
      body->setCurrentWidget(loadingPage);
      return;
    case LiveUserDocument::State::ready: break;
  }
  state = QStringLiteral("ready");
  // A missing document is a ready state too. It is exported as an empty map, so
  // notificationsEnabled reads true and blockedUserCount 0, while the values from the auth account
  // are still filled in.
  exported = accountExport(user->uid, userDoc->exists() ? userDoc->data() : kit::Map{}, user);
  const QString json = exportJson();
  summary->show(exported);
  actions->setJson(json);
  preview->setJson(json);
  body->setCurrentIndex(2);
}

QString AccountDataScreen::exportJson() const { return prettyJson(exported); }

// Builds the export from its arguments alone. The account supplies emailVerified, the sign-in
// providers and the two auth dates; without one these are false, an empty list and empty text. The
// rest comes from the document, apart from the uid.
kit::Map AccountDataScreen::accountExport(const QString &uid, const kit::Map &doc, const std::optional<cloud::User> &user) {
  QStringList providers;
  if (user)
    for (const QString &p : user->providerIds)
      if (!p.trimmed().isEmpty()) providers << p;
  const kit::Value blocked = doc.value(QStringLiteral("blockedUserIds"));
  kit::Map out;
  out.insert(QStringLiteral("uid"), uid);
  out.insert(QStringLiteral("email"), shownAddress(textOf(doc, "email")));
  // The auth account's flag; the profile's own field of this name is not read here.
  out.insert(QStringLiteral("emailVerified"), user && user->emailVerified);
  out.insert(QStringLiteral("signInProviders"), kit::Value(providers));
  out.insert(QStringLiteral("displayName"), shownDataName(textOf(doc, "displayName")));
  out.insert(QStringLiteral("phoneNumber"), textOf(doc, "phoneNumber"));
  out.insert(QStringLiteral("about"), textOf(doc, "about"));
  out.insert(QStringLiteral("userVerified"), onlyTrue(doc, "userVerified"));
  out.insert(QStringLiteral("privacyShowPresence"), unlessFalse(doc, "privacyShowPresence"));
  out.insert(QStringLiteral("notificationsEnabled"), unlessFalse(doc, "notificationsEnabled"));
  out.insert(QStringLiteral("twoStepPinEnabled"), onlyTrue(doc, "twoStepPinEnabled"));
  out.insert(QStringLiteral("appLockEnabled"), onlyTrue(doc, "appLockEnabled"));
  out.insert(QStringLiteral("appLockBiometricEnabled"), onlyTrue(doc, "appLockBiometricEnabled"));
  // The export tells how many people are blocked, not who they are. A value that is not a list
  // counts as 0.
  out.insert(QStringLiteral("blockedUserCount"), blocked.isList() ? qint64(blocked.asList().size()) : qint64(0));
  out.insert(QStringLiteral("createdAt"), textOf(doc, "createdAt"));
  out.insert(QStringLiteral("lastSignInAt"), textOf(doc, "lastSignInAt"));
  out.insert(QStringLiteral("authCreatedAt"), user ? formatDateTime(user->creationTime) : QString());
  out.insert(QStringLiteral("authLastSignInAt"), user ? formatDateTime(user->lastSignInTime) : QString());
  out.insert(QStringLiteral("lastSeen"), textOf(doc, "lastSeen"));
  return out;
}

QString AccountDataScreen::formatDateTime(const std::optional<QDateTime> &time) {
  // An empty result for a missing or invalid time is what the summary turns into "Not set".
  if (!time || !time->isValid()) return {};
  // Local time in a fixed US English form, whatever the system's language: 14:07 is shown as 2:07
  // PM.
  return QLocale(QLocale::English, QLocale::UnitedStates).toString(time->toLocalTime(), QStringLiteral("MMM d, yyyy h:mm AP"));
}

QString AccountDataScreen::prettyJson(const kit::Value &value) {
  // A lambda cannot call itself by name, so the recursion goes through the std::function, captured
  // by reference. That holds because write outlives the calls made from this method.
  std::function<void(const kit::Value &, int, QString &)> write = [&write](const kit::Value &v, int depth, QString &out) {
    // Two spaces per level: at depth 0 members are indented by 2 and the closing bracket by 0, at
    // depth 1 by 4 and 2.
    const QString inner(2 * (depth + 1), QLatin1Char(' '));
    const QString closing(2 * depth, QLatin1Char(' '));
    if (v.isMap()) {
      const kit::Map m = v.asMap();
      // An empty map is written as {} on the same line; the general path would leave a blank line
      // between the braces. Lists do the same with [].
      if (m.isEmpty()) {
        out += QStringLiteral("{}");
        return;
      }
      out += QStringLiteral("{\n");
      bool first = true;
      for (const auto &e : m) {
        // The comma is written before every member but the first, so none follows the last one,
        // which JSON does not allow.
        if (!first) out += QStringLiteral(",\n");
        first = false;
        // Keys go through the encoder as well, which adds the quotes and escapes what a key may
        // contain.
        out += inner + kit::json::encodeToString(kit::Value(e.key)) + QStringLiteral(": ");
        write(e.value, depth + 1, out);
      }
      out += QLatin1Char('\n') + closing + QLatin1Char('}');
    } else if (v.isList()) {
      const kit::List l = v.asList();
      if (l.empty()) {
        out += QStringLiteral("[]");
        return;
      }
      out += QStringLiteral("[\n");
      for (size_t i = 0; i < l.size(); ++i) {
        if (i) out += QStringLiteral(",\n");
        out += inner;
        write(l[i], depth + 1, out);
      }
      out += QLatin1Char('\n') + closing + QLatin1Char(']');
    } else {
      // Text, numbers, booleans and null are left to the encoder. Quotes and line breaks inside a
      // text are thus escaped and cannot break the layout.
      out += kit::json::encodeToString(v);
    }
  };
  QString out;
  write(value, 0, out);
  return out;
}
