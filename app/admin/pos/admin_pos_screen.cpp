/*
 * Runs the POS desk: a header with actions, a tab bar and five tabs that work through one
 * AdminPosDesk context. load() fetches the overview and stores it in `current`; the first success
 * builds the tabs, and later ones refresh those that draw from it. The tabs reach the data and ask
 * for a reload through callbacks in the context, so they hold no copy of the screen. The overview
 * tab empties and refills its column on each refresh. The screen also registers itself as a
 * navigation destination when the program starts.
 */
#include "app/admin/pos/admin_pos_screen.h"

#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/admin/admin_dates.h"
#include "app/admin/console/admin_console_views.h"
#include "app/admin/console/admin_pill_colours.h"
#include <QScrollArea>
#include "app/admin/pos/admin_pos_access_screen.h"
#include "app/admin/pos/admin_pos_applications_tab.h"
#include "app/admin/pos/admin_pos_checks_tab.h"
#include "app/admin/pos/admin_pos_events_tab.h"
#include "app/admin/pos/admin_pos_report_screen.h"
#include "app/admin/pos/admin_pos_terminals_tab.h"
#include "app/admin/pos/admin_pos_views.h"
#include "app/shell/navigation/destinations.h"
#include "kit/completer.h"
#include "kit/ui/icons.h"
#include "kit/ui/navigator.h"

using namespace Qt::StringLiterals;

namespace pos_screen {

// One figure on the overview tab. `key` names the count in the server's reply, and `ink` says
// whether a count above zero is coloured as a warning.
struct PosTile {
  const char *label;
  const char *key;
  enum Ink { plain, amberWhenAny, redWhenAny } ink;
};

// Listed in reading order, three to a row. The loop in refresh() runs over exactly nine entries,
// so its bound has to change together with this table.
const PosTile posTiles[] = {{"Terminals", "terminals", PosTile::plain},         {"Approved", "approved", PosTile::plain},
                      {"Pending", "pending", PosTile::amberWhenAny},      {"Applications", "applicationsOpen", PosTile::amberWhenAny},
                      {"In stock", "stock", PosTile::plain},              {"Events, 7 d", "eventsWeek", PosTile::plain},
                      {"Quiet", "quiet", PosTile::amberWhenAny},          {"Unassigned, 7 d", "unassignedWeek", PosTile::redWhenAny},
                      {"Refused, 7 d", "refusedWeek", PosTile::redWhenAny}};

const QString posHowItWorks =
    u"A verified business asks for a terminal from its Workspace (Applications); you approve, hold devices in stock, and issue one with its plan, deposit and monthly fee. A shop can also register a device it already holds from the Counter; you approve it here. Flutterwave sends every card payment to Talvik; a payment from a terminal nobody approved is held, never credited, until you attach it to the right business. Every hour the desk checks for quiet terminals, refused credits, reversals and runs of declines, and tells admins once. Every action here is written to the audit log."_s;

}  // namespace pos_screen

using namespace pos_screen;

// ---- the overview tab ----

AdminPosOverviewTab::AdminPosOverviewTab(AdminPosDesk deskContext, QWidget *parent) : QWidget(parent), desk(std::move(deskContext)) {
  setObjectName(u"AdminPosOverviewTab"_s);
  auto *outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto *scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto *page = new QWidget(scroll);
  auto *centre = new QVBoxLayout(page);
  centre->setContentsMargins(16, 16, 16, 16);
  auto *inner = new QWidget(page);
  inner->setMaximumWidth(920);
  column = new QVBoxLayout(inner);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);
  centre->addWidget(inner, 0, Qt::AlignHCenter);
  centre->addStretch(1);
  inner->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  scroll->setWidget(page);
  outer->addWidget(scroll);
  // Fills the tab at once from the desk's overview, which is why the screen stores the answer
  // before it builds the tabs.
  refresh();
}

