/*
 * Paints a person as a circle holding either the decoded preview picture or a text on a tinted
 * ground. The widget's paintEvent() goes through the same static paint() that list rows call, so
 * both look alike.
 */
#include "app/widgets/user_avatar.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include "app/utils/display_text.h"

UserAvatar::UserAvatar(UserModel user, int radius, QString fallback, QWidget *parent)
    : QWidget(parent), user(std::move(user)), radius(radius), fallback(std::move(fallback)) {
  setFixedSize(sizeHint());
}

void UserAvatar::paint(QPainter &p, const QRect &box, const UserModel &user, const QString &fallback,
                       const QPalette &palette) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath circle;
  circle.addEllipse(QRectF(box));
  QImage preview;
  // A preview that is absent, empty or cannot be decoded leaves the image null, and the text is
  // drawn instead.
  if (user.photoPreviewBase64 && !user.photoPreviewBase64->isEmpty())
    preview.loadFromData(QByteArray::fromBase64(user.photoPreviewBase64->toLatin1()));
  if (!preview.isNull()) {
    p.setClipPath(circle);
    p.drawImage(QRectF(box), preview);
  } else {
    p.fillPath(circle, palette.color(QPalette::Highlight).lighter(170));
    QFont font = p.font();
    font.setBold(true);
    // Two fifths of the height, in whole pixels: 16 for a box of 40, and never under 8.
    font.setPixelSize(qMax(8, box.height() * 2 / 5));
    p.setFont(font);
    p.setPen(palette.color(QPalette::Highlight).darker(130));
    const QString name = user.displayName.trimmed();
    p.drawText(box, Qt::AlignCenter, name.isEmpty() ? fallback : initialOf(name, fallback));
  }
  // Takes back the clip, font and pen, so a row can go on painting with its own settings.
  p.restore();
}

void UserAvatar::paintEvent(QPaintEvent *) {
  QPainter p(this);
  paint(p, rect(), user, fallback, palette());
}
