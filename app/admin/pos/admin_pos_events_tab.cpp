/*
 * Shows card-terminal notifications as a filterable list, exports them as CSV and opens a detail
 * sheet that can retry a refused credit or attach an unassigned payment. A filter tap or a
 * finished sheet action goes through load(), which numbers the request and starts read(); the
 * answer then replaces the page in body, unless a later request has begun. One table of states
 * feeds the filter chips, the labels and the pill colours. A clicked row hands a copy of its event
 * to the sheet, whose success callback reloads the list and then the desk's overview.
 */
#include "app/admin/pos/admin_pos_events_tab.h"

#include <QDate>
#include <QFontMetrics>

#include <algorithm>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTabBar>
#include <QVBoxLayout>

#include "app/admin/admin_dates.h"
#include "app/admin/admin_service.h"
#include "app/admin/console/admin_console_views.h"
#include "app/admin/pos/admin_pos_money_views.h"
#include "app/admin/pos/admin_pos_views.h"
#include "app/common/app_loading_states.h"
#include "app/common/errors/error_handler.h"
#include "app/common/files/generated_files.h"
#include "kit/completer.h"
#include "kit/ui/dialogs.h"
#include "kit/ui/icons.h"
#include "kit/ui/navigator.h"
#include "kit/ui/progress_ring.h"
#include "kit/ui/theme.h"

using namespace Qt::StringLiterals;
using namespace pos_money_views;

namespace pos_events_view {

// How one server state is presented. An empty chip means the state gets no filter tab, an empty
// label makes stateLabel() fall back to the key, and an invalid colour makes colourOf() use the
// theme's grey.
struct StateLook {
  QString key, chip, label;
  QColor colour;
};

// The order here is the order of the filter tabs. The first entry's empty key stands for no
// filter, while "received" and "attached" have labels but no chip, so they show up as pills and
// not as tabs.
const QList<StateLook> &looks() {
  static const QList<StateLook> all{
      {u""_s, u"All"_s, QString(), QColor()},
      {u"credited"_s, u"Credited"_s, u"Credited"_s, admin_console::green},
      {u"unassigned_terminal"_s, u"Unassigned"_s, u"Unassigned terminal"_s, admin_console::red},
      {u"credit_refused"_s, u"Refused"_s, u"Credit refused"_s, admin_console::red},
      {u"reversal_review"_s, u"Reversals"_s, u"Reversal, review"_s, admin_console::amber},
      {u"not_credited"_s, u"Declined"_s, u"Not credited"_s, QColor()},
      {u"received"_s, QString(), u"Received"_s, QColor()},
      {u"attached"_s, QString(), u"Attached by admin"_s, QColor()},
  };
  return all;
}

// The grey is looked up at call time instead of being stored in the static table, so it comes from
// the theme in force when the row is built. A state missing from the table gets it too.
QColor colourOf(const QString &state) {
  for (const StateLook &l : looks())
    if (l.key == state && l.colour.isValid()) return l.colour;
  return kit::theme().colors.onSurfaceVariant;
}

// Fixes month names to English whatever the system locale is, matching the English text around
// them.
QString english(const QDateTime &t, const QString &pattern) { return QLocale(QLocale::English).toString(t, pattern); }

// Returns exactly two strings, title and subtitle, and read() indexes them as 0 and 1. Missing
// subtitle parts are dropped, except the serial, which shows a dash when empty. With no time,
// serial "80", TID "T1" and no RRN or message, the subtitle is "serial 80 · TID T1".
QStringList rowLines(const PosEventView &e) {
  QStringList parts;
  if (e.receivedAt) parts << english(*e.receivedAt, admin_dates::dayMonthClockSeconds);
  parts << u"serial "_s + (e.serial.isEmpty() ? u"—"_s : e.serial);
  if (!e.terminalId.isEmpty()) parts << u"TID "_s + e.terminalId;
  if (!e.rrn.isEmpty()) parts << u"RRN "_s + e.rrn;
  if (!e.responseMessage.isEmpty()) parts << e.responseMessage;
  return {naira(e.amountKobo) + u" · "_s + e.type + u' ' + e.code, parts.join(u" · "_s)};
}

// Closes the dialog or sheet that holds box and hands value to whoever awaits it. The default
// value is not a string, which is how doAttach() tells a cancel from a confirmed entry. Without a
// navigator nothing happens.
void closeWith(QWidget *box, kit::Value value = {}) {
  if (kit::Navigator *nav = kit::Navigator::of(box)) nav->pop(std::move(value));
}

// Builds the dialog that doAttach() awaits. It calls no service itself: confirming returns the
// field's text as typed, and trimming and the blank check are left to doAttach().
QWidget *attachDialog(const PosEventView &e) {
  auto *box = new QWidget;
  box->setObjectName(u"posAttachDialog"_s);
  box->setFixedWidth(440);
  auto *v = new QVBoxLayout(box);
  v->setSpacing(12);
  v->addWidget(heading(u"Attach to a business and credit"_s, box, 18));
  // Both values go into one arg() call, so a percent sequence inside the first is not taken for a
  // placeholder. The TID stands in for the terminal when the serial is empty.
  v->addWidget(muted(u"%1 from terminal %2 will be credited to this business's wallet, less the card fee. Confirm the terminal is "
                     "theirs first."_s.arg(naira(e.amountKobo), e.serial.isEmpty() ? e.terminalId : e.serial),
                     box));
  v->addWidget(muted(u"Business ID (owner uid)"_s, box, 12));
  // Starts with the business the event already names, if it has one, so staff can confirm or
  // overwrite it.
  auto *field = new QLineEdit(e.businessId, box);
  field->setObjectName(u"posAttachBusiness"_s);
  v->addWidget(field);
  auto *row = new QHBoxLayout;
  row->addStretch(1);
  auto *cancel = new QPushButton(u"Cancel"_s, box);
  cancel->setFlat(true);
  auto *confirm = new QPushButton(u"Attach and credit"_s, box);
  confirm->setObjectName(u"posAttachConfirm"_s);
  confirm->setDefault(true);
  QObject::connect(cancel, &QPushButton::clicked, box, [box] { closeWith(box); });
  QObject::connect(confirm, &QPushButton::clicked, box, [box, field] { closeWith(box, kit::Value(field->text())); });
  row->addWidget(cancel);
  row->addWidget(confirm);
  v->addLayout(row);
  field->setFocus();
  return box;
}

}  // namespace pos_events_view

