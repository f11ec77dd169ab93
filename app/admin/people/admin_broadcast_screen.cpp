/*
 * Loads the broadcast overview through the service and rebuilds the account and log rows from it,
 * and lets staff add or remove accounts. A successful add or removal does not edit the rows but
 * starts a fresh load, so the page shows what the server then reports. Typing runs a second,
 * separate path: a short pause starts a mention search whose results become clickable rows, and a
 * click fills the field and goes on to the same add as the button. The coroutines test that the
 * screen still exists after a wait before they touch its members.
 */
#include "app/admin/people/admin_broadcast_screen.h"

#include <QCheckBox>
#include <QDateTime>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/admin/admin_dates.h"
#include "app/common/app_loading_states.h"
#include "app/common/errors/error_handler.h"
#include "app/feed/composer/mention_service.h"
#include "app/people/user_avatar.h"
#include "app/shell/navigation/destinations.h"
#include "kit/clock.h"
#include "kit/completer.h"
#include "kit/errors.h"
#include "kit/ui/dialogs.h"
#include "kit/ui/icons.h"
#include "kit/ui/theme.h"

using namespace Qt::StringLiterals;

namespace {

constexpr int broadcastMaxWidth = 760;

// Gives the search form of what was typed: trimmed, with one leading @ removed. " @sam " becomes
// "sam", while "@@sam" becomes "@sam", which onTyped then refuses for the @ still in it. suggest
// applies the same function to the field, so both sides compare like with like.
QString broadcastQueryOf(const QString &text) {
  QString q = text.trimmed();
  if (q.startsWith(u'@')) q = q.mid(1);
  return q;
}

QLabel *broadcastMuted(const QString &text) {
  auto *label = new QLabel(text);
  label->setWordWrap(true);
  kit::setThemedColor(label, &kit::ColorScheme::onSurfaceVariant);
  return label;
}

QLabel *broadcastHeading(const QString &text) {
  auto *label = new QLabel(text);
  label->setStyleSheet(u"font-weight: 700; font-size: 15px;"_s);
  return label;
}

// Empties a layout whose items are row widgets. Deletion is deferred because a row may be inside
// its own click handler, as when a suggestion is picked. Until it happens the old rows remain
// children of the screen, so they are hidden at once and the lookups below skip hidden rows.
void clearBroadcastRows(QVBoxLayout *box) {
  while (QLayoutItem *item = box->takeAt(0)) {
    if (QWidget *w = item->widget()) {
      w->hide();
      w->deleteLater();
    }
    delete item;
  }
}

}  // namespace

