#pragma once
// How to put money into the personal wallet: by bank transfer to the user's permanent account, or by
// card on a provider's hosted checkout page. A card payment is confirmed by the ledger record of its
// checkout reference, which the backend writes once the provider has settled it; the screen never
// takes a movement of the balance for a credit. Pops with the credited naira after "Done".

#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

#include "app/wallet/payment_records.h"
#include "cloud/firestore/firestore.h"
#include "kit/task.h"

class BankTransferPanel;
class BusyButton;
class PageHeader;
class PaymentService;
class QButtonGroup;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedLayout;
class QVBoxLayout;

namespace kit {
class Chip;
class Timer;
}

enum class PaystackCheckoutStatus { pending };

struct PaystackCheckoutResult {
  PaystackCheckoutStatus status = PaystackCheckoutStatus::pending;
  QString reference;
  QString message;
};

// Open the page through the platform's URL launcher; neither waits for the payment.
PaystackCheckoutResult openPaystackCheckout(const QString &checkoutUrl, const QString &reference);
PaystackCheckoutResult openHostedCheckout(const QString &reference, const QString &checkoutUrl);
// Pages open only through the URL launcher here, so there is no in-app checkout view to close.
void closeActiveCheckoutWebView();

class AddMoneyScreen : public QWidget {
  Q_OBJECT
 public:
  explicit AddMoneyScreen(std::optional<double> balance = std::nullopt, QWidget *parent = nullptr);
  ~AddMoneyScreen() override;

  QString title() const;
  // "form", "waiting" or "success".
  QString view() const;
  bool bankTransferSelected() const { return bankSelected; }
  bool canSubmit() const;
  std::optional<double> creditedAmount() const { return credited; }
  // The checkout page's address while the wait shows it because no browser took it; empty otherwise.
  QString checkoutAddress() const { return shownCheckout; }
  void selectCard(bool card);

 private:
  kit::Task<void> submit();
  kit::Task<bool> confirmCardCharge(const CardFundingQuote &quote);
  kit::Task<void> waitForCardPaymentCredit(QString reference);
  void cancelCardPaymentWait();
  // The checkout ended without money (declined, lapsed): back to the form, saying so.
  void cardPaymentEnded(const QString &state);
  void showCheckoutAddress(const QString &address);
  void onCredited(double naira);
  kit::Task<void> payByBankTransfer();
  void render();

  std::optional<double> balance;
  std::shared_ptr<PaymentService> payments;  // shared with the calls under way, which may outlive the screen
  bool submitting = false;
  bool success = false;
  bool bankSelected = true;
  bool waiting = false;
  std::optional<double> credited;
  QString waitingFor;
  QString shownCheckout;
  cloud::ListenerRegistration creditWatch;
  kit::Timer *verifyTimer = nullptr;
  int verifyTicks = 0;

  PageHeader *header;
  QStackedLayout *views;
  QVBoxLayout *wayHolder;
  BankTransferPanel *bankPanel = nullptr;
  QWidget *cardForm;
  QPushButton *bankWay;
  QPushButton *cardWay;
  QLineEdit *amountField;
  QList<kit::Chip *> quickChips;
  BusyButton *continueButton;
  QPushButton *transferButton;
  QLabel *waitingClearing;
  QWidget *checkoutBox;
  QLabel *checkoutLink;
  QLabel *successText;
};
