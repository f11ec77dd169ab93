#pragma once
// The assistant's floating helper on screens whose context offers it: a round bubble near the bottom
// right that can be dragged, tucked into a tab at the right edge and tapped to open Kesu; after a minute
// idle it becomes an "Ask Kesu" pill. Its place and tucked state are kept across restarts.

#include <QImage>
#include <QPointer>
#include <QPointF>
#include <QRegion>

#include <vector>

#include "app/common/window_layer.h"

class KesuAvatar;
namespace kit {
class Timer;
}
class QLabel;
class QToolButton;
class QVariantAnimation;
class ScreenContextService;

class KesuIdleNudge : public WindowLayer {
  Q_OBJECT
 public:
  enum class Mode { hidden, bubble, pill, tucked };

  static inline const QString rightKey = QStringLiteral("kesu_helper_right");
  static inline const QString liftKey = QStringLiteral("kesu_helper_lift");
  static inline const QString tuckedKey = QStringLiteral("kesu_helper_tucked");
  static constexpr double defaultRight = 16;

  KesuIdleNudge(ScreenContextService *service, QWidget *parent = nullptr);
  ~KesuIdleNudge() override;

  Mode mode() const;
  double right() const { return rightEdge; }
  double lift() const { return liftUp; }
  bool tucked() const { return isTucked; }
  bool dragging() const { return isDragging; }
  // The pill's glow phase, 0..1.
  double pulse() const { return pulseValue; }
  QToolButton *dismissButton() const { return closeButton; }

  // The base distance from the bottom edge: the on-screen keyboard's height plus the dock's clearance.
  static int kesuHelperBottom(int bottomInset);

  // A movement of a drag (positive: right and down), and its release with the horizontal velocity in
  // logical pixels per second.
  void onDrag(QPointF delta);
  void onDragEnd(double velocityX);
  void untuck();
  void openKesu();

  void relayout() override;

  // How far above `place` (in the window's coordinates) the helper must stand so that it covers none of
  // the page's controls under it: 0 when it covers none there. `controls`: their rectangles, as
  // controlsUnder gives them.
  static int riseToClear(const QRect &place, const QList<QRect> &controls, int highest);
  // Where riseToClear() may put a helper at `place`: from `highest` down to the place's bottom.
  static QRect columnOf(const QRect &place, int highest);
  // The visible controls of the page reaching into `column` (buttons, fields, links, lists; anything
  // marked "kesuKeepClear"), in the window's coordinates.
  QList<QRect> controlsUnder(const QRect &column) const;
  int clearance() const { return rise; }

 protected:
  void mousePressEvent(QMouseEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  void paintEvent(QPaintEvent *event) override;
  void moveEvent(QMoveEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;
  void hideEvent(QHideEvent *event) override;

 private:
  void restore();
  void remember();
  void follow();
  void startEntrance();
  double velocityX() const;
  int bottomInset() const;
  void paintUnderBubble(QPainter &p, const QRegion &region);
  void repaintRingFrame();

  QPointer<ScreenContextService> service;
  double rightEdge = defaultRight;
  double liftUp = 0;
  bool isTucked = false;
  bool isDragging = false;
  QString lastContextId;
  Mode shown = Mode::hidden;
  int rise = 0;  // how far the helper stands above its own place to leave the page's controls free
  kit::Timer *watchTimer = nullptr;

  KesuAvatar *bubble;
  QWidget *pillView;
  QLabel *pillLabel;
  QToolButton *closeButton;
  QVariantAnimation *pulseAnimation = nullptr;  // made when the pill first shows
  QVariantAnimation *entrance = nullptr;
  double pulseValue = 0;
  double entered = 1;
  // What the page painted under the bubble, in device pixels, and the part of the helper it covers: a
  // frame of the bubble's ring paints it instead of the page.
  QImage under;
  QRegion underHeld;
  bool paintingHeld = false;

  // The press being followed: where it started, whether it became a drag, and recent samples.
  bool pressed = false;
  QPointF pressAt;
  QPointF lastAt;
  struct Sample {
    qint64 ms;
    double x;
  };
  std::vector<Sample> samples;
};
