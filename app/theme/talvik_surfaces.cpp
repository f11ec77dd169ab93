/*
 * Builds decorations as plain values that the caller keeps and paints. Each surface derives its
 * fill from one colour by varying alpha, so what lies behind shows through. Dark themes get higher
 * alphas than light ones, while the surfaces for media take no theme and rest on translucent black
 * instead.
 */
#include "app/theme/talvik_surfaces.h"

#include <QWidget>

#include "app/theme/color_mix.h"
#include "kit/ui/theme.h"

namespace {
const QColor brandBlue(0xFF006D9C);
}

bool TalvikSurfaces::isDarkContext(const QWidget *context) {
  if (!context) return kit::theme().isDark();
  // The widget's own palette decides, so a widget whose palette differs from the application's
  // theme still gets a matching surface.
  return context->palette().color(QPalette::Window).lightnessF() < 0.5;
}

BoxDecoration TalvikSurfaces::tinted(const QWidget *context) { return tinted(isDarkContext(context)); }

BoxDecoration TalvikSurfaces::tinted(bool isDark) {
  BoxDecoration d;
  d.radius = 20;
  d.gradient = BoxGradient::diagonal(
      {colorWithAlpha(brandBlue, isDark ? 0.30 : 0.16), colorWithAlpha(brandBlue, isDark ? 0.12 : 0.06)});
  d.borderColor = colorWithAlpha(brandBlue, isDark ? 0.40 : 0.20);
  d.borderWidth = 1;
  return d;
}

BoxDecoration TalvikSurfaces::fluid(const QColor &color, bool isDark, qreal radius, qreal strength) {
  BoxDecoration d;
  d.radius = radius;
  // In a dark theme, strength 0.5 turns 0.30 and 0.16 into 0.15 and 0.08; products above 1 are
  // clamped to opaque.
  d.gradient = BoxGradient::vertical(
      {colorWithAlpha(color, (isDark ? 0.30 : 0.16) * strength), colorWithAlpha(color, (isDark ? 0.16 : 0.08) * strength)});
  d.borderColor = colorWithAlpha(color, (isDark ? 0.42 : 0.30) * strength);
  d.borderWidth = 0.8;
  return d;
}

BoxDecoration TalvikSurfaces::overMedia(qreal radius) {
  BoxDecoration d;
  d.radius = radius;
  // With no gradient set, painting falls back to this flat colour.
  d.color = colorWithAlpha(Qt::black, 0.46);
  d.borderColor = colorWithAlpha(Qt::white, 0.14);
  d.borderWidth = 1;
  return d;
}

BoxDecoration TalvikSurfaces::fluidOverMedia(const QColor &color, qreal radius, qreal strength) {
  BoxDecoration d;
  d.radius = radius;
  // Tint and black are merged into one translucent colour per stop; at strength 1 the top alpha is
  // 157 of 255 and the bottom 141. At strength 0 only the black remains.
  d.gradient = BoxGradient::vertical({alphaBlend(colorWithAlpha(color, 0.34 * strength), colorWithAlpha(Qt::black, 0.42)),
                                      alphaBlend(colorWithAlpha(color, 0.18 * strength), colorWithAlpha(Qt::black, 0.46))});
  d.borderColor = colorWithAlpha(Qt::white, 0.22);
  d.borderWidth = 0.8;
  return d;
}
