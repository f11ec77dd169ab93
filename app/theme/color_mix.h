#pragma once
// Colour arithmetic of the themes and surfaces, in 8-bit channels the way the brand colours are written.

#include <QColor>

#include <algorithm>
#include <cmath>

// The colour with its alpha set to `opacity` (0..1, clamped).
inline QColor colorWithAlpha(QColor color, double opacity) {
  color.setAlpha(int(std::lround(255.0 * std::clamp(opacity, 0.0, 1.0))));
  return color;
}

// The colour `t` of the way from `a` to `b`, channel by channel (alpha too).
inline QColor mixColors(const QColor &a, const QColor &b, double t) {
  auto mix = [t](int x, int y) { return std::clamp(int(std::lround(x + (y - x) * t)), 0, 255); };
  return QColor(mix(a.red(), b.red()), mix(a.green(), b.green()), mix(a.blue(), b.blue()),
                mix(a.alpha(), b.alpha()));
}

// `foreground` painted over `background` (source-over).
inline QColor alphaBlend(const QColor &foreground, const QColor &background) {
  const int alpha = foreground.alpha();
  if (alpha == 0) return background;
  const int inverse = 255 - alpha;
  int backAlpha = background.alpha();
  if (backAlpha == 255) {
    return QColor((alpha * foreground.red() + inverse * background.red()) / 255,
                  (alpha * foreground.green() + inverse * background.green()) / 255,
                  (alpha * foreground.blue() + inverse * background.blue()) / 255, 255);
  }
  backAlpha = (backAlpha * inverse) / 255;
  const int outAlpha = alpha + backAlpha;
  return QColor((foreground.red() * alpha + background.red() * backAlpha) / outAlpha,
                (foreground.green() * alpha + background.green() * backAlpha) / outAlpha,
                (foreground.blue() * alpha + background.blue() * backAlpha) / outAlpha, outAlpha);
}
