/*
 * Builds the account settings list: status panels, tappable entries, a nudge to verify the account
 * and the sign-out button. Data enters through setValues, which calls rebuild when a drawn field
 * has changed; theme and connectivity changes call rebuild as well. A rebuild throws away the
 * widgets in the panels and entries layouts and makes new ones from the stored values, so no
 * pointer to them may be kept across it, while the widgets made in the constructor stay. Taps open
 * pages through the navigator or a named destination. Steps that wait for an answer run as
 * detached coroutines and check that the list still exists before they touch it again.
 */
#include "app/accounts/settings/profile_settings_list.h"

#include <QDateTime>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <any>

#include "app/business/partner_profile_card.h"
#include "app/business/profile_businesses_section.h"
#include "app/learning/profile_certificates_section.h"
#include "app/app_scope.h"
#include "app/accounts/settings/account_data_screen.h"
#include "app/accounts/settings/account_security_screen.h"
#include "app/accounts/settings/adlam_settings_screen.h"
#include "app/accounts/signin/choose_username_screen.h"
#include "app/accounts/settings/data_protection_screen.h"
#include "app/accounts/signin/otp_verify_screen.h"
#include "app/accounts/settings/privacy_settings_screen.h"
#include "app/accounts/verification/verification_request_screen.h"
#include "app/common/app_cloud.h"
#include "app/accounts/auth_service.h"
#include "app/shell/connectivity_service.h"
#include "app/common/errors/error_handler.h"
#include "app/common/invite_service.h"
#include "app/shell/theme_service.h"
#include "app/common/platform_url.h"
#include "app/common/app_settings_tile.h"
#include "app/shell/navigation/destinations.h"
#include "kit/clock.h"
#include "kit/completer.h"
#include "kit/errors.h"
#include "kit/platform.h"
#include "kit/preferences.h"
#include "kit/notifier.h"
#include "kit/ui/dialogs.h"
#include "kit/ui/icons.h"
#include "kit/ui/navigator.h"
#include "kit/ui/theme.h"

using namespace Qt::StringLiterals;

namespace {

// Fixed colours that stay the same in light and dark mode, unlike the ColorScheme members, which
// are looked up in the theme.
const QColor hubBlue(0xFF006D9C);
const QColor staffAmber(0xFFF59E0B);
const QColor doneGreen(0xFF1F9D55);

// The two-step chip reflects the two-step sign-in switch, not whether a payment PIN is set: it says so
// in that switch's own words.
const QString twoStepAbout = u"Two-step sign-in. Require your Payment PIN after signing in on this account."_s;

// Makes one status chip. With "Email" and done it shows "✓ Email verified", otherwise "○ Email
// pending". The accessible name leaves the mark out, and chipTexts finds chips by this object name
// and reads that name, so both must stay in step with it.
QLabel *chipOf(const QString &label, bool done, QWidget *parent, const QString &about = {}) {
  const QString text = label + (done ? u" verified"_s : u" pending"_s);
  auto *chip = new QLabel((done ? u"✓ "_s : u"○ "_s) + text, parent);
  chip->setObjectName(u"verificationChip"_s);
  chip->setAccessibleName(text);
  if (!about.isEmpty()) {
    chip->setToolTip(about);
    chip->setAccessibleDescription(about);
  }
  // The flag is captured by value because the style function can run again after chipOf has
  // returned. The edge colour is written with HexArgb since the plain colour name would drop the
  // 0.35 alpha.
  kit::setThemedStyleSheet(chip, [done](const kit::ThemeData &t) {
    QColor edge = done ? doneGreen : t.colors.onSurfaceVariant;
    edge.setAlphaF(0.35);
    return u"QLabel { border: 1px solid %1; border-radius: 12px; padding: 2px 8px; }"_s.arg(edge.name(QColor::HexArgb));
  });
  return chip;
}

// The subtitle of the Appearance entry. The words repeat the rows of the sheet in chooseThemeMode,
// so a change of wording belongs in both places. The switch has no default, which lets the
// compiler warn about a mode that is not handled; a value outside the enum gives an empty text.
QString themeModeText(kit::ThemeMode mode) {
  switch (mode) {
    case kit::ThemeMode::System: return u"Use system setting"_s;
    case kit::ThemeMode::Light: return u"Light mode"_s;
    case kit::ThemeMode::Dark: return u"Dark mode"_s;
  }
  return {};
}

// The subtitle of the Data Saver entry, worded like the rows in chooseDataSaverMode; keep the two
// alike.
QString dataSaverText(DataSaverMode mode) {
  switch (mode) {
    case DataSaverMode::wifiOnly: return u"Auto-load media on Wi-Fi only"_s;
    case DataSaverMode::always: return u"Always auto-load media"_s;
    case DataSaverMode::never: return u"Never auto-load media"_s;
  }
  return {};
}

// A choice sheet: a heading, an optional text and one row per option; closes with the picked index.
QWidget *choiceSheet(const QString &heading, const QString &text, const QStringList &options, int selected) {
  auto *sheet = new QWidget;
  sheet->setObjectName(u"choiceSheet"_s);
  auto *box = new QVBoxLayout(sheet);
  auto *title = new QLabel(heading, sheet);
  title->setStyleSheet(u"font-weight: 700;"_s);
  box->addWidget(title);
  if (!text.isEmpty()) {
    auto *line = new QLabel(text, sheet);
    line->setWordWrap(true);
    box->addWidget(line);
  }
  for (int i = 0; i < options.size(); ++i) {
    // The tick is only for the eye: the accessible name is the bare option and the description
    // says that it is selected. A selected index outside the list, such as -1, leaves every row
    // unticked.
    auto *row = new QPushButton(options[i] + (i == selected ? u"  ✓"_s : QString()), sheet);
    row->setObjectName(u"choice"_s);
    row->setFlat(true);
    row->setAccessibleName(options[i]);
    if (i == selected) row->setAccessibleDescription(u"Selected"_s);
    // The index goes back as a qint64 value, and the waiting coroutine accepts nothing but an
    // integer. The row number is therefore the whole answer, and the order of the options decides
    // what it means to the caller.
    QObject::connect(row, &QPushButton::clicked, sheet, [sheet, i] {
      if (auto *route = kit::Route::of(sheet)) route->navigator()->pop(kit::Value(qint64(i)));
    });
    box->addWidget(row);
  }
  return sheet;
}

}  // namespace

