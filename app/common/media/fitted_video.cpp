/*
 * Paints the current frame of a player into widgets, placed by two rectangle helpers that keep the
 * video's proportions. Both views connect through follow(), which repaints on player signals and
 * nulls their pointer when the player is destroyed, and they call unfollow() before switching to
 * another player. The costly pictures, a frame put through a look and a blurred backdrop, are made
 * inside paintEvent() and kept under a key, so a repaint of the same frame at the same size can
 * reuse them.
 */
#include "app/common/media/fitted_video.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <vector>

#include "kit/media.h"

namespace {

// Follows `player`: repaints `view` on every picture and size change, and clears `slot` when the
// player goes away first.
void follow(QWidget *view, kit::VideoPlayer *player, kit::VideoPlayer **slot, std::function<void()> onFrame = {}) {
  if (!player) return;
  QObject::connect(&player->frames(), &kit::ChangeNotifier::changed, view, [view, onFrame] {
    if (onFrame) onFrame();
    view->update();
  });
  QObject::connect(&player->changes(), &kit::ChangeNotifier::changed, view, [view] {
    view->updateGeometry();
    view->update();
  });
  // The destruction of the changes() notifier stands for that of the player. The view is the
  // context of all three connections, so they end with it and `slot`, a member of the view, is not
  // written after that.
  QObject::connect(&player->changes(), &QObject::destroyed, view, [view, slot, player] {
    if (*slot == player) *slot = nullptr;
    view->update();
  });
}

void unfollow(QWidget *view, kit::VideoPlayer *player) {
  if (!player) return;
  // Drops everything follow() connected, the destroyed handler included, so signals of the old
  // player no longer reach the view.
  QObject::disconnect(&player->frames(), nullptr, view, nullptr);
  QObject::disconnect(&player->changes(), nullptr, view, nullptr);
}

// One pass of a running-sum box blur of radius r along rows (horizontal) or columns.
void boxPass(std::vector<QRgb> &in, std::vector<QRgb> &out, int w, int h, int r, bool horizontal) {
  const int lines = horizontal ? h : w, length = horizontal ? w : h;
  const int window = 2 * r + 1;
  for (int line = 0; line < lines; ++line) {
    const auto at = [&](int i) -> QRgb & {
      // Past either end the edge pixel repeats, so the window holds 2r + 1 values everywhere and
      // the borders do not darken.
      const int clamped = std::clamp(i, 0, length - 1);
      return horizontal ? in[size_t(line) * w + clamped] : in[size_t(clamped) * w + line];
    };
    int sr = 0, sg = 0, sb = 0;
    for (int i = -r; i <= r; ++i) {
      const QRgb c = at(i);
      sr += qRed(c), sg += qGreen(c), sb += qBlue(c);
    }
    for (int i = 0; i < length; ++i) {
      QRgb &target = horizontal ? out[size_t(line) * w + i] : out[size_t(i) * w + line];
      target = qRgb(sr / window, sg / window, sb / window);
      const QRgb leaving = at(i - r), entering = at(i + r + 1);
      sr += qRed(entering) - qRed(leaving);
      sg += qGreen(entering) - qGreen(leaving);
      sb += qBlue(entering) - qBlue(leaving);
    }
  }
}

}  // namespace

QRectF videoFitRect(QSizeF source, const QRectF &box) {
  if (source.isEmpty() || box.isEmpty()) return {};
  const QSizeF s = source.scaled(box.size(), Qt::KeepAspectRatio);
  return QRectF(box.center().x() - s.width() / 2, box.center().y() - s.height() / 2, s.width(), s.height());
}

QRectF videoCoverRect(QSizeF source, const QRectF &box) {
  if (source.isEmpty() || box.isEmpty()) return {};
  // The result reaches beyond the box on one axis, so painters set a clip. A 1600x900 source over
  // a 400x400 box gives about 711x400 starting 155.6 left of it, where videoFitRect() gives
  // 400x225.
  const QSizeF s = source.scaled(box.size(), Qt::KeepAspectRatioByExpanding);
  return QRectF(box.center().x() - s.width() / 2, box.center().y() - s.height() / 2, s.width(), s.height());
}

QImage blurredVideoFrame(const QImage &image, qreal sigma) {
  if (image.isNull() || sigma <= 0) return image;
  // Three box passes of width w approach a Gaussian of variance (w² − 1) / 4; they run on a copy
  // shrunk so that the blur is about 3 of its pixels wide, then the copy is scaled back up.
  const qreal shrink = std::max<qreal>(1, sigma / 3);
  const QSize small(std::max(1, int(image.width() / shrink)), std::max(1, int(image.height() / shrink)));
  const QImage reduced =
      image.scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).convertToFormat(QImage::Format_RGB32);
  const qreal smallSigma = sigma / shrink;
  const int radius = std::max(1, int(std::lround((std::sqrt(4 * smallSigma * smallSigma + 1) - 1) / 2)));
  const int w = reduced.width(), h = reduced.height();
  std::vector<QRgb> a(size_t(w) * h), b(a.size());
  // In RGB32 each pixel is one QRgb, so whole rows can be copied into the buffer.
  for (int y = 0; y < h; ++y) std::copy_n(reinterpret_cast<const QRgb *>(reduced.constScanLine(y)), w, &a[size_t(y) * w]);
  for (int pass = 0; pass < 3; ++pass) {
    // Rows go from a to b and columns back from b to a, so each pass ends with its result in a.
    boxPass(a, b, w, h, radius, true);
    boxPass(b, a, w, h, radius, false);
  }
  QImage out(w, h, QImage::Format_RGB32);
  for (int y = 0; y < h; ++y) std::copy_n(&a[size_t(y) * w], w, reinterpret_cast<QRgb *>(out.scanLine(y)));
  return out.scaled(image.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// ---- VideoPicture ------------------------------------------------------------------------------------

VideoPicture::VideoPicture(kit::VideoPlayer *player, QWidget *parent, Fit fit) : QWidget(parent), fit(fit) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setPlayer(player);
}

