#pragma once
// A font grown or shrunk by a factor whether it is sized in pixels (as the theme's fonts are) or in
// points: a pixel-sized font has no point size to multiply.

#include <QFont>

#include <algorithm>
#include <cmath>

inline QFont scaledFont(QFont font, double factor) {
  if (font.pixelSize() > 0)
    font.setPixelSize(std::max(1, int(std::lround(font.pixelSize() * factor))));
  else if (font.pointSizeF() > 0)
    font.setPointSizeF(font.pointSizeF() * factor);
  return font;
}
