/*
 * Builds the dashboard page and keeps its figures in step with the server. The constructor lays
 * out the fixed parts, lets buildPanels() fill the column, then starts load(), which stores the
 * reply in metrics and has showFigures() draw it, directly or by way of buildPanels().
 * showFigures() swaps three slots between counting panels and real ones and hands the same figures
 * to the sign-ups panel. retry(), reached from the refresh button and the error notice, runs the
 * cycle again, and the generation count lets only the newest load's reply change the page.
 */
#include "app/admin/console/admin_dashboard_screen.h"

#include "app/admin/console/funding_provider_panel.h"

#include "app/admin/console/admin_recent_activity_panel.h"
#include "app/admin/console/release_announcement_panel.h"

#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/admin/admin_service.h"
#include "app/admin/console/admin_console_views.h"
#include "app/admin/console/admin_dashboard_panels.h"
#include "app/common/app_loading_states.h"
#include "app/shell/navigation/destinations.h"
#include "kit/completer.h"
#include "kit/ui/icons.h"

using namespace Qt::StringLiterals;
using namespace admin_console;

namespace {

// Opens a console page on top of the dashboard, so that back returns to it.
std::function<void()> opener(QWidget *from, const QString &where, std::any arguments = {}) {
  // The destination and its arguments are copied, but the widget is held as a bare pointer: keep
  // the returned function only in widgets that live inside that page, as the signal rows do.
  return [from, where, arguments] {
    // A tool that is not part of this build yet opens nothing.
    if (Destinations::has(where)) Destinations::open(from, u"AdminDashboardScreen.open"_s, where, arguments);
  };
}

// Carries the same title and object name as the counting panel shown in its slot before the
// figures arrive, so one name finds the panel in both states.
QWidget *overviewPanel(const AdminDashboardMetrics &m, QWidget *parent) {
  auto *panel = new AdminPanel(u"Platform overview"_s, u"Read-only metrics for the current Talvik environment."_s, parent);
  panel->setObjectName(u"platformOverview"_s);
  const QColor primary = themeColor("primary");
  QList<QWidget *> tiles{new MetricTile(u"Talvik profiles"_s, m.profiles, u"people"_s, primary),
                         new MetricTile(u"Business"_s, m.businessProfiles, u"storefront"_s, primary),
                         new MetricTile(u"Chats"_s, m.chats, u"forum"_s, primary),
                         new MetricTile(u"Groups"_s, m.groups, u"groups"_s, primary),
                         new MetricTile(u"Messages"_s, m.messages, u"chat_bubble"_s, primary),
                         new MetricTile(u"Active calls"_s, m.activeCalls, u"call"_s, primary),
                         new MetricTile(u"Video views"_s, m.videoViews, u"play_circle"_s, primary)};
  panel->body()->addWidget(new TileGrid(tiles, 680, panel));
  return panel;
}

// Puts a divider before each row but the first, so three rows get two dividers and none hangs at
// either end.
void addRows(AdminPanel *panel, const QList<SignalRow *> &rows) {
  for (int i = 0; i < rows.size(); ++i) {
    if (i) panel->body()->addWidget(divider(panel));
    panel->body()->addWidget(rows[i]);
  }
}

QWidget *healthPanel(const AdminDashboardMetrics &m, QWidget *page) {
  auto *panel = new AdminPanel(u"Health signals"_s, u"High-priority operational signals from current metrics."_s, page);
  panel->setObjectName(u"healthSignals"_s);
  const QColor error = themeColor("error");
  // The three rows share one function, so a click on any of them opens the audit page with the
  // filter "all".
  const auto audit = opener(page, destination::adminAudit, destination::AdminFilterPage{u"all"_s});
  // One missing side is enough: 500 profiles with 0 chats still reads "Check now".
  const bool empty = m.profiles < 1 || m.chats < 1;
  // A single admin account counts as at risk; "Protected" starts at two.
  const bool atRisk = m.adminAccounts < 2;
  // No audit records is treated as a new installation, not a fault, hence blue here and not the
  // error colour of the rows above.
  const bool fresh = m.auditRecords < 1;
  addRows(panel, {new SignalRow(u"storage"_s, u"Core data presence"_s, u"%1 profiles, %2 chats"_s.arg(m.profiles).arg(m.chats),
                                empty ? u"Check now"_s : u"Present"_s, empty ? error : admin_console::green, audit, panel),
                  new SignalRow(u"admin_panel_settings"_s, u"Admin access resilience"_s, u"%1 admin accounts"_s.arg(m.adminAccounts),
                                atRisk ? u"At risk"_s : u"Protected"_s, atRisk ? error : admin_console::green, audit, panel),
                  new SignalRow(u"manage_search"_s, u"Admin audit coverage"_s, u"%1 recorded actions"_s.arg(m.auditRecords),
                                fresh ? u"New"_s : u"Tracked"_s, fresh ? admin_console::blue : admin_console::green, audit, panel)});
  return panel;
}

QWidget *queuePanel(const AdminDashboardMetrics &m, QWidget *page) {
  auto *panel = new AdminPanel(u"Operational queue"_s, u"Initial control-panel signals before action workflows land."_s, page);
  panel->setObjectName(u"operationalQueue"_s);
  using destination::AdminFilterPage;
  // True only when all three support counts are zero; it decides the row's status and colour as
  // well as where the row leads.
  const bool noSupport = m.profileCorrections < 1 && m.securityResets < 1 && m.openDeletionRequests < 1;
  // Deletion requests take precedence over the other two counts. With 3 corrections and 1 deletion
  // request the row opens account deletion; with 3 corrections alone it opens the audit page
  // filtered to users; with nothing waiting it opens the user list.
  const auto support = noSupport                     ? opener(page, destination::adminUsers)
                       : m.openDeletionRequests < 1 ? opener(page, destination::adminAudit, AdminFilterPage{u"users"_s})
                                                    : opener(page, destination::adminAccountDeletion);
  // In the rows that show a count, the status word and its colour both turn on whether that count
  // is below 1, so the two tests in a row must be changed together. The payments and messaging
  // rows have no figure in the metrics and show fixed text.
  addRows(panel,
          {new SignalRow(u"account_balance_wallet"_s, u"Withdrawals held for review"_s, u"%1 waiting"_s.arg(m.heldWithdrawals),
                         m.heldWithdrawals < 1 ? u"Clear"_s : u"User money held"_s, m.heldWithdrawals < 1 ? admin_console::green : admin_console::red,
                         opener(page, destination::adminWallet), panel),
           new SignalRow(u"account_balance"_s, u"Payments"_s, u"Deposits, balances, subaccount sweeps"_s, u"Reconcile"_s, admin_console::blue,
                         opener(page, u"adminPayments"_s), panel),
           new SignalRow(u"mark_email_read"_s, u"Messaging"_s, u"Email, SMS, WhatsApp"_s, u"Delivery"_s, admin_console::blue,
                         opener(page, destination::adminMessaging), panel),
           new SignalRow(u"report"_s, u"Report moderation"_s, u"%1 open"_s.arg(m.openReports),
                         m.openReports < 1 ? u"Clear"_s : u"Needs review"_s, m.openReports < 1 ? admin_console::green : admin_console::amber,
                         opener(page, destination::adminReports, destination::AdminReportsPage{u"open"_s, u"all"_s}), panel),
           new SignalRow(u"notifications_active"_s, u"Notification delivery"_s, u"%1 pending"_s.arg(m.unsentNotifications),
                         m.unsentNotifications < 1 ? u"Clear"_s : u"Pending"_s, m.unsentNotifications < 1 ? admin_console::green : admin_console::blue,
                         opener(page, destination::adminObservability, AdminFilterPage{u"notifications"_s}), panel),
           new SignalRow(u"manage_accounts"_s, u"Support actions"_s,
                         u"%1 profile, %2 security, %3 deletion"_s.arg(m.profileCorrections).arg(m.securityResets).arg(m.openDeletionRequests),
                         noSupport ? u"Ready"_s : u"Audited"_s, noSupport ? admin_console::blue : admin_console::amber, support, panel),
           new SignalRow(u"storefront"_s, u"Business profile review"_s, u"%1 in review"_s.arg(m.pendingKyc),
                         m.pendingKyc < 1 ? u"Ready"_s : u"Needs review"_s, m.pendingKyc < 1 ? admin_console::blue : admin_console::amber,
                         opener(page, destination::adminBusinesses), panel),
           new SignalRow(u"groups"_s, u"Group oversight"_s, u"%1 groups"_s.arg(m.groups), m.groups < 1 ? u"Ready"_s : u"Review"_s,
                         m.groups < 1 ? admin_console::green : admin_console::blue, opener(page, destination::adminGroups, AdminFilterPage{u"pending"_s}), panel),
           new SignalRow(u"monitor_heart"_s, u"Messages, payments, and calls"_s,
                         u"%1 messages, %2 active calls"_s.arg(m.messages).arg(m.activeCalls),
                         m.activeCalls < 1 ? u"Review"_s : u"Live"_s, m.activeCalls < 1 ? admin_console::blue : admin_console::amber,
                         opener(page, destination::adminObservability, AdminFilterPage{u"messages"_s}), panel),
           new SignalRow(u"manage_search"_s, u"Audit trail"_s, u"%1 records"_s.arg(m.auditRecords),
                         m.auditRecords < 1 ? u"Ready"_s : u"Review"_s, m.auditRecords < 1 ? admin_console::blue : admin_console::amber,
                         opener(page, destination::adminAudit, AdminFilterPage{u"all"_s}), panel)});
  return panel;
}

// The figures' panels before the first figures arrive: nothing is shown as 0 that was not counted.
QWidget *countingPanel(const QString &title, const QString &objectName, QWidget *parent) {
  auto *panel = new AdminPanel(title, {}, parent);
  panel->setObjectName(objectName);
  panel->body()->addWidget(new AppLoadingState(u"Counting..."_s, panel));
  return panel;
}

// Empties the slot before adding, so it holds exactly one widget however often the figures change.
// Calling it on a slot that is still empty is fine: takeAt() returns null and the loop does not
// run.
void replaceIn(QVBoxLayout *slot, QWidget *content) {
  while (QLayoutItem *item = slot->takeAt(0)) {
    // Deleting a layout item does not delete its widget, so the widget needs its own call;
    // deleteLater() waits for the event loop, in case one of its handlers is still running.
    if (QWidget *w = item->widget()) w->deleteLater();
    delete item;
  }
  slot->addWidget(content);
}

}  // namespace

