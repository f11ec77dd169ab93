/*
 * Asks for one messaging report over a window of days and lays it out as cards: the remaining
 * credit, counts by provider, channel and day, then the latest refusals. A chosen window and the
 * retry button both go through reload(), which refreshes the header button and starts load(). That
 * awaits the report and passes it to show(), or puts up an error state. A generation counter
 * shared by overlapping loads lets the newest one win. The static text helpers hold the wording
 * rules and touch no widgets.
 */
#include "app/admin/console/admin_messaging_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "app/admin/admin_service.h"
#include "app/admin/console/admin_console_views.h"
#include "app/admin/console/admin_monitor_records.h"
#include "app/admin/console/admin_pill_colours.h"
#include "app/common/app_loading_states.h"
#include "app/common/errors/error_handler.h"
#include "app/shell/navigation/destinations.h"
#include "kit/completer.h"
#include "kit/ui/icons.h"
#include "kit/ui/theme.h"

using namespace Qt::StringLiterals;

namespace admin_messaging_views {

// The limit is exclusive: 1,999.99 counts as low, 2,000.00 does not. It is compared with the bare
// number, whatever currency the report names.
constexpr double lowCredit = 2000.0;

// Scales the label's own font by the factor, and a negative weight leaves the font's weight alone.
// A font reports -1 for the unit it was not sized in, hence the two branches. Pixel sizes are
// whole and must stay above zero: 13 px at 0.85 gives 11.05, so 11.
QLabel *text(const QString &words, QWidget *parent, double factor = 1.0, int weight = -1) {
  auto *l = new QLabel(words, parent);
  QFont f = l->font();
  // The theme's fonts are sized in points or in pixels.
  if (f.pointSizeF() > 0) f.setPointSizeF(f.pointSizeF() * factor);
  else if (f.pixelSize() > 0) f.setPixelSize(std::max(1, int(std::lround(f.pixelSize() * factor))));
  if (weight >= 0) f.setWeight(QFont::Weight(weight));
  l->setFont(f);
  l->setWordWrap(true);
  return l;
}

// The palette is changed on a copy and set back, because a widget's palette can only be read in
// place.
void colour(QLabel *l, const QColor &c) {
  QPalette p = l->palette();
  p.setColor(QPalette::WindowText, c);
  l->setPalette(p);
}

QLabel *muted(const QString &words, QWidget *parent, double factor = 0.85) {
  auto *l = text(words, parent, factor);
  colour(l, kit::theme().colors.onSurfaceVariant);
  return l;
}

QLabel *icon(const QString &name, const QColor &c, int size, QWidget *parent) {
  auto *l = new QLabel(parent);
  kit::Icons::show(l, name, c, size);
  return l;
}

// The object name keeps the border on the panel itself. QLabel is a QFrame too, so a rule for
// plain QFrame would draw a box round the labels inside.
admin_console::AdminPanel *card(const QString &title, const QString &subtitle, QWidget *parent) {
  auto *panel = new admin_console::AdminPanel(title, subtitle, parent);
  panel->setObjectName(u"messagingCard"_s);
  const kit::ColorScheme &c = kit::theme().colors;
  panel->setStyleSheet(u"QFrame#messagingCard{border:1px solid %1;border-radius:14px;background:%2;}"_s.arg(
      c.outlineVariant.name(), c.surface.name()));
  return panel;
}

QWidget *iconLine(const QString &iconName, const QColor &c, const QString &words, QWidget *parent) {
  auto *row = new QWidget(parent);
  auto *h = new QHBoxLayout(row);
  h->setContentsMargins(0, 0, 0, 0);
  h->setSpacing(8);
  h->addWidget(icon(iconName, c, 18, row), 0, Qt::AlignTop);
  auto *l = text(words, row, 0.9);
  colour(l, c);
  h->addWidget(l, 1);
  return row;
}

// One row per stat, in the order the report gives them; an empty list leaves the card in place
// with a single muted line.
QWidget *statsCard(const QString &title, const QString &subtitle, const QList<AdminMessagingStat> &stats, QWidget *parent) {
  auto *panel = card(title, subtitle, parent);
  if (stats.isEmpty()) {
    panel->body()->addWidget(muted(u"Nothing in this window."_s, panel));
    return panel;
  }
  for (const AdminMessagingStat &s : stats) {
    auto *row = new QWidget(panel);
    row->setObjectName(u"messagingStat"_s);
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 2, 0, 2);
    h->setSpacing(8);
    // The Ignored policy takes the text's width out of the layout, so the shares 4:3:3:2 alone set
    // the columns and they line up from row to row. Wrapping goes off again because text() turns
    // it on.
    const auto cell = [&](QLabel *l, int share) {
      l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
      l->setWordWrap(false);
      h->addWidget(l, share);
    };
    cell(text(s.key, row, 0.95), 4);
    cell(muted(u"%1 sent"_s.arg(s.sent), row, 0.95), 3);
    auto *failed = text(AdminMessagingScreen::failedText(s), row, 0.95, s.failed > 0 ? QFont::Bold : -1);
    colour(failed, adminReadableInk(s.failed > 0 ? admin_console::red : admin_console::green));
    cell(failed, 3);
    // Without a latency the cell is added blank, since leaving it out would widen the other three
    // columns of that row.
    cell(muted(s.averageLatencyMs ? u"%1ms"_s.arg(*s.averageLatencyMs) : QString(), row, 0.8), 2);
    panel->body()->addWidget(row);
  }
  return panel;
}

}  // namespace admin_messaging_views

