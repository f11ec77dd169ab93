/*
 * Builds a read-only page describing how the running build is configured. A snapshot is first
 * derived from the API base address together with compile-time flags; the screen's constructor
 * then turns it into panels of rows, using free helper functions that each return a widget for the
 * caller to place in a layout. Warnings in the snapshot decide the headline chip, the blocker
 * count and whether the checklist lists remedies or a single all-clear row. Panels share one
 * row-layout pointer, so a panel has to be created before its rows are added. A static initialiser
 * at the end registers the screen as a navigation destination.
 */
#include "app/admin/platform/admin_operational_settings_screen.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QHostAddress>
#include <QLabel>
#include <QResizeEvent>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

#include "app/common/app_cloud.h"
#include "app/shell/navigation/destinations.h"
#include "cloud/api_client.h"
#include "kit/ui/icons.h"
#include "kit/ui/theme.h"

using namespace Qt::StringLiterals;

namespace operational_view {

// Green marks an active or ready state, amber one that is off or needs action, and blue a neutral
// count.
const QColor green(0xFF1F9D55);
const QColor amber(0xFFF59E0B);
const QColor blue(0xFF2563EB);

// One row of the rollout panel; `on` also feeds the enabled count in the snapshot.
struct Flag {
  QString title;
  QString description;
  bool on;
};

// This build's rollout flags and compiled-in runtime items.
const QList<Flag> &rolloutFlags() {
  // Built on the first call and shared by reference afterwards. The list order is the display
  // order, and its size becomes the snapshot's total, so a new entry shows up in both the panel
  // and the count.
  static const QList<Flag> flags{{u"Payments"_s, u"Chat payments and payment history surfaces."_s, true},
                                 {u"Voice calls"_s, u"Direct voice calling controls."_s, true},
                                 {u"Video calls"_s, u"Direct and group video calling controls."_s, true},
                                 {u"Notifications"_s, u"FCM/local notification delivery surfaces."_s, true},
                                 {u"Groups"_s, u"Group chat creation and management."_s, true},
                                 {u"Profile pictures"_s, u"Talvik-hosted profile media."_s, true}};
  return flags;
}
// These three constants count towards `readyChecks` and also drive their own rows under Runtime
// configuration, so the overview tile and the panel agree.
constexpr bool webPushKey = true;
constexpr bool mediaServerUrl = true;
constexpr bool roomTokensFromBackend = true;

// An address only this machine reaches.
bool localOnly(const QString &apiBase) {
  if (apiBase.contains(u"localhost"_s)) return true;
  const QHostAddress host(QUrl(apiBase).host());
  return !host.isNull() && host.isLoopback();
}

QLabel *mutedLabel(const QString &text) {
  auto *l = new QLabel(text);
  l->setWordWrap(true);
  l->setStyleSheet(u"font-size: 12px;"_s);
  kit::setThemedColor(l, &kit::ColorScheme::onSurfaceVariant);
  return l;
}

// The status colour over its 12 % tint, deepened on light themes and lifted on dark ones so the word
// stays readable on its own tint.
QLabel *statusChip(const QString &text, const QColor &colour) {
  auto *l = new QLabel(text);
  l->setObjectName(u"statusChip"_s);
  // The colour is captured by value, so the callback does not rely on the reference parameter
  // after this function has returned.
  kit::setThemedStyleSheet(l, [colour](const kit::ThemeData &t) {
    QColor bg = colour;
    bg.setAlphaF(0.12);
    // In QColor terms, lighter(140) raises brightness by 40 % and darker(175) divides it by 1.75.
    const QColor fg = t.colors.dark ? colour.lighter(140) : colour.darker(175);
    // HexArgb keeps the 12 % alpha in the style string; the default name() format would drop it
    // and paint a solid background. The text colour is opaque, so the short form is enough there.
    return u"background: %1; color: %2; border-radius: 10px; padding: 2px 10px; font-weight: 700; font-size: 11px;"_s.arg(
        bg.name(QColor::HexArgb), fg.name());
  });
  return l;
}

// The 17 pixel radius is half of the 34 pixel side, which makes the tinted background a circle;
// change the two together.
QLabel *badge(const QString &icon, const QColor &colour) {
  auto *l = new QLabel;
  l->setFixedSize(34, 34);
  l->setAlignment(Qt::AlignCenter);
  QColor bg = colour;
  bg.setAlphaF(0.14);
  l->setStyleSheet(u"background: %1; border-radius: 17px;"_s.arg(bg.name(QColor::HexArgb)));
  kit::Icons::show(l, icon, colour, 18);
  return l;
}

// Returns the panel and hands back through `rowsOut` the empty layout that addRow fills. That
// layout belongs to the frame, so the caller must neither delete it nor use it after the frame is
// gone.
QFrame *panelFrame(const QString &title, const QString &description, QVBoxLayout **rowsOut) {
  auto *frame = new QFrame;
  frame->setObjectName(u"operationalPanel"_s);
  frame->setAttribute(Qt::WA_StyledBackground);
  // The id selector confines background and border to the panel itself; a bare declaration would
  // cascade to the labels inside it.
  kit::setThemedStyleSheet(frame, [](const kit::ThemeData &t) {
    return u"#operationalPanel { background: %1; border: 1px solid %2; border-radius: 12px; }"_s.arg(t.colors.surface.name(),
                                                                                                   t.colors.outlineVariant.name());
  });
  auto *col = new QVBoxLayout(frame);
  col->setContentsMargins(16, 14, 16, 8);
  col->setSpacing(4);
  auto *heading = new QLabel(title);
  heading->setStyleSheet(u"font-weight: 700; font-size: 15px;"_s);
  col->addWidget(heading);
  col->addWidget(mutedLabel(description));
  auto *rows = new QVBoxLayout;
  rows->setSpacing(0);
  col->addLayout(rows);
  *rowsOut = rows;
  return frame;
}

void addRow(QVBoxLayout *rows, QWidget *row) {
  // A divider goes in before each row except the first, so the panel never starts or ends with a
  // line. Dividers are items of the layout too: three rows give a count of five.
  if (rows->count() > 0) {
    auto *divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    kit::setThemedColor(divider, &kit::ColorScheme::outlineVariant);
    rows->addWidget(divider);
  }
  rows->addWidget(row);
}

// `body` and `end` may be null and are then left out; `icon` must be a real label. The stretch of
// 1 on the text column pushes `end` to the right edge, and the row takes ownership of the widgets
// passed in.
QWidget *tileRow(QLabel *icon, const QString &title, QWidget *body, QLabel *end) {
  auto *row = new QWidget;
  auto *line = new QHBoxLayout(row);
  line->setContentsMargins(0, 10, 0, 10);
  line->setSpacing(12);
  line->addWidget(icon, 0, Qt::AlignTop);
  auto *texts = new QVBoxLayout;
  texts->setSpacing(2);
  auto *t = new QLabel(title);
  t->setWordWrap(true);
  t->setStyleSheet(u"font-weight: 600;"_s);
  texts->addWidget(t);
  if (body) texts->addWidget(body);
  line->addLayout(texts, 1);
  if (end) line->addWidget(end, 0, Qt::AlignTop);
  return row;
}

QWidget *statusTile(const QString &icon, const QString &title, const QString &description, bool on,
                    const QString &inactive = u"Disabled"_s) {
  // The active state gets a tinted chip, the inactive one plain outline-coloured text reading
  // `inactive`. Both carry the same object name, so a lookup by "statusChip" finds either.
  QLabel *end = on ? statusChip(u"Active"_s, green) : nullptr;
  if (!on) {
    end = new QLabel(inactive);
    end->setObjectName(u"statusChip"_s);
    kit::setThemedColor(end, &kit::ColorScheme::outline, u"font-weight: 700; font-size: 11px;"_s);
  }
  return tileRow(badge(icon, on ? green : amber), title, mutedLabel(description), end);
}

QWidget *detailTile(const QString &icon, const QString &label, const QString &value) {
  // Trimming is used just for the test: a blank or whitespace value reads "Unavailable", while
  // other values are shown exactly as given.
  auto *v = new QLabel(value.trimmed().isEmpty() ? u"Unavailable"_s : value);
  v->setWordWrap(true);
  v->setTextInteractionFlags(Qt::TextSelectableByMouse);
  return tileRow(badge(icon, QColor(0xFF006D9C)), label, v, nullptr);
}

// The four overview tiles: two to a row from 640 pixels, one to a row below.
class TileFlow : public QWidget {
 public:
  explicit TileFlow(QList<QWidget *> tiles) : tiles(std::move(tiles)) {
    // The parameter of the same name has already been moved from, so the loop must go through
    // `this->tiles`. Setting the parent makes this widget the owner of the tiles, which sit in no
    // layout and are placed by hand in resizeEvent.
    for (QWidget *t : this->tiles) t->setParent(this);
  }
  QSize sizeHint() const override { return {640, heightFor(640)}; }
  // Tells the enclosing layout to ask heightForWidth, so that the space reserved follows the
  // switch between one and two columns.
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int w) const override { return heightFor(w); }

