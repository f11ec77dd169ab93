#pragma once
// A business's invoices, quotations, proposals and letters as the business workspace keeps them
// (aiBusinessInvoices/{merchantId}/invoices/{documentId}): the records, their derived totals and the
// workspace's money text. Records are immutable; every change after creation is the server's.

#include <QDateTime>
#include <QList>
#include <QString>

#include "kit/value.h"

enum class BusinessDocumentKind { invoice, quotation, proposal, letter };

// "invoice", "quotation", "proposal", "letter"
QString businessDocumentKindName(BusinessDocumentKind kind);
// "INV", "QUO", "PRO", "LET"
QString businessDocumentKindPrefix(BusinessDocumentKind kind);
// "Invoice", "Quotation", "Proposal", "Letter"
QString businessDocumentKindLabel(BusinessDocumentKind kind);
// The three named kinds; any other text is an invoice.
BusinessDocumentKind businessDocumentKindFrom(const QString &wire);

struct InvoiceLineItem {
  QString description;
  qint64 quantity = 1;
  qint64 unitPriceKobo = 0;

  qint64 amountKobo() const { return quantity * unitPriceKobo; }
  // Throws std::invalid_argument when `quantity` or `unitPriceKobo` is present but not a number.
  static InvoiceLineItem fromMap(const kit::Map &map);
  kit::Map toMap() const;
  bool operator==(const InvoiceLineItem &) const = default;
};

struct KesuBusinessInvoice {
  QString id;
  QString number;
  BusinessDocumentKind kind = BusinessDocumentKind::invoice;
  QString customerName;
  QString description;
  qint64 amountKobo = 0;
  QList<InvoiceLineItem> lineItems;
  qint64 taxTenthPercent = 0;
  QString status = QStringLiteral("open");
  QDateTime createdAt;

  qint64 subtotalKobo() const;
  qint64 taxKobo() const;
  qint64 totalKobo() const;

  // A stored document; throws std::invalid_argument when a number, `kind` or `lineItems` has the
  // wrong type.
  static KesuBusinessInvoice fromSnapshot(const QString &id, const kit::Map &data);
};

// Tax in whole kobo, the fraction cut off: subtotal × tenths of a percent / 1000.
qint64 businessDocumentTaxKobo(qint64 subtotalKobo, qint64 taxTenthPercent);

// "₦1,234.56"; a negative amount as "-₦5.00".
QString formatNaira(qint64 kobo);

// The card a chat message carries for a saved invoice or quotation, keys in this order: merchantUid,
// docId, kind, number, title (the description), customerName, totalKobo, status, pdfUrl and publicId
// (both empty until the server links the document).
kit::Map businessDocumentCardOf(const KesuBusinessInvoice &document, const QString &merchantUid);
