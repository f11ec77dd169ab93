/*
 * Adds a copy focus to a list view: the view's current index names the card, and `valueIndex`
 * names a value within it, or -1 for the whole card. Mouse presses and arrow keys move this focus,
 * and the copy shortcut and context menu act on it. Subclasses supply `valuesOf` and `valueRects`,
 * whose indices must refer to the same values. Delegates ask `isFocusedCard` and
 * `paintedFocusValue` where to draw the ring, so changes to the focus are followed by a viewport
 * update.
 */
#include "app/admin/console/admin_copyable_list.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>

#include <memory>

#include "kit/ui/theme.h"

using namespace Qt::StringLiterals;

AdminCopyableList::AdminCopyableList(QWidget *parent) : QListView(parent) {
  setFocusPolicy(Qt::StrongFocus);
  setSelectionMode(QAbstractItemView::NoSelection);
}

void AdminCopyableList::focusValue(int row, int value) {
  if (!model() || row < 0 || row >= model()->rowCount()) return;
  const QModelIndex index = model()->index(row, 0);
  // This must come before `valueIndex` is set, because `currentChanged` resets it to -1 when the
  // row changes.
  if (currentIndex() != index) setCurrentIndex(index);
  const QList<Value> values = valuesOf(row);
  // An index out of range or a value with no text falls back to the card itself.
  valueIndex = value >= 0 && value < values.size() && !values[value].text.isEmpty() ? value : -1;
  viewport()->update();
}

bool AdminCopyableList::isFocusedCard(int row) const {
  return hasFocus() && currentIndex().isValid() && currentIndex().row() == row;
}

int AdminCopyableList::paintedFocusValue(int row) const { return isFocusedCard(row) ? valueIndex : -1; }

// Returns a menu even for a row that doesn't exist, then without entries, so callers test
// `isEmpty`. The text is captured by value because the list from `valuesOf` is gone by the time an
// entry is chosen.
QMenu *AdminCopyableList::copyMenu(int row, QWidget *parent) {
  auto *menu = new QMenu(parent);
  menu->setObjectName(u"cardCopyMenu"_s);
  if (!model() || row < 0 || row >= model()->rowCount()) return menu;
  for (const Value &v : valuesOf(row)) {
    if (v.text.isEmpty()) continue;
    const QString text = v.text;
    menu->addAction(u"Copy "_s + v.label, this, [this, text] { copy(text); });
  }
  return menu;
}

void AdminCopyableList::paintFocusRing(QPainter &p, const QRect &rect, qreal radius) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(kit::theme().colors.primary, 2));
  // The 2 pixel pen is centred on its path, so insetting by 1 keeps the ring inside `rect`.
  p.setBrush(Qt::NoBrush);
  p.drawRoundedRect(QRectF(rect).adjusted(1, 1, -1, -1), radius, radius);
  p.restore();
}

bool AdminCopyableList::activate(int) { return false; }

void AdminCopyableList::copy(const QString &text) {
  QGuiApplication::clipboard()->setText(text);
  emit copied(text);
}

QString AdminCopyableList::cardText(int row) const {
  return model() ? model()->data(model()->index(row, 0), Qt::DisplayRole).toString() : QString();
}

// Skips values without text. With values "a", "" and "c", right from 0 gives 2, right from 2 stays
// at 2, and left from 0 gives -1. Starting at -1, a step right begins at value 0.
int AdminCopyableList::nextValue(int row, int from, int step) const {
  const QList<Value> values = valuesOf(row);
  for (int i = from + step; i >= 0 && i < values.size(); i += step)
    if (!values[i].text.isEmpty()) return i;
  return step < 0 ? -1 : from;  // left of the first value is the card; right of the last stays
}

void AdminCopyableList::keyPressEvent(QKeyEvent *event) {
  const int row = currentIndex().isValid() ? currentIndex().row() : -1;
  if (row >= 0 && event->matches(QKeySequence::Copy)) {
    const QList<Value> values = valuesOf(row);
    // The index is checked against a fresh list, since the card may have fewer values than when it
    // was focused.
    copy(valueIndex >= 0 && valueIndex < values.size() ? values[valueIndex].text : cardText(row));
    event->accept();
    return;
  }
  if (row >= 0 && event->modifiers() == Qt::NoModifier) {
    switch (event->key()) {
      case Qt::Key_Left:
      case Qt::Key_Right:
        valueIndex = nextValue(row, valueIndex, event->key() == Qt::Key_Right ? 1 : -1);
        viewport()->update();
        event->accept();
        return;
      case Qt::Key_Return:
      case Qt::Key_Enter:
      case Qt::Key_Space:
        if (activate(row)) {
          event->accept();
          return;
        }
        // An activation that wasn't handled goes on to `QListView` below.
        break;
      default:
        break;
    }
  }
  QListView::keyPressEvent(event);
}

void AdminCopyableList::contextMenuEvent(QContextMenuEvent *event) {
  QModelIndex index;
  QPoint at;
  if (event->reason() == QContextMenuEvent::Mouse) {
    index = indexAt(event->pos());
    at = event->globalPos();
  } else {
    index = currentIndex();
    const QList<QRect> rects = index.isValid() ? valueRects(index.row()) : QList<QRect>();
    // A menu opened from the keyboard has no pointer position, so it opens just inside the focused
    // value, or the card if no value has the focus.
    const QRect anchor = valueIndex >= 0 && valueIndex < rects.size() ? rects[valueIndex] : visualRect(index);
    at = viewport()->mapToGlobal(anchor.topLeft() + QPoint(16, 16));
  }
  if (!index.isValid()) return;
  // `exec` blocks until the menu closes; the smart pointer then deletes it, so menus don't pile up
  // as children of the list.
  std::unique_ptr<QMenu> menu(copyMenu(index.row(), this));
  if (!menu->isEmpty()) menu->exec(at);
}

void AdminCopyableList::mousePressEvent(QMouseEvent *event) {
  QListView::mousePressEvent(event);
  const QModelIndex index = indexAt(event->pos());
  if (!index.isValid()) return;
  const QList<QRect> rects = valueRects(index.row());
  int hit = -1;
  for (int i = 0; i < rects.size(); ++i)
    if (rects[i].contains(event->pos())) hit = i;
  // A press on a card but outside its values leaves `hit` at -1 and focuses the whole card.
  focusValue(index.row(), hit);
}

void AdminCopyableList::focusInEvent(QFocusEvent *event) {
  QListView::focusInEvent(event);
  // Gives the keyboard a starting point when the list gains focus with no current card.
  if (!currentIndex().isValid() && model() && model()->rowCount() > 0) setCurrentIndex(model()->index(0, 0));
  viewport()->update();
}

void AdminCopyableList::focusOutEvent(QFocusEvent *event) {
  QListView::focusOutEvent(event);
  viewport()->update();
}

void AdminCopyableList::currentChanged(const QModelIndex &current, const QModelIndex &previous) {
  // A value's index has meaning only within its own card, so moving to another row starts at the
  // card again.
  if (current.row() != previous.row()) valueIndex = -1;
  QListView::currentChanged(current, previous);
  viewport()->update();
}
