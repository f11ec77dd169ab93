/*
 * Paints a map from a camera, a centre and a zoom level, and turns drags, wheel steps and
 * programmed moves into changes of that camera. Whatever is placed on the map goes through one
 * projection: a point becomes a pixel of the zoom 0 world, is scaled by two to the power of the
 * level, and is offset from the middle of the area between the insets. After construction the
 * camera changes only in setCentre, which clamps, repaints and emits cameraMoved. Its callers add
 * cameraMoveStarted before it and cameraIdle once the movement is over.
 */
#include "app/rides/location_map_view.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "kit/clock.h"
#include "kit/ui/icons.h"
#include "kit/ui/theme.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

constexpr double tilePixels = 256;
constexpr double minZoom = 2;
constexpr double maxZoom = 20;
// The latitude at which the projected world ends as a square. Nearer the poles the projection
// grows without bound, so latitudes are clamped here before and after it.
constexpr double maxMercatorLat = 85.05112878;
constexpr int glideFrames = 18;  // 300 ms at about 60 frames a second
constexpr auto glideFrameTime = 16ms;

// One flag for the whole process, kept in a function so that it is set up on first use; it starts
// as false.
bool &mapAvailable() {
  static bool available = false;
  return available;
}

// Web Mercator at zoom 0: the world as one tile of 256 pixels.
QPointF worldPixel(MapPoint p) {
  const double lat = std::clamp(p.lat, -maxMercatorLat, maxMercatorLat) * std::numbers::pi / 180;
  const double x = (p.lng + 180) / 360 * tilePixels;
  // y grows southwards. At latitude 0 the logarithm is 0 and y is 128, the middle of the tile; at
  // the northern limit it is 0.
  const double y = (1 - std::log(std::tan(lat) + 1 / std::cos(lat)) / std::numbers::pi) / 2 * tilePixels;
  return {x, y};
}

// The inverse of worldPixel. A pan over the date line leaves the tile, and the remainder brings
// the longitude back: x = 260 gives 185.625, which becomes -174.375.
MapPoint worldPoint(QPointF px) {
  const double lng = px.x() / tilePixels * 360 - 180;
  const double n = std::numbers::pi * (1 - 2 * px.y() / tilePixels);
  const double lat = std::atan(std::sinh(n)) * 180 / std::numbers::pi;
  return {std::clamp(lat, -maxMercatorLat, maxMercatorLat), std::remainder(lng, 360.0)};
}

}  // namespace

kit::Task<bool> LocationMapView::isAvailable() { co_return mapAvailable(); }
void LocationMapView::setAvailable(bool available) { mapAvailable() = available; }

LocationMapView::LocationMapView(MapPoint target, double zoom, QWidget *parent)
    : QWidget(parent), centre(target), level(std::clamp(zoom, minZoom, maxZoom)) {
  setObjectName(u"locationMap"_s);
  setMinimumSize(120, 120);
  setCursor(Qt::OpenHandCursor);
  setAccessibleName(u"Map"_s);
  glide = new kit::Timer(this);
  connect(glide, &kit::Timer::timeout, this, &LocationMapView::glideStep);
  // A wheel has no event for its end, so a pause after the last step stands for it. A drag or
  // glide in progress reports its own idle, hence the test.
  wheelIdle = new kit::Timer(this);
  connect(wheelIdle, &kit::Timer::timeout, this, [this] {
    if (!dragging && !gliding) emit cameraIdle();
  });
}

// Where the camera's centre is drawn: the middle of the strip between the insets. With a height of
// 600, a top inset of 72 and no bottom inset that is y = 72 + 528 / 2 = 336. If the insets leave
// no room, it stays at the top inset.
QPointF LocationMapView::centrePixel() const {
  return QPointF(width() / 2.0, inset + std::max(0, height() - inset - bottomInset) / 2.0);
}

void LocationMapView::setBottomInset(int pixels) {
  if (pixels == bottomInset) return;
  bottomInset = pixels;
  update();
}

double LocationMapView::metresPerPixel() const {
  // The constant is the value at the equator at zoom 0. Each level halves it, so zoom 16 gives
  // about 2.39 m there, and the cosine shrinks it away from the equator.
  return 156543.03392 * std::cos(centre.lat * std::numbers::pi / 180) / std::pow(2.0, level);
}

QPointF LocationMapView::pixelOf(MapPoint point) const {
  const double scale = std::pow(2.0, level);
  return centrePixel() + (worldPixel(point) - worldPixel(centre)) * scale;
}

MapPoint LocationMapView::pointAt(QPointF pixel) const {
  const double scale = std::pow(2.0, level);
  return worldPoint(worldPixel(centre) + (pixel - centrePixel()) / scale);
}

