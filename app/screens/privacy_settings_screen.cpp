/*
 * Shows the privacy and notice switches and the list of blocked people, all driven by the
 * signed-in user's live document. follow() points LiveUserDocument at the current account, its
 * changes run refresh(), and refresh() sets every switch and syncs the blocked rows. A click never
 * moves a switch by itself: it starts a write through AuthService, and the switch moves when the
 * document shows the new value. Writes run as detached coroutines that check a QPointer after
 * waiting, and a busy flag for each group keeps its switches disabled meanwhile.
 */
#include "app/screens/privacy_settings_screen.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "app/app_scope.h"
#include "app/models/user_model.h"
#include "app/services/app_cloud.h"
#include "app/services/auth_service.h"
#include "app/services/chat_service.h"
#include "app/services/error_handler.h"
#include "app/services/live_user_document.h"
#include "app/widgets/app_loading_states.h"
#include "app/widgets/page_header.h"
#include "app/widgets/user_avatar.h"
#include "kit/errors.h"
#include "kit/ui/progress_ring.h"
#include "kit/ui/icons.h"
#include "kit/ui/theme.h"

namespace {

const kit::ColorScheme &privacyColors() { return kit::theme().colors; }

// A round disc holding the named icon (none while empty).
QLabel *disc(const QString &icon, const QColor &background, int radius = 20, QColor colour = {}) {
  auto *l = new QLabel;
  // The side is twice the corner radius, which makes the label round: radius 20 gives a 40 by 40
  // disc. An invalid colour, the default, means the theme's primary colour.
  l->setFixedSize(2 * radius, 2 * radius);
  l->setAccessibleName(QString());
  l->setStyleSheet(QStringLiteral("background: %1; border-radius: %2px;").arg(background.name(QColor::HexArgb)).arg(radius));
  if (!icon.isEmpty()) kit::Icons::show(l, icon, colour.isValid() ? colour : privacyColors().primary, radius);
  return l;
}

QFrame *privacyDivider() {
  auto *line = new QFrame;
  line->setObjectName(QStringLiteral("divider"));
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Plain);
  line->setStyleSheet(QStringLiteral("color: %1;").arg(privacyColors().outlineVariant.name()));
  return line;
}

// Describes one switch. The field name does several jobs: key in the user document, key in the
// switches map, object name of the widgets, and what change() uses to choose the write.
struct SwitchSpec {
  const char *field;
  // Switches with the same number are disabled together during a write; the phone, e-mail and
  // suggestion switches share group 1.
  int group;  // PrivacySettingsScreen::Group
  // Used until the document has loaded, and afterwards whenever it lacks the field.
  bool defaultOn;
  QString title;
  QString subtitle;
  QString accessible;
  QString iconOn;
  QString iconOff;
  QString successOn;
  QString successOff;
  QString failure;
};

const QString privacyFailure = QStringLiteral("Could not update privacy.");
const QString settingFailure = QStringLiteral("Could not update this setting.");

