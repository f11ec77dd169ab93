/*
 * Paints a post's pictures into ready-made tiles: one that is at hand is copied in, any other gets
 * a faint block with an icon while its fetch runs, and the viewport is repainted on arrival so
 * that the next paint can draw it.
 */
#include "app/feed/cards/feed_image_grid.h"

#include <QPainter>
#include <QPointer>
#include <QWidget>

#include "app/common/media/app_network_image.h"
#include "kit/ui/icons.h"
#include "kit/ui/theme.h"

void FeedPictureTiles::paint(QPainter &p, const QList<QRectF> &tiles, const QStringList &urls, bool dark,
                             QWidget *viewport) {
  p.save();
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  // The fetch can finish after the widget is gone, so its callback holds a guarded pointer and
  // does nothing then.
  QPointer<QWidget> target(viewport);
  const qreal ratio = p.device() ? p.device()->devicePixelRatioF() : 1.0;
  for (int i = 0; i < tiles.size() && i < urls.size(); ++i) {
    const QRectF tile = tiles[i];
    // Cut and scaled for the tile off the UI thread: a frame only copies its pixels.
    const auto picture = AppNetworkImage::cachedOrFetchCover(urls[i], tile.size(), ratio, viewport, [target] {
      if (target) target->update();
    });
    if (picture && !picture->isNull()) {
      p.drawImage(tile.topLeft(), *picture);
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
      // The mark counts all of the post's pictures, not the tiles: seven urls put "+3" on this
      // one.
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