AdminDashboardScreen::AdminDashboardScreen(QWidget *parent) : AdminDashboardScreen(std::make_shared<AdminService>(), parent) {}

// The service must not be null: buildPanels() dereferences it and load() calls it without a check.
AdminDashboardScreen::AdminDashboardScreen(std::shared_ptr<AdminService> service, QWidget *parent)
    : AdminConsolePage(u"Admin Portal"_s, AdminTool::dashboard, parent), admin(std::move(service)) {
  setObjectName(u"AdminDashboardScreen"_s);
  auto *refresh = new QToolButton(header());
  refresh->setObjectName(u"dashboardRefresh"_s);
  refresh->setToolTip(u"Refresh"_s);
  refresh->setAutoRaise(true);
  kit::Icons::showThemed(refresh, kit::ThemedIcon(u"refresh"_s, &kit::ColorScheme::onSurface));
  connect(refresh, &QToolButton::clicked, this, [this] { retry(); });
  addBarAction(refresh);

  // The figures' panels show their own counting state, so the page opens on its content.
  column = states()->useColumn(920, {16, 8, 16, 24}, 12);
  bar = new QProgressBar(states()->column());
  bar->setObjectName(u"dashboardLoading"_s);
  // An equal minimum and maximum make Qt show a busy bar with no percentage, as the load reports
  // no progress.
  bar->setRange(0, 0);
  bar->setFixedHeight(3);
  bar->setTextVisible(false);
  // Index 0 places the bar above the rest of the scrolling page. It is not part of the column, so
  // buildPanels() does not remove it.
  states()->scrollingPage()->insertWidget(0, bar);

  buildPanels();
  // Started last, because load() uses the bar and, once the reply is in, the slots that
  // buildPanels() has made.
  kit::detach(load(), u"AdminDashboardScreen.load"_s);
}

