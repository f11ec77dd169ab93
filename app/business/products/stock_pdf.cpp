/*
 * Turns a delivery receipt into a PDF in two passes: the note is first cut into measured pieces,
 * then the pieces are painted from top to bottom. buildGoodsInPdf hands the work to the shared
 * off-thread renderer, which supplies the fonts, and renderGoodsInPdf does the layout. Each piece
 * carries its height and a closure that paints it at a given y, so the order of the list is the
 * order on paper. A roll gets one page as long as its content, while sheets of fixed height break
 * between pieces.
 */
#include "app/business/products/stock_pdf.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QLocale>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <cmath>
#include <functional>
#include <vector>

#include "kit/errors.h"

using namespace Qt::StringLiterals;

namespace goods_in_note {

// Swaps the naira sign for a plain N, so 1250000 kobo reads N12,500.00.
QString money(qint64 kobo) { return ProductItem::formatNaira(kobo).replace(u"₦"_s, u"N"_s); }

// The C locale keeps month names in English whatever the device's language; no time zone is
// converted here.
QString time(const QDateTime &local) { return QLocale::c().toString(local, u"d MMM yyyy, HH:mm"_s); }

namespace {
// A number of the line as a whole number (cut towards zero); none when absent or not a number.
std::optional<qint64> lineWhole(const kit::Map &line, const QString &key) {
  const kit::Value &v = line.value(key);
  if (v.isInt()) return v.asInt();
  // Only a finite number may be cast, since turning NaN or infinity into an integer is undefined.
  // 2.9 becomes 2 and -2.9 becomes -2.
  if (v.isDouble() && std::isfinite(v.asDouble())) return qint64(std::trunc(v.asDouble()));
  return std::nullopt;
}
}  // namespace

// A quantity of 24 with 2 packs named "carton" gives "24 (2 carton)"; without a pack name it reads
// "24 (2 pack)", and with no packs just "24". The four cells must stay in the order of the table's
// head, as the columns are matched by position.
QStringList cells(const kit::Map &line) {
  const QString name = line.value(u"name"_s).asString().trimmed();
  QString units = QString::number(lineWhole(line, u"quantity"_s).value_or(0));
  const qint64 packs = lineWhole(line, u"packs"_s).value_or(0);
  if (packs > 0) {
    const QString packName = line.value(u"packName"_s).asString().trimmed();
    units += u" (%1 %2)"_s.arg(packs).arg(packName.isEmpty() ? u"pack"_s : packName);
  }
  const auto costCell = [&](const QString &key) {
    // An absent, zero or negative cost leaves the cell blank instead of printing a zero amount.
    const qint64 kobo = lineWhole(line, key).value_or(0);
    return kobo > 0 ? money(kobo) : QString();
  };
  return {name.isEmpty() ? u"Item"_s : name, units, costCell(u"unitCostKobo"_s), costCell(u"lineCostKobo"_s)};
}

}  // namespace goods_in_note

namespace {

using shelf_pdf::cm;

const QColor noteNavy(11, 42, 71);
const QColor noteBlue(0, 109, 156);
const QColor noteDarkGrey(97, 97, 97);
const QColor noteGrey(117, 117, 117);
const QColor noteRule(224, 224, 224);
const QColor noteLastRule(158, 158, 158);

// One piece of the note's column, measured before any page exists; a sheet breaks pages between pieces.
struct NotePiece {
  double height = 0;
  std::function<void(QPainter &, double y)> paint;
  bool tableRow = false;
};

}  // namespace

kit::Task<QByteArray> buildGoodsInPdf(GoodsInReceipt receipt, ReceiptPageFormat format, QString businessName) {
  // The closure copies the receipt, the format and the name, so it does not lean on this
  // coroutine's frame while it runs elsewhere.
  auto rendering = shelf_pdf::renderOffThread([receipt, format, businessName](const shelf_pdf::Fonts &fonts) {
    return renderGoodsInPdf(receipt, format, businessName, fonts);
  });
  QByteArray bytes = co_await rendering;
  co_return bytes;
}

