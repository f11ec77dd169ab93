/*
 * Turns products into a PDF of shelf labels, each with a name, price, Code 128 bars, the code in
 * text and an optional business name. buildLabelSheetPdf hands the work to another thread, where
 * renderLabelSheetPdf first collects the texts and encodes all barcodes, then draws. An unbounded
 * format gets one page as long as its labels need; other formats get pages of 24 in a grid. Since
 * encoding comes first, a code that cannot be encoded stops the whole job before any page is
 * drawn.
 */
#include "app/business/products/label_sheet.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTextLayout>

#include <cmath>
#include <memory>

#include <zint.h>

#include "kit/errors.h"

using namespace Qt::StringLiterals;

namespace {

using shelf_pdf::cm;

// Eight rows of 3.4 cm take 27.2 cm, and with the 1 cm top offset used below a page needs 28.2 cm.
// A4, at 29.7 cm, has room for that.
constexpr double shelfLabelHeight = 3.4 * cm;
constexpr int shelfLabelColumns = 3;
constexpr int shelfLabelRows = 8;
constexpr int shelfLabelsPerSheet = shelfLabelColumns * shelfLabelRows;
const QColor labelBorder(224, 224, 224);
const QColor labelNavy(11, 42, 71);
const QColor labelFoot(117, 117, 117);

struct ShelfLabelText {
  QString name;
  QString price;
  QString code;
  // One entry per module of the symbol, true for a dark one.
  std::vector<bool> modules;
};

// At most `maxLines` lines of `text` wrapped at `width`, centred; the rest is cut off. Gives the height used.
double shelfLabelLines(QPainter *p, const QString &text, const QFont &font, const QRectF &box, int maxLines) {
  // With no painter the text is only measured. With one, its device supplies the font metrics, so
  // wrapping matches what is drawn.
  QTextLayout layout(text, font, p ? p->device() : nullptr);
  QTextOption option(Qt::AlignHCenter);
  // A single word wider than the label is broken instead of running over the border.
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  layout.beginLayout();
  double y = 0;
  QList<QTextLine> lines;
  while (lines.size() < maxLines) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    line.setLineWidth(box.width());
    line.setPosition(QPointF(0, y));
    y += line.height();
    lines << line;
  }
  layout.endLayout();
  if (p) {
    p->setFont(font);
    for (const QTextLine &line : lines) {
      // The layout already centres the line, so its own offset is subtracted before the wanted one
      // is added. For 60 points of text in a box of 100 both are 20 and the shift is 0.
      const double shift = (box.width() - line.naturalTextWidth()) / 2 - line.naturalTextRect().left();
      line.draw(p, QPointF(box.left() + shift, box.top()));
    }
  }
  return y;
}

// Fills the label downwards, with y as the running position. Name and price come first, the
// heights of the code text and foot are set aside, and the bars take what is left; a name on two
// lines therefore makes shorter bars.
void drawShelfLabel(QPainter &p, const QRectF &box, const ShelfLabelText &label, const QString &businessName,
               const shelf_pdf::Fonts &fonts, bool wide) {
  p.setPen(QPen(labelBorder, 0.4));
  p.setBrush(Qt::NoBrush);
  p.drawRect(box);
  const QRectF inner = box.adjusted(6, 4, -6, -4);
  const double textPt = wide ? 11 : 9;
  const QFont nameFont = fonts.make(textPt, true);
  const QFont priceFont = fonts.make(textPt, false);
  const QFont codeFont = shelf_pdf::Fonts::mono(6);
  const QFont footFont = fonts.make(5.5, false);

  double y = inner.top();
  p.setPen(labelNavy);
  y += shelfLabelLines(&p, label.name, nameFont, QRectF(inner.left(), y, inner.width(), 0), 2);
  y += 2;
  p.setPen(Qt::black);
  y += shelfLabelLines(&p, label.price, priceFont, QRectF(inner.left(), y, inner.width(), 0), 1);
  y += 3;
  const double footH = businessName.isEmpty() ? 0 : QFontMetricsF(footFont, p.device()).height();
  const double codeTextH = QFontMetricsF(codeFont, p.device()).height();
  const double barsH = std::max(0.0, inner.bottom() - footH - codeTextH - y);

  // Ten modules of quiet zone on each side, as scanners need.
  const double module = inner.width() / double(label.modules.size() + 20);
  // The divisor counts the 20 quiet modules: a symbol of 90 modules in 220 points gives 2 points
  // each, and the bars start 20 points in. Longer codes give thinner bars.
  double x = inner.left() + 10 * module;
  // An outline would widen the bars and narrow the gaps between them.
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::black);
  // Draws each run of equal dark modules as one rectangle, so no seams can show inside a bar.
  // Modules 1, 1, 0, 1 give a bar two wide at 0 and one at 3.
  for (size_t i = 0; i < label.modules.size();) {
    size_t run = i;
    while (run < label.modules.size() && label.modules[run] == label.modules[i]) ++run;
    if (label.modules[i]) p.drawRect(QRectF(x + double(i) * module, y, double(run - i) * module, barsH));
    i = run;
  }
  y += barsH;
  p.setPen(Qt::black);
  p.setFont(codeFont);
  p.drawText(QRectF(inner.left(), y, inner.width(), codeTextH), Qt::AlignHCenter | Qt::AlignTop, label.code);
  y += codeTextH;
  if (!businessName.isEmpty()) {
    p.setPen(labelFoot);
    p.setFont(footFont);
    const QString line = QFontMetricsF(footFont, p.device()).elidedText(businessName, Qt::ElideRight, inner.width());
    p.drawText(QRectF(inner.left(), y, inner.width(), footH), Qt::AlignHCenter | Qt::AlignTop, line);
  }
}

}  // namespace

