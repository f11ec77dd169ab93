#pragma once
// Reading generated PDFs back as a person's tools would: pages rendered by poppler's pdftoppm, their
// text by pdftotext, their sizes by pdfinfo, and Code 128 and QR codes read from the pictures by zxing-cpp.

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QRect>
#include <QSizeF>
#include <QString>
#include <QStringList>

namespace talvik::test {

// The pages at `dpi`, in grey unless `colour`; empty when poppler cannot render them.
QList<QImage> renderPdfPages(const QByteArray &pdf, int dpi = 200, bool colour = false);
// The Code 128 code found in `area` of a page (the whole page for a null rectangle); empty when none is.
// One code an area: this zxing-cpp reads several linear codes of one picture unreliably.
QString readCode128(const QImage &page, const QRect &area = {});
// The text of the QR code found in `area` of a page (the whole page for a null rectangle); empty when none is.
QString readQrCode(const QImage &page, const QRect &area = {});
// The pixel rectangle, at `dpi`, of the label in (row, column) of a sheet of shelf labels `pageWidthPt`
// wide: three columns between 0.8 cm margins, rows 3.4 cm high from 1 cm down.
QRect labelSheetCell(int row, int column, double pageWidthPt, int dpi);
// The document's text, page after page, in reading order.
QString pdfText(const QByteArray &pdf);
// How many pictures the document draws (their soft masks not counted), by poppler's pdfimages.
int pdfImageCount(const QByteArray &pdf);
// The page count and each page's size in points.
int pdfPageCount(const QByteArray &pdf);
QSizeF pdfPageSize(const QByteArray &pdf, int page = 1);

}  // namespace talvik::test