AdminBroadcastScreen::AdminBroadcastScreen(std::unique_ptr<AdminBroadcastService> given, QWidget *parent)
    : AdminConsolePage(u"Broadcasts"_s, AdminTool::broadcasts, parent),
      service(given ? std::move(given) : std::make_unique<AdminBroadcastService>()) {
  // A null `given` makes the screen create its own service; otherwise it takes ownership. The
  // first load is started at the very end, since it writes to labels and layouts made here.
  setObjectName(u"AdminBroadcastScreen"_s);
  states()->setLoadingText(u"Loading broadcasts..."_s);
  QVBoxLayout *column = states()->useColumn(broadcastMaxWidth, {16, 16, 16, 24}, 10);

  // Starts blank, because the sentence contains the daily cap; showOverview fills it in.
  explanation = broadcastMuted({});
  explanation->setObjectName(u"broadcastExplanation"_s);
  column->addWidget(explanation);

  column->addWidget(new QLabel(u"Add an account: type a name or @username"_s));
  identifier = new QLineEdit;
  identifier->setObjectName(u"broadcastIdentifier"_s);
  identifier->addAction(kit::Icons::icon(u"alternate_email"_s, QColor(0xFF006D9C), 18), QLineEdit::LeadingPosition);
  identifier->setInputMethodHints(Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
  // textEdited fires for the user's typing and not for setText, so filling in a picked handle does
  // not start another search.
  connect(identifier, &QLineEdit::textEdited, this, &AdminBroadcastScreen::onTyped);
  connect(identifier, &QLineEdit::returnPressed, this, [this] {
    if (!busy) kit::detach(addAccount(), u"AdminBroadcastScreen._add"_s);
  });
  column->addWidget(identifier);
  column->addWidget(broadcastMuted(u"A user id or email works too."_s));

  suggestionCard = new QFrame;
  suggestionCard->setObjectName(u"broadcastSuggestions"_s);
  suggestionRows = new QVBoxLayout(suggestionCard);
  suggestionRows->setContentsMargins(4, 4, 4, 4);
  suggestionCard->setVisible(false);
  column->addWidget(suggestionCard);

  includeBusinesses = new QCheckBox(u"Include the businesses they own or manage"_s);
  includeBusinesses->setChecked(true);
  column->addWidget(includeBusinesses);
  auto *addRow = new QHBoxLayout;
  addRow->addStretch(1);
  addAction = new QPushButton(u"Add"_s);
  addAction->setObjectName(u"addBroadcastAccount"_s);
  addAction->setIcon(kit::Icons::icon(u"add"_s, Qt::white, 18));
  kit::setButtonVariant(addAction, kit::ButtonVariant::Filled);
  connect(addAction, &QPushButton::clicked, this, [this] { kit::detach(addAccount(), u"AdminBroadcastScreen._add"_s); });
  addRow->addWidget(addAction);
  column->addLayout(addRow);

  accountsHeading = broadcastHeading({});
  column->addWidget(accountsHeading);
  accountRows = new QVBoxLayout;
  column->addLayout(accountRows);
  column->addWidget(broadcastHeading(u"Recent broadcasts"_s));
  logRows = new QVBoxLayout;
  logRows->setSpacing(8);
  column->addLayout(logRows);
  column->addStretch(1);

  suggestTimer = new kit::Timer(this);
  // The desktop's pull-to-refresh.
  auto *refresh = new QShortcut(QKeySequence::Refresh, this);
  // Refresh acts just from the loaded state, so pressing the key during a load does not start a
  // second one.
  connect(refresh, &QShortcut::activated, this, [this] {
    if (state == "loaded"_L1) reload();
  });
  reload();
}

// Stops a search that is still waiting for its pause to end.
AdminBroadcastScreen::~AdminBroadcastScreen() { suggestTimer->stop(); }

void AdminBroadcastScreen::reload() { kit::detach(load(), u"AdminBroadcastScreen._reload"_s); }

// Fetches the overview and moves `state` from "loading" to "loaded" or "error". Calls may overlap,
// so each takes a number and the latest wins: if loads 1 and 2 are both out, the answer to 1 finds
// loadGeneration at 2 and is dropped.
kit::Task<void> AdminBroadcastScreen::load() {
  kit::Alive alive(this);
  const int generation = ++loadGeneration;
  state = u"loading"_s;
  states()->showLoading();
  try {
    auto loading = service->load();
    BroadcastOverview overview = co_await loading;
    // The order of the tests matters: loadGeneration is a member and may be read only while the
    // screen exists.
    if (!alive || generation != loadGeneration) co_return;
    // Must be stored before showOverview, which dereferences it.
    loaded = overview;
    state = u"loaded"_s;
    showOverview();
    states()->showContent();
  } catch (...) {
    // A late failure of a replaced load is dropped too, or it would put an error over newer
    // content.
    if (!alive || generation != loadGeneration) co_return;
    state = u"error"_s;
    states()->showError(std::current_exception(), u"Could not load broadcasts"_s);
  }
}

QString AdminBroadcastScreen::explanationText() const { return explanation->text(); }

// Any source other than "flow" and "status", an empty one included, counts as a feed post.
QString AdminBroadcastScreen::kindLabel(const BroadcastLogEntry &entry) {
  if (entry.source == "flow"_L1) return u"Flow video"_s;
  if (entry.source == "status"_L1) return u"Status"_s;
  return u"Feed post"_s;
}

// Joins the parts that apply. A sent status with 120 recipients, 90 delivered, 3 failed and 4
// capped reads "Status · (start time) · 120 people · 90 devices reached · 3 failed · 4 at today's
// limit". A start time that does not parse is left out, and zero counts of failed, capped and
// opted-out add nothing.
QString AdminBroadcastScreen::detailLine(const BroadcastLogEntry &e) {
  QStringList parts{kindLabel(e)};
  if (const auto started = kit::parseIso(e.startedAt)) parts << started->toLocalTime().toString(admin_dates::monthDayClock);
  if (e.status == "sent"_L1) {
    QString counts = u"%1 people · %2 devices reached"_s.arg(e.recipients).arg(e.delivered);
    if (e.failed >= 1) counts += u" · %1 failed"_s.arg(e.failed);
    parts << counts;
  } else {
    // Every status but "sent" reads as still sending, and its counts of people and devices are
    // held back.
    parts << u"Sending…"_s;
  }
  if (e.cappedToday > 0) parts << u"%1 at today's limit"_s.arg(e.cappedToday);
  if (e.optedOut > 0) parts << u"%1 switched off"_s.arg(e.optedOut);
  return parts.join(u" · "_s);
}

// `n` counts the person as well as the businesses, hence the n - 1: 2 gives "1 business" and 4
// gives "3 businesses". 0 and 1 both give the plain "Added."
QString AdminBroadcastScreen::addedText(int n) {
  if (n < 2) return u"Added."_s;
  if (n == 2) return u"Added, with 1 business they manage."_s;
  return u"Added, with %1 businesses they manage."_s.arg(n - 1);
}

// Rebuilds both lists from `loaded`, which must hold a value. Old rows are cleared first, so it
// can run after every load without doubling them.
void AdminBroadcastScreen::showOverview() {
  const BroadcastOverview &o = *loaded;
  explanation->setText(
      u"When these accounts publish a feed post, a Flow video or a status, every Talvik user is notified - at most %1 a "
      "day each, and never anyone who switched off \"Updates from Talvik\"."_s.arg(o.dailyCap));
  accountsHeading->setText(u"Broadcasting accounts (%1)"_s.arg(o.accounts.size()));
  clearBroadcastRows(accountRows);
  if (o.accounts.isEmpty()) accountRows->addWidget(broadcastMuted(u"No accounts yet."_s));
  for (const BroadcastAccount &account : o.accounts) {
    auto *row = new QWidget;
    row->setObjectName(u"broadcastAccountRow"_s);
    // The id is kept on the row so that removeButtonOf can find it without parsing the shown text.
    row->setProperty("accountId", account.id);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 4, 0, 4);
    auto *badge = new QLabel;
    badge->setFixedSize(36, 36);
    badge->setAlignment(Qt::AlignCenter);
    badge->setStyleSheet(u"background: rgba(0, 109, 156, 31); border-radius: 18px;"_s);
    kit::Icons::show(badge, account.isBusiness() ? u"storefront"_s : u"person"_s, QColor(0xFF006D9C), 20);
    line->addWidget(badge);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    // An account without a name is titled with its id, so the row can still be told apart.
    auto *title = new QLabel(account.name.isEmpty() ? account.id : account.name);
    title->setObjectName(u"broadcastAccountTitle"_s);
    title->setStyleSheet(u"font-weight: 600;"_s);
    auto *sub = broadcastMuted((account.isBusiness() ? u"Business · "_s : u"Person · "_s) + account.id);
    sub->setObjectName(u"broadcastAccountSubtitle"_s);
    texts->addWidget(title);
    texts->addWidget(sub);
    line->addLayout(texts, 1);
    auto *remove = new QPushButton;
    remove->setObjectName(u"removeBroadcastAccount"_s);
    remove->setToolTip(u"Remove"_s);
    remove->setAccessibleName(u"Remove"_s);
    remove->setFlat(true);
    remove->setIcon(kit::Icons::icon(u"remove_circle_outline"_s, QColor(0xFFDC2626), 20));
    // The handler keeps its own copy of the account, since a later load replaces the list that
    // `account` refers to.
    connect(remove, &QPushButton::clicked, this,
            [this, account] { kit::detach(removeAccount(account), u"AdminBroadcastScreen._remove"_s); });
    line->addWidget(remove);
    accountRows->addWidget(row);
  }
  clearBroadcastRows(logRows);
  if (o.recent.isEmpty()) logRows->addWidget(broadcastMuted(u"Nothing has been broadcast yet."_s));
  for (const BroadcastLogEntry &entry : o.recent) {
    auto *tile = new QFrame;
    tile->setObjectName(u"broadcastLogTile"_s);
    tile->setAttribute(Qt::WA_StyledBackground);
    kit::setThemedStyleSheet(tile, [](const kit::ThemeData &t) {
      return u"#broadcastLogTile { background: %1; border: 1px solid %2; border-radius: 12px; }"_s.arg(
          t.colors.surface.name(), t.colors.outlineVariant.name());
    });
    auto *column = new QVBoxLayout(tile);
    column->setContentsMargins(12, 10, 12, 10);
    auto *title = new QLabel(entry.title.isEmpty() ? kindLabel(entry) : entry.title);
    title->setObjectName(u"broadcastLogTitle"_s);
    title->setStyleSheet(u"font-weight: 700;"_s);
    column->addWidget(title);
    if (!entry.body.isEmpty()) {
      auto *body = new QLabel(entry.body);
      body->setWordWrap(true);
      // Caps the body at two lines of text plus 2 px: with a line spacing of 16 that is 34 px, and
      // longer text is cut off there.
      body->setMaximumHeight(body->fontMetrics().lineSpacing() * 2 + 2);
      column->addWidget(body);
    }
    auto *detail = broadcastMuted(detailLine(entry));
    detail->setObjectName(u"broadcastLogDetail"_s);
    column->addWidget(detail);
    logRows->addWidget(tile);
  }
}

