/*
 * Shows one month of a cash book and lets the person add records, remove them and move between
 * months. The screen first settles which business's book to use, then follows that month's
 * entries; each snapshot rebuilds the whole body, so adding or removing a record never edits the
 * list by hand. A generation number shuts out snapshots of a month already left. The entry sheet
 * writes nothing itself: it closes with a draft packed as a map, which the screen unpacks and
 * hands to the service. An empty month sets off one look-up for the newest record, so that the
 * page can offer a jump to it.
 */
#include "app/business/cashbook/kesu_cashbook_screen.h"

#include <QCalendarWidget>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

#include "app/business/business_team_service.h"
#include "app/common/app_loading_states.h"
#include "app/common/errors/error_handler.h"
#include "app/common/page_header.h"
#include "app/shell/navigation/destinations.h"
#include "kit/clock.h"
#include "kit/completer.h"
#include "kit/errors.h"
#include "kit/ui/dialogs.h"
#include "kit/ui/icons.h"
#include "kit/ui/navigator.h"
#include "kit/ui/theme.h"

using namespace Qt::StringLiterals;

namespace {

const QColor cashbookGreen(0xFF1F9D55);
const QColor cashbookRed(0xFFD32F2F);

// Money texts in the green or red of their kind, deep enough to read on a light surface and bright
// enough on a dark one.
QColor cashbookInk(const QColor &tone, bool dark) { return dark ? tone.lighter(135) : tone.darker(125); }

// A fixed locale keeps digit grouping and month names the same on every device, whatever its own
// settings: 1234567 reads 1,234,567.
QLocale cashbookLocale() { return QLocale(QLocale::English, QLocale::UnitedStates); }

QString cashbookMonthText(const QDateTime &month) { return cashbookLocale().toString(month.date(), u"MMMM yyyy"_s); }

QLabel *cashbookText(const QString &text, int px, bool bold, const QColor &colour, QWidget *parent) {
  auto *label = new QLabel(text, parent);
  QFont f = label->font();
  f.setPixelSize(px);
  if (bold) f.setWeight(QFont::Bold);
  label->setFont(f);
  // An invalid colour leaves the label with its inherited style. HexArgb writes the alpha too,
  // which the short colour name would drop.
  if (colour.isValid()) label->setStyleSheet(u"color: %1; background: transparent;"_s.arg(colour.name(QColor::HexArgb)));
  return label;
}

QToolButton *cashbookIconButton(const QString &icon, const QString &tip, QWidget *parent) {
  auto *b = new QToolButton(parent);
  b->setToolTip(tip);
  b->setAutoRaise(true);
  b->setIconSize(QSize(24, 24));
  b->setCursor(Qt::PointingHandCursor);
  kit::Icons::showThemed(b, kit::ThemedIcon(icon, &kit::ColorScheme::onSurface, 24));
  return b;
}

// The "Simple business result" card.
QWidget *cashbookResultCard(const KesuProfitLossSummary &sum, QLabel *&totals, QLabel *&result, QWidget *parent) {
  const kit::ColorScheme &c = kit::theme().colors;
  const qint64 net = sum.resultKobo();
  const QColor tone = net >= 0 ? cashbookGreen : c.error;
  QColor faint = tone;
  faint.setAlphaF(c.dark ? 0.18f : 0.08f);
  auto *card = new QFrame(parent);
  card->setObjectName(u"cashbookResult"_s);
  // The selector names the object because QLabel is itself a QFrame: a bare QFrame rule would also
  // paint the labels inside the card.
  card->setStyleSheet(u"QFrame#cashbookResult { background: %1; border-radius: 16px; }"_s.arg(faint.name(QColor::HexArgb)));
  auto *column = new QVBoxLayout(card);
  column->setContentsMargins(16, 14, 16, 14);
  column->setSpacing(6);
  column->addWidget(cashbookText(u"Simple business result"_s, 15, true, c.onSurface, card));
  // Only what was written in this book: named apart from the business's own figures (the counter's sales,
  // the wallet's money in), which this book never holds.
  totals = cashbookText(u"Recorded here: "_s + KesuCashbookScreen::naira(sum.moneyInKobo) + u" in  \u2022  "_s +
                            KesuCashbookScreen::naira(sum.moneyOutKobo) + u" out"_s,
                        13, false, c.onSurfaceVariant, card);
  totals->setWordWrap(true);
  column->addWidget(totals);
  // A result of exactly zero takes the first wording. A loss is negated to read as a positive sum:
  // 20000 kobo in and 50000 out give -30000, shown as ₦300 more spent than earned.
  const QString words = net >= 0 ? u"You made "_s + KesuCashbookScreen::naira(net) + u" this month."_s
                                 : u"You spent "_s + KesuCashbookScreen::naira(-net) + u" more than you earned."_s;
  result = cashbookText(words, 15, true, net >= 0 ? cashbookInk(tone, c.dark) : tone, card);
  result->setObjectName(u"cashbookResultLine"_s);
  result->setWordWrap(true);
  column->addWidget(result);
  auto *apart = cashbookText(u"Counter sales and payments into the business wallet are not in this book: they are in Money in and out."_s,
                             12, false, c.onSurfaceVariant, card);
  apart->setObjectName(u"cashbookApart"_s);
  apart->setWordWrap(true);
  column->addWidget(apart);
  return card;
}

QWidget *cashbookEntryTile(const KesuCashEntry &e, std::function<void()> remove, QWidget *parent) {
  const kit::ColorScheme &c = kit::theme().colors;
  const bool in = e.type == KesuCashEntryType::income;
  const QColor tone = in ? cashbookGreen : cashbookRed;
  const QColor ink = cashbookInk(tone, c.dark);
  auto *tile = new QFrame(parent);
  tile->setObjectName(u"cashbookEntry"_s);
  tile->setStyleSheet(u"QFrame#cashbookEntry { background: %1; border: 1px solid %2; border-radius: 14px; }"_s.arg(
      c.surface.name(), c.outlineVariant.name()));
  auto *row = new QHBoxLayout(tile);
  row->setContentsMargins(12, 10, 6, 10);
  row->setSpacing(12);
  auto *badge = new QLabel(tile);
  badge->setFixedSize(36, 36);
  badge->setAlignment(Qt::AlignCenter);
  QColor wash = tone;
  wash.setAlphaF(c.dark ? 0.25f : 0.12f);
  badge->setStyleSheet(u"background: %1; border-radius: 18px;"_s.arg(wash.name(QColor::HexArgb)));
  kit::Icons::show(badge, in ? u"arrow_downward"_s : u"arrow_upward"_s, ink, 20);
  row->addWidget(badge);
  auto *texts = new QVBoxLayout;
  texts->setSpacing(2);
  // The note is the more telling title, so the category steps in only when there is none; the
  // category appears in the line below either way.
  const QString title = e.note.isEmpty() ? e.category : e.note;
  // Created empty so that the bold font is already set when the text is measured; the cut to 420
  // pixels depends on that font. The uncut title is kept in a property, from which entryTitles
  // reads it.
  auto *titleLabel = cashbookText(QString(), 14, true, c.onSurface, tile);
  titleLabel->setObjectName(u"cashbookEntryTitle"_s);
  titleLabel->setProperty("fullText", title);
  titleLabel->setMinimumWidth(40);
  titleLabel->setText(titleLabel->fontMetrics().elidedText(title, Qt::ElideRight, 420));
  texts->addWidget(titleLabel);
  auto *sub = cashbookText((e.category.isEmpty() ? u"General"_s : e.category) + u" \u2022 "_s +
                               cashbookLocale().toString(e.occurredAt.date(), u"MMM d"_s),
                           12, false, c.onSurfaceVariant, tile);
  sub->setObjectName(u"cashbookEntrySubtitle"_s);
  texts->addWidget(sub);
  row->addLayout(texts, 1);
  row->addWidget(cashbookText(KesuCashbookScreen::naira(e.amountKobo), 14, true, ink, tile));
  auto *bin = cashbookIconButton(u"delete_outline"_s, u"Remove record"_s, tile);
  bin->setObjectName(u"cashbookRemove"_s);
  // The tile is the connection's context, so the handler is dropped together with the tile.
  QObject::connect(bin, &QToolButton::clicked, tile, std::move(remove));
  row->addWidget(bin);
  return tile;
}

}  // namespace

