/*
 * Works on plain values and keeps no state between calls, so the functions may be called in any
 * order. Coordinates and headings come in and go out in degrees, with radians used inside the
 * formulas. decodePolyline() rebuilds a route from running sums of differences, and carIcon()
 * paints its arrowhead pointing straight up, the picture's unturned position.
 */
#include "app/rides/ride_geometry.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <numbers>

#include "kit/ui/icons.h"

using namespace Qt::StringLiterals;

QList<MapPoint> decodePolyline(const QString &text) {
  QList<MapPoint> out;
  qint64 lat = 0, lng = 0;
  qsizetype i = 0;
  const qsizetype n = text.size();
  // One signed value from 5-bit chunks; false when the text ended before any chunk.
  const auto next = [&](qint64 &into) {
    if (i >= n) return false;
    qint64 result = 0;
    int shift = 0;
    while (i < n) {
      const int chunk = text.at(i++).unicode() - 63;
      result |= qint64(chunk & 0x1f) << shift;
      shift += 5;
      // A chunk under 0x20 is the last of its value. The other test stops after shift 60, since
      // shifting a qint64 by 64 or more is undefined.
      if (chunk < 0x20 || shift > 60) break;
    }
    // The low bit carries the sign: "A" gives 2 and so 1, "@" gives 1 and so ~0, which is -1.
    into = (result & 1) ? ~(result >> 1) : (result >> 1);
    return true;
  };
  while (i < n) {
    qint64 dLat = 0, dLng = 0;
    if (!next(dLat)) break;
    lat += dLat;
    if (!next(dLng)) {
      // The longitude was cut off entirely: the point is kept with the last longitude.
      out.append({lat / 1e5, lng / 1e5});
      break;
    }
    lng += dLng;
    out.append({lat / 1e5, lng / 1e5});
  }
  return out;
}

namespace ride_geometry {

namespace {
constexpr double degree = std::numbers::pi / 180;
}

double bearing(MapPoint a, MapPoint b, double fallback) {
  // Equal points would give atan2(0, 0), a false turn to north.
  if (std::abs(a.lat - b.lat) < 0.000001 && std::abs(a.lng - b.lng) < 0.000001) return fallback;
  const double pa = a.lat * degree, pb = b.lat * degree, dl = (b.lng - a.lng) * degree;
  const double y = std::sin(dl) * std::cos(pb);
  const double x = std::cos(pa) * std::sin(pb) - std::sin(pa) * std::cos(pb) * std::cos(dl);
  // atan2 answers from -180 to 180; adding 360 before fmod turns -90 into 270.
  return std::fmod(std::atan2(y, x) / degree + 360, 360);
}

double metres(MapPoint a, MapPoint b) {
  const double dLat = (b.lat - a.lat) * degree, dLng = (b.lng - a.lng) * degree;
  const double h = std::pow(std::sin(dLat / 2), 2) + std::cos(a.lat * degree) * std::cos(b.lat * degree) * std::pow(std::sin(dLng / 2), 2);
  // Rounding can lift h just over 1, where asin gives NaN.
  return 12742000.0 * std::asin(std::sqrt(std::min(1.0, h)));
}

// 1000 m gives 2.73, so 3; 100 m gives 0.27, lifted to 1.
int arrivalMinutes(double distance) { return std::max(1, int(std::lround(distance / 366.6666666666667))); }

double easeInOut(double t) {
  if (t <= 0) return 0;
  if (t >= 1) return 1;
  // x(s) = 3(1-s)^2 s 0.42 + 3(1-s) s^2 0.58 + s^3; the same with 0 and 1 for y.
  const auto x = [](double s) { return 3 * (1 - s) * (1 - s) * s * 0.42 + 3 * (1 - s) * s * s * 0.58 + s * s * s; };
  // x(s) rises steadily, so 40 halvings close in on the s whose x is t; y is then read at that s.
  double lo = 0, hi = 1, s = t;
  for (int k = 0; k < 40; ++k) {
    s = (lo + hi) / 2;
    if (x(s) < t) lo = s;
    else hi = s;
  }
  return 3 * (1 - s) * s * s + s * s * s;
}

double shortTurn(double from, double to) {
  // fmod keeps the sign: 350 to 10 gives -340, then 20; 10 to 350 gives 340, then -20.
  double turn = std::fmod(to - from, 360.0);
  if (turn < 0) turn += 360;
  if (turn > 180) turn -= 360;
  return turn;
}

QImage carIcon() {
  QImage image(112, 112, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  const QPointF c(56, 56);
  const QColor blue(0xFF006D9C), navy(0xFF114271);
  QColor halo = blue;
  halo.setAlphaF(0.18);
  p.setPen(Qt::NoPen);
  p.setBrush(halo);
  p.drawEllipse(c, 51.52, 51.52);
  p.setBrush(Qt::white);
  p.drawEllipse(c, 35.84, 35.84);
  p.setBrush(blue);
  p.drawEllipse(c, 30.24, 30.24);
  QPainterPath arrow;
  arrow.moveTo(56, 4.48);
  arrow.lineTo(44.8, 22.4);
  arrow.lineTo(67.2, 22.4);
  arrow.closeSubpath();
  p.setBrush(navy);
  p.drawPath(arrow);
  QFont glyphFont = kit::Icons::font(34);
  glyphFont.setPixelSize(34);
  p.setFont(glyphFont);
  p.setPen(Qt::white);
  p.drawText(QRectF(0, 0, 112, 112), Qt::AlignCenter, kit::Icons::glyph(u"directions_car"_s));
  p.end();
  // Set after painting: a ratio of 2 set earlier would make the painter double these 112-pixel
  // coordinates.
  image.setDevicePixelRatio(2);
  return image;
}

}  // namespace ride_geometry
