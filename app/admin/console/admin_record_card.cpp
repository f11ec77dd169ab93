/*
 * Measures and paints a record card straight onto a QPainter, without widgets. The card runs from
 * header through text and pills to a grid of detail tiles, and an absent section takes neither
 * height nor gap. Measuring and painting walk these sections separately but share the same helpers
 * and constants, so a change to fonts, spacing or order in one has to be made in the other, or the
 * content will no longer fit the measured height.
 */
#include "app/admin/console/admin_record_card.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QRect>
#include <QStringList>

#include <algorithm>

#include "kit/ui/icons.h"
#include "kit/ui/theme.h"

using namespace Qt::StringLiterals;

namespace admin_look {

// An id of eight characters or fewer comes back whole.
QString shortId(const QString &id) { return id.size() > 8 ? id.left(8) : id; }

// Only the first letter is raised and the case of the rest is kept: "user_ID" becomes "User ID".
QString titleCase(const QString &value) {
  if (value.isEmpty()) return value;
  QString rest = value.mid(1);
  rest.replace(u'_', u' ');
  return value.left(1).toUpper() + rest;
}

}  // namespace admin_look

namespace {

// Measuring and painting both use these. gap separates the sections as well as the detail tiles,
// and disc is also the height of the whole header.
constexpr int pad = 16;
constexpr int gap = 12;
constexpr int disc = 40;
constexpr int tilePad = 10;
constexpr int pillHeight = 24;

QFont sized(const QFont &base, int px, int weight = QFont::Normal) {
  QFont f = base;
  f.setPixelSize(px);
  f.setWeight(QFont::Weight(weight));
  return f;
}

// Measuring, painting and plainText() all go through this, so a missing value is measured as the
// word that is drawn.
QString orUnavailable(const QString &v) { return v.isEmpty() ? u"Unavailable"_s : v; }

// The wrap flags must match those paint() draws with. Wrapping anywhere lets a long id without
// spaces break, and the least width of 1 keeps the rectangle valid on a very narrow card.
int wrappedHeight(const QFont &f, const QString &text, int width) {
  return QFontMetrics(f).boundingRect(QRect(0, 0, std::max(1, width), 100000), Qt::TextWordWrap | Qt::TextWrapAnywhere, text).height();
}

// The 20 px are 10 on each side of the label; paintPill() only centres the text in the rectangle
// it is given.
int pillWidth(const QFont &f, const QString &label) { return QFontMetrics(f).horizontalAdvance(label) + 20; }

// The rows of pills at `width`, as the pills' left edges per row.
QList<QList<int>> pillRows(const QList<AdminPill> &pills, const QFont &f, int width) {
  // Each row holds indices into pills; paint() works out the left edges again from the pill
  // widths.
  QList<QList<int>> rows;
  int x = 0;
  for (int i = 0; i < pills.size(); ++i) {
    const int w = pillWidth(f, pills[i].label);
    // A pill wider than the whole width still gets a row, alone. At width 200, pills of 90, 90 and
    // 60 give rows {0, 1} and {2}: the second ends at 98 + 90 = 188, the third would end at 196 +
    // 60 = 256.
    if (rows.isEmpty() || (x > 0 && x + w > width)) {
      rows.append(QList<int>());
      x = 0;
    }
    rows.last().append(i);
    x += w + 8;
  }
  return rows;
}

// With line heights of 13 for the label, 16 for a one-line value and 15 for the caption, a tile is
// 10 + 13 + 2 + 16 + 2 + 15 + 10 = 68 high, or 51 without a caption. The value may wrap; label and
// caption count as one line each.
int tileHeight(const AdminDetailItem &item, int tileWidth, const QFont &base) {
  const int inner = tileWidth - 2 * tilePad;
  int h = tilePad + QFontMetrics(sized(base, 11)).height() + 2 + wrappedHeight(sized(base, 13), orUnavailable(item.value), inner);
  if (!item.caption.isEmpty()) h += 2 + QFontMetrics(sized(base, 12, QFont::DemiBold)).height();
  return h + tilePad;
}

void paintPill(QPainter &p, const QRect &r, const AdminPill &pill, const QFont &f) {
  QColor tint = pill.color;
  tint.setAlphaF(0.12);
  p.setPen(Qt::NoPen);
  p.setBrush(tint);
  p.drawRoundedRect(r, r.height() / 2.0, r.height() / 2.0);
  p.setFont(f);
  p.setPen(pill.color);
  p.drawText(r, Qt::AlignCenter, pill.label.isEmpty() ? u"Unknown"_s : pill.label);
}

}  // namespace