// Rebuilds the tab from nothing, so widgets found earlier through tileNumber() or rows() are gone
// after a refresh and must be looked up again.
void AdminPosOverviewTab::refresh() {
  QWidget *page = column->parentWidget();
  while (QLayoutItem *item = column->takeAt(0)) {
    // Deleting a layout does not delete the widgets it arranged, since they belong to the page.
    // The tiles in the grid are therefore deleted one by one before the grid itself. This goes one
    // level deep, which is enough while the column holds no layout with further layouts directly
    // inside.
    if (QLayout *l = item->layout()) {
      while (QLayoutItem *child = l->takeAt(0)) {
        delete child->widget();
        delete child;
      }
    }
    delete item->widget();
    delete item;
  }
  const PosOverview &o = desk.overview();
  auto *grid = new QGridLayout;
  grid->setSpacing(10);
  const QColor primary = admin_console::themeColor("primary");
  for (int i = 0; i < 9; ++i) {
    const PosTile &t = posTiles[i];
    // A key missing from the reply shows as 0.
    const qint64 n = o.count(QString::fromLatin1(t.key));
    auto *box = new QFrame(page);
    box->setObjectName(u"posTile"_s);
    box->setStyleSheet(u"QFrame#posTile{border:1px solid %1;border-radius:10px;}"_s.arg(primary.name()));
    auto *v = new QVBoxLayout(box);
    v->setContentsMargins(12, 10, 12, 10);
    v->setSpacing(2);
    auto *number = new QLabel(QString::number(n), box);
    // Named after the visible label, not the key, so changing a label also changes what
    // tileNumber() has to be asked for.
    number->setObjectName(u"posTileNumber_"_s + QString::fromLatin1(t.label));
    QFont f = number->font();
    f.setPointSizeF(f.pointSizeF() * 1.8);
    f.setWeight(QFont::Bold);
    number->setFont(f);
    QColor ink;
    // Three pending terminals show an amber 3, while none shows a 0 in the normal text colour.
    if (n > 0 && t.ink == PosTile::amberWhenAny) ink = admin_pos::amber;
    if (n > 0 && t.ink == PosTile::redWhenAny) ink = admin_pos::red;
    // Holds the colour as chosen, before adminReadableInk() adapts it for display; it is empty for
    // an uncoloured figure.
    number->setProperty("inkColour", ink.isValid() ? ink.name() : QString());
    if (ink.isValid()) number->setStyleSheet(u"color:%1;"_s.arg(adminReadableInk(ink).name()));
    v->addWidget(number);
    // One line that the tile is never narrower than: a grid row does not grow for a wrapped label, so a
    // wrapped one was cut.
    QLabel *label = admin_console::mutedText(QString::fromLatin1(t.label), 8, box);
    label->setObjectName(u"posTileLabel"_s);
    label->setWordWrap(false);
    v->addWidget(label);
    // Row and column come from the index: entry 5 lands in row 1, column 2, counting from 0.
    grid->addWidget(box, i / 3, i % 3);
  }
  column->addLayout(grid);

  column->addWidget(admin_console::headingText(u"Needs a look"_s, page));
  int flagged = 0;
  for (const PosTerminalView &t : o.terminals) {
    // The server decides what needs a look: a terminal is listed when it carries at least one
    // flag, whatever its status.
    if (t.health.flags.isEmpty()) continue;
    column->addWidget(new AdminPosTerminalRow(t, desk, page));
    ++flagged;
  }
  if (flagged == 0) {
    auto *fine = admin_console::mutedText(u"Every terminal is approved, awake and crediting."_s, 9, page);
    fine->setObjectName(u"posAllWell"_s);
    column->addWidget(fine);
  }
  column->addSpacing(6);
  column->addWidget(admin_console::headingText(u"How the desk works"_s, page));
  auto *how = admin_console::mutedText(posHowItWorks, 9, page);
  how->setWordWrap(true);
  column->addWidget(how);
  // Without a readable time the line is left out, and asOfText() then gives an empty text.
  if (o.computedAt) {
    auto *asOf = admin_console::mutedText(u"As of "_s + o.computedAt->toString(admin_dates::dayMonthClockSeconds), 8, page);
    asOf->setObjectName(u"posAsOf"_s);
    column->addWidget(asOf);
  }
}

// Takes the label as shown on the tile, for example "In stock", and gives null for one that does
// not exist.
QLabel *AdminPosOverviewTab::tileNumber(const QString &label) const { return findChild<QLabel *>(u"posTileNumber_"_s + label); }

