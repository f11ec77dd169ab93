#pragma once
// Funds a wallet with one bank transfer of an exact amount to a temporary account the backend issues:
// shows the amount to send and the account, counts down to its expiry and asks the backend every
// 5 seconds whether the transfer arrived. Pops with true once it has.

#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

#include "app/wallet/payment_records.h"
#include "kit/task.h"

class PageHeader;
class PaymentService;
class QLabel;
class QStackedLayout;
class QVBoxLayout;

namespace kit {
class Timer;
}

class BankTransferFundingScreen : public QWidget {
  Q_OBJECT
 public:
  BankTransferFundingScreen(double amount, QString businessId, QWidget *parent = nullptr);
  ~BankTransferFundingScreen() override;

  QString title() const;
  // "loading", "error", "credited" or "shown".
  QString view() const;
  // "14:05"; empty when no time is left or the account has no expiry.
  QString countdown() const;
  static QString countdownText(qint64 remainingSeconds);
  static QString money(qint64 kobo);

 private:
  kit::Task<void> start();
  void beginWatching();
  kit::Task<void> check();
  void tick();
  void render();

  double amount;
  QString businessId;
  std::shared_ptr<PaymentService> payments;  // shared with the calls under way, which may outlive the screen
  std::optional<BankTransferFunding> funding;
  QString error;
  bool loading = true;
  bool credited = false;
  qint64 remainingSeconds = 0;

  PageHeader *header;
  QStackedLayout *views;
  QLabel *errorText;
  QLabel *creditedText;
  QVBoxLayout *details;
  QLabel *expiry = nullptr;
  kit::Timer *checkTimer;
  kit::Timer *countdownTimer;
};