QString LocationMapView::coordinatesText() const {
  return QString::number(centre.lat, 'f', 5) + u", "_s + QString::number(centre.lng, 'f', 5);
}

// Listeners of cameraMoved run inside this call, so they know the new centre before a cameraIdle
// that follows it.
void LocationMapView::setCentre(MapPoint to, double zoom) {
  centre = {std::clamp(to.lat, -maxMercatorLat, maxMercatorLat), to.lng};
  level = std::clamp(zoom, minZoom, maxZoom);
  update();
  emit cameraMoved(centre);
}

void LocationMapView::moveCamera(MapPoint to, std::optional<double> zoom) {
  // A glide left running would overwrite the jump at its next step.
  glide->stop();
  gliding = false;
  emit cameraMoveStarted();
  setCentre(to, zoom.value_or(level));
  emit cameraIdle();
}

void LocationMapView::animateCamera(MapPoint to, std::optional<double> zoom) {
  // A glide begun during another starts from where the camera is now. The start is reported only
  // once, and the single idle at the end closes both.
  glideFrom = centre;
  glideTo = to;
  zoomFrom = level;
  zoomTo = zoom.value_or(level);
  glideFrame = 0;
  if (!gliding) emit cameraMoveStarted();
  gliding = true;
  glide->start(glideFrameTime, true);
}

void LocationMapView::glideStep() {
  ++glideFrame;
  // The step depends on the frame count, not on the clock. The easing is fast first and slow at
  // the end: frame 9 of 18 gives t = 0.5 and 0.875 of the way.
  const double t = std::min(1.0, double(glideFrame) / glideFrames);
  const double eased = 1 - std::pow(1 - t, 3);
  // Along the projected line, so a glide over a long way looks straight.
  const QPointF a = worldPixel(glideFrom), b = worldPixel(glideTo);
  // The last step takes the target itself, so no rounding from projecting there and back remains.
  const MapPoint at = t >= 1 ? glideTo : worldPoint(a + (b - a) * eased);
  setCentre(at, zoomFrom + (zoomTo - zoomFrom) * eased);
  if (t >= 1) {
    glide->stop();
    // Cleared before the signal, so that isMoving() already answers false to a listener of
    // cameraIdle.
    gliding = false;
    emit cameraIdle();
  }
}

void LocationMapView::setMarker(std::optional<Marker> marker) {
  pin = std::move(marker);
  update();
}
void LocationMapView::setMarkers(QList<Marker> markers) {
  pins = std::move(markers);
  // Ascending, because later markers are painted over earlier ones; the stable sort keeps the
  // given order among equal zIndex values.
  std::stable_sort(pins.begin(), pins.end(), [](const Marker &a, const Marker &b) { return a.zIndex < b.zIndex; });
  update();
}
void LocationMapView::setLines(QList<Line> lines) {
  paths = std::move(lines);
  update();
}

LocationMapView::Marker LocationMapView::pinAt(QString id, MapPoint at, QColor colour, QString title, QString snippet) {
  Marker m;
  m.id = std::move(id);
  m.at = at;
  m.colour = colour;
  m.title = std::move(title);
  m.snippet = std::move(snippet);
  return m;
}

LocationMapView::Line LocationMapView::solidLine(QString id, QList<MapPoint> points, QColor colour, double width) {
  Line l;
  l.id = std::move(id);
  l.points = std::move(points);
  l.colour = colour;
  l.width = width;
  return l;
}

LocationMapView::Line LocationMapView::dottedLine(QString id, QList<MapPoint> points, QColor colour, double width, double gap) {
  Line l = solidLine(std::move(id), std::move(points), colour, width);
  l.dotted = true;
  l.gap = gap;
  return l;
}

QColor LocationMapView::pinColour(double hue) {
  // fmod keeps the sign of its argument, so a turn is added and the remainder taken again: -30
  // becomes 330, and 390 becomes 30.
  return QColor::fromHsvF(std::fmod(std::fmod(hue, 360.0) + 360.0, 360.0) / 360.0, 0.85, 0.85);
}