// Starts hidden and is shown, if at all, once loadDismissedState has finished, so that someone who
// already put the nudge away does not see it flash up.
SecurityNudge::SecurityNudge(QString uid, QWidget *parent) : QWidget(parent), uid(std::move(uid)) {
  setObjectName(u"SecurityNudge"_s);
  auto *box = new QVBoxLayout(this);
  auto *title = new QLabel(u"Secure your account"_s, this);
  title->setStyleSheet(u"font-weight: 700;"_s);
  box->addWidget(title);
  auto *text = new QLabel(u"Verify your phone or email so you can always recover your account."_s, this);
  text->setWordWrap(true);
  box->addWidget(text);
  auto *row = new QHBoxLayout;
  auto *now = new QPushButton(u"Verify now"_s, this);
  now->setObjectName(u"verifyNow"_s);
  auto *later = new QPushButton(u"Not now"_s, this);
  later->setObjectName(u"notNow"_s);
  for (QPushButton *b : {now, later}) {
    b->setFlat(true);
    row->addWidget(b);
  }
  row->addStretch(1);
  box->addLayout(row);
  connect(now, &QPushButton::clicked, this, [this] { kit::detach(verifyNow(), u"ProfileScreen.verifyNow"_s); });
  connect(later, &QPushButton::clicked, this, [this] { dismiss(); });
  hide();
  kit::detach(loadDismissedState(), u"ProfileScreen.loadDismissedState"_s);
}

// Works out from the stored time of the last "Not now" and the present time, both in milliseconds
// since the epoch, whether that dismissal still counts. The key is made from the uid, so accounts
// on one device are kept apart.
kit::Task<void> SecurityNudge::loadDismissedState() {
  try {
    const kit::Preferences &prefs = kit::Preferences::instance();
    const QString key = prefsKeyFor(uid);
    if (prefs.containsKey(key)) dismissed = dismissedAt(prefs.getInt(key), kit::Clock::nowUtc().toMSecsSinceEpoch());
  } catch (...) {
  }
  // Stands outside the try block so that loading also ends when the preferences cannot be read;
  // the dismissed flag then keeps the value it had.
  loading = false;
  setVisible(isShown());
  co_return;
}

// Hides the nudge at once and stores the time afterwards, so the tap does not wait for storage and
// a failed write does not bring the nudge back in this widget.
void SecurityNudge::dismiss() {
  dismissed = true;
  hide();
  try {
    // The key is a parameter and not a capture: a coroutine copies its parameters into its own
    // frame, whereas captures live in the lambda object, which is gone after this statement while
    // the write may still be waiting.
    kit::detach([](QString key) -> kit::Task<void> {
      auto storing = kit::Preferences::instance().setInt(key, kit::Clock::nowUtc().toMSecsSinceEpoch());
      co_await storing;
    }(prefsKeyFor(uid)), u"ProfileScreen.dismissNudge"_s);
  } catch (...) {
  }
}

