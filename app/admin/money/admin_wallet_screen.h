#pragma once
// "Wallet Monitor": the personal wallets' money as the backend stores it, one tab each: card fundings,
// the ledger, bank withdrawals, bill payments held for a person, and the Paystack and SeerBit webhook
// deliveries. Withdrawals flagged for review and held bills carry a "Resolve" button.

#include <memory>

#include "app/admin/console/admin_console_page.h"

class AdminService;
class QStackedWidget;
class QTabBar;

class AdminWalletScreen : public AdminConsolePage {
  Q_OBJECT
 public:
  explicit AdminWalletScreen(std::shared_ptr<AdminService> service = {}, QWidget *parent = nullptr);
  int currentTab() const;
  void showTab(int index);
  // The displayed tab's view (made afresh each time a tab is shown).
  QWidget *tabView() const { return current; }

 private:
  std::shared_ptr<AdminService> service;
  QTabBar *tabs;
  QStackedWidget *holder;
  QWidget *current = nullptr;
};
