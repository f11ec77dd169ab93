/*
 * Shows one month of the terminal fleet and exports it as CSV. The month buttons end in go(),
 * which moves the month and starts read(); its reply becomes either an error page or the page
 * built by showReport(), and both are put into the same Body. A rising generation number ties a
 * reply to the request that is still wanted. The export runs beside this with its own busy flag.
 * The text getters read back what the widgets on the page carry, as object names and properties.
 */
#include "app/admin/pos/admin_pos_report_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/admin/admin_dates.h"
#include "app/admin/admin_service.h"
#include "app/admin/console/admin_console_views.h"
#include "app/admin/pos/admin_pos_money_views.h"
#include "app/common/app_loading_states.h"
#include "app/common/errors/error_handler.h"
#include "app/common/files/generated_files.h"
#include "kit/completer.h"
#include "kit/ui/icons.h"
#include "kit/ui/progress_ring.h"
#include "kit/ui/theme.h"

using namespace Qt::StringLiterals;
using namespace pos_money_views;

namespace pos_report_view {

// The shown month is held as its first day, so comparing two such dates compares months, and
// adding a month never meets a day that the next month lacks. On the 17th of May this gives the
// 1st of May.
QDate firstOfThisMonth() {
  const QDate today = QDate::currentDate();
  return QDate(today.year(), today.month(), 1);
}

// Label and value are also stored as properties, which tileValue() searches by the fixed object
// name.
QWidget *tile(const QString &label, const QString &value, QWidget *parent) {
  auto *box = new QFrame(parent);
  box->setObjectName(u"posReportTile"_s);
  box->setProperty("label", label);
  box->setProperty("value", value);
  box->setStyleSheet(u"#posReportTile { border: 1px solid %1; border-radius: 12px; }"_s.arg(kit::theme().colors.outlineVariant.name()));
  auto *v = new QVBoxLayout(box);
  v->setContentsMargins(12, 10, 12, 10);
  v->setSpacing(2);
  auto *big = new QLabel(value, box);
  QFont f = big->font();
  f.setPixelSize(20);
  f.setBold(true);
  big->setFont(f);
  big->setMinimumWidth(0);
  // The figure's own width is ignored in the layout, so a long amount cannot make its tile wider
  // than its neighbours in the row.
  big->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  v->addWidget(big);
  v->addWidget(muted(label, box, 12));
  return box;
}

// Gives at least three lines, which lets showReport() take the first as the title and join the
// rest. The fourth appears when either count is above zero and then names both: 2 declined and
// none held read "2 declined · 0 held".
QStringList terminalLines(const PosReportRow &r) {
  QStringList lines{r.businessName.isEmpty() ? r.serial : r.businessName,
                    r.terminalId.isEmpty() ? r.serial : r.serial + u" · TID "_s + r.terminalId,
                    u"%1 sale(s) · fee %2 · Orvane %3"_s.arg(r.approvedCount).arg(naira(r.mscKobo), naira(r.orvaneKobo))};
  if (r.declinedCount > 0 || r.uncertainCount > 0) lines << u"%1 declined · %2 held"_s.arg(r.declinedCount).arg(r.uncertainCount);
  return lines;
}

}  // namespace pos_report_view

using namespace pos_report_view;

// `shown` is set in the initialiser list because the title label below is made from monthTitle(),
// which reads it.
AdminPosReportScreen::AdminPosReportScreen(std::shared_ptr<AdminService> given, QWidget *parent)
    : AdminConsolePage(u"Monthly POS report"_s, std::nullopt, parent),
      service(given ? std::move(given) : std::make_shared<AdminService>()),
      shown(firstOfThisMonth()) {
  setObjectName(u"AdminPosReportScreen"_s);
  exporter = new QToolButton(this);
  exporter->setObjectName(u"posReportExport"_s);
  exporter->setToolTip(u"Export CSV"_s);
  exporter->setAutoRaise(true);
  exporter->setIcon(kit::Icons::icon(u"download"_s, kit::theme().colors.onSurface, 22));
  connect(exporter, &QToolButton::clicked, this, [this] {
    // The flag turns away a second export while one is still running.
    if (!exporting) kit::detach(exportMonth(), u"AdminPosReportScreen.export"_s);
  });
  addBarAction(exporter);

  auto *bar = new QWidget(this);
  auto *h = new QHBoxLayout(bar);
  h->setContentsMargins(16, 4, 16, 4);
  previous = new QToolButton(bar);
  previous->setObjectName(u"posReportPrevious"_s);
  previous->setToolTip(u"Previous month"_s);
  previous->setAutoRaise(true);
  previous->setIcon(kit::Icons::icon(u"chevron_left"_s, kit::theme().colors.onSurface, 24));
  next = new QToolButton(bar);
  next->setObjectName(u"posReportNext"_s);
  next->setToolTip(u"Next month"_s);
  next->setAutoRaise(true);
  next->setIcon(kit::Icons::icon(u"chevron_right"_s, kit::theme().colors.onSurface, 24));
  title = bold(monthTitle(), bar, 16);
  title->setAlignment(Qt::AlignCenter);
  h->addWidget(previous);
  h->addWidget(title, 1);
  h->addWidget(next);
  connect(previous, &QToolButton::clicked, this, [this] { go(-1); });
  connect(next, &QToolButton::clicked, this, [this] { go(1); });
  addStrip(bar);

  body = new Body(this);
  // The page's own state area stays on content throughout, because loading, error and report are
  // pages of the Body inside it.
  states()->setContent(body);
  states()->showContent();
  auto *loading = new AppLoadingState(u"Adding up the month..."_s, body);
  // Gives bodyState() an answer before the first reply is in.
  loading->setProperty("state", u"loading"_s);
  body->show(loading);
  // The screen opens on the current month, and there is no later one to go to.
  next->setEnabled(false);
  kit::detach(read(++generation), u"AdminPosReportScreen.read"_s);
}