kit::Task<void> SecurityNudge::verifyNow() {
  auto *nav = kit::Navigator::of(this);
  if (!nav) co_return;
  // The uid is copied so that the page builder does not depend on this widget being alive.
  const QString who = uid;
  auto pushed = nav->push(std::make_unique<kit::PageRoute>([who] { return new OtpVerifyScreen(who, false); }));
  co_await pushed;
}

ProfileSettingsList::ProfileSettingsList(QString uid, QWidget *parent) : QWidget(parent), uid(std::move(uid)) {
  setObjectName(u"ProfileSettingsList"_s);
  auto *box = new QVBoxLayout(this);
  box->setContentsMargins(0, 0, 0, 0);
  // From here on the member must be used, written this->uid: the parameter of the same name has
  // been moved from in the initialiser list and would shadow it.
  securityNudge = new SecurityNudge(this->uid, this);
  box->addWidget(securityNudge);
  // The panels and the entries get layouts of their own so that rebuild can empty these two and
  // leave the nudge, the businesses, the certificates and the sign-out button, with their state,
  // in place.
  panels = new QVBoxLayout;
  box->addLayout(panels);
  // The businesses the person belongs to, also when they hide the list from others.
  box->addWidget(new ProfileBusinessesSection(this->uid, true, this));
  box->addWidget(new ProfileCertificatesSection(this->uid, this));
  entries = new QVBoxLayout;
  box->addLayout(entries);
  box->addSpacing(32);
  signOut = new QPushButton(u"Sign Out"_s, this);
  kit::Icons::showThemed(signOut, {u"logout"_s, &kit::ColorScheme::error});
  signOut->setObjectName(u"signOut"_s);
  kit::setThemedStyleSheet(signOut, [](const kit::ThemeData &t) {
    // Outlined: over the app's filled button background the error colour is unreadable in the dark.
    QColor hover = t.colors.error;
    // The hover fill is the error colour at 8 percent, written with its alpha; text and border use
    // the same colour at full strength.
    hover.setAlphaF(0.08);
    return u"QPushButton { color: %1; background: transparent; border: 1px solid %1; border-radius: 20px; padding: 16px; }"
           "QPushButton:hover { background: %2; }"_s.arg(t.colors.error.name(), hover.name(QColor::HexArgb));
  });
  connect(signOut, &QPushButton::clicked, this, [this] { startSignOut(); });
  box->addWidget(signOut);
}

void ProfileSettingsList::showEvent(QShowEvent *event) {
  QWidget::showEvent(event);
  // The appearance and data-saver subtitles follow their services.
  if (watching) return;
  // The scope is looked up on showing and the flag is set only when one is found. Without a scope
  // the next show tries again, and after a success later shows return early, so the signals are
  // not connected twice.
  if (AppScope *scope = AppScope::of(this)) {
    watching = true;
    connect(&scope->theme(), &kit::ChangeNotifier::changed, this, [this] { rebuild(); });
    connect(&scope->connectivity(), &kit::ChangeNotifier::changed, this, [this] { rebuild(); });
  }
}

// Takes new values from the live document and rebuilds only when something drawn here differs. A
// new photo or about text, for example, is stored without a rebuild. Any further field that
// rebuild comes to read must join this comparison, or its changes will not appear until another
// field changes.
void ProfileSettingsList::setValues(const ProfileValues &v) {
  // The first call never counts as the same, because haveValues is still false; otherwise values
  // equal to the defaults would leave the list empty.
  const bool same = haveValues && v.completedItems == values.completedItems && v.verified == values.verified &&
                    v.accountEmailVerified == values.accountEmailVerified && v.twoStepPinOn == values.twoStepPinOn &&
                    v.presenceShown == values.presenceShown && v.username == values.username && v.staff == values.staff &&
                    v.deskOperator == values.deskOperator && v.recoverable == values.recoverable;
  values = v;
  haveValues = true;
  if (!same) rebuild();
}

// Opens a page built on demand, on top of the present one. The builder may run after the caller
// has returned, so it should capture copies. Without a navigator nothing happens.
void ProfileSettingsList::push(std::function<QWidget *()> build) {
  if (auto *nav = kit::Navigator::of(this)) kit::detach(nav->push(std::make_unique<kit::PageRoute>(std::move(build))), u"ProfileScreen.open"_s);
}

