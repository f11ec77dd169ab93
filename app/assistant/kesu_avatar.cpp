#include "app/assistant/kesu_avatar.h"

#include <QConicalGradient>
#include <QGraphicsDropShadowEffect>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QPainter>
#include <QPainterPath>
#include <QRandomGenerator>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>

#include "app/common/files/app_assets.h"
#include "kit/ui/motion.h"

using namespace Qt::StringLiterals;

namespace {

constexpr int ringPeriodMs = 16'000;
const QColor violet(0xFF7C3AED);
const QColor lilac(0xFFC084FC);
const QColor indigo(0xFF5B5FEF);
const QColor midnight(0xFF1B0033);

// A test's portrait, decoded once when it is set rather than at every paint.
std::optional<QImage> &portraitOverride() {
  static std::optional<QImage> picture;
  return picture;
}

// Sixteen stars in the outer tenth of the ring, the same at every paint.
void paintStarField(QPainter &p, double width) {
  QRandomGenerator random(1);
  const QPointF c(width / 2, width / 2);
  p.setPen(Qt::NoPen);
  for (int i = 0; i < 16; ++i) {
    const double a = random.generateDouble(), r = random.generateDouble(), z = random.generateDouble(),
                 o = random.generateDouble();
    const double distance = width / 2 * (0.9 + 0.08 * r);
    const double theta = 2 * std::numbers::pi * a;
    const QPointF centre = c + QPointF(std::cos(theta) * distance, std::sin(theta) * distance);
    const double radius = 0.5 + 1.2 * z;
    QColor white(Qt::white);
    white.setAlphaF(float((0.35 + 0.65 * o) * 0.85));
    p.setBrush(white);
    p.drawEllipse(centre, radius, radius);
  }
}

// A four-pointed star: a lilac glow under a white fill.
void paintSparkle(QPainter &p, const QRectF &box) {
  const double h = box.width() / 2;
  const QPointF c = box.center();
  QPainterPath star;
  star.moveTo(c.x(), c.y() - h);
  star.quadTo(c, QPointF(c.x() + h, c.y()));
  star.quadTo(c, QPointF(c.x(), c.y() + h));
  star.quadTo(c, QPointF(c.x() - h, c.y()));
  star.quadTo(c, QPointF(c.x(), c.y() - h));
  p.setPen(Qt::NoPen);
  // The glow: the star widened in fading steps, which reads as a soft blur at these sizes.
  for (int step = 3; step >= 1; --step) {
    QColor glow = lilac;
    glow.setAlphaF(float(0.6 / 3));
    p.setBrush(glow);
    const double grow = 1 + 0.35 * step / 3.0;
    QTransform t;
    t.translate(c.x(), c.y());
    t.scale(grow, grow);
    t.translate(-c.x(), -c.y());
    p.drawPath(t.map(star));
  }
  p.setBrush(Qt::white);
  p.drawPath(star);
}

void paintBadge(QPainter &p, const QRectF &box, double height) {
  p.setPen(QPen(Qt::white, std::max(0.1 * height, 1.0)));
  p.setBrush(indigo);
  p.drawRoundedRect(box, 0.32 * height, 0.32 * height);
  QFont font = p.font();
  font.setPixelSize(std::max(1, int(std::lround(0.58 * height))));
  font.setWeight(QFont::ExtraBold);
  font.setLetterSpacing(QFont::AbsoluteSpacing, 0.2);
  p.setFont(font);
  p.setPen(Qt::white);
  p.drawText(box, Qt::AlignCenter, u"SI"_s);
}

// The violet glow around the ringed avatar. What casts it (the ring's disc, the sparkle and the badge)
// keeps its shape while the ring turns, so the blurred glow is made once per size and a frame draws
// only the avatar over it; a drop shadow effect would blur the whole of it again for every frame.
class KesuGlow : public QGraphicsEffect {
 public:
  KesuGlow(QColor colour, QObject *parent) : QGraphicsEffect(parent), colour(colour) {}
  void setBlurRadius(double r) {
    if (r == radius) return;
    radius = r;
    glow = QPixmap();
    updateBoundingRect();
  }
  QRectF boundingRectFor(const QRectF &rect) const override { return rect.adjusted(-radius, -radius, radius, radius); }

