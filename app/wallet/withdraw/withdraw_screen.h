#pragma once
// Moves money from the personal wallet (or a business wallet the user may spend from) to a Nigerian
// bank account: bank, account number resolved to the holder's name (or typed by hand), amount with the
// server's fee quote, review, then the account check and the payment PIN before the request.
// Pushed as a page; closes with true when the reply held no receipt, or is replaced by the receipt.

#include <QList>
#include <QString>
#include <QWidget>

#include <exception>
#include <memory>
#include <optional>

#include "app/wallet/saved_beneficiary.h"
#include "app/wallet/payment_records.h"
#include "app/shell/screen_context_service.h"
#include "kit/clock.h"
#include "kit/stream.h"
#include "kit/task.h"

class AccountVerificationStatus;
class BeneficiaryService;
class BusyButton;
class PageHeader;
class PaymentService;
class PayoutDelayNotice;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class SavedBeneficiaryStrip;
class WithdrawFeeBreakdown;
class WithdrawReviewCard;

// The sentence for a failed account check (`movesMoney` false) or a failed withdrawal request.
QString withdrawErrorText(const std::exception_ptr &error, bool movesMoney = true);

class WithdrawScreen : public QWidget, public ScreenContextAware {
  Q_OBJECT
 public:
  explicit WithdrawScreen(double availableBalance, QString businessId = {}, QString sourceLabel = {},
                          QWidget *parent = nullptr);
  ~WithdrawScreen() override;

  ScreenContext screenContext() const override { return ScreenContext::withdraw(); }
  QString title() const;
  bool canSubmit() const;
  std::optional<double> amount() const;
  std::optional<QString> accountName() const;
  QString accountDigits() const;
  QString amountError() const;
  QString bankFieldText() const;
  const std::optional<PaymentBank> &bank() const { return chosenBank; }

 private:
  kit::Task<void> loadBanks();
  kit::Task<void> pickBank();
  void chooseBank(const PaymentBank &bank);
  void onAccountNumberChanged();
  kit::Task<void> resolveAccount();
  void onAmountChanged();
  kit::Task<void> fetchQuote(double amount);
  void useSavedAccount(const SavedBeneficiary &beneficiary);
  kit::Task<void> submit();
  void render();

  double availableBalance;
  QString businessId;
  QString sourceLabel;
  std::shared_ptr<PaymentService> payments;  // shared with the calls under way, which may outlive the screen
  std::unique_ptr<BeneficiaryService> beneficiaries;

  QList<PaymentBank> banks;
  bool loadingBanks = true;
  bool banksFailed = false;
  std::optional<PaymentBank> chosenBank;
  int resolveSeq = 0;
  bool resolving = false;
  std::optional<QString> resolveError;
  std::optional<PaymentResolvedAccount> resolved;
  bool manualName = false;
  std::optional<WithdrawalQuote> quote;
  bool quoteLoading = false;
  int quoteSeq = 0;
  bool submitting = false;
  QList<SavedBeneficiary> savedAccounts;
  kit::Subscription savedSubscription;

  PageHeader *header;
  kit::Timer *quoteTimer;
  QLineEdit *amountField;
  QLabel *amountErrorLabel;
  WithdrawFeeBreakdown *fees;
  QPushButton *bankField;
  QLabel *bankErrorLabel;
  SavedBeneficiaryStrip *savedStrip;
  QLineEdit *accountField;
  QCheckBox *rememberBox;
  AccountVerificationStatus *status;
  QLineEdit *narrationField;
  WithdrawReviewCard *review;
  BusyButton *withdrawButton;
};
