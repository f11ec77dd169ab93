#pragma once
// The pictures of a post in the tiles FeedImageLayout plans: each cropped to cover its tile, a faint
// placeholder while it loads, and on the fourth tile a veil with "+n" when the post has more pictures.

#include <QList>
#include <QRectF>
#include <QStringList>

class QPainter;
class QWidget;

class FeedPictureTiles {
 public:
  FeedPictureTiles() = delete;
  // `tiles` in the painter's coordinates, one per shown picture; `urls` all of the post's pictures.
  static void paint(QPainter &painter, const QList<QRectF> &tiles, const QStringList &urls, bool dark,
                    QWidget *viewport = nullptr);
  // "+3" on the fourth tile of seven pictures; empty when nothing is hidden.
  static QString moreMark(int pictureCount) { return pictureCount > 4 ? QStringLiteral("+") + QString::number(pictureCount - 4) : QString(); }
};
