#pragma once
// How a branded surface is painted: a fill (one colour or a linear gradient), a rounded border and
// shadows. Views hold one and paint it behind their content.

#include <QColor>
#include <QList>
#include <QPointF>

#include <utility>

class QLinearGradient;
class QPainter;
class QPainterPath;
class QRectF;

struct BoxGradient {
  // Ends as fractions of the box: (0, 0) is its top left, (1, 1) its bottom right.
  QPointF begin{0, 0};
  QPointF end{0, 1};
  QList<QColor> colors;  // evenly spaced from begin to end

  static BoxGradient vertical(QList<QColor> colors) { return {{0, 0}, {0, 1}, std::move(colors)}; }
  static BoxGradient diagonal(QList<QColor> colors) { return {{0, 0}, {1, 1}, std::move(colors)}; }
  bool isValid() const { return colors.size() >= 2; }
  QLinearGradient over(const QRectF &box) const;
};

struct BoxShadow {
  QColor color;
  qreal blurRadius = 0;
  qreal spreadRadius = 0;
  QPointF offset;
};

struct BoxDecoration {
  QColor color;           // the fill when there is no gradient; invalid: none
  BoxGradient gradient;
  QColor borderColor;     // invalid or zero width: no border
  qreal borderWidth = 0;
  qreal radius = 0;       // of every corner; more than half the shorter side gives fully rounded ends
  QList<BoxShadow> shadows;

  QPainterPath shape(const QRectF &box) const;
  void paint(QPainter &painter, const QRectF &box) const;
};
