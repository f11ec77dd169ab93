#pragma once
// An indeterminate circular progress ring: an arc turning once a second.

#include <QColor>
#include <QIcon>
#include <QWidget>

#include <functional>
#include <optional>

#include "kit/ui/theme_color.h"

class QAbstractButton;
class QPainter;
class QVariantAnimation;

namespace kit {

class ProgressRing : public QWidget {
  Q_OBJECT
 public:
  explicit ProgressRing(QWidget *parent = nullptr);
  void setDiameter(int pixels);
  void setStrokeWidth(qreal width) { stroke = width; update(); }
  void setColor(ThemeColor c) { colour = std::move(c); update(); }  // none: the theme's primary colour
  QSize sizeHint() const override { return {diameter, diameter}; }

  // The ring as a painted row or card draws it, at `angle` degrees of its turn, inside `box`.
  static void paintRing(QPainter &p, const QRectF &box, qreal angle, const QColor &colour, qreal stroke);
  // The turn every ring of the kit makes, once a second, looping; owned by `owner`, not started.
  static QVariantAnimation *makeSpin(QObject *owner, std::function<void(qreal angle)> onAngle);

 protected:
  void paintEvent(QPaintEvent *event) override;
  void showEvent(QShowEvent *event) override;
  void hideEvent(QHideEvent *event) override;

 private:
  QVariantAnimation *spin = nullptr;
  int diameter = 36;
  qreal stroke = 4;
  qreal angle = 0;
  std::optional<ThemeColor> colour;
};

// The ring in place of a button's icon while the button is busy; the icon comes back when it stops.
class ButtonRing : public QObject {
  Q_OBJECT
 public:
  explicit ButtonRing(QAbstractButton *button, int size = 18, std::optional<ThemeColor> colour = std::nullopt);
  // The button's ring, made at the first call with `size` and `colour`.
  static ButtonRing *of(QAbstractButton *button, int size = 18, std::optional<ThemeColor> colour = std::nullopt);
  void setBusy(bool busy);
  bool isBusy() const { return busy; }

 private:
  void draw();
  QAbstractButton *button;
  QVariantAnimation *spin;
  QIcon idle;
  int size;
  std::optional<ThemeColor> colour;
  qreal angle = 0;
  bool busy = false;
};

}  // namespace kit
