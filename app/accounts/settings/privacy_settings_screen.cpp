/*
 * Builds a settings page whose switches and blocked-user rows mirror one live user document and
 * write changes back through AuthService. follow() points the document watcher at the signed-in
 * uid; its change signal leads to refresh(), which picks a page, sets the switches and hands the
 * blocked ids to the list. A click runs the other way: SwitchRow undoes it on screen and calls
 * change(), which picks the service call and starts runWrite(). A switch moves when the document
 * shows the new value, so a failed write needs no rollback. The switchSpecs() table drives
 * construction, display and saving.
 */
#include "app/accounts/settings/privacy_settings_screen.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "app/app_scope.h"
#include "app/people/user_model.h"
#include "app/common/app_cloud.h"
#include "app/accounts/auth_service.h"
#include "app/chat/chat_service.h"
#include "app/common/errors/error_handler.h"
#include "app/accounts/live_user_document.h"
#include "app/common/app_loading_states.h"
#include "app/common/page_header.h"
#include "app/people/user_avatar.h"
#include "kit/errors.h"
#include "kit/ui/icons.h"
#include "kit/ui/live_list_model.h"
#include "kit/ui/row_delegate.h"
#include "kit/ui/row_lookup.h"
#include "kit/ui/theme.h"

namespace {

const kit::ColorScheme &privacyColors() { return kit::theme().colors; }

// Shared by PrivacyDisc and the list delegate. The delegate paints with a painter that goes on to
// draw other things, so save() and restore() keep the pen, brush and render hint from leaking out.
void paintDisc(QPainter &p, const QRect &box, const QString &icon, const QColor &background, const QColor &colour) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(background);
  p.drawEllipse(box);
  if (!icon.isEmpty()) {
    // The icon takes half the disc: a 40 pixel box gets a 20 pixel icon, centred on the box.
    const int size = box.width() / 2;
    QRect target(0, 0, size, size);
    target.moveCenter(box.center());
    p.drawPixmap(target, kit::Icons::pixmap(icon, colour, size));
  }
  p.restore();
}

// A round disc holding the named icon (none while empty), in the colours of the theme in force.
class PrivacyDisc : public QWidget {
 public:
  explicit PrivacyDisc(QString icon, int radius = 20) : icon(std::move(icon)) {
    setFixedSize(2 * radius, 2 * radius);
    // The colours are read in paintEvent, so a repaint is enough to follow a theme change.
    connect(kit::ThemeHost::instance(), &kit::ThemeHost::themeChanged, this, [this] { update(); });
  }
  void setIcon(const QString &name) {
    icon = name;
    update();
  }

 protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    paintDisc(p, rect(), icon, privacyColors().primaryContainer, privacyColors().primary);
  }

 private:
  QString icon;
};

QFrame *privacyDivider() {
  auto *line = new QFrame;
  line->setObjectName(QStringLiteral("divider"));
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Plain);
  kit::setThemedStyleSheet(line, [](const kit::ThemeData &t) { return QStringLiteral("color: %1;").arg(t.colors.outlineVariant.name()); });
  return line;
}

// One switch, described as data. The constructor builds a row from it, refresh() reads its field
// and default, and change() takes its group and messages.
struct SwitchSpec {
  const char *field;
  // Kept as an int because the enum is private to the screen; change() casts it back. The numbers
  // follow the enum's order: 0 presence, 1 contact, 2 notifications, 3 updates, 4 amounts.
  // Reordering the enum without the table would disable the wrong switches during a write.
  int group;  // PrivacySettingsScreen::Group
  // Shown while the document has no value for the field, so it has to agree with how the rest of
  // the app treats a missing field.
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

// Built once, on the first call, and kept for the life of the program. SwitchRow holds references
// into this vector, so it must stay const and must not be rebuilt. The order here is the order on
// the page.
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

// Returns null for a field without a spec, and change() then does nothing.
const SwitchSpec *specFor(const QString &field) {
  for (const SwitchSpec &s : switchSpecs())
    if (field == QLatin1String(s.field)) return &s;
  return nullptr;
}

}  // namespace