QString AdminPosReportScreen::monthTitle() const { return QLocale(QLocale::English).toString(shown, admin_dates::monthYear); }
QString AdminPosReportScreen::bodyState() const { return body->state(); }

void AdminPosReportScreen::go(int months) {
  const QDate target = shown.addMonths(months);
  // From the current month go(1) stops here, before the title, the month or the generation has
  // changed; a step of several months that would end in the future is refused whole, not cut
  // short.
  if (target > firstOfThisMonth()) return;
  shown = target;
  title->setText(monthTitle());
  next->setEnabled(shown < firstOfThisMonth());
  // Raising the generation makes an answer still on its way for the earlier month out of date.
  kit::detach(read(++generation), u"AdminPosReportScreen.read"_s);
}

// `asked` is the generation this request belongs to. A failure is kept and not shown inside the
// catch, so that the check after it covers failures as well as reports.
kit::Task<void> AdminPosReportScreen::read(int asked) {
  kit::Alive alive(this);
  std::exception_ptr failure;
  PosMonthlyReport report;
  try {
    auto asking = service->posReport(monthKey());
    report = co_await asking;
  } catch (...) {
    failure = std::current_exception();
  }
  // The screen may have been destroyed during the wait, so `alive` is tested before any member is
  // read. If request 3 answers after go() has started request 4, its result is dropped here and
  // cannot cover the newer month.
  if (!alive || asked != generation) co_return;
  answered = true;
  if (failure) {
    AppErrorState *error = AppErrorState::fromError(failure, {.title = u"Could not build the report"_s}, body);
    error->setProperty("state", u"error"_s);
    body->show(error);
    co_return;
  }
  showReport(report);
}

