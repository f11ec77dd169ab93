#pragma once
// The glow, edge and fill of raised blue elements.

#include <QColor>
#include <QList>

#include "app/theme/box_decoration.h"

class TalvikBlues {
 public:
  static QList<BoxShadow> glow(const QColor &color, bool isDark);
  static QColor litEdge(const QColor &color);
  static BoxGradient litFill(const QColor &color);
};