// Reads the lines back from the widgets, not from `loaded`. isVisibleTo(this) asks whether a row
// would show if the screen did, so it works before the screen is opened and leaves out cleared
// rows that await deletion.
QStringList AdminBroadcastScreen::accountLines() const {
  QStringList out;
  for (QWidget *row : findChildren<QWidget *>(u"broadcastAccountRow"_s)) {
    if (row->parent() == nullptr || !row->isVisibleTo(this)) continue;
    out << row->findChild<QLabel *>(u"broadcastAccountTitle"_s)->text() + u" | "_s +
               row->findChild<QLabel *>(u"broadcastAccountSubtitle"_s)->text();
  }
  return out;
}

QStringList AdminBroadcastScreen::logLines() const {
  QStringList out;
  for (QWidget *tile : findChildren<QWidget *>(u"broadcastLogTile"_s)) {
    if (!tile->isVisibleTo(this)) continue;
    out << tile->findChild<QLabel *>(u"broadcastLogTitle"_s)->text() + u" | "_s +
               tile->findChild<QLabel *>(u"broadcastLogDetail"_s)->text();
  }
  return out;
}

// Returns null when no visible row has that id. The visibility test matters after a reload, when
// an old and a new row can briefly carry the same id.
QPushButton *AdminBroadcastScreen::removeButtonOf(const QString &accountId) const {
  for (QWidget *row : findChildren<QWidget *>(u"broadcastAccountRow"_s))
    if (row->property("accountId").toString() == accountId && row->isVisibleTo(this))
      return row->findChild<QPushButton *>(u"removeBroadcastAccount"_s);
  return nullptr;
}