AdminDashboardScreen::~AdminDashboardScreen() = default;

// Clears the column and makes every panel and slot anew, so it serves the first build and each
// rebuild alike. Slot pointers taken before a call are no longer valid after it, the public ones
// included; read them again from the members.
void AdminDashboardScreen::buildPanels() {
  while (QLayoutItem *item = column->takeAt(0)) {
    if (QWidget *w = item->widget()) w->deleteLater();
    // A slot is a layout inside the column, and deleting it would leave its widgets behind on the
    // page, so they are taken out first. The loop goes one level deep: a slot should hold widgets
    // directly, not further layouts.
    if (QLayout *l = item->layout()) {
      while (QLayoutItem *inner = l->takeAt(0)) {
        if (QWidget *w = inner->widget()) w->deleteLater();
        delete inner;
      }
    }
    // For a slot this deletes the layout itself, since a layout is its own item. The slot members
    // dangle from here until they are assigned again below.
    delete item;
  }
  // Kept in a member because showFigures() passes it the figures; the panels that are not kept get
  // nothing from metrics.
  signups = new AdminSignupsPanel(admin, this);
  column->addWidget(signups);
  column->addWidget(new AdminPlatformPanel(admin, this));
  // Left empty here and filled by showFigures() at the end; the slot holds the panel's place in
  // the column meanwhile. The health and queue slots work the same way.
  overviewSlot = new QVBoxLayout;
  column->addLayout(overviewSlot);
  column->addWidget(new AdminActivationPanel(admin, this));
  healthSlot = new QVBoxLayout;
  column->addLayout(healthSlot);
  column->addWidget(new AdminAiConsumptionPanel(admin, this));
  providerPanelSlot = new QVBoxLayout;
  providerPanelSlot->addWidget(new FundingProviderPanel(*admin, false, this));
  providerPanelSlot->addWidget(new FundingProviderPanel(*admin, true, this));
  column->addLayout(providerPanelSlot);
  releasePanelSlot = new QVBoxLayout;
  releasePanelSlot->addWidget(new ReleaseAnnouncementPanel(*admin, this));
  column->addLayout(releasePanelSlot);
  queueSlot = new QVBoxLayout;
  column->addLayout(queueSlot);
  recentActivitySlot = new QVBoxLayout;
  recentActivitySlot->setObjectName(u"recentActivitySlot"_s);
  recentActivitySlot->addWidget(new AdminRecentActivityPanel(this));
  column->addLayout(recentActivitySlot);
  // Comes after all slots exist. On a rebuild it draws the figures already held, so the new panels
  // do not fall back to counting.
  showFigures();
}

