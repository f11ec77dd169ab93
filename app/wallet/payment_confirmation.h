#pragma once
// The last look before money leaves the wallet: who is paid, how much, and what it costs, as the server
// names and prices it. Every payment shows it before the payment PIN is asked for.

#include <QString>
#include <QStringList>
#include <QWidget>

#include "app/wallet/payment_records.h"
#include "kit/task.h"
#include "kit/value.h"

class QPushButton;

struct PaymentConfirmation {
  QString payeeName;   // as the server knows the payee
  QString payeeLine;   // under the name: "@bola", "Invoice INV-2026-ABC123", ...; empty for none
  qint64 amountKobo = 0;
  qint64 feeKobo = 0;  // what the payer pays on top; 0 for none
  QString note;        // a last line (who bears a fee, a narration); empty for none
};

class PaymentConfirmationSheet : public QWidget {
  Q_OBJECT
 public:
  explicit PaymentConfirmationSheet(PaymentConfirmation confirmation, QWidget *parent = nullptr);

  // "To|Bola", "Amount|₦1,500.00", ... as shown.
  QStringList rows() const { return shown; }
  QPushButton *payButton() const { return pay; }
  QPushButton *cancelButton() const { return cancel; }

 private:
  QStringList shown;
  QPushButton *pay;
  QPushButton *cancel;
};

// What a business is told before it is paid: "Talvik keeps 1.5% of each payment (at most ₦2,000.00), taken
// from what you receive." without an amount, else "Talvik's fee is ₦22.50, so you receive ₦1,477.50.";
// empty for no fee.
QString merchantFeeLine(const FeeRule &rule, qint64 amountKobo = 0);

// What paying a business's invoice would take, as the server would charge it (`businessName`,
// `invoiceNumber`, `amountKobo`); the server's refusal, in its words, when the caller may not pay it.
kit::Task<kit::Map> quoteBusinessInvoice(QString invoiceId, QString merchantUid);

// True only when the user chose to pay.
kit::Task<bool> confirmWalletPayment(QWidget *context, PaymentConfirmation confirmation);