namespace profile_admin_shortcuts {

// The shortcuts three to a row, or two to a row under 420 wide; a cell is 2.7 times as wide as it is high
// (2.4 with two to a row), 12 apart both ways.
class ShortcutGrid : public QWidget {
 public:
  explicit ShortcutGrid(QWidget *parent) : QWidget(parent), grid(new QGridLayout(this)) {
    setObjectName(u"adminShortcutGrid"_s);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(gap);
  }
  void add(QWidget *cell) {
    cells << cell;
    place();
  }

 protected:
  void resizeEvent(QResizeEvent *event) override {
    QWidget::resizeEvent(event);
    place();
  }

 private:
  static constexpr int gap = 12;
  // Sizes the cells and, when needed, deals them out again. At 400 wide there are two columns:
  // (400 - 12) / 2 = 194 wide and 194 / 2.4 = 80 high. At 600 there are three: (600 - 24) / 3 =
  // 192 wide and 192 / 2.7 = 71 high. Before the grid has a width the cell width is held at 0 and
  // the height at its minimum of 44.
  void place() {
    const int want = width() < 420 ? 2 : 3;
    const int cellWidth = std::max(0, (width() - gap * (want - 1)) / want);
    const int cellHeight = std::max(44, int(cellWidth / (want == 2 ? 2.4 : 2.7)));
    // Heights are set before the early return, since a new width changes them even when the number
    // of columns stays the same.
    for (QWidget *c : cells) c->setFixedHeight(cellHeight);
    setProperty("columns", want);
    // Most resizes end here. Both checks are needed: the column count catches a crossing of the
    // 420 limit, the placed count a cell that was just added.
    if (want == columns && placed == cells.size()) return;
    columns = want;
    placed = int(cells.size());
    // Cells leave the grid before they are placed again, so none keeps its old position. The fifth
    // cell, index 4, sits in row 1, column 1 with three columns and moves to row 2, column 0 with
    // two.
    for (QWidget *c : cells) grid->removeWidget(c);
    for (int i = 0; i < cells.size(); ++i) grid->addWidget(cells[i], i / columns, i % columns);
    // Columns that the narrower grid left behind take no room.
    for (int c = 0; c < 3; ++c) grid->setColumnStretch(c, c < columns ? 1 : 0);
  }
  QGridLayout *grid;
  QList<QWidget *> cells;
  int columns = 0;
  int placed = 0;
};

}  // namespace profile_admin_shortcuts

// The console's most used tools, each opened on top of the profile page.
QWidget *ProfileSettingsList::adminShortcutPanel() {
  auto *panel = new QFrame(this);
  panel->setObjectName(u"adminShortcuts"_s);
  panel->setStyleSheet(u"QFrame#adminShortcuts{border:1px solid rgba(113,120,126,0.4);border-radius:20px;}"_s);
  auto *layout = new QVBoxLayout(panel);
  layout->setContentsMargins(16, 14, 16, 14);
  auto *heading = new QLabel(u"Admin shortcuts"_s, panel);
  QFont f = heading->font();
  f.setBold(true);
  heading->setFont(f);
  layout->addWidget(heading);
  auto *grid = new profile_admin_shortcuts::ShortcutGrid(panel);
  // One tool: its icon and label, the colour, the destination and what that destination is given.
  // The arguments travel as std::any, which yields its content only to the exact type that was put
  // in, so the type here must be the one the destination reads.
  struct Shortcut {
    QString icon, label;
    kit::ThemeColor colour;
    QString where;
    std::any arguments;
  };
  // Plain colours such as this one are fixed, while the pointers to ColorScheme members in the
  // list name a role in the current theme.
  const QColor blue(0xFF2563EB);
  const QList<Shortcut> shortcuts{
      {u"report"_s, u"Reports"_s, &kit::ColorScheme::error, destination::adminReports, destination::AdminReportsPage{u"open"_s, u"all"_s}},
      {u"person_search"_s, u"Users"_s, &kit::ColorScheme::primary, destination::adminUsers, {}},
      {u"storefront"_s, u"Business"_s, kit::ThemeColor(blue), destination::adminBusinessProfiles, destination::AdminFilterPage{u"all"_s}},
      {u"groups"_s, u"Groups"_s, kit::ThemeColor(blue), destination::adminGroups, destination::AdminFilterPage{u"all"_s}},
      {u"monitor_heart"_s, u"Activity"_s, &kit::ColorScheme::tertiary, destination::adminObservability, destination::AdminFilterPage{u"payments"_s}},
      {u"manage_search"_s, u"Audit"_s, kit::ThemeColor(staffAmber), destination::adminAudit, destination::AdminFilterPage{u"all"_s}},
      {u"tune"_s, u"Settings"_s, &kit::ColorScheme::secondary, destination::adminOperationalSettings, {}}};
  for (int i = 0; i < shortcuts.size(); ++i) {
    const Shortcut &s = shortcuts[i];
    auto *b = new QToolButton(panel);
    b->setObjectName(u"adminShortcut"_s);
    b->setText(s.label);
    b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    b->setAccessibleName(u"Open admin "_s + s.label);
    kit::Icons::showThemed(b, kit::ThemedIcon(s.icon, s.colour, 20));
    // A tool that is not part of this build shows, but opens nothing.
    b->setEnabled(Destinations::has(s.where));
    // The destination and arguments are copied into the handler, because s refers into a local
    // list that no longer exists when the button is clicked.
    connect(b, &QToolButton::clicked, this, [this, where = s.where, arguments = s.arguments] {
      Destinations::open(this, u"ProfileScreen._openAdminScreen"_s, where, arguments);
    });
    grid->add(b);
  }
  layout->addWidget(grid);
  return panel;
}

