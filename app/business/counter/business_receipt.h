#pragma once
// The receipt a business gives a customer for money it received: its data, the number and payment
// method made from a ledger entry, the business's printed name and seal, and the PDF on a page or on a
// POS roll. Amounts print as "N12,500.00", as paper receipts do.

#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QList>
#include <QString>
#include <QWidget>

#include <utility>

#include "app/wallet/receipt_share_sheet.h"
#include "kit/task.h"
#include "kit/value.h"

// One sold line as a receipt prints it.
struct ReceiptSaleLine {
  QString name = QStringLiteral("Item");
  qint64 quantity = 1;
  qint64 unitKobo = 0;
  qint64 lineKobo = 0;
};

// What a receipt reads of one business ledger entry (businessTransactions/{id}).
struct ReceiptLedgerEntry {
  QString id;
  bool isInflow = false;
  qint64 amountKobo = 0;
  QString description;
  QString counterparty;
  QString reference;
  QString narration;
  QDateTime createdAt;  // local time
  QString source;
  QString paidBy;
  QList<ReceiptSaleLine> lines;
  bool isManual() const { return source == QLatin1String("manual"); }
};

struct BusinessReceiptRow {
  QString label;
  QString value;
};

struct BusinessReceiptItemRow {
  QString name;
  QString quantityAndPrice;
  QString line;
};

struct BusinessReceiptData {
  QString businessName;
  bool verified = false;
  QImage logo;  // the business's own logo, printed in the head; none when it has none
  QString payer;
  qint64 amountKobo = 0;
  QString method;
  QString description;
  QString receiptNumber;
  QDateTime date;
  bool manual = false;
  QList<ReceiptSaleLine> lines;

  QString amount() const;
  QString summary() const;
  QString fileName() const;
  QString footnote() const;
  QList<BusinessReceiptRow> rows() const;
  QList<BusinessReceiptItemRow> itemRows() const;
};

struct BusinessIdentity {
  QString name;
  bool verified = false;
  QImage logo;  // the logo kept with the business's details for its documents; none when there is none
};

// "N12,500.00"
QString businessReceiptMoney(qint64 kobo);
// "RC-250305-91BC42D0": the entry's date and the last 8 letters and digits of its reference (or id).
QString businessReceiptNumber(const ReceiptLedgerEntry &entry);
QString businessReceiptMethod(const ReceiptLedgerEntry &entry);
// What the entry was for, or empty when its description is only a generic word.
QString businessReceiptDescription(const ReceiptLedgerEntry &entry);
// The receipt of a money-in entry; the business's name falls back to "Talvik business".
BusinessReceiptData businessReceiptOf(const ReceiptLedgerEntry &entry, const BusinessIdentity &identity);

// The business's name (or `fallbackName`) and whether it is verified; never fails.
BusinessIdentity businessIdentityOf(const std::optional<kit::Map> &profile, const QString &fallbackName);
kit::Task<BusinessIdentity> loadBusinessIdentity(QString businessId, QString fallbackName = {});
// The storage name of the logo a details document's `logoUrl` points at ("logo.png"); empty for an
// address that names no logo of that business's own folder.
QString businessLogoFileName(const QString &logoUrl, const QString &businessId);

// Opens the receipt share sheet for a money-in entry; money out gives nothing.
kit::Task<void> issueBusinessReceipt(QWidget *context, QString businessId, ReceiptLedgerEntry entry,
                                     QString fallbackName = {});

kit::Task<QByteArray> buildBusinessReceiptPdf(BusinessReceiptData data, ReceiptPageFormat format);
