/*
 * Derives the feed's tones from the kit theme and uses them to style buttons and text and to draw
 * card frames. FeedCardFrameLook draws a frame in one call for a given hover state, while
 * FeedCardFrame fades between the two states: pointer events set the target, the animation moves
 * `tint`, and painting blends the fill from it. Both take their outline from
 * FeedCardFrameLook::shape.
 */
#include "app/feed/feed_layout.h"

#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "kit/ui/icons.h"
#include "kit/ui/motion.h"
#include "kit/ui/theme.h"

namespace {

QColor feedWithAlpha(QColor c, qreal alpha) {
  c.setAlphaF(float(alpha));
  return c;
}

// Flattens a translucent colour onto an opaque one, channel by channel, and returns an opaque
// result. With an alpha of 0.05, a channel of 1 over 0 gives 0.05.
QColor feedOver(const QColor &top, const QColor &below) {
  const qreal a = top.alphaF();
  return QColor::fromRgbF(float(top.redF() * a + below.redF() * (1 - a)), float(top.greenF() * a + below.greenF() * (1 - a)),
                          float(top.blueF() * a + below.blueF() * (1 - a)));
}

}  // namespace

// `dark` picks the muted and accent colours and the alphas, but onSurface comes from the theme in
// force, so `dark` has to match that theme for the tones to belong together.
FeedTones FeedTones::of(bool dark) {
  const QColor onSurface = kit::theme().colors.onSurface;
  FeedTones t;
  t.text = onSurface;
  t.muted = dark ? QColor(0xFF8B98A5) : QColor(0xFF65717E);
  t.accent = dark ? QColor(0xFF00A6D6) : QColor(0xFF006D9C);
  t.action = t.accent;
  t.hairline = feedWithAlpha(t.accent, dark ? 0.26 : 0.16);
  t.hover = feedWithAlpha(onSurface, dark ? 0.05 : 0.03);
  t.isDark = dark;
  return t;
}

FeedTones FeedTones::current() { return of(kit::theme().isDark()); }

int FeedLayout::windowWidth(const QWidget *widget) {
  // Zero makes isWide and hasRails treat a missing widget as a narrow window.
  if (!widget) return 0;
  const QWidget *top = widget->window();
  return top ? top->width() : widget->width();
}

void FeedLayout::styleSendButton(QPushButton *button, bool on, const QString &icon, int radius, int iconSize) {
  kit::setThemedStyleSheet(button, [button, on, icon, radius, iconSize](const kit::ThemeData &t) {
    const FeedTones tones = FeedTones::of(t.isDark());
    button->setIcon(kit::Icons::icon(icon, on ? QColor(Qt::white) : tones.muted, iconSize));
    // The hairline is translucent, and the ARGB form of the name is what keeps its alpha.
    return QStringLiteral("QPushButton { border-radius: %1px; border: none; background: %2; }")
        .arg(radius)
        .arg((on ? tones.accent : tones.hairline).name(QColor::HexArgb));
  });
}

void FeedLayout::setToneColor(QWidget *widget, QColor FeedTones::*role, const QString &rest) {
  kit::setThemedStyleSheet(widget, [role, rest](const kit::ThemeData &t) {
    return QStringLiteral("color: %1;").arg((FeedTones::of(t.isDark()).*role).name()) + rest;
  });
}

void FeedLayout::paintQuiet(QPainter &p, const QRectF &box, bool dark, qreal radius) {
  // Half the shorter side is the largest useful radius: the default 999 on a 200 by 36 box becomes
  // 18, a full pill.
  const qreal r = std::min(radius, std::min(box.width(), box.height()) / 2);
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(feedWithAlpha(FeedTones::of(dark).accent, 0.22), 1));
  p.setBrush(kit::theme().colors.surface);
  p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), r, r);
  p.restore();
}

QPainterPath FeedCardFrameLook::shape(const QRectF &box, bool wide) {
  QPainterPath path;
  if (wide) path.addRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
  else path.addRect(box);
  return path;
}

void FeedCardFrameLook::paint(QPainter &p, const QRectF &box, bool wide, bool hovered, bool dark) {
  const FeedTones tones = FeedTones::of(dark);
  const QColor surface = kit::theme().colors.surface;
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(wide ? QPen(tones.hairline, 1) : Qt::NoPen);
  p.setBrush(hovered ? feedOver(tones.hover, surface) : surface);
  p.drawPath(shape(box, wide));
  p.restore();
}

FeedCardFrame::FeedCardFrame(QWidget *child, std::function<void()> onTap, QMargins padding, QWidget *parent)
    : QWidget(parent), content(child), tap(std::move(onTap)) {
  setObjectName(QStringLiteral("FeedCardFrame"));
  setAttribute(Qt::WA_Hover);
  setCursor(tap ? Qt::PointingHandCursor : Qt::ArrowCursor);
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(padding);
  layout->setSpacing(0);
  if (content) layout->addWidget(content);
  fade = new QVariantAnimation(this);
  fade->setDuration(160);
  fade->setEasingCurve(QEasingCurve::OutCubic);
  connect(fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
    tint = v.toReal();
    update();
  });
}

QColor FeedCardFrame::fill() const {
  const FeedTones tones = FeedTones::current();
  const QColor surface = kit::theme().colors.surface;
  QColor tinted = tones.hover;
  // Scales the hover alpha by the progress of the fade: in the dark theme a tint of 0.5 gives 0.05
  // * 0.5 = 0.025, and 0 leaves the plain surface.
  tinted.setAlphaF(float(tones.hover.alphaF() * tint));
  return feedOver(tinted, surface);
}

void FeedCardFrame::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const bool wide = FeedLayout::isWide(this);
  p.setPen(wide ? QPen(FeedTones::current().hairline, 1) : Qt::NoPen);
  p.setBrush(fill());
  p.drawPath(FeedCardFrameLook::shape(rect(), wide));
}

void FeedCardFrame::setHovered(bool on) {
  if (hover == on) return;
  hover = on;
  fade->stop();
  if (!kit::Motion::enabled()) {
    tint = on ? 1 : 0;
    update();
    return;
  }
  // Starting from the tint shown now lets a fade turn back midway without a jump: leaving at 0.6
  // runs from 0.6 down to 0.
  fade->setStartValue(tint);
  fade->setEndValue(on ? 1.0 : 0.0);
  fade->start();
}

void FeedCardFrame::enterEvent(QEnterEvent *event) {
  setHovered(true);
  QWidget::enterEvent(event);
}

void FeedCardFrame::leaveEvent(QEvent *event) {
  setHovered(false);
  QWidget::leaveEvent(event);
}

void FeedCardFrame::mousePressEvent(QMouseEvent *event) {
  pressed = tap && event->button() == Qt::LeftButton;
  QWidget::mousePressEvent(event);
}

void FeedCardFrame::mouseReleaseEvent(QMouseEvent *event) {
  // A tap needs a left press that began here and a release still inside the frame. `pressed` is
  // set only when `tap` holds a function, so the call below never meets an empty one.
  const bool run = pressed && rect().contains(event->position().toPoint());
  pressed = false;
  if (run) tap();
  QWidget::mouseReleaseEvent(event);
}
