/*
 * Builds the settings page: a card for each of several config keys, plus a card for the ordered
 * list of pinned accounts. A card fetches its own values when it is built, keeps edits locally,
 * and compares them with what it last read to decide whether Save is enabled. A field card sends
 * just the paths that differ, while the pinned card sends its whole list. After a save both read
 * the key again, so the screen shows what the server stored. The cards share no state, and a
 * failure in one stays in that card's error label.
 */
#include "app/admin/platform/admin_settings_screen.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

#include "app/common/errors/error_handler.h"
#include "app/shell/navigation/destinations.h"
#include "kit/completer.h"
#include "kit/errors.h"
#include "kit/ui/icons.h"
#include "kit/ui/snack_bars.h"
#include "kit/ui/theme.h"

using namespace Qt::StringLiterals;

namespace admin_settings_view {

constexpr int columnWidth = 920;

// The label is made without a parent; the layout it is added to hands it to the widget that
// carries that layout.
QLabel *muted(const QString &text) {
  auto *label = new QLabel(text);
  label->setWordWrap(true);
  label->setStyleSheet(u"font-size: 12px;"_s);
  kit::setThemedColor(label, &kit::ColorScheme::onSurfaceVariant);
  return label;
}

// The name serves as both object name and #id selector, so the border and background apply to this
// frame and not to the labels and boxes inside it.
void styleCard(QFrame *frame, const QString &name) {
  frame->setObjectName(name);
  frame->setAttribute(Qt::WA_StyledBackground);
  kit::setThemedStyleSheet(frame, [name](const kit::ThemeData &t) {
    return u"#%1 { background: %2; border: 1px solid %3; border-radius: 12px; }"_s.arg(name, t.colors.surface.name(),
                                                                                     t.colors.outlineVariant.name());
  });
}

QProgressBar *thinProgress() {
  auto *bar = new QProgressBar;
  // A range of 0 to 0 makes Qt show a busy indicator instead of a percentage.
  bar->setRange(0, 0);
  bar->setTextVisible(false);
  bar->setFixedHeight(3);
  return bar;
}

// Starts hidden and empty. The cards set only its text; their refresh() shows it whenever that
// text is not empty.
QLabel *errorLabel() {
  auto *label = new QLabel;
  label->setObjectName(u"settingsError"_s);
  label->setWordWrap(true);
  kit::setThemedColor(label, &kit::ColorScheme::error);
  label->setVisible(false);
  return label;
}

// The failure's own sentence, without a leading "Exception: ".
QString failureText(const std::exception_ptr &error) {
  QString text = ErrorHandler::errorText(error);
  // "Exception: " is 11 characters long, so "Exception: Not found" becomes "Not found".
  if (text.startsWith(u"Exception: "_s)) text = text.mid(11);
  return text.trimmed();
}

// Follows a dotted path through nested maps. "android.minBuild" enters the map "android" and reads
// "minBuild" there, while "message" skips the loop and is read from the top. A step that is absent
// or not a map gives a null value, which the cards show as an empty field.
kit::Value valueAt(const kit::Map &data, const QString &path) {
  const QStringList parts = path.split(u'.');
  kit::Map at = data;
  for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
    const kit::Value &next = at.value(parts[i]);
    if (!next.isMap()) return {};
    at = next.asMap();
  }
  return at.value(parts.last());
}

// Fifteen significant digits keep binary rounding noise out of the field, so 0.1 shows as "0.1".
// Null, lists and maps give an empty string.
QString plainText(const kit::Value &v) {
  if (v.isString()) return v.toString();
  if (v.isInt()) return QString::number(v.toInt());
  if (v.isDouble()) return QString::number(v.toDouble(), 'g', 15);
  if (v.isBool()) return v.toBool() ? u"true"_s : u"false"_s;
  return {};
}

}  // namespace admin_settings_view

namespace asv = admin_settings_view;

// ---- the page ----

