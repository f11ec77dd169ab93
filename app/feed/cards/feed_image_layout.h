#pragma once
// The shape of a post's picture grid: one or two pictures with known aspect ratios get a box that crops
// them as little as the allowed shapes (4:5 upright to 1.91:1 wide) permit; anything else a fixed
// layout in a square. Computed from the stored ratios, so a card's height is known before any picture.

#include <QList>
#include <QRectF>

#include <optional>

struct FeedImageLayout {
  double aspectRatio = 1;
  bool stacked = false;
  QList<int> weights;

  static std::optional<FeedImageLayout> plan(int count, const QList<double> &aspects);
  // The box ratio a grid of `pictureCount` pictures takes (all of them counted, at most 4 shown).
  static double boxRatioFor(int pictureCount, const QList<double> &aspects);
  // Each shown picture's tile inside a box of `width`, 2-pixel gaps between tiles.
  static QList<QRectF> tiles(int pictureCount, const QList<double> &aspects, qreal width);

  static constexpr qreal gap = 2;
};
