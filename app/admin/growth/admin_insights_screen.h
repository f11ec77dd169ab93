#pragma once
// The console's growth page: one column of panels about the sign-up funnel, advertising, web
// analytics, the assistant's business side, where new accounts come from and what happens in chats,
// over a period of 7, 30 or 90 days for the panels that have one.

#include <chrono>
#include <memory>
#include <optional>

#include "app/admin/console/admin_console_page.h"
#include "app/admin/growth/admin_growth_records.h"
#include "kit/task.h"

class AdminAnalyticsService;
class AdminService;
namespace kit {
class SegmentedButton;
class Timer;
}

namespace admin_insights {
class AdsCampaignSlot;
class PanelSlot;
}

class AdminInsightsScreen : public AdminConsolePage {
  Q_OBJECT
 public:
  explicit AdminInsightsScreen(QWidget *parent = nullptr);
  ~AdminInsightsScreen() override;

  // The funnel and the chat pulse follow their records while the page is shown, asked again this often.
  static constexpr std::chrono::milliseconds livePoll{10000};
  bool isFollowing() const;

  int period() const { return days; }
  // Loads the period's figures again; a period given becomes the new one.
  void reload(std::optional<int> newPeriod = std::nullopt);

  kit::SegmentedButton *periodSelector() const { return selector; }
  admin_insights::AdsCampaignSlot *adsSlot() const { return ads; }
  admin_insights::PanelSlot *funnelSlot() const { return funnel; }
  admin_insights::PanelSlot *analyticsSlot() const { return analytics; }
  admin_insights::PanelSlot *kesuSlot() const { return kesu; }
  admin_insights::PanelSlot *geographySlot() const { return geography; }
  admin_insights::PanelSlot *chatSlot() const { return chat; }

 protected:
  void showEvent(QShowEvent *event) override;
  void hideEvent(QHideEvent *event) override;

 private:
  void follow();
  kit::Task<void> loadFunnel(quint64 generation, int period);
  kit::Task<void> loadAnalytics(quint64 generation, int period);
  kit::Task<void> loadKesu(quint64 generation);
  kit::Task<void> loadChat(quint64 generation);

  int days = 30;
  quint64 generation = 0;
  // The live panels count their own rounds, so that a poll never drops another panel's load.
  quint64 funnelRound = 0, chatRound = 0;
  bool funnelAsking = false, chatAsking = false;
  bool shownBefore = false;
  kit::Timer *live;
  bool funnelShown = false;
  std::optional<AdminSignupFunnel> shownFunnel;
  std::optional<AdminChatPulse> shownPulse;
  int shownPeriod = 0;
  std::unique_ptr<AdminService> admin;
  std::unique_ptr<AdminAnalyticsService> web;
  kit::SegmentedButton *selector;
  admin_insights::AdsCampaignSlot *ads;
  admin_insights::PanelSlot *funnel;
  admin_insights::PanelSlot *analytics;
  admin_insights::PanelSlot *kesu;
  admin_insights::PanelSlot *geography;
  admin_insights::PanelSlot *chat;
};