AdminSettingsScreen::AdminSettingsScreen(QWidget *parent) : AdminConsolePage(u"Settings"_s, AdminTool::settings, parent) {
  setObjectName(u"AdminSettingsScreen"_s);
  QVBoxLayout *col = states()->useColumn(asv::columnWidth, {16, 16, 16, 24}, 14);
  col->addWidget(asv::muted(u"Every change here is saved at once and written to the audit log with your name. Money settings (fees, "
                       "payout provider, sweeps) stay on their own pages."_s));
  using K = AdminConfigSection::Kind;
  // Each field's path is where its value sits in the reply's data and also the key it is saved
  // under, so changing one changes what is stored. The path also names the edit widget and appears
  // in the "Check:" message.
  col->addWidget(new AdminConfigSection(
      u"appRelease"_s, u"App releases"_s,
      u"What the phones and Windows are told is newest, and the oldest build still allowed. Below the minimum, the app is covered "
      "until it is updated."_s,
      {{u"android.latestBuild"_s, u"Android: newest build"_s, K::integer},
       {u"android.minBuild"_s, u"Android: minimum build"_s, K::integer},
       {u"android.url"_s, u"Android: update link"_s, K::url},
       {u"ios.latestBuild"_s, u"iPhone: newest build"_s, K::integer},
       {u"ios.minBuild"_s, u"iPhone: minimum build"_s, K::integer},
       {u"ios.url"_s, u"iPhone: update link"_s, K::url},
       {u"windows.latestBuild"_s, u"Windows: newest build"_s, K::integer},
       {u"windows.minBuild"_s, u"Windows: minimum build"_s, K::integer},
       {u"windows.url"_s, u"Windows: update link"_s, K::url},
       {u"message"_s, u"One line on what is new"_s, K::text}}));
  // The budget is stored in millionths of the currency unit but shown and typed in whole units,
  // which is what K::money converts. The developer token is a secret, so its field stays blank
  // even when one is stored.
  col->addWidget(new AdminConfigSection(
      u"ads"_s, u"Google Ads sync"_s,
      u"How the ads page reads Google. The daily budget is only for the overspend alert; the campaign budget itself lives in Google "
      "Ads."_s,
      {{u"config.dailyBudgetMicros"_s, u"Daily budget (account currency)"_s, K::money},
       {u"config.apiVersion"_s, u"Google Ads API version (e.g. v25)"_s, K::text},
       {u"config.usdRate"_s, u"Account currency units per US dollar"_s, K::number},
       {u"config.customerId"_s, u"Google Ads customer id (digits only)"_s, K::text},
       {u"config.loginCustomerId"_s, u"Manager account id, if any"_s, K::text},
       {u"config.developerToken"_s, u"Developer token, only if Google asks for one"_s, K::secret}}));
  col->addWidget(new AdminConfigSection(
      u"kesuBudget"_s, u"Kesu budget"_s,
      // No part of the cloud estimates the month's spend yet, so nothing warns at a share of the cap.
      u"The monthly spending cap set on the AI provider's own spending page, so Kesu stops before the provider does."_s,
      {{u"monthlyCapUsd"_s, u"Monthly cap (US dollars)"_s, K::number}}));
  col->addWidget(new AdminPinnedSection);
  readiness = new QPushButton(u"Build readiness (read only)"_s);
  readiness->setObjectName(u"openBuildReadiness"_s);
  readiness->setIcon(kit::Icons::icon(u"checklist"_s, QColor(0xFF006D9C), 18));
  kit::setButtonVariant(readiness, kit::ButtonVariant::Outlined);
  // Opens the other page by its destination, so this file needs no knowledge of that page's class.
  connect(readiness, &QPushButton::clicked, this, [this] {
    Destinations::open(this, u"AdminSettingsScreen._openReadiness"_s, destination::adminOperationalSettings);
  });
  col->addWidget(readiness, 0, Qt::AlignLeft);
}

// ---- one key's card ----

