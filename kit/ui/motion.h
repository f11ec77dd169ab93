#pragma once
// One switch for every animation of the UI kit (page transitions, sheets, page views, shimmer).
// Tests turn it off so that every transition completes at once.

#include <QEasingCurve>

class QWidget;

namespace kit {

class Motion {
 public:
  static bool enabled();
  static void setEnabled(bool on);

  // Fades `widget` in from transparent over `ms` (again from the start when a fade is under way); at once
  // while motion is off, or when the widget draws through an effect of its own.
  static void fadeIn(QWidget *widget, int ms, QEasingCurve curve = QEasingCurve::InOutCubic);
  // Animates `widget`'s fixed height to `to` over `ms`; at once while motion is off.
  static void growHeight(QWidget *widget, int to, int ms, QEasingCurve curve = QEasingCurve::OutCubic);
};

}  // namespace kit
