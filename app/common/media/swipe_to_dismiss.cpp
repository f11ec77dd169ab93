/*
 * Wraps a viewer's content and turns a mostly vertical left-button drag into an offset that moves
 * and shrinks it. An application-wide event filter follows each press through undecided to either
 * vertical or not ours, and takes events away from the content only once the drag is vertical. All
 * movement goes through `setOffset`, whether it comes from the mouse or the settle animation. On
 * release, distance or speed decides between asking the navigator to pop and springing back.
 * `active` gates all this, so neither a zoomed nor a closing viewer can be dragged.
 */
#include "app/common/media/swipe_to_dismiss.h"

#include <QApplication>
#include <QEasingCurve>
#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>

#include <cmath>

#include "app/common/media/zoom_controller.h"
#include "kit/completer.h"
#include "kit/ui/motion.h"
#include "kit/ui/navigator.h"

using namespace Qt::StringLiterals;

namespace {
constexpr qreal swipeSlop = 8;            // movement before a press becomes a drag of one direction
constexpr quint64 swipeVelocityWindowMs = 100;
}  // namespace

SwipeToDismiss::SwipeToDismiss(QWidget *child, ZoomController *zoomController, QWidget *parent)
    : QWidget(parent), content(child) {
  setObjectName(u"swipeToDismiss"_s);
  content->setParent(this);
  settle = new QVariantAnimation(this);
  settle->setStartValue(0.0);
  settle->setEndValue(1.0);
  settle->setDuration(settleMs);
  connect(settle, &QVariantAnimation::valueChanged, this, [this](const QVariant &t) {
    // The animation runs evenly from 0 to 1 and the easing is applied here. From an offset of 80,
    // half the time gives 0.875 of the way, so 10 pixels are left.
    setOffset(settleFrom * (1 - QEasingCurve(QEasingCurve::OutCubic).valueForProgress(t.toReal())));
  });
  setZoomController(zoomController);
  // The content's own widgets get the mouse first; watching at the application level sees each event
  // once, whichever of them takes it, without standing in their way.
  qApp->installEventFilter(this);
}

SwipeToDismiss::~SwipeToDismiss() {
  qApp->removeEventFilter(this);
  disconnect(zoomWatch);
}

void SwipeToDismiss::setZoomController(ZoomController *controller) {
  if (controller == zoom) return;
  disconnect(zoomWatch);
  zoom = controller;
  if (zoom) zoomWatch = connect(zoom, &ZoomController::changed, this, [this] { update(); });
  update();
}

// The small margin lets a scale that is a rounding error above 1 count as not zoomed.
bool SwipeToDismiss::zoomedIn() const { return zoom && zoom->scale() > 1.01; }

// Distance counts the same up or down: an offset of 160 or -160 gives 0.5, so the content is at 95
// percent size and the black at 0.625 opacity.
qreal SwipeToDismiss::progress() const { return std::clamp(std::abs(dragOffset) / fadeDistance, 0.0, 1.0); }

void SwipeToDismiss::setOffset(qreal value) {
  if (value == dragOffset) return;
  dragOffset = value;
  layoutChild();
  update();
  emit offsetChanged(dragOffset);
}

void SwipeToDismiss::layoutChild() {
  const qreal shrink = 1 - 0.1 * progress();
  // Measured from the wrapper's size, not the content's current one, so the shrinking does not add
  // up from move to move.
  const QSizeF size = QSizeF(this->size()) * shrink;
  const QPointF centre = QRectF(rect()).center() + QPointF(0, dragOffset);
  content->setGeometry(QRectF(centre - QPointF(size.width() / 2, size.height() / 2), size).toRect());
}

void SwipeToDismiss::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  layoutChild();
}

void SwipeToDismiss::paintEvent(QPaintEvent *) {
  QPainter p(this);
  QColor black(Qt::black);
  black.setAlphaF(float(1 - 0.75 * progress()));
  p.fillRect(rect(), black);
}

void SwipeToDismiss::stopSettle() { settle->stop(); }

void SwipeToDismiss::springBack() {
  // Set before the start, because each animation step scales this value.
  settleFrom = dragOffset;
  if (!kit::Motion::enabled() || settleFrom == 0) {
    setOffset(0);
    return;
  }
  settle->start();
}