void AdminPosReportScreen::showReport(const PosMonthlyReport &rep) {
  // Has no parent yet; scrolling() at the end hands it to the scroll area, which takes ownership.
  auto *page = new QWidget;
  auto *outer = new QHBoxLayout(page);
  outer->setContentsMargins(16, 16, 16, 16);
  auto *holder = new QWidget(page);
  holder->setMaximumWidth(920);
  outer->addWidget(holder);
  auto *column = new QVBoxLayout(holder);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);
  const PosReportRow &t = rep.totals;
  // One inner list is one row of tiles. Each row gets its own layout with equal stretch, so the
  // last row splits the width in three while the others split it in two. The figures are the
  // server's totals, not sums of the rows below.
  const QList<QList<std::pair<QString, QString>>> tiles{
      {{u"Card sales"_s, QString::number(t.approvedCount)}, {u"Value"_s, naira(t.approvedKobo)}},
      {{u"Card fees (MSC)"_s, naira(t.mscKobo)}, {u"Orvane share"_s, naira(t.orvaneKobo)}},
      {{u"OlivePay share"_s, naira(t.oliveShareKobo)}, {u"Settled"_s, naira(t.settledKobo)}},
      {{u"Terminals"_s, QString::number(rep.terminalCount)}, {u"Deployed"_s, QString::number(rep.deployed)},
       {u"Took a card"_s, QString::number(rep.active)}}};
  for (const auto &row : tiles) {
    auto *h = new QHBoxLayout;
    h->setSpacing(10);
    for (const auto &[label, value] : row) h->addWidget(tile(label, value, holder), 1);
    column->addLayout(h);
  }
  if (t.uncertainCount > 0) {
    auto *held = new QLabel(u"%1 sale(s) are held for checking and not counted until resolved on the Checks tab."_s.arg(t.uncertainCount), holder);
    // noteText() finds the line by this name, and the line exists only when sales are held.
    held->setObjectName(u"posReportHeld"_s);
    held->setWordWrap(true);
    // Amber as text: the light theme takes its darker shade to stay readable.
    const QColor amberText = kit::theme().isDark() ? admin_console::amber : QColor(0xB4, 0x53, 0x09);
    held->setStyleSheet(u"color: %1; font-size: 12px;"_s.arg(amberText.name()));
    column->addWidget(held);
  }
  column->addSpacing(6);
  column->addWidget(heading(u"By terminal"_s, holder));
  // Counts the cards put on the page, which may differ from the server's `active` figure because a
  // terminal with nothing but declines gets a card as well.
  int active = 0;
  for (const PosReportRow &r : rep.rows) {
    // Terminals without activity, such as those in stock, are left out. One with 0 approved and 1
    // declined stays.
    if (r.approvedCount <= 0 && r.uncertainCount <= 0 && r.declinedCount <= 0) continue;
    ++active;
    auto *card = new Card(holder);
    card->setObjectName(u"posReportTerminal"_s);
    const QStringList lines = terminalLines(r);
    auto *h = new QHBoxLayout;
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(bold(lines[0], card));
    texts->addWidget(muted(lines.mid(1).join(u'\n'), card, 12));
    h->addLayout(texts, 1);
    QLabel *amount = bold(naira(r.approvedKobo), card);
    QFont f = amount->font();
    // bold() gives a demi-bold weight; the amount is raised to full bold.
    f.setBold(true);
    amount->setFont(f);
    // The shared label helper turns wrapping on, which could break an amount over two lines beside
    // a long name.
    amount->setWordWrap(false);
    h->addWidget(amount, 0, Qt::AlignVCenter);
    card->column()->addLayout(h);
    // The text that terminalTexts() returns, with the amount as its last line.
    card->setProperty("rowText", (lines + QStringList{naira(r.approvedKobo)}).join(u'\n'));
    column->addWidget(card);
  }
  if (active == 0) {
    auto *none = muted(u"No card sales this month."_s, holder);
    none->setObjectName(u"posReportNone"_s);
    column->addWidget(none);
  }
  column->addWidget(muted(u"Shares follow the OlivePay agreement: of each card fee, OlivePay 37.5% and Orvane 12.5%. The rest goes to the "
                          "bank, issuer and switch. The export lists every terminal, including those in stock, for the monthly report "
                          "to OlivePay."_s,
                          holder, 12));
  column->addStretch(1);
  // Replaces the loading page, the error or the earlier report in one step.
  body->show(scrolling(page, body));
}

// Takes the first tile that matches, so the labels in the tile table need to stay distinct.
QString AdminPosReportScreen::tileValue(const QString &label) const {
  for (const QWidget *w : body->findChildren<QWidget *>(u"posReportTile"_s))
    if (w->property("label").toString() == label) return w->property("value").toString();
  return {};
}

QStringList AdminPosReportScreen::terminalTexts() const {
  QStringList out;
  for (const QWidget *w : body->findChildren<QWidget *>(u"posReportTerminal"_s)) out << w->property("rowText").toString();
  return out;
}

QString AdminPosReportScreen::noteText() const {
  const auto *l = body->findChild<QLabel *>(u"posReportHeld"_s);
  return l ? l->text() : QString();
}

// Download and sharing fail into the same handler, and the lines at the end free the button after
// success and failure alike.
kit::Task<void> AdminPosReportScreen::exportMonth() {
  kit::Alive alive(this);
  exporting = true;
  exporter->setEnabled(false);
  kit::ButtonRing::of(exporter, 22, &kit::ColorScheme::onSurface)->setBusy(true);
  // Taken once before the wait, so the file is named after the month that was requested even if
  // go() moves the screen on during the download.
  const QString key = monthKey();
  std::exception_ptr failure;
  try {
    auto asking = service->posReportCsv(key);
    const QByteArray bytes = co_await asking;
    // Without this check a screen closed during the download would still bring up the shared file.
    if (!alive) co_return;
    shareGeneratedFileBytes(bytes, fileName(key));
  } catch (...) {
    failure = std::current_exception();
  }
  if (!alive) co_return;
  if (failure) ErrorHandler::show(this, failure, {.message = u"Could not export the report."_s});
  exporting = false;
  exporter->setEnabled(true);
  kit::ButtonRing::of(exporter)->setBusy(false);
}