namespace privacy {

// A row with two pieces of state: the check box and the last stored value. The reference to the
// spec is kept, not copied, so a spec passed in must outlive the row; entries of switchSpecs() do.
class SwitchRow : public QWidget {
 public:
  SwitchRow(const SwitchSpec &spec, std::function<void(bool)> onChange) : spec(spec) {
    setObjectName(QLatin1String(spec.field));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 8, 0, 8);
    // Starts without an icon; the show() call that ends the constructor sets the right one.
    icon = new PrivacyDisc(QString());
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
    // The row and its check box carry the same object name, so looking one of them up by name
    // needs the widget type as well.
    toggle->setObjectName(QLatin1String(spec.field));
    toggle->setAccessibleName(spec.accessible);
    row->addWidget(toggle);
    // Qt has already flipped the box when clicked arrives. With false stored, a click passes
    // wanted = true, show(false) puts the box back, and onChange(true) asks for the write.
    connect(toggle, &QCheckBox::clicked, this, [this, onChange](bool wanted) {
      // The switch follows the document, not the click: it moves when the write shows.
      show(stored);
      onChange(wanted);
    });
    show(spec.defaultOn);
  }
  void show(bool on) {
    stored = on;
    // setChecked() emits toggled when the value changes. Blocking it keeps a value arriving from
    // the document from looking like a user's action to a listener.
    QSignalBlocker block(toggle);
    toggle->setChecked(on);
    icon->setIcon(on ? spec.iconOn : spec.iconOff);
  }
  QCheckBox *checkBox() const { return toggle; }

 private:
  const SwitchSpec &spec;
  PrivacyDisc *icon;
  QCheckBox *toggle;
  bool stored = false;
};

// The blocked people, keyed by users/{id}: a row never shows one user while acting on another. Each
// row's profile comes through the batched lookup, which follows the documents.
class BlockedUsersModel : public kit::ui::LiveListModel {
 public:
  BlockedUsersModel(const ChatService &service, QObject *parent)
      : kit::ui::LiveListModel(parent),
        people([&service](const QStringList &uids) { return service.watchUsers(uids); }, 30) {
    // Ties the lookup to the rows through the bare user id, the same id that stateOf(), userAt()
    // and retry() pass to it. The two forms must match or a row would never find its profile.
    follow(&people, [](const kit::ui::ListRow &row) { return idOf(row); });
  }

  // Cuts the prefix off the row key: "users/abc" gives "abc".
  static QString idOf(const kit::ui::ListRow &row) { return row.key.mid(prefix().size()); }
  static QString prefix() { return QStringLiteral("users/"); }
  // Rows carry a key and no data of their own; names and photos are read from the lookup when a
  // view asks. The ids must be free of duplicates, since each becomes a row key; syncBlocked()
  // sees to that.
  void setIds(const QStringList &ids) {
    std::vector<kit::ui::ListRow> rows;
    rows.reserve(size_t(ids.size()));
    for (const QString &id : ids) rows.push_back({prefix() + id, {}});
    setRows(rows);
  }
  kit::ui::RowLookup::State stateOf(int row) const { return people.state(idOf(rowAt(row))); }
  // Gives nothing while the profile is loading, after a failed lookup without a value, or when the
  // lookup finished without finding a profile.
  std::optional<UserModel> userAt(int row) const {
    const std::optional<kit::Map> found = people.value(idOf(rowAt(row)));
    if (!found) return std::nullopt;
    return UserModel::fromMap(*found);
  }
  void retry(int row) { people.retry(idOf(rowAt(row))); }

 protected:
  // A finished lookup can still have no profile. Such a row reads "Talvik user" with a placeholder
  // avatar and can be unblocked like the others, because the id comes from the key and not from
  // the profile.
  QVariant rowData(const kit::ui::ListRow &row, int role) const override {
    const QString id = idOf(row);
    const auto state = people.state(id);
    const std::optional<kit::Map> found = people.value(id);
    const QString name = found ? safeDisplayNameOrFallback(UserModel::fromMap(*found).displayName) : QStringLiteral("Talvik user");
    switch (role) {
      case Qt::DisplayRole:
        if (state == kit::ui::RowLookup::State::loading) return QStringLiteral("Loading blocked user...");
        if (state == kit::ui::RowLookup::State::failed) return QStringLiteral("Could not load blocked user");
        return name;
      case Qt::AccessibleTextRole:
        if (state == kit::ui::RowLookup::State::loading) return QStringLiteral("Loading blocked user.");
        if (state == kit::ui::RowLookup::State::failed) return QStringLiteral("Could not load blocked user. Try again.");
        return QStringLiteral("Blocked user ") + name + QStringLiteral(". Unblock.");
      case PrivacySettingsScreen::blockedFaceRole:
        if (state == kit::ui::RowLookup::State::loading) return QStringLiteral("loading");
        if (state == kit::ui::RowLookup::State::failed) return QStringLiteral("error");
        return found ? QStringLiteral("avatar") : QStringLiteral("placeholderAvatar");
      default: return {};
    }
  }

