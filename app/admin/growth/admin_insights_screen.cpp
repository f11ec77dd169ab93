/*
 * Builds one scrolling column of slots and fills them from separate detached coroutines, so a
 * failed call shows its error in its own slot. A full reload asks for everything that depends on
 * the page, while a timer asks again for the funnel and the chat pulse as long as the page is
 * shown. Each answer carries the number it was started with and is dropped if a newer request has
 * replaced it. The advertising slot is handed the period, and the geography slot follows its own
 * stream from construction on.
 */
#include "app/admin/growth/admin_insights_screen.h"

#include <QToolButton>
#include <QVBoxLayout>

#include "app/admin/admin_service.h"
#include "app/admin/growth/admin_ads_panel.h"
#include "app/admin/growth/admin_analytics_service.h"
#include "app/admin/growth/admin_web_analytics_panel.h"
#include "app/admin/growth/admin_growth_records.h"
#include "app/admin/growth/admin_insights_blocks.h"
#include "app/admin/growth/admin_insights_panels.h"
#include "app/shell/navigation/destinations.h"
#include "kit/clock.h"
#include "kit/completer.h"
#include "kit/ui/controls.h"
#include "kit/ui/icons.h"
#include "kit/ui/theme.h"

using namespace Qt::StringLiterals;
using admin_insights::PanelSlot;

namespace admin_insights_screen {

// The order must match the selector's segments, because the selected index is used directly as an
// index into this array.
constexpr int periods[] = {7, 30, 90};

// A period that is not offered falls back to index 1, the 30 day segment.
int indexOf(int period) {
  for (int i = 0; i < 3; ++i)
    if (periods[i] == period) return i;
  return 1;
}

}  // namespace admin_insights_screen

AdminInsightsScreen::AdminInsightsScreen(QWidget *parent)
    : AdminConsolePage(u"Growth insights"_s, AdminTool::insights, parent),
      admin(std::make_unique<AdminService>()),
      web(std::make_unique<AdminAnalyticsService>()) {
  setObjectName(u"adminInsightsScreen"_s);
  auto *refresh = new QToolButton(this);
  refresh->setObjectName(u"insightsRefresh"_s);
  refresh->setToolTip(u"Refresh"_s);
  refresh->setAccessibleName(u"Refresh"_s);
  refresh->setAutoRaise(true);
  kit::Icons::showThemed(refresh, kit::ThemedIcon(u"refresh"_s, &kit::ColorScheme::onSurface, 22));
  connect(refresh, &QToolButton::clicked, this, [this] { reload(); });
  addBarAction(refresh);

  QVBoxLayout *column = states()->useColumn(1040, {16, 16, 16, 16}, 16, u"insightsScroll"_s);
  QWidget *host = states()->column();
  selector = new kit::SegmentedButton({u"7 days"_s, u"30 days"_s, u"90 days"_s}, host);
  selector->setObjectName(u"insightsPeriod"_s);
  selector->setSelected(admin_insights_screen::indexOf(days));
  connect(selector, &kit::SegmentedButton::selectionChanged, this, [this] {
    const int chosen = selector->selected();
    // A negative index means no segment is selected; it must not reach the array.
    if (chosen < 0) return;
    const int next = admin_insights_screen::periods[chosen];
    // Choosing the current period again starts nothing. This also stops a loop when reload()
    // itself moves the selector: reload(7) sets days to 7 first, so the handler then finds 7 equal
    // to 7.
    if (next != days) reload(next);
  });
  column->addWidget(selector);
  ads = new admin_insights::AdsCampaignSlot(days, host);
  column->addWidget(ads);
  funnel = new PanelSlot(host);
  funnel->setObjectName(u"signupFunnelSlot"_s);
  column->addWidget(funnel);
  analytics = new PanelSlot(host);
  analytics->setObjectName(u"analyticsSlot"_s);
  column->addWidget(analytics);
  kesu = new PanelSlot(host);
  kesu->setObjectName(u"kesuOperationsSlot"_s);
  column->addWidget(kesu);
  geography = new admin_insights::SignupGeographySlot(admin.get(), host);
  column->addWidget(geography);
  chat = new PanelSlot(host);
  chat->setObjectName(u"liveChatSlot"_s);
  column->addWidget(chat);
  column->addStretch(1);
  live = new kit::Timer(this);
  connect(live, &kit::Timer::timeout, this, [this] { follow(); });
  states()->showContent();
  // Comes last because it touches the selector and the slots created above.
  reload();
}

// True between a show and the next hide, since those two events start and stop the timer.
bool AdminInsightsScreen::isFollowing() const { return live->isActive(); }

void AdminInsightsScreen::showEvent(QShowEvent *event) {
  AdminConsolePage::showEvent(event);
  live->start(livePoll, true);
  // Back on screen after a while away: bring the live panels up to date at once.
  if (shownBefore) follow();
  shownBefore = true;
}

void AdminInsightsScreen::hideEvent(QHideEvent *event) {
  // A hidden page stops polling, but requests already sent still finish and update their slots.
  live->stop();
  AdminConsolePage::hideEvent(event);
}

void AdminInsightsScreen::follow() {
  // A round still under way is not asked again; its answer is as fresh as this one would be.
  if (!funnelAsking) kit::detach(loadFunnel(++funnelRound, days), u"AdminInsightsScreen.followFunnel"_s);
  if (!chatAsking) kit::detach(loadChat(++chatRound), u"AdminInsightsScreen.followChat"_s);
}

// Defined here, where both service types are complete; the header only declares them, and a
// unique_ptr needs the full type to delete its object.
AdminInsightsScreen::~AdminInsightsScreen() = default;