void ProfileSettingsList::open(const QString &destinationName) {
  Destinations::open(this, u"ProfileScreen.open"_s, destinationName);
}

// Empties both layouts and fills them again from the stored values and the services. Entries
// appear in the order of the calls below.
void ProfileSettingsList::rebuild() {
  for (QLayout *l : {static_cast<QLayout *>(panels), static_cast<QLayout *>(entries)})
    while (l->count() > 0) {
      // takeAt hands the item over, so it is deleted here, but the widget belongs to its parent
      // and would stay on screen if it were only taken out of the layout. deleteLater keeps it
      // alive until control is back in the event loop, so a rebuild started from one of its own
      // signals does not destroy it in the middle of the call.
      QLayoutItem *item = l->takeAt(0);
      if (item->widget()) item->widget()->deleteLater();
      if (item->layout()) {
        while (item->layout()->count() > 0) {
          QLayoutItem *inner = item->layout()->takeAt(0);
          if (inner->widget()) inner->widget()->deleteLater();
          delete inner;
        }
      }
      delete item;
    }
  // The nudge is not part of the emptied layouts, so only its visibility is set: an account that
  // can be recovered never shows it from here, and for others its own state decides.
  securityNudge->setVisible(!values.recoverable && securityNudge->isShown());
  if (values.recoverable) securityNudge->hide();

  // The overview: how complete the profile is, and the checks done.
  auto *overview = new QWidget(this);
  overview->setObjectName(u"profileOverview"_s);
  auto *ov = new QVBoxLayout(overview);
  auto *top = new QHBoxLayout;
  top->addWidget(new QLabel(u"Profile overview"_s, overview), 1);
  // Kept within the bar's range, as QProgressBar ignores a value outside it. A count of 6 reads "4
  // / 4" and a negative one "0 / 4".
  const int done = std::clamp(values.completedItems, 0, 4);
  auto *score = new QLabel(u"%1 / 4"_s.arg(done), overview);
  score->setObjectName(u"overviewScore"_s);
  top->addWidget(score);
  ov->addLayout(top);
  auto *bar = new QProgressBar(overview);
  bar->setRange(0, 4);
  bar->setValue(done);
  bar->setTextVisible(false);
  ov->addWidget(bar);
  // Two chips a row: four in one row are cut short in a narrow window.
  auto *chips = new QGridLayout;
  const QList<QLabel *> overviewChips{
      chipOf(u"Admin check"_s, values.verified, overview), chipOf(u"Email"_s, values.accountEmailVerified, overview),
      chipOf(u"Two-step PIN"_s, values.twoStepPinOn, overview, twoStepAbout),
      chipOf(values.presenceShown ? u"Presence visible"_s : u"Presence hidden"_s, values.presenceShown, overview)};
  // Fills row by row: index 2 goes to row 1, column 0 and index 3 to row 1, column 1.
  for (int i = 0; i < overviewChips.size(); ++i) chips->addWidget(overviewChips[i], i / 2, i % 2, Qt::AlignLeft);
  ov->addLayout(chips);
  panels->addWidget(overview);

  // Only the account e-mail and the two-step switch count here; the admin check and the presence
  // setting do not change the panel's title or button.
  const bool secured = values.accountEmailVerified && values.twoStepPinOn;
  auto *security = new QWidget(this);
  security->setObjectName(u"securityPanel"_s);
  auto *sv = new QVBoxLayout(security);
  auto *head = new QHBoxLayout;
  auto *title = new QLabel(secured ? u"Security verified"_s : u"Security verification"_s, security);
  title->setObjectName(u"securityTitle"_s);
  kit::setThemedStyleSheet(title, [secured](const kit::ThemeData &t) {
    return u"font-weight: 700; color: %1;"_s.arg((secured ? doneGreen : t.colors.primary).name());
  });
  head->addWidget(title, 1);
  auto *review = new QPushButton(secured ? u"Review"_s : u"Start"_s, security);
  review->setObjectName(u"securityReview"_s);
  connect(review, &QPushButton::clicked, this, [this] { push([] { return new AccountSecurityScreen; }); });
  head->addWidget(review);
  sv->addLayout(head);
  auto *schips = new QHBoxLayout;
  schips->addWidget(chipOf(u"Email"_s, values.accountEmailVerified, security));
  schips->addWidget(chipOf(u"Two-step PIN"_s, values.twoStepPinOn, security, twoStepAbout));
  sv->addLayout(schips);
  panels->addWidget(security);

  // Adds one entry at the end of the list. Without an accent the default QColor is invalid and the
  // icon takes the theme's primary colour; a valid accent is used as it is. The title doubles as
  // the key by which entry finds the tile.
  const auto tile = [this](const QString &icon, const QString &title, const QString &subtitle, std::function<void()> tap,
                           QColor accent = QColor()) {
    AppSettingsTileOptions o;
    o.icon = kit::ThemedIcon(icon, accent.isValid() ? kit::ThemeColor(accent) : kit::ThemeColor(&kit::ColorScheme::primary));
    o.title = title;
    o.subtitle = subtitle;
    o.onTap = std::move(tap);
    o.accent = accent;
    auto *t = new AppSettingsTile(o, this);
    t->setObjectName(u"entry"_s);
    entries->addWidget(t);
    return t;
  };
  tile(u"share"_s, u"Invite friends to Talvik"_s, u"Share your invite link"_s, [this] { inviteFriends(); }, hubBlue);
  // A copy, so that the tap passes on the name this entry was drawn with.
  const QString name = values.username;
  tile(u"alternate_email"_s, u"Talvik username"_s,
       name.isEmpty() ? u"Choose a unique @username so people can find you"_s : u"@"_s + name,
       [this, name] { push([name] { return new ChooseUsernameScreen(true, name); }); }, hubBlue);
  tile(u"security"_s, u"Account Security"_s, u"Verify email and reset password"_s, [this] { push([] { return new AccountSecurityScreen; }); });
  tile(u"storefront"_s, u"Businesses on Talvik"_s, u"Find businesses to follow and buy from"_s,
       [this] { open(destination::businessDirectory); });
  tile(u"verified"_s, u"Get verified"_s, u"Ask for the check mark on your account"_s,
       [this] { push([] { return new VerificationRequestScreen; }); });
  tile(u"school"_s, u"Learning Center"_s, u"Learn Talvik step by step and earn certificates"_s, [this] { open(destination::learnHome); });
  tile(u"lock"_s, u"Data Protection"_s, u"Review current encryption status"_s, [this] { push([] { return new DataProtectionScreen; }); });
  tile(u"pin"_s, u"Payment PIN"_s, u"Set or change your 4-digit payment PIN"_s, [this] { open(destination::paymentPin); });
  tile(u"visibility"_s, u"Privacy"_s, u"Manage online and last-seen visibility"_s, [this] { push([] { return new PrivacySettingsScreen; }); });
  tile(u"translate"_s, u"AdLaM"_s, u"Read and write Fulfulde / Pulaar in AdLaM"_s, [this] { push([] { return new AdlamSettingsScreen; }); });
  {
    // Put together by hand because the helper above has no place for a trailing icon. It keeps the
    // same object name and layout, so it is found like the other entries.
    AppSettingsTileOptions o;
    o.icon = kit::ThemedIcon(u"policy"_s, &kit::ColorScheme::primary);
    o.title = u"Privacy Policy"_s;
    o.subtitle = u"Open the Talvik privacy policy page"_s;
    o.onTap = [this] { openPrivacyPolicy(); };
    auto *external = new QLabel(this);
    kit::Icons::showThemed(external, u"open_in_new"_s, &kit::ColorScheme::onSurfaceVariant, 18);
    o.trailing = external;
    auto *t = new AppSettingsTile(o, this);
    t->setObjectName(u"entry"_s);
    entries->addWidget(t);
  }
  tile(u"folder"_s, u"Account Data"_s, u"Review your data, or delete your account"_s, [this] { push([] { return new AccountDataScreen; }); });
  AuthService *auth = AppScope::authService(this);
  AppScope *scope = AppScope::of(this);
  // Both subtitles come from services of the scope, so without one the two entries are left out.
  if (scope) {
    auto *appearance = tile(u"dark_mode"_s, u"Appearance"_s, themeModeText(scope->theme().mode()),
                            [this] { kit::detach(chooseThemeMode(), u"ProfileScreen.chooseThemeMode"_s); });
    auto *saver = tile(u"data_saver_on"_s, u"Data Saver"_s, dataSaverText(scope->connectivity().dataSaverMode()),
                       [this] { kit::detach(chooseDataSaverMode(), u"ProfileScreen.chooseDataSaverMode"_s); });
    Q_UNUSED(appearance);
    Q_UNUSED(saver);
  }
  Q_UNUSED(auth);
  // Shows only for an approved partner.
  entries->addWidget(new PartnerProfileCard(this));
  // Staff comes first: someone who is both staff and desk operator gets the portal and its
  // shortcuts but no separate POS entry.
  if (values.staff) {
    tile(u"admin_panel_settings"_s, u"Admin Portal"_s, u"Open dashboard or jump to a tool below"_s,
         [this] { open(destination::adminDashboard); }, staffAmber);
    entries->addSpacing(16);
    entries->addWidget(adminShortcutPanel());
  } else if (values.deskOperator) {
    tile(u"point_of_sale"_s, u"POS desk"_s, u"Terminals, stock, checks and settlement"_s, [this] { open(destination::adminPos); },
         staffAmber);
  }
}

