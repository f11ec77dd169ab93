#pragma once
// The receipt of one payment out of the personal wallet, built from a receipt map (amountKobo,
// feeKobo, totalChargeKobo, paidAt, recipientName, paymentType, purposeLabel, narration, invoiceNumber,
// reference, rechargeToken, status, withdrawalId). A bank withdrawal still under way follows its
// walletWithdrawals record until the bank settles it.

#include <QByteArray>
#include <QColor>
#include <QRectF>
#include <QList>
#include <QPair>
#include <QWidget>

#include <optional>

#include "app/wallet/receipt_share_sheet.h"
#include "kit/stream.h"
#include "kit/value.h"

class PageHeader;
class QLabel;
class QPushButton;
class QVBoxLayout;

enum class ReceiptState { processing, successful, failed };

// Settled words give a success and refusals a failure; anything else, a missing status included, is
// still in progress: a receipt never claims a payment it cannot vouch for.
ReceiptState receiptStateFrom(const kit::Value &status);
// The one sentence that explains a refused withdrawal, from the payout provider's last answer.
QString withdrawalFailureText(const std::optional<kit::Map> &payload);

using ReceiptRows = QList<QPair<QString, QString>>;

// What a receipt says in a given state; the screen and its PDF share it.
struct ReceiptTexts {
  ReceiptState state = ReceiptState::processing;
  bool manualReview = false;
  QString failure;  // the sentence of a failed withdrawal, empty for none
  QString title() const;
  QString headline() const;
  QString statusWord() const;
  QString detail() const;  // empty for none
  QString footnote() const;
  QString pdfHeadline() const;
};

// One piece of a drawn receipt PDF, in points from the page's top left.
struct ReceiptPdfItem {
  enum class Kind { text, rule, band, logo };
  Kind kind = Kind::text;
  QString text;
  QRectF rect;
  double fontPt = 0;
  bool bold = false;
  Qt::Alignment align = Qt::AlignLeft;
  QColor color{0xFF000000};
};
struct ReceiptPdfLayout {
  QSizeF page;  // points
  QList<ReceiptPdfItem> items;
};
// The layout of a receipt on the page format: a page for a finite height, a slip for a roll.
ReceiptPdfLayout layoutReceiptPdf(const ReceiptTexts &texts, const QString &amount, const ReceiptRows &rows,
                                  const ReceiptPageFormat &format);
QByteArray renderReceiptPdf(const ReceiptPdfLayout &layout, const ReceiptTexts &texts);

class WalletPaymentReceiptScreen : public QWidget {
  Q_OBJECT
 public:
  explicit WalletPaymentReceiptScreen(kit::Map receipt, QWidget *parent = nullptr);
  const kit::Map &receipt() const { return data; }

  ReceiptState state() const { return texts.state; }
  const ReceiptTexts &receiptTexts() const { return texts; }
  bool followsWithdrawal() const { return following.isActive(); }  // or the payment's ledger row
  ReceiptRows rows() const;
  QString amountText() const;
  // "Talvik receipt: N1,500.00 to Ada - successful." and, with a reference, a second line.
  QString summary() const;
  // "talvik-payment-receipt-" + the reference with unsafe characters replaced + ".pdf".
  QString fileName() const;
  QByteArray buildPdf(const ReceiptPageFormat &format) const;

 private:
  void onWithdrawal(const kit::Map &record);
  void onPayment(const kit::Map &record);
  void render();
  void openActions();

  kit::Map data;
  ReceiptTexts texts;
  kit::Subscription following;

  PageHeader *header;
  QWidget *statusCard;
  QWidget *progress;
  QLabel *statusMark;
  QLabel *amount;
  QLabel *headline;
  QLabel *detail;
  QWidget *tokenCard;
  QVBoxLayout *rowBox;
  QWidget *rowsFrame;
  QPushButton *sendButton;
  QPushButton *printButton;
  QPushButton *backButton;
};