void SwipeToDismiss::dragEnded(qreal velocity) {
  // Either limit is enough, and speed counts in both directions.
  if (std::abs(dragOffset) > dismissDistance || std::abs(velocity) > dismissVelocity) {
    // Set before asking, so that no new drag starts while the page decides.
    gone = true;
    kit::Navigator *nav = kit::Navigator::of(this);
    if (!nav) {
      gone = false;
      springBack();
      return;
    }
    kit::Alive alive(this);
    // A coroutine's parameters are kept in its frame, but a lambda's captures would die with the
    // lambda, so everything is passed in. The wrapper may be destroyed during the wait, which is
    // why `alive` is tested before `self` is used.
    auto closing = [](kit::Navigator *nav, kit::Alive alive, SwipeToDismiss *self) -> kit::Task<void> {
      auto asking = nav->maybePop();
      const bool handled = co_await asking;
      // Nothing to close: the content comes back and can be dragged again.
      if (!handled && alive) {
        self->gone = false;
        self->springBack();
      }
    };
    kit::detach(closing(nav, alive, this), u"SwipeToDismiss.dismiss"_s);
    return;
  }
  springBack();
}

void SwipeToDismiss::cancelContentPress(QWidget *grabber) {
  if (!grabber) return;
  // The two events sent below pass through the application's filter as well; the flag keeps
  // `eventFilter` from treating them as part of the gesture.
  forwarding = true;
  // Back to where the press began, then released far outside, where no button takes it as a click.
  const QPointF back = grabber->mapFromGlobal(pressAt);
  QMouseEvent move(QEvent::MouseMove, back, pressAt, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(grabber, &move);
  const QPointF outside(-100000, -100000);
  QMouseEvent release(QEvent::MouseButtonRelease, outside, grabber->mapToGlobal(outside), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QCoreApplication::sendEvent(grabber, &release);
  forwarding = false;
}

bool SwipeToDismiss::eventFilter(QObject *watched, QEvent *event) {
  const QEvent::Type type = event->type();
  if (forwarding || (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease))
    return false;
  auto *widget = qobject_cast<QWidget *>(watched);
  if (!widget || !isVisible() || (widget != this && !isAncestorOf(widget))) return false;
  auto *mouse = static_cast<QMouseEvent *>(event);

  if (type == QEvent::MouseButtonPress) {
    if (mouse->button() != Qt::LeftButton) return false;
    gesture = active() ? Gesture::undecided : Gesture::none;
    pressAt = mouse->globalPosition();
    recent.clear();
    return false;
  }

  if (type == QEvent::MouseMove) {
    if (!(mouse->buttons() & Qt::LeftButton)) return false;
    const QPointF moved = mouse->globalPosition() - pressAt;
    if (gesture == Gesture::undecided) {
      if (std::max(std::abs(moved.x()), std::abs(moved.y())) < swipeSlop) return false;
      // A tie goes to the content: a move of (6, 9) is claimed, (9, 9) is not. Once given up, the
      // gesture stays with the content until the next press.
      if (std::abs(moved.y()) <= std::abs(moved.x()) || !active()) {
        gesture = Gesture::notMine;
        return false;
      }
      gesture = Gesture::vertical;
      // A drag may catch the content while it springs back; it then carries on from the offset
      // reached.
      stopSettle();
      offsetAtClaim = dragOffset;
      cancelContentPress(widget);
    }
    if (gesture != Gesture::vertical) return false;
    if (!active()) {
      // Zoomed in mid-drag: the content has the pointer now.
      gesture = Gesture::notMine;
      springBack();
      return false;
    }
    setOffset(offsetAtClaim + moved.y());
    recent.push_back({mouse->globalPosition().y(), mouse->timestamp()});
    while (recent.size() > 1 && recent.back().ms - recent.front().ms > swipeVelocityWindowMs) recent.pop_front();
    return true;
  }

  // Release.
  if (mouse->button() != Qt::LeftButton) return false;
  const Gesture was = gesture;
  gesture = Gesture::none;
  if (was != Gesture::vertical) return false;
  qreal velocity = 0;
  // Holding still for over 100 ms before letting go leaves the speed at 0, so only distance
  // counts.
  if (recent.size() >= 2 && mouse->timestamp() - recent.back().ms <= swipeVelocityWindowMs) {
    const quint64 dt = recent.back().ms - recent.front().ms;
    // Moving 60 pixels in 50 ms gives 1200 pixels per second, enough to dismiss.
    if (dt > 0) velocity = (recent.back().y - recent.front().y) * 1000.0 / qreal(dt);
  }
  if (active()) dragEnded(velocity);
  else springBack();
  // The content already got its release when the drag was claimed, so it must not see this one.
  return true;
}