 private:
  // Mutable so that const readers such as rowData() and stateOf() can use it whatever the
  // constness of its own methods.
  mutable kit::ui::RowLookup people;
};

class BlockedUserDelegate : public kit::ui::RowDelegate {
 public:
  BlockedUserDelegate(BlockedUsersModel *model, QObject *parent) : kit::ui::RowDelegate(parent), model(model) {
    leadingSize = 40;
    horizontalPadding = 0;
    verticalPadding = 6;
  }

 protected:
  // The action text here has to agree with the click handler in the screen's constructor, which
  // retries a failed row and otherwise unblocks. A loading row gets no action text.
  kit::ui::RowContent content(const QModelIndex &index) const override {
    kit::ui::RowContent row;
    row.title = index.data(Qt::DisplayRole).toString();
    switch (model->stateOf(index.row())) {
      case kit::ui::RowLookup::State::loading:
        row.subtitle = QStringLiteral("Fetching profile details.");
        row.busy = true;
        break;
      case kit::ui::RowLookup::State::failed:
        row.subtitle = QStringLiteral("Check your connection and try again.");
        row.action = QStringLiteral("Retry");
        break;
      case kit::ui::RowLookup::State::ready: row.action = QStringLiteral("Unblock"); break;
    }
    return row;
  }

  void paintLeading(QPainter &p, const QRect &box, const QStyleOptionViewItem &option,
                    const QModelIndex &index) const override {
    const QPalette &pal = option.palette;
    const auto state = model->stateOf(index.row());
    if (state == kit::ui::RowLookup::State::ready) {
      // A ready row without a profile falls through to the disc below, with the same person_off
      // icon as a loading row. Only a failed row gets the error colours.
      if (const std::optional<UserModel> user = model->userAt(index.row())) {
        UserAvatar::paint(p, box, *user, QStringLiteral("?"), pal);
        return;
      }
    }
    const kit::ColorScheme &c = privacyColors();
    const bool failed = state == kit::ui::RowLookup::State::failed;
    paintDisc(p, box, failed ? QStringLiteral("error_outline") : QStringLiteral("person_off"),
              failed ? c.error.lighter(170) : c.surfaceVariant, failed ? c.error : c.onSurfaceVariant);
  }

 private:
  BlockedUsersModel *model;
};

}  // namespace privacy

