/*
 * Draws the chips and the progress bar laid over a status. A chip is a row of parts: setParts
 * measures each one once, and sizeHint and draw both step through the same widths and gaps, so the
 * two must change together. paintEvent keeps the finished chip in a pixmap, and a change of look
 * has to drop that pixmap before asking for a repaint. The concrete chips only choose parts and
 * states. The progress bar paints directly and repaints whenever its notifier changes.
 */
#include "app/stories/story_page_chips.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include "app/common/media/reaction_picker.h"
#include "app/stories/story_page_layout.h"
#include "app/theme/box_decoration.h"
#include "app/theme/talvik_surfaces.h"
#include "kit/ui/icons.h"

using namespace Qt::StringLiterals;

namespace {

// The horizontal padding counts on both sides in sizeHint and is where draw places the first part.
// The vertical one only adds height, since parts are centred in cells as high as the chip.
constexpr qreal storyChipPadX = 16, storyChipPadY = 10;

QFont storyChipFont() {
  QFont f;
  f.setPixelSize(13);
  f.setWeight(QFont::Bold);
  f.setLetterSpacing(QFont::AbsoluteSpacing, 0.2);
  return f;
}

QFont storyEmojiFont(int size) {
  QFont f;
  f.setPixelSize(size);
  return f;
}

// An icon takes a square cell of its size. For texts, size 13 selects the bold label font and
// another size the plain font for an emoji; sizeHint and draw repeat this test, so a label of
// another size would lose its weight and spacing.
qreal storyPartWidth(const StoryChip::Part &part) {
  if (!part.icon.isEmpty()) return part.size;
  const QFont font = part.size == 13 ? storyChipFont() : storyEmojiFont(part.size);
  return QFontMetricsF(font).horizontalAdvance(part.text);
}

BoxDecoration storyReactedLook() {
  BoxDecoration d;
  d.radius = 999;
  d.gradient = BoxGradient::diagonal({QColor(0xFF006D9C), QColor(0xFF00A6D6)});
  // A colour built from one number is opaque whatever its top byte says, so the glow gets its
  // alpha in a separate call.
  QColor glow(0xFF006D9C);
  glow.setAlphaF(0.45);
  d.shadows = {BoxShadow{glow, 16, 0, QPointF(0, 4)}};
  return d;
}

}  // namespace

StoryChip::StoryChip(QWidget *parent) : QAbstractButton(parent) {
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::TabFocus);
}

// Keeps widths parallel to content, as sizeHint and draw index both with the same i. New parts can
// change the size as well as the picture, hence the geometry update next to the dropped pixmap.
void StoryChip::setParts(QList<Part> parts) {
  content = std::move(parts);
  widths.clear();
  for (const Part &part : content) widths << storyPartWidth(part);
  drawn = QPixmap();
  updateGeometry();
  update();
}

QString StoryChip::shownText() const {
  QStringList texts;
  for (const Part &p : content)
    if (p.icon.isEmpty()) texts << p.text;
  return texts.join(u' ');
}