using namespace pos_events_view;

// The sheet uses this as well, so the pill and the "State" row read alike. A state the table
// lacks, or one with an empty label, comes back unchanged.
QString AdminPosEventsTab::stateLabel(const QString &state) {
  for (const StateLook &l : looks())
    if (l.key == state && !l.label.isEmpty()) return l.label;
  return state;
}

QString AdminPosEventsTab::fileName(const QDate &today) { return u"talvik-pos-events-"_s + today.toString(admin_dates::fileDay) + u".csv"_s; }

AdminPosEventsTab::AdminPosEventsTab(const AdminPosDesk &given, QWidget *parent) : QWidget(parent), desk(given) {
  setObjectName(u"AdminPosEventsTab"_s);
  auto *outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 8, 0, 0);
  outer->setSpacing(8);
  auto *strip = new QHBoxLayout;
  strip->setContentsMargins(16, 0, 16, 0);
  strip->setSpacing(8);
  filters = new QTabBar(this);
  filters->setObjectName(u"posEventsFilters"_s);
  filters->setExpanding(false);
  filters->setUsesScrollButtons(true);
  filters->setDrawBase(false);
  for (const StateLook &l : looks()) {
    if (l.chip.isEmpty()) continue;
    // The tab carries its state key, so clicks and choose() do not depend on tab positions
    // matching positions in the table.
    filters->setTabData(filters->addTab(l.chip), l.key);
  }
  // A tap on the chosen filter reads the list again, as a tap on another one does.
  connect(filters, &QTabBar::tabBarClicked, this, [this](int index) {
    // The index is -1 when the click lands on the bar but on no tab.
    if (index >= 0) choose(filters->tabData(index).toString());
  });
  strip->addWidget(filters, 1);
  exporter = new QPushButton(u"Export CSV"_s, this);
  exporter->setObjectName(u"posEventsExport"_s);
  exporter->setIcon(kit::Icons::icon(u"download"_s, kit::theme().colors.primary, 18));
  exporter->setFlat(true);
  connect(exporter, &QPushButton::clicked, this, [this] {
    if (!exporting) kit::detach(exportAll(), u"AdminPosEventsTab.export"_s);
  });
  strip->addWidget(exporter);
  outer->addLayout(strip);
  body = new Body(this);
  outer->addWidget(body, 1);
  // The loading view is put up once, before the first read. Later reads leave the current page
  // standing until their answer arrives.
  auto *loading = new AppLoadingState(u"Reading notifications..."_s, body);
  loading->setProperty("state", u"loading"_s);
  body->show(loading);
  load();
}