QList<AdminPosTerminalRow *> AdminPosOverviewTab::rows() const { return findChildren<AdminPosTerminalRow *>(); }

QString AdminPosOverviewTab::asOfText() const {
  const QLabel *l = findChild<QLabel *>(u"posAsOf"_s);
  return l ? l->text() : QString();
}

// ---- the desk ----

AdminPosScreen::AdminPosScreen(QWidget *parent) : AdminPosScreen(nullptr, parent) {}

// Sets up the header and the tab bar, but not the tabs, which wait for the first overview. A given
// service is shared; with none the screen makes its own.
AdminPosScreen::AdminPosScreen(std::shared_ptr<AdminService> service, QWidget *parent)
    : AdminConsolePage(u"POS desk"_s, std::nullopt, parent), admin(service ? std::move(service) : std::make_shared<AdminService>()) {
  setObjectName(u"AdminPosScreen"_s);
  refresh = new QToolButton(header());
  refresh->setObjectName(u"posRefresh"_s);
  refresh->setToolTip(u"Refresh"_s);
  refresh->setAutoRaise(true);
  kit::Icons::showThemed(refresh, kit::ThemedIcon(u"refresh"_s, &kit::ColorScheme::onSurface));
  connect(refresh, &QToolButton::clicked, this, [this] { reload(); });
  addBarAction(refresh);
  report = new QToolButton(header());
  report->setObjectName(u"posReport"_s);
  report->setToolTip(u"Monthly report"_s);
  report->setAutoRaise(true);
  kit::Icons::showThemed(report, kit::ThemedIcon(u"summarize"_s, &kit::ColorScheme::onSurface));
  // The page factory captures its own shared pointer to the service, so the opened page keeps the
  // service alive whatever happens to this screen.
  connect(report, &QToolButton::clicked, this, [this] { open([service = admin] { return new AdminPosReportScreen(service); }, u"adminPosReport"_s); });
  addBarAction(report);
  access = new QToolButton(header());
  access->setObjectName(u"posAccess"_s);
  access->setToolTip(u"Who can use the POS desk"_s);
  access->setAutoRaise(true);
  // Hidden until the watch below reports a full administrator, so that the button does not flash
  // up for others.
  access->setVisible(false);
  kit::Icons::showThemed(access, kit::ThemedIcon(u"manage_accounts"_s, &kit::ColorScheme::onSurface));
  connect(access, &QToolButton::clicked, this, [this] { open([service = admin] { return new AdminPosAccessScreen(service); }, u"adminPosAccess"_s); });
  addBarAction(access);
  toolMenu = new AdminToolMenu(AdminTool::pos, header());
  toolMenu->setVisible(false);
  addBarAction(toolMenu);

  tabBar = new QTabBar(this);
  tabBar->setObjectName(u"posTabs"_s);
  tabBar->setExpanding(true);
  tabBar->setDrawBase(false);
  const QColor tabInk = admin_console::themeColor("onSurfaceVariant");
  tabBar->addTab(kit::Icons::icon(u"dashboard"_s, tabInk, 18), u"Overview"_s);
  tabBar->addTab(kit::Icons::icon(u"point_of_sale"_s, tabInk, 18), u"Terminals"_s);
  tabBar->addTab(kit::Icons::icon(u"inbox"_s, tabInk, 18), u"Applications"_s);
  tabBar->addTab(kit::Icons::icon(u"stream"_s, tabInk, 18), u"Notifications"_s);
  tabBar->addTab(kit::Icons::icon(u"rule"_s, tabInk, 18), u"Checks"_s);
  addStrip(tabBar);
  connect(tabBar, &QTabBar::currentChanged, this, [this](int i) {
    // The tabs do not exist until the first load has succeeded. A tab chosen earlier is kept by
    // the bar alone, and build() picks it up.
    if (pages) pages->setCurrentIndex(i);
  });

  states()->setLoadingText(u"Reading the terminals..."_s);
  // The watch callbacks can run after the screen has gone, so they hold a guarded pointer and test
  // it first.
  QPointer<AdminPosScreen> self(this);
  adminSub = AdminService::watchIsAdmin().listen(
      this,
      [self](const bool &isAdmin) {
        if (!self) return;
        self->fullAdmin = isAdmin;
        self->access->setVisible(isAdmin);
        self->toolMenu->setVisible(isAdmin);
      },
      [self](const std::exception_ptr &) {
        if (!self) return;
        // When the watch fails, the administrator's buttons are hidden, as for a person without
        // the role.
        self->access->setVisible(false);
        self->toolMenu->setVisible(false);
      });
  reload();
}