// Initialising this constant is what registers the page with the navigation; its value is not read
// here, hence the attribute.
[[maybe_unused]] const bool kesuCashbookScreenDestination =
    Destinations::add<destination::KesuCashbookPage>(
        destination::kesuCashbook, [](const destination::KesuCashbookPage &p) { return new KesuCashbookScreen(p.businessId); });

// ---- the entry sheet ----

KesuCashEntrySheet::KesuCashEntrySheet(KesuCashEntryType type, QWidget *parent)
    : QWidget(parent), chosen(kit::Clock::now()) {
  setObjectName(u"KesuCashEntrySheet"_s);
  const kit::ColorScheme &c = kit::theme().colors;
  const bool in = type == KesuCashEntryType::income;
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(20, 8, 20, 20);
  column->setSpacing(10);
  column->addWidget(cashbookText(in ? u"Record money in"_s : u"Record money out"_s, 18, true, c.onSurface, this));
  auto *hint = cashbookText(in ? u"Example: cash sale, transfer from customer."_s : u"Example: stock, transport, shop rent."_s,
                            13, false, c.onSurfaceVariant, this);
  hint->setWordWrap(true);
  column->addWidget(hint);
  // Adds a caption and an input to the column and hands the new input back through the member
  // reference. With a prefix, such as the naira sign, both share a row; the caption also serves as
  // the accessible name.
  const auto field = [&](const QString &label, QLineEdit *&edit, const QString &prefix = {}) {
    column->addWidget(cashbookText(label, 12, true, c.onSurfaceVariant, this));
    edit = new QLineEdit(this);
    edit->setAccessibleName(label);
    if (prefix.isEmpty()) {
      column->addWidget(edit);
      return;
    }
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    row->addWidget(cashbookText(prefix, 16, true, c.onSurface, this));
    row->addWidget(edit, 1);
    column->addLayout(row);
  };
  field(u"Amount (Naira)"_s, amount, u"\u20A6"_s);
  amount->setObjectName(u"cashbookAmount"_s);
  amount->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
  field(u"What was it for?"_s, category);
  category->setObjectName(u"cashbookCategory"_s);
  field(u"Short note (optional)"_s, note);
  note->setObjectName(u"cashbookNote"_s);
  dateChoice = new QPushButton(this);
  dateChoice->setProperty("variant", u"outlined"_s);
  kit::Icons::showThemed(dateChoice, kit::ThemedIcon(u"calendar_today"_s, &kit::ColorScheme::primary, 18));
  connect(dateChoice, &QPushButton::clicked, this, [this] { kit::detach(pickDate(), u"KesuCashEntrySheet.pickDate"_s); });
  column->addWidget(dateChoice);
  showDate();
  save = new QPushButton(u"Save record"_s, this);
  connect(save, &QPushButton::clicked, this, [this] { saveDraft(); });
  // Return in the amount field saves just as the button does, through the same check.
  connect(amount, &QLineEdit::returnPressed, this, [this] { saveDraft(); });
  column->addWidget(save);
  column->addStretch(1);
}

