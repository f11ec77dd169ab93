#pragma once
// Drag-to-close for full-screen viewers: the content follows a vertical mouse drag, shrinks a little and
// lets the black background fade; released far enough (or flung fast enough) it asks the page to close,
// otherwise it springs back. Sideways drags, clicks and zoom gestures still reach the content, and while
// the content is zoomed in the wrapper stays out of the way.

#include <QList>
#include <QPointF>
#include <QPointer>
#include <QWidget>

class QVariantAnimation;
#include "app/common/media/zoom_controller.h"

class SwipeToDismiss : public QWidget {
  Q_OBJECT
 public:
  static constexpr qreal dismissDistance = 110;   // logical pixels
  static constexpr qreal dismissVelocity = 900;   // pixels per second
  static constexpr qreal fadeDistance = 320;
  static constexpr int settleMs = 180;

  SwipeToDismiss(QWidget *child, ZoomController *zoomController, QWidget *parent = nullptr);
  ~SwipeToDismiss() override;

  QWidget *child() const { return content; }
  ZoomController *zoomController() const { return zoom; }
  void setZoomController(ZoomController *controller);

  qreal offset() const { return dragOffset; }
  bool dismissed() const { return gone; }
  bool zoomedIn() const;
  bool active() const { return !zoomedIn() && !gone; }
  qreal progress() const;

 signals:
  void offsetChanged(qreal offset);

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override;
  void paintEvent(QPaintEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;

 private:
  enum class Gesture { none, undecided, vertical, notMine };
  void setOffset(qreal value);
  void layoutChild();
  void dragEnded(qreal velocity);
  void springBack();
  void stopSettle();
  // Ends the press inside the content that the drag took over, so nothing there clicks or stays dragged.
  void cancelContentPress(QWidget *grabber);

  QWidget *content;
  QPointer<ZoomController> zoom;
  QMetaObject::Connection zoomWatch;
  qreal dragOffset = 0;
  qreal settleFrom = 0;
  QVariantAnimation *settle = nullptr;
  bool gone = false;

  Gesture gesture = Gesture::none;
  QPointF pressAt;  // global
  qreal offsetAtClaim = 0;
  struct Sample {
    qreal y;
    quint64 ms;
  };
  QList<Sample> recent;  // the moves of the last 100 ms, for the release speed
  bool forwarding = false;
};
