/*
 * Lays out one invoice or quotation as an A4 PDF in memory and returns its bytes. Drawing runs
 * down the page through one running height, y: header, detail strip, table of lines, totals, then
 * a payment block fixed to the bottom margin. Each block is measured before it is drawn, because
 * its background goes down first and a page break has to be decided before anything is painted.
 * The QR code is made ahead of the page as a PNG, and without one the layout closes up. The small
 * text helpers for money, date, account number and VAT feed the same drawing.
 */
#include "app/business/documents/invoice_pdf.h"

#include <qrencode.h>

#include <QBuffer>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <algorithm>
#include <cstdlib>

#include "app/common/files/app_assets.h"
#include "kit/errors.h"
#include "kit/json.h"
#include "kit/value.h"

using namespace Qt::StringLiterals;

namespace {

const QColor invoiceInk(0x12, 0x20, 0x2A);
const QColor invoiceMuted(0x5B, 0x6B, 0x75);
const QColor invoiceAccent(0x00, 0x6D, 0x9C);
const QColor invoicePanel(0xF1, 0xF6, 0xF9);
const QColor invoiceRule(0xDC, 0xE4, 0xE9);

// A4 in points. The writer is set to 72 units an inch, so these sizes, the margins and the font
// heights all share one unit.
constexpr qreal pageW = 595.28;
constexpr qreal pageH = 841.89;
constexpr qreal marginL = 36, marginT = 40, marginR = 36, marginB = 36;
constexpr qreal ruleWidth = 0.7;

// "Noto Sans" from the fonts the program ships, else the machine's; Helvetica when neither has it.
QString invoiceFontFamily() {
  // The lookup runs once, at the first call, and its answer is kept. The font files are loaded
  // only when the machine has no such family, and the list is read again afterwards because
  // loading can fail without an error here.
  static const QString family = [] {
    const QString noto = u"Noto Sans"_s;
    if (QFontDatabase::families().contains(noto)) return noto;
    for (const QString &file : {u"assets/fonts/NotoSans-Regular.ttf"_s, u"assets/fonts/NotoSans-Bold.ttf"_s})
      QFontDatabase::addApplicationFont(AppAssets::path(file));
    return QFontDatabase::families().contains(noto) ? noto : u"Helvetica"_s;
  }();
  return family;
}

// Spacing is an absolute distance added after each letter; 0 leaves the font's own spacing.
QFont invoiceFont(qreal points, bool bold = false, qreal spacing = 0) {
  QFont f(invoiceFontFamily());
  f.setPointSizeF(points);
  f.setBold(bold);
  if (spacing > 0) f.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
  f.setKerning(true);
  return f;
}

// One page's painter in points, with the measuring and the page breaks the table needs.
class InvoicePage {
 public:
  // Painting begins on construction, so the writer's resolution and page layout must be set before
  // this object is made. The caller then asks active() whether the painter could start.
  explicit InvoicePage(QPdfWriter &writer) : writer(writer), painter(&writer) {}

  bool active() const { return painter.isActive(); }
  QPainter &p() { return painter; }

  // Without a width the text is measured as one line. With one it is wrapped as text() wraps it,
  // in a rectangle too tall to matter, so the height returned is what the drawing needs. The
  // metrics are taken for the writer, not the screen, which keeps them in page units.
  QSizeF measure(const QString &text, const QFont &font, qreal width = 0) {
    const QFontMetricsF m(font, &writer);
    if (width <= 0) return QSizeF(m.horizontalAdvance(text), m.height());
    return m.boundingRect(QRectF(0, 0, width, 1e6), Qt::TextWordWrap, text).size();
  }

  qreal line(const QFont &font) { return QFontMetricsF(font, &writer).height(); }

  void text(const QRectF &rect, const QString &text, const QFont &font, const QColor &colour, int align = Qt::AlignLeft) {
    painter.setFont(font);
    painter.setPen(colour);
    painter.drawText(rect, int(align) | Qt::AlignTop | Qt::TextWordWrap, text);
  }

