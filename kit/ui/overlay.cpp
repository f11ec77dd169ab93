/*
 * Keeps a list of widgets floating over a navigator, each placed from its stored position and the
 * navigator's current rectangle. Inserting makes a widget a child of the navigator and filters its
 * events, so that its layout requests place it again. Navigator resizes and restacking are not
 * noticed here; relayout() and raiseEntries() must be called for them. List order is stacking
 * order, last on top.
 */
#include "kit/ui/overlay.h"

#include <QEvent>

#include "kit/ui/navigator.h"

namespace kit {

Overlay::Overlay(Navigator *navigator) : QObject(navigator), nav(navigator) {}

void Overlay::insert(QWidget *entry, const OverlayPosition &position) {
  if (!entry) return;
  // A widget inserted again moves to the top with its new position instead of being listed twice.
  remove(entry);
  entry->setParent(nav);
  items.push_back({entry, position});
  entry->installEventFilter(this);
  place(items.back());
  entry->show();
  entry->raise();
}

void Overlay::setPosition(QWidget *entry, const OverlayPosition &position) {
  for (auto &e : items) {
    if (e.widget == entry) {
      e.position = position;
      place(e);
    }
  }
}

void Overlay::remove(QWidget *entry) {
  auto it = std::find_if(items.begin(), items.end(), [entry](const Entry &e) { return e.widget == entry; });
  if (it == items.end()) return;
  items.erase(it);
  if (entry) {
    entry->removeEventFilter(this);
    entry->hide();
    // The widget is not deleted: it leaves hidden and without a parent, so the navigator no longer
    // destroys it.
    entry->setParent(nullptr);
  }
}

bool Overlay::contains(QWidget *entry) const {
  return std::any_of(items.begin(), items.end(), [entry](const Entry &e) { return e.widget == entry; });
}

QList<QWidget *> Overlay::entries() const {
  QList<QWidget *> list;
  for (auto &e : items) {
    if (e.widget) list << e.widget.data();
  }
  return list;
}

Overlay *Overlay::of(QWidget *widget, bool rootNavigator) {
  Navigator *n = Navigator::of(widget, rootNavigator);
  return n ? n->overlay() : nullptr;
}

void Overlay::relayout() {
  for (auto &e : items) place(e);
}

void Overlay::raiseEntries() {
  // Entries whose widget has been destroyed must go first, as the loop below dereferences each
  // one.
  items.erase(std::remove_if(items.begin(), items.end(), [](const Entry &e) { return !e.widget; }), items.end());
  for (auto &e : items) e.widget->raise();
}

bool Overlay::eventFilter(QObject *watched, QEvent *event) {
  if (event->type() == QEvent::LayoutRequest) {
    for (auto &e : items) {
      if (e.widget == watched) place(e);
    }
  }
  return QObject::eventFilter(watched, event);
}

void Overlay::place(const Entry &entry) {
  QWidget *w = entry.widget;
  if (!w) return;
  const OverlayPosition &p = entry.position;
  const QRect area = nav->rect().marginsRemoved(p.margins);
  // A widget without a layout can hint (-1, -1); the last step raises that to zero.
  const QSize hint = w->sizeHint().expandedTo(w->minimumSizeHint()).expandedTo(QSize(0, 0));
  int width = p.fillWidth ? area.width() : std::min(hint.width(), area.width());
  int height;
  if (p.fillHeight)
    height = area.height();
  else
    height = std::min(w->hasHeightForWidth() ? w->heightForWidth(width) : hint.height(), area.height());
  width = std::clamp(width, 0, w->maximumWidth());
  height = std::clamp(height, 0, w->maximumHeight());
  int x = area.x();
  // QRect::right() is x + width - 1, hence the + 1: with x 10 and width 100 it is 109, and a 30
  // wide entry starts at 80.
  if (p.alignment & Qt::AlignRight)
    x = area.right() + 1 - width;
  else if (p.alignment & Qt::AlignHCenter)
    x = area.x() + (area.width() - width) / 2;
  int y = area.y();
  if (p.alignment & Qt::AlignBottom)
    y = area.bottom() + 1 - height;
  else if (p.alignment & Qt::AlignVCenter)
    y = area.y() + (area.height() - height) / 2;
  w->setGeometry(x, y, width, height);
}

}  // namespace kit