// Follows the order in which paint() draws, with the same words for a missing time or detail
// value.
QString AdminCardSpec::plainText() const {
  QStringList parts{title, time.isEmpty() ? u"Date unavailable"_s : time, status.label};
  if (!text.isEmpty()) parts << text;
  for (const AdminPill &pill : pills) parts << pill.label;
  for (const AdminDetailItem &d : details) {
    parts << d.label + u": "_s + orUnavailable(d.value);
    if (!d.caption.isEmpty()) parts << d.caption;
  }
  return parts.join(u'\n');
}

// A card with only its header is 16 + 40 + 16 = 72 high; two rows of pills add 12 + 2 * 24 + 8 =
// 68.
int AdminRecordCard::height(const AdminCardSpec &card, int width, const QFont &base) {
  const int inner = width - 2 * pad;
  int h = pad + disc;
  if (!card.text.isEmpty()) h += gap + wrappedHeight(sized(base, 14), card.text, inner);
  if (!card.pills.isEmpty()) {
    const int rows = int(pillRows(card.pills, sized(base, 12, QFont::Bold), inner).size());
    h += gap + rows * pillHeight + (rows - 1) * 8;
  }
  if (!card.details.isEmpty()) {
    const int columns = columnsAt(inner);
    // The grid handles one or two columns only. A card 400 wide has 368 inside, so two tiles get
    // (368 - 12) / 2 = 178 each.
    const int tileWidth = columns == 1 ? inner : (inner - gap) / 2;
    h += gap;
    for (int i = 0; i < card.details.size(); i += columns) {
      int row = tileHeight(card.details[i], tileWidth, base);
      if (columns == 2 && i + 1 < card.details.size()) row = std::max(row, tileHeight(card.details[i + 1], tileWidth, base));
      // The gap goes between rows, not after the last: with three details in two columns, the row
      // at 0 adds it and the row at 2 does not.
      h += row + (i + columns < card.details.size() ? gap : 0);
    }
  }
  return h + pad;
}

// Gives the tile rectangles in the coordinates of rect and in the order of card.details, so the
// index of a rectangle is that of its detail.
QList<QRect> AdminRecordCard::detailRects(const AdminCardSpec &card, const QRect &rect, const QFont &base) {
  QList<QRect> rects;
  if (card.details.isEmpty()) return rects;
  const int inner = rect.width() - 2 * pad;
  // The grid starts under everything else the card holds.
  AdminCardSpec head = card;
  head.details.clear();
  // height() includes the bottom padding, which is taken off before the gap is added. For a
  // header-only card at top 0 this is 72 - 16 + 12 = 68, the same y that paint() reaches.
  int y = rect.top() + height(head, rect.width(), base) - pad + gap;
  const int columns = columnsAt(inner);
  const int tileWidth = columns == 1 ? inner : (inner - gap) / 2;
  for (int i = 0; i < card.details.size(); i += columns) {
    int row = tileHeight(card.details[i], tileWidth, base);
    if (columns == 2 && i + 1 < card.details.size()) row = std::max(row, tileHeight(card.details[i + 1], tileWidth, base));
    for (int k = 0; k < columns && i + k < card.details.size(); ++k)
      rects.append(QRect(rect.left() + pad + k * (tileWidth + gap), y, tileWidth, row));
    y += row + gap;
  }
  return rects;
}