void VideoPicture::setPlayer(kit::VideoPlayer *player) {
  if (player == shown) return;
  unfollow(this, shown);
  shown = player;
  // The address of `shown` is handed over so that the player's end sets it to null; the other
  // methods check for that before using it.
  follow(this, shown, &shown);
  update();
}

QRectF VideoPicture::pictureRect() const {
  if (!shown) return {};
  const QSizeF source = shown->size();
  return fit == Fit::contain ? videoFitRect(source, rect()) : videoCoverRect(source, rect());
}

void VideoPicture::setLook(std::function<QImage(const QImage &)> look) {
  frameLook = std::move(look);
  // Makes the next paint run the new look even when the player is paused on the same frame.
  lookedKey = -1;
  looked = QImage();
  update();
}

void VideoPicture::paintEvent(QPaintEvent *) {
  if (!shown) return;
  const QImage frame = shown->frame();
  const QRectF target = pictureRect();
  if (frame.isNull() || target.isEmpty()) return;
  QPainter p(this);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.setClipRect(rect());
  if (!frameLook) {
    p.drawImage(target, frame);
    return;
  }
  // The look works on the picture as drawn, which is far smaller than a decoded frame.
  const QSize size = (target.size() * devicePixelRatioF()).toSize().boundedTo(frame.size());
  // QImage gives a new cacheKey when its contents change, so an unchanged key and size mean the
  // look's last result still holds.
  if (frame.cacheKey() != lookedKey || size != lookedSize) {
    looked = frameLook(frame.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    lookedKey = frame.cacheKey();
    lookedSize = size;
  }
  p.drawImage(target, looked);
}

// ---- FittedVideo -------------------------------------------------------------------------------------

FittedVideo::FittedVideo(kit::VideoPlayer *controller, QWidget *parent) : QWidget(parent) {
  setObjectName(QStringLiteral("fittedVideo"));
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  setController(controller);
}

void FittedVideo::setController(kit::VideoPlayer *controller) {
  if (controller == shown) return;
  unfollow(this, shown);
  shown = controller;
  // The stored backdrop shows the previous player's picture and must not be reused for the new
  // one.
  backdropKey = -1;
  backdrop = QImage();
  // frameSerial goes into the backdrop's key, so each frame signal leads to a new blur and a
  // repaint between two frames does not.
  follow(this, shown, &shown, [this] { ++frameSerial; });
  updateGeometry();
  update();
}

FittedVideo::Layout FittedVideo::layoutFor(QSize video, QSizeF box) {
  if (video.width() <= 0 || video.height() <= 0 || box.width() <= 0 || box.height() <= 0) return Layout::none;
  // A 1920x1080 video (1.778) in a 1650x1000 box is off by 0.077 and covers; in a 1600x1000 box it
  // is off by 0.111 and gets the backdrop.
  const qreal mismatch =
      std::abs((qreal(video.width()) / video.height()) / (box.width() / box.height()) - 1);
  // A hair of slack so that exactly 10 % is not lost to rounding.
  return mismatch <= coverMismatch + 1e-9 ? Layout::cover : Layout::backdrop;
}

FittedVideo::Layout FittedVideo::layout() const {
  return shown ? layoutFor(shown->size(), size()) : Layout::none;
}

QRectF FittedVideo::pictureRect() const {
  switch (layout()) {
    case Layout::none:
      return {};
    case Layout::cover:
      return videoCoverRect(shown->size(), rect());
    case Layout::backdrop:
      return videoFitRect(shown->size(), rect());
  }
  return {};
}

QSize FittedVideo::sizeHint() const {
  const QSize natural = shown ? shown->size() : QSize();
  return natural.width() > 0 && natural.height() > 0 ? natural : QSize(0, 0);
}

void FittedVideo::paintEvent(QPaintEvent *) {
  const Layout how = layout();
  // layout() also gives none when there is no player, so `shown` can be used without a check from
  // here on.
  if (how == Layout::none) return;
  const QImage frame = shown->frame();
  if (frame.isNull()) return;
  QPainter p(this);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.setClipRect(rect());
  const QRectF box = rect();
  if (how == Layout::cover) {
    p.drawImage(videoCoverRect(shown->size(), box), frame);
    return;
  }
  // The blurred copy is made in the box's own pixels so the blur's strength does not depend on the
  // video's resolution.
  const qint64 key = frameSerial * 100003 + qint64(width()) * 1009 + height();
  if (key != backdropKey) {
    QImage covering(size(), QImage::Format_RGB32);
    // Gives every pixel a defined colour before the frame is drawn over it, as a new QImage starts
    // uninitialised.
    covering.fill(Qt::black);
    {
      QPainter c(&covering);
      c.setRenderHint(QPainter::SmoothPixmapTransform);
      c.drawImage(videoCoverRect(shown->size(), box), frame);
    }
    backdrop = blurredVideoFrame(covering, backdropSigma);
    backdropKey = key;
  }
  p.drawImage(box, backdrop);
  // The order matters: the shade, alpha round(255 * 0.32) = 82, darkens the backdrop, and the
  // sharp video drawn after it keeps its own brightness.
  p.fillRect(box, QColor(0, 0, 0, int(std::lround(255 * backdropShade))));
  p.drawImage(videoFitRect(shown->size(), box), frame);
}
