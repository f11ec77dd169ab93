/*
 * Draws the seal from plain geometry in proportion to the side of its box, so one routine serves
 * every size. paintEvent() hands the widget's square to the static paint(), which takes the
 * outline from starCorners() and lays the shadow, the gradient star, the ring and the check mark
 * over one another in that order.
 */
#include "app/widgets/talvik_verified_badge.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {
const QColor kLightBrandBlue(0x00, 0xA6, 0xD6);
const QColor kBrandBlue(0x00, 0x6D, 0x9C);
const QColor kNavy(0x11, 0x42, 0x71);
}  // namespace

TalvikVerifiedSeal::TalvikVerifiedSeal(int size, QWidget *parent) : QWidget(parent), sealSize(size) {
  setFixedSize(size, size);
  setAccessibleName(QStringLiteral("Verified"));
}

QPolygonF TalvikVerifiedSeal::starCorners(QPointF centre, double r) {
  QPolygonF corners;
  // Steps of 15 degrees: i = 0 lies at (x, y - r), i = 1 at 15 degrees on the shorter radius, i =
  // 6 at (x + r, y).
  for (int i = 0; i < 24; ++i) {
    const double radius = i % 2 == 0 ? r : 0.86 * r;
    const double angle = i * 15.0 * M_PI / 180.0;
    // Clockwise from straight up, with y growing downwards.
    corners << QPointF(centre.x() + radius * std::sin(angle), centre.y() - radius * std::cos(angle));
  }
  return corners;
}

void TalvikVerifiedSeal::paint(QPainter &p, const QRectF &box) {
  const double s = box.width();
  const double r = s / 2;
  const QPointF c = box.center();
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath star;
  star.addPolygon(starCorners(c, r));
  star.closeSubpath();

  // A soft drop shadow for an elevation of 0.08 s: translucent layers stacked below the star.
  QColor shadow = kBrandBlue;
  const double elevation = 0.08 * s;
  // With s = 100 the layers lie 8, 5.3 and 2.7 below the star. Each has an alpha of 1/6, so the
  // shadow is darkest where all three overlap.
  for (int layer = 3; layer >= 1; --layer) {
    shadow.setAlphaF(0.5 / 3);
    p.fillPath(star.translated(0, elevation * layer / 3.0), shadow);
  }

  QLinearGradient fill(box.topLeft(), box.bottomRight());
  fill.setColorAt(0, kLightBrandBlue);
  fill.setColorAt(0.55, kBrandBlue);
  fill.setColorAt(1, kNavy);
  p.fillPath(star, fill);

  QColor ringColor = Qt::white;
  ringColor.setAlphaF(0.35);
  // The lower limits keep thin lines visible on small seals: at s = 22 the ring is 0.99 wide, and
  // below about 17.8 it stays at 0.8.
  QPen ring(ringColor, std::max(0.8, 0.045 * s));
  p.setPen(ring);
  p.setBrush(Qt::NoBrush);
  // About 0.71 r, which keeps the ring inside the star's inner corners at 0.86 r.
  const double ringRadius = 0.82 * 0.86 * r;
  p.drawEllipse(c, ringRadius, ringRadius);

  QPen check(Qt::white, std::max(1.4, 0.11 * s), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  p.setPen(check);
  const QPointF points[] = {c + QPointF(-0.2 * s, 0.01 * s), c + QPointF(-0.05 * s, 0.15 * s),
                            c + QPointF(0.22 * s, -0.14 * s)};
  p.drawPolyline(points, 3);
  p.restore();
}

void TalvikVerifiedSeal::paintEvent(QPaintEvent *) {
  QPainter p(this);
  paint(p, QRectF(0, 0, sealSize, sealSize));
}
