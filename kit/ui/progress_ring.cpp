#include "kit/ui/progress_ring.h"

#include <QPainter>
#include <QVariantAnimation>

#include "kit/ui/motion.h"
#include "kit/ui/theme.h"

namespace kit {

ProgressRing::ProgressRing(QWidget *parent) : QWidget(parent) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFixedSize(diameter, diameter);
  spin = new QVariantAnimation(this);
  spin->setStartValue(0.0);
  spin->setEndValue(360.0);
  spin->setDuration(1000);
  spin->setLoopCount(-1);
  connect(spin, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
    angle = v.toDouble();
    update();
  });
}

void ProgressRing::setDiameter(int pixels) {
  diameter = pixels;
  setFixedSize(pixels, pixels);
}

void ProgressRing::showEvent(QShowEvent *event) {
  QWidget::showEvent(event);
  if (Motion::enabled()) spin->start();
}

void ProgressRing::hideEvent(QHideEvent *event) {
  spin->stop();
  QWidget::hideEvent(event);
}

void ProgressRing::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const ThemeData &theme = ThemeHost::instance()->theme();
  const QColor c = colour ? colour->of(theme) : theme.colors.primary;
  QPen pen(c, stroke);
  pen.setCapStyle(Qt::RoundCap);
  p.setPen(pen);
  const qreal inset = stroke / 2 + 0.5;
  const QRectF box = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
  // Qt counts angles anticlockwise in 1/16 degree.
  p.drawArc(box, int(-angle * 16), int(-270 * 16));
}

}  // namespace kit
