/*
 * Frames a picture widget with a status ring and optionally hangs an add badge on its lower right
 * corner. The widget is 10 pixels larger than the picture, which leaves 5 on each side for the
 * ring. The badge is a sibling rather than a child once there is a parent, since Qt clips a child
 * to its parent's rectangle; event() therefore calls placeBadge to make it follow the avatar.
 * ringWidth and ringColor turn the two flags into a look for paintEvent, while the static
 * paintRing has widths of its own.
 */
#include "app/stories/status_avatar.h"

#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QToolButton>

#include "kit/ui/icons.h"
#include "kit/ui/theme.h"

using namespace Qt::StringLiterals;

namespace {
const QColor statusBlue(0xFF006D9C);
}

StatusAvatar::StatusAvatar(QWidget *child, int size, bool hasStatus, bool allViewed, bool showAdd,
                           std::function<void()> onAdd, QWidget *parent)
    : QWidget(parent), picture(child), diameter(size), statuses(hasStatus), viewed(allViewed) {
  setObjectName(u"StatusAvatar"_s);
  setFixedSize(size + 10, size + 10);
  if (picture) {
    picture->setParent(this);
    const int inset = 5;
    picture->setGeometry(inset, inset, size, size);
    QPainterPath circle;
    circle.addEllipse(QRectF(0, 0, size, size));
    picture->setMask(QRegion(circle.toFillPolygon().toPolygon()));
  }
  if (showAdd) {
    badge = new QToolButton(this);
    badge->setObjectName(u"addStatus"_s);
    badge->setAccessibleName(u"Add status update"_s);
    badge->setToolTip(u"Add status update"_s);
    badge->setFixedSize(25, 25);
    badge->setIcon(kit::Icons::icon(u"add"_s, Qt::white, 18));
    kit::setThemedStyleSheet(badge, [](const kit::ThemeData &t) {
      return u"QToolButton { background: %1; border: 2.5px solid %2; border-radius: 12px; }"_s.arg(statusBlue.name(),
                                                                                                t.colors.surface.name());
    });
    placeBadge();
    if (onAdd) connect(badge, &QToolButton::clicked, this, [onAdd] { onAdd(); });
  }
}

StatusAvatar::~StatusAvatar() {
  // A badge living in the parent would outlast this avatar, so it is deleted here; one still
  // inside goes with the other children. The QPointer is null if the parent deleted it first.
  if (badge && badge->parent() != this) delete badge.data();
}

bool StatusAvatar::event(QEvent *e) {
  const bool handled = QWidget::event(e);
  switch (e->type()) {
    case QEvent::ParentChange:
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::ZOrderChange:
      placeBadge();
      break;
    default:
      break;
  }
  return handled;
}

void StatusAvatar::placeBadge() {
  if (!badge) return;
  QWidget *host = parentWidget();
  // For a 52 pixel picture the widget is 62 wide, so the 25 pixel badge starts at 39 and ends at
  // 64.
  const QPoint corner(width() - badge->width() + badgeOverhang, height() - badge->height() + badgeOverhang);
  if (!host) {
    // Not placed yet: inside, until a parent can hold it.
    if (badge->parentWidget() != this) badge->setParent(this);
    badge->move(corner - QPoint(badgeOverhang, badgeOverhang));
    return;
  }
  if (badge->parentWidget() != host) badge->setParent(host);
  badge->move(pos() + corner);
  // Reparenting hides a widget, so visibility is set again here. An avatar not hidden itself, in a
  // host not yet shown, gets its badge ready to appear together with the host.
  badge->setVisible(isVisible() || (!isHidden() && !host->isVisible()));
  badge->raise();
}

void StatusAvatar::setStatus(bool hasStatus, bool allViewed) {
  statuses = hasStatus;
  viewed = allViewed;
  update();
}

double StatusAvatar::ringWidth() const { return !statuses ? 1.5 : (viewed ? 2.5 : 3.5); }

QColor StatusAvatar::ringColor() const {
  if (!statuses) return kit::theme().colors.outlineVariant;
  QColor c = statusBlue;
  if (viewed) c.setAlphaF(0.34);
  return c;
}

void StatusAvatar::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const double w = ringWidth();
  const QRectF square(0, 0, diameter + 10, diameter + 10);
  if (statuses && !viewed) {
    QColor glow = statusBlue;
    glow.setAlphaF(0.18);
    p.setPen(QPen(glow, w + 4));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(square.adjusted(w / 2 + 1, w / 2 + 1, -w / 2 - 1, -w / 2 - 1));
  }
  p.setPen(QPen(ringColor(), w));
  p.setBrush(Qt::NoBrush);
  // Inset by half the pen, because a stroke straddles its path: a 3.5 wide ring moves in by 1.75
  // and stays inside the widget.
  p.drawEllipse(square.adjusted(w / 2, w / 2, -w / 2, -w / 2));
}

void StatusAvatar::paintRing(QPainter &p, const QRectF &avatar, bool allViewed) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(Qt::NoBrush);
  QColor c = statusBlue;
  const double w = allViewed ? 2 : 2.5;
  if (allViewed) c.setAlphaF(0.34);
  // Grows outwards instead: a 2.5 wide pen runs 2.75 outside the avatar, leaving a gap of 1.5.
  const QRectF ring = avatar.adjusted(-w / 2 - 1.5, -w / 2 - 1.5, w / 2 + 1.5, w / 2 + 1.5);
  if (!allViewed) {
    QColor glow = statusBlue;
    glow.setAlphaF(0.18);
    p.setPen(QPen(glow, w + 3));
    p.drawEllipse(ring);
  }
  p.setPen(QPen(c, w));
  p.drawEllipse(ring);
  p.restore();
}