PrivacySettingsScreen::PrivacySettingsScreen(QWidget *parent) : QWidget(parent) {
  setObjectName(QStringLiteral("PrivacySettingsScreen"));
  // Page order matters, because refresh() selects by number: 0 is the signed-out page, 1 the
  // signed-in page. Inside the signed-in page, body holds loading at 0, error at 1 and the
  // settings at 2.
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

  // Created before the error page, whose retry button captures a guarded pointer to it.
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
    // The field name is captured by value, since the loop's copy is gone by the time a switch is
    // clicked.
    auto *row = new privacy::SwitchRow(spec, [this, field](bool wanted) { change(field, wanted); });
    switches.insert(field, row);
    column->addWidget(row);
  }
  column->addWidget(privacyDivider());

  auto *heading = new QWidget;
  heading->setObjectName(QStringLiteral("blockedHeading"));
  auto *headingRow = new QHBoxLayout(heading);
  headingRow->setContentsMargins(0, 8, 0, 8);
  auto *headingDisc = new PrivacyDisc(QStringLiteral("block"));
  headingDisc->setObjectName(QStringLiteral("blockedDisc"));
  headingRow->addWidget(headingDisc);
  auto *headingText = new QVBoxLayout;
  auto *headingTitle = new QLabel(QStringLiteral("Blocked users"));
  headingTitle->setStyleSheet(QStringLiteral("font-weight: bold;"));
  headingText->addWidget(headingTitle);
  blockedSubtitle = new QLabel;
  blockedSubtitle->setObjectName(QStringLiteral("blockedSubtitle"));
  headingText->addWidget(blockedSubtitle);
  headingRow->addLayout(headingText, 1);
  column->addWidget(heading);

  // The model comes first because both the view and the delegate are given a pointer to it; the
  // delegate asks it for lookup states that the ordinary roles do not carry.
  blockedModel = new privacy::BlockedUsersModel(chatService, this);
  blockedList = new QListView;
  blockedList->setObjectName(QStringLiteral("blockedList"));
  blockedList->setFrameShape(QFrame::NoFrame);
  blockedList->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  blockedList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  blockedList->setSelectionMode(QAbstractItemView::NoSelection);
  blockedList->setMouseTracking(true);
  blockedList->setModel(blockedModel);
  blockedDelegate = new privacy::BlockedUserDelegate(blockedModel, blockedList);
  blockedList->setItemDelegate(blockedDelegate);
  // The row's state is read at the moment of the click. A row whose lookup failed tries again, and
  // the person stays blocked; otherwise the id is taken from the row's key and passed to
  // unblockUser().
  connect(blockedDelegate, &kit::ui::RowDelegate::actionClicked, this, [this](const QModelIndex &index) {
    if (!index.isValid()) return;
    if (blockedModel->stateOf(index.row()) == kit::ui::RowLookup::State::failed) return blockedModel->retry(index.row());
    unblockUser(privacy::BlockedUsersModel::idOf(blockedModel->rowAt(index.row())));
  });
  // The list scrolls with the page: it is as tall as its rows.
  const auto fit = [this] {
    // Rows of 52, 52 and 70 pixels give a fixed height of 174. With no rows the height is 0, so
    // the list takes no room and the empty-state widget stands in its place.
    int height = 0;
    for (int i = 0; i < blockedModel->rowCount(); ++i) height += blockedList->sizeHintForRow(i);
    blockedList->setFixedHeight(height);
  };
  // Heights are measured again after rows are replaced and also when a row's data changes, because
  // a profile that arrives drops the subtitle the row had while loading. The direct call covers
  // the time before either signal.
  connect(blockedModel, &kit::ui::LiveListModel::applied, blockedList, fit);
  connect(blockedModel, &QAbstractItemModel::dataChanged, blockedList, fit);
  fit();
  column->addWidget(blockedList);
  AppEmptyStateOptions none;
  none.icon = kit::Icons::icon(QStringLiteral("block"), Qt::white, 34);
  none.title = QStringLiteral("No blocked users");
  none.message = QStringLiteral("Block someone from a private chat menu to stop private messages and calls.");
  noneBlocked = new AppEmptyState(none);
  column->addWidget(noneBlocked);
  column->addStretch(1);
  scroll->setWidget(list);
  body->addWidget(scroll);

  // Both connections are made before follow() starts the watch, so a first change cannot go by
  // unheard.
  connect(userDoc, &LiveUserDocument::changed, this, [this] { refresh(); });
  if (AuthService *auth = AppScope::authService(this))
    connect(auth, &kit::ChangeNotifier::changed, this, [this] { follow(); });
  follow();
}

PrivacySettingsScreen::~PrivacySettingsScreen() = default;

QCheckBox *PrivacySettingsScreen::switchFor(const QString &field) const {
  // A missing key gives a null pointer here, which is passed on as a null check box.
  privacy::SwitchRow *row = switches.value(field);
  return row ? row->checkBox() : nullptr;
}

QAbstractItemModel *PrivacySettingsScreen::blockedRows() const { return blockedModel; }

QRect PrivacySettingsScreen::blockedActionRect(int row) const {
  const QModelIndex index = blockedModel->index(row);
  // visualRect() works in viewport coordinates, so the result moves as the list is scrolled or
  // laid out again.
  return blockedDelegate->actionRect(blockedList->visualRect(index), index);
}

// Runs at start and whenever AuthService reports a change, which need not be a change of user. The
// same uid just redraws and keeps the running watch; a different one moves the watch to the new
// document.
void PrivacySettingsScreen::follow() {
  cloud::Auth *auth = AppCloud::auth();
  const std::optional<cloud::User> user = auth ? auth->currentUser() : std::nullopt;
  const QString now = user ? user->uid : QString();
  // state is empty until the first refresh(). Testing it keeps a signed-out start, where both ids
  // are empty and therefore equal, from taking the shortcut before a watch was ever set.
  if (now == uid && !state.isEmpty()) return refresh();
  // Set before watch(), because a change signal leads to refresh(), which reads uid to tell signed
  // in from signed out.
  uid = now;
  userDoc->watch(uid);
}

