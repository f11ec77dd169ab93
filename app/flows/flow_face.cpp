/*
 * Paints a round face from two sources: a cached photo when one is at hand, otherwise a letter on
 * a blue disc. Each paint asks the image cache again, and a photo that arrives later triggers
 * another paint, so no loading state is kept here. Setters only store values and request a
 * repaint.
 */
#include "app/flows/flow_face.h"

#include "app/stories/status_avatar.h"

#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include <algorithm>

#include "app/common/media/app_network_image.h"
#include "app/common/text/display_text.h"

using namespace Qt::StringLiterals;

FlowFace::FlowFace(const QString &name, const QString &photoUrl, int diameter, bool ring, QWidget *parent)
    : QWidget(parent), name(name), photo(photoUrl.trimmed()), diameter(diameter), ring(ring) {
  setFixedSize(diameter, diameter);
  setAccessibleName(name.trimmed());
}

void FlowFace::setPerson(const QString &newName, const QString &photoUrl) {
  name = newName;
  photo = photoUrl.trimmed();
  setAccessibleName(name.trimmed());
  update();
}

QString FlowFace::letter() const { return initialOf(name.trimmed(), u"?"_s); }

const QColor &FlowFace::brandBlue() {
  static const QColor blue(0xFF00A6D6);
  return blue;
}

void FlowFace::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // A status ring takes the outer edge: the face shrinks inside it.
  const qreal inset = statusAllViewed ? 4.5 : 0.5;
  // With a status ring set, whether its statuses are viewed or not, a 40 px face keeps a 31 px
  // disc starting at 4.5.
  const QRectF disc(inset, inset, diameter - 2 * inset, diameter - 2 * inset);
  QPainterPath circle;
  circle.addEllipse(disc);
  p.fillPath(circle, brandBlue());
  std::optional<QImage> picture;
  if (!photo.isEmpty()) {
    // The guarded pointer lets a fetch that ends after the face is destroyed do nothing.
    QPointer<FlowFace> self(this);
    picture = AppNetworkImage::cachedOrFetchCover(photo, QSizeF(diameter, diameter), devicePixelRatioF(), this, [self] {
      if (self) self->update();
    });
  }
  drewPhoto = bool(picture);
  if (picture) {
    p.save();
    p.setClipPath(circle);
    p.drawImage(disc, *picture);
    p.restore();
  } else {
    QFont f = font();
    // A 40 px face gets an 18 px letter; very small faces stop at 8 px.
    f.setPixelSize(std::max(8, int(diameter * 0.45)));
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(rect(), Qt::AlignCenter, letter());
  }
  if (ring) {
    p.setPen(QPen(QColor(255, 255, 255, 230), 1.2));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(disc);
  }
  if (statusAllViewed) StatusAvatar::paintRing(p, disc, *statusAllViewed);
}

void FlowFace::setStatusRing(std::optional<bool> allViewed) {
  if (allViewed == statusAllViewed) return;
  statusAllViewed = allViewed;
  update();
}
