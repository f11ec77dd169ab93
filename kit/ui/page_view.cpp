/*
 * Keeps child pages in one row or column and shows the part that a single fractional offset points
 * at. Drags, the wheel and the calls that turn pages end in setOffset(), which clamps the offset
 * and has layoutPages() move and hide the pages. A drag or an animation moves just the offset;
 * current keeps the old page until settle() brings the two together and reports the change. A new
 * animation first stops the one before it.
 */
#include "kit/ui/page_view.h"

#include <QMouseEvent>
#include <QVariantAnimation>
#include <QWheelEvent>

#include <cmath>

#include "kit/ui/motion.h"

namespace kit {

PageView::PageView(QWidget *parent) : QWidget(parent) {}

PageView::PageView(Qt::Orientation orientation, QWidget *parent) : QWidget(parent), axis(orientation) {}

void PageView::setOrientation(Qt::Orientation orientation) {
  if (orientation == axis) return;
  axis = orientation;
  if (dragging) {
    dragging = false;
    settle(int(std::lround(offset)));
  }
  wheelAccumulated = 0;
  layoutPages();
}

int PageView::extent() const { return axis == Qt::Horizontal ? width() : height(); }

qreal PageView::along(const QPointF &point) const { return axis == Qt::Horizontal ? point.x() : point.y(); }

int PageView::addPage(QWidget *page) {
  insertPage(count(), page);
  return count() - 1;
}

void PageView::insertPage(int index, QWidget *page) {
  if (!page) return;
  index = std::clamp(index, 0, count());
  page->setParent(this);
  pages.insert(index, page);
  // A page put at or before the current one pushes it up by one, so the number follows to keep the
  // same page in view: inserting at 0 while page 2 shows makes it page 3. No pageChanged is sent
  // for this.
  if (count() > 1 && index <= current) {
    ++current;
    offset = current;
  }
  layoutPages();
  page->show();
}

void PageView::removePage(QWidget *page) {
  const int index = pages.indexOf(page);
  if (index < 0) return;
  stopAnimation();
  pages.removeAt(index);
  page->hide();
  page->setParent(nullptr);
  const int before = current;
  // Removing an earlier page lowers the number of the shown one; removing the shown page brings in
  // its successor, or its predecessor if it was last. The first case sends pageChanged too,
  // because the index differs though the page is the same.
  if (index < current || current >= count()) current = std::max(0, current - 1);
  offset = current;
  layoutPages();
  if (before != current || index == before) {
    if (count() > 0) emit pageChanged(current);
  }
}

QWidget *PageView::page(int index) const { return index >= 0 && index < count() ? pages[index].data() : nullptr; }

void PageView::jumpToPage(int index) {
  if (count() == 0) return;
  stopAnimation();
  settle(std::clamp(index, 0, count() - 1));
}

void PageView::animateToPage(int index, int durationMs, const QEasingCurve &curve) {
  if (count() == 0) return;
  index = std::clamp(index, 0, count() - 1);
  stopAnimation();
  if (!Motion::enabled() || durationMs <= 0 || !isVisible()) {
    settle(index);
    return;
  }
  animation = new QVariantAnimation(this);
  animation->setStartValue(offset);
  animation->setEndValue(qreal(index));
  animation->setDuration(durationMs);
  animation->setEasingCurve(curve);
  connect(animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) { setOffset(v.toReal()); });
  connect(animation, &QVariantAnimation::finished, this, [this, index] {
    animation->deleteLater();
    // Cleared before settle(), so a pageChanged slot can start another animation without touching
    // this finished one.
    animation = nullptr;
    settle(index);
  });
  animation->start();
}

void PageView::setInteractive(bool on) {
  if (userPaging == on) return;
  userPaging = on;
  // A drag under way when paging is switched off goes back to its page.
  if (!on && dragging) {
    dragging = false;
    animateToPage(int(std::lround(dragStartOffset)), 200);
  }
  wheelAccumulated = 0;
}

void PageView::stopAnimation() {
  if (!animation) return;
  // Disconnected first, so that an abandoned move can't reach settle() with its old target.
  animation->disconnect(this);
  animation->stop();
  animation->deleteLater();
  animation = nullptr;
}

void PageView::settle(int index) {
  const int before = current;
  current = index;
  setOffset(index);
  if (before != current) emit pageChanged(current);
}

void PageView::setOffset(qreal value) {
  offset = std::clamp(value, 0.0, qreal(std::max(0, count() - 1)));
  layoutPages();
}

void PageView::layoutPages() {
  const int length = extent();
  for (int i = 0; i < count(); ++i) {
    QWidget *p = pages[i];
    if (!p) continue;
    // In a view 400 wide at offset 1.25, page 1 lies at -100 and page 2 at 300.
    const int at = int(std::lround((i - offset) * length));
    if (axis == Qt::Horizontal)
      p->setGeometry(at, 0, width(), height());
    else
      p->setGeometry(0, at, width(), height());
    // Only pages that touch the view are shown, so far-off pages cost nothing to paint; hidden pages
    // keep their state.
    p->setVisible(std::abs(i - offset) < 1.0);
  }
}

void PageView::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  layoutPages();
}

void PageView::mousePressEvent(QMouseEvent *event) {
  // mouseMoveEvent() divides by extent(), so a drag doesn't start in a view without length.
  if (!userPaging || event->button() != Qt::LeftButton || extent() == 0) return QWidget::mousePressEvent(event);
  stopAnimation();
  dragging = true;
  dragStart = along(event->position());
  dragStartOffset = offset;
  event->accept();
}

void PageView::mouseMoveEvent(QMouseEvent *event) {
  if (!dragging) return QWidget::mouseMoveEvent(event);
  setOffset(dragStartOffset - (along(event->position()) - dragStart) / extent());
  event->accept();
}

void PageView::mouseReleaseEvent(QMouseEvent *event) {
  if (!dragging) return QWidget::mouseReleaseEvent(event);
  dragging = false;
  // From page 1 in a view 400 wide, 100 pixels to the left give 0.25 and target 2; 60 pixels give
  // 0.15 and go back to 1. animateToPage() clamps a target past either end.
  const qreal moved = offset - dragStartOffset;
  int target = int(std::lround(dragStartOffset));
  // A fifth of a page is enough to turn it.
  if (moved > 0.2)
    target += 1;
  else if (moved < -0.2)
    target -= 1;
  animateToPage(target, 200);
  event->accept();
}

void PageView::wheelEvent(QWheelEvent *event) {
  const int delta = axis == Qt::Horizontal ? event->angleDelta().x() : event->angleDelta().y();
  if (!userPaging || delta == 0) return QWidget::wheelEvent(event);
  wheelAccumulated += delta;
  // Small touchpad deltas add up to one wheel notch of 120 first: three events of 40 turn one
  // page. A larger delta also turns just one, since the sum is then reset.
  if (std::abs(wheelAccumulated) >= 120) {
    animateToPage(current + (wheelAccumulated < 0 ? 1 : -1));
    wheelAccumulated = 0;
  }
  event->accept();
}

}  // namespace kit
