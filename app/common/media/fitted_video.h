#pragma once
// Views that paint a video player's frames. The player belongs to whoever made it; a view only draws
// it and forgets it when the player goes, so any number of views may show one player.
//
// `VideoPicture` shows the video whole at its own proportions (or cropped to cover its box).
// `FittedVideo` fills its box: cropped to cover when the shapes nearly match, otherwise whole over a
// blurred, darkened copy of itself.

#include <QImage>
#include <QRectF>
#include <QWidget>

#include <functional>

namespace kit {
class VideoPlayer;
}

// Where a picture of `source` size goes in `box`: whole inside it, centred, or covering it.
QRectF videoFitRect(QSizeF source, const QRectF &box);
QRectF videoCoverRect(QSizeF source, const QRectF &box);
// A Gaussian-looking blur of `image` with standard deviation `sigma` pixels, done on a small copy.
QImage blurredVideoFrame(const QImage &image, qreal sigma);

class VideoPicture : public QWidget {
  Q_OBJECT
 public:
  enum class Fit { contain, cover };
  explicit VideoPicture(kit::VideoPlayer *player = nullptr, QWidget *parent = nullptr, Fit fit = Fit::contain);
  void setPlayer(kit::VideoPlayer *player);
  kit::VideoPlayer *player() const { return shown; }
  // A look every frame is drawn through (a colour filter), given the frame at the size it is drawn;
  // none draws the frames as they are.
  void setLook(std::function<QImage(const QImage &)> look);
  // The part of the widget the picture covers; empty before the player knows its size.
  QRectF pictureRect() const;

 protected:
  void paintEvent(QPaintEvent *event) override;

 private:
  kit::VideoPlayer *shown = nullptr;
  Fit fit;
  std::function<QImage(const QImage &)> frameLook;
  // The last frame through the look, made once per frame and size however often the widget repaints.
  QImage looked;
  qint64 lookedKey = -1;
  QSize lookedSize;
};

class FittedVideo : public QWidget {
  Q_OBJECT
 public:
  // How the box is filled.
  enum class Layout {
    none,      // the size is not known yet: nothing at all
    cover,     // the video covers the box, cropped
    backdrop,  // the whole video over a blurred, darkened copy covering the box
  };
  static constexpr qreal coverMismatch = 0.1;
  static constexpr qreal backdropSigma = 28;
  static constexpr qreal backdropShade = 0.32;

  explicit FittedVideo(kit::VideoPlayer *controller = nullptr, QWidget *parent = nullptr);
  void setController(kit::VideoPlayer *controller);
  kit::VideoPlayer *controller() const { return shown; }

  // |(video width ÷ height) ÷ (box width ÷ height) − 1| up to 0.1 covers; more shows the backdrop.
  static Layout layoutFor(QSize video, QSizeF box);
  Layout layout() const;
  // The sharp copy of the video, in widget coordinates; empty for `none`.
  QRectF pictureRect() const;

  // Zero until the player has reported its size; then all the space offered.
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return {0, 0}; }

 protected:
  void paintEvent(QPaintEvent *event) override;

 private:
  kit::VideoPlayer *shown = nullptr;
  // The blurred copy is made once per frame and box size, however often the widget repaints.
  QImage backdrop;
  qint64 backdropKey = -1;
  qint64 frameSerial = 0;
};
