#include "app/widgets/feed/feed_image_grid.h"

#include <QCache>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include "app/widgets/app_network_image.h"
#include "kit/ui/icons.h"
#include "kit/ui/theme.h"

namespace {

// The part of `image` that covers `box` when scaled, centred: drawn straight from the decoded picture
// with no copy, as rows paint on every frame.
QRectF feedTileCover(const QImage &image, const QSizeF &box) {
  if (image.isNull() || box.isEmpty()) return QRectF(image.rect());
  const qreal ratio = box.width() / box.height();
  QSizeF take = image.size();
  if (take.width() / take.height() > ratio) take.setWidth(take.height() * ratio);
  else take.setHeight(take.width() / ratio);
  return QRectF((image.width() - take.width()) / 2, (image.height() - take.height()) / 2, take.width(), take.height());
}

// Tiles cropped and scaled once for their size: scrolling then only copies pixels.
QCache<QString, QPixmap> &feedTilePixmaps() {
  static QCache<QString, QPixmap> cache(96 * 1024);  // KiB
  return cache;
}

const QPixmap *feedTilePixmap(const QString &url, const QImage &picture, const QSizeF &size, qreal ratio) {
  const QSize px = (size * ratio).toSize();
  if (px.isEmpty()) return nullptr;
  const QString key = url + u'|' + QString::number(px.width()) + u'x' + QString::number(px.height());
  if (const QPixmap *hit = feedTilePixmaps().object(key)) return hit;
  QImage scaled = picture.copy(feedTileCover(picture, size).toRect()).scaled(px, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  auto *pixmap = new QPixmap(QPixmap::fromImage(std::move(scaled)));
  pixmap->setDevicePixelRatio(ratio);
  const int cost = std::max(1, px.width() * px.height() * 4 / 1024);
  feedTilePixmaps().insert(key, pixmap, cost);
  return feedTilePixmaps().object(key);
}

}  // namespace

void FeedPictureTiles::paint(QPainter &p, const QList<QRectF> &tiles, const QStringList &urls, bool dark,
                             QWidget *viewport) {
  p.save();
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  QPointer<QWidget> target(viewport);
  for (int i = 0; i < tiles.size() && i < urls.size(); ++i) {
    const QRectF tile = tiles[i];
    const auto picture = AppNetworkImage::cachedOrFetch(urls[i], std::max(tile.width(), tile.height()), viewport, [target] {
      if (target) target->update();
    });
    if (picture && !picture->isNull()) {
      const qreal ratio = p.device() ? p.device()->devicePixelRatioF() : 1.0;
      if (const QPixmap *px = feedTilePixmap(urls[i], *picture, tile.size(), ratio)) p.drawPixmap(tile.topLeft(), *px);
      else p.drawImage(tile, *picture, feedTileCover(*picture, tile.size()));
    } else {
      QColor faint = kit::theme().colors.surfaceVariant;
      faint.setAlphaF(0.6f);
      p.fillRect(tile, faint);
      QColor icon = kit::theme().colors.onSurfaceVariant;
      icon.setAlphaF(0.5f);
      p.setPen(icon);
      p.setFont(kit::Icons::font(22));
      p.drawText(tile, Qt::AlignCenter, kit::Icons::glyph(QStringLiteral("image")));
    }
    if (i == 3) {
      const QString mark = moreMark(int(urls.size()));
      if (!mark.isEmpty()) {
        p.fillRect(tile, QColor(0, 0, 0, 107));
        QFont f = kit::theme().font(kit::theme().text.headlineSmall);
        f.setPixelSize(28);
        f.setWeight(QFont::Bold);
        p.setFont(f);
        p.setPen(Qt::white);
        p.drawText(tile, Qt::AlignCenter, mark);
      }
    }
  }
  (void)dark;
  p.restore();
}
