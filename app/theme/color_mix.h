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

// The WCAG relative luminance of an opaque colour.
inline double relativeLuminance(const QColor &c) {
  const auto channel = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
  return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

// The WCAG contrast ratio of two opaque colours, 1 to 21.
inline double contrastRatio(const QColor &a, const QColor &b) {
  const double la = relativeLuminance(a), lb = relativeLuminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// `colour` as it must be to read on `background` at `ratio` (4.5 for body text, 3 for large text): itself
// when it already does, else moved just far enough away from the background's lightness, toward white on
// a dark background and toward black on a light one; a see-through colour that cannot get there at its
// alpha is made as opaque as it needs.
inline QColor readableOn(const QColor &colour, const QColor &background, double ratio = 4.5) {
  QColor opaque = colour;
  opaque.setAlpha(255);
  const QColor under = QColor(background.rgb());
  if (contrastRatio(alphaBlend(colour, under), under) >= ratio) return colour;
  const QColor target = contrastRatio(Qt::white, under) >= contrastRatio(Qt::black, under) ? QColor(Qt::white) : QColor(Qt::black);
  for (int step = 1; step <= 50; ++step) {
    QColor moved = mixColors(opaque, target, step / 50.0);
    moved.setAlpha(colour.alpha());
    // A little over the mark, so that rounding where it is painted keeps it there.
    if (contrastRatio(alphaBlend(moved, under), under) >= ratio + 0.05) return moved;
  }
  QColor out = target;
  for (int alpha = colour.alpha(); alpha <= 255; alpha = std::min(255, alpha + 5)) {
    out.setAlpha(alpha);
    if (alpha == 255 || contrastRatio(alphaBlend(out, under), under) >= ratio + 0.05) break;
  }
  return out;
}