void AdminInsightsScreen::reload(std::optional<int> newPeriod) {
  if (newPeriod) days = *newPeriod;
  if (selector->selected() != admin_insights_screen::indexOf(days)) selector->setSelected(admin_insights_screen::indexOf(days));
  ads->setPeriod(days);
  // One number covers the analytics and operations loads of this reload. Polls leave it alone, so
  // they cannot make those answers look outdated.
  const quint64 g = ++generation;
  // The funnel keeps showing its figures until the new period's arrive; the loading state shows only
  // before the first.
  if (!funnelShown) funnel->showLoading(u"Loading the sign-up funnel..."_s);
  analytics->showLoading(u"Loading Google Analytics..."_s);
  kesu->showLoading(u"Loading Kesu operations..."_s);
  chat->showLoading(u"Loading live chat operations..."_s);
  kit::detach(loadFunnel(++funnelRound, days), u"AdminInsightsScreen.loadFunnel"_s);
  kit::detach(loadAnalytics(g, days), u"AdminInsightsScreen.loadAnalytics"_s);
  kit::detach(loadKesu(g), u"AdminInsightsScreen.loadKesu"_s);
  kit::detach(loadChat(++chatRound), u"AdminInsightsScreen.loadChat"_s);
}

// The outcome, figures or exception, is first kept in locals, so that the checks after the wait
// apply to both before a member is touched.
kit::Task<void> AdminInsightsScreen::loadFunnel(quint64 g, int period) {
  kit::Alive alive(this);
  std::exception_ptr failure;
  std::optional<AdminSignupFunnel> figures;
  funnelAsking = true;
  try {
    auto loading = admin->loadSignupFunnel(period);
    figures = co_await loading;
  } catch (...) {
    failure = std::current_exception();
  }
  // Must come before the round check, which already reads a member of the page.
  if (!alive) co_return;
  // The asking flag stays set here on purpose, as it now belongs to the later round, which clears
  // it on arrival.
  if (g != funnelRound) co_return;  // a later round replaced this one
  funnelAsking = false;
  if (failure) {
    funnelShown = false;
    shownFunnel.reset();
    // Only the two slots above offer a retry; this panel comes back with the next reload.
    funnel->showError(failure, u"Could not load the sign-up funnel"_s, {});
    co_return;
  }
  // A poll that finds the same figures leaves the panel as it is (an open section stays open).
  if (funnelShown && shownFunnel == figures && shownPeriod == period && funnel->state() == u"panel"_s) co_return;
  // Remembered so that the next round can tell whether anything changed. The period counts too:
  // equal figures for 7 and 30 days still need a new subtitle.
  funnelShown = true;
  shownFunnel = figures;
  shownPeriod = period;
  funnel->showPanel(admin_insights::signupFunnelPanel(*figures, period));
}

// Uses the shared generation: if 7 days is chosen while the 30 day answer is on its way, that
// answer no longer matches and is dropped.
kit::Task<void> AdminInsightsScreen::loadAnalytics(quint64 g, int period) {
  kit::Alive alive(this);
  std::exception_ptr failure;
  std::optional<AdminAnalyticsOverview> overview;
  try {
    auto loading = web->loadOverview(period);
    overview = co_await loading;
  } catch (...) {
    failure = std::current_exception();
  }
  if (!alive || g != generation) co_return;
  if (failure) {
    // The retry reloads the whole page for the current period, not just this slot.
    analytics->showError(failure, u"Could not load Google Analytics"_s, [this] { reload(); });
    co_return;
  }
  if (overview->setupRequired) analytics->showPanel(admin_insights::analyticsSetupCard());
  else analytics->showPanel(admin_insights::googleAnalyticsPanel(*overview));
}

kit::Task<void> AdminInsightsScreen::loadKesu(quint64 g) {
  kit::Alive alive(this);
  std::exception_ptr failure;
  std::optional<AdminKesuOperationsOverview> overview;
  try {
    auto loading = web->loadKesuOperations();
    overview = co_await loading;
  } catch (...) {
    failure = std::current_exception();
  }
  if (!alive || g != generation) co_return;
  if (failure) {
    kesu->showError(failure, u"Could not load Kesu operations"_s, [this] { reload(); });
    co_return;
  }
  // After a withdrawal the row's callback ends in reload(), which fetches the balances again.
  kesu->showPanel(admin_insights::kesuOperationsPanel(*overview, admin.get(), [this] { reload(); }));
}

// Follows the same pattern as the funnel, with its own round and flag, so one slow answer does not
// hold up the other panel's polls.
kit::Task<void> AdminInsightsScreen::loadChat(quint64 g) {
  kit::Alive alive(this);
  std::exception_ptr failure;
  std::optional<AdminChatPulse> pulse;
  chatAsking = true;
  try {
    auto loading = admin->loadChatPulse();
    pulse = co_await loading;
  } catch (...) {
    failure = std::current_exception();
  }
  if (!alive) co_return;
  if (g != chatRound) co_return;
  chatAsking = false;
  if (failure) {
    chat->showError(failure, u"Could not load chat operations"_s, {});
    co_return;
  }
  // The state must be tested as well as the figures: a reload puts the loading text up first, and
  // equal figures alone would leave it there.
  if (shownPulse == pulse && chat->state() == u"panel"_s) co_return;
  shownPulse = pulse;
  chat->showPanel(admin_insights::chatPulsePanel(*pulse));
}

namespace admin_insights_screen {
// Initialising this constant registers the page's factory at start-up; the value itself is not
// read here.
[[maybe_unused]] const bool destinationAdded =
    Destinations::add(destination::adminInsights, [] { return new AdminInsightsScreen(); });
}  // namespace admin_insights_screen
