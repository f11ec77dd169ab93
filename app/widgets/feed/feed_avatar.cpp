/*
 * Draws a round avatar: the photo when one applies and is loaded, otherwise the name's initial on
 * a coloured disc. The drawing lives in the static paint(), which works on any painter and box, so
 * a list row can use it without creating a widget; paintEvent() just passes the widget's own
 * fields to it. A photo that arrives later triggers an update of the viewport, and the next paint
 * picks it up.
 */
#include "app/widgets/feed/feed_avatar.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include <optional>

#include "app/utils/display_text.h"
#include "app/widgets/app_network_image.h"
#include "app/widgets/feed/feed_layout.h"
#include "kit/ui/theme.h"

namespace {

QImage feedCoverCrop(const QImage &image, const QSizeF &box) {
  if (image.isNull() || box.isEmpty()) return image;
  const qreal ratio = box.width() / box.height();
  // Cuts the largest centred part with the box's proportions, so the picture fills the box
  // undistorted. A 400x300 image for a square box keeps 300x300, starting at x = 50.
  const QSizeF full = image.size();
  QSizeF take = full;
  if (full.width() / full.height() > ratio) take.setWidth(full.height() * ratio);
  else take.setHeight(full.width() / ratio);
  const QRect r(int((full.width() - take.width()) / 2), int((full.height() - take.height()) / 2), int(take.width()),
                int(take.height()));
  return image.copy(r);
}

}  // namespace

FeedAvatar::FeedAvatar(QString n, QString photoUrl, double r, bool b, QWidget *parent)
    : QWidget(parent), name(std::move(n)), photo(std::move(photoUrl)), radius(r), business(b) {
  setObjectName(QStringLiteral("FeedAvatar"));
  setFixedSize(sizeHint());
}

// The radius can't change here, so the fixed size from the constructor stays right and a repaint
// is enough.
void FeedAvatar::set(QString n, QString photoUrl, bool b) {
  name = std::move(n);
  photo = std::move(photoUrl);
  business = b;
  update();
}

bool FeedAvatar::showsPhoto() const {
  if (!usesPhoto(photo, business)) return false;
  // Asks with no viewport and an empty callback, so this query brings about no repaint.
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
    // The picture may arrive after the viewport is gone; the QPointer is null by then and the
    // callback does nothing.
    QPointer<QWidget> target(viewport);
    picture = AppNetworkImage::cachedOrFetch(photoUrl.trimmed(), box.width(), viewport, [target] {
      if (target) target->update();
    });
  }
  if (picture && !picture->isNull()) {
    p.setClipPath(circle);
    p.drawImage(box, feedCoverCrop(*picture, box.size()));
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
    // The letter takes 42 % of the box height but never less than 9 px: a 40 px box gives 16, a 20
    // px box would give 8 and gets 9.
    f.setPixelSize(std::max(9, int(box.height() * 0.42)));
    p.setFont(f);
    p.setPen(business ? QColor(Qt::white) : tones.accent);
    p.drawText(box, Qt::AlignCenter, initialOf(name));
  }
  QColor ring = tones.accent;
  ring.setAlphaF(0.25f);
  p.setPen(QPen(ring, 1));
  p.setBrush(Qt::NoBrush);
  // The half-pixel inset keeps the 1 px ring wholly inside the box, where its outer half would
  // otherwise be cut off at the widget's edge.
  p.drawEllipse(box.adjusted(0.5, 0.5, -0.5, -0.5));
  p.restore();
}

void FeedAvatar::paintEvent(QPaintEvent *) {
  QPainter p(this);
  paint(p, QRectF(rect()), name, photo, business, kit::theme().isDark(), this);
}