QByteArray renderGoodsInPdf(const GoodsInReceipt &receipt, const ReceiptPageFormat &format, const QString &businessName,
                            const shelf_pdf::Fonts &fonts) {
  // A roll has no page height of its own, so the height is worked out from the pieces further
  // down.
  const bool roll = format.unbounded();
  const double left = roll ? 0.4 * cm : 44;
  const double top = roll ? 0.4 * cm : 40;
  const double bottom = roll ? 1 * cm : 36;
  const double width = format.widthPt - 2 * left;
  const auto size = [roll](double sheet, double slip) { return roll ? slip : sheet; };
  const Qt::Alignment aligned = roll ? Qt::AlignHCenter : Qt::AlignLeft;

  // This writer only serves font metrics and its bytes are dropped. Its resolution must equal that
  // of the real writer below, 72 dots per inch, so that one unit is one point and measured heights
  // match painted ones.
  QByteArray measureBytes;
  QBuffer measureOut(&measureBytes);
  measureOut.open(QIODevice::WriteOnly);
  QPdfWriter measure(&measureOut);
  measure.setResolution(72);

  std::vector<NotePiece> pieces;
  const auto space = [&](double h) { pieces.push_back({h, [](QPainter &, double) {}}); };
  const auto text = [&](const QString &t, const QFont &font, const QColor &color, Qt::Alignment align) {
    // The box is as good as endless downwards, so only the width limits the text and the result is
    // its wrapped height.
    const QRectF box = QFontMetricsF(font, &measure).boundingRect(QRectF(0, 0, width, 1e6), int(align) | Qt::TextWordWrap, t);
    // The closure captures by copy because it is painted long after this helper has returned. It
    // draws into a box one point taller than measured, which leaves room for rounding in the last
    // line.
    pieces.push_back({box.height(), [=](QPainter &p, double y) {
                        p.setFont(font);
                        p.setPen(color);
                        p.drawText(QRectF(left, y, width, box.height() + 1), int(align) | Qt::TextWordWrap, t);
                      }});
  };

  text(businessName, fonts.make(size(20, 14), true), noteNavy, aligned);
  space(4);
  text(u"GOODS IN"_s, fonts.make(size(14, 10), true, 2), roll ? QColor(Qt::black) : noteBlue, aligned);
  const QString numberLine = receipt.number.isEmpty() ? goods_in_note::time(receipt.at)
                                                      : receipt.number + u" · "_s + goods_in_note::time(receipt.at);
  text(numberLine, fonts.make(size(10, 8), false), noteDarkGrey, aligned);
  if (!receipt.supplier.isEmpty()) text(u"From "_s + receipt.supplier, fonts.make(size(10, 8), false), Qt::black, aligned);
  space(size(16, 6));

  // The table: relative widths 2.6, 1.4, 1, 1; 4 points above and below each cell's text.
  const double unit = width / 6.0;
  // On a page 595 points wide the table is 595 - 88 = 507 wide, a unit is 84.5, and the columns
  // are 219.7, 118.3, 84.5 and 84.5.
  const double columnWidths[4] = {2.6 * unit, 1.4 * unit, unit, unit};
  const auto row = [&](const QStringList &cells, const QFont &font, const QColor &color, bool last) {
    double h = 0;
    // An amount is one word: on a narrow slip it is set smaller until it fits its column, never over the next.
    QList<QFont> fonts;
    for (int c = 0; c < 4; ++c) {
      QFont f = font;
      // The first column keeps 4 points free on its right and the others 3 on their left; the
      // painting closure must use the same figures or the text would wrap differently from its
      // measurement.
      const double room = columnWidths[c] - (c == 0 ? 4 : 3);
      // The name column is left to wrap. The others shrink by quarter points, at most 14 steps
      // from 8 down to 4.5, and a cell still too wide then wraps where it can.
      if (c > 0)
        while (f.pointSizeF() > 4.5 && QFontMetricsF(f, &measure).horizontalAdvance(cells.value(c)) > room)
          f.setPointSizeF(f.pointSizeF() - 0.25);
      fonts << f;
      h = std::max(h, QFontMetricsF(f, &measure).boundingRect(QRectF(0, 0, room, 1e6), Qt::TextWordWrap, cells.value(c)).height());
    }
    const double rowH = h + 8;
    return NotePiece{rowH, [=](QPainter &p, double y) {
                       p.setPen(color);
                       double x = left;
                       for (int c = 0; c < 4; ++c) {
                         p.setFont(fonts.at(c));
                         const int align = (c == 0 ? Qt::AlignLeft : Qt::AlignRight) | Qt::TextWordWrap;
                         const double room = columnWidths[c] - (c == 0 ? 4 : 3);
                         p.drawText(QRectF(x + (c == 0 ? 0 : 3), y + 4, room, h + 1), align, cells.value(c));
                         x += columnWidths[c];
                       }
                       p.setPen(QPen(last ? noteLastRule : noteRule, last ? 0.6 : 0.5));
                       p.drawLine(QPointF(left, y + rowH), QPointF(left + width, y + rowH));
                     },
                     true};
  };
  const QFont headFont = fonts.make(size(9, 7), true);
  const QColor headColor = roll ? QColor(Qt::black) : noteBlue;
  const QStringList headCells{u"Item"_s, u"Units in"_s, u"Each"_s, u"Line"_s};
  // Kept by name as well as in the list, because it is painted again after a page break. With no
  // lines it is itself the last row and takes the darker rule.
  const NotePiece header = row(headCells, headFont, headColor, receipt.lines.isEmpty());
  pieces.push_back(header);
  for (qsizetype i = 0; i < receipt.lines.size(); ++i)
    pieces.push_back(row(goods_in_note::cells(receipt.lines.at(i)), fonts.make(size(10, 8), false), Qt::black,
                         i + 1 == receipt.lines.size()));

  if (receipt.totalCostKobo > 0) {
    space(6);
    text(u"Cost of this delivery: "_s + goods_in_note::money(receipt.totalCostKobo), fonts.make(size(11, 9), true),
         Qt::black, Qt::AlignRight);
  }
  if (!receipt.note.isEmpty()) {
    space(8);
    text(receipt.note, fonts.make(size(10, 8), false), Qt::black, Qt::AlignLeft);
  }
  space(12);
  text(u"Recorded on Talvik. The units are on the shelf."_s, fonts.make(size(9, 7), false), noteGrey, aligned);

  // Needed only for the roll: a content of 300 points gives a page of 300 plus the top and bottom
  // margins.
  double contentHeight = 0;
  for (const NotePiece &piece : pieces) contentHeight += piece.height;
  const QSizeF page(format.widthPt, roll ? top + contentHeight + bottom : format.heightPt);

  QByteArray bytes;
  QBuffer out(&bytes);
  out.open(QIODevice::WriteOnly);
  {
    // The inner block ends the painter and destroys the writer before the bytes are returned, so
    // the document is complete by then.
    QPdfWriter writer(&out);
    writer.setResolution(72);
    // ExactMatch keeps the computed size from being snapped to a nearby standard paper size.
    writer.setPageSize(QPageSize(page, QPageSize::Point, u"Goods in"_s, QPageSize::ExactMatch));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Point);
    writer.setTitle(u"Goods in "_s + receipt.number);
    writer.setCreator(u"Talvik"_s);
    QPainter p;
    if (!p.begin(&writer)) throw kit::UserError(u"The goods-in note could not be written."_s);
    double y = top;
    const double end = page.height() - bottom;
    for (const NotePiece &piece : pieces) {
      // A long delivery goes on over more sheets, its table headed again on each.
      if (!roll && y + piece.height > end && y > top) {
        writer.newPage();
        y = top;
        // A total or a note that moves to a new sheet starts it without the table's head.
        if (piece.tableRow) {
          header.paint(p, y);
          y += header.height;
        }
      }
      piece.paint(p, y);
      y += piece.height;
    }
    p.end();
  }
  return bytes;
}
