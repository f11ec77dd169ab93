/*
 * Turns stored aspect ratios into tile rectangles. One or two pictures with usable ratios get a
 * planned box shape and split; everything else falls back to a square. The box ratio and the tiles
 * come from the same plan, so a card's height agrees with what is drawn in it.
 */
#include "app/feed/cards/feed_image_layout.h"

#include <algorithm>
#include <cmath>

namespace {

double feedClampShape(double x) { return std::clamp(x, 0.8, 1.91); }
double feedMisfit(double x) { return std::fabs(std::log(x / feedClampShape(x))); }

int feedWeight(double share, double total) { return std::max(1, int(std::lround(share / total * 1000))); }

// The aspects that go with the shown pictures: only when every picture has one.
QList<double> feedShownAspects(int pictureCount, const QList<double> &aspects) {
  if (aspects.size() != pictureCount) return {};
  return aspects.mid(0, std::min(pictureCount, 4));
}

}  // namespace

std::optional<FeedImageLayout> FeedImageLayout::plan(int count, const QList<double> &aspects) {
  if (aspects.size() != count) return std::nullopt;
  // Written as a negation so that NaN is refused along with zero and negative ratios.
  for (double a : aspects)
    if (!(a > 0)) return std::nullopt;
  if (count == 1) return FeedImageLayout{feedClampShape(aspects[0]), false, {1}};
  if (count != 2) return std::nullopt;
  const double a = aspects[0], b = aspects[1];
  // Stacked pictures share a width, so the heights 1/a and 1/b add up; side by side the widths
  // add. Two pictures of 1.5 give c = 0.75 and s = 3: the stack misfits less, so the box is 0.8
  // with weights 500 and 500.
  const double c = 1 / (1 / a + 1 / b), s = a + b;
  FeedImageLayout out;
  out.stacked = feedMisfit(c) < feedMisfit(s);
  const double sa = out.stacked ? 1 / a : a, sb = out.stacked ? 1 / b : b;
  out.weights = {feedWeight(sa, sa + sb), feedWeight(sb, sa + sb)};
  out.aspectRatio = feedClampShape(out.stacked ? c : s);
  return out;
}

double FeedImageLayout::boxRatioFor(int pictureCount, const QList<double> &aspects) {
  const int shown = std::min(pictureCount, 4);
  const auto planned = plan(shown, feedShownAspects(pictureCount, aspects));
  return planned ? planned->aspectRatio : 1.0;
}

QList<QRectF> FeedImageLayout::tiles(int pictureCount, const QList<double> &aspects, qreal width) {
  const int shown = std::min(pictureCount, 4);
  if (shown <= 0) return {};
  const auto planned = plan(shown, feedShownAspects(pictureCount, aspects));
  const qreal height = width / (planned ? planned->aspectRatio : 1.0);
  if (shown == 1) return {QRectF(0, 0, width, height)};
  if (shown == 2) {
    const int wa = planned ? planned->weights[0] : 1, wb = planned ? planned->weights[1] : 1;
    const qreal share = qreal(wa) / (wa + wb);
    if (planned && planned->stacked) {
      const qreal h = (height - gap) * share;
      // The second tile takes what is left instead of its own share, so tiles and gap fill the
      // box.
      return {QRectF(0, 0, width, h), QRectF(0, h + gap, width, height - h - gap)};
    }
    const qreal w = (width - gap) * share;
    return {QRectF(0, 0, w, height), QRectF(w + gap, 0, width - w - gap, height)};
  }
  if (shown == 3) {
    const qreal left = (width - gap) * 3 / 5;
    const qreal right = width - left - gap;
    const qreal half = (height - gap) / 2;
    return {QRectF(0, 0, left, height), QRectF(left + gap, 0, right, half),
            QRectF(left + gap, half + gap, right, height - half - gap)};
  }
  const qreal w = (width - gap) / 2, h = (height - gap) / 2;
  return {QRectF(0, 0, w, h), QRectF(w + gap, 0, width - w - gap, h), QRectF(0, h + gap, w, height - h - gap),
          QRectF(w + gap, h + gap, width - w - gap, height - h - gap)};
}