  // Without a border the pen is switched off, since a pen left by an earlier call would outline
  // the box. The other helpers set their own pen too, so they can be called in any order.
  void box(const QRectF &rect, const QColor &fill, const QColor &border = QColor()) {
    painter.setBrush(fill);
    painter.setPen(border.isValid() ? QPen(border, ruleWidth) : QPen(Qt::NoPen));
    painter.drawRect(rect);
  }

  void rule(qreal x, qreal y, qreal width) {
    painter.setPen(QPen(invoiceRule, ruleWidth));
    painter.drawLine(QPointF(x, y), QPointF(x + width, y));
  }

  // Gives false when the page cannot be added. The caller sets its own running height back to the
  // top margin if it goes on drawing from there.
  bool newPage() { return writer.newPage(); }

 private:
  QPdfWriter &writer;
  QPainter painter;
};

// Expects an amount that is not negative. 123456789 kobo gives whole 1234567 and cents 89; commas
// go in from the right at positions 4 and 1, for "1,234,567.89". Stopping above 0 keeps "123" from
// becoming ",123", and 5 kobo is padded to "05".
QString invoiceDigits(qint64 kobo) {
  const qint64 whole = kobo / 100;
  const qint64 cents = kobo % 100;
  QString digits = QString::number(whole);
  for (int i = int(digits.size()) - 3; i > 0; i -= 3) digits.insert(i, u',');
  return digits + u'.' + QString::number(cents).rightJustified(2, u'0');
}

}  // namespace

// The sign is taken off first because the remainder of a negative number is negative too and would
// put a second minus among the digits.
QString invoice_pdf::money(qint64 kobo) {
  return u"NGN "_s + (kobo < 0 ? u"-"_s : QString()) + invoiceDigits(kobo < 0 ? -kobo : kobo);
}

// The day is the one in the machine's time zone, and the month names are English whatever its
// locale. An invalid date has month 0, so it must return as "-" before the table is indexed.
QString invoice_pdf::date(const QDateTime &at) {
  static const char *const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const QDate d = at.toLocalTime().date();
  if (!d.isValid()) return u"-"_s;
  return u"%1 %2 %3"_s.arg(d.day()).arg(QLatin1StringView(months[d.month() - 1])).arg(d.year(), 4, 10, QChar(u'0'));
}

QString invoice_pdf::groupedAccount(const QString &number) {
  if (number.size() != 10) return number;
  return number.left(3) + u' ' + number.mid(3, 3) + u' ' + number.mid(6);
}

// The rate is in tenths of a percent: 75 splits into 7 and 5.
QString invoice_pdf::vatLabel(qint64 taxTenthPercent) {
  return u"VAT (%1.%2%)"_s.arg(taxTenthPercent / 10).arg(std::abs(taxTenthPercent % 10));
}

QString invoiceQrPayload(const QString &merchantUid, const QString &invoiceId, const QString &businessName,
                         const QString &accountNumber) {
  kit::Map payload{{u"type"_s, u"talvik_business_invoice"_s},
                   {u"merchantUid"_s, merchantUid},
                   {u"invoiceId"_s, invoiceId},
                   {u"businessName"_s, businessName}};
  if (!accountNumber.isEmpty()) payload.insert(u"accountNumber"_s, accountNumber);
  return kit::json::encodeToString(kit::Value(payload));
}