std::vector<bool> code128Modules(const QString &code) {
  // The deleter frees the symbol on the throwing paths as well.
  const std::unique_ptr<zint_symbol, void (*)(zint_symbol *)> symbol(ZBarcode_Create(), ZBarcode_Delete);
  if (!symbol) throw kit::UserError(u"The barcode could not be drawn."_s);
  symbol->symbology = BARCODE_CODE128;
  // In this mode zint reads the input as UTF-8, which is what toUtf8 supplies below.
  symbol->input_mode = UNICODE_MODE;
  const QByteArray bytes = code.toUtf8();
  // Results below ZINT_ERROR are warnings, and the symbol is still used. An empty code is refused
  // before zint is called.
  if (bytes.isEmpty() ||
      ZBarcode_Encode(symbol.get(), reinterpret_cast<const unsigned char *>(bytes.constData()), int(bytes.size())) >= ZINT_ERROR)
    throw kit::UserError(u"The code %1 cannot be printed as a barcode."_s.arg(code));
  std::vector<bool> modules(size_t(symbol->width));
  // Zint packs eight modules to a byte, lowest bit first, so module 10 is bit 2 of byte 1. Code
  // 128 has a single row, hence index 0.
  for (int x = 0; x < symbol->width; ++x) modules[size_t(x)] = (symbol->encoded_data[0][x >> 3] >> (x & 7)) & 1;
  return modules;
}

kit::Task<QByteArray> buildLabelSheetPdf(QList<ProductItem> products, ReceiptPageFormat format, QString businessName) {
  auto rendering = shelf_pdf::renderOffThread([products, format, businessName](const shelf_pdf::Fonts &fonts) {
    return renderLabelSheetPdf(products, format, businessName, fonts);
  });
  QByteArray bytes = co_await rendering;
  co_return bytes;
}

QByteArray renderLabelSheetPdf(const QList<ProductItem> &products, const ReceiptPageFormat &format,
                               const QString &businessName, const shelf_pdf::Fonts &fonts) {
  QList<ShelfLabelText> labels;
  for (const ProductItem &p : products) {
    // Products without a code get no label and take up no cell.
    if (p.sku.isEmpty()) continue;
    labels << ShelfLabelText{p.name, p.price() + (p.unit.isEmpty() ? QString() : u" / "_s + p.unit), p.sku, code128Modules(p.sku)};
  }
  const bool roll = format.unbounded();
  const double width = format.widthPt;
  QSizeF page(width, format.heightPt);
  // Must match the steps of the roll loop below: three labels need 0.4 + 3 × 3.7 + 0.8 = 12.3 cm.
  if (roll) page.setHeight(0.4 * cm + double(labels.size()) * (shelfLabelHeight + 0.3 * cm) + 0.8 * cm);

  QByteArray bytes;
  QBuffer out(&bytes);
  out.open(QIODevice::WriteOnly);
  {
    QPdfWriter writer(&out);
    // At 72 dots per inch one painter unit is one point, so sizes in points can be used unscaled.
    writer.setResolution(72);
    writer.setPageSize(QPageSize(page, QPageSize::Point, u"Labels"_s, QPageSize::ExactMatch));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Point);
    writer.setTitle(u"Shelf labels"_s);
    writer.setCreator(u"Talvik"_s);
    QPainter p;
    if (!p.begin(&writer)) throw kit::UserError(u"The labels could not be written."_s);
    if (roll) {
      const double left = 0.4 * cm;
      const double labelWidth = width - 2 * left;
      double y = 0.4 * cm;
      for (const ShelfLabelText &label : labels) {
        drawShelfLabel(p, QRectF(left, y, labelWidth, shelfLabelHeight), label, businessName, fonts, true);
        y += shelfLabelHeight + 0.3 * cm;
      }
    } else if (labels.isEmpty()) {
      const QRectF printable(format.marginPt, format.marginPt, width - 2 * format.marginPt, page.height() - 2 * format.marginPt);
      p.setFont(fonts.make(12, false));
      p.setPen(Qt::black);
      p.drawText(printable, Qt::AlignCenter | Qt::TextWordWrap, u"No items with a code to label yet."_s);
    } else {
      const double left = 0.8 * cm;
      const double top = 1 * cm;
      const double cellWidth = (width - 2 * left) / shelfLabelColumns;
      // Fifty labels give pages of 24, 24 and 2. A new page is begun only before a further batch,
      // so no blank page follows the last.
      for (qsizetype start = 0; start < labels.size(); start += shelfLabelsPerSheet) {
        if (start > 0) writer.newPage();
        for (int i = 0; i < shelfLabelsPerSheet && start + i < labels.size(); ++i) {
          // Cells fill row by row: label 7 of a page goes to column 1, row 2, counting from 0.
          // They touch, so neighbours share a border line.
          const QRectF cell(left + (i % shelfLabelColumns) * cellWidth, top + (i / shelfLabelColumns) * shelfLabelHeight, cellWidth,
                            shelfLabelHeight);
          drawShelfLabel(p, cell, labels.at(start + i), businessName, fonts, false);
        }
      }
    }
    // Ending the painter completes the PDF in the buffer before the bytes are returned.
    p.end();
  }
  return bytes;
}