// Takes the bounding box in zoom 0 pixels and finds the level at which it fills the room. In a
// view 400 wide with padding 40 the room is 320; a span of 0.3125 pixels gives log2(1024) = zoom
// 10. The tighter direction wins. No points give back the present camera.
std::pair<MapPoint, double> LocationMapView::boundsCamera(const QList<MapPoint> &points, int padding) const {
  if (points.isEmpty()) return {centre, level};
  QPointF low = worldPixel(points.first()), high = low;
  for (const MapPoint &p : points) {
    const QPointF w = worldPixel(p);
    low = QPointF(std::min(low.x(), w.x()), std::min(low.y(), w.y()));
    high = QPointF(std::max(high.x(), w.x()), std::max(high.y(), w.y()));
  }
  const MapPoint middle = worldPoint((low + high) / 2);
  const double roomX = std::max(1.0, width() - 2.0 * padding);
  const double roomY = std::max(1.0, height() - inset - bottomInset - 2.0 * padding);
  const double spanX = high.x() - low.x(), spanY = high.y() - low.y();
  double zoom = maxZoom;
  // A zero span sets no limit and must not be divided by; points that all coincide therefore end
  // at maxZoom.
  if (spanX > 0) zoom = std::min(zoom, std::log2(roomX / spanX));
  if (spanY > 0) zoom = std::min(zoom, std::log2(roomY / spanY));
  return {middle, std::clamp(zoom, minZoom, maxZoom)};
}

void LocationMapView::animateToBounds(const QList<MapPoint> &points, int padding, double singleZoom) {
  if (points.isEmpty()) return;
  // The box of one point has no size and would zoom in fully, so a single point has its own zoom.
  if (points.size() == 1) {
    animateCamera(points.first(), singleZoom);
    return;
  }
  const auto [middle, zoom] = boundsCamera(points, padding);
  animateCamera(middle, zoom);
}

void LocationMapView::setCircle(std::optional<Circle> circle) {
  ring = std::move(circle);
  update();
}
void LocationMapView::setOwnPosition(std::optional<MapPoint> position) {
  own = position;
  update();
}
void LocationMapView::setCompassShown(bool shown) {
  compass = shown;
  update();
}
void LocationMapView::setTopInset(int pixels) {
  inset = pixels;
  update();
}

void LocationMapView::mousePressEvent(QMouseEvent *event) {
  if (event->button() != Qt::LeftButton) return;
  emit pointerDown();
  pressed = true;
  pressAt = lastAt = event->position();
}

void LocationMapView::mouseMoveEvent(QMouseEvent *event) {
  if (!pressed) return;
  const QPointF at = event->position();
  if (!dragging) {
    // Below four pixels the press can still become a tap. lastAt stays at the press until then, so
    // the first drag step covers the whole distance and the map does not lag behind the pointer.
    if ((at - pressAt).manhattanLength() < 4) return;
    dragging = true;
    glide->stop();
    gliding = false;
    setCursor(Qt::ClosedHandCursor);
    emit cameraMoveStarted();
  }
  const double scale = std::pow(2.0, level);
  // The centre moves against the pointer, so the ground under it moves along with it.
  setCentre(worldPoint(worldPixel(centre) - (at - lastAt) / scale), level);
  lastAt = at;
}

void LocationMapView::mouseReleaseEvent(QMouseEvent *event) {
  if (event->button() != Qt::LeftButton || !pressed) return;
  pressed = false;
  if (dragging) {
    dragging = false;
    setCursor(Qt::OpenHandCursor);
    emit cameraIdle();
  } else {
    emit tapped();
    emit tappedAt(pointAt(event->position()));
  }
}

void LocationMapView::wheelEvent(QWheelEvent *event) {
  // Qt reports 120 for one notch of a common wheel; each notch is half a zoom level, about the
  // centre and not the pointer.
  const double steps = event->angleDelta().y() / 120.0;
  if (steps == 0) return;
  // Only the first step of a run reports a start; each step begins the 250 ms wait again.
  if (!wheelIdle->isActive() && !gliding) emit cameraMoveStarted();
  setCentre(centre, level + steps * 0.5);
  wheelIdle->start(250ms);
}