AdminConfigSection::AdminConfigSection(QString k, QString t, QString description, QList<Field> f, QWidget *parent)
    : QFrame(parent), key(std::move(k)), title(std::move(t)), fields(std::move(f)) {
  // k, t and f have been moved from by now, so the body must read key, title and fields instead.
  asv::styleCard(this, u"configSection_"_s + key);
  auto *col = new QVBoxLayout(this);
  col->setContentsMargins(16, 14, 16, 14);
  col->setSpacing(8);
  auto *heading = new QLabel(title);
  heading->setStyleSheet(u"font-weight: 700; font-size: 15px;"_s);
  col->addWidget(heading);
  col->addWidget(asv::muted(description));
  progress = asv::thinProgress();
  col->addWidget(progress);
  fieldBox = new QWidget;
  auto *grid = new QGridLayout(fieldBox);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setHorizontalSpacing(12);
  grid->setVerticalSpacing(8);
  int i = 0;
  for (const Field &field : fields) {
    auto *box = new QWidget;
    auto *fieldCol = new QVBoxLayout(box);
    fieldCol->setContentsMargins(0, 0, 0, 0);
    fieldCol->setSpacing(4);
    auto *label = new QLabel(field.label);
    label->setWordWrap(true);
    fieldCol->addWidget(label);
    auto *edit = new QLineEdit;
    edit->setMinimumWidth(80);
    edit->setObjectName(u"config_"_s + field.path);
    edit->setAccessibleName(field.label);
    if (field.kind == Kind::integer || field.kind == Kind::number || field.kind == Kind::money)
      edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    if (field.kind == Kind::secret) {
      edit->setEchoMode(QLineEdit::Password);
      edit->setInputMethodHints(Qt::ImhSensitiveData | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    }
    // refresh() uses error, save and lastChanged, which are created further down. Setting a text
    // on an edit between this connection and their creation would run it too early.
    connect(edit, &QLineEdit::textChanged, this, &AdminConfigSection::refresh);
    fieldCol->addWidget(edit);
    // Looked up by path from here on, so a path may appear only once within a section.
    edits.insert(field.path, edit);
    // Two columns, filled row by row: field 0 goes to row 0 left, field 1 to row 0 right, and
    // field 2 to row 1 left.
    grid->addWidget(box, i / 2, i % 2);
    ++i;
  }
  grid->setColumnStretch(0, 1);
  grid->setColumnStretch(1, 1);
  // Hidden so that nobody types into fields the first load is about to fill.
  fieldBox->setVisible(false);
  col->addWidget(fieldBox);
  error = asv::errorLabel();
  col->addWidget(error);
  auto *row = new QHBoxLayout;
  save = new QPushButton(u"Save"_s);
  save->setObjectName(u"saveConfig"_s);
  kit::setButtonVariant(save, kit::ButtonVariant::Filled);
  connect(save, &QPushButton::clicked, this, [this] { kit::detach(saveChanges(), u"_ConfigSectionState._save"_s); });
  row->addWidget(save);
  lastChanged = asv::muted({});
  lastChanged->setObjectName(u"configLastChanged"_s);
  row->addWidget(lastChanged, 1);
  col->addLayout(row);
  // Comes after the last widget is made, since refresh() touches nearly all of them.
  refresh();
  reload();
}

// The text a stored value has in its field. changes() compares against this same text, so altering
// the format here also alters what counts as an edit.
QString AdminConfigSection::shownText(const kit::Value &stored, Kind kind) {
  if (stored.isNull()) return {};
  if (kind == Kind::money && stored.isNumber()) {
    // Stored millionths become units: 2500000 gives "2.5", and 5000000 gives "5", which then
    // becomes "5.0". Very small amounts come out in exponent form, such as "1e-05" for 10, and
    // must not get ".0" added.
    QString text = QString::number(stored.toDouble() / 1000000.0, 'g', 15);
    if (!text.contains(u'.') && !text.contains(u'e')) text += u".0"_s;
    return text;
  }
  return asv::plainText(stored);
}

// Turns typed text into the value to send. There are two kinds of "nothing": a null value means
// the field was emptied and is sent as such, while nullopt means the text does not fit the kind
// and is refused.
std::optional<kit::Value> AdminConfigSection::sentValue(const QString &typed, Kind kind) {
  const QString text = typed.trimmed();
  if (text.isEmpty()) return kit::Value();
  bool ok = false;
  switch (kind) {
    case Kind::integer: {
      // Accepts whole numbers only, so "12.5" leaves ok false and is refused.
      const qint64 n = text.toLongLong(&ok);
      return ok ? std::optional<kit::Value>(kit::Value(n)) : std::nullopt;
    }
    case Kind::number: {
      const double d = text.toDouble(&ok);
      return ok && std::isfinite(d) ? std::optional<kit::Value>(kit::Value(d)) : std::nullopt;
    }
    case Kind::money: {
      const double d = text.toDouble(&ok);
      if (!ok || !std::isfinite(d)) return std::nullopt;
      // Units become millionths: "2.5" is sent as 2500000. Rounding matters because the product
      // can land just below a whole number, and a plain cast would then lose one.
      return kit::Value(qint64(std::llround(d * 1000000.0)));
    }
    case Kind::url:
      return text.startsWith(u"https://"_s) ? std::optional<kit::Value>(kit::Value(text)) : std::nullopt;
    case Kind::text:
    case Kind::secret:
      return kit::Value(text);
  }
  return std::nullopt;
}

// Collects the edited fields as path to value and adds the paths of unusable ones to refused,
// which may be null. It reads the widgets directly, so it must run before a reload overwrites
// them.
kit::Map AdminConfigSection::changes(QStringList *refused) const {
  kit::Map out;
  for (const Field &f : fields) {
    const QString typed = edits.value(f.path)->text();
    // A secret is never shown: any text typed into its field is a change.
    const QString shown = f.kind == Kind::secret ? QString() : shownText(asv::valueAt(data, f.path), f.kind);
    // The comparison is between texts, not values: typing "5" over a shown "5.0" counts as a
    // change. For a secret the shown text is empty, so a blank field leaves the stored secret as
    // it is.
    if (typed.trimmed() == shown.trimmed()) continue;
    const auto value = sentValue(typed, f.kind);
    if (!value) {
      if (refused) *refused << f.path;
      continue;
    }
    // The dotted path stays one key, for example "android.minBuild", and is not unfolded into
    // nested maps. Fields left alone are absent, so they are not overwritten with what this page
    // read earlier.
    out.insert(f.path, *value);
  }
  return out;
}

QString AdminConfigSection::errorText() const { return error->isVisible() || !error->text().isEmpty() ? error->text() : QString(); }
QString AdminConfigSection::lastChangedText() const { return lastChanged->text(); }

// Derives the whole look of the card from loading, saving, the field texts and the error text. It
// runs at each keystroke and sets no field text itself, so it cannot trigger itself.
void AdminConfigSection::refresh() {
  progress->setVisible(loading);
  fieldBox->setVisible(!loading);
  QStringList refused;
  // An unusable entry counts as a change too. Save then stays enabled, and pressing it names the
  // field that has to be corrected.
  const bool changed = !changes(&refused).isEmpty() || !refused.isEmpty();
  save->setEnabled(!loading && !saving && changed);
  save->setText(saving ? u"Saving..."_s : u"Save"_s);
  error->setVisible(!error->text().isEmpty());
  const QString updated = data.value(u"updatedAt"_s).asString();
  // The first 16 characters are the date, the "T" and hours and minutes; seconds and zone are cut
  // off. The "T" becomes a space, and the time is not converted to the local zone.
  QString stamp = updated.left(16);
  if (const qsizetype t = stamp.indexOf(u'T'); t >= 0) stamp.replace(t, 1, u" "_s);
  lastChanged->setText(updated.isEmpty() ? QString() : u"Last changed "_s + stamp);
}

// Neither this nor load() sets loading, so a later reload leaves the fields visible while it
// waits.
void AdminConfigSection::reload() { kit::detach(load(), u"_ConfigSectionState._load"_s); }

// Reads the key and fills the fields. It catches its own failures and puts them in the error
// label, so a caller that awaits it sees no exception.
kit::Task<void> AdminConfigSection::load() {
  kit::Alive alive(this);
  try {
    auto reading = service.fetchAdminConfig(key);
    const kit::Map reply = co_await reading;
    // The card may have been destroyed during the wait, so no member may be touched before this
    // check.
    if (!alive) co_return;
    // From here on this is the baseline that changes() compares with. The fields must be filled
    // from it in the same run, or they would count as edited.
    data = reply.value(u"data"_s).asMap();
    secretsSet = reply.value(u"secretsSet"_s).asStringList();
    error->clear();
    for (const Field &f : fields) {
      QLineEdit *edit = edits.value(f.path);
      // Without the blocker, each setText would run refresh() while some fields still hold the old
      // values. The one call at the end covers them together.
      const QSignalBlocker quiet(edit);
      if (f.kind == Kind::secret) {
        edit->clear();
        // The secret's value is not shown, so the placeholder is the only sign that one is stored.
        edit->setPlaceholderText(secretsSet.contains(f.path) ? u"Set. Type a new one to replace it."_s : QString());
      } else {
        edit->setText(shownText(asv::valueAt(data, f.path), f.kind));
      }
    }
  } catch (...) {
    if (!alive) co_return;
    // After a failure, data and the field texts stay as they were, and the fields still appear
    // because loading ends below.
    error->setText(asv::failureText(std::current_exception()));
  }
  loading = false;
  refresh();
}

kit::Task<void> AdminConfigSection::saveChanges() {
  QStringList refused;
  // This copy is taken before any wait. The reload resets data and fields, so the number of
  // changes could not be worked out afterwards.
  const kit::Map sent = changes(&refused);
  if (sent.isEmpty() && refused.isEmpty()) co_return;
  // One unusable field stops the whole save, including the valid changes beside it, so no partial
  // set is sent.
  if (!refused.isEmpty()) {
    error->setText(u"Check: "_s + refused.join(u", "_s));
    refresh();
    co_return;
  }
  kit::Alive alive(this);
  // Set before the request so that refresh() disables the button, which keeps a second click from
  // sending the same changes again.
  saving = true;
  error->clear();
  refresh();
  try {
    auto saving_ = service.saveAdminConfig(key, sent);
    co_await saving_;
    if (!alive) co_return;
    // Reading back picks up what the server stored, the new change time and the list of set
    // secrets, and empties the secret fields. load() reports its own failure in the label, so the
    // notice below still appears then: the save itself went through.
    auto reloading = load();
    co_await reloading;
    if (!alive) co_return;
    const qsizetype n = sent.size();
    if (kit::SnackBars *bars = kit::SnackBars::of(this))
      bars->show(kit::SnackBarData{.text = u"%1: saved %2 change%3."_s.arg(title).arg(n).arg(n == 1 ? u""_s : u"s"_s)});
  } catch (...) {
    if (!alive) co_return;
    error->setText(asv::failureText(std::current_exception()));
  }
  // Reached after success and after a handled failure alike, so the button is released in both
  // cases.
  if (!alive) co_return;
  saving = false;
  refresh();
}

// ---- pinned suggestions ----

AdminPinnedSection::AdminPinnedSection(QWidget *parent) : QFrame(parent) {
  asv::styleCard(this, u"pinnedSection"_s);
  auto *col = new QVBoxLayout(this);
  col->setContentsMargins(16, 14, 16, 14);
  col->setSpacing(8);
  auto *heading = new QLabel(u"Pinned follow suggestions"_s);
  heading->setStyleSheet(u"font-weight: 700; font-size: 15px;"_s);
  col->addWidget(heading);
  col->addWidget(asv::muted(u"Accounts every new user is shown first, in this order, by user id. Empty means the automatic list is used."_s));
  progress = asv::thinProgress();
  col->addWidget(progress);
  // Holds one row widget per entry of edited, at the same index. The edit and remove handlers
  // depend on that match.
  rows = new QVBoxLayout;
  rows->setSpacing(6);
  col->addLayout(rows);
  error = asv::errorLabel();
  col->addWidget(error);
  auto *row = new QHBoxLayout;
  add = new QPushButton(u"Add account"_s);
  add->setObjectName(u"addPinned"_s);
  add->setIcon(kit::Icons::icon(u"add"_s, QColor(0xFF006D9C), 18));
  kit::setButtonVariant(add, kit::ButtonVariant::Text);
  connect(add, &QPushButton::clicked, this, [this] {
    if (edited.size() >= maxEntries) return;
    // A blank entry differs from the list last read, so Save becomes enabled at once. If its user
    // id stays empty, saveList() leaves it out.
    edited << Entry{};
    rebuildRows();
  });
  row->addWidget(add);
  row->addStretch(1);
  save = new QPushButton(u"Save"_s);
  save->setObjectName(u"savePinned"_s);
  kit::setButtonVariant(save, kit::ButtonVariant::Filled);
  connect(save, &QPushButton::clicked, this, [this] { kit::detach(saveList(), u"_PinnedSectionState._save"_s); });
  row->addWidget(save);
  col->addLayout(row);
  refresh();
  kit::detach(load(), u"_PinnedSectionState._load"_s);
}

QString AdminPinnedSection::errorText() const { return error->text(); }

// Finds each row's field by object name and returns them in row order, so an index here is also
// the index in edited.
QList<QLineEdit *> AdminPinnedSection::uidFields() const {
  QList<QLineEdit *> out;
  for (int i = 0; i < rows->count(); ++i)
    if (QWidget *w = rows->itemAt(i)->widget()) out << w->findChild<QLineEdit *>(u"pinnedUid"_s);
  return out;
}

QList<QLineEdit *> AdminPinnedSection::reasonFields() const {
  QList<QLineEdit *> out;
  for (int i = 0; i < rows->count(); ++i)
    if (QWidget *w = rows->itemAt(i)->widget()) out << w->findChild<QLineEdit *>(u"pinnedReason"_s);
  return out;
}

QList<QPushButton *> AdminPinnedSection::removeButtons() const {
  QList<QPushButton *> out;
  for (int i = 0; i < rows->count(); ++i)
    if (QWidget *w = rows->itemAt(i)->widget()) out << w->findChild<QPushButton *>(u"removePinned"_s);
  return out;
}

// Throws away the rows and builds them again from edited, which must therefore already hold
// everything the user typed.
void AdminPinnedSection::rebuildRows() {
  while (QLayoutItem *item = rows->takeAt(0)) {
    if (QWidget *w = item->widget()) {
      w->hide();
      // This can run inside the click handler of a row's own Remove button, so deleting the row at
      // once would destroy the button while it is still sending its signal. The row is hidden
      // because it stays a child of the card until the event loop deletes it.
      w->deleteLater();
    }
    // takeAt hands over only the layout item; deleting it does not delete the widget.
    delete item;
  }
  for (qsizetype i = 0; i < edited.size(); ++i) {
    auto *row = new QWidget;
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    auto *uid = new QLineEdit(edited[i].uid);
    uid->setObjectName(u"pinnedUid"_s);
    uid->setAccessibleName(u"User id"_s);
    auto *reason = new QLineEdit(edited[i].reason);
    reason->setObjectName(u"pinnedReason"_s);
    reason->setAccessibleName(u"Reason shown"_s);
    // Each field carries its label above it, as the other sections' fields do.
    const auto labelled = [row](const QString &text, QLineEdit *edit) {
      auto *box = new QWidget(row);
      auto *col = new QVBoxLayout(box);
      col->setContentsMargins(0, 0, 0, 0);
      col->setSpacing(2);
      auto *label = new QLabel(text, box);
      label->setObjectName(u"pinnedLabel"_s);
      label->setBuddy(edit);
      col->addWidget(label);
      col->addWidget(edit);
      return box;
    };
    // Each row edits its own entry; the row's place is looked up at each edit, as rows above may go.
    connect(uid, &QLineEdit::textEdited, this, [this, row](const QString &text) {
      const int at = rows->indexOf(row);
      // indexOf gives -1 for a row already taken out of the layout but not yet deleted, hence the
      // range check. The user id is stored trimmed, while the reason below is kept as typed.
      if (at >= 0 && at < edited.size()) edited[at].uid = text.trimmed();
      refresh();
    });
    connect(reason, &QLineEdit::textEdited, this, [this, row](const QString &text) {
      const int at = rows->indexOf(row);
      if (at >= 0 && at < edited.size()) edited[at].reason = text;
      refresh();
    });
    auto *remove = new QPushButton;
    remove->setObjectName(u"removePinned"_s);
    remove->setToolTip(u"Remove"_s);
    remove->setAccessibleName(u"Remove"_s);
    remove->setFlat(true);
    remove->setIcon(kit::Icons::icon(u"close"_s, QColor(0xFF6B7280), 18));
    connect(remove, &QPushButton::clicked, this, [this, row] {
      const int at = rows->indexOf(row);
      if (at < 0 || at >= edited.size()) return;
      // The entry goes first and the rows are rebuilt from what is left, so row and entry
      // positions match again.
      edited.removeAt(at);
      rebuildRows();
    });
    line->addWidget(labelled(u"User id"_s, uid), 3);
    line->addWidget(labelled(u"Reason shown"_s, reason), 2);
    // Aligned to the bottom so that it lines up with the edits and not with the labels above them.
    line->addWidget(remove, 0, Qt::AlignBottom);
    rows->addWidget(row);
  }
  refresh();
}

void AdminPinnedSection::refresh() {
  progress->setVisible(loading);
  add->setEnabled(!loading && edited.size() < maxEntries);
  // Compares the whole list with the one last read, so undoing an edit by hand disables Save
  // again.
  save->setEnabled(!loading && !saving && edited != lastRead);
  save->setText(saving ? u"Saving..."_s : u"Save"_s);
  error->setVisible(!error->text().isEmpty());
}

// Reads the pinned list in its stored order. Items that are not maps are skipped, and a missing
// list counts as empty.
kit::Task<void> AdminPinnedSection::load() {
  kit::Alive alive(this);
  try {
    auto reading = service.fetchAdminConfig(u"discover"_s);
    const kit::Map reply = co_await reading;
    if (!alive) co_return;
    QList<Entry> read;
    for (const kit::Value &v : reply.value(u"data"_s).asMap().value(u"pinned"_s).asList())
      if (v.isMap()) read << Entry{asv::plainText(v.toMap().value(u"uid"_s)), asv::plainText(v.toMap().value(u"reason"_s))};
    // Both copies are set together, so a freshly loaded list has nothing to save. A failed load
    // leaves them and the rows as they were.
    edited = read;
    lastRead = read;
    error->clear();
    rebuildRows();
  } catch (...) {
    if (!alive) co_return;
    error->setText(asv::failureText(std::current_exception()));
  }
  loading = false;
  refresh();
}

// Sends the full list instead of differences, because order and removals are part of the setting.
kit::Task<void> AdminPinnedSection::saveList() {
  kit::Alive alive(this);
  saving = true;
  error->clear();
  refresh();
  try {
    kit::List pinned;
    // Entries without a user id are left out of the request. They also disappear from the card
    // once the reload replaces edited.
    for (const Entry &e : edited)
      if (!e.uid.trimmed().isEmpty()) pinned.push_back(kit::Map{{"uid", e.uid.trimmed()}, {"reason", e.reason}});
    // An empty list is sent as null, just as an emptied field is in the other cards, which stands
    // for using the automatic list.
    auto saving_ = service.saveAdminConfig(u"discover"_s, kit::Map{{"pinned", pinned.empty() ? kit::Value() : kit::Value(pinned)}});
    co_await saving_;
    if (!alive) co_return;
    auto reloading = load();
    co_await reloading;
  } catch (...) {
    if (!alive) co_return;
    error->setText(asv::failureText(std::current_exception()));
  }
  if (!alive) co_return;
  saving = false;
  refresh();
}

namespace {
// The bool exists for its initializer: it registers the page during static initialization, so the
// destination can be opened without other code naming this class. A new page is built each time
// the function is called.
[[maybe_unused]] const bool adminSettingsScreenDestination =
    Destinations::add(destination::adminSettings, [] { return new AdminSettingsScreen(); });
}  // namespace
