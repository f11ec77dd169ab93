#pragma once
// One saved invoice or quotation as a one-page A4 PDF a customer can pay from: the business and its
// contacts, the customer, the lines, the totals with VAT, the bank account and a payment QR code. The
// QR renderer is shared with the workspace's own document PDFs; the brand record is what the workspace
// fills for its branded documents.

#include <QByteArray>
#include <QString>

#include <optional>

#include "app/business/documents/kesu_business_invoice.h"
#include "kit/task.h"

struct InvoicePdfInput {
  KesuBusinessInvoice document;
  QString businessName;
  QString contactLine;
  QString accountNumber;
  QString bankName;
  QString accountName;
  QString qrPayload;  // empty: no QR code
};

struct BusinessDocumentBrand {
  QString businessName;
  QString secondLine;
  QString contactLine;
  QByteArray logo;
  QString brandColour;  // "#RRGGBB"
  QString fontName;
};

// {"type":"talvik_business_invoice","merchantUid":…,"invoiceId":…,"businessName":…[,"accountNumber":…]}
QString invoiceQrPayload(const QString &merchantUid, const QString &invoiceId, const QString &businessName,
                         const QString &accountNumber);

// The finished PDF's bytes; throws kit::UserError when the writer fails.
kit::Task<QByteArray> buildInvoicePdf(InvoicePdfInput input);

namespace invoice_pdf {

// A 600 × 600 PNG of the payload's QR code (level H, black square modules); none for an empty payload
// or one that cannot be encoded.
std::optional<QByteArray> qrPng(const QString &payload);
// The page itself, built at once (buildInvoicePdf runs it).
QByteArray render(const InvoicePdfInput &input);
// "NGN 1,234,567.89"; "NGN -1,500.00".
QString money(qint64 kobo);
// "5 Mar 2026"
QString date(const QDateTime &at);
// Ten characters as "012 345 6789"; any other length unchanged.
QString groupedAccount(const QString &number);
// "VAT (7.5%)"
QString vatLabel(qint64 taxTenthPercent);

}  // namespace invoice_pdf
