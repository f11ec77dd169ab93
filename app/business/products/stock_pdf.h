#pragma once
// The goods-in note: a PDF record of a delivery the server has put on the shelf, made from its receipt.
// A sheet style for pages of fixed height and a compact, centred slip for an endless roll.

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include "app/business/product_records.h"
#include "app/business/products/shelf_pdf.h"
#include "app/wallet/receipt_share_sheet.h"
#include "kit/task.h"

kit::Task<QByteArray> buildGoodsInPdf(GoodsInReceipt receipt, ReceiptPageFormat format, QString businessName);

QByteArray renderGoodsInPdf(const GoodsInReceipt &receipt, const ReceiptPageFormat &format, const QString &businessName,
                            const shelf_pdf::Fonts &fonts);

namespace goods_in_note {
// "N12,500.00": the money of printed receipts.
QString money(qint64 kobo);
// "5 Mar 2025, 14:07"
QString time(const QDateTime &local);
// One line's cells: Item, Units in, Each, Line.
QStringList cells(const kit::Map &line);
}  // namespace goods_in_note
