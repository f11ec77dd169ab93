#pragma once
// "Wallet Monitor": the personal wallets' money as the backend stores it, one tab each: card fundings,
// the ledger, bank withdrawals, bill payments held for a person, and the Paystack and SeerBit webhook
// deliveries. Withdrawals flagged for review and held bills carry a "Resolve" button.

#include <QWidget>

#include <memory>

class AdminService;
class PageHeader;
class QStackedWidget;
class QTabBar;

class AdminWalletScreen : public QWidget {
  Q_OBJECT
 public:
  explicit AdminWalletScreen(std::shared_ptr<AdminService> service = {}, QWidget *parent = nullptr);
  QString title() const;
  int currentTab() const;
  void showTab(int index);
  // The displayed tab's view (made afresh each time a tab is shown).
  QWidget *tabView() const { return current; }

 private:
  std::shared_ptr<AdminService> service;
  PageHeader *header;
  QTabBar *tabs;
  QStackedWidget *holder;
  QWidget *current = nullptr;
};