QString AdminPosEventsTab::state() const { return body->state(); }

// Selecting the tab from code does not emit tabBarClicked, so this cannot call itself again. A
// state without a chip, such as "received", still filters the read but leaves the selected tab as
// it was.
void AdminPosEventsTab::choose(const QString &state) {
  chosen = state;
  for (int i = 0; i < filters->count(); ++i)
    if (filters->tabData(i).toString() == state) filters->setCurrentIndex(i);
  load();
}

// Raising the number makes any read still under way stale. Two quick filter taps may start reads 4
// and 5; when 4 answers, generation is already 5 and its rows are dropped, whichever answer comes
// first.
void AdminPosEventsTab::load() { kit::detach(read(++generation), u"AdminPosEventsTab.load"_s); }

kit::Task<void> AdminPosEventsTab::read(int asked) {
  kit::Alive alive(this);
  std::exception_ptr failure;
  QList<PosEventView> events;
  try {
    auto asking = desk.service->posEvents(chosen);
    events = co_await asking;
  } catch (...) {
    failure = std::current_exception();
  }
  // Alive is tested first because generation belongs to the tab and may be gone after the wait. A
  // stale failure is dropped here too, so an old error cannot cover a newer list.
  if (!alive || asked != generation) co_return;
  answered = true;
  // Cleared before the outcome is examined, so after an error or an empty answer rowCount() is 0
  // and open() finds no event.
  rowWidgets.clear();
  shown.clear();
  if (failure) {
    AppErrorState *error = AppErrorState::fromError(failure, {.title = u"Could not load the notifications"_s}, body);
    error->setProperty("state", u"error"_s);
    body->show(error);
    co_return;
  }
  if (events.isEmpty()) {
    auto *none = muted(u"Nothing here."_s, body);
    none->setAlignment(Qt::AlignCenter);
    none->setProperty("state", u"empty"_s);
    body->show(none);
    co_return;
  }
  auto *page = new QWidget;
  auto *column = new QVBoxLayout(page);
  column->setContentsMargins(8, 0, 8, 16);
  column->setSpacing(0);
  for (int i = 0; i < events.size(); ++i) {
    const PosEventView &e = events[i];
    auto *row = new ClickRow(page);
    row->setObjectName(u"posEventRow"_s);
    row->setStyleSheet(u"#posEventRow { border: none; border-bottom: 1px solid %1; }"_s.arg(kit::theme().colors.outlineVariant.name()));
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(8, 8, 8, 8);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    const QStringList lines = rowLines(e);
    QLabel *title = bold(lines[0], row);
    QLabel *sub = muted(lines[1], row, 12);
    // Lets clicks on the labels fall through to the row; otherwise the text would swallow them.
    // The pill needs the same.
    for (QLabel *l : {title, sub}) l->setAttribute(Qt::WA_TransparentForMouseEvents);
    texts->addWidget(title);
    texts->addWidget(sub);
    h->addLayout(texts, 1);
    const QString label = stateLabel(e.state);
    auto *pill = new admin_console::StatusChip(label, colourOf(e.state), row);
    pill->setAttribute(Qt::WA_TransparentForMouseEvents);
    h->addWidget(pill, 0, Qt::AlignVCenter);
    // Keeps the displayed text on the row itself for rowText(), giving title, subtitle and pill
    // label on separate lines.
    row->setProperty("rowText", (lines + QStringList{label}).join(u'\n'));
    // Captures the position, not the event. That works because shown is filled from the same list
    // in the same order below, before control returns to the event loop and a click can arrive.
    connect(row, &ClickRow::clicked, this, [this, i] { open(i); });
    column->addWidget(row);
    rowWidgets << row;
  }
  shown = events;
  column->addStretch(1);
  body->show(scrolling(page, body));
}