// Finds a tile by its exact title, or gives null. Spacers have no widget and the shortcut panel is
// not a tile, so the cast passes over both. The pointer is good only until the next rebuild.
AppSettingsTile *ProfileSettingsList::entry(const QString &title) const {
  for (int i = 0; i < entries->count(); ++i)
    if (auto *t = qobject_cast<AppSettingsTile *>(entries->itemAt(i)->widget()))
      if (t->title() == title) return t;
  return nullptr;
}

QStringList ProfileSettingsList::entryTitles() const {
  QStringList out;
  for (int i = 0; i < entries->count(); ++i)
    if (auto *t = qobject_cast<AppSettingsTile *>(entries->itemAt(i)->widget())) out << t->title();
  return out;
}

// Reads the score through the layout and not among all children of the list, because panels
// replaced by a rebuild remain children until they are really deleted. Empty before the first
// rebuild.
QString ProfileSettingsList::overviewScore() const {
  for (int i = 0; i < panels->count(); ++i)
    if (QWidget *w = panels->itemAt(i)->widget())
      if (auto *score = w->findChild<QLabel *>(u"overviewScore"_s)) return score->text();
  return {};
}

// The chips of both panels, six after a rebuild: four from the overview and two from the security
// panel, so the e-mail and two-step texts each occur twice.
QStringList ProfileSettingsList::chipTexts() const {
  QStringList out;
  for (int i = 0; i < panels->count(); ++i)
    if (QWidget *w = panels->itemAt(i)->widget())
      for (QLabel *chip : w->findChildren<QLabel *>(u"verificationChip"_s)) out << chip->accessibleName();
  return out;
}

