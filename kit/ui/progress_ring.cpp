/*
 * Draws a three-quarter arc and turns it with a looping animation, either as a widget of its own
 * or painted into a button's icon. Both classes get their angle from makeSpin() and their picture
 * from paintRing(); the widget repaints itself, while the button gets a fresh icon for each new
 * angle. Where Motion is disabled the animation isn't started and the arc stands still.
 */
#include "kit/ui/progress_ring.h"

#include <QAbstractButton>
#include <QPainter>
#include <QPixmap>
#include <QVariantAnimation>

#include <algorithm>

#include "kit/ui/motion.h"
#include "kit/ui/theme.h"

namespace kit {

ProgressRing::ProgressRing(QWidget *parent) : QWidget(parent) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFixedSize(diameter, diameter);
  spin = makeSpin(this, [this](qreal a) {
    angle = a;
    update();
  });
}

QVariantAnimation *ProgressRing::makeSpin(QObject *owner, std::function<void(qreal)> onAngle) {
  auto *spin = new QVariantAnimation(owner);
  spin->setStartValue(0.0);
  spin->setEndValue(360.0);
  spin->setDuration(1000);
  spin->setLoopCount(-1);
  QObject::connect(spin, &QVariantAnimation::valueChanged, owner,
                   [onAngle = std::move(onAngle)](const QVariant &v) { onAngle(v.toDouble()); });
  return spin;
}

void ProgressRing::setDiameter(int pixels) {
  diameter = pixels;
  setFixedSize(pixels, pixels);
}

// The loop is started on show and stopped on hide, so a hidden ring asks for no repaints.
void ProgressRing::showEvent(QShowEvent *event) {
  QWidget::showEvent(event);
  if (Motion::enabled()) spin->start();
}

void ProgressRing::hideEvent(QHideEvent *event) {
  spin->stop();
  QWidget::hideEvent(event);
}

void ProgressRing::paintRing(QPainter &p, const QRectF &box, qreal angle, const QColor &colour, qreal stroke) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  QPen pen(colour, stroke);
  pen.setCapStyle(Qt::RoundCap);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  // Half the pen lies outside the arc's path, so the path moves in by that much plus half a pixel:
  // 2.5 for a stroke of 4.
  const qreal inset = stroke / 2 + 0.5;
  // Qt counts angles anticlockwise in 1/16 degree.
  p.drawArc(box.adjusted(inset, inset, -inset, -inset), int(-angle * 16), int(-270 * 16));
  p.restore();
}

void ProgressRing::paintEvent(QPaintEvent *) {
  QPainter p(this);
  const ThemeData &theme = ThemeHost::instance()->theme();
  paintRing(p, QRectF(rect()), angle, colour ? colour->of(theme) : theme.colors.primary, stroke);
}

ButtonRing::ButtonRing(QAbstractButton *target, int pixels, std::optional<ThemeColor> c)
    : QObject(target), button(target), size(pixels), colour(std::move(c)) {
  spin = ProgressRing::makeSpin(this, [this](qreal a) {
    angle = a;
    draw();
  });
}

ButtonRing *ButtonRing::of(QAbstractButton *button, int size, std::optional<ThemeColor> colour) {
  if (auto *ring = button->findChild<ButtonRing *>(QString(), Qt::FindDirectChildrenOnly)) return ring;
  return new ButtonRing(button, size, std::move(colour));
}

void ButtonRing::setBusy(bool on) {
  // A repeated true would save the ring's own frame as the idle icon and lose the real one.
  if (on == busy) return;
  busy = on;
  if (on) {
    idle = button->icon();
    angle = 0;
    draw();
    if (Motion::enabled()) spin->start();
  } else {
    spin->stop();
    button->setIcon(idle);
  }
}

void ButtonRing::draw() {
  // The pixmap is made in device pixels but painted in logical ones: size 18 at ratio 2 gives 36
  // by 36 pixels, with a stroke of max(2, 18 / 9) = 2.
  const qreal ratio = button->devicePixelRatioF();
  QPixmap frame(int(size * ratio), int(size * ratio));
  frame.setDevicePixelRatio(ratio);
  frame.fill(Qt::transparent);
  {
    // The block ends the painter before the pixmap is copied into the icon.
    QPainter p(&frame);
    const ThemeData &theme = ThemeHost::instance()->theme();
    ProgressRing::paintRing(p, QRectF(0, 0, size, size).adjusted(1, 1, -1, -1), angle, colour ? colour->of(theme) : theme.colors.primary,
              std::max<qreal>(2, size / 9.0));
  }
  button->setIcon(QIcon(frame));
  if (button->iconSize().width() < size) button->setIconSize(QSize(size, size));
}

}  // namespace kit