// The table is built on the first call and never changes after that. SwitchRow keeps references
// into it and specFor() returns pointers into it, so it has to stay fixed. Its order is the order
// on the page.
const std::vector<SwitchSpec> &switchSpecs() {
  static const std::vector<SwitchSpec> specs{
      {"privacyShowPresence", 0, true, QStringLiteral("Show online and last seen"),
       QStringLiteral("Let people see when you are online or were last active."),
       QStringLiteral("Show online and last seen. Let people see when you are online or were last active."),
       QStringLiteral("visibility"), QStringLiteral("visibility_off"), QStringLiteral("Presence visible"),
       QStringLiteral("Presence hidden"), privacyFailure},
      {"privacyShowPhone", 1, false, QStringLiteral("Show my phone number"),
       QStringLiteral("People who open your profile can see it. Off by default."),
       QStringLiteral("Show my phone number. Let people who open your profile see your phone number."),
       QStringLiteral("phone"), QStringLiteral("phone_disabled"), QStringLiteral("Phone number visible"),
       QStringLiteral("Phone number hidden"), privacyFailure},
      {"privacyShowEmail", 1, false, QStringLiteral("Show my email address"),
       QStringLiteral("People who open your profile can see it. Off by default."),
       QStringLiteral("Show my email address. Let people who open your profile see your email address."),
       QStringLiteral("email"), QStringLiteral("unsubscribe"), QStringLiteral("Email visible"), QStringLiteral("Email hidden"),
       privacyFailure},
      {"privacyDiscoverable", 1, true, QStringLiteral("Suggest me to new people"),
       QStringLiteral("People who just joined may see your name and photo in a list of active accounts. Nothing else is shared."),
       QStringLiteral("Suggest me to new people. Let Talvik include you in the suggestions shown to people who have just joined."),
       QStringLiteral("explore"), QStringLiteral("explore_off"), QStringLiteral("You may be suggested to new people"),
       QStringLiteral("You will not be suggested to new people"), privacyFailure},
      {"notificationsEnabled", 2, true, QStringLiteral("Message notifications"),
       QStringLiteral("Control whether new message notification records are created for your account."),
       QStringLiteral("Message notifications. Allow Talvik to create notification records for new messages."),
       QStringLiteral("notifications_active"), QStringLiteral("notifications_off"), QStringLiteral("Notifications enabled"),
       QStringLiteral("Notifications disabled"), QStringLiteral("Could not update notifications.")},
      {"talvikUpdatesEnabled", 3, true, QStringLiteral("Updates from Talvik"),
       QStringLiteral("Be told when Talvik posts something new - at most twice a day. Your message and call notifications "
                      "are not affected."),
       QStringLiteral("Updates from Talvik. Be told when Talvik posts something new."), QStringLiteral("campaign"),
       QStringLiteral("notifications_off"), QStringLiteral("Updates from Talvik turned on"),
       QStringLiteral("Updates from Talvik turned off"), settingFailure},
      {"hideMoneyAlertAmounts", 4, false, QStringLiteral("Hide amounts in money alerts"),
       QStringLiteral("Alerts on your lock screen say \"\u20A6\u2022\u2022\u2022\" instead of the amount. Open Talvik to see the figure."),
       QStringLiteral("Hide amounts in money alerts. Alerts on your lock screen say money moved, not how much."),
       QStringLiteral("visibility_off"), QStringLiteral("payments"), QStringLiteral("Money alerts will hide amounts"),
       QStringLiteral("Money alerts will show amounts"), settingFailure},
  };
  return specs;
}

// Returns null for a field that is not in the table.
const SwitchSpec *specFor(const QString &field) {
  for (const SwitchSpec &s : switchSpecs())
    if (field == QLatin1String(s.field)) return &s;
  return nullptr;
}

}  // namespace

namespace privacy {

// One switch with its icon and texts. It remembers the last value given to show() and reports what
// a click asked for, without adopting it.
class SwitchRow : public QWidget {
 public:
  SwitchRow(const SwitchSpec &spec, std::function<void(bool)> onChange) : spec(spec) {
    setObjectName(QLatin1String(spec.field));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 8, 0, 8);
    icon = disc(QString(), privacyColors().primaryContainer);
    row->addWidget(icon, 0, Qt::AlignTop);
    auto *column = new QVBoxLayout;
    auto *title = new QLabel(spec.title);
    title->setStyleSheet(QStringLiteral("font-weight: bold;"));
    column->addWidget(title);
    auto *subtitle = new QLabel(spec.subtitle);
    subtitle->setObjectName(QStringLiteral("subtitle"));
    subtitle->setWordWrap(true);
    column->addWidget(subtitle);
    row->addLayout(column, 1);
    toggle = new QCheckBox;
    toggle->setObjectName(QLatin1String(spec.field));
    toggle->setAccessibleName(spec.accessible);
    row->addWidget(toggle);
    // Say the stored value is on and the user clicks: the box flips to off and wanted is false,
    // show(true) puts it back, and onChange(false) starts the write. Only a later refresh() with
    // the new document calls show(false). If the write fails, there is nothing to undo.
    connect(toggle, &QCheckBox::clicked, this, [this, onChange](bool wanted) {
      // The switch follows the document, not the click: it moves when the write shows.
      show(stored);
      onChange(wanted);
    });
    show(spec.defaultOn);
  }
  void show(bool on) {
    stored = on;
    // Keeps setChecked() from signalling a change that the user did not make.
    QSignalBlocker block(toggle);
    toggle->setChecked(on);
    kit::Icons::show(icon, on ? spec.iconOn : spec.iconOff, privacyColors().primary, 20);
  }
  QCheckBox *checkBox() const { return toggle; }