void KesuCashEntrySheet::showEvent(QShowEvent *event) {
  QWidget::showEvent(event);
  amount->setFocus();
}

void KesuCashEntrySheet::showDate() {
  dateChoice->setText(u"Date: "_s + cashbookLocale().toString(chosen.date(), u"MMM d, yyyy"_s));
}

// The only way the date changes after construction; it rewrites the button text as well, so the
// two cannot drift apart.
void KesuCashEntrySheet::setChosenDay(const QDate &day) {
  chosen = QDateTime(day, QTime(0, 0));
  showDate();
}

// The sheet may be destroyed while the calendar is open, so the guard is tested after the wait and
// before any member is touched.
kit::Task<void> KesuCashEntrySheet::pickDate() {
  QPointer<KesuCashEntrySheet> alive(this);
  const QDate today = kit::Clock::now().date();
  // Limits the choice to the span from 1 January five years back up to today: on 10 June 2025 that
  // is 1 January 2020 to 10 June 2025, with no future day.
  const QDate from(today.year() - 5, 1, 1);
  const QDate start = chosen.date();
  auto picking = kit::showDialog(this, [from, today, start]() -> QWidget * {
    auto *calendar = new QCalendarWidget;
    calendar->setObjectName(u"cashbookCalendar"_s);
    calendar->setDateRange(from, today);
    calendar->setSelectedDate(start);
    calendar->setGridVisible(false);
    calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    // One click both chooses and closes: the day travels back as ISO text and is parsed again
    // after the wait.
    QObject::connect(calendar, &QCalendarWidget::clicked, calendar, [calendar](const QDate &day) {
      if (kit::Navigator *nav = kit::Navigator::of(calendar)) nav->pop(day.toString(Qt::ISODate));
    });
    return calendar;
  });
  const kit::Value picked = co_await picking;
  // Any result that is not text leaves the date as it was.
  if (!alive || !picked.isString()) co_return;
  const QDate day = QDate::fromString(picked.toString(), Qt::ISODate);
  if (day.isValid()) setChosenDay(day);
}

