/*
 * Derives a raised element's look from one base colour: mixing toward white lights the edge and
 * top left, mixing toward black shades the bottom right.
 */
#include "app/theme/talvik_blues.h"

#include "app/theme/color_mix.h"

QList<BoxShadow> TalvikBlues::glow(const QColor &color, bool isDark) {
  return {BoxShadow{colorWithAlpha(color, isDark ? 0.55 : 0.38), 14, 0.5, QPointF(0, 3)}};
}

QColor TalvikBlues::litEdge(const QColor &color) { return mixColors(color, Qt::white, 0.42); }

BoxGradient TalvikBlues::litFill(const QColor &color) {
  return BoxGradient::diagonal({mixColors(color, Qt::white, 0.26), color, mixColors(color, Qt::black, 0.14)});
}