 protected:
  void resizeEvent(QResizeEvent *) override {
    const bool two = width() >= 640;
    // Two columns share the width less a 12 pixel gap: at 640 each tile is 314 wide and the right
    // one starts at 326, ending exactly at 640.
    const int w = two ? (width() - 12) / 2 : width();
    int y = 0;
    for (int i = 0; i < tiles.size(); ++i) {
      const int h = tiles[i]->sizeHint().height();
      const int x = two && i % 2 == 1 ? w + 12 : 0;
      tiles[i]->setGeometry(x, y, w, h);
      // In two columns `y` moves on after the right-hand tile, so both tiles of a pair share a top
      // edge; in one column it moves on after each tile.
      if (!two || i % 2 == 1) y += h + 12;
    }
  }

 private:
  // Uses the same 640 threshold and 12 pixel gap as resizeEvent, and the two must stay in step.
  // Four tiles 60 high need 2 × 72 − 12 = 132 pixels in two columns and 4 × 72 − 12 = 276 in one.
  int heightFor(int width) const {
    const bool two = width >= 640;
    int h = 0;
    for (int i = 0; i < tiles.size(); ++i)
      if (!two || i % 2 == 0) h += tiles[i]->sizeHint().height() + 12;
    // Takes off the gap counted after the last row; the clamp turns the −12 of an empty list into
    // 0.
    return std::max(0, h - 12);
  }
  QList<QWidget *> tiles;
};

