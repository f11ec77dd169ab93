/*
 * Turns a decoration into painter calls, back to front: shadows, then the fill, then the border.
 * Fill, border and shadows share one rounded-path helper, so their corners follow the same radius
 * limit. The painter's state is saved first and restored last, so the caller's pen, brush and
 * hints survive.
 */
#include "app/theme/box_decoration.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

QLinearGradient BoxGradient::over(const QRectF &box) const {
  auto at = [&box](const QPointF &f) { return QPointF(box.left() + f.x() * box.width(), box.top() + f.y() * box.height()); };
  QLinearGradient g(at(begin), at(end));
  const qsizetype n = colors.size();
  // Three colours land at 0, 0.5 and 1; a single one sits at 0, which avoids dividing by zero.
  for (qsizetype i = 0; i < n; ++i) g.setColorAt(n == 1 ? 0.0 : qreal(i) / qreal(n - 1), colors[i]);
  return g;
}

namespace {
QPainterPath roundedPath(const QRectF &box, qreal radius) {
  // A radius of 999 on a 100 by 40 box becomes 20, giving a pill.
  const qreal r = std::clamp(radius, 0.0, std::min(box.width(), box.height()) / 2);
  QPainterPath path;
  path.addRoundedRect(box, r, r);
  return path;
}
}  // namespace

QPainterPath BoxDecoration::shape(const QRectF &box) const { return roundedPath(box, radius); }

void BoxDecoration::paint(QPainter &painter, const QRectF &box) const {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  // A blur drawn as rings of falling strength: close enough for soft glows, and cheap.
  for (const BoxShadow &s : shadows) {
    const QRectF base = box.translated(s.offset).adjusted(-s.spreadRadius, -s.spreadRadius, s.spreadRadius, s.spreadRadius);
    const int steps = std::max(1, int(s.blurRadius / 2));
    for (int i = steps; i >= 1; --i) {
      // Blur 14 gives 7 shapes, grown by 7 down to 1, each with a seventh of the alpha, so they
      // add up toward the middle. Blur 0 gives one sharp shape.
      const qreal grow = s.blurRadius * i / (2.0 * steps);
      QColor c = s.color;
      c.setAlphaF(float(s.color.alphaF() / steps));
      painter.setBrush(c);
      painter.drawPath(roundedPath(base.adjusted(-grow, -grow, grow, grow), radius + grow));
    }
  }
  const QPainterPath path = shape(box);
  if (gradient.isValid()) {
    painter.setBrush(gradient.over(box));
    painter.drawPath(path);
  } else if (color.isValid()) {
    painter.setBrush(color);
    painter.drawPath(path);
  }
  if (borderColor.isValid() && borderWidth > 0) {
    // The pen straddles its path, so moving in by half its width keeps the stroke inside the box.
    const qreal inset = borderWidth / 2;
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(borderColor, borderWidth));
    painter.drawPath(roundedPath(box.adjusted(inset, inset, -inset, -inset), radius - inset));
  }
  painter.restore();
}