using namespace admin_messaging_views;

QString AdminMessagingScreen::balanceText(const AdminMessagingReport &r) {
  if (!r.termiiBalance) return u"Unavailable"_s;
  return r.termiiCurrency + u' ' + QLocale(QLocale::English, QLocale::UnitedStates).toString(*r.termiiBalance, 'f', 2);
}

// A missing balance is not low, so "Unavailable" keeps the primary colour and brings no warning.
bool AdminMessagingScreen::lowBalance(const AdminMessagingReport &r) { return r.termiiBalance && *r.termiiBalance < lowCredit; }

// The rate is a fraction, rounded to a whole percent: 0.126 shows as 13%. The last % in the
// pattern has no digit after it, so arg() leaves it as it is.
QString AdminMessagingScreen::failedText(const AdminMessagingStat &s) {
  if (s.failed <= 0) return u"no failures"_s;
  return u"%1 failed (%2%)"_s.arg(s.failed).arg(std::lround(s.failureRate * 100.0));
}

QString AdminMessagingScreen::byDaySubtitle(const AdminMessagingReport &r) {
  return u"%1 records read"_s.arg(r.recordsRead) + (r.truncated ? u" · capped, narrow the window"_s : QString());
}

// Returns exactly three lines, which show() reads by index: the route, the reason, then the masked
// recipient with the time. Empty purpose and sender parts are left out together with their
// separators.
QStringList AdminMessagingScreen::failureLines(const AdminMessagingFailure &f) {
  QString first = f.provider + u" · "_s + f.channel;
  if (!f.purpose.isEmpty()) first += u" · "_s + f.purpose;
  if (!f.senderId.isEmpty()) first += u" · from "_s + f.senderId;
  // The provider's own words come first; without them the status code stands in, as "HTTP 500", or
  // "HTTP ?" when there is no code either.
  const QString second = !f.error.isEmpty() ? f.error : u"HTTP "_s + (f.httpStatus ? QString::number(*f.httpStatus) : u"?"_s);
  QString third = f.recipientMasked;
  if (f.createdAt) {
    // Sixteen characters of an ISO time reach as far as the minutes, so a time ending in
    // T09:30:12Z is shown as a space and 09:30. No time zone conversion takes place.
    QString at = f.createdAt->left(16);
    if (const qsizetype t = at.indexOf(u'T'); t >= 0) at[t] = u' ';
    third += u" · "_s + at;
  }
  return {first, second, third};
}

AdminMessagingScreen::AdminMessagingScreen(QWidget *parent)
    : AdminMessagingScreen([](int windowDays) { return AdminService::fetchMessagingReport(windowDays); }, parent) {}