// Turns typed naira into kobo. Commas are dropped wherever they stand, so "1,250.50" becomes
// 1250.5 and then 125050. Empty text, words, zero, negative and non-finite numbers give none.
std::optional<qint64> KesuCashEntrySheet::amountKoboOf(const QString &typed) {
  QString text = typed;
  text.remove(u',');
  text = text.trimmed();
  bool ok = false;
  const double nairaAmount = text.toDouble(&ok);
  if (!ok || !std::isfinite(nairaAmount) || nairaAmount <= 0) return std::nullopt;
  // Rounds rather than cuts, because a decimal such as 19.99 has no exact double and its product
  // could fall just below 1999. An amount under half a kobo, such as 0.001, becomes 0 here and is
  // turned down later by the service's addEntry.
  return std::llround(nairaAmount * 100);
}

// The navigator hands a closing sheet's result over as a kit::Value, so the draft is packed into a
// map here and unpacked by draftOf; the keys of the two must match.
kit::Map KesuCashEntrySheet::draftValue(const KesuCashEntryDraft &d) {
  return {{u"amountKobo"_s, d.amountKobo}, {u"category"_s, d.category}, {u"note"_s, d.note},
          {u"occurredAt"_s, kit::Timestamp::fromDateTime(d.occurredAt)}};
}

std::optional<KesuCashEntryDraft> KesuCashEntrySheet::draftOf(const kit::Value &value) {
  // A sheet closed with anything but a map carries no draft, and addEntry on the screen then stops
  // without writing.
  if (!value.isMap()) return std::nullopt;
  const kit::Map &m = value.toMap();
  return KesuCashEntryDraft{m.value(u"amountKobo"_s).asInt(), m.value(u"category"_s).asString(),
                            m.value(u"note"_s).asString(), m.value(u"occurredAt"_s).toTimestamp().toDateTime()};
}

