/*
 * Keeps a layer in step with whichever widget currently holds it, by filtering that parent's
 * events and asking the subclass to place itself again after a resize or a change of parent.
 */
#include "app/common/window_layer.h"

#include <QEvent>

// No relayout() here: it is pure virtual, and the subclass is not constructed yet.
WindowLayer::WindowLayer(QWidget *parent) : QWidget(parent) { watchParent(); }

QRect WindowLayer::area() const { return parentWidget() ? parentWidget()->rect() : QRect(); }

void WindowLayer::watchParent() {
  if (watched == parentWidget()) return;
  if (watched) watched->removeEventFilter(this);
  watched = parentWidget();
  if (watched) watched->installEventFilter(this);
}

bool WindowLayer::event(QEvent *event) {
  if (event->type() == QEvent::ParentChange) {
    watchParent();
    relayout();
  }
  return QWidget::event(event);
}

bool WindowLayer::eventFilter(QObject *object, QEvent *event) {
  if (object == watched && event->type() == QEvent::Resize) relayout();
  return false;
}
