/*
 * Draws the round author picture through one static routine, used by the widget's own paintEvent
 * and open to rows that paint avatars themselves. The routine asks the network image cache for the
 * photo; when it has one, it is cropped into the circle, otherwise the initial is drawn and the
 * callback given to the cache repaints the widget later. Both paths end with the same thin ring.
 * The widget stores no loading state, so a repaint simply asks the cache again.
 */
#include "app/feed/cards/feed_avatar.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include <optional>

#include "app/common/text/display_text.h"
#include "app/common/media/app_network_image.h"
#include "app/feed/feed_layout.h"
#include "kit/ui/theme.h"

namespace {

// The part of `image` that covers `box` when scaled, centred: drawn straight from the decoded picture
// with no copy, as rows paint on every frame.
QRectF feedCoverCrop(const QImage &image, const QSizeF &box) {
  // Keeps the divisions below away from a zero height.
  if (image.isNull() || box.isEmpty()) return QRectF(image.rect());
  const qreal ratio = box.width() / box.height();
  QSizeF take = image.size();
  // For a square box the ratio is 1: a 400x200 picture is too wide, so the width taken shrinks to
  // 200 and the crop starts at x = 100, y = 0.
  if (take.width() / take.height() > ratio) take.setWidth(take.height() * ratio);
  else take.setHeight(take.width() / ratio);
  return QRectF((image.width() - take.width()) / 2, (image.height() - take.height()) / 2, take.width(), take.height());
}

}  // namespace

FeedAvatar::FeedAvatar(QString n, QString photoUrl, double r, bool b, QWidget *parent)
    : QWidget(parent), name(std::move(n)), photo(std::move(photoUrl)), radius(r), business(b) {
  setObjectName(QStringLiteral("FeedAvatar"));
  setFixedSize(sizeHint());
}

// The radius stays as constructed, so a repaint is enough and the fixed size need not change.
void FeedAvatar::set(QString n, QString photoUrl, bool b) {
  name = std::move(n);
  photo = std::move(photoUrl);
  business = b;
  update();
}

bool FeedAvatar::showsPhoto() const {
  if (!usesPhoto(photo, business)) return false;
  return AppNetworkImage::cachedOrFetch(photo.trimmed(), 2 * radius, nullptr, {}).has_value();
}

QString FeedAvatar::initial() const { return initialOf(name); }

QSize FeedAvatar::sizeHint() const {
  const int side = int(std::lround(2 * radius));
  return {side, side};
}

void FeedAvatar::paint(QPainter &p, const QRectF &box, const QString &name, const QString &photoUrl, bool business,
                       bool dark, QWidget *viewport) {
  const FeedTones tones = FeedTones::of(dark);
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  QPainterPath circle;
  circle.addEllipse(box);
  std::optional<QImage> picture;
  if (usesPhoto(photoUrl, business)) {
    // The callback may run after the widget is destroyed, so it holds a QPointer instead of the
    // raw pointer.
    QPointer<QWidget> target(viewport);
    picture = AppNetworkImage::cachedOrFetch(photoUrl.trimmed(), box.width(), viewport, [target] {
      if (target) target->update();
    });
  }
  if (picture && !picture->isNull()) {
    p.setClipPath(circle);
    p.drawImage(box, *picture, feedCoverCrop(*picture, box.size()));
    p.setClipping(false);
  } else {
    if (business) {
      QLinearGradient g(box.topLeft(), box.bottomRight());
      g.setColorAt(0, QColor(0xFF00A6D6));
      g.setColorAt(1, QColor(0xFF006D9C));
      p.fillPath(circle, g);
    } else {
      QColor pale = tones.accent;
      pale.setAlphaF(dark ? 0.22f : 0.12f);
      p.fillPath(circle, pale);
    }
    QFont f = kit::theme().font(kit::theme().text.labelLarge);
    // Nine pixels is the floor: a 40-pixel box gives int(16.8) = 16, while a 20-pixel box would
    // give 8 and gets 9.
    f.setPixelSize(std::max(9, int(box.height() * 0.42)));
    p.setFont(f);
    p.setPen(business ? QColor(Qt::white) : tones.accent);
    p.drawText(box, Qt::AlignCenter, initialOf(name));
  }
  QColor ring = tones.accent;
  ring.setAlphaF(0.25f);
  p.setPen(QPen(ring, 1));
  p.setBrush(Qt::NoBrush);
  // Half a pixel inwards keeps the one-pixel stroke within the box.
  p.drawEllipse(box.adjusted(0.5, 0.5, -0.5, -0.5));
  p.restore();
}

void FeedAvatar::paintEvent(QPaintEvent *) {
  QPainter p(this);
  paint(p, QRectF(rect()), name, photo, business, kit::theme().isDark(), this);
}