// On an unreadable amount the sheet stays open with everything typed still in place; otherwise it
// closes with the draft, and the screen does the writing.
void KesuCashEntrySheet::saveDraft() {
  const std::optional<qint64> kobo = amountKoboOf(amount->text());
  if (!kobo) {
    ErrorHandler::show(this, std::make_exception_ptr(kit::UserError(u"Enter the amount in naira."_s)));
    return;
  }
  if (kit::Navigator *nav = kit::Navigator::of(this))
    nav->pop(draftValue({*kobo, category->text(), note->text(), chosen}));
}

// ---- the page ----

QString KesuCashbookScreen::naira(qint64 kobo) {
  // Rounds to whole naira, halves upwards, by adding 50 and dividing downwards: 12345 gives 12395
  // and then 123, while 12350 gives 124. Integer division cuts towards zero, so negatives need
  // their own branch: -151 gives -101 and then -2.
  const qint64 q = kobo + 50;
  const qint64 whole = q >= 0 ? q / 100 : -((-q + 99) / 100);
  return u"\u20A6"_s + cashbookLocale().toString(whole);
}

KesuCashbookScreen::KesuCashbookScreen(std::optional<QString> businessId, QWidget *parent)
    : QWidget(parent), ScreenContextAware(this), service(std::move(businessId)), month(kit::Clock::now()) {
  setObjectName(u"KesuCashbookScreen"_s);
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(new PageHeader(u"Kesu Cashbook"_s, this));
  body = new QVBoxLayout;
  layout->addLayout(body, 1);
  replaceBody(new AppLoadingState(u"Opening your cashbook..."_s));
  // The id has been moved from by now, but a moved-from optional still reports that it holds a
  // value, so this test stays correct. Its text must not be read here any more; the service has
  // it.
  if (businessId) follow();
  else kit::detach(findBusiness(), "KesuCashbookScreen.findBusiness");
}

kit::Task<void> KesuCashbookScreen::findBusiness() {
  kit::Alive alive(this);
  // While this is set, follow returns at once, so no book is watched before it is known which one
  // is meant.
  finding = true;
  std::optional<QString> found;
  try {
    const BusinessTeamService team;
    auto looking = team.myBusinessId();
    // A failed look-up is swallowed and leaves no id, which leads to the same book as having no
    // business.
    found = co_await looking;
  } catch (...) {
  }
  if (!alive) co_return;
  // No business found: the person's own book, under their id.
  service = KesuBookkeepingService(found);
  // Must be cleared before follow is called, which would otherwise return without watching
  // anything.
  finding = false;
  follow();
}

// Swaps everything below the header. The old content is hidden at once because its deletion waits
// for the event loop, and the new content needs an explicit show since setParent hides a widget.
void KesuCashbookScreen::replaceBody(QWidget *content) {
  // The old content may hold the button whose click led here: it goes once that click is over.
  if (current) {
    current->hide();
    current->deleteLater();
  }
  current = content;
  content->setParent(this);
  body->addWidget(content);
  content->show();
}

// Starts watching the month now set, in place of the former watch. The body is left alone until
// the first snapshot or error arrives, so the earlier month stays visible meanwhile.
void KesuCashbookScreen::follow() {
  if (finding) return;
  // Each watch remembers its own number. If the person taps Next twice, the first watch holds 4
  // and the second 5, and whatever still arrives for 4 is ignored.
  const quint64 mine = ++generation;
  watching = {};
  try {
    watching = service.watchEntries(month).listen(
        this,
        [this, mine](const QList<KesuCashEntry> &list) {
          if (mine != generation) return;
          entries = list;
          present();
        },
        [this, mine](std::exception_ptr error) {
          if (mine != generation) return;
          shownState = State::failed;
          forgetParts();
          replaceBody(AppErrorState::fromError(error, {.title = u"Could not load your cashbook"_s}));
        });
  } catch (...) {
    // watchEntries throws straight away when nobody is signed in, before there is a listener to
    // report to, so the same error page is also built here.
    shownState = State::failed;
    forgetParts();
    replaceBody(AppErrorState::fromError(std::current_exception(), {.title = u"Could not load your cashbook"_s}));
  }
}