// Waits for a pause in typing before searching. Each keystroke stops the timer and removes the
// former connection, whose lambda holds the older query; without the disconnect one timeout would
// search for every text typed so far.
void AdminBroadcastScreen::onTyped(const QString &text) {
  suggestTimer->stop();
  disconnect(suggestTimer, nullptr, this, nullptr);
  const QString query = broadcastQueryOf(text);
  // Searches for 2 to 20 characters with no @ inside. "@an" qualifies as "an"; "a" is too short,
  // and "ann@mail" is taken as an address, not a name.
  if (query.size() >= 2 && query.size() <= 20 && !query.contains(u'@')) {
    connect(suggestTimer, &kit::Timer::timeout, this, [this, query] {
      // Stopping here gives one search per pause even if the timer repeats.
      suggestTimer->stop();
      kit::detach(suggest(query), u"AdminBroadcastScreen._onTyped"_s);
    });
    suggestTimer->start(std::chrono::milliseconds(250));
    return;
  }
  // Text that cannot be searched takes the old suggestions away. Text that can leaves them up
  // until its own answer arrives.
  if (!suggested.isEmpty()) {
    suggested.clear();
    showSuggestions();
  }
}

// Takes the query by value, as the coroutine outlives the call that started it.
kit::Task<void> AdminBroadcastScreen::suggest(QString query) {
  kit::Alive alive(this);
  auto asking = MentionService::suggest(query);
  QList<UserModel> people = co_await asking;
  // Compares the query with the field as it is now: an answer for "an" is thrown away once the
  // field says "ann", so slow replies cannot overwrite newer ones.
  if (!alive || broadcastQueryOf(identifier->text()) != query) co_return;
  suggested = people;
  showSuggestions();
}

