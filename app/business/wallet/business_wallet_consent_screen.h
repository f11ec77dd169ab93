#pragma once
// Where the owner turns the business wallet on, and once it is on, the home of the business's money:
// the wallet card with the account number and the last payment received, and the ways in and out.
// Turning it on writes the owner's consent into businesses/{businessId} (on the server's terms, which
// the rule checks) and then asks the server for the business's account number.

#include <QString>
#include <QWidget>

#include <optional>

#include "app/business/wallet/business_wallet_records.h"
#include "app/business/wallet/business_wallet_service.h"
#include "kit/stream.h"
#include "kit/task.h"

class QLabel;
class QPushButton;
class QVBoxLayout;

class BusinessWalletConsentScreen : public QWidget {
  Q_OBJECT
 public:
  // `businessName` trimmed; blank shows "your business".
  BusinessWalletConsentScreen(QString businessName, QString businessId, QWidget *parent = nullptr);

  bool isLoading() const { return loading; }
  bool isOn() const { return on; }
  bool isBusy() const { return busy; }
  QString message() const { return note; }
  kit::Task<void> accept();

 private:
  kit::Task<void> loadExisting();
  void rebuild();
  void watchLedger();
  void closeWith(bool result);

  const QString businessName;
  const QString businessId;
  BusinessWalletService service;
  bool loading = true;
  bool on = false;
  bool busy = false;
  bool settingUp = false;
  bool showPoints = false;
  std::optional<BusinessBankAccount> account;
  std::optional<BusinessLedgerEntry> lastPayment;
  QString note;
  kit::Subscription ledger;
  QWidget *content = nullptr;
  QVBoxLayout *root = nullptr;
};