// The signed-out test comes first, so whatever the document still holds from an earlier user is
// not looked at. The switches are touched only in the ready state; loading and error leave them as
// they were behind another page.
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
    // A stored false wins over a default of true; the default applies only when there is no bool
    // to read. With privacyShowPhone absent the switch shows off, with privacyShowPresence absent
    // it shows on. The lookup cannot be null, as the constructor made a row for each spec in this
    // same table.
    switches.value(field)->show(data.value(field).optBool().value_or(spec.defaultOn));
  }
  syncBlocked(data.value(QStringLiteral("blockedUserIds")).asStringList());
  body->setCurrentIndex(2);
}

// Cleans the stored list before it becomes rows. The ids a, empty, b, a become a, b in order of
// first appearance, and the subtitle reads "2 blocked". An empty id would make a row that points
// at no user.
void PrivacySettingsScreen::syncBlocked(const QStringList &stored) {
  QStringList ids;
  for (const QString &id : stored)
    if (!id.isEmpty() && !ids.contains(id)) ids << id;
  blockedModel->setIds(ids);
  blockedSubtitle->setText(ids.isEmpty() ? QStringLiteral("No one is blocked.") : QString::number(ids.size()) + QStringLiteral(" blocked"));
  noneBlocked->setVisible(ids.isEmpty());
}

// Locks a whole group, not one switch: while the phone number setting is being written, the e-mail
// and suggestion switches are disabled too, as all three are in group 1. Other groups stay usable.
void PrivacySettingsScreen::setBusy(Group group, bool on) {
  busy[group] = on;
  for (const SwitchSpec &spec : switchSpecs())
    if (spec.group == group) switches.value(QLatin1String(spec.field))->checkBox()->setEnabled(!on);
}

// Turns a click into one service call. It returns without a word when the group already has a
// write under way, so writes within a group do not overlap.
void PrivacySettingsScreen::change(const QString &field, bool value) {
  const SwitchSpec *spec = specFor(field);
  if (!spec) return;
  const Group group = Group(spec->group);
  if (busy[group]) return;
  std::function<kit::Task<void>(AuthService &)> write;
  if (field.startsWith(QLatin1String("privacy"))) {
    AuthService::PrivacyUpdate update;
    // Just the clicked setting is filled in. A new field starting with "privacy" needs a line here
    // as well, or the update would go out with nothing set.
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
    // This last branch takes each field not matched above, which today means
    // hideMoneyAlertAmounts. A new spec outside the privacy fields needs its own branch before
    // this one, or its click would change the money alert setting.
    write = [value](AuthService &auth) { return auth.setHideMoneyAlertAmounts(value); };
  }
  // The group is locked before the write starts, and runWrite() unlocks it when the write ends.
  setBusy(group, true);
  kit::detach(runWrite(group, std::move(write), value ? spec->successOn : spec->successOff, spec->failure),
              QStringLiteral("PrivacySettingsScreen.") + field);
}

// The write function and both messages are taken by value, so they live in the coroutine and
// outlast change(). The page may be closed while the write is under way, which is why self is
// checked after the wait before it is used.
kit::Task<void> PrivacySettingsScreen::runWrite(Group group, std::function<kit::Task<void>(AuthService &)> write,
                                                QString success, QString failure) {
  QPointer<PrivacySettingsScreen> self(this);
  AuthService *auth = AppScope::authService(this);
  try {
    // Thrown inside the try so that a missing service takes the same path as a failed write: the
    // message is shown and the group is unlocked.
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
  // Reached after success and failure alike, since the catch does not rethrow. Without it the
  // group's switches would stay disabled.
  if (self) self->setBusy(group, false);
}

void PrivacySettingsScreen::unblockUser(const QString &id) {
  // The lambda captures nothing and gets everything as parameters, which are copied into the
  // coroutine. Captures would belong to the lambda object, and that is gone once this method
  // returns, while the coroutine may still be waiting.
  auto run = [](QPointer<PrivacySettingsScreen> self, QString id) -> kit::Task<void> {
    AuthService *auth = self ? AppScope::authService(self) : nullptr;
    try {
      if (!auth) throw kit::UserError(QStringLiteral("Not signed in"));
      auto removing = auth->unblockUser(id);
      co_await removing;
      // The row is not removed here. It goes when the document no longer lists the id and
      // refresh() passes the shorter list on.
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