void ProfileSettingsList::inviteFriends() {
  // The clipboard can be absent on a platform; the person is then told so and nothing is copied.
  auto clipboard = AppCloud::platform().clipboard;
  if (!clipboard) {
    ShowOptions o;
    o.message = u"Could not open sharing on this device."_s;
    ErrorHandler::show(this, std::make_exception_ptr(kit::UserError(o.message)), o);
    return;
  }
  // The desktop's share sheet for text: the invitation goes to the clipboard.
  clipboard->setText(InviteService::message());
  ErrorHandler::success(this, u"Invite link copied"_s);
}

void ProfileSettingsList::openPrivacyPolicy() {
  const QString address = InviteService::webSite() + u"/privacy-policy"_s;
  ShowOptions o;
  o.message = u"Could not open privacy policy."_s;
  try {
    // Opening can fail in two ways, by returning false or by throwing. Both end in the same
    // message to the person, with the particular error passed along.
    if (!openPlatformUrl(address))
      ErrorHandler::show(this, std::make_exception_ptr(kit::UserError(u"Could not open "_s + address)), o);
  } catch (...) {
    ErrorHandler::show(this, std::current_exception(), o);
  }
}

// Asks for the theme mode and applies it. Nothing is redrawn here: the theme service's change
// signal, connected in showEvent, leads to the rebuild that updates the subtitle.
kit::Task<void> ProfileSettingsList::chooseThemeMode() {
  AppScope *scope = AppScope::of(this);
  if (!scope) co_return;
  kit::Alive alive(this);
  // The mode's number serves as the row number, and below the picked row is cast back to a mode.
  // The rows must therefore stand in the order of the enum's values.
  const int selected = int(scope->theme().mode());
  auto picking = kit::showSheet(this, [selected] {
    return choiceSheet(u"Appearance"_s, {}, {u"Use system setting"_s, u"Light mode"_s, u"Dark mode"_s}, selected);
  });
  const kit::Value picked = co_await picking;
  // The list may have been destroyed while the sheet was open, so that is checked first. A sheet
  // closed with anything but an integer leaves the mode as it was.
  if (!alive || !picked.isInt()) co_return;
  auto setting = scope->theme().setMode(kit::ThemeMode(picked.asInt()));
  co_await setting;
}