 protected:
  void draw(QPainter *painter) override {
    if (glow.isNull()) makeGlow();
    if (!glow.isNull()) painter->drawPixmap(glowAt, glow);
    drawSource(painter);
  }
  void sourceChanged(ChangeFlags flags) override {
    if (flags & (SourceBoundingRectChanged | SourceDetached)) glow = QPixmap();
  }

 private:
  // The source's shadow, blurred by the drop shadow effect once, on a scene of its own.
  void makeGlow() {
    QPoint offset;
    const QPixmap shape = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
    if (shape.isNull()) return;
    QGraphicsScene scene;
    auto *item = scene.addPixmap(shape);
    auto *shadow = new QGraphicsDropShadowEffect;
    shadow->setBlurRadius(radius);
    shadow->setColor(colour);
    shadow->setOffset(0, 0);
    item->setGraphicsEffect(shadow);
    const QRectF area = shadow->boundingRect();
    const double dpr = shape.devicePixelRatio();
    QPixmap out((area.size() * dpr).toSize());
    out.setDevicePixelRatio(dpr);
    out.fill(Qt::transparent);
    {
      QPainter p(&out);
      scene.render(&p, QRectF(QPointF(0, 0), area.size()), area);
      // The effect drew the avatar over its glow: take that out, as each frame draws it anew.
      p.setCompositionMode(QPainter::CompositionMode_DestinationOut);
      p.drawPixmap(-area.topLeft(), shape);
    }
    glow = out;
    glowAt = offset + area.topLeft();
  }

  QColor colour;
  double radius = 0;
  QPixmap glow;
  QPointF glowAt;
};

}  // namespace

KesuAvatarGeometry KesuAvatarGeometry::of(double s) {
  KesuAvatarGeometry g;
  g.size = s;
  g.ringWidth = std::max(0.075 * s, 3.5);
  g.badgeHeight = std::max(0.26 * s, 11.0);
  g.gap = 0.04 * s;
  g.portrait = s - 2 * g.ringWidth - g.gap;
  g.sparkle = s >= 36;
  g.badge = s >= 30;
  const double side = 0.26 * s;
  g.sparkleBox = QRectF(s + 0.02 * s - side, -0.02 * s, side, side);
  const double b = g.badgeHeight;
  g.badgeBox = QRectF(s + 0.1 * b - 1.55 * b, s + 0.18 * b - b, 1.55 * b, b);
  return g;
}

const QImage &KesuAvatar::portrait() {
  if (const auto &picture = portraitOverride()) return *picture;
  static const QImage shipped(AppAssets::path(u"brand/kesu.png"_s));
  return shipped;
}

void KesuAvatar::setPortraitPathForTests(const QString &path) {
  portraitOverride() = path.isEmpty() ? QImage() : QImage(path);
}

KesuAvatar::KesuAvatar(int size, bool animated, QWidget *parent) : QWidget(parent), diameter(size), ringed(animated) {
  resize();
  setAccessibleName(u"Kesu"_s);
  setAttribute(Qt::WA_TranslucentBackground);
  ring = animated && kit::Motion::enabled();
  connect(&frames, &kit::Timer::timeout, this, [this] { nextFrame(); });
  showGlow();
}

// A frame whenever the ring's edge has moved a pixel, and at most 10 a second: the soft sweep shows no
// steps at this speed, and everything under the avatar repaints a few times a second instead of at the
// display's rate. A hidden avatar draws nothing, so its ring stands still until it shows again.
void KesuAvatar::startFrames() {
  if (!ring || !isVisible()) return;
  const double degrees = 360.0 / (std::numbers::pi * std::max(diameter, 1));
  const auto every = std::chrono::milliseconds(std::max(100, int(std::lround(ringPeriodMs * degrees / 360.0))));
  turnedAtMs = kit::Clock::nowMs();
  frames.start(every, true);
}

