/*
 * Shows the unread total as a pill over the corner of a wrapped icon widget. Totals from
 * ChatService arrive in showCount(), which passes them to the pill, hides it unless the total is
 * above zero, and places it again. The pill's size follows its label, so it has to be resized
 * before it is positioned.
 */
#include "app/widgets/unread_dock_badge.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "app/services/chat/chat_service.h"
#include "kit/ui/theme.h"

namespace {
const QColor pillStart(0xFF00A6D6);
const QColor pillEnd(0xFF006D9C);
}  // namespace

UnreadPill::UnreadPill(int count, bool compactForm, QWidget *parent)
    : QWidget(parent), shown(count), compact(compactForm) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAccessibleName(label(count));
}

QString UnreadPill::label(int count) { return count > 99 ? QStringLiteral("99+") : QString::number(count); }

void UnreadPill::setCount(int count) {
  shown = count;
  setAccessibleName(label(count));
  // The label may have grown, as from "9" to "12", so the fixed size is computed again from the
  // new count.
  setFixedSize(sizeHint());
  update();
}

QFont UnreadPill::textFont() const {
  QFont f = font();
  f.setPointSizeF(compact ? 10.5 : 12);
  f.setWeight(QFont::ExtraBold);
  return f;
}

QSize UnreadPill::sizeHint() const {
  const QFontMetricsF metrics(textFont());
  const qreal sideSpace = compact ? 5 : 7;
  const qreal verticalSpace = compact ? 1.5 : 3;
  const qreal height = metrics.height() + 2 * verticalSpace;
  // A short label gets the minimum width, which keeps the pill from becoming narrower than 18 or
  // 22 points; a longer one gets its text width plus the space on both sides.
  const qreal width = std::max<qreal>(compact ? 18 : 22, metrics.horizontalAdvance(label(shown)) + 2 * sideSpace);
  // Room for the 1.5-point border on each side.
  return QSizeF(width + 3, height + 3).toSize();
}

void UnreadPill::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // Half of the 1.5-point pen lies outside the path, so the box is drawn in by 0.75 to keep the
  // border within the widget.
  const QRectF box = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
  QLinearGradient fill(box.topLeft(), box.topRight());
  fill.setColorAt(0, pillStart);
  fill.setColorAt(1, pillEnd);
  p.setBrush(fill);
  p.setPen(QPen(kit::ThemeHost::instance()->theme().colors.surface, 1.5));
  p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
  p.setPen(Qt::white);
  p.setFont(textFont());
  p.drawText(box, Qt::AlignCenter, label(shown));
}

UnreadDockBadge::UnreadDockBadge(QWidget *child, QWidget *parent) : QWidget(parent), icon(child) {
  auto *box = new QVBoxLayout(this);
  // Room for the pill beyond the icon's top right corner, so that it is not cut off.
  box->setContentsMargins(10, 6, 10, 0);
  box->addWidget(child);
  // The pill is a child but not in the layout, so it can overlap the icon and be moved freely.
  badge = new UnreadPill(0, true, this);
  badge->hide();
  // This covers the child widgets as well: clicks on the icon go to whatever lies beneath the
  // badge.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  totals = ChatService().watchTotalUnread().listen(
      this, [this](const int &total) { showCount(total); }, nullptr, nullptr);
}

void UnreadDockBadge::showCount(int total) {
  count = total;
  badge->setCount(total);
  badge->setVisible(total > 0);
  placePill();
}

void UnreadDockBadge::placePill() {
  // Top edge 6 above the icon's top, right edge 10 beyond its right: the pill may stick out.
  const QRect iconBox = icon->geometry();
  // QRect::right() is one less than the true edge. An icon at x = 10, 24 wide, ends at 34, so the
  // pill ends at 44, just where the right margin ends.
  badge->move(iconBox.right() + 1 + 10 - badge->width(), iconBox.top() - 6);
  badge->raise();
}

void UnreadDockBadge::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  placePill();
}
