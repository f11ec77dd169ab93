/*
 * Writes a PDF held in memory to a temporary folder, runs a poppler command-line tool on it and
 * turns what the tool prints or draws into text, counts, sizes or images. The functions that take
 * a PDF share one helper, which starts the tool and blocks until it ends; each call writes the
 * document anew and leaves nothing behind for the next. The two barcode readers work on the
 * rendered images instead, with labelSheetCell giving the rectangle to cut out. A tool that fails
 * shows up as an empty or zero result.
 */
#include "support/pdf_reading.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#define ZX_USE_UTF8 1
#include <ReadBarcode.h>

using namespace Qt::StringLiterals;

namespace talvik::test {

namespace {

// Runs a poppler tool on the PDF written to a file of its own; its standard output, empty on failure.
QByteArray popplerRun(const QString &tool, QStringList arguments, const QByteArray &pdf, QTemporaryDir &dir) {
  const QString file = dir.filePath(u"doc.pdf"_s);
  QFile f(file);
  // A short write counts as a failure too, so the tool is not run on a truncated document.
  if (!f.open(QIODevice::WriteOnly) || f.write(pdf) != pdf.size()) return {};
  // Closing flushes QFile's buffer; the tool opens the file by its path and needs all the bytes on
  // disk.
  f.close();
  // Callers put %PDF% where the path belongs, because pdftoppm and pdftotext take further
  // arguments after it.
  arguments.replaceInStrings(u"%PDF%"_s, file);
  QProcess run;
  run.start(tool, arguments);
  // Also reached when the tool is not installed: waitForFinished returns false for a process that
  // never started.
  if (!run.waitForFinished(60000) || run.exitStatus() != QProcess::NormalExit || run.exitCode() != 0) return {};
  return run.readAllStandardOutput();
}

QString pdfInfoText(const QByteArray &pdf, int page) {
  QTemporaryDir dir;
  return QString::fromUtf8(popplerRun(u"pdfinfo"_s, {u"-f"_s, QString::number(page), u"-l"_s, QString::number(page), u"%PDF%"_s}, pdf, dir));
}

}  // namespace

QList<QImage> renderPdfPages(const QByteArray &pdf, int dpi, bool colour) {
  QTemporaryDir dir;
  QList<QImage> pages;
  if (!dir.isValid()) return pages;
  // The pages arrive as files beside doc.pdf, not on standard output, so the result is taken from
  // the folder listing below.
  popplerRun(u"pdftoppm"_s, {u"-r"_s, QString::number(dpi), colour ? u"-png"_s : u"-gray"_s, u"%PDF%"_s, dir.filePath(u"page"_s)}, pdf, dir);
  // pdftoppm pads page numbers with zeros to one width, so the order by name is the page order.
  QStringList files = QDir(dir.path()).entryList({colour ? u"page*.png"_s : u"page*.pgm"_s}, QDir::Files, QDir::Name);
  for (const QString &name : files)
    pages << (colour ? QImage(dir.filePath(name)).convertToFormat(QImage::Format_RGB32)
                     : QImage(dir.filePath(name)).convertToFormat(QImage::Format_Grayscale8));
  return pages;
}

QRect labelSheetCell(int row, int column, double pageWidthPt, int dpi) {
  const double cm = 72.0 / 2.54;
  const double scale = dpi / 72.0;
  const double width = (pageWidthPt - 1.6 * cm) / 3;
  // Worked out in points, then scaled to pixels. For a page 595.28 pt wide at 200 dpi a column is
  // 183.3 pt, so cell (0, 1) starts at about 572 px from the left and 79 px from the top.
  return QRectF((0.8 * cm + column * width) * scale, (1 * cm + row * 3.4 * cm) * scale, width * scale, 3.4 * cm * scale).toRect();
}

QString readCode128(const QImage &page, const QRect &area) {
  const QImage cut = (area.isNull() ? page : page.copy(area)).convertToFormat(QImage::Format_Grayscale8);
  ZXing::DecodeHints hints;
  hints.setFormats(ZXing::BarcodeFormat::Code128);
  hints.setTryHarder(true);
  // The view points into the pixels of `cut` without copying them, so `cut` must outlive the read.
  // QImage pads its rows, hence the explicit bytes per line.
  const ZXing::ImageView view(cut.constBits(), cut.width(), cut.height(), ZXing::ImageFormat::Lum, int(cut.bytesPerLine()));
  const ZXing::Result found = ZXing::ReadBarcode(view, hints);
  return found.isValid() ? QString::fromStdString(found.text()) : QString();
}

QString readQrCode(const QImage &page, const QRect &area) {
  const QImage cut = (area.isNull() ? page : page.copy(area)).convertToFormat(QImage::Format_Grayscale8);
  ZXing::DecodeHints hints;
  hints.setFormats(ZXing::BarcodeFormat::QRCode);
  hints.setTryHarder(true);
  const ZXing::ImageView view(cut.constBits(), cut.width(), cut.height(), ZXing::ImageFormat::Lum, int(cut.bytesPerLine()));
  const ZXing::Result found = ZXing::ReadBarcode(view, hints);
  return found.isValid() ? QString::fromStdString(found.text()) : QString();
}

QString pdfText(const QByteArray &pdf) {
  QTemporaryDir dir;
  return QString::fromUtf8(popplerRun(u"pdftotext"_s, {u"%PDF%"_s, u"-"_s}, pdf, dir));
}

int pdfImageCount(const QByteArray &pdf) {
  QTemporaryDir dir;
  // Two header lines, then one line an image (a soft mask counts as its own line).
  const QStringList lines = QString::fromUtf8(popplerRun(u"pdfimages"_s, {u"-list"_s, u"%PDF%"_s}, pdf, dir)).split(u'\n', Qt::SkipEmptyParts);
  int count = 0;
  // Empty output from a failed run has no lines at all, so the loop is skipped and the count stays
  // 0.
  for (qsizetype i = 2; i < lines.size(); ++i)
    if (!lines[i].contains(u" smask "_s)) ++count;
  return count;
}

int pdfPageCount(const QByteArray &pdf) {
  const auto m = QRegularExpression(u"Pages:\\s+(\\d+)"_s).match(pdfInfoText(pdf, 1));
  return m.hasMatch() ? m.captured(1).toInt() : 0;
}

QSizeF pdfPageSize(const QByteArray &pdf, int page) {
  // Matches from "size:" on, since pdfinfo puts the page number before that word when given a page
  // range. The "File size" line has no "x ... pts" and cannot match.
  const auto m = QRegularExpression(u"size:\\s+([0-9.]+) x ([0-9.]+) pts"_s).match(pdfInfoText(pdf, page));
  return m.hasMatch() ? QSizeF(m.captured(1).toDouble(), m.captured(2).toDouble()) : QSizeF();
}

}  // namespace talvik::test