// Asks isHidden(), which reports the button's own setting; isVisible() would also be false while
// the window itself is not shown.
bool AdminPosScreen::toolMenuShown() const { return !toolMenu->isHidden(); }

bool AdminPosScreen::accessShown() const { return !access->isHidden(); }

// Does nothing when the screen is not inside a navigator.
void AdminPosScreen::open(std::function<QWidget *()> page, const QString &name) {
  if (kit::Navigator *nav = kit::Navigator::of(this))
    kit::detach(nav->push(std::make_unique<kit::PageRoute>(std::move(page), name)), "AdminPosScreen._open");
}

// Goes through the tab bar, whose change signal then moves the pages, so the two stay in step.
void AdminPosScreen::showTab(int index) { tabBar->setCurrentIndex(index); }

void AdminPosScreen::reload() { kit::detach(load(), u"AdminPosScreen.load"_s); }

// Safe to start again while an earlier load is running: the newest request wins.
kit::Task<void> AdminPosScreen::load() {
  kit::Alive alive(this);
  // Two quick refreshes get, say, 4 and 5; when the answer to 4 arrives the counter stands at 5
  // and that answer is dropped.
  const int mine = ++generation;
  std::exception_ptr failure;
  PosOverview answer;
  try {
    auto loading = admin->posOverview();
    answer = co_await loading;
  } catch (...) {
    failure = std::current_exception();
  }
  // Tested before any member is touched, because the screen may have been destroyed during the
  // wait.
  if (!alive || mine != generation) co_return;
  if (failure) {
    // `current` is left as it was, so the last good overview is still there behind the error.
    states()->showError(failure, u"Could not load the POS desk"_s, {}, u"posDeskError"_s);
    co_return;
  }
  // Has to come before build() and the refreshes, since the tabs read this member through the
  // desk's callback.
  current = std::move(answer);
  // The tabs are built once and then kept, so a reload does not throw away the tab widgets.
  if (!pages) build();
  overview->refresh();
  terminals->refresh();
  applications->refresh();
  states()->showContent();
}

// Runs once, from the first successful load, and makes the one context that the five tabs are
// given.
void AdminPosScreen::build() {
  QPointer<AdminPosScreen> self(this);
  // The context lends the tabs a plain pointer to the service, which the screen keeps alive
  // through `admin`. Its callbacks check for a destroyed screen.
  const AdminPosDesk desk{admin.get(), [self]() -> const PosOverview & {
                            // The callback returns a reference, so the empty overview it falls
                            // back on must outlive the call, hence static.
                            static const PosOverview none;
                            return self ? self->current : none;
                          },
                          [self] {
                            if (self) self->reload();
                          },
                          fullAdmin};
  pages = new QStackedWidget;
  overview = new AdminPosOverviewTab(desk, pages);
  terminals = new AdminPosTerminalsTab(desk, pages);
  applications = new AdminPosApplicationsTab(desk, pages);
  events = new AdminPosEventsTab(desk, pages);
  checks = new AdminPosChecksTab(desk, pages);
  // The pages must be added in the same order as the tabs in the constructor, because the tab's
  // index is used directly as the page's index.
  pages->addWidget(overview);
  pages->addWidget(terminals);
  pages->addWidget(applications);
  pages->addWidget(events);
  pages->addWidget(checks);
  // Catches up with a tab that was chosen while the first load was still running.
  pages->setCurrentIndex(tabBar->currentIndex());
  states()->setContent(pages);
}

namespace {
// The initialiser does the work: it registers the screen's factory before anything asks for the
// destination by name. Nothing reads the constant itself, hence the attribute.
[[maybe_unused]] const bool adminPosScreenDestination = Destinations::add(destination::adminPos, [] { return new AdminPosScreen(); });
}  // namespace