 private:
  const SwitchSpec &spec;
  QLabel *icon;
  QCheckBox *toggle;
  bool stored = false;
};

// One blocked person, bound to its id for its whole life; reads users/{id} once, and again on Retry.
class BlockedUserTile : public QWidget {
 public:
  BlockedUserTile(QString id, std::function<void(QString)> onUnblock) : userId(std::move(id)), unblock(std::move(onUnblock)) {
    setObjectName(userId);
    layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 6, 0, 6);
    loadUser();
  }
  const QString &id() const { return userId; }

 private:
  // Empties the row before another face is built. The widgets are hidden and detached at once but
  // deleted later, because this can run inside the click handler of the Retry button that is being
  // removed. The layout item does not own its widget, so it is deleted separately.
  void clear() {
    while (QLayoutItem *item = layout->takeAt(0)) {
      if (QWidget *w = item->widget()) {
        w->hide();
        w->setParent(nullptr);
        w->deleteLater();
      }
      delete item;
    }
  }

  static QLabel *placeholderAvatar() {
    auto *l = disc(QStringLiteral("person_off"), privacyColors().surfaceVariant, 20, privacyColors().onSurfaceVariant);
    l->setObjectName(QStringLiteral("placeholderAvatar"));
    return l;
  }

  void addText(const QString &title, const QString &subtitle) {
    auto *column = new QVBoxLayout;
    auto *t = new QLabel(title);
    t->setObjectName(QStringLiteral("title"));
    t->setStyleSheet(QStringLiteral("font-weight: bold;"));
    column->addWidget(t);
    if (!subtitle.isEmpty()) {
      auto *s = new QLabel(subtitle);
      s->setObjectName(QStringLiteral("subtitle"));
      column->addWidget(s);
    }
    // The texts go into a widget rather than a nested layout, because clear() only removes widgets
    // that sit directly in the row; labels in a nested layout would be left behind.
    auto *holder = new QWidget;
    holder->setLayout(column);
    column->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(holder, 1);
  }

  void showLoading() {
    clear();
    face = QStringLiteral("loading");
    setAccessibleName(QStringLiteral("Loading blocked user."));
    layout->addWidget(placeholderAvatar());
    addText(QStringLiteral("Loading blocked user..."), QStringLiteral("Fetching profile details."));
    auto *ring = new kit::ProgressRing;
    ring->setFixedSize(18, 18);
    layout->addWidget(ring);
  }

  void showError() {
    clear();
    face = QStringLiteral("error");
    setAccessibleName(QStringLiteral("Could not load blocked user. Try again."));
    layout->addWidget(disc(QStringLiteral("error_outline"), privacyColors().error.lighter(170), 20, privacyColors().error));
    addText(QStringLiteral("Could not load blocked user"), QStringLiteral("Check your connection and try again."));
    auto *retry = new QPushButton(QStringLiteral("Retry"));
    retry->setFlat(true);
    retry->setAccessibleName(QStringLiteral("Could not load blocked user. Try again."));
    connect(retry, &QPushButton::clicked, this, [this] { loadUser(); });
    layout->addWidget(retry);
  }

  // An empty user means the read worked but found nobody. The row then carries a general name and
  // the placeholder avatar, and still offers Unblock, which needs only the id.
  void showLoaded(const std::optional<UserModel> &user) {
    clear();
    face = QStringLiteral("loaded");
    const QString name = user ? safeDisplayNameOrFallback(user->displayName) : QStringLiteral("Talvik user");
    if (user) {
      auto *avatar = new UserAvatar(*user, 20, QStringLiteral("?"));
      avatar->setObjectName(QStringLiteral("avatar"));
      layout->addWidget(avatar);
    } else {
      layout->addWidget(placeholderAvatar());
    }
    addText(name, QString());
    auto *button = new QPushButton(QStringLiteral("Unblock"));
    button->setObjectName(QStringLiteral("unblock"));
    button->setFlat(true);
    // The name is part of the spoken text, so that a screen reader can tell one Unblock button
    // from another.
    const QString announced = QStringLiteral("Blocked user ") + name + QStringLiteral(". Unblock.");
    setAccessibleName(announced);
    button->setAccessibleName(announced);
    connect(button, &QPushButton::clicked, this, [this] { unblock(userId); });
    layout->addWidget(button);
  }

  // Each load gets a new number, 1 for the first and 2 for the first retry, and read() shows its
  // result only if its number is still the current one.
  void loadUser() {
    showLoading();
    kit::detach(read(QPointer<BlockedUserTile>(this), ++generation), QStringLiteral("PrivacySettingsScreen.loadBlockedUser"));
  }

  // Static, with the tile passed as a QPointer, so that nothing relies on an implicit this after
  // the wait. The id is copied into the coroutine before waiting for the same reason.
  static kit::Task<void> read(QPointer<BlockedUserTile> self, int asked) {
    const QString id = self->userId;
    std::optional<UserModel> user;
    bool failed = false;
    try {
      // Local to the try block, so the service stays alive across the co_await below.
      ChatService chats;
      auto reading = chats.getUser(id);
      user = co_await reading;
    } catch (...) {
      failed = true;
    }
    // The pointer has to be tested before generation is read, since the tile may have been deleted
    // during the wait.
    if (!self || self->generation != asked) co_return;
    if (failed) {
      self->showError();
    } else {
      self->showLoaded(user);
    }
  }

  QString userId;
  std::function<void(QString)> unblock;
  QHBoxLayout *layout;
  QString face;
  int generation = 0;
};

}  // namespace privacy

