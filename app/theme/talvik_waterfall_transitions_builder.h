#pragma once
// The page transition: the incoming page fades in while it rises from a little below its place.

#include <QPointF>

#include "kit/ui/theme.h"

class TalvikWaterfallTransitionsBuilder {
 public:
  static constexpr qreal slideFraction = 0.035;  // of the page's height
  static constexpr int durationMs = 300;

  // Makes this the theme's page transition.
  static void applyTo(kit::ThemeData &theme);

  struct Frame {
    qreal opacity = 1;
    qreal offsetY = 0;  // pixels below the page's place
  };
  // The page at `progress` of its route's animation: 0 to 1 while it comes in, 1 back to 0 while it
  // leaves (`reverse`), which eases in rather than out.
  static Frame frameAt(qreal progress, qreal pageHeight, bool reverse = false);
};
