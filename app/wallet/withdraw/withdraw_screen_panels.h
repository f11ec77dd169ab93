#pragma once
// The views the withdraw screen is built from. All but the payout notice and the bank picker only draw
// what the screen hands them.

#include <QList>
#include <QWidget>

#include <functional>
#include <optional>

#include "app/wallet/payment_records.h"
#include "cloud/firestore/firestore.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QVBoxLayout;

class WithdrawBalanceHeader : public QWidget {
  Q_OBJECT
 public:
  explicit WithdrawBalanceHeader(double availableBalance, QWidget *parent = nullptr);
  QString balanceText() const;

 private:
  QLabel *amount;
};

// serviceNotices/payouts, live: shown only while `active` is true and the message is not blank.
class PayoutDelayNotice : public QWidget {
  Q_OBJECT
 public:
  explicit PayoutDelayNotice(QWidget *parent = nullptr);
  bool isShowingNotice() const { return showing; }
  QString message() const;

 private:
  void showNotice(const QString &text);
  QWidget *box;
  QLabel *text;
  bool showing = false;
  cloud::ListenerRegistration listener;
};

class WithdrawFeeBreakdown : public QWidget {
  Q_OBJECT
 public:
  explicit WithdrawFeeBreakdown(QWidget *parent = nullptr);
  void display(bool loading, const std::optional<WithdrawalQuote> &quote);
  // "label|value" of each row shown, in order.
  QStringList rows() const;

 private:
  QWidget *calculating;
  QWidget *box;
  QVBoxLayout *boxRows;
};

class AccountVerificationStatus : public QWidget {
  Q_OBJECT
 public:
  AccountVerificationStatus(std::function<void()> onEnterManually, std::function<void()> onNameChanged,
                            QWidget *parent = nullptr);
  void display(bool resolving, const std::optional<PaymentResolvedAccount> &resolved,
            const std::optional<QString> &error, bool manualName);
  QLineEdit *nameField() const { return name; }
  // A business's money goes only to a name the bank confirms: no hand-typed name is offered then.
  void setManualEntryOffered(bool offered);
  // "resolving", "manual", "resolved", "error" or "none".
  QString state() const { return shown; }

 private:
  QWidget *resolvingRow;
  QPushButton *manualButton = nullptr;
  QLineEdit *name;
  QWidget *resolvedBox;
  QLabel *resolvedName;
  QWidget *errorBox;
  QLabel *errorText;
  QString shown;
};

class WithdrawReviewCard : public QWidget {
  Q_OBJECT
 public:
  explicit WithdrawReviewCard(QWidget *parent = nullptr);
  void display(double amount, const PaymentBank &bank, const QString &accountName, const QString &accountNumber);
  QStringList rows() const;

 private:
  QVBoxLayout *rowsLayout;
};

// The sheet's content: closes its route with the index (in `banks`) of the tapped bank.
class BankPickerSheet : public QWidget {
  Q_OBJECT
 public:
  explicit BankPickerSheet(QList<PaymentBank> banks, QWidget *parent = nullptr);
  QLineEdit *searchField() const { return search; }
  QStringList shownNames() const;

 protected:
  void showEvent(QShowEvent *event) override;

 private:
  void filter();
  QList<PaymentBank> banks;
  QLineEdit *search;
  QListWidget *list;
  QLabel *empty;
};
