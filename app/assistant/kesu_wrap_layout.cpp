/*
 * Flows items into lines by their size hints. One routine, arrange(), does both the measuring and
 * the placing, so the height Qt is told for a width matches what setGeometry() then uses at that
 * width. The items belong to the layout until takeAt() hands them out.
 */
#include "app/assistant/kesu_wrap_layout.h"

#include <QWidget>

#include <algorithm>

KesuWrapLayout::KesuWrapLayout(QWidget *parent, int spacing, bool centred) : QLayout(parent), gap(spacing), centre(centred) {
  setContentsMargins(0, 0, 0, 0);
}

// Deletes the layout items only; the widgets behind them belong to their parent widget.
KesuWrapLayout::~KesuWrapLayout() {
  while (QLayoutItem *item = takeAt(0)) delete item;
}

void KesuWrapLayout::addItem(QLayoutItem *item) { items.append(item); }

QLayoutItem *KesuWrapLayout::takeAt(int index) {
  if (index < 0 || index >= items.size()) return nullptr;
  return items.takeAt(index);
}

// The widest and the tallest minimum are enough, since each item can have a line to itself.
QSize KesuWrapLayout::minimumSize() const {
  QSize size;
  for (const QLayoutItem *item : items) size = size.expandedTo(item->minimumSize());
  const QMargins m = contentsMargins();
  return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize KesuWrapLayout::sizeHint() const {
  int width = 0, height = 0;
  for (const QLayoutItem *item : items) {
    if (item->isEmpty()) continue;
    width += item->sizeHint().width() + (width ? gap : 0);
    height = std::max(height, item->sizeHint().height());
  }
  const QMargins m = contentsMargins();
  return {width + m.left() + m.right(), height + m.top() + m.bottom()};
}

void KesuWrapLayout::setGeometry(const QRect &rect) {
  QLayout::setGeometry(rect);
  arrange(rect, true);
}

int KesuWrapLayout::arrange(const QRect &rect, bool apply) const {
  const QRect area = rect.marginsRemoved(contentsMargins());
  int y = area.y();
  int lineHeight = 0;
  QList<QLayoutItem *> line;
  int lineWidth = 0;
  const auto place = [&] {
    int x = area.x() + (centre ? std::max(0, (area.width() - lineWidth) / 2) : 0);
    for (QLayoutItem *item : line) {
      const QSize hint = item->sizeHint();
      const int w = std::min(hint.width(), area.width());
      // Centres the item in its line's height, so place() must run before lineHeight is reset.
      if (apply) item->setGeometry(QRect(QPoint(x, y + (lineHeight - hint.height()) / 2), QSize(w, hint.height())));
      x += w + gap;
    }
  };
  for (QLayoutItem *item : items) {
    if (item->isEmpty()) continue;
    const QSize hint = item->sizeHint();
    const int w = std::min(hint.width(), area.width());
    // With width 100, gap 8 and items 40, 40 and 30 wide, the first two make 88 and the third
    // would make 126, so it starts a new line. An item that is first on its line never wraps.
    if (!line.isEmpty() && lineWidth + gap + w > area.width()) {
      place();
      y += lineHeight + gap;
      line.clear();
      lineWidth = 0;
      lineHeight = 0;
    }
    lineWidth += (line.isEmpty() ? 0 : gap) + w;
    lineHeight = std::max(lineHeight, hint.height());
    line << item;
  }
  // The loop places a line only when the next one starts, so the last is still waiting here.
  if (!line.isEmpty()) place();
  const QMargins m = contentsMargins();
  return y + lineHeight - rect.y() + m.bottom();
}
