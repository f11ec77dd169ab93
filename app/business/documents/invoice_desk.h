#pragma once
// The invoice desk: the business's newest documents with a search, a simple invoice issued in two
// taps, any open document shown as a payment QR the customer scans with the Talvik wallet, a
// quotation turned into an invoice, and an invoice recorded as paid by other means. Every status
// change is the server's; the desk and its dialogs follow the documents live.

#include <QLabel>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>
#include <utility>

#include "app/business/documents/kesu_business_invoice.h"
#include "app/business/documents/kesu_business_invoice_service.h"
#include "app/wallet/payment_confirmation.h"
#include "kit/stream.h"
#include "kit/task.h"

class QLineEdit;
class QVBoxLayout;

// The business wallet's accounts the QR dialog also offers for a bank transfer; all empty from the desk.
struct InvoiceAccountDetails {
  QString accountNumber;
  QString bankName;
  QString accountName;
  QString backupAccountNumber;
  QString backupBankName;
};

namespace invoice_desk {

// A typed amount in kobo: a plain decimal number above 0 (no separators, no sign of the naira), to the
// nearest kobo with halves away from zero. None for anything else; 0.004 gives 0.
std::optional<qint64> amountKoboOf(const QString &typed);
// Ten characters as "012 345 6789"; any other length unchanged.
QString groupedAccountNumber(const QString &number);
// {"type":"talvik_business_invoice","merchantUid":…,"invoiceId":…}
QString invoiceQrPayload(const QString &merchantUid, const QString &invoiceId);
// The mark-paid dialog's methods in order: wire value and label.
const QList<std::pair<QString, QString>> &paymentMethods();
// The documents whose customer name, number or description holds `query` (already lower-cased).
QList<KesuBusinessInvoice> matching(const QList<KesuBusinessInvoice> &all, const QString &query);

}  // namespace invoice_desk

// "Paid" in green for a paid document, "Open" in amber for any other.
class InvoiceStatusPill : public QLabel {
  Q_OBJECT
 public:
  explicit InvoiceStatusPill(bool paid, QWidget *parent = nullptr);
  bool isPaid() const { return paid; }

 private:
  bool paid;
};

// One document of the desk, 240 wide: number and pill, customer, amount and its actions.
class InvoiceTile : public QWidget {
  Q_OBJECT
 public:
  InvoiceTile(KesuBusinessInvoice invoice, KesuBusinessInvoiceService service, QWidget *parent = nullptr);
  static constexpr int tileWidth = 240;
  const KesuBusinessInvoice &invoice() const { return document; }

  kit::Task<void> convert();
  kit::Task<void> markPaid();

 private:
  QWidget *deskOrSelf();
  KesuBusinessInvoice document;
  KesuBusinessInvoiceService service;
};

class InvoiceDesk : public QWidget {
  Q_OBJECT
 public:
  explicit InvoiceDesk(KesuBusinessInvoiceService service, QWidget *parent = nullptr);

  // The issue dialog, then the live QR dialog of the new invoice, for `context`'s navigator.
  static kit::Task<void> issueInvoice(QWidget *context, KesuBusinessInvoiceService service, InvoiceAccountDetails account = {});
  // The "Issue invoice" dialog's content: it closes its route with {"id": the new invoice} or nothing.
  static QWidget *issueInvoiceForm(KesuBusinessInvoiceService service);
  // The live QR dialog of one document.
  static kit::Task<void> showInvoiceQr(QWidget *context, KesuBusinessInvoiceService service, KesuBusinessInvoice invoice,
                                       InvoiceAccountDetails account = {});

  QLineEdit *searchField() const { return search; }
  QList<InvoiceTile *> tiles() const;
  QString problemText() const;

 protected:
  void resizeEvent(QResizeEvent *event) override;

 private:
  void showDocuments(const QList<KesuBusinessInvoice> &list);
  void showFailure();
  void refill();

  KesuBusinessInvoiceService service;
  QList<KesuBusinessInvoice> documents;
  QString query;
  int shownPerLine = 0;
  QWidget *card = nullptr;
  QLabel *problem = nullptr;
  QLineEdit *search = nullptr;
  QWidget *listHolder = nullptr;
  kit::Subscription subscription;
};

// The QR dialog's content: the QR view of an open document, or the paid view once the server records
// the payment, following the document live from the record it was given.
class InvoiceQrPanel : public QWidget {
  Q_OBJECT
 public:
  InvoiceQrPanel(KesuBusinessInvoiceService service, KesuBusinessInvoice invoice, InvoiceAccountDetails account,
                 QWidget *parent = nullptr);
  bool showsPaid() const { return paidView; }
  const KesuBusinessInvoice &shown() const { return current; }
  QString feeText() const { return merchantFeeLine(merchantFee, current.amountKobo); }

 private:
  void build();
  kit::Task<void> loadFee();

  KesuBusinessInvoiceService service;
  KesuBusinessInvoice current;
  InvoiceAccountDetails account;
  bool paidView = false;
  QVBoxLayout *column = nullptr;
  kit::Subscription subscription;
  FeeRule merchantFee;
};