void AdminBroadcastScreen::showSuggestions() {
  clearBroadcastRows(suggestionRows);
  for (const UserModel &user : suggested) {
    auto *row = new QPushButton;
    row->setObjectName(u"broadcastSuggestion"_s);
    row->setFlat(true);
    // A search can finish while an add is running; its rows then start disabled, like those
    // setBusy has already switched off.
    row->setEnabled(!busy);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(8, 4, 8, 4);
    const QString name = user.displayName.trimmed();
    auto *avatar = new UserAvatar(user, 16, name.isEmpty() ? u"?"_s : name.left(1).toUpper());
    // The avatar, labels and icon lie on top of the button. Letting mouse events through them
    // makes the whole row clickable.
    avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
    line->addWidget(avatar);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    auto *shown = new QLabel(name);
    shown->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *handle = broadcastMuted(u"@"_s + user.username.value_or(QString()));
    handle->setAttribute(Qt::WA_TransparentForMouseEvents);
    texts->addWidget(shown);
    texts->addWidget(handle);
    line->addLayout(texts, 1);
    auto *plus = new QLabel;
    plus->setAttribute(Qt::WA_TransparentForMouseEvents);
    kit::Icons::show(plus, u"add"_s, QColor(0xFF006D9C), 18);
    line->addWidget(plus);
    row->setMinimumHeight(44);
    // Holds a copy of the user, so the click does not depend on `suggested`, which pick clears.
    connect(row, &QPushButton::clicked, this, [this, user] {
      if (!busy) pick(user);
    });
    suggestionRows->addWidget(row);
  }
  suggestionCard->setVisible(!suggested.isEmpty());
}

// The field is set first because addAccount reads the identifier from it, not from the user passed
// here.
void AdminBroadcastScreen::pick(const UserModel &user) {
  identifier->setText(u"@"_s + user.username.value_or(QString()));
  suggested.clear();
  showSuggestions();
  kit::detach(addAccount(), u"AdminBroadcastScreen._add"_s);
}

// The rows are looked up by name because they are rebuilt for each search. The field itself stays
// editable, so the return key handler tests `busy` on its own.
void AdminBroadcastScreen::setBusy(bool on) {
  busy = on;
  addAction->setEnabled(!on);
  for (QPushButton *row : findChildren<QPushButton *>(u"broadcastSuggestion"_s)) row->setEnabled(!on);
}

// The one add path for the button, the return key and a picked suggestion. `busy` turns away a
// second call while the first is waiting; an empty field is reported before anything is sent or
// locked.
kit::Task<void> AdminBroadcastScreen::addAccount() {
  if (busy) co_return;
  const QString text = identifier->text().trimmed();
  if (text.isEmpty()) {
    ErrorHandler::show(this, std::make_exception_ptr(kit::UserError(u"Enter the account's @username, user id or email."_s)));
    co_return;
  }
  kit::Alive alive(this);
  setBusy(true);
  try {
    auto adding = service->add(text, includeBusinesses->isChecked());
    const int added = co_await adding;
    if (!alive) co_return;
    // Cleared on success alone, so a refused identifier stays in the field to be corrected.
    identifier->clear();
    ErrorHandler::success(this, addedText(added));
    reload();
  } catch (...) {
    if (alive) ErrorHandler::show(this, std::current_exception());
  }
  // Reached after success and failure alike, which is what unlocks the button again. It does not
  // wait for the reload started above.
  if (alive) setBusy(false);
}

// Asks first, then removes. The account is passed by value because it is needed again after the
// dialog, when the row it came from may be gone.
kit::Task<void> AdminBroadcastScreen::removeAccount(BroadcastAccount account) {
  kit::Alive alive(this);
  auto asking = kit::showConfirm(this, u"Stop broadcasting?"_s,
                                 account.name + u" will no longer notify every user when they post."_s, u"Remove"_s,
                                 u"Cancel"_s, true);
  const bool yes = co_await asking;
  if (!alive || !yes) co_return;
  try {
    auto removing = service->remove(account.id);
    co_await removing;
    if (alive) reload();
  } catch (...) {
    if (alive) ErrorHandler::show(this, std::current_exception());
  }
}

namespace {
// Registers the screen while static objects are initialised. The constant exists for that side
// effect and nothing reads it, hence maybe_unused.
[[maybe_unused]] const bool adminBroadcastScreenDestination =
    Destinations::add(destination::adminBroadcasts, [] { return new AdminBroadcastScreen(); });
}  // namespace
