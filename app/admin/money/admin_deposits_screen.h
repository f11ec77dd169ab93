#pragma once
// "Deposits": the money credited into people's wallets over a chosen window of days, computed by the
// server: the total, split by provider and by how it arrived, and per day, week and month.

#include <memory>

#include "app/admin/console/admin_console_page.h"
#include "app/admin/money/admin_wallet_records.h"
#include "kit/task.h"

class AdminService;
class QStackedWidget;
class QTabBar;
class QToolButton;

namespace admin_deposits_view {
// The two small lines under a period's figure: the providers with money, and the ways it arrived.
QString providerLine(const AdminDepositRow &row);
QString arrivalLine(const AdminDepositRow &row);
// "12 deposits · 40 records read[ · 2 not completed]".
QString countLine(const AdminDepositTotals &totals);
}  // namespace admin_deposits_view

class AdminDepositsScreen : public AdminConsolePage {
  Q_OBJECT
 public:
  explicit AdminDepositsScreen(std::shared_ptr<AdminService> service = {}, QWidget *parent = nullptr);
  int window() const { return days; }
  QString windowLabel() const;
  void chooseWindow(int days);
  void reload();
  int currentTab() const;
  // The body's current view: a progress state, the failure, or the figures.
  QWidget *bodyView() const;

 private:
  kit::Task<void> load(int asked);
  QWidget *figures(const AdminDepositTotals &totals);

  std::shared_ptr<AdminService> service;
  QToolButton *windowButton;
  QTabBar *tabs;
  QStackedWidget *tables = nullptr;
  int days = 90;
  int generation = 0;
};