kit::Task<void> ProfileSettingsList::chooseDataSaverMode() {
  AppScope *scope = AppScope::of(this);
  if (!scope) co_return;
  kit::Alive alive(this);
  // Here the list translates between rows and modes, so the enum's own numbering does not matter;
  // only this list and the option texts must keep the same order. Row 1, for instance, is
  // DataSaverMode::always. The list lives in the coroutine's frame and is still there after the
  // wait.
  const QList<DataSaverMode> modes{DataSaverMode::wifiOnly, DataSaverMode::always, DataSaverMode::never};
  const int selected = int(modes.indexOf(scope->connectivity().dataSaverMode()));
  auto picking = kit::showSheet(this, [selected] {
    return choiceSheet(u"Data Saver"_s, u"Controls whether Explore videos and media preload automatically, or only when you open them."_s,
                       {u"Auto-load media on Wi-Fi only"_s, u"Always auto-load media"_s, u"Never auto-load media"_s}, selected);
  });
  const kit::Value picked = co_await picking;
  if (!alive || !picked.isInt()) co_return;
  auto setting = scope->connectivity().setDataSaverMode(modes.value(int(picked.asInt())));
  co_await setting;
}

// The flag covers the question as well as the sign-out itself, so a second click does not open
// another dialog.
void ProfileSettingsList::startSignOut() {
  if (signingOut) return;
  kit::detach(signOutSteps(), u"ProfileScreen.signOut"_s);
}

kit::Task<void> ProfileSettingsList::signOutSteps() {
  kit::Alive alive(this);
  // Set before the first wait. Each way out that leaves the list alive must clear it again, or the
  // button would stop responding.
  signingOut = true;
  kit::AlertOptions ask;
  ask.title = u"Sign out of Talvik?"_s;
  ask.content = u"You will need your password to sign in again. Your chats and wallet stay on your account."_s;
  ask.actions = {{u"Cancel"_s, false}, {u"Sign out"_s, true, kit::DialogAction::Role::Destructive}};
  auto asking = kit::showAlert(this, ask);
  const kit::Value answer = co_await asking;
  if (!alive) co_return;
  // Only an explicit true goes on. Cancel gives false, and a dialog closed without a boolean
  // answer counts as a no too.
  if (!(answer.isBool() && answer.asBool())) {
    signingOut = false;
    co_return;
  }
  signOut->setEnabled(false);
  signOut->setText(u"Signing out..."_s);
  try {
    AuthService *auth = AppScope::authService(this);
    // Thrown so that a missing service takes the same path as a failed sign-out: the message is
    // shown and the button comes back.
    if (!auth) throw kit::UserError(u"Sign in again to continue."_s);
    auto leaving = auth->signOut();
    co_await leaving;
  } catch (...) {
    // Signing out can take this page away while the call is waiting, so neither the message nor
    // the button is touched unless the list still exists.
    if (alive) {
      ShowOptions o;
      o.message = u"Could not sign out."_s;
      ErrorHandler::show(this, std::current_exception(), o);
    }
  }
  if (!alive) co_return;
  // Reached after success and failure alike, so a list that is still on screen gets a working
  // button again.
  signingOut = false;
  signOut->setEnabled(true);
  signOut->setText(u"Sign Out"_s);
}
