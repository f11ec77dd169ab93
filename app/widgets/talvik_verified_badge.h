#pragma once

#include <QPolygonF>
#include <QWidget>

class QPainter;

// The drawn verified seal: a twelve-pointed blue star with a white ring and check mark.
class TalvikVerifiedSeal : public QWidget {
  Q_OBJECT
 public:
  explicit TalvikVerifiedSeal(int size = 22, QWidget *parent = nullptr);

  int side() const { return sealSize; }
  QSize sizeHint() const override { return QSize(sealSize, sealSize); }

  // The star's 24 corners around `centre`: even ones at r, odd ones at 0.86 r, clockwise from straight up.
  static QPolygonF starCorners(QPointF centre, double r);
  // Paints the seal into the square `box` (its side is the seal's size).
  static void paint(QPainter &painter, const QRectF &box);

 protected:
  void paintEvent(QPaintEvent *event) override;

 private:
  int sealSize;
};