QString AdminPosEventsTab::rowText(int row) const {
  return row >= 0 && row < rowWidgets.size() ? rowWidgets[row]->property("rowText").toString() : QString();
}

void AdminPosEventsTab::open(int row) {
  if (row >= 0 && row < shown.size()) kit::detach(openSheet(shown[row]), u"AdminPosEventsTab.open"_s);
}

// Takes the event by value because the list can be reloaded while the sheet is open, which clears
// shown. The callback holds the tab through a QPointer, so a destroyed tab is skipped while the
// desk's reload still runs.
kit::Task<void> AdminPosEventsTab::openSheet(PosEventView event) {
  kit::Alive alive(this);
  AdminService *service = desk.service;
  auto reload = desk.reload;
  QPointer<AdminPosEventsTab> self(this);
  auto showing = kit::showSheet(this, [event, service, self, reload] {
    return new AdminPosEventSheet(event, service, [self, reload] {
      if (self) self->load();
      if (reload) reload();
    });
  });
  co_await showing;
}

kit::Task<void> AdminPosEventsTab::exportAll() {
  kit::Alive alive(this);
  // Set before the first wait, so a second click finds it true and starts no second export.
  exporting = true;
  exporter->setEnabled(false);
  kit::ButtonRing::of(exporter)->setBusy(true);
  std::exception_ptr failure;
  try {
    auto asking = desk.service->posEventsCsv();
    const QByteArray bytes = co_await asking;
    if (!alive) co_return;
    // Inside the try, so an exception from handing over the file is reported the same way as a
    // failed request.
    shareGeneratedFileBytes(bytes, fileName(QDate::currentDate()));
  } catch (...) {
    failure = std::current_exception();
  }
  if (!alive) co_return;
  if (failure) ErrorHandler::show(this, failure, {.message = u"Could not export the events."_s});
  // Reached after success and failure alike, which is what makes the button usable again.
  exporting = false;
  exporter->setEnabled(true);
  kit::ButtonRing::of(exporter)->setBusy(false);
}

// ---- the sheet ----

