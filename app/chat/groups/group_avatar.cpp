/*
 * Draws a group's picture clipped to a circle, or a coloured disc with an icon or initial while no
 * image is available. The widget's paintEvent and painted rows go through the same static paint,
 * which asks for the image on every painting. When a fetched image arrives, the widget's callback
 * asks for a repaint, and that painting finds the picture.
 */
#include "app/chat/groups/group_avatar.h"

#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include <optional>

#include "app/common/media/app_network_image.h"
#include "app/common/text/display_text.h"
#include "kit/ui/icons.h"
#include "kit/ui/theme.h"

using namespace Qt::StringLiterals;

namespace {

std::optional<QImage> groupPicture(const QString &address, QSizeF box, double ratio, QObject *context,
                                   std::function<void()> onReady) {
  // A blank address ends here, so onReady is dropped and never runs for it.
  const QString trimmed = address.trimmed();
  if (trimmed.isEmpty()) return std::nullopt;
  return AppNetworkImage::cachedOrFetchCover(trimmed, box, ratio, context, std::move(onReady));
}

}  // namespace

GroupAvatar::GroupAvatar(QString address, QString groupName, int r, Mark m, QWidget *parent)
    : QWidget(parent), picture(address.trimmed()), name(std::move(groupName)), radius(r), mark(m) {
  // radius is already set here, so a radius of 52 fixes the widget at 104 by 104.
  setFixedSize(sizeHint());
}

QString GroupAvatar::initialFor(const QString &name) { return name.isEmpty() ? u"G"_s : initialOf(name); }

bool GroupAvatar::paint(QPainter &p, const QRect &box, const QString &address, const QString &name, Mark mark,
                        QObject *context, std::function<void()> onReady) {
  const kit::ThemeData &t = kit::theme();
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  const double ratio = p.device() ? p.device()->devicePixelRatioF() : 1.0;
  const std::optional<QImage> image = groupPicture(address, QSizeF(box.size()), ratio, context, std::move(onReady));
  if (image) {
    QPainterPath circle;
    circle.addEllipse(QRectF(box));
    p.setClipPath(circle);
    p.drawImage(QRectF(box), *image);
  } else if (mark == Mark::groupsIcon) {
    p.setPen(Qt::NoPen);
    p.setBrush(t.colors.secondaryContainer);
    p.drawEllipse(box);
    const int size = box.width() / 2;
    const QPixmap icon = kit::Icons::pixmap(u"groups"_s, t.colors.onSecondaryContainer, size);
    // QRect::center rounds down, hence the + 1: a box 40 wide has its centre at 19, and 19 - 10 +
    // 1 puts the 20-pixel icon at 10, with 10 pixels free on either side.
    p.drawPixmap(QRect(box.center().x() - size / 2 + 1, box.center().y() - size / 2 + 1, size, size), icon);
  } else {
    // The theme's container pair stays legible in both themes.
    p.setPen(Qt::NoPen);
    p.setBrush(t.colors.primaryContainer);
    p.drawEllipse(box);
    QFont f = t.font(t.text.titleMedium);
    f.setBold(true);
    // A font sized in points reports a pixelSize of -1, so the box then decides: 104 high gives
    // 34.
    f.setPixelSize(std::max(f.pixelSize(), box.height() / 3));
    p.setFont(f);
    p.setPen(t.colors.onPrimaryContainer);
    p.drawText(box, Qt::AlignCenter, initialFor(name));
  }
  p.restore();
  return image.has_value();
}

void GroupAvatar::paintEvent(QPaintEvent *) {
  QPainter p(this);
  QPointer<GroupAvatar> self(this);
  drewPicture = paint(p, rect(), picture, name, mark, this, [self] {
    if (self) self->update();
  });
}
