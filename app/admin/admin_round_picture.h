#pragma once
// The console's round pictures of people and businesses: a faint disc, and a picture clipped to it.

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include "kit/ui/theme.h"

namespace admin_round {

// The disc under an initial, an icon or a picture: `colour` (the primary colour unless given) at 12 %.
inline void faintDisc(QPainter &p, const QRect &circle, QColor colour = {}) {
  if (!colour.isValid()) colour = kit::theme().colors.primary;
  colour.setAlphaF(0.12);
  p.setPen(Qt::NoPen);
  p.setBrush(colour);
  p.drawEllipse(circle);
}

// `image` (or its `source` part) drawn to fill `circle`, inside it only.
inline void clippedImage(QPainter &p, const QRect &circle, const QImage &image, const QRect &source = {}) {
  p.save();
  QPainterPath clip;
  clip.addEllipse(QRectF(circle));
  p.setClipPath(clip);
  if (source.isNull()) p.drawImage(circle, image);
  else p.drawImage(circle, image, source);
  p.restore();
}

}  // namespace admin_round
