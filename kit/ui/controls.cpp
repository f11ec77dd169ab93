/*
 * Paints small themed widgets and derives the text-bearing ones' size hints from font metrics.
 * Setters store state and request a repaint, with a geometry update where the size hint may
 * change; a theme change requests both. In the segmented button a click passes through toggle,
 * which applies the selection rules, to setSelection, which normalises the list and signals a
 * change. The placeholder instead repaints from a looping animation that runs while it is shown.
 */
#include "kit/ui/controls.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include "kit/ui/motion.h"
#include "kit/ui/theme.h"

namespace kit {

namespace {
QColor withAlpha(QColor c, qreal a) {
  c.setAlphaF(float(a));
  return c;
}
// The widget is also the connection's context object, so Qt drops the connection when it is
// destroyed and the captured pointer is not used afterwards.
void repaintOnThemeChange(QWidget *w) {
  QObject::connect(ThemeHost::instance(), &ThemeHost::themeChanged, w, [w] {
    w->updateGeometry();
    w->update();
  });
}
}  // namespace

// ---- Chip -------------------------------------------------------------------------------------------

Chip::Chip(const QString &text, QWidget *parent) : QAbstractButton(parent) {
  setText(text);
  setCheckable(true);
  setCursor(Qt::PointingHandCursor);
  QFont f = font();
  f.setPixelSize(13);
  f.setWeight(QFont::DemiBold);
  setFont(f);
  repaintOnThemeChange(this);
  // The check mark widens a selected chip: its layout must hear of it.
  connect(this, &QAbstractButton::toggled, this, [this] { updateGeometry(); });
}

void Chip::setShowCheckmark(bool on) {
  checkmark = on;
  updateGeometry();
  update();
}

// The 24 is 12 px of padding on each side, and the 18 is the 12 px tick plus a 6 px gap. A 50 px
// label gives 74, or 92 with the tick. Keep these numbers in step with x in paintEvent, or the
// label gets clipped.
QSize Chip::sizeHint() const {
  const QFontMetrics fm(font());
  int w = fm.horizontalAdvance(text()) + 24;
  if (checkmark && isChecked()) w += 18;
  return {w, std::max(32, fm.height() + 14)};
}

void Chip::paintEvent(QPaintEvent *) {
  const ColorScheme &c = theme().colors;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The half-pixel inset keeps the 1 px outline, which is centred on the path, inside the widget.
  const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  const qreal radius = r.height() / 2;
  p.setPen(QPen(withAlpha(c.primary, 0.28), 1));
  p.setBrush(isChecked() ? c.secondaryContainer : c.surface);
  if (!isEnabled()) p.setOpacity(0.5);
  p.drawRoundedRect(r, radius, radius);
  qreal x = 12;
  const QColor fg = isChecked() ? c.onSecondaryContainer : c.onSurface;
  if (checkmark && isChecked()) {
    QPen pen(c.onSecondaryContainer, 2);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    const qreal cy = r.center().y();
    QPainterPath tick;
    tick.moveTo(x, cy);
    tick.lineTo(x + 4, cy + 4);
    tick.lineTo(x + 12, cy - 4);
    p.setBrush(Qt::NoBrush);
    p.drawPath(tick);
    x += 18;
  }
  p.setPen(fg);
  p.drawText(QRectF(x, 0, width() - x - 12, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
}

// ---- SegmentedButton --------------------------------------------------------------------------------

SegmentedButton::SegmentedButton(const QStringList &segments, QWidget *parent) : QWidget(parent) {
  QFont f = font();
  f.setPixelSize(14);
  f.setWeight(QFont::DemiBold);
  setFont(f);
  setCursor(Qt::PointingHandCursor);
  setSegments(segments);
  repaintOnThemeChange(this);
}

// Drops the old selection and emits no selectionChanged. The constructor calls this while
// emptyAllowed is still false, so a new button with labels starts on segment 0, and allowing an
// empty selection later does not clear it.
void SegmentedButton::setSegments(const QStringList &segments) {
  labels = segments;
  chosen.clear();
  if (!labels.isEmpty() && !emptyAllowed) chosen << 0;
  updateGeometry();
  update();
}

int SegmentedButton::selected() const { return chosen.isEmpty() ? -1 : *std::min_element(chosen.begin(), chosen.end()); }

void SegmentedButton::setSelected(int index) { setSelection(index >= 0 ? QList<int>{index} : QList<int>{}); }

// Drops out-of-range and repeated indexes. Single-select keeps the first valid one in the caller's
// order, before sorting: {2, 0} becomes {2}. Sorting then lets the comparison with chosen ignore
// order, so asking for the same set again emits nothing. An empty list is accepted here;
// emptyAllowed is consulted in toggle.
void SegmentedButton::setSelection(const QList<int> &indexes) {
  QList<int> next;
  for (int i : indexes) {
    if (i >= 0 && i < labels.size() && !next.contains(i)) next << i;
  }
  if (!multi && next.size() > 1) next = {next.first()};
  std::sort(next.begin(), next.end());
  if (next == chosen) return;
  chosen = next;
  update();
  emit selectionChanged();
}

void SegmentedButton::toggle(int index) {
  QList<int> next = chosen;
  if (multi) {
    if (next.contains(index)) {
      if (next.size() == 1 && !emptyAllowed) return;
      next.removeAll(index);
    } else {
      next << index;
    }
  } else {
    if (next.contains(index)) {
      if (!emptyAllowed) return;
      next.clear();
    } else {
      next = {index};
    }
  }
  setSelection(next);
}

QSize SegmentedButton::sizeHint() const {
  const QFontMetrics fm(font());
  int widest = 0;
  for (const auto &l : labels) widest = std::max(widest, fm.horizontalAdvance(l));
  return {int(labels.size()) * (widest + 32), std::max(40, fm.height() + 18)};
}

// Computes both edges from the full width so that rounding never leaves a gap: at width 100 with
// three segments the edges are 0, 33, 66 and 100, and the last segment takes the spare pixel.
// Painting and hit testing both rely on this.
QRect SegmentedButton::segmentRect(int index) const {
  if (labels.isEmpty()) return {};
  const int n = int(labels.size());
  const int x0 = width() * index / n;
  const int x1 = width() * (index + 1) / n;
  return QRect(x0, 0, x1 - x0, height());
}

void SegmentedButton::paintEvent(QPaintEvent *) {
  const ColorScheme &c = theme().colors;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF outer = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  const qreal radius = outer.height() / 2;
  QPainterPath shape;
  shape.addRoundedRect(outer, radius, radius);
  // Segment fills are plain rectangles; the clip rounds off the outer corners of the first and
  // last.
  p.setClipPath(shape);
  for (int i = 0; i < labels.size(); ++i) {
    const QRect r = segmentRect(i);
    const bool on = chosen.contains(i);
    if (on) p.fillRect(r, c.secondaryContainer);
    p.setPen(on ? c.onSecondaryContainer : c.onSurface);
    p.drawText(r, Qt::AlignCenter, labels[i]);
    // Drawn after this segment's own fill, which starts at the same x and would otherwise cover
    // the divider.
    if (i > 0) {
      p.setPen(QPen(withAlpha(c.primary, 0.32), 1));
      p.drawLine(QPointF(r.left() + 0.5, 0), QPointF(r.left() + 0.5, height()));
    }
  }
  // The clip must go before the outline is stroked, since it would cut away the outer half of the
  // line.
  p.setClipping(false);
  p.setPen(QPen(withAlpha(c.primary, 0.32), 1));
  p.setBrush(Qt::NoBrush);
  p.drawPath(shape);
}

// Selects on release, by where the pointer is then: letting go outside the segments changes
// nothing.
void SegmentedButton::mouseReleaseEvent(QMouseEvent *event) {
  if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
  for (int i = 0; i < labels.size(); ++i) {
    if (segmentRect(i).contains(event->position().toPoint())) {
      toggle(i);
      break;
    }
  }
  event->accept();
}

// ---- Badge ------------------------------------------------------------------------------------------

Badge::Badge(QWidget *parent) : QWidget(parent) {
  QFont f = font();
  f.setPixelSize(11);
  f.setWeight(QFont::Bold);
  setFont(f);
  // Lets clicks reach the widget underneath the badge.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setVisible(false);
  repaintOnThemeChange(this);
}

// Negative counts become 0. Visibility follows the count, so a badge hidden by other code shows
// again at the next positive count.
void Badge::setCount(int count) {
  value = std::max(0, count);
  setVisible(value > 0);
  updateGeometry();
  update();
}

void Badge::setMaxCount(int m) {
  max = std::max(1, m);
  updateGeometry();
  update();
}

QString Badge::text() const {
  if (value <= 0) return {};
  // With max 99, a count of 99 reads "99" and 100 reads "99+".
  if (value > max) return QString::number(max) + QLatin1Char('+');
  return QString::number(value);
}

void Badge::setColors(const QColor &background, const QColor &foreground) {
  bg = background;
  fg = foreground;
  update();
}

// The width never drops below the height, so a single digit sits in a circle instead of a narrow
// oval.
QSize Badge::sizeHint() const {
  const QFontMetrics fm(font());
  const int h = std::max(18, fm.height() + 2);
  return {std::max(h, fm.horizontalAdvance(text()) + 10), h};
}

void Badge::paintEvent(QPaintEvent *) {
  if (value <= 0) return;
  const ColorScheme &c = theme().colors;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  // An invalid colour means "use the theme", so passing default QColors to setColors restores the
  // error colours.
  p.setBrush(bg.isValid() ? bg : c.error);
  const QRectF r = rect();
  p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
  p.setPen(fg.isValid() ? fg : c.onError);
  p.drawText(r, Qt::AlignCenter, text());
}

// ---- Skeleton ---------------------------------------------------------------------------------------

Skeleton::Skeleton(QWidget *parent) : QWidget(parent), sheen(new QVariantAnimation(this)) {
  sheen->setStartValue(0.0);
  sheen->setEndValue(1.0);
  sheen->setDuration(1400);
  sheen->setLoopCount(-1);
  connect(sheen, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
    phase = v.toReal();
    update();
  });
  repaintOnThemeChange(this);
}

bool Skeleton::isAnimating() const { return sheen->state() == QAbstractAnimation::Running; }

// The motion setting is read only at this point; a change made while the widget is visible takes
// effect here at the next show.
void Skeleton::showEvent(QShowEvent *event) {
  QWidget::showEvent(event);
  if (Motion::enabled()) sheen->start();
}

void Skeleton::hideEvent(QHideEvent *event) {
  QWidget::hideEvent(event);
  sheen->stop();
}

void Skeleton::paintEvent(QPaintEvent *) {
  const ColorScheme &c = theme().colors;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor base = withAlpha(c.onSurface, c.dark ? 0.10 : 0.07);
  const QColor light = withAlpha(c.onSurface, c.dark ? 0.18 : 0.13);
  const qreal w = width();
  // Moves the highlight from fully outside on the left to fully outside on the right, so the jump
  // at each loop is not visible. At width 100 the band covers -60 to 0 at phase 0 and 100 to 160
  // at phase 1. Before the animation first runs, phase 0 therefore paints the plain base colour.
  const qreal center = -0.3 * w + phase * 1.6 * w;
  QLinearGradient g(center - 0.3 * w, 0, center + 0.3 * w, 0);
  g.setColorAt(0, base);
  g.setColorAt(0.5, light);
  g.setColorAt(1, base);
  p.setPen(Qt::NoPen);
  p.setBrush(g);
  p.drawRoundedRect(QRectF(rect()), radius, radius);
}

}  // namespace kit