void LocationMapView::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const bool dark = kit::theme().isDark();
  const QColor ground = dark ? QColor(0xFF0B2236) : QColor(0xFFF1F7FA);
  const QColor label = dark ? QColor(0xFF9CC3DA) : QColor(0xFF35546B);
  p.fillRect(rect(), ground);

  // The grid of the zoom level's tiles: a quiet ground that shows the map moving.
  const double scale = std::pow(2.0, level);
  // Between 256 and 512 pixels whatever the zoom: level 16.5 gives about 362. At the next whole
  // level the cell falls back to 256.
  const double cell = tilePixels * scale / std::pow(2.0, std::floor(level));
  const QPointF origin = centrePixel() - worldPixel(centre) * scale;
  QColor line = label;
  line.setAlphaF(0.12);
  p.setPen(QPen(line, 1));
  // The world's corner is usually far off to the left, and fmod keeps its sign. With an origin of
  // -1000 and cells of 256 it gives -232, and adding a cell gives the first visible line at 24.
  const double startX = std::fmod(origin.x(), cell);
  for (double x = startX < 0 ? startX + cell : startX; x < width(); x += cell) p.drawLine(QPointF(x, 0), QPointF(x, height()));
  const double startY = std::fmod(origin.y(), cell);
  for (double y = startY < 0 ? startY + cell : startY; y < height(); y += cell) p.drawLine(QPointF(0, y), QPointF(width(), y));
  line.setAlphaF(0.05);
  p.setPen(QPen(line, 1));
  // Fainter lines halfway between, begun half a cell early so that one before the first full line
  // is not missed.
  for (double x = (startX < 0 ? startX + cell : startX) - cell / 2; x < width(); x += cell) p.drawLine(QPointF(x, 0), QPointF(x, height()));
  for (double y = (startY < 0 ? startY + cell : startY) - cell / 2; y < height(); y += cell) p.drawLine(QPointF(0, y), QPointF(width(), y));

  for (const Line &l : paths) {
    if (l.points.size() < 2) continue;
    QPolygonF shape;
    for (const MapPoint &at : l.points) shape << pixelOf(at);
    QPen pen(l.colour, l.width);
    if (l.dotted) {
      // A dash as long as the line is wide: dots, then the gap, in units of the width.
      pen.setCapStyle(Qt::FlatCap);
      pen.setJoinStyle(Qt::MiterJoin);
      // A width of 4 and a gap of 10 give 2.5 widths. The lower bound of 1 keeps a zero width from
      // being a divisor.
      pen.setDashPattern({1.0, l.gap / std::max(1.0, l.width)});
    } else {
      pen.setCapStyle(Qt::RoundCap);
      pen.setJoinStyle(Qt::RoundJoin);
    }
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawPolyline(shape);
  }
  if (ring && ring->radiusMetres > 0) {
    const double r = ring->radiusMetres / metresPerPixel();
    p.setPen(QPen(ring->edge, 1));
    p.setBrush(ring->fill);
    p.drawEllipse(pixelOf(ring->centre), r, r);
  }
  if (own) {
    const QPointF c = pixelOf(*own);
    p.setPen(QPen(Qt::white, 2));
    p.setBrush(QColor(0xFF1A73E8));
    p.drawEllipse(c, 7, 7);
  }
  if (pin) {
    const QPointF tip = pixelOf(pin->at);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 50));
    p.drawEllipse(tip, 6, 2.5);
    p.setPen(pin->colour);
    p.setFont(kit::Icons::font(40));
    // The box ends 2 pixels below the point, so that the foot of the glyph meets the shadow.
    p.drawText(QRectF(tip.x() - 20, tip.y() - 38, 40, 40), Qt::AlignCenter, kit::Icons::glyph(u"place"_s));
  }
  for (const Marker &m : pins) {
    const QPointF at = pixelOf(m.at);
    if (!m.icon.isNull()) {
      // The logical size, so a picture made for a dense display is not drawn enlarged.
      const QSizeF size = m.icon.deviceIndependentSize();
      p.save();
      // The point becomes the origin first, so the rotation turns the icon about its place on the
      // map.
      p.translate(at);
      if (m.flat) p.rotate(m.rotation);
      // A flat icon sits centred on its point; a standing one on its bottom centre.
      const QPointF corner = m.flat ? QPointF(-size.width() / 2, -size.height() / 2) : QPointF(-size.width() / 2, -size.height());
      p.drawImage(QRectF(corner, size), m.icon);
      p.restore();
      continue;
    }
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 50));
    p.drawEllipse(at, 6, 2.5);
    p.setPen(m.colour);
    p.setFont(kit::Icons::font(40));
    p.drawText(QRectF(at.x() - 20, at.y() - 38, 40, 40), Qt::AlignCenter, kit::Icons::glyph(u"place"_s));
  }
  // The needle is fixed, since the map does not turn and north is always up.
  if (compass) {
    const QRectF face(width() - 46, inset + 10, 34, 34);
    p.setPen(QPen(QColor(0, 0, 0, 30), 1));
    p.setBrush(dark ? QColor(0xFF16324A) : Qt::white);
    p.drawEllipse(face);
    QPainterPath north;
    const QPointF c = face.center();
    north.moveTo(c + QPointF(0, -11));
    north.lineTo(c + QPointF(5, 0));
    north.lineTo(c + QPointF(-5, 0));
    north.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xFFDC2626));
    p.drawPath(north);
    QPainterPath south;
    south.moveTo(c + QPointF(0, 11));
    south.lineTo(c + QPointF(5, 0));
    south.lineTo(c + QPointF(-5, 0));
    south.closeSubpath();
    p.setBrush(label);
    p.drawPath(south);
  }
  QFont f = font();
  f.setPixelSize(11);
  p.setFont(f);
  p.setPen(label);
  p.drawText(QRectF(8, height() - 22, width() - 16, 16), Qt::AlignLeft | Qt::AlignVCenter, coordinatesText());
}
