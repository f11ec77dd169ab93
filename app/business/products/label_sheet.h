#pragma once
// Shelf labels as one PDF: one label per product with a code, its name, price, the code as a Code 128
// barcode with its text, and the business's name. A page of fixed height gets sheets of 24 labels
// (3 across, 8 down); an endless roll gets one column of wide labels.

#include <QByteArray>
#include <QList>
#include <QString>

#include <vector>

#include "app/business/product_records.h"
#include "app/business/products/shelf_pdf.h"
#include "app/wallet/receipt_share_sheet.h"
#include "kit/task.h"

// The label sheet's bytes. Fails (kit::UserError) when a code cannot be drawn or the fonts are missing.
kit::Task<QByteArray> buildLabelSheetPdf(QList<ProductItem> products, ReceiptPageFormat format, QString businessName);

// The same on the calling thread, with fonts already registered.
QByteArray renderLabelSheetPdf(const QList<ProductItem> &products, const ReceiptPageFormat &format,
                               const QString &businessName, const shelf_pdf::Fonts &fonts);

// The modules of `code` as Code 128, left to right, dark ones true (no quiet zones). Throws
// kit::UserError when the code cannot be encoded.
std::vector<bool> code128Modules(const QString &code);