// Two stacks are nested, and refresh() uses some of their pages by number. In pages, 0 is the
// signed-out notice and 1 the signed-in view; in body, 0 is loading, 1 the error and 2 the
// settings. Adding a page before one of these shifts the numbers.
PrivacySettingsScreen::PrivacySettingsScreen(QWidget *parent) : QWidget(parent) {
  setObjectName(QStringLiteral("PrivacySettingsScreen"));
  pages = new QStackedLayout(this);
  pages->setContentsMargins(0, 0, 0, 0);

  AppEmptyStateOptions signedOut;
  signedOut.icon = kit::Icons::icon(QStringLiteral("lock"), Qt::white, 34);
  signedOut.title = QStringLiteral("Not signed in");
  signedOut.message = QStringLiteral("Sign in again to review and update privacy settings.");
  signedOutPage = new AppEmptyState(signedOut);
  pages->addWidget(signedOutPage);

  auto *signedIn = new QWidget;
  auto *outer = new QVBoxLayout(signedIn);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  outer->addWidget(new PageHeader(QStringLiteral("Privacy")));
  auto *bodyHolder = new QWidget;
  body = new QStackedLayout(bodyHolder);
  outer->addWidget(bodyHolder, 1);
  pages->addWidget(signedIn);

  // Created before the error page, whose retry action takes a pointer to it.
  userDoc = new LiveUserDocument(this);
  loadingPage = new AppLoadingState(QStringLiteral("Loading privacy settings..."));
  body->addWidget(loadingPage);
  errorPage = new AppErrorState(QStringLiteral("Could not load privacy"), QStringLiteral("Check your connection and reopen Privacy settings."),
                                [d = QPointer<LiveUserDocument>(userDoc)] {
                                  if (d) d->retry();
                                });
  body->addWidget(errorPage);

  auto *scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto *list = new QWidget;
  auto *column = new QVBoxLayout(list);
  column->setContentsMargins(16, 8, 16, 24);
  column->setSpacing(0);
  for (const SwitchSpec &spec : switchSpecs()) {
    const QString field = QLatin1String(spec.field);
    // Dividers stand after presence, phone, e-mail and suggestions, and after the notice switches.
    if (field == QLatin1String("privacyShowPhone") || field == QLatin1String("privacyShowEmail") ||
        field == QLatin1String("privacyDiscoverable") || field == QLatin1String("notificationsEnabled"))
      column->addWidget(privacyDivider());
    // Every entry of the table gets a row in switches under its field name. refresh() and
    // setBusy() count on that and use the looked-up row without a null check.
    auto *row = new privacy::SwitchRow(spec, [this, field](bool wanted) { change(field, wanted); });
    switches.insert(field, row);
    column->addWidget(row);
  }
  column->addWidget(privacyDivider());

  auto *heading = new QWidget;
  heading->setObjectName(QStringLiteral("blockedHeading"));
  auto *headingRow = new QHBoxLayout(heading);
  headingRow->setContentsMargins(0, 8, 0, 8);
  headingRow->addWidget(disc(QStringLiteral("block"), privacyColors().primaryContainer));
  auto *headingText = new QVBoxLayout;
  auto *headingTitle = new QLabel(QStringLiteral("Blocked users"));
  headingTitle->setStyleSheet(QStringLiteral("font-weight: bold;"));
  headingText->addWidget(headingTitle);
  blockedSubtitle = new QLabel;
  blockedSubtitle->setObjectName(QStringLiteral("blockedSubtitle"));
  headingText->addWidget(blockedSubtitle);
  headingRow->addLayout(headingText, 1);
  column->addWidget(heading);

  auto *rows = new QWidget;
  blockedList = new QVBoxLayout(rows);
  blockedList->setContentsMargins(0, 0, 0, 0);
  column->addWidget(rows);
  AppEmptyStateOptions none;
  none.icon = kit::Icons::icon(QStringLiteral("block"), Qt::white, 34);
  none.title = QStringLiteral("No blocked users");
  none.message = QStringLiteral("Block someone from a private chat menu to stop private messages and calls.");
  noneBlocked = new AppEmptyState(none);
  column->addWidget(noneBlocked);
  column->addStretch(1);
  scroll->setWidget(list);
  body->addWidget(scroll);

  // Both connections are made before the first follow(), so that a change raised by its watch()
  // call is not missed.
  connect(userDoc, &LiveUserDocument::changed, this, [this] { refresh(); });
  if (AuthService *auth = AppScope::authService(this))
    connect(auth, &kit::ChangeNotifier::changed, this, [this] { follow(); });
  follow();
}

