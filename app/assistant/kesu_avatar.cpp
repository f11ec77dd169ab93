#include "app/assistant/kesu_avatar.h"

#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include "kit/ui/motion.h"

KesuAvatar::KesuAvatar(int size, bool animated, QWidget *parent) : QWidget(parent), diameter(size) {
  setFixedSize(size, size);
  setAccessibleName(QStringLiteral("Kesu"));
  if (animated && kit::Motion::enabled()) {
    animation = new QVariantAnimation(this);
    animation->setStartValue(0.0);
    animation->setKeyValueAt(0.5, 1.0);
    animation->setEndValue(0.0);
    animation->setDuration(2400);
    animation->setLoopCount(-1);
    connect(animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
      glow = v.toDouble();
      update();
    });
    animation->start();
  }
}

void KesuAvatar::setAvatarSize(int size) {
  if (size == diameter) return;
  diameter = size;
  setFixedSize(size, size);
  update();
}

void KesuAvatar::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
  QLinearGradient g(r.topLeft(), r.bottomRight());
  g.setColorAt(0, QColor(0xFF00A6D6).lighter(100 + int(12 * glow)));
  g.setColorAt(1, QColor(0xFF0B3B7A));
  p.setPen(Qt::NoPen);
  p.setBrush(g);
  p.drawEllipse(r);
  // A four-pointed spark, the assistant's mark.
  const QPointF c = r.center();
  const double a = r.width() * (0.26 + 0.02 * glow), b = r.width() * 0.07;
  QPainterPath spark;
  spark.moveTo(c.x(), c.y() - a);
  spark.quadTo(c.x() + b, c.y() - b, c.x() + a, c.y());
  spark.quadTo(c.x() + b, c.y() + b, c.x(), c.y() + a);
  spark.quadTo(c.x() - b, c.y() + b, c.x() - a, c.y());
  spark.quadTo(c.x() - b, c.y() - b, c.x(), c.y() - a);
  p.setBrush(Qt::white);
  p.drawPath(spark);
}
