#pragma once
// Paying a verified business from the personal wallet: pick the business (unless one is given), type
// the amount and an optional narration, confirm with the payment PIN. The payer pays the amount only;
// the business bears the payment fee, which the form states.

#include <QList>
#include <QString>
#include <QWidget>

#include <exception>
#include <memory>
#include <optional>

#include "app/business/payable_business.h"
#include "app/wallet/payment_records.h"
#include "kit/task.h"

class PaymentService;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

class PayBusinessScreen : public QWidget {
  Q_OBJECT
 public:
  explicit PayBusinessScreen(std::optional<PayableBusiness> business = std::nullopt, QWidget *parent = nullptr);
  ~PayBusinessScreen() override;

  // The amount field's naira: none when empty, unreadable or not above zero.
  static std::optional<double> enteredAmount(const QString &text);
  static QString feeNote(const QString &text, const QString &businessName, const FeeRule &rule);
  static QString payLabel(const QString &text);

  QString title() const;

 private:
  void buildPicker();
  void buildForm();
  void showBody();
  kit::Task<void> load();
  kit::Task<void> loadFees();
  kit::Task<void> pay();

  const bool fixed;
  std::shared_ptr<PaymentService> payments;
  std::optional<QList<PayableBusiness>> businesses;
  std::exception_ptr loadError;
  std::optional<PayableBusiness> selected;
  bool paying = false;
  WalletFeeSchedule fees;
  QLabel *heading = nullptr;
  QStackedWidget *body = nullptr;
  QWidget *picker = nullptr;
  QWidget *form = nullptr;
  QLineEdit *search = nullptr;
  QLineEdit *amount = nullptr;
  QLineEdit *narration = nullptr;
  QLabel *note = nullptr;
  QPushButton *payButton = nullptr;
  QPushButton *change = nullptr;
  QLabel *formName = nullptr;
  QLabel *formAddress = nullptr;
};
