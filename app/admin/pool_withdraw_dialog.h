#pragma once
// Staff send money from one of the platform's pools (the assistant pool, the withdrawal fee revenue)
// to a Nigerian bank account. The dialog checks no role: the server's answer decides.

#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

#include "app/wallet/payment_records.h"
#include "kit/task.h"

class AdminService;
class BusyButton;
class PaymentService;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;

// "N 1,234": whole naira, never more than the kobo hold.
QString poolMoneyText(qint64 kobo);

class PoolWithdrawDialog : public QWidget {
  Q_OBJECT
 public:
  PoolWithdrawDialog(QString label, QString accountId, qint64 balanceKobo, AdminService *adminService,
                     QWidget *parent = nullptr);
  ~PoolWithdrawDialog() override;

  // True only when the dialog closed after the server accepted the withdrawal.
  static kit::Task<bool> show(QWidget *context, QString accountId, AdminService *adminService, qint64 balanceKobo,
                              QString label);

  QLineEdit *amountField() const { return amount; }
  QLineEdit *accountField() const { return account; }
  QComboBox *bankChooser() const { return banks; }
  QString errorText() const;
  bool isSubmitting() const { return submitting; }
  BusyButton *withdrawButton() const { return withdraw; }
  QPushButton *cancelButton() const { return cancel; }

 private:
  kit::Task<void> loadBanks();
  kit::Task<void> submit();
  void setError(const std::optional<QString> &text);
  void render();

  QString accountId;
  AdminService *admin;
  std::shared_ptr<PaymentService> payments;
  QList<PaymentBank> bankList;
  bool submitting = false;

  QLineEdit *amount;
  QLineEdit *account;
  QStackedWidget *bankArea;
  QComboBox *banks;
  QLabel *bankFailure;
  QLabel *error;
  QPushButton *cancel;
  BusyButton *withdraw;
};