void KesuCashbookScreen::changeMonth(int step) {
  const QDate shown = month.date();
  // Goes to day 1 before stepping, because addMonths shortens days that do not exist: from 31
  // March a step back would land at the end of February. The result is the first of the month at
  // 00:00.
  month = QDateTime(QDate(shown.year(), shown.month(), 1).addMonths(step), QTime(0, 0));
  follow();
}

void KesuCashbookScreen::present() {
  // Set before the look-up starts, because the look-up redraws the list only in this state.
  shownState = State::shown;
  if (entries && entries->isEmpty()) checkForOlderHistory();
  showList();
}

void KesuCashbookScreen::checkForOlderHistory() {
  if (olderChecked) return;
  // Set before the look-up is under way, so a second empty snapshot does not start another. A
  // failed look-up leaves it set; a successful addEntry or a jump clears it.
  olderChecked = true;
  // The lambda captures nothing and takes the screen and service as parameters. Parameters are
  // copied into the coroutine and last as long as it does, while captures would die with the
  // temporary lambda at its first suspension.
  kit::detach([](QPointer<KesuCashbookScreen> self, KesuBookkeepingService svc) -> kit::Task<void> {
    std::optional<QDateTime> found;
    try {
      auto asking = svc.mostRecentEntryMonth();
      found = co_await asking;
    } catch (...) {
      co_return;  // the notice is a help, not a promise: a failed look-up leaves the plain empty month
    }
    if (!self) co_return;
    self->mostRecent = found;
    // If an error page has taken over in the meantime, the answer is only stored and the error
    // stays visible.
    if (self->shownState == State::shown) self->showList();
  }(this, service), u"KesuCashbookScreen.checkForOlderHistory"_s);
}

// Opens the month found by the look-up, then forgets that answer and permits a new look-up, since
// records may be removed after the jump.
void KesuCashbookScreen::jumpToMostRecentHistory() {
  if (!mostRecent) return;
  month = *mostRecent;
  mostRecent.reset();
  olderChecked = false;
  follow();
}

// Waits for the sheet, then for the write. On success it changes nothing in the list: the running
// watch delivers the new record if its date falls in the month shown.
kit::Task<void> KesuCashbookScreen::addEntry(KesuCashEntryType type) {
  QPointer<KesuCashbookScreen> alive(this);
  auto showing = kit::showSheet(this, [type]() -> QWidget * { return new KesuCashEntrySheet(type); },
                                kit::SheetOptions{.heightFraction = 0});
  const kit::Value closed = co_await showing;
  const std::optional<KesuCashEntryDraft> draft = KesuCashEntrySheet::draftOf(closed);
  if (!alive || !draft) co_return;
  // A copy held by the coroutine, so the write does not depend on the screen still existing.
  const KesuBookkeepingService svc = service;
  try {
    auto adding = svc.addEntry(type, draft->amountKobo, draft->category, draft->note, draft->occurredAt);
    co_await adding;
  } catch (...) {
    if (alive) ErrorHandler::show(alive, std::current_exception());
    co_return;
  }
  // The new record may now be the newest, so the next empty month has to ask again.
  if (alive) alive->olderChecked = false;
}

