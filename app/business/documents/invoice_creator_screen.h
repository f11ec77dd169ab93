#pragma once
// Where a business writes an invoice or a quotation: the customer, priced lines and optional VAT. One
// button saves it in the business's documents, builds its PDF with the account number and payment QR,
// and uploads the PDF for a chat or offers it to share. A document saved once is never saved again by
// this page: after a PDF failure the button makes the PDF of the document already saved.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

#include "app/business/documents/kesu_business_invoice.h"
#include "kit/task.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;
namespace kit {
class ProgressRing;
}

struct InvoiceCreatorOptions {
  BusinessDocumentKind kind = BusinessDocumentKind::invoice;
  QString businessName;
  QString contactLine;
  QString accountNumber;
  QString bankName;
  QString accountName;
  QString businessId;  // empty: the signed-in person's own business
  bool upload = false;  // true: the PDF goes to the server for a chat; false: the share sheet
};

class InvoiceCreatorScreen : public QWidget {
  Q_OBJECT
 public:
  // Sends a finished PDF (bytes, document id, business id) to the server; gives the public id.
  using PdfUpload = std::function<kit::Task<QString>(QByteArray, QString, QString)>;

  explicit InvoiceCreatorScreen(InvoiceCreatorOptions options, PdfUpload upload = {}, QWidget *parent = nullptr);

  // One row's texts as a line: the quantity a whole number (1 when it is not one), the price in naira
  // with commas allowed, rounded to whole kobo (0 when it is not a number).
  static InvoiceLineItem lineItemOf(const QString &item, const QString &quantity, const QString &price);
  // "₦1,234.50"
  static QString money(qint64 kobo);

  QList<InvoiceLineItem> items() const;
  qint64 subtotalKobo() const;
  qint64 taxKobo() const;
  qint64 totalKobo() const;
  bool working() const { return busy; }
  // The document saved by this page, once it is.
  const std::optional<KesuBusinessInvoice> &savedDocument() const { return saved; }

 private:
  struct Row {
    QWidget *holder = nullptr;
    QLineEdit *item = nullptr;
    QLineEdit *quantity = nullptr;
    QLineEdit *price = nullptr;
    QToolButton *remove = nullptr;
  };

  void addRow();
  void removeRow(QWidget *holder);
  void recompute();
  void setWorking(bool on);
  void lockForm();
  kit::Task<void> saveAndExport();
  kit::Task<bool> save();
  kit::Task<void> exportPdf();

  InvoiceCreatorOptions options;
  PdfUpload upload;
  std::optional<KesuBusinessInvoice> saved;
  QList<Row> rows;
  qint64 taxTenthPercent = 0;
  bool busy = false;

  QLineEdit *customer;
  QVBoxLayout *rowsColumn;
  QPushButton *addButton;
  QCheckBox *vat;
  QLabel *subtotalValue;
  QWidget *vatRow;
  QLabel *vatValue;
  QLabel *totalValue;
  QPushButton *mainButton;
  kit::ProgressRing *ring;
};
