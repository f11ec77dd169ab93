/*
 * Draws the ripple arcs over the theme's background into a pixmap and answers paint events by
 * copying the exposed part of it. A null cache is the signal to redraw: a resize or a changed
 * painter clears it, and the next paintEvent rebuilds it. The arcs are therefore drawn when the
 * widget is next painted, not when the change arrives.
 */
#include "app/chat/conversation/chat_wallpaper.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>

#include "kit/ui/theme.h"

namespace {
constexpr int wallpaperRippleCell = 150;
}

void RipplePainter::paint(QPainter &painter, const QSize &size) const {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  QColor line = colour;
  line.setAlphaF(dark ? 0.10 : 0.06);
  QPen pen(line, 1.4);
  pen.setCapStyle(Qt::RoundCap);
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);
  // A fixed scatter per cell: each cell gets the same few ripple centres, shifted on every other row so
  // the pattern does not read as a grid.
  struct Ripple {
    qreal x, y;
    int rings;
    int startDeg;
    int spanDeg;
  };
  static constexpr Ripple ripples[] = {{0.22, 0.28, 3, 20, 140}, {0.74, 0.62, 2, 200, 150}, {0.48, 0.90, 2, 110, 120}};
  for (int row = 0; row * wallpaperRippleCell < size.height() + wallpaperRippleCell; ++row) {
    const qreal shift = (row % 2) ? wallpaperRippleCell / 2.0 : 0;
    // Odd rows are shifted right by 75, so the columns start at -1 to fill the strip this would
    // leave bare at the left edge.
    for (int col = -1; col * wallpaperRippleCell < size.width() + wallpaperRippleCell; ++col) {
      const QPointF origin(col * wallpaperRippleCell + shift, row * wallpaperRippleCell);
      for (const Ripple &r : ripples) {
        const QPointF centre = origin + QPointF(r.x * wallpaperRippleCell, r.y * wallpaperRippleCell);
        for (int ring = 1; ring <= r.rings; ++ring) {
          const qreal radius = 7.0 * ring + 3;
          const QRectF box(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
          // drawArc takes sixteenths of a degree: a start of 20 is passed as 320.
          painter.drawArc(box, r.startDeg * 16, r.spanDeg * 16);
        }
      }
    }
  }
  painter.restore();
}

ChatWallpaper::ChatWallpaper(QWidget *parent) : QWidget(parent), ripples(painterForTheme()) {
  setObjectName(QStringLiteral("chatWallpaper"));
  setAttribute(Qt::WA_OpaquePaintEvent);
  connect(kit::ThemeHost::instance(), &kit::ThemeHost::themeChanged, this, [this] {
    const RipplePainter next = painterForTheme();
    if (!next.shouldRepaint(ripples)) return;
    ripples = next;
    cache = QPixmap();
    update();
  });
}

RipplePainter ChatWallpaper::painterForTheme() {
  const bool dark = kit::theme().isDark();
  return RipplePainter(dark ? QColor(0xFF00A6D6) : QColor(0xFF006D9C), dark);
}

void ChatWallpaper::resizeEvent(QResizeEvent *event) {
  if (cache.deviceIndependentSize().toSize() != size()) cache = QPixmap();
  QWidget::resizeEvent(event);
}

void ChatWallpaper::paintEvent(QPaintEvent *event) {
  const qreal ratio = devicePixelRatioF();
  if (cache.isNull() && !size().isEmpty()) {
    cache = QPixmap(size() * ratio);
    cache.setDevicePixelRatio(ratio);
    // A new pixmap has undefined contents, and WA_OpaquePaintEvent promises Qt that every pixel
    // gets painted, so the fill must come before the translucent arcs.
    cache.fill(kit::theme().colors.background);
    QPainter into(&cache);
    ripples.paint(into, size());
    ++drawn;
  }
  QPainter painter(this);
  const QRect r = event->rect();
  // The source rectangle is in the pixmap's own pixels: at ratio 2, a 100 by 50 area at (10, 20)
  // is read as 200 by 100 from (20, 40).
  painter.drawPixmap(r, cache, QRectF(QPointF(r.topLeft()) * ratio, QSizeF(r.size()) * ratio).toRect());
}