QWidget *KesuCashbookScreen::buildEmptyMonth(QWidget *parent) {
  const kit::ColorScheme &c = kit::theme().colors;
  const QDate shown = month.date();
  // The jump is offered only to a different month. With the newest record in March 2025, May 2025
  // shows the banner, but March itself, once emptied, shows the plain message, as a jump would
  // lead nowhere.
  if (!mostRecent || (mostRecent->date().year() == shown.year() && mostRecent->date().month() == shown.month())) {
    auto *empty = new AppEmptyState({.icon = kit::ThemedIcon(u"menu_book"_s, &kit::ColorScheme::primary, 32),
                                     .title = u"No records yet"_s,
                                     .message = u"Tap Money in after a sale. Tap Money out when you spend for the business."_s},
                                    parent);
    return empty;
  }
  const QString older = cashbookMonthText(*mostRecent);
  auto *banner = new QFrame(parent);
  banner->setObjectName(u"cashbookOlder"_s);
  banner->setStyleSheet(u"QFrame#cashbookOlder { background: %1; border: 1px solid %2; border-radius: 14px; }"_s.arg(
      c.surface.name(), c.outlineVariant.name()));
  auto *column = new QVBoxLayout(banner);
  column->setContentsMargins(14, 12, 14, 12);
  column->setSpacing(10);
  auto *line = new QHBoxLayout;
  line->setSpacing(10);
  auto *icon = new QLabel(banner);
  kit::Icons::show(icon, u"history"_s, c.primary, 22);
  line->addWidget(icon, 0, Qt::AlignTop);
  auto *text = cashbookText(u"Nothing recorded this month. Your most recent record is in "_s + older + u"."_s, 13, false,
                            c.onSurface, banner);
  text->setObjectName(u"cashbookOlderText"_s);
  text->setWordWrap(true);
  line->addWidget(text, 1);
  column->addLayout(line);
  viewOlder = new QPushButton(u"View "_s + older, banner);
  viewOlder->setProperty("variant", u"outlined"_s);
  kit::Icons::showThemed(viewOlder, kit::ThemedIcon(u"arrow_forward"_s, &kit::ColorScheme::primary, 18));
  connect(viewOlder, &QPushButton::clicked, this, [this] { jumpToMostRecentHistory(); });
  column->addWidget(viewOlder, 0, Qt::AlignLeft);
  return banner;
}

// These pointers lead into the body about to be replaced. Once cleared, the text getters return an
// empty string instead of reaching into deleted widgets.
void KesuCashbookScreen::forgetParts() {
  moneyIn = moneyOut = viewOlder = nullptr;
  monthLabel = totals = result = nullptr;
}

void KesuCashbookScreen::showList() {
  // Has to come before buildList, which fills the same pointers anew; the other way round would
  // wipe them.
  forgetParts();
  replaceBody(buildList());
}

