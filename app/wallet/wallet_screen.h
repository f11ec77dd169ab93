#pragma once
// The home of the user's personal wallet: the live balance with what is held and what is still on its
// way, the bank-transfer account number, the wallet's actions, the newest ledger entries and the
// payments made in chats.

#include <QDateTime>
#include <QWidget>

#include <any>
#include <memory>
#include <optional>

#include "app/wallet/wallet_action.h"
#include "app/chat/chat_service.h"
#include "app/wallet/payment_records.h"
#include "app/shell/screen_context_service.h"
#include "kit/stream.h"
#include "kit/task.h"

class PageHeader;
class PaymentService;
class QVBoxLayout;
class WalletActivitySummary;
class WalletBalanceCard;
class WalletLedgerCard;
class WalletRecentActivity;
class AppErrorState;


class WalletScreen : public QWidget, public ScreenContextAware {
  Q_OBJECT
 public:
  explicit WalletScreen(std::optional<WalletAction> start = std::nullopt, QWidget *parent = nullptr);
  ~WalletScreen() override;
  QString title() const;
  ScreenContext screenContext() const override { return ScreenContext::wallet(); }

  WalletBalanceCard *balanceCard() const { return balance; }
  WalletLedgerCard *ledgerCard() const { return ledger; }
  WalletActivitySummary *summaryCard() const { return summary; }
  WalletRecentActivity *recentCard() const { return recent; }
  bool historyFailed() const { return bool(historyError); }

  qint64 balanceKobo() const;
  qint64 heldKobo() const;
  // What may leave the wallet now: the confirmed balance less what is held, never below 0.
  double availableNaira() const;
  std::optional<qint64> expectedKobo() const { return expected; }

  kit::Task<void> refresh();
  // After money was added elsewhere: the balance it should reach once the ledger confirms it.
  void expectAddition(double balanceNaira, double addedNaira);

 private:
  void follow(const QString &uid);
  kit::Task<void> followBalance(QString uid);
  void onBalance(const cloud::DocumentSnapshot &snap);
  // A quiet read (the re-read at start) leaves the screen as it is when it fails.
  kit::Task<void> loadHistory(bool serverOnly, bool quiet = false);
  kit::Task<void> loadStoredAccount();
  kit::Task<void> getAccount();
  kit::Task<void> fundWallet();
  kit::Task<void> openAddMoneyNow();
  kit::Task<void> requestWithdrawal();
  void openPage(const QString &name, std::any arguments = {});
  void scanAndPay();
  void render();

  std::shared_ptr<PaymentService> payments;  // shared with calls in flight, which may outlive the screen
  QString uid;
  std::optional<kit::Map> wallet;  // the latest balance document; none before the first
  bool delivered = false;
  bool cached = false;
  std::optional<qint64> expected;
  std::optional<QDateTime> fundingStartedAt;
  std::optional<WalletVirtualAccount> account;
  bool accountBusy = false;
  QList<PaymentHistoryItem> history;
  std::exception_ptr historyError;
  kit::Subscription balanceStream;
  kit::Subscription accountStream;

  PageHeader *header;
  WalletBalanceCard *balance;
  WalletLedgerCard *ledger;
  QVBoxLayout *errorSlot;
  AppErrorState *errorBox = nullptr;
  WalletActivitySummary *summary;
  WalletRecentActivity *recent;
};