void AdminRecordCard::paint(QPainter &p, const QRect &rect, const AdminCardSpec &card, const QFont &base) {
  const kit::ColorScheme &c = kit::theme().colors;
  // Paired with restore() at the end, so the caller's pen, brush, font and render hints survive
  // the call.
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(c.outlineVariant, 1));
  p.setBrush(c.surface);
  // Moving the edge in by half a pixel puts the 1 px outline on whole pixels and keeps it inside
  // rect.
  p.drawRoundedRect(QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);

  const int left = rect.left() + pad, inner = rect.width() - 2 * pad;
  int y = rect.top() + pad;
  // Header: the disc, the title over the time, the status pill at the right.
  QColor tint = card.color;
  tint.setAlphaF(0.12);
  const QRect discRect(left, y, disc, disc);
  p.setPen(Qt::NoPen);
  p.setBrush(tint);
  p.drawEllipse(discRect);
  const QPixmap glyph = kit::Icons::pixmap(card.icon, card.color, 22, p.device() ? p.device()->devicePixelRatioF() : 2);
  if (!glyph.isNull()) p.drawPixmap(QRect(discRect.center().x() - 10, discRect.center().y() - 10, 22, 22), glyph);
  const QFont pillFont = sized(base, 12, QFont::Bold);
  // Chosen before the width is measured, so the pill has room for the word it shows.
  const QString statusLabel = card.status.label.isEmpty() ? u"Unknown"_s : card.status.label;
  const int statusWidth = pillWidth(pillFont, statusLabel);
  const QRect statusRect(rect.right() - pad - statusWidth, y + (disc - pillHeight) / 2, statusWidth, pillHeight);
  paintPill(p, statusRect, {statusLabel, card.status.color}, pillFont);
  // The title and time get what the status pill leaves, so a long status shortens the title.
  const int textLeft = discRect.right() + 12, textWidth = statusRect.left() - 12 - textLeft;
  const QFont titleFont = sized(base, 15, QFont::DemiBold), timeFont = sized(base, 12);
  p.setFont(titleFont);
  p.setPen(c.onSurface);
  p.drawText(QRect(textLeft, y, textWidth, disc / 2 + 2), Qt::AlignLeft | Qt::AlignVCenter,
             QFontMetrics(titleFont).elidedText(card.title, Qt::ElideRight, std::max(0, textWidth)));
  p.setFont(timeFont);
  p.setPen(c.onSurfaceVariant);
  p.drawText(QRect(textLeft, y + disc / 2 + 2, textWidth, disc / 2 - 2), Qt::AlignLeft | Qt::AlignVCenter,
             card.time.isEmpty() ? u"Date unavailable"_s : card.time);
  y += disc;

  if (!card.text.isEmpty()) {
    y += gap;
    const QFont bodyFont = sized(base, 14);
    const int h = wrappedHeight(bodyFont, card.text, inner);
    p.setFont(bodyFont);
    p.setPen(c.onSurface);
    p.drawText(QRect(left, y, inner, h), Qt::TextWordWrap | Qt::TextWrapAnywhere, card.text);
    y += h;
  }
  if (!card.pills.isEmpty()) {
    y += gap;
    const auto rows = pillRows(card.pills, pillFont, inner);
    for (const QList<int> &row : rows) {
      int x = left;
      for (int i : row) {
        const int w = pillWidth(pillFont, card.pills[i].label);
        // A pill too long for the card is cut to the inner width; pillRows() has given it a row of
        // its own.
        paintPill(p, QRect(x, y, std::min(w, inner), pillHeight), card.pills[i], pillFont);
        x += w + 8;
      }
      y += pillHeight + 8;
    }
    // Takes back the spacing added after the last row, to agree with height().
    y -= 8;
  }
  if (!card.details.isEmpty()) {
    y += gap;
    const int columns = columnsAt(inner);
    const int tileWidth = columns == 1 ? inner : (inner - gap) / 2;
    const QFont labelFont = sized(base, 11), valueFont = sized(base, 13), captionFont = sized(base, 12, QFont::DemiBold);
    QColor tileTint = c.onSurface;
    tileTint.setAlphaF(0.04);
    for (int i = 0; i < card.details.size(); i += columns) {
      int rowHeight = tileHeight(card.details[i], tileWidth, base);
      if (columns == 2 && i + 1 < card.details.size()) rowHeight = std::max(rowHeight, tileHeight(card.details[i + 1], tileWidth, base));
      // With an odd number of details in two columns, the last row leaves its right half empty.
      for (int k = 0; k < columns && i + k < card.details.size(); ++k) {
        const AdminDetailItem &item = card.details[i + k];
        // Both tiles of a row take the height of the taller one, so their bottoms line up.
        const QRect tile(left + k * (tileWidth + gap), y, tileWidth, rowHeight);
        p.setPen(Qt::NoPen);
        p.setBrush(tileTint);
        p.drawRoundedRect(tile, 10, 10);
        int ty = tile.top() + tilePad;
        const int tw = tileWidth - 2 * tilePad;
        p.setFont(labelFont);
        p.setPen(c.onSurfaceVariant);
        const int lh = QFontMetrics(labelFont).height();
        p.drawText(QRect(tile.left() + tilePad, ty, tw, lh), Qt::AlignLeft | Qt::AlignVCenter, item.label);
        ty += lh + 2;
        const QString value = orUnavailable(item.value);
        const int vh = wrappedHeight(valueFont, value, tw);
        p.setFont(valueFont);
        p.setPen(item.value.isEmpty() ? c.onSurfaceVariant : c.onSurface);
        p.drawText(QRect(tile.left() + tilePad, ty, tw, vh), Qt::TextWordWrap | Qt::TextWrapAnywhere, value);
        ty += vh + 2;
        if (!item.caption.isEmpty()) {
          p.setFont(captionFont);
          p.setPen(c.primary);
          p.drawText(QRect(tile.left() + tilePad, ty, tw, QFontMetrics(captionFont).height()), Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetrics(captionFont).elidedText(item.caption, Qt::ElideRight, tw));
        }
      }
      y += rowHeight + gap;
    }
  }
  p.restore();
}
