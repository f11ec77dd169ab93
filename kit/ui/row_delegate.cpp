/*
 * Lays out and paints a list row from the RowContent a subclass gives for an index, and turns
 * clicks on the row's text button into actionClicked. paint() works inwards from both sides: the
 * leading square fixes the left edge of the text, the action or busy ring and then the trailing
 * text fix the right, and title and subtitle are elided to what remains. paint() and editorEvent()
 * share actionRect(), so the drawn button and the clickable area agree. Row sizes are cached until
 * the theme changes.
 */
#include "kit/ui/row_delegate.h"

#include <QMouseEvent>
#include <QPainter>

#include "kit/ui/theme.h"

namespace kit::ui {

RowDelegate::RowDelegate(QObject *parent) : QStyledItemDelegate(parent) {
  // The theme's fonts decide the heights.
  connect(ThemeHost::instance(), &ThemeHost::themeChanged, this, [this] {
    // Cleared before the signal, because views react to it by asking sizeHint() again and would
    // get the old heights.
    sizes.clear();
    emit sizeHintChanged({});
  });
}

QRect RowDelegate::contentRect(const QRect &row) const {
  return row.adjusted(horizontalPadding, verticalPadding, -horizontalPadding, -verticalPadding);
}

QSize RowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const {
  const bool twoLines = !content(index).subtitle.isEmpty();
  // The subtitle flag takes the lowest bit and the width the rest: 320 wide with a subtitle gives
  // 641. Padding and leadingSize aren't in the key, so a subclass has to set them before the first
  // call.
  const quint64 key = (quint64(quint32(option.rect.width())) << 1) | (twoLines ? 1 : 0);
  auto it = sizes.constFind(key);
  if (it != sizes.cend()) return *it;
  const ThemeData &t = theme();
  int text = QFontMetrics(t.font(t.text.titleSmall)).height();
  if (twoLines) text += 4 + QFontMetrics(t.font(t.text.bodyMedium)).height();
  // With the default sizes, lines of 20 and 18 make 42 of text, less than the leading square of
  // 48, so the row is 48 + 20 = 68 high.
  const QSize size(option.rect.width(), std::max(leadingSize, text) + 2 * verticalPadding);
  sizes.insert(key, size);
  return size;
}

QRect RowDelegate::actionRect(const QRect &row, const QModelIndex &index) const {
  const QString action = content(index).action;
  if (action.isEmpty()) return {};
  const ThemeData &t = theme();
  const QRect r = contentRect(row);
  const int width = QFontMetrics(t.font(t.text.labelLarge)).horizontalAdvance(action) + 24;
  const int height = std::min(r.height(), 36);
  // QRect::right() is left + width - 1, hence the + 1: a right edge of 383 and a width of 80 give
  // a left of 304.
  return {r.right() - width + 1, r.center().y() - height / 2, width, height};
}

void RowDelegate::paintLeading(QPainter &, const QRect &, const QStyleOptionViewItem &, const QModelIndex &) const {}

// The check's points are fixed offsets for the 14 by 14 mark and don't scale with it. Pen and
// brush stay changed for the caller.
void RowDelegate::paintVerifiedMark(QPainter &p, const QRectF &mark, const QPalette &pal) {
  p.setPen(Qt::NoPen);
  p.setBrush(pal.color(QPalette::Highlight));
  p.drawEllipse(mark);
  p.setPen(QPen(pal.color(QPalette::HighlightedText), 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawPolyline(QPolygonF({mark.topLeft() + QPointF(3.8, 7.2), mark.topLeft() + QPointF(6.2, 9.6),
                             mark.topLeft() + QPointF(10.4, 4.8)}));
}

// paint() calls this only when afterTitleWidth() is above 0 and keeps that width free, so a
// subclass with marks overrides both.
int RowDelegate::paintAfterTitle(QPainter &, const QRect &, const QStyleOptionViewItem &, const QModelIndex &) const {
  return 0;
}

void RowDelegate::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const {
  const RowContent row = content(index);
  const ThemeData &t = theme();
  const QPalette &pal = option.palette;
  const QRect r = contentRect(option.rect);
  p->save();
  p->setRenderHint(QPainter::Antialiasing);
  if (option.state & QStyle::State_Selected)
    p->fillRect(option.rect, pal.color(QPalette::Highlight).lighter(185));
  else if (option.state & QStyle::State_MouseOver)
    p->fillRect(option.rect, pal.color(QPalette::AlternateBase));

  const QRect leading(r.left(), r.center().y() - leadingSize / 2, leadingSize, leadingSize);
  // The painter isn't saved around this call, so a clip or transform left by an override would
  // carry over to the rest of the row.
  paintLeading(*p, leading, option, index);

  int right = r.right();
  const QRect action = actionRect(option.rect, index);
  // The action wins when a row has both an action and a busy ring.
  if (!action.isEmpty()) {
    p->setFont(t.font(t.text.labelLarge));
    p->setPen(pal.color(actionRole));
    p->drawText(action, Qt::AlignCenter, row.action);
    right = action.left() - 8;
  } else if (row.busy) {
    const QRectF ring(r.right() - 18, r.center().y() - 9, 18, 18);
    p->setPen(QPen(pal.color(actionRole), 2, Qt::SolidLine, Qt::RoundCap));
    p->setBrush(Qt::NoBrush);
    p->drawArc(ring.adjusted(1, 1, -1, -1), 90 * 16, -270 * 16);
    right = int(ring.left()) - 10;
  }

  const QFont small = t.font(t.text.bodySmall);
  const QFont titleFont = t.font(t.text.titleSmall);
  const QFont subtitleFont = t.font(t.text.bodyMedium);
  const int left = leading.right() + 14;
  int textRight = right;
  if (!row.trailing.isEmpty()) textRight -= QFontMetrics(small).horizontalAdvance(row.trailing) + 10;
  const int textWidth = std::max(0, textRight - left);

  const int titleHeight = QFontMetrics(titleFont).height();
  const int subtitleHeight = row.subtitle.isEmpty() ? 0 : 4 + QFontMetrics(subtitleFont).height();
  const int top = r.center().y() - (titleHeight + subtitleHeight) / 2;
  const int marks = afterTitleWidth(index);
  const QString title = QFontMetrics(titleFont).elidedText(row.title, Qt::ElideRight, std::max(0, textWidth - marks));
  p->setFont(titleFont);
  p->setPen(pal.color(titleRole));
  const QRect titleBox(left, top, textWidth, titleHeight);
  p->drawText(titleBox, Qt::AlignLeft | Qt::AlignVCenter, title);
  if (marks > 0) {
    const int x = left + QFontMetrics(titleFont).horizontalAdvance(title) + 4;
    paintAfterTitle(*p, QRect(x, top, marks, titleHeight), option, index);
  }
  if (!row.subtitle.isEmpty()) {
    p->setFont(subtitleFont);
    p->setPen(pal.color(QPalette::PlaceholderText));
    // simplified() turns line breaks into spaces, which keeps a text of several lines on one.
    const QString subtitle = QFontMetrics(subtitleFont).elidedText(row.subtitle.simplified(), Qt::ElideRight, textWidth);
    p->drawText(QRect(left, top + titleHeight + 4, textWidth, subtitleHeight - 4), Qt::AlignLeft | Qt::AlignVCenter, subtitle);
  }
  if (!row.trailing.isEmpty()) {
    p->setFont(small);
    p->setPen(pal.color(QPalette::PlaceholderText));
    p->drawText(QRect(textRight + 10, top, right - textRight - 10, titleHeight), Qt::AlignRight | Qt::AlignVCenter,
                row.trailing);
  }
  p->restore();
}

bool RowDelegate::editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                              const QModelIndex &index) {
  if (event->type() == QEvent::MouseButtonRelease) {
    auto *mouse = static_cast<QMouseEvent *>(event);
    if (mouse->button() == Qt::LeftButton && actionRect(option.rect, index).contains(mouse->position().toPoint())) {
      emit actionClicked(index);
      return true;
    }
  }
  return QStyledItemDelegate::editorEvent(event, model, option, index);
}

}  // namespace kit::ui