// The button, its menu and the entries' data must be in place before the reload() at the end,
// which reads all three.
AdminMessagingScreen::AdminMessagingScreen(Fetch f, QWidget *parent)
    : AdminConsolePage(u"Messaging"_s, std::nullopt, parent), fetch(std::move(f)) {
  setObjectName(u"AdminMessagingScreen"_s);
  windowMenu = new QToolButton(header());
  windowMenu->setObjectName(u"messagingWindow"_s);
  windowMenu->setToolTip(u"Window"_s);
  windowMenu->setAutoRaise(true);
  windowMenu->setPopupMode(QToolButton::InstantPopup);
  windowMenu->setStyleSheet(u"QToolButton::menu-indicator{image:none;width:0px;}"_s);
  windowMenu->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  windowMenu->setLayoutDirection(Qt::RightToLeft);  // the arrow after the words
  kit::Icons::showThemed(windowMenu, kit::ThemedIcon(u"arrow_drop_down"_s, &kit::ColorScheme::onSurface));
  auto *menu = new QMenu(windowMenu);
  // The entries get their own direction, so the button's reversed one cannot turn them round.
  menu->setLayoutDirection(Qt::LeftToRight);
  for (const int choice : {7, 30, 90}) {
    QAction *entry = menu->addAction(u"Last %1 days"_s.arg(choice));
    entry->setCheckable(true);
    entry->setData(choice);
    connect(entry, &QAction::triggered, this, [this, choice] { chooseWindow(choice); });
  }
  windowMenu->setMenu(menu);
  addBarAction(windowMenu);
  states()->setLoadingText(QString());
  reload();
}

// Picking the window already in use asks again as well. A value outside the menu, such as 14,
// would be fetched and named on the button with no entry ticked.
void AdminMessagingScreen::chooseWindow(int windowDays) {
  days = windowDays;
  reload();
}

void AdminMessagingScreen::reload() {
  windowMenu->setText(u"%1 days"_s.arg(days));
  // A click toggles a checkable entry by itself, so the ticks are set anew from days; otherwise
  // choosing the current window again would untick it.
  for (QAction *entry : windowMenu->menu()->actions()) entry->setChecked(entry->data().toInt() == days);
  kit::detach(load(), u"AdminMessagingScreen._reload"_s);
}

kit::Task<void> AdminMessagingScreen::load() {
  kit::Alive alive(this);
  // Numbers this load. If 7 days and then 90 are chosen right after opening, the loads are 1, 2
  // and 3, and replies 1 and 2 are dropped whenever they arrive.
  const int mine = ++generation;
  states()->showLoading();
  std::exception_ptr failure;
  AdminMessagingReport report;
  try {
    auto asking = fetch(days);
    report = co_await asking;
  } catch (...) {
    // Kept for later, so that the check below covers failures as well as reports: a late error
    // must not replace a newer report.
    failure = std::current_exception();
  }
  // The alive test has to come first, because reading generation touches the screen, which may
  // have been closed during the wait.
  if (!alive || mine != generation) co_return;
  if (failure) {
    // The retry goes through reload(), so it asks for the window chosen at that moment.
    states()->setEmpty({kit::ThemedIcon(u"error_outline"_s, &kit::ColorScheme::error), u"Could not load the report"_s,
                        ErrorHandler::errorText(failure), u"Try again"_s, [this] { reload(); }},
                       u"messagingError"_s);
    states()->showEmpty();
    co_return;
  }
  show(report);
}