// Draws whatever metrics holds at the moment, so it can be called again at any time once
// buildPanels() has run. The sign-ups panel is given the optional itself, and so learns of missing
// figures too.
void AdminDashboardScreen::showFigures() {
  signups->setFigures(metrics);
  if (metrics) {
    replaceIn(overviewSlot, overviewPanel(*metrics, this));
    replaceIn(healthSlot, healthPanel(*metrics, this));
    replaceIn(queueSlot, queuePanel(*metrics, this));
  } else {
    replaceIn(overviewSlot, countingPanel(u"Platform overview"_s, u"platformOverview"_s, this));
    replaceIn(healthSlot, countingPanel(u"Health signals"_s, u"healthSignals"_s, this));
    replaceIn(queueSlot, countingPanel(u"Operational queue"_s, u"operationalQueue"_s, this));
  }
}

void AdminDashboardScreen::retry() {
  // Built anew, as on a pull to refresh; the figures shown stay until the new ones arrive.
  if (shownState() == "list"_L1) buildPanels();
  kit::detach(load(), u"AdminDashboardScreen._retry"_s);
}

kit::Task<void> AdminDashboardScreen::load() {
  kit::Alive alive(this);
  // Numbers this load. If refresh is pressed while load 1 is waiting, load 2 raises generation to
  // 2, and the reply to load 1 is dropped because 1 no longer matches.
  const int mine = ++generation;
  loading = true;
  bar->setVisible(true);
  // The coroutine's own share of the service keeps it alive while the request is pending, even if
  // the page is destroyed meanwhile.
  const std::shared_ptr<AdminService> service = admin;
  // The outcome is held in locals until it is known that the page still exists and this load is
  // the newest; a dropped load thus leaves metrics alone.
  std::exception_ptr failure;
  std::optional<AdminDashboardMetrics> loaded;
  try {
    auto counting = service->loadDashboardMetrics();
    loaded = co_await counting;
  } catch (...) {
    failure = std::current_exception();
  }
  // alive has to be tested first, since generation is a member and must not be read once the page
  // is gone. An outdated load also leaves the flag and the bar as they are, because the newer load
  // is still using them.
  if (!alive || mine != generation) co_return;
  loading = false;
  bar->setVisible(false);
  if (failure) {
    // metrics is not cleared, so figures() still returns the last good figures while the error
    // shows.
    states()->showError(failure, u"Could not load admin dashboard"_s, [this] { retry(); }, u"dashboardError"_s);
    co_return;
  }
  metrics = loaded;
  // Reached after an error notice. retry() does not rebuild in that state, so the rebuild happens
  // here, and buildPanels() draws the new figures itself.
  if (shownState() != "list"_L1) {
    states()->showContent();
    buildPanels();  // the panels start their loads now that the page shows again
  } else {
    // The panels are in place already, so only the figures are redrawn; a full rebuild would start
    // every panel's own load a second time.
    showFigures();
  }
}

namespace {
// Exists for its initializer, which registers the page during static initialization; nothing reads
// the value.
[[maybe_unused]] const bool adminDashboardScreenDestination =
    Destinations::add(destination::adminDashboard, [] { return new AdminDashboardScreen(); });
}  // namespace