void KesuAvatar::nextFrame() {
  const qint64 now = kit::Clock::nowMs();
  angle = std::fmod(angle + double(now - turnedAtMs) / ringPeriodMs, 1.0);
  turnedAtMs = now;
  if (!ringed) return;
  if (frameRepaint)
    frameRepaint();
  else
    update();
}

void KesuAvatar::showEvent(QShowEvent *event) {
  QWidget::showEvent(event);
  startFrames();
}

void KesuAvatar::hideEvent(QHideEvent *event) {
  QWidget::hideEvent(event);
  frames.stop();
}

// The violet glow around the ring, drawn outside the widget's box by the effect.
void KesuAvatar::showGlow() {
  auto *glow = dynamic_cast<KesuGlow *>(graphicsEffect());
  if (!ringed) {
    if (glow) glow->setEnabled(false);
    return;
  }
  if (!glow) {
    QColor colour = violet;
    colour.setAlphaF(0.45f);
    glow = new KesuGlow(colour, this);
    setGraphicsEffect(glow);
  }
  glow->setBlurRadius(0.3 * diameter);
  glow->setEnabled(true);
}

bool KesuAvatar::turning() const { return ring; }

void KesuAvatar::setAvatarSize(int size) {
  if (size == diameter) return;
  diameter = size;
  ringCache = QPixmap();
  if (frames.isActive()) startFrames();
  resize();
  showGlow();
  update();
}

void KesuAvatar::setAnimated(bool on) {
  if (on == ringed) return;
  ringed = on;
  resize();
  showGlow();
  update();
}

QMarginsF KesuAvatar::overflow() const {
  if (!ringed) return {};
  const KesuAvatarGeometry g = KesuAvatarGeometry::of(diameter);
  const QRectF box(0, 0, diameter, diameter);
  QRectF all = box;
  if (g.sparkle) all = all.united(g.sparkleBox);
  if (g.badge) all = all.united(g.badgeBox.adjusted(-1, -1, 1, 1));
  return {box.left() - all.left(), box.top() - all.top(), all.right() - box.right(), all.bottom() - box.bottom()};
}

QRectF KesuAvatar::avatarBox() const {
  const QMarginsF m = overflow();
  return QRectF(std::ceil(m.left()), std::ceil(m.top()), diameter, diameter);
}

void KesuAvatar::resize() {
  const QMarginsF m = overflow();
  setFixedSize(diameter + int(std::ceil(m.left())) + int(std::ceil(m.right())),
               diameter + int(std::ceil(m.top())) + int(std::ceil(m.bottom())));
}

// The sweep-gradient ring and its stars, drawn once per size with a clear pixel all round (see
// paintEvent()); a frame only turns it.
const QPixmap &KesuAvatar::ringLayer(double dpr) {
  const int px = int(std::ceil(diameter * dpr)) + 2;
  if (!ringCache.isNull() && ringCache.width() == px) return ringCache;
  ringCache = QPixmap(px, px);
  ringCache.setDevicePixelRatio(dpr);
  ringCache.fill(Qt::transparent);
  QPainter p(&ringCache);
  p.setRenderHint(QPainter::Antialiasing);
  p.translate(1 / dpr, 1 / dpr);
  const double s = diameter;
  // Qt's conical gradient turns counter-clockwise from three o'clock; mirrored, it runs as a sweep does.
  QConicalGradient sweep(QPointF(s / 2, s / 2), 0);
  const std::pair<double, QRgb> stops[] = {{0, 0xFF1B0033}, {0.15, 0xFF4C1D95}, {0.35, 0xFF7C3AED}, {0.5, 0xFFC084FC},
                                           {0.65, 0xFF9D4EDD}, {0.85, 0xFF4C1D95}, {1, 0xFF1B0033}};
  for (const auto &[at, colour] : stops) sweep.setColorAt(1 - at, QColor::fromRgba(colour));
  p.setPen(Qt::NoPen);
  p.setBrush(sweep);
  p.drawEllipse(QRectF(0, 0, s, s));
  paintStarField(p, s);
  return ringCache;
}

