#pragma once
// Being paid and paying by a wallet payment code: the JSON payload a receive QR carries, the QR itself
// (modules from libqrencode, painted here), the dialogs that make and read a code, and the payment made
// from a code. The payee and the amount are checked again by the server's transfer route.

#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

#include "kit/task.h"

class PaymentService;

struct WalletPaymentCode {
  QString recipientUid;
  std::optional<double> amount;
  QString businessId;  // a business wallet's code: paid as that business, never as a person
};

// A business invoice's payment QR: the business and the invoice; the amount is the server's.
struct BusinessInvoiceCode {
  QString merchantUid;
  QString invoiceId;
};

namespace wallet_code {

inline const QString payloadType = QStringLiteral("talvik_wallet_payment");

// {"type":"talvik_wallet_payment","recipientUid":…[,"amount":25.0]}
QString payloadOf(const QString &recipientUid, std::optional<double> amount);
// The code a pasted or scanned text holds; none for anything else (another type, no payee, a bad amount).
std::optional<WalletPaymentCode> parsePayload(const QString &text);
// {"type":"talvik_business_invoice","merchantUid":…,"invoiceId":…}; none for anything else.
std::optional<BusinessInvoiceCode> parseInvoicePayload(const QString &text);
// The business a printed card's "Scan to pay" address names (the product site's /pay/{businessId});
// none for any other text.
std::optional<QString> parseBusinessPayAddress(const QString &text);
// A typed amount as the amount dialog takes it: a plain finite number of at least 1.
std::optional<double> dialogAmount(const QString &text);

}  // namespace wallet_code

// The QR code of a text, black modules on a white ground with its quiet zone, scaled to the widget.
class QrCodeView : public QWidget {
  Q_OBJECT
 public:
  // `sturdy`: the highest error correction, for a code printed small or read through a scratched card.
  explicit QrCodeView(const QString &text, int side, QWidget *parent = nullptr, bool sturdy = false);
  QString text() const { return content; }
  // Round modules and finder patterns in place of squares; readers take either.
  void setRound(bool on);
  bool isRound() const { return round; }
  int moduleCount() const { return count; }  // 0 when the text could not be encoded
  bool isDark(int x, int y) const;
  QSize sizeHint() const override { return QSize(side, side); }

 protected:
  void paintEvent(QPaintEvent *) override;

 private:
  QString content;
  int side;
  int count = 0;
  bool round = false;
  QByteArray modules;  // one byte per module, row by row; bit 0 set for a dark one
};

// The amount dialog: a naira amount, or none (Cancel, outside, or an empty text when `allowEmpty`).
kit::Task<std::optional<double>> showWalletAmountDialog(QWidget *context, QString title, QString action, bool allowEmpty);
// "Receive with QR": the optional amount, then the code to be scanned.
kit::Task<void> showReceiveQr(QWidget *context, QString uid);
// Pays the wallet a pasted code names: the amount it carries or one asked for, behind the payment PIN;
// a business invoice's code pays that invoice at the total the server keeps for it.
kit::Task<void> payFromWalletCode(QWidget *context, std::shared_ptr<PaymentService> payments);
// The same for a code's text at hand (a code sent in a chat): the payee is named before anything else.
kit::Task<void> payFromWalletCodeText(QWidget *context, std::shared_ptr<PaymentService> payments, QString text);