QWidget *readinessTile(const QString &icon, const QString &label, const QString &value, const QColor &colour) {
  auto *tile = new QFrame;
  tile->setObjectName(u"readinessTile"_s);
  tile->setAttribute(Qt::WA_StyledBackground);
  QColor bg = colour;
  bg.setAlphaF(0.08);
  tile->setStyleSheet(u"#readinessTile { background: %1; border-radius: 12px; }"_s.arg(bg.name(QColor::HexArgb)));
  auto *line = new QHBoxLayout(tile);
  line->setContentsMargins(12, 10, 12, 10);
  line->addWidget(badge(icon, colour));
  auto *texts = new QVBoxLayout;
  texts->setSpacing(0);
  auto *v = new QLabel(value);
  v->setObjectName(u"readinessValue"_s);
  v->setStyleSheet(u"font-weight: 700; font-size: 17px;"_s);
  texts->addWidget(v);
  texts->addWidget(mutedLabel(label));
  line->addLayout(texts, 1);
  return tile;
}

}  // namespace operational_view

namespace opv = operational_view;

// Depends on nothing but the address and the compiled-in constants, so the same address gives the
// same snapshot.
OperationalReadinessSnapshot OperationalReadinessSnapshot::of(const QString &apiBase) {
  OperationalReadinessSnapshot s;
  s.apiBase = apiBase;
  for (const opv::Flag &f : opv::rolloutFlags())
    if (f.on) ++s.enabledFlags;
  s.totalFlags = int(opv::rolloutFlags().size());
  // Each true term adds one, so a blank address gives 0 + 1 + 1 + 1 = 3. `totalChecks` is a fixed
  // 4 in the header and has to be raised by hand if a term is added.
  s.readyChecks = int(!apiBase.trimmed().isEmpty()) + int(opv::webPushKey) + int(opv::mediaServerUrl) + int(opv::roomTokensFromBackend);
  // A local address yields two separate warnings, so the blocker tile shows 2 and the checklist
  // gets two rows.
  if (opv::localOnly(apiBase)) s.warnings << u"Backend proxy is local-only"_s << u"Payments need a deployed backend proxy"_s;
  return s;
}

// Without an API client the address is empty, which the page shows as "Unavailable".
OperationalReadinessSnapshot OperationalReadinessSnapshot::current() {
  const cloud::ApiClient *api = AppCloud::api();
  return of(api ? api->baseUrl() : QString());
}

