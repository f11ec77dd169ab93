#pragma once
// The console's home page, "Admin Portal": the platform's figures as the server counts them, the
// health signals and work queue they lead to, and the panels that load their own reports.


#include <exception>
#include <memory>
#include <optional>

#include "app/admin/console/admin_console_page.h"
#include "app/admin/console/admin_dashboard_records.h"
#include "kit/task.h"

class AdminService;
class QProgressBar;
class QVBoxLayout;
class AdminSignupsPanel;

class AdminDashboardScreen : public AdminConsolePage {
  Q_OBJECT
 public:
  explicit AdminDashboardScreen(QWidget *parent = nullptr);
  // The service every panel of the page is handed (tests may give their own).
  explicit AdminDashboardScreen(std::shared_ptr<AdminService> service, QWidget *parent = nullptr);
  ~AdminDashboardScreen() override;

  // Loads the figures again and builds the panels anew (each starts its own loads again); the figures
  // shown stay until the new ones arrive.
  void retry();
  bool isLoading() const { return loading; }
  const std::optional<AdminDashboardMetrics> &figures() const { return metrics; }

  // Where the recent admin activity panel goes: the page's last panel.
  QVBoxLayout *recentActivitySlot = nullptr;
  // Where the card-payment and payout provider panels and the release announcement editor go, between
  // the assistant's consumption and the operational queue.
  QVBoxLayout *providerPanelSlot = nullptr;
  QVBoxLayout *releasePanelSlot = nullptr;

 private:
  void buildPanels();
  void showFigures();
  kit::Task<void> load();

  std::shared_ptr<AdminService> admin;
  QProgressBar *bar;
  QVBoxLayout *column;
  AdminSignupsPanel *signups = nullptr;
  QVBoxLayout *overviewSlot = nullptr, *healthSlot = nullptr, *queueSlot = nullptr;
  std::optional<AdminDashboardMetrics> metrics;  // none until the first load succeeds
  bool loading = false;
  int generation = 0;
};