void KesuAvatar::paintPortrait(QPainter &p, const QRectF &box) const {
  QPainterPath circle;
  circle.addEllipse(box);
  const QImage &picture = portrait();
  if (!picture.isNull()) {
    p.save();
    p.setClipPath(circle);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // Cover: the picture's middle square fills the circle.
    const int side = std::min(picture.width(), picture.height());
    const QRect source((picture.width() - side) / 2, (picture.height() - side) / 2, side, side);
    p.drawImage(box, picture, source);
    p.restore();
    return;
  }
  p.setPen(Qt::NoPen);
  p.setBrush(midnight);
  p.drawPath(circle);
  QFont font = p.font();
  font.setPixelSize(std::max(1, int(std::lround(0.5 * box.width()))));
  font.setWeight(QFont::ExtraBold);
  p.setFont(font);
  p.setPen(Qt::white);
  p.drawText(box, Qt::AlignCenter, u"K"_s);
}

void KesuAvatar::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.translate(avatarBox().topLeft());
  const double s = diameter;
  const QRectF whole(0, 0, s, s);
  if (!ringed) {
    const double border = std::max(0.06 * s, 1.0);
    const QRectF inner = whole.adjusted(border, border, -border, -border);
    paintPortrait(p, inner);
    p.setPen(QPen(violet, border));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(whole.adjusted(border / 2, border / 2, -border / 2, -border / 2));
    return;
  }
  // The turned layer is sampled pixel for pixel and its edges are clear, so edge smoothing would add
  // nothing but spans: drawn in bands of a few dozen device rows, the raster engine keeps each on this
  // thread instead of waking the pool for every frame.
  const double dpr = devicePixelRatioF();
  const QPixmap &layer = ringLayer(dpr);
  const double margin = 1 / dpr;
  // The turned layer's reach from the centre, and bands of whole pixels that tile it.
  const int reach = int(std::ceil(s * std::numbers::sqrt2 / 2 + 2 * margin));
  const int middle = int(std::lround(s / 2));
  const int band = std::max(1, int(40 / dpr));
  p.setRenderHint(QPainter::Antialiasing, false);
  for (int top = middle - reach - 1; top < middle + reach + 1; top += band) {
    p.save();
    p.setClipRect(QRect(middle - reach - 1, top, 2 * reach + 2, band));
    p.translate(s / 2, s / 2);
    p.rotate(360.0 * angle);
    p.translate(-s / 2, -s / 2);
    p.drawPixmap(QPointF(-margin, -margin), layer);
    p.restore();
  }
  p.setRenderHint(QPainter::Antialiasing);
  p.drawPixmap(-avatarBox().topLeft(), faceLayer(devicePixelRatioF()));
}

// The layers over the ring, drawn once per size: a frame of the turning ring draws no picture anew.
const QPixmap &KesuAvatar::faceLayer(double dpr) {
  const QSize px(int(std::ceil(width() * dpr)), int(std::ceil(height() * dpr)));
  if (!faceCache.isNull() && faceCache.size() == px && facePortraitKey == portrait().cacheKey()) return faceCache;
  facePortraitKey = portrait().cacheKey();
  faceCache = QPixmap(px);
  faceCache.setDevicePixelRatio(dpr);
  faceCache.fill(Qt::transparent);
  QPainter p(&faceCache);
  p.setRenderHint(QPainter::Antialiasing);
  p.setFont(font());
  p.translate(avatarBox().topLeft());
  const double s = diameter;
  const QRectF whole(0, 0, s, s);
  const KesuAvatarGeometry g = KesuAvatarGeometry::of(s);
  QColor disc(0xFFD9C8FF);
  disc.setAlphaF(0.9f);
  p.setBrush(disc);
  p.setPen(Qt::NoPen);
  const double w = g.ringWidth;
  p.drawEllipse(whole.adjusted(w, w, -w, -w));
  const double inset = w + g.gap / 2;
  paintPortrait(p, whole.adjusted(inset, inset, -inset, -inset));
  if (g.sparkle) paintSparkle(p, g.sparkleBox);
  if (g.badge) paintBadge(p, g.badgeBox, g.badgeHeight);
  return faceCache;
}
