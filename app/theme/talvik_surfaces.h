#pragma once
// Decorations of branded cards, pills and chips, and of controls laid over pictures and video.

#include <QColor>

#include "app/theme/box_decoration.h"

class QWidget;

class TalvikSurfaces {
 public:
  // The brand-blue card; `context` tells a dark theme from a light one by its palette.
  static BoxDecoration tinted(const QWidget *context);
  static BoxDecoration tinted(bool isDark);
  // A glassy fill of `color`; `strength` scales every alpha.
  static BoxDecoration fluid(const QColor &color, bool isDark, qreal radius = 999, qreal strength = 1);
  static BoxDecoration overMedia(qreal radius = 999);
  static BoxDecoration fluidOverMedia(const QColor &color, qreal radius = 999, qreal strength = 1);

  // Whether the theme a widget is painted with is dark (the application's theme without a widget).
  static bool isDarkContext(const QWidget *context);
};