// The symbol's version is left to the encoder (0), which picks one large enough for the text.
// Having no result is not an error for render, which then lays out the page without a code.
std::optional<QByteArray> invoice_pdf::qrPng(const QString &payload) {
  if (payload.isEmpty()) return std::nullopt;
  const QByteArray utf8 = payload.toUtf8();
  QRcode *code = QRcode_encodeString8bit(utf8.constData(), 0, QR_ECLEVEL_H);
  if (!code) return std::nullopt;
  const int count = code->width;
  // Four modules of quiet zone round the symbol, as readers expect.
  const int span = count + 8;
  QImage image(600, 600, QImage::Format_RGB32);
  image.fill(Qt::white);
  {
    // The inner block ends the painter before the image is saved.
    QPainter p(&image);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    // Modules are scaled to fill the fixed image, so their size need not be whole: a symbol of 21
    // modules has a span of 29 and modules of about 20.7 pixels.
    const qreal module = 600.0 / span;
    // The encoder stores one byte a module, row by row, and the lowest bit alone says whether it
    // is dark. The offset of 4 skips the quiet zone at the left and top.
    for (int y = 0; y < count; ++y)
      for (int x = 0; x < count; ++x)
        if (code->data[y * count + x] & 1) p.drawRect(QRectF((x + 4) * module, (y + 4) * module, module, module));
  }
  // The symbol belongs to this function and is freed here, after its last use and ahead of the
  // returns below.
  QRcode_free(code);
  QByteArray png;
  QBuffer buffer(&png);
  if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG")) return std::nullopt;
  return png;
}

