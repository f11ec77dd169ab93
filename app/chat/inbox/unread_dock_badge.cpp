#include "app/chat/inbox/unread_dock_badge.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "app/chat/chat_service.h"
#include "kit/errors.h"
#include "kit/ui/theme.h"

namespace {
const QColor pillStart(0xFF00A6D6);
const QColor pillEnd(0xFF006D9C);
constexpr qreal pillGlow = 4;  // room kept around the widget's pill for its glow

QFont pillFont(const QFont &base, bool compact) {
  QFont f = base;
  f.setPointSizeF(compact ? 10.5 : 12);
  f.setWeight(QFont::ExtraBold);
  return f;
}

kit::Task<bool> noBadgeFacility() {
  throw kit::UserError(QStringLiteral("No app icon badge here."));
  co_return false;
}

kit::Task<void> noBadgeCount(int) {
  throw kit::UserError(QStringLiteral("No app icon badge here."));
  co_return;
}

AppIconBadge &appIconBadge() {
  static AppIconBadge badge{noBadgeFacility, noBadgeCount};
  return badge;
}

kit::Task<void> mirrorCount(int total) {
  try {
    AppIconBadge facility = appIconBadge();
    auto asked = facility.isSupported();
    const bool supported = co_await asked;
    if (!supported) co_return;
    auto set = facility.setCount(total);
    co_await set;
  } catch (...) {
    // A missing or failing badge changes nothing the user sees.
  }
}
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
  setFixedSize(sizeHint());
  update();
}

QSizeF UnreadPill::pillSize(int count, bool compact, const QFont &base) {
  const QFontMetricsF metrics(pillFont(base, compact));
  const qreal sideSpace = compact ? 5 : 7;
  const qreal verticalSpace = compact ? 1.5 : 3;
  const qreal height = metrics.height() + 2 * verticalSpace;
  const qreal width = std::max<qreal>(compact ? 18 : 22, metrics.horizontalAdvance(label(count)) + 2 * sideSpace);
  // Room for the 1.5-point border on each side.
  return {width + 3, height + 3};
}

void UnreadPill::paint(QPainter &p, const QRectF &area, int count, bool compact, const QFont &base,
                       const QColor &surface) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF box = area.adjusted(0.75, 0.75, -0.75, -0.75);
  const qreal radius = box.height() / 2;
  // A soft glow: a few widening rings, fading out.
  p.setBrush(Qt::NoBrush);
  for (int i = 1; i <= 3; ++i) {
    QColor glow = pillStart;
    glow.setAlphaF(0.4 * (4 - i) / 8.0);
    p.setPen(QPen(glow, 1.4));
    const QRectF ring = box.adjusted(-i * 1.2, -i * 1.2, i * 1.2, i * 1.2);
    p.drawRoundedRect(ring, ring.height() / 2, ring.height() / 2);
  }
  QLinearGradient fill(box.topLeft(), box.topRight());
  fill.setColorAt(0, pillStart);
  fill.setColorAt(1, pillEnd);
  p.setBrush(fill);
  p.setPen(QPen(surface, 1.5));
  p.drawRoundedRect(box, radius, radius);
  p.setPen(Qt::white);
  p.setFont(pillFont(base, compact));
  p.drawText(box, Qt::AlignCenter, label(count));
  p.restore();
}

QSize UnreadPill::sizeHint() const {
  const QSizeF pill = pillSize(shown, compact, font());
  return QSizeF(pill.width() + 2 * pillGlow, pill.height() + 2 * pillGlow).toSize();
}

void UnreadPill::paintEvent(QPaintEvent *) {
  QPainter p(this);
  const QRectF box = QRectF(rect()).adjusted(pillGlow, pillGlow, -pillGlow, -pillGlow);
  paint(p, box, shown, compact, font(), kit::theme().colors.surface);
}

UnreadDockBadge::UnreadDockBadge(QWidget *child, QWidget *parent) : QWidget(parent), icon(child) {
  auto *box = new QVBoxLayout(this);
  // Room for the pill beyond the icon's top right corner, so that it is not cut off.
  box->setContentsMargins(10 + int(pillGlow), 6 + int(pillGlow), 10 + int(pillGlow), 0);
  box->addWidget(child);
  badge = new UnreadPill(0, true, this);
  badge->hide();
  setAttribute(Qt::WA_TransparentForMouseEvents);
  // Until the first total arrives the count is 0, and that is mirrored too.
  mirrorToAppIcon(0);
  totals = ChatService().watchTotalUnread().listen(
      this, [this](const int &total) { showCount(total); }, nullptr, nullptr);
}

void UnreadDockBadge::setAppIconBadge(AppIconBadge badge) {
  if (!badge.isSupported) badge.isSupported = noBadgeFacility;
  if (!badge.setCount) badge.setCount = noBadgeCount;
  appIconBadge() = std::move(badge);
}

void UnreadDockBadge::showCount(int total) {
  count = total;
  mirrorToAppIcon(total);
  badge->setCount(total);
  badge->setVisible(total > 0);
  placePill();
}

void UnreadDockBadge::mirrorToAppIcon(int total) {
  // The icon changes only when the total does.
  if (total == lastMirrored) return;
  lastMirrored = total;
  kit::detach(mirrorCount(total), "UnreadDockBadge._mirrorToAppIcon");
}

void UnreadDockBadge::placePill() {
  // Top edge 6 above the icon's top, right edge 10 beyond its right: the pill may stick out. The
  // pill's widget has its glow's room around it.
  const QRect iconBox = icon->geometry();
  badge->move(iconBox.right() + 1 + 10 + int(pillGlow) - badge->width(), iconBox.top() - 6 - int(pillGlow));
  badge->raise();
}

void UnreadDockBadge::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  placePill();
}