void StoryChip::setTappable(bool on) {
  canTap = on;
  // A chip without a tap action lets the mouse through to the widget beneath it, and it leaves the
  // Tab order too.
  setAttribute(Qt::WA_TransparentForMouseEvents, !on);
  setFocusPolicy(on ? Qt::TabFocus : Qt::NoFocus);
  setCursor(on ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void StoryChip::setHighlighted(bool on) {
  if (lit == on) return;
  lit = on;
  drawn = QPixmap();
  update();
}

QSize StoryChip::sizeHint() const {
  // The reply chip is 32 of padding + 18 icon + 7 gap + the width of its word. The height starts
  // from 18, so a chip is at least 38 high; rounding up keeps fractional text widths from being
  // cut.
  qreal w = 2 * storyChipPadX, h = 18;
  for (qsizetype i = 0; i < content.size(); ++i) {
    const Part &p = content[i];
    w += p.gapBefore + widths[i];
    h = std::max<qreal>(h, p.icon.isEmpty() ? QFontMetricsF(p.size == 13 ? storyChipFont() : storyEmojiFont(p.size)).height() : p.size);
  }
  return QSize(int(std::ceil(w)), int(std::ceil(h + 2 * storyChipPadY)));
}

void StoryChip::paintEvent(QPaintEvent *) {
  const qreal dpr = devicePixelRatioF();
  const bool pressed = canTap && isDown();
  if (size().isEmpty()) return;
  const QSize pixels = size() * dpr;
  // The pixmap is redrawn when its device size, the pixel ratio or the pressed look differs: a 100
  // x 38 chip at ratio 2 needs 200 x 76 pixels. Other changes must null it, as setParts and
  // setHighlighted do.
  if (drawn.isNull() || drawn.size() != pixels || drawn.devicePixelRatio() != dpr || drawnPressed != pressed) {
    drawn = QPixmap(pixels);
    drawn.setDevicePixelRatio(dpr);
    // A new pixmap has undefined contents, and the corners outside the rounded shape must stay
    // clear.
    drawn.fill(Qt::transparent);
    QPainter c(&drawn);
    draw(c);
    drawnPressed = pressed;
  }
  QPainter(this).drawPixmap(0, 0, drawn);
}

void StoryChip::draw(QPainter &p) const {
  p.setRenderHint(QPainter::Antialiasing);
  // Half a pixel is left on each side so that the smoothed edge is not cut off by the widget's
  // border.
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  (lit ? storyReactedLook() : TalvikSurfaces::overMedia()).paint(p, box);
  if (canTap && isDown()) {
    BoxDecoration ripple;
    ripple.radius = 999;
    ripple.color = QColor(255, 255, 255, 40);
    ripple.paint(p, box);
  }
  qreal x = storyChipPadX;
  p.setPen(Qt::white);
  for (qsizetype i = 0; i < content.size(); ++i) {
    const Part &part = content[i];
    x += part.gapBefore;
    const qreal w = widths[i];
    const QRectF cell(x, 0, w, height());
    if (!part.icon.isEmpty()) {
      p.setFont(kit::Icons::font(part.size));
      const QString glyph = kit::Icons::glyph(part.icon);
      // A missing glyph whose name ends in "_outlined" is looked up again without those nine
      // characters; a missing one without that ending draws nothing.
      if (!glyph.isEmpty() || !part.icon.endsWith(u"_outlined"_s)) {
        p.drawText(cell, Qt::AlignCenter, glyph);
      } else {
        // The icon font has only the filled form: its outline stands in for the outlined one.
        const QString filled = kit::Icons::glyph(part.icon.chopped(9));
        QPainterPath outline;
        const QFontMetricsF m(p.font());
        // addText takes the baseline, not a box. With ascent 16 and descent 4 it lies 6 below the
        // centre, so the glyph's line reaches 10 up and 10 down.
        outline.addText(cell.left() + (w - m.horizontalAdvance(filled)) / 2,
                        cell.center().y() + (m.ascent() - m.descent()) / 2, p.font(), filled);
        p.strokePath(outline, QPen(Qt::white, 1.2));
      }
    } else {
      p.setFont(part.size == 13 ? storyChipFont() : storyEmojiFont(part.size));
      p.drawText(cell, Qt::AlignVCenter | Qt::AlignLeft, part.text);
    }
    x += w;
  }
}

StoryViewCount::StoryViewCount(qint64 viewCount, qint64 repostCount, bool tappable, QWidget *parent)
    : StoryChip(parent) {
  setObjectName(u"storyViewCount"_s);
  // The icon font has one eye, filled.
  QList<Part> parts{{u"visibility"_s, {}, 17, 0},
                    {{}, story::viewCountText(viewCount), 13, 7}};
  // Reposts appear only above zero. With 12 views, 3 reposts and a tap action, shownText gives "12
  // views 3", as icons are left out.
  if (repostCount > 0) {
    parts << Part{u"repeat"_s, {}, 16, 8};
    parts << Part{{}, QString::number(repostCount), 13, 5};
  }
  if (tappable) parts << Part{u"chevron_right"_s, {}, 17, 2};
  setParts(parts);
  setTappable(tappable);
  if (tappable) setAccessibleName(u"See who viewed this status"_s);
}

StoryReplyButton::StoryReplyButton(QWidget *parent) : StoryChip(parent) {
  setObjectName(u"storyReply"_s);
  setParts({{u"reply"_s, {}, 18, 0}, {{}, u"Reply"_s, 13, 7}});
  setAccessibleName(u"Reply to this status"_s);
}

StoryReactionButton::StoryReactionButton(std::optional<QString> reactionType, bool pickerOpen, QWidget *parent)
    : StoryChip(parent) {
  setObjectName(u"storyReact"_s);
  setState(std::move(reactionType), pickerOpen);
}

// An id that matches no known reaction is treated like none, so the chip shows the prompt and
// loses its highlight. The picker state matters only then: a known reaction keeps its own label.
void StoryReactionButton::setState(std::optional<QString> reactionType, bool pickerOpen) {
  std::optional<FlowReactionType> reaction;
  if (reactionType)
    for (const FlowReactionType &t : FlowReactionType::all())
      if (t.id == *reactionType) reaction = t;
  const QString label = reaction ? reaction->label : (pickerOpen ? u"Pick one"_s : u"React"_s);
  setParts({{{}, reaction ? reaction->emoji : u"🙂"_s, 18, 0}, {{}, label, 13, 7}});
  setHighlighted(reaction.has_value());
  setAccessibleName(reaction ? u"Reacted %1. Tap to change."_s.arg(reaction->label) : u"React to this status"_s);
}

StoryProgressBar::StoryProgressBar(int count, int activeIndex, kit::ValueNotifier<double> *progress, QWidget *parent)
    : QWidget(parent), segments(count), active(activeIndex), value(progress) {
  setObjectName(u"storyProgress"_s);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFixedHeight(4);
  // The notifier is not owned. If it is destroyed first, the guarded pointer becomes null and
  // fillOf takes the progress as 0.
  if (progress) connect(progress, &kit::ChangeNotifier::changed, this, qOverload<>(&QWidget::update));
}

void StoryProgressBar::setSegments(int count, int activeIndex) {
  segments = count;
  active = activeIndex;
  update();
}

double StoryProgressBar::fillOf(int segment) const { return story::segmentFill(segment, active, value ? value->value() : 0); }

void StoryProgressBar::paintEvent(QPaintEvent *) {
  if (segments <= 0) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  constexpr qreal gap = 4, h = 3.5;
  // The gaps lie between segments only: 5 segments in a width of 200 get (200 - 16) / 5 = 36.8
  // each. The return above keeps this from dividing by zero.
  const qreal w = (width() - gap * (segments - 1)) / segments;
  const qreal top = (height() - h) / 2;
  for (int i = 0; i < segments; ++i) {
    const QRectF track(i * (w + gap), top, w, h);
    p.setBrush(QColor(255, 255, 255, 71));
    p.drawRoundedRect(track, h / 2, h / 2);
    const double fill = fillOf(i);
    if (fill <= 0) continue;
    p.setBrush(i == active ? QColor(0xFF00A6D6) : QColor(Qt::white));
    p.drawRoundedRect(QRectF(track.left(), top, w * fill, h), h / 2, h / 2);
  }
}