QString OperationalReadinessSnapshot::remedyFor(const QString &warning) {
  // Matching is by case-sensitive substring and the first hit wins. "Payments need a deployed
  // backend proxy" has a small b, so it passes this test and reaches the Payments branch below.
  // Rewording a warning in of() can therefore change its remedy; text that matches nothing gets
  // the general advice at the end.
  if (warning.contains(u"Backend proxy"_s))
    return u"Deploy the backend proxy and rebuild with BACKEND_BASE_URL set to the production URL."_s;
  if (warning.contains(u"VAPID"_s)) return u"Create a Firebase Web Push certificate and rebuild with FIREBASE_MESSAGING_VAPID_KEY."_s;
  if (warning.contains(u"LiveKit"_s)) return u"Configure a LiveKit server and rebuild with LIVEKIT_URL plus ENABLE_LIVEKIT_CALLS."_s;
  if (warning.contains(u"Payments"_s)) return u"Payments should use a deployed backend proxy before production payment testing."_s;
  return u"Review deployment configuration for this item."_s;
}

AdminOperationalSettingsScreen::AdminOperationalSettingsScreen(std::optional<QString> apiBase, QWidget *parent)
    : AdminConsolePage(u"Operational Settings"_s, AdminTool::settings, parent) {
  setObjectName(u"AdminOperationalSettingsScreen"_s);
  // An empty string passed in still counts as given; just nullopt falls back to the app's own
  // address. The snapshot is taken once here, so a later change of address appears in a newly
  // built screen, not in this one.
  const OperationalReadinessSnapshot s = apiBase ? OperationalReadinessSnapshot::of(*apiBase) : OperationalReadinessSnapshot::current();
  QVBoxLayout *col = states()->useColumn(920, {16, 16, 16, 24}, 14);

  // Readiness overview.
  auto *overview = new QFrame;
  overview->setObjectName(u"readinessOverview"_s);
  overview->setAttribute(Qt::WA_StyledBackground);
  kit::setThemedStyleSheet(overview, [](const kit::ThemeData &t) {
    return u"#readinessOverview { background: %1; border: 1px solid %2; border-radius: 12px; }"_s.arg(t.colors.surface.name(),
                                                                                                    t.colors.outlineVariant.name());
  });
  auto *ov = new QVBoxLayout(overview);
  ov->setContentsMargins(16, 14, 16, 14);
  ov->setSpacing(8);
  auto *head = new QHBoxLayout;
  auto *title = new QLabel(u"Readiness overview"_s);
  title->setStyleSheet(u"font-weight: 700; font-size: 15px;"_s);
  head->addWidget(title, 1);
  head->addWidget(s.warnings.isEmpty() ? opv::statusChip(u"Ready"_s, opv::green) : opv::statusChip(u"Needs setup"_s, opv::amber));
  ov->addLayout(head);
  ov->addWidget(opv::mutedLabel(u"Operator-facing deployment posture for this build."_s));
  // The runtime tile turns green when ready and total match, and the blocker tile when there are
  // no warnings. The flag tile stays green and the "Not live yet" tile blue whatever their
  // numbers.
  ov->addWidget(new opv::TileFlow({
      opv::readinessTile(u"toggle_on"_s, u"Feature flags active"_s, u"%1 / %2"_s.arg(s.enabledFlags).arg(s.totalFlags), opv::green),
      opv::readinessTile(u"settings_input_component"_s, u"Runtime config active"_s, u"%1 / %2"_s.arg(s.readyChecks).arg(s.totalChecks),
                    s.readyChecks == s.totalChecks ? opv::green : opv::amber),
      opv::readinessTile(u"pending_actions"_s, u"Not live yet"_s, QString::number(s.notLive), opv::blue),
      opv::readinessTile(u"warning"_s, u"Setup blockers"_s, QString::number(s.warnings.size()), s.warnings.isEmpty() ? opv::green : opv::amber),
  }));
  col->addWidget(overview);

  // Each panelFrame call below points `rows` at its own layout, so addRow calls always fill the
  // panel created last. Moving a row above its panel's creation would put it in the previous
  // panel.
  QVBoxLayout *rows = nullptr;
  col->addWidget(opv::panelFrame(u"Rollout flags"_s, u"Compile-time feature availability in this build."_s, &rows));
  for (const opv::Flag &f : opv::rolloutFlags()) opv::addRow(rows, opv::statusTile(u"flag"_s, f.title, f.description, f.on));

  col->addWidget(opv::panelFrame(u"Runtime configuration"_s, u"Values compiled into the running app bundle."_s, &rows));
  opv::addRow(rows, opv::detailTile(u"dns"_s, u"Backend proxy"_s, s.apiBase));
  opv::addRow(rows, opv::statusTile(u"key"_s, u"Web push VAPID key"_s, u"A web push key is compiled into this build."_s, opv::webPushKey));
  opv::addRow(rows, opv::statusTile(u"videocam"_s, u"LiveKit URL"_s, u"Live audio/video has a LiveKit server URL compiled in."_s, opv::mediaServerUrl));
  opv::addRow(rows, opv::statusTile(u"token"_s, u"LiveKit token endpoint"_s, u"Calls will request short-lived room tokens from the backend."_s,
                          opv::roomTokensFromBackend));

  if (!s.warnings.isEmpty()) {
    col->addWidget(opv::panelFrame(u"Setup checklist"_s, u"Items operators should resolve before production rollout."_s, &rows));
    // Each warning becomes a row titled with its text, with the matching remedy beneath it.
    for (const QString &w : s.warnings)
      opv::addRow(rows, opv::tileRow(opv::badge(u"warning"_s, opv::amber), w, opv::mutedLabel(OperationalReadinessSnapshot::remedyFor(w)),
                           opv::statusChip(u"Action"_s, opv::amber)));
  } else {
    col->addWidget(opv::panelFrame(u"Setup checklist"_s, u"No current setup blockers detected for this build."_s, &rows));
    opv::addRow(rows, opv::statusTile(u"verified"_s, u"No setup blockers detected"_s, u"Runtime config and active feature flags are aligned."_s, true));
  }

  // These limits are literal display text, not read from a constant, so changing a limit elsewhere
  // does not update the panel.
  col->addWidget(opv::panelFrame(u"Platform limits"_s, u"Client-side limits operators should know during support."_s, &rows));
  opv::addRow(rows, opv::detailTile(u"groups"_s, u"Max group members"_s, u"100"_s));
  opv::addRow(rows, opv::detailTile(u"chat"_s, u"Max message length"_s, u"1000 characters"_s));
  opv::addRow(rows, opv::detailTile(u"title"_s, u"Max group name length"_s, u"50 characters"_s));
  opv::addRow(rows, opv::detailTile(u"payments"_s, u"Max payment amount"_s, u"NGN 1000000.0"_s));

  // The states in this panel are written out by hand rather than taken from the snapshot, and need
  // editing when a feature's status changes.
  col->addWidget(opv::panelFrame(u"Protection and wallet rails"_s, u"Current deployment posture for sensitive workflows."_s, &rows));
  opv::addRow(rows, opv::statusTile(u"shield"_s, u"Talvik access rules"_s,
                          u"Auth, chat, report, admin, call, and notification rules are active."_s, true));
  opv::addRow(rows, opv::statusTile(u"pin"_s, u"Payment PIN hashing"_s, u"PINs are salted and hashed before storage."_s, true));
  opv::addRow(rows, opv::statusTile(u"lock"_s, u"Encryption in transit and at rest"_s,
                          u"Messages, calls and payments travel encrypted and are stored encrypted by Google Cloud."_s, true));
  // The one row passed a literal false, with "Not live" in place of the default "Disabled". The
  // snapshot's `notLive` is a separate fixed 1, so switching this row on or adding another like it
  // means changing that number as well.
  opv::addRow(rows, opv::statusTile(u"enhanced_encryption"_s, u"End-to-end encryption"_s,
                          u"Calls: built, switched off until video stops scrambling in testing. Messages: waiting on a decision about "
                          "recovering history on a lost phone."_s,
                          false, u"Not live"_s));
  opv::addRow(rows, opv::statusTile(u"verified_user"_s, u"Business verification"_s,
                          u"Businesses apply with KYC; an admin approves before a business account number or badge is issued."_s, true));
  opv::addRow(rows, opv::statusTile(u"account_balance_wallet"_s, u"Wallet top-up and withdrawal rails"_s,
                          u"Bank transfer to personal and business account numbers, card, bills and payouts, with PIN or face/fingerprint "
                          "approval."_s,
                          true));
}

QStringList AdminOperationalSettingsScreen::texts() const {
  QStringList out;
  // The search is recursive and follows the object tree, so the order comes from how widgets were
  // parented rather than from their position on screen. Hidden labels are included, labels with
  // empty text are skipped.
  for (const QLabel *l : findChildren<QLabel *>())
    if (!l->text().isEmpty()) out << l->text();
  return out;
}

namespace {
// Initialising this constant performs the registration during static initialisation; its value is
// not read here, hence the attribute. The factory passes no address, so a screen opened through
// navigation uses current().
[[maybe_unused]] const bool adminOperationalSettingsDestination = Destinations::add(
    destination::adminOperationalSettings, [] { return new AdminOperationalSettingsScreen(); });
}  // namespace