PrivacySettingsScreen::~PrivacySettingsScreen() = default;

// Returns null for an unknown field.
QCheckBox *PrivacySettingsScreen::switchFor(const QString &field) const {
  privacy::SwitchRow *row = switches.value(field);
  return row ? row->checkBox() : nullptr;
}

// Reads the rows from the layout, so they come in the order shown on the page.
QList<QWidget *> PrivacySettingsScreen::blockedRows() const {
  QList<QWidget *> out;
  for (int i = 0; i < blockedList->count(); ++i)
    if (QWidget *w = blockedList->itemAt(i)->widget()) out << w;
  return out;
}

// Runs at the start and on every AuthService change. With the same account as before it only
// refreshes. An empty state marks the first run: when nobody is signed in, both ids are empty and
// would look unchanged, so without that test watch() would never be called.
void PrivacySettingsScreen::follow() {
  cloud::Auth *auth = AppCloud::auth();
  const std::optional<cloud::User> user = auth ? auth->currentUser() : std::nullopt;
  const QString now = user ? user->uid : QString();
  if (now == uid && !state.isEmpty()) return refresh();
  uid = now;
  userDoc->watch(uid);
}

// Turns the account and the document's state into the visible page, and can be called again at any
// time. The switches and rows are brought up to date only when the document is ready; in the other
// states they keep their old values behind another page.
void PrivacySettingsScreen::refresh() {
  if (uid.isEmpty()) {
    state = QStringLiteral("signedOut");
    pages->setCurrentWidget(signedOutPage);
    return;
  }
  pages->setCurrentIndex(1);
  switch (userDoc->state()) {
    case LiveUserDocument::State::failed:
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
  // A missing document counts as empty: every switch shows its default.
  const kit::Map data = userDoc->exists() ? userDoc->data() : kit::Map{};
  for (const SwitchSpec &spec : switchSpecs()) {
    const QString field = QLatin1String(spec.field);
    // A missing field falls back to the table: without a stored value, privacyShowPhone shows off
    // and privacyShowPresence shows on.
    switches.value(field)->show(data.value(field).optBool().value_or(spec.defaultOn));
  }
  syncBlocked(data.value(QStringLiteral("blockedUserIds")).asStringList());
  body->setCurrentIndex(2);
}

// Brings the rows in line with the stored ids, dropping empty ones and repeats. With rows for a
// and c, a stored list of a, "", b, a becomes a, b: the row for c goes, a keeps its loaded tile,
// and only b is created and read.
void PrivacySettingsScreen::syncBlocked(const QStringList &stored) {
  QStringList ids;
  for (const QString &id : stored)
    if (!id.isEmpty() && !ids.contains(id)) ids << id;
  // Rows are kept per id, so a row never shows one user while acting on another.
  for (auto it = blocked.begin(); it != blocked.end();) {
    if (!ids.contains(it.key())) {
      blockedList->removeWidget(it.value());
      // Deleted later rather than at once, in case the removal happens while a signal from the row
      // itself is still being handled.
      it.value()->deleteLater();
      it = blocked.erase(it);
    } else {
      ++it;
    }
  }
  // After pass i, places 0 to i hold ids 0 to i. Rows a, b with the wanted order b, a: pass 0
  // takes b out and puts it at 0, pass 1 takes a out and puts it at 1.
  for (int i = 0; i < ids.size(); ++i) {
    privacy::BlockedUserTile *tile = blocked.value(ids[i]);
    if (!tile) {
      tile = new privacy::BlockedUserTile(ids[i], [this](QString id) { unblockUser(id); });
      blocked.insert(ids[i], tile);
    } else {
      // Taken out first, as inserting a widget that is still in the layout would list it twice.
      blockedList->removeWidget(tile);
    }
    blockedList->insertWidget(i, tile);
  }
  blockedSubtitle->setText(ids.isEmpty() ? QStringLiteral("No one is blocked.") : QString::number(ids.size()) + QStringLiteral(" blocked"));
  noneBlocked->setVisible(ids.isEmpty());
}

// Keeps the flag and the check boxes in step: change() tests the flag, and the user sees the
// disabled switches.
void PrivacySettingsScreen::setBusy(Group group, bool on) {
  busy[group] = on;
  for (const SwitchSpec &spec : switchSpecs())
    if (spec.group == group) switches.value(QLatin1String(spec.field))->checkBox()->setEnabled(!on);
}

// Chooses the write for a field and starts it, unless the field is unknown or its group already
// has a write running.
void PrivacySettingsScreen::change(const QString &field, bool value) {
  const SwitchSpec *spec = specFor(field);
  if (!spec) return;
  const Group group = Group(spec->group);
  if (busy[group]) return;
  std::function<kit::Task<void>(AuthService &)> write;
  if (field.startsWith(QLatin1String("privacy"))) {
    // Only the member for the clicked field is set, so the update carries a single change. A
    // further privacy field needs its own line here, or its update would be empty.
    AuthService::PrivacyUpdate update;
    if (field == QLatin1String("privacyShowPresence")) update.showPresence = value;
    if (field == QLatin1String("privacyShowPhone")) update.showPhone = value;
    if (field == QLatin1String("privacyShowEmail")) update.showEmail = value;
    if (field == QLatin1String("privacyDiscoverable")) update.discoverable = value;
    write = [update](AuthService &auth) { return auth.updatePrivacy(update); };
  } else if (field == QLatin1String("notificationsEnabled")) {
    write = [value](AuthService &auth) { return auth.setNotificationsEnabled(value); };
  } else if (field == QLatin1String("talvikUpdatesEnabled")) {
    write = [value](AuthService &auth) { return auth.setTalvikUpdatesEnabled(value); };
  } else {
    // Takes every remaining field, which in the present table is hideMoneyAlertAmounts alone. A
    // new switch whose name does not begin with "privacy" needs a branch above this one.
    write = [value](AuthService &auth) { return auth.setHideMoneyAlertAmounts(value); };
  }
  // Set before the task starts: if the task finished straight away, its setBusy(false) would
  // otherwise come first and leave the group disabled.
  setBusy(group, true);
  kit::detach(runWrite(group, std::move(write), value ? spec->successOn : spec->successOff, spec->failure),
              QStringLiteral("PrivacySettingsScreen.") + field);
}

// Runs one write and reports how it ended. The arguments are taken by value, so they last as long
// as the coroutine does. It does not touch the switch, which follows the document.
kit::Task<void> PrivacySettingsScreen::runWrite(Group group, std::function<kit::Task<void>(AuthService &)> write,
                                                QString success, QString failure) {
  QPointer<PrivacySettingsScreen> self(this);
  AuthService *auth = AppScope::authService(this);
  try {
    // Thrown inside the try, so a missing service is reported in the same way as a failed write.
    if (!auth) throw kit::UserError(QStringLiteral("Not signed in"));
    auto writing = write(*auth);
    co_await writing;
    if (self) ErrorHandler::success(self, success);
  } catch (...) {
    if (self) {
      ShowOptions options;
      options.message = failure;
      ErrorHandler::show(self, std::current_exception(), options);
    }
  }
  // Reached after success and failure alike, because the handler above swallows the exception;
  // without it the group would stay disabled.
  if (self) self->setBusy(group, false);
}

// Only asks the service to unblock. The row disappears when the changed document reaches
// syncBlocked(), so it stays in place if the call fails.
void PrivacySettingsScreen::unblockUser(const QString &id) {
  // Captures nothing: run is destroyed when this method returns, while the coroutine may still be
  // waiting. The pointer and a copy of the id travel as parameters instead.
  auto run = [](QPointer<PrivacySettingsScreen> self, QString id) -> kit::Task<void> {
    AuthService *auth = self ? AppScope::authService(self) : nullptr;
    try {
      if (!auth) throw kit::UserError(QStringLiteral("Not signed in"));
      auto removing = auth->unblockUser(id);
      co_await removing;
      if (self) ErrorHandler::success(self, QStringLiteral("User unblocked."));
    } catch (...) {
      if (self) {
        ShowOptions options;
        options.message = QStringLiteral("Could not unblock user.");
        ErrorHandler::show(self, std::current_exception(), options);
      }
    }
  };
  kit::detach(run(QPointer<PrivacySettingsScreen>(this), id), QStringLiteral("PrivacySettingsScreen.unblockUser"));
}
