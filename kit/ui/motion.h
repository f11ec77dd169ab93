#pragma once
// One switch for every animation of the UI kit (page transitions, sheets, page views, shimmer).
// Tests turn it off so that every transition completes at once.

#include <QEasingCurve>

#include <functional>

class QObject;

class QWidget;

namespace kit {

class Motion {
 public:
  static bool enabled();
  static void setEnabled(bool on);

  // Fades `widget` in from transparent over `ms` (again from the start when a fade is under way); at once
  // while motion is off, or when the widget draws through an effect of its own.
  static void fadeIn(QWidget *widget, int ms, QEasingCurve curve = QEasingCurve::InOutCubic);
  // Fades `widget` out while its height shrinks to nothing over `ms`, then hides it and gives its height
  // back to its layout; at once while motion is off or the widget is hidden. A fadeIn of the widget ends
  // the collapse where it is.
  static void collapseOut(QWidget *widget, int ms, QEasingCurve curve = QEasingCurve::InOutCubic);
  static bool collapsing(const QWidget *widget);
  // Calls `step` with values from `from` to `to` over `ms` (the last call with `to`), for as long as
  // `owner` lives; a later run for the same owner and `key` takes the place of one under way. While motion
  // is off, one call with `to`.
  static void run(QObject *owner, const char *key, double from, double to, int ms, QEasingCurve curve,
                  std::function<void(double)> step);
  // Moves `widget`'s height from `from` to `to` over `ms`, then leaves its height to its layout again;
  // nothing while motion is off or the widget is hidden.
  static void followHeight(QWidget *widget, int from, int to, int ms, QEasingCurve curve = QEasingCurve::OutCubic);
};

}  // namespace kit