// Builds the whole column afresh from one report. The cards are children of the page widget, which
// is where cardTitles() looks for them.
void AdminMessagingScreen::show(const AdminMessagingReport &r) {
  QVBoxLayout *col = states()->useColumn(920, {16, 16, 16, 16}, 16, u"messagingScroll"_s);
  QWidget *page = states()->column();

  auto *credit = card(u"Termii credit"_s, u"SMS and WhatsApp are billed per message"_s, page);
  credit->setProperty("card", u"credit"_s);
  // An error from the credit lookup replaces the balance alone; the message figures below are
  // still shown.
  if (r.termiiBalanceError) {
    credit->body()->addWidget(iconLine(u"error_outline"_s, adminReadableInk(admin_console::red), *r.termiiBalanceError, credit));
  } else {
    const bool low = lowBalance(r);
    auto *balance = text(balanceText(r), credit, 1.8, QFont::Bold);
    balance->setObjectName(u"messagingBalance"_s);
    colour(balance, low ? adminReadableInk(admin_console::amber) : kit::theme().colors.primary);
    credit->body()->addWidget(balance);
    if (low) {
      auto *warning = text(u"Low. When this runs out, codes stop going out and it looks exactly like an outage."_s, credit, 0.85);
      warning->setObjectName(u"messagingLowCredit"_s);
      colour(warning, adminReadableInk(admin_console::amber));
      credit->body()->addWidget(warning);
    }
  }
  col->addWidget(credit);

  // With nothing recorded, one explaining card stands in for the three counts and the failures, so
  // that zeros are not taken for a quiet period.
  if (r.recordsRead == 0) {
    auto *nothing = card(u"No messages recorded yet"_s, {}, page);
    nothing->body()->addWidget(muted(
        u"Talvik only began recording sends when this reporting shipped, so there is nothing here for the %1 days before that. It is "
        "not a claim that no messages were sent - it is that nobody was writing them down. Every OTP email, SMS and WhatsApp from now "
        "on lands here within seconds of being sent."_s.arg(r.windowDays),
        nothing));
    col->addWidget(nothing);
  } else {
    col->addWidget(statsCard(u"By provider"_s, u"Accepted by the provider, not confirmed delivered to a handset"_s, r.byProvider, page));
    col->addWidget(statsCard(u"By channel"_s, u"Email, SMS and WhatsApp separately"_s, r.byChannel, page));
    col->addWidget(statsCard(u"By day"_s, byDaySubtitle(r), r.daily, page));
    auto *failures = card(u"Recent failures"_s, r.failures.isEmpty() ? QString() : u"Most recent first"_s, page);
    if (r.failures.isEmpty())
      failures->body()->addWidget(iconLine(u"check_circle"_s, adminReadableInk(admin_console::green), u"Nothing was refused in this window."_s, failures));
    // Nothing is sorted here: "Most recent first" relies on the order of the report.
    for (const AdminMessagingFailure &f : r.failures) {
      const QStringList lines = failureLines(f);
      auto *entry = new QWidget(failures);
      entry->setObjectName(u"messagingFailure"_s);
      auto *v = new QVBoxLayout(entry);
      v->setContentsMargins(0, 4, 0, 4);
      v->setSpacing(2);
      v->addWidget(text(lines[0], entry, 0.85, QFont::DemiBold));
      auto *why = text(lines[1], entry, 0.85);
      colour(why, adminReadableInk(admin_console::red));
      v->addWidget(why);
      v->addWidget(muted(lines[2], entry, 0.75));
      failures->body()->addWidget(entry);
    }
    col->addWidget(failures);
  }
  col->addStretch(1);
  states()->showContent();
}

// Gives the titles in the order the cards were created, or an empty list while there is no column.
QStringList AdminMessagingScreen::cardTitles() const {
  QStringList titles;
  if (QWidget *c = states()->column())
    for (auto *panel : c->findChildren<admin_console::AdminPanel *>()) titles << panel->title();
  return titles;
}

// Reads whichever state is showing, so loading and error words are included. Empty labels, such as
// a blank latency cell, are skipped.
QStringList AdminMessagingScreen::texts() const {
  QStringList out;
  if (QWidget *content = states()->currentWidget())
    for (QLabel *l : content->findChildren<QLabel *>())
      if (!l->text().isEmpty()) out << l->text();
  return out;
}

namespace {
// The constant exists for its initialiser, which registers the screen during static
// initialisation. No code reads the value.
[[maybe_unused]] const bool adminMessagingScreenDestination =
    Destinations::add(destination::adminMessaging, [] { return new AdminMessagingScreen; });
}  // namespace
