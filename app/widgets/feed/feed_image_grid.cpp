/*
 * Paints a post's pictures into tile rectangles that the caller has already laid out. Each tile
 * shows its picture cropped to cover, or a faint ground with an image icon until the picture is
 * there; its arrival updates the viewport, which paints the tiles again.
 */
#include "app/widgets/feed/feed_image_grid.h"

#include <QPainter>
#include <QPointer>
#include <QWidget>

#include "app/widgets/app_network_image.h"
#include "kit/ui/icons.h"
#include "kit/ui/theme.h"

namespace {

// Keeps the largest centred part with the tile's proportions. A 300x600 image for a 200x100 tile
// keeps 300x150, starting at y = 225.
QImage feedTileCover(const QImage &image, const QSizeF &box) {
  if (image.isNull() || box.isEmpty()) return image;
  const qreal ratio = box.width() / box.height();
  QSizeF take = image.size();
  if (take.width() / take.height() > ratio) take.setWidth(take.height() * ratio);
  else take.setHeight(take.width() / ratio);
  return image.copy(QRect(int((image.width() - take.width()) / 2), int((image.height() - take.height()) / 2),
                          int(take.width()), int(take.height())));
}

}  // namespace

void FeedPictureTiles::paint(QPainter &p, const QList<QRectF> &tiles, const QStringList &urls, bool dark,
                             QWidget *viewport) {
  p.save();
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  QPointer<QWidget> target(viewport);
  // Stops at the shorter list, so surplus URLs get no tile and surplus tiles stay unpainted.
  for (int i = 0; i < tiles.size() && i < urls.size(); ++i) {
    const QRectF tile = tiles[i];
    const auto picture = AppNetworkImage::cachedOrFetch(urls[i], std::max(tile.width(), tile.height()), viewport, [target] {
      if (target) target->update();
    });
    if (picture && !picture->isNull()) {
      p.drawImage(tile, feedTileCover(*picture, tile.size()));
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
      // The fourth tile can carry a mark for the pictures that don't fit. It is worked out from
      // the number of URLs, not of tiles, and an empty mark leaves the picture undimmed.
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
