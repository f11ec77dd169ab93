#pragma once
// The assistant Kesu's round portrait: plain with a violet border, or animated in a slowly turning
// violet ring with a star field, a sparkle and an "SI" badge.

#include <QImage>
#include <QMarginsF>
#include <QPixmap>
#include <QRectF>
#include <QWidget>

#include <functional>

#include "kit/clock.h"

// The measures of the animated avatar of diameter `s`, in the avatar's own box (0, 0, s, s).
struct KesuAvatarGeometry {
  double size = 0;
  double ringWidth = 0;  // max(0.075 s, 3.5)
  double badgeHeight = 0;  // max(0.26 s, 11)
  double gap = 0;  // 0.04 s
  double portrait = 0;  // s - 2 ring - gap
  bool sparkle = false;  // from 36 on
  bool badge = false;  // from 30 on
  QRectF sparkleBox;  // reaches past the top right corner
  QRectF badgeBox;  // reaches past the bottom right corner

  static KesuAvatarGeometry of(double s);
};

class KesuAvatar : public QWidget {
  Q_OBJECT
 public:
  // `size`: the outer diameter in logical pixels. Whether the ring turns is decided here, once.
  explicit KesuAvatar(int size, bool animated = true, QWidget *parent = nullptr);

  int avatarSize() const { return diameter; }
  void setAvatarSize(int size);
  // The drawing follows this; whether the ring turns does not.
  bool animated() const { return ringed; }
  void setAnimated(bool on);
  bool turning() const;
  // Whether the ring's frames are being drawn now: only while the avatar shows.
  bool ticking() const { return frames.isActive(); }
  double turn() const { return angle; }  // the ring's share of a full turn, 0 to 1
  // Repaints a turned frame in place of update(): for a host that can do it for less (the floating
  // helper, which holds what lies under it).
  void setFrameRepaint(std::function<void()> repaint) { frameRepaint = std::move(repaint); }
  QSize sizeHint() const override { return size(); }
  // Where the s by s avatar lies in the widget: the badge and the sparkle reach past it, so the
  // widget is that much larger on those sides.
  QRectF avatarBox() const;

  // The packaged portrait; a null image when it is not installed.
  static const QImage &portrait();
  // Tests point the portrait elsewhere (an empty path: none) to see the fallback.
  static void setPortraitPathForTests(const QString &path);

 protected:
  void paintEvent(QPaintEvent *event) override;
  void showEvent(QShowEvent *event) override;
  void hideEvent(QHideEvent *event) override;

 private:
  void paintPortrait(QPainter &p, const QRectF &box) const;
  QMarginsF overflow() const;
  void resize();
  void showGlow();
  const QPixmap &ringLayer(double dpr);
  const QPixmap &faceLayer(double dpr);
  void startFrames();
  void nextFrame();

  int diameter;
  bool ringed;
  double angle = 0;
  bool ring = false;  // the ring turns (decided once)
  qint64 turnedAtMs = 0;  // when the ring stood at `angle`, on the clock
  kit::Timer frames;
  std::function<void()> frameRepaint;
  QPixmap ringCache;
  QPixmap faceCache;  // what sits still over the ring: disc, portrait, sparkle and badge
  qint64 facePortraitKey = 0;
};
