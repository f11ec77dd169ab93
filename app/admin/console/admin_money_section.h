#pragma once
// The dashboard's section on where the platform's money stands: the live balances at the two payout
// providers, each from its own polling stream held while the section is shown, and the platform's two
// pools with a way to withdraw from them.

#include <QFrame>
#include <QWidget>

#include <memory>
#include <optional>

#include "app/admin/console/admin_provider_records.h"
#include "kit/stream.h"

class AdminService;
class QLabel;
class QPushButton;
class QVBoxLayout;

// One provider's balance: hidden when the provider is not set up; green with the amount when read,
// muted "..." while checking, amber "Unavailable" with the check's words otherwise.
class ProviderBalanceCard : public QFrame {
  Q_OBJECT
 public:
  ProviderBalanceCard(QString title, QString liveCaption, bool withUnsettled, QWidget *parent = nullptr);
  void setValue(const AdminProviderBalanceValue &value);
  QString amountText() const;
  QString unsettledText() const;  // empty when the line is not shown
  QString captionText() const;

 private:
  QString title, liveCaption;
  bool withUnsettled;
  QLabel *badge, *amount, *unsettled, *caption;
};

// A platform pool with its balance and a "Withdraw" that opens the pool withdrawal dialog.
class PoolBalanceCard : public QFrame {
  Q_OBJECT
 public:
  PoolBalanceCard(QString title, QString accountId, QString icon, AdminService *service, QWidget *parent = nullptr);
  void setBalance(qint64 kobo);
  QPushButton *withdrawButton() const { return withdraw; }
  QString amountText() const;

 private:
  QString title, accountId;
  AdminService *service;
  qint64 balance = 0;
  QLabel *amount;
  QPushButton *withdraw;
};

class AdminMoneySection : public QWidget {
  Q_OBJECT
 public:
  AdminMoneySection(std::shared_ptr<AdminService> service, QWidget *parent = nullptr);
  ProviderBalanceCard *seerbitCard() const { return seerbit; }
  ProviderBalanceCard *flutterwaveCard() const { return flutterwave; }
  PoolBalanceCard *kesuPoolCard() const { return kesuPool; }
  PoolBalanceCard *feeRevenueCard() const { return feeRevenue; }

 private:
  std::shared_ptr<AdminService> admin;
  ProviderBalanceCard *seerbit, *flutterwave;
  PoolBalanceCard *kesuPool, *feeRevenue;
  kit::Subscription seerbitStream, flutterwaveStream, kesuStream, feeStream;
};
