#pragma once
// The zoom and pan of one zoomable view, shared with whoever must know whether it is zoomed (a pager that
// stops paging, a drag-to-close wrapper that stops dragging). The matrix maps the view's own coordinates
// onto the screen: a point p is shown at scale * p + translation.

#include <QObject>
#include <QPointF>
#include <QTransform>

class ZoomController : public QObject {
  Q_OBJECT
 public:
  explicit ZoomController(QObject *parent = nullptr) : QObject(parent) {}

  QTransform matrix() const { return QTransform(zoom, 0, 0, zoom, shift.x(), shift.y()); }
  qreal scale() const { return zoom; }
  QPointF translation() const { return shift; }

  void setMatrix(qreal scale, QPointF translation) {
    if (scale == zoom && translation == shift) return;
    zoom = scale;
    shift = translation;
    emit changed();
  }
  void reset() { setMatrix(1, {}); }

 signals:
  void changed();

 private:
  qreal zoom = 1;
  QPointF shift;
};
