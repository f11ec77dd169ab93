#pragma once
// Airtime, data, electricity and cable TV paid from the personal wallet (or a business wallet): one page
// that shows its four steps in place (category, biller, details, status), then follows the vendor's
// billPayments record until the receipt replaces the page.

#include <QColor>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

#include "app/wallet/saved_beneficiary.h"
#include "app/wallet/payment_records.h"
#include "app/shell/screen_context_service.h"
#include "kit/clock.h"
#include "kit/stream.h"
#include "kit/task.h"
#include "kit/value.h"

class BeneficiaryService;
class BusyButton;
class PageHeader;
class PaymentService;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;
class SavedBeneficiaryStrip;

struct BillCategory {
  QString key;  // what the bill calls, the fee schedule and saved numbers know it by
  QString title;
  QString subtitle;
  QString icon;
  QColor colour;
  static const QList<BillCategory> &all();
  static const BillCategory *byKey(const QString &key);
};

// A naira amount as the form shows it: whole naira without decimals, else exactly two.
QString billAmountText(qint64 kobo);

// The duplicate warning's first line, from the earlier record.
QString duplicateBillLine(const kit::Map &record);

class BillsPaymentScreen : public QWidget, public ScreenContextAware {
  Q_OBJECT
 public:
  enum Step { categoryStep = 0, billerStep = 1, detailsStep = 2, statusStep = 3 };

  explicit BillsPaymentScreen(QString businessId = {}, QString businessName = {}, QString categoryKey = {},
                              QWidget *parent = nullptr);
  ~BillsPaymentScreen() override;

  ScreenContext screenContext() const override { return ScreenContext::bills(); }
  QString title() const;
  int step() const { return currentStep; }
  bool canSubmit() const;
  const std::optional<BillItem> &chosenPlan() const { return plan; }
  const std::optional<QString> &validationResult() const { return validation; }
  const std::optional<QString> &validationError() const { return validationFailure; }
  QString paymentStatus() const { return status; }
  bool isSlow() const { return slow; }
  QLineEdit *customerField() const { return customer; }
  QLineEdit *amountField() const { return amount; }
  BusyButton *payButton() const { return pay; }
  // The texts of the fee lines on show, empty when hidden.
  QStringList feeLines() const;
  // Steps back from the biller and details steps (the page's back control does the same).
  void goBack();

 protected:
  void showEvent(QShowEvent *event) override;

 private:
  bool forBusiness() const { return !businessId.trimmed().isEmpty(); }
  QString businessLabel() const;

  kit::Task<void> loadFees();
  void selectCategory(const BillCategory &category);
  kit::Task<void> loadBillers();
  void selectBiller(const BillBiller &chosen);
  kit::Task<void> loadPlans();
  void selectItem(const BillItem &item);
  void useSavedNumber(const SavedBeneficiary &entry);
  kit::Task<void> validateCustomer();
  void openHistory(bool replace);
  void onCustomerEdited();

  // The purchase (bills_payment_screen_purchase.cpp).
  kit::Task<void> submit();
  kit::Task<bool> confirmDuplicatePurchase(kit::Map record);
  void rememberIfAsked(const BillBiller &chosen, const BillCategory &cat, const QString &number);
  void watchPayment(const QString &paymentId, const BillBiller &chosen, const BillCategory &cat, const QString &number);
  void openReceipt(const kit::Map &record, const BillBiller &chosen, const BillCategory &cat, const QString &number);
  void showInsufficientBalance(const QString &message);
  // The amount "Pay" charges: a fixed plan's exact price, else the typed amount.
  std::optional<double> amountToPay() const;

  void buildCategoryStep(QWidget *page);
  void render();
  void renderBillers();
  void renderPlans();
  void renderStatus();

  QString businessId;
  QString businessName;
  std::shared_ptr<PaymentService> payments;  // shared with calls under way, which may outlive the screen
  std::unique_ptr<BeneficiaryService> beneficiaries;

  int currentStep = categoryStep;
  std::optional<BillCategory> category;
  QList<BillBiller> billers;
  bool billersLoading = false;
  std::optional<QString> billersError;
  std::optional<BillBiller> biller;
  QList<BillItem> plans;
  bool plansLoading = false;
  std::optional<QString> plansError;
  std::optional<BillItem> plan;
  bool validating = false;
  std::optional<QString> validation;
  std::optional<QString> validationFailure;
  QString validatedName;  // the customer's name from the last good check, empty for none
  // Every answer is applied only while the selection it was asked for still holds.
  int billersAsked = 0;
  int plansAsked = 0;
  int checksAsked = 0;
  bool submitting = false;
  std::optional<QString> submitError;
  QString status = QStringLiteral("submitting");
  bool slow = false;
  WalletFeeSchedule fees;
  QList<SavedBeneficiary> saved;
  kit::Subscription savedWatch;
  kit::Subscription paymentWatch;
  std::unique_ptr<kit::Timer> slowTimer;

  QPointer<QObject> backHooked;
  PageHeader *header;
  QWidget *banner = nullptr;
  QStackedWidget *steps;
  QLabel *billersMessage;
  QWidget *billersSpinner;
  QPushButton *billersRetry;
  QVBoxLayout *billerRows;
  QWidget *detailsSpinner;
  QLabel *plansMessage;
  QPushButton *plansRetry;
  QLabel *billerTitle;
  QLabel *choosePlan;
  QVBoxLayout *planRows;
  QWidget *form;
  SavedBeneficiaryStrip *savedStrip;
  QLineEdit *customer;
  QCheckBox *remember;
  QPushButton *verify;
  QLabel *validationPanel;
  QLabel *validationErrorLabel;
  QLineEdit *amount;
  QWidget *feePanel;
  QLabel *feeBill;
  QLabel *feeFee;
  QLabel *feeTotal;
  QLabel *feeBillLabel;
  BusyButton *pay;
  QWidget *statusSpinner;
  QLabel *statusIcon;
  QLabel *statusHeadline;
  QLabel *statusText;
  QPushButton *statusAction;
};
