#pragma once
// The colours of a console status pill: its colour at 12 % over the theme's surface, so that it reads the
// same whatever it sits on, and the label in its colour, moved just far enough from that ground to be read.

#include <QColor>

#include "app/theme/color_mix.h"
#include "kit/ui/theme.h"

struct AdminPillColours {
  QColor ink;
  QColor ground;
};

inline AdminPillColours adminPillColours(const QColor &status) {
  const QColor ground = alphaBlend(colorWithAlpha(status, 0.12), kit::theme().colors.surface);
  return {readableOn(status, ground), ground};
}

// A status colour as words in it must be to read on the page's surfaces: its cards and its background.
inline QColor adminReadableInk(const QColor &status) {
  const kit::ColorScheme &c = kit::theme().colors;
  return readableOn(readableOn(status, c.surface), c.background);
}