// Throws kit::UserError when painting cannot start, a page cannot be added or the file comes out
// empty.
QByteArray invoice_pdf::render(const InvoicePdfInput &in) {
  const KesuBusinessInvoice &doc = in.document;
  const bool quotation = doc.kind == BusinessDocumentKind::quotation;
  QList<InvoiceLineItem> lines = doc.lineItems;
  // A document without lines still gets one row: quantity 1 at the stored amount. subtotalKobo()
  // falls back to that same amount, so the row and the subtotal agree.
  if (lines.isEmpty())
    lines << InvoiceLineItem{doc.description.isEmpty() ? u"Amount due"_s : doc.description, 1, doc.amountKobo};
  const std::optional<QByteArray> qr = qrPng(in.qrPayload);
  QImage qrImage;
  if (qr) qrImage.loadFromData(*qr, "PNG");

  QByteArray bytes;
  QBuffer out(&bytes);
  out.open(QIODevice::WriteOnly);
  QPdfWriter writer(&out);
  writer.setResolution(72);
  writer.setCreator(u"Talvik"_s);
  writer.setTitle((quotation ? u"Quotation "_s : u"Invoice "_s) + doc.number);
  // With zero page margins the origin is the corner of the paper; the visible margins come from
  // x0, y and bottom below.
  writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Point));
  InvoicePage page(writer);
  if (!page.active()) throw kit::UserError(u"Could not create the PDF."_s);

  const qreal x0 = marginL;
  const qreal width = pageW - marginL - marginR;
  const qreal bottom = pageH - marginB;
  qreal y = marginT;

  // Header: the business and its contacts, the kind's badge at the right.
  const QFont badgeFont = invoiceFont(12, true, 1.6);
  const QString badge = quotation ? u"QUOTATION"_s : u"INVOICE"_s;
  const QSizeF badgeText = page.measure(badge, badgeFont);
  // The badge is sized by its text, with 12 points at each side and 7 above and below, and its
  // right edge sits on the margin. The business name wraps in what remains, less a gap of 12.
  const QRectF badgeBox(x0 + width - badgeText.width() - 24, y, badgeText.width() + 24, badgeText.height() + 14);
  const qreal nameWidth = badgeBox.left() - x0 - 12;
  const QFont nameFont = invoiceFont(19, true);
  const QString name = in.businessName.isEmpty() ? u"Talvik Business"_s : in.businessName;
  const qreal nameH = page.measure(name, nameFont, nameWidth).height();
  page.text(QRectF(x0, y, nameWidth, nameH), name, nameFont, invoiceInk);
  // This is the bottom edge of the left-hand column, not a horizontal position. The next block
  // starts below whichever is lower, this column or the badge.
  qreal left = y + nameH;
  if (!in.contactLine.isEmpty()) {
    const QFont f = invoiceFont(9.5);
    const qreal h = page.measure(in.contactLine, f, nameWidth).height();
    page.text(QRectF(x0, left + 3, nameWidth, h), in.contactLine, f, invoiceMuted);
    left += 3 + h;
  }
  page.box(badgeBox, invoiceAccent);
  page.text(badgeBox.adjusted(12, 7, 0, 0), badge, badgeFont, Qt::white);
  y = std::max(left, badgeBox.bottom()) + 22;

  // Detail strip: who, which number, which day.
  {
    const QFont labelFont = invoiceFont(7.5);
    const QFont valueFont = invoiceFont(10.5, true);
    // Three equal cells share the width after an inset of 12 at both ends, about 166 points each.
    // Text uses 6 less, so neighbours do not touch.
    const qreal cell = (width - 24) / 3;
    const QStringList labels{quotation ? u"QUOTATION FOR"_s : u"BILLED TO"_s, u"NUMBER"_s, u"DATE"_s};
    const QStringList values{doc.customerName.isEmpty() ? u"-"_s : doc.customerName, doc.number, date(doc.createdAt)};
    qreal valueH = 0;
    // The tallest value sets the strip's height, so a long customer name can wrap without leaving
    // the panel.
    for (const QString &v : values) valueH = std::max(valueH, page.measure(v, valueFont, cell - 6).height());
    const qreal labelH = page.line(labelFont);
    const QRectF strip(x0, y, width, 24 + labelH + 2 + valueH);
    page.box(strip, invoicePanel);
    for (int i = 0; i < 3; ++i) {
      const qreal cx = x0 + 12 + i * cell;
      page.text(QRectF(cx, y + 12, cell - 6, labelH), labels[i], labelFont, invoiceMuted);
      page.text(QRectF(cx, y + 12 + labelH + 2, cell - 6, valueH), values[i], valueFont, invoiceInk);
    }
    y = strip.bottom() + 20;
  }

  // The lines: description, quantity, unit price and amount; further pages when they run long.
  {
    // The column widths are shares of 10.8. Of the 523.28 points between the margins, the
    // description gets about 242, quantity 58, unit price 107 and amount 116.
    const qreal parts = 5 + 1.2 + 2.2 + 2.4;
    const qreal cols[4] = {width * 5 / parts, width * 1.2 / parts, width * 2.2 / parts, width * 2.4 / parts};
    const QFont headFont = invoiceFont(7.5);
    const QFont cellFont = invoiceFont(10);
    const QFont amountFont = invoiceFont(10, true);
    // It draws at the current y and moves y below itself, so y has to be reset before it is
    // repeated on a new page.
    const auto heading = [&] {
      const qreal h = page.line(headFont) + 14;
      page.box(QRectF(x0, y, width, h), invoicePanel);
      page.rule(x0, y, width);
      const QStringList heads{u"DESCRIPTION"_s, u"QTY"_s, u"UNIT PRICE"_s, u"AMOUNT"_s};
      qreal cx = x0;
      for (int i = 0; i < 4; ++i) {
        page.text(QRectF(cx + 8, y + 7, cols[i] - 16, h - 14), heads[i], headFont, invoiceMuted, i == 0 ? Qt::AlignLeft : Qt::AlignRight);
        cx += cols[i];
      }
      y += h;
      page.rule(x0, y, width);
    };
    heading();
    for (const InvoiceLineItem &line : lines) {
      const QString description = line.description.isEmpty() ? u"-"_s : line.description;
      const QStringList cells{description, QString::number(line.quantity), money(line.unitPriceKobo), money(line.amountKobo())};
      qreal h = 0;
      // A row is as tall as its tallest wrapped cell. The amount is measured in bold because it is
      // drawn in bold; the 16 added next is 8 above and 8 below.
      for (int i = 0; i < 4; ++i) h = std::max(h, page.measure(cells[i], i == 3 ? amountFont : cellFont, cols[i] - 16).height());
      h += 16;
      // Checked before the row is drawn, so a row moves to the next page whole with the headings
      // repeated above it.
      if (y + h > bottom) {
        if (!page.newPage()) throw kit::UserError(u"Could not create the PDF."_s);
        y = marginT;
        heading();
      }
      qreal cx = x0;
      for (int i = 0; i < 4; ++i) {
        page.text(QRectF(cx + 8, y + 8, cols[i] - 16, h - 16), cells[i], i == 3 ? amountFont : cellFont, invoiceInk,
                  i == 0 ? Qt::AlignLeft : Qt::AlignRight);
        cx += cols[i];
      }
      y += h;
      page.rule(x0, y, width);
    }
    y += 14;
  }

  // Totals on the right four-sevenths.
  {
    const qreal tx = x0 + width * 3 / 7;
    const qreal tw = width * 4 / 7;
    const QFont labelFont = invoiceFont(9.5);
    const QFont valueFont = invoiceFont(10, true);
    const QFont totalLabelFont = invoiceFont(11, true);
    const QFont totalValueFont = invoiceFont(14, true);
    QList<std::pair<QString, qint64>> rows{{u"Subtotal"_s, doc.subtotalKobo()}};
    // The VAT row appears from a rate of 0.1% upwards.
    if (doc.taxTenthPercent >= 1) rows.append({vatLabel(doc.taxTenthPercent), doc.taxKobo()});
    // Adds up the same steps that the drawing below makes: each row plus 6, then 5 on both sides
    // of the rule, the rule itself and the total plus 6. A change to one must be made in the
    // other, or the totals may run past the margin.
    const qreal rowsH = rows.size() * (std::max(page.line(labelFont), page.line(valueFont)) + 6) + 10 + ruleWidth +
                        std::max(page.line(totalLabelFont), page.line(totalValueFont)) + 6;
    if (y + rowsH > bottom) {
      if (!page.newPage()) throw kit::UserError(u"Could not create the PDF."_s);
      y = marginT;
    }
    for (const auto &[label, kobo] : rows) {
      const qreal h = std::max(page.line(labelFont), page.line(valueFont));
      page.text(QRectF(tx, y + 3, tw, h), label, labelFont, invoiceMuted);
      page.text(QRectF(tx, y + 3, tw, h), money(kobo), valueFont, invoiceInk, Qt::AlignRight);
      y += h + 6;
    }
    y += 5;
    page.rule(tx, y, tw);
    y += 5 + ruleWidth;
    const qreal h = std::max(page.line(totalLabelFont), page.line(totalValueFont));
    // The label's font is smaller than the total's, so half the difference in height is added to
    // centre it on the figure.
    page.text(QRectF(tx, y + 3 + (h - page.line(totalLabelFont)) / 2, tw, h), u"Total"_s, totalLabelFont, invoiceInk);
    page.text(QRectF(tx, y + 3, tw, h), money(doc.totalKobo()), totalValueFont, invoiceAccent, Qt::AlignRight);
    y += h + 6;
  }

  // Payment block at the foot of the page.
  const bool hasAccount = !in.accountNumber.isEmpty();
  if (!hasAccount && qrImage.isNull()) {
    const QFont f = invoiceFont(9.5);
    const QString closing = quotation ? u"This quotation is valid for 30 days."_s : u"Payment is due on receipt."_s;
    const qreal h = page.measure(closing, f, width).height();
    // Only the break matters here: y is not reset because the text is placed upwards from the
    // bottom margin. The payment box below does the same.
    if (y + h > bottom) {
      if (!page.newPage()) throw kit::UserError(u"Could not create the PDF."_s);
    }
    page.text(QRectF(x0, bottom - h, width, h), closing, f, invoiceMuted);
  } else {
    const QFont scanFont = invoiceFont(7.5);
    // The column is at least the 92 points of the code and grows if the caption is wider. Without
    // a code its width, height and gap are all 0, and the text takes the whole box.
    const qreal qrColumn = qrImage.isNull() ? 0 : std::max<qreal>(92, page.measure(u"Scan to pay"_s, scanFont).width());
    const qreal qrH = qrImage.isNull() ? 0 : 92 + 4 + page.line(scanFont);
    const qreal colW = width - 28 - (qrImage.isNull() ? 0 : 14 + qrColumn);
    const QFont headFont = invoiceFont(8, true, 1.2);
    const QFont smallFont = invoiceFont(8.5);
    const QFont accountFont = invoiceFont(17, true, 1.1);
    const QFont bankFont = invoiceFont(9.5);
    const QFont closeFont = invoiceFont(9);
    const QString head = quotation ? u"TO ACCEPT AND PAY"_s : u"HOW TO PAY"_s;
    const QString closing = quotation ? u"Valid for 30 days from the date above."_s
                                      : u"Payment due on receipt. Quote "_s + doc.number + u" as the reference."_s;
    // Empty parts are left out so that the separator never stands alone.
    QStringList bankParts;
    for (const QString &part : {in.bankName, in.accountName})
      if (!part.isEmpty()) bankParts << part;
    const QString bankLine = bankParts.join(u"  ·  "_s);
    // The box is painted before its text, so the text's height is added up first. These steps must
    // match the moves of ly below.
    qreal leftH = page.line(headFont) + 8;
    if (hasAccount) {
      leftH += page.line(smallFont) + 2 + page.line(accountFont) + 2;
      if (!bankLine.isEmpty()) leftH += page.measure(bankLine, bankFont, colW).height();
      leftH += 9;
    }
    leftH += page.measure(closing, closeFont, colW).height();
    // 14 points of padding above and below, round the taller of the text and the code with its
    // caption.
    const qreal boxH = 28 + std::max(leftH, qrH);
    if (y + boxH > bottom) {
      if (!page.newPage()) throw kit::UserError(u"Could not create the PDF."_s);
    }
    const QRectF boxRect(x0, bottom - boxH, width, boxH);
    page.box(boxRect, invoicePanel, invoiceRule);
    qreal ly = boxRect.top() + 14;
    const qreal lx = boxRect.left() + 14;
    page.text(QRectF(lx, ly, colW, page.line(headFont)), head, headFont, invoiceAccent);
    ly += page.line(headFont) + 8;
    if (hasAccount) {
      page.text(QRectF(lx, ly, colW, page.line(smallFont)), u"Bank transfer to"_s, smallFont, invoiceMuted);
      ly += page.line(smallFont) + 2;
      page.text(QRectF(lx, ly, colW, page.line(accountFont)), groupedAccount(in.accountNumber), accountFont, invoiceInk);
      ly += page.line(accountFont) + 2;
      if (!bankLine.isEmpty()) {
        const qreal h = page.measure(bankLine, bankFont, colW).height();
        page.text(QRectF(lx, ly, colW, h), bankLine, bankFont, invoiceInk);
        ly += h;
      }
      ly += 9;
    }
    page.text(QRectF(lx, ly, colW, page.measure(closing, closeFont, colW).height()), closing, closeFont, invoiceMuted);
    if (!qrImage.isNull()) {
      const qreal qx = boxRect.right() - 14 - qrColumn;
      // Centres the code and caption in the box's height; the shift is 0 when they are the taller
      // side.
      const qreal qy = boxRect.top() + 14 + (boxH - 28 - qrH) / 2;
      const QRectF white(qx + (qrColumn - 92) / 2, qy, 92, 92);
      page.box(white, Qt::white);
      // The image is inset by 5 on each side of the 92 point white square, leaving 82 points for
      // the code.
      page.p().drawImage(white.adjusted(5, 5, -5, -5), qrImage);
      page.text(QRectF(qx, white.bottom() + 4, qrColumn, page.line(scanFont)), u"Scan to pay"_s, scanFont, invoiceMuted, Qt::AlignHCenter);
    }
  }
  // Ending the painter completes the PDF, so it must come before the buffer is closed and the
  // bytes are checked.
  if (!page.p().end()) throw kit::UserError(u"Could not create the PDF."_s);
  out.close();
  if (bytes.isEmpty()) throw kit::UserError(u"Could not create the PDF."_s);
  return bytes;
}

// The input is taken by value, so the coroutine holds its own copy. It awaits nothing: the whole
// page is built in one go, and errors from render come out through the task.
kit::Task<QByteArray> buildInvoicePdf(InvoicePdfInput input) {
  co_return invoice_pdf::render(input);
}
