#pragma once
// Sending money out of the business wallet, for its owner and managers: the day's allowance, a person
// or a verified business to pay, the amount with the fee, the purpose sheet, the payment PIN, then the
// receipt in place of the page. The server decides the payment; the page only refuses what the
// allowance already rules out.

#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

#include "app/business/payable_business.h"
#include "app/business/wallet/business_spend_service.h"
#include "app/people/user_model.h"
#include "app/wallet/payment_records.h"
#include "kit/task.h"

class QLabel;
class QLineEdit;
class BusyButton;
class UserAvatar;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;
namespace kit {
class Timer;
}

class BusinessMoneyOutScreen : public QWidget {
  Q_OBJECT
 public:
  explicit BusinessMoneyOutScreen(QString businessId, QWidget *parent = nullptr);
  ~BusinessMoneyOutScreen() override;

  // The typed naira in kobo: none when missing, not a number, under ₦1 or with more than two decimals.
  static std::optional<qint64> typedKobo(const QString &text);
  static qint64 feeFor(const FeeRule &rule, qint64 amountKobo);
  // The sentence that stops a payment of amount + fee, or none when the allowance allows it.
  static std::optional<QString> overAllowance(const BusinessSpendAllowance &allowance, qint64 amountKobo, qint64 feeKobo);
  static QString limitLine(const BusinessSpendAllowance &allowance);
  static QString feeLine(qint64 amountKobo, qint64 feeKobo);
  // The key the next payment to `recipientUid` of `amountKobo` goes with: kept for retries of the same
  // request, new when the recipient or the amount changed or after a payment went through.
  QString keyFor(const QString &recipientUid, qint64 amountKobo);
  QString currentKey() const { return key; }

 private:
  void showState();
  void buildMain();
  void showChooser();
  void showForm();
  void fillBusinesses();
  void fillPeople(const QList<UserModel> &people);
  void searchChanged(const QString &text);
  void setMode(bool business);
  void refreshForm();
  void setSending(bool on);
  static QString newKey(const QString &previous);
  kit::Task<void> loadAllowance();
  kit::Task<void> loadFees();
  kit::Task<void> loadBusinesses();
  kit::Task<void> searchPeople(QString text);
  kit::Task<void> send();

  const QString businessId;
  BusinessSpendService spender;
  std::optional<BusinessSpendAllowance> allowance;
  WalletFeeSchedule fees;
  bool businessMode = false;
  std::optional<QList<PayableBusiness>> businesses;
  bool businessesLoading = false;
  QList<UserModel> people;
  bool searching = false;
  std::optional<UserModel> person;
  std::optional<PayableBusiness> business;
  bool sending = false;
  QString key;
  QString keySignature;

  QStackedWidget *pages = nullptr;
  QWidget *main = nullptr;
  QVBoxLayout *mainColumn = nullptr;
  QWidget *chooser = nullptr;
  QWidget *form = nullptr;
  QPushButton *personMode = nullptr;
  QPushButton *businessModeButton = nullptr;
  QLineEdit *search = nullptr;
  QLabel *searchSpinner = nullptr;
  QWidget *results = nullptr;
  QVBoxLayout *resultRows = nullptr;
  QLabel *recipientName = nullptr;
  QLabel *recipientLine = nullptr;
  QLabel *recipientAvatar = nullptr;  // a business's shop icon
  UserAvatar *recipientPhoto = nullptr;
  QPushButton *change = nullptr;
  QLineEdit *amount = nullptr;
  QLabel *fee = nullptr;
  BusyButton *sendButton = nullptr;
  kit::Timer *searchTimer = nullptr;
};
