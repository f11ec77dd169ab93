#pragma once
// The client of a business's documents in the workspace: creates invoices, quotations, proposals and
// letters with a readable number, watches the newest ones and one document live, and asks the server
// to turn a quotation into an invoice and to record an invoice as paid. It keeps nothing but the
// business id, so one instance serves any number of screens.

#include <QList>
#include <QString>

#include <optional>

#include "app/business/documents/kesu_business_invoice.h"
#include "kit/stream.h"
#include "kit/task.h"
#include "kit/value.h"

class KesuBusinessInvoiceService {
 public:
  static constexpr int listLimit = 50;

  // Without a business id the signed-in person's own business is meant (a business is its owner's uid).
  explicit KesuBusinessInvoiceService(std::optional<QString> businessId = std::nullopt);

  // The business id, or the signed-in uid; throws "Sign in again to use Business Workspace." when
  // neither gives a non-empty id (an empty given id is refused too).
  QString merchantId() const;

  kit::Stream<QList<KesuBusinessInvoice>> watchInvoices() const;
  kit::Stream<std::optional<KesuBusinessInvoice>> watchInvoice(const QString &documentId) const;

  kit::Task<KesuBusinessInvoice> createInvoice(qint64 amountKobo, QString customerName, QString description) const;
  kit::Task<KesuBusinessInvoice> createDocument(QString customerName, QList<InvoiceLineItem> lineItems,
                                                BusinessDocumentKind kind, qint64 taxTenthPercent) const;
  // The number of the invoice the server made, or the empty text when the reply names none.
  kit::Task<QString> convertQuotation(QString documentId) const;
  // `method`: "cash", "talvik_account", "bank_transfer", "pos_card" or "other".
  kit::Task<void> markPaid(QString documentId, QString method, QString reference) const;

  // The collection path of a business's documents.
  static QString invoicesPath(const QString &merchantId);

 private:
  kit::Task<kit::Map> serverPost(QString path, kit::Map body, QString fallback) const;
  std::optional<QString> businessId;
};
