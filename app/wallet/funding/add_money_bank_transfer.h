#pragma once
// The bank transfer way of the add-money screen: the user's permanent account to copy, and the watch
// for money sent to it. A credit is recognised by its ledger record (a funding credit newer than the
// ones the device already knew of), not by any rise of the balance; money still clearing shows apart
// from the balance in the header.

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

#include "app/wallet/payment_records.h"
#include "cloud/firestore/firestore.h"
#include "kit/task.h"

class PaymentService;
class QLabel;
class QStackedLayout;
class QVBoxLayout;

// "Current balance" of the live wallets/{uid} (or the given balance), with the money on its way below it.
class AddMoneyBalanceHeader : public QWidget {
  Q_OBJECT
 public:
  explicit AddMoneyBalanceHeader(std::optional<double> balance, QWidget *parent = nullptr);
  QString balanceText() const;
  QString clearingText() const;  // empty while nothing is on its way

 private:
  QLabel *amount;
  QLabel *clearing;
  cloud::ListenerRegistration wallet;
  cloud::ListenerRegistration ledger;
};

class BankTransferPanel : public QWidget {
  Q_OBJECT
 public:
  BankTransferPanel(std::shared_ptr<PaymentService> payments, std::function<void(double naira)> onCredited,
                    std::function<void()> onUseCard, QWidget *parent = nullptr);

  // The preference that holds the creation time of the newest funding credit already seen ("" for none).
  static QString baselineKey(const QString &uid);
  QString accountState() const;  // "loading", "failed" or "loaded"

 private:
  kit::Task<void> loadAccount();
  kit::Task<void> watchCredits();
  void showAccount(const WalletVirtualAccount &account);
  void copy(const QString &value, const QString &label);

  std::shared_ptr<PaymentService> payments;
  std::function<void(double)> credited;
  std::function<void()> useCard;
  QStackedLayout *section;
  QLabel *failure;
  QWidget *details;
  QVBoxLayout *detailRows;
  QString state;
  std::optional<QString> baseline;
  bool reported = false;
  cloud::ListenerRegistration ledger;
};