AdminPosEventSheet::AdminPosEventSheet(const PosEventView &given, AdminService *s, std::function<void()> done, QWidget *parent)
    : QWidget(parent), event(given), service(s), changed(std::move(done)) {
  setObjectName(u"AdminPosEventSheet"_s);
  auto *v = new QVBoxLayout(this);
  v->setContentsMargins(20, 8, 20, 20);
  v->setSpacing(12);
  v->addWidget(heading(u"Notification"_s, this, 18));
  auto *grid = new QGridLayout;
  grid->setHorizontalSpacing(12);
  grid->setVerticalSpacing(6);
  grid->setColumnMinimumWidth(0, 110);
  grid->setColumnStretch(1, 1);
  // Blank values are skipped below. Card joins scheme and number and trims, so with both empty it
  // becomes blank and drops out; Type contains fixed text and so is always shown.
  const QList<std::pair<QString, QString>> fields{
      {u"Received"_s, event.receivedAt ? english(*event.receivedAt, admin_dates::dayMonthYearClockSeconds) : QString()},
      {u"Type"_s, event.type + u" · code "_s + event.code},
      {u"Message"_s, event.responseMessage},
      {u"Amount"_s, naira(event.amountKobo)},
      {u"Serial"_s, event.serial},
      {u"TID"_s, event.terminalId},
      {u"RRN"_s, event.rrn},
      {u"STAN"_s, event.stan},
      {u"Card"_s, (event.cardScheme + u' ' + event.pan).trimmed()},
      {u"State"_s, AdminPosEventsTab::stateLabel(event.state)},
      {u"Business"_s, event.businessId},
      {u"Funding"_s, event.fundingReference},
      {u"Counter sale"_s, event.counterSaleId},
  };
  int line = 0;
  for (const auto &[label, value] : fields) {
    if (value.trimmed().isEmpty()) continue;
    grid->addWidget(muted(label, this), line, 0, Qt::AlignTop);
    QLabel *shownValue = pos_money_views::bold(value, this, 13);
    shownValue->setTextInteractionFlags(Qt::TextSelectableByMouse);
    grid->addWidget(shownValue, line, 1);
    shownRows << label + u": "_s + value;
    // Advances for shown rows only, so skipped fields leave no gap in the grid.
    ++line;
  }
  v->addLayout(grid);
  auto *actions = new QHBoxLayout;
  // The two action buttons depend on different states, so at most one exists and the other pointer
  // stays null. An unassigned payment must also be approved before attaching is offered.
  if (event.state == "unassigned_terminal"_L1 && event.approved()) {
    attach = new QPushButton(u"Attach to a business and credit"_s, this);
    attach->setObjectName(u"posEventAttach"_s);
    attach->setIcon(kit::Icons::icon(u"link"_s, kit::theme().colors.onPrimary, 18));
    connect(attach, &QPushButton::clicked, this, [this] {
      if (!busy) kit::detach(doAttach(), u"AdminPosEventSheet.attach"_s);
    });
    actions->addWidget(attach);
  }
  if (event.state == "credit_refused"_L1) {
    retry = new QPushButton(u"Retry the credit"_s, this);
    retry->setObjectName(u"posEventRetry"_s);
    retry->setIcon(kit::Icons::icon(u"replay"_s, kit::theme().colors.onPrimary, 18));
    connect(retry, &QPushButton::clicked, this, [this] {
      if (!busy) kit::detach(doRetry(), u"AdminPosEventSheet.retry"_s);
    });
    actions->addWidget(retry);
  }
  actions->addStretch(1);
  v->addLayout(actions);
  if (event.state == "reversal_review"_L1)
    v->addWidget(muted(u"A reversal credits nothing on its own. Check the original payment and the business's wallet before acting; if "
                       "money must go back, do it from the wallet monitor."_s,
                       this, 12));
  v->addStretch(1);
}

// Sets the flag that the click handlers test and greys out whichever button was created.
void AdminPosEventSheet::setBusy(bool on) {
  busy = on;
  for (QPushButton *b : {attach, retry})
    if (b) b->setEnabled(!on);
}

// An empty result leaves the sheet open for another try. On success the list is refreshed through
// changed() first and closing comes last, so no member is used after the pop.
kit::Task<void> AdminPosEventSheet::doRetry() {
  auto acting = admin_pos::perform(this, [this](bool on) { setBusy(on); }, service->posEventRetry(event.key));
  const std::optional<kit::Map> done = co_await acting;
  if (!done) co_return;
  ErrorHandler::success(this, u"Settlement retried."_s);
  if (changed) changed();
  closeWith(this, true);
}

// Asks for the business first and calls the server only with a non-blank answer. Cancelling yields
// a non-string value and ends here, as does an entry of spaces; " abc " is sent as "abc".
kit::Task<void> AdminPosEventSheet::doAttach() {
  kit::Alive alive(this);
  auto asking = kit::showDialog(this, [e = event] { return attachDialog(e); });
  const kit::Value answer = co_await asking;
  if (!alive || !answer.isString()) co_return;
  const QString businessId = answer.toString().trimmed();
  if (businessId.isEmpty()) co_return;
  auto acting = admin_pos::perform(this, [this](bool on) { setBusy(on); }, service->posEventAttach(event.key, businessId));
  const std::optional<kit::Map> done = co_await acting;
  if (!done) co_return;
  ErrorHandler::success(this, u"Attached and credited."_s);
  if (changed) changed();
  closeWith(this, true);
}
