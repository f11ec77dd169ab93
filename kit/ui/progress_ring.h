#pragma once
// An indeterminate circular progress ring: an arc turning once a second.

#include <QColor>
#include <QWidget>

#include <optional>

#include "kit/ui/theme_color.h"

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

}  // namespace kit