// Builds the whole page from the month and the last entries received, counting none received as an
// empty list. The scroll area is made without a parent; replaceBody gives it one.
QWidget *KesuCashbookScreen::buildList() {
  const kit::ColorScheme &c = kit::theme().colors;
  const QList<KesuCashEntry> shown = entries.value_or(QList<KesuCashEntry>{});
  auto *scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto *page = new QWidget(scroll);
  auto *column = new QVBoxLayout(page);
  column->setContentsMargins(16, 12, 16, 24);
  column->setSpacing(12);

  auto *switcher = new QHBoxLayout;
  auto *previous = cashbookIconButton(u"chevron_left"_s, u"Previous month"_s, page);
  previous->setObjectName(u"cashbookPrevious"_s);
  connect(previous, &QToolButton::clicked, this, [this] { changeMonth(-1); });
  auto *next = cashbookIconButton(u"chevron_right"_s, u"Next month"_s, page);
  next->setObjectName(u"cashbookNext"_s);
  connect(next, &QToolButton::clicked, this, [this] { changeMonth(1); });
  monthLabel = cashbookText(cashbookMonthText(month), 16, true, c.onSurface, page);
  monthLabel->setAlignment(Qt::AlignCenter);
  switcher->addWidget(previous);
  switcher->addWidget(monthLabel, 1);
  switcher->addWidget(next);
  column->addLayout(switcher);

  column->addWidget(cashbookResultCard(KesuBookkeepingService::summarize(shown), totals, result, page));

  auto *buttons = new QHBoxLayout;
  buttons->setSpacing(10);
  moneyIn = new QPushButton(u"Money in"_s, page);
  kit::Icons::showThemed(moneyIn, kit::ThemedIcon(u"add_circle"_s, &kit::ColorScheme::onPrimary, 18));
  connect(moneyIn, &QPushButton::clicked, this,
          [this] { kit::detach(addEntry(KesuCashEntryType::income), u"KesuCashbookScreen.addEntry"_s); });
  moneyOut = new QPushButton(u"Money out"_s, page);
  moneyOut->setProperty("variant", u"outlined"_s);
  kit::Icons::showThemed(moneyOut, kit::ThemedIcon(u"remove_circle"_s, &kit::ColorScheme::primary, 18));
  connect(moneyOut, &QPushButton::clicked, this,
          [this] { kit::detach(addEntry(KesuCashEntryType::expense), u"KesuCashbookScreen.addEntry"_s); });
  buttons->addWidget(moneyIn, 1);
  buttons->addWidget(moneyOut, 1);
  column->addLayout(buttons);

  column->addWidget(cashbookText(u"This month"_s, 15, true, c.onSurface, page));
  if (shown.isEmpty()) {
    column->addWidget(buildEmptyMonth(page));
  } else {
    // Each remove handler gets its own copy of the service and the entry's id, so a removal under
    // way outlives the tile, which the next snapshot replaces.
    const KesuBookkeepingService svc = service;
    for (const KesuCashEntry &e : shown) {
      const QString id = e.id;
      column->addWidget(cashbookEntryTile(e, [svc, id] {
        // A record that cannot be removed stays in the list; there is nothing more to say.
        kit::detach([](KesuBookkeepingService s, QString entryId) -> kit::Task<void> {
          try {
            // The call belongs inside the try as well as the wait, because deleteEntry throws at
            // once when nobody is signed in.
            auto removing = s.deleteEntry(entryId);
            co_await removing;
          } catch (...) {
          }
        }(svc, id), u"KesuCashbookScreen.deleteEntry"_s);
      }, page));
    }
  }
  column->addStretch(1);
  // Done last because QScrollArea expects the widget's layout to be in place beforehand; from here
  // on the scroll area owns the page.
  scroll->setWidget(page);
  return scroll;
}

// These getters read the labels as displayed, and give an empty string while the loading or error
// page is up.
QString KesuCashbookScreen::monthTitle() const { return monthLabel ? monthLabel->text() : QString(); }
QString KesuCashbookScreen::totalsLine() const { return totals ? totals->text() : QString(); }
QString KesuCashbookScreen::resultLine() const { return result ? result->text() : QString(); }

// Searches the current content rather than the whole screen: replaced content remains a child
// until its deletion runs, and its titles would be counted too. The result holds full titles, not
// the shortened ones.
QStringList KesuCashbookScreen::entryTitles() const {
  QStringList out;
  if (current)
    for (const QLabel *l : current->findChildren<QLabel *>(u"cashbookEntryTitle"_s)) out << l->property("fullText").toString();
  return out;
}

QStringList KesuCashbookScreen::entrySubtitles() const {
  QStringList out;
  if (current)
    for (const QLabel *l : current->findChildren<QLabel *>(u"cashbookEntrySubtitle"_s)) out << l->text();
  return out;
}

// Covers both forms buildEmptyMonth can take, the plain message's title or the banner's sentence,
// and is empty when entries are listed.
QString KesuCashbookScreen::emptyText() const {
  if (!current) return {};
  if (auto *empty = current->findChild<AppEmptyState *>()) return empty->title();
  if (auto *older = current->findChild<QLabel *>(u"cashbookOlderText"_s)) return older->text();
  return {};
}

QList<QWidget *> KesuCashbookScreen::removeButtons() const {
  QList<QWidget *> out;
  if (current)
    for (QToolButton *b : current->findChildren<QToolButton *>(u"cashbookRemove"_s)) out << b;
  return out;
}
