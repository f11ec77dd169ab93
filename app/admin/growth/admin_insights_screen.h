#pragma once
// The console's growth page: one column of panels about the sign-up funnel, advertising, web
// analytics, the assistant's business side, where new accounts come from and what happens in chats,
// over a period of 7, 30 or 90 days for the panels that have one.

#include <memory>
#include <optional>

#include "app/admin/console/admin_console_page.h"
#include "kit/task.h"

class AdminAnalyticsService;
class AdminService;
namespace kit {
class SegmentedButton;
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

 private:
  kit::Task<void> loadFunnel(quint64 generation, int period);
  kit::Task<void> loadAnalytics(quint64 generation, int period);
  kit::Task<void> loadKesu(quint64 generation);
  kit::Task<void> loadChat(quint64 generation);

  int days = 30;
  quint64 generation = 0;
  bool funnelShown = false;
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
