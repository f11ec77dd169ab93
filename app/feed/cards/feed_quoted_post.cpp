/*
 * Measures the box of a quoted original for one width and paints it, inside a card's painting or
 * as a widget. The look's constructor wraps the text and places the picture tiles; paint draws
 * from those stored results, so both must keep the same fonts and offsets. The widget holds just
 * the original and the tap callback and builds a new look for each measurement and painting, so a
 * new width leaves nothing stale.
 */
#include "app/feed/cards/feed_quoted_post.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include "app/feed/cards/feed_avatar.h"
#include "app/feed/cards/feed_image_grid.h"
#include "app/feed/cards/feed_image_layout.h"
#include "app/feed/feed_layout.h"
#include "app/common/text/talvik_time.h"
#include "app/common/verified_tick.h"
#include "kit/ui/icons.h"
#include "kit/ui/theme.h"

namespace {

constexpr qreal quotedPad = 12;

QFont feedQuotedFont(qreal px, int weight = 400) {
  QFont f = kit::theme().font(kit::theme().text.bodyMedium);
  f.setPixelSize(int(px));
  f.setWeight(QFont::Weight(weight));
  return f;
}

// Returns plain strings, so paint needs no layout object. Line breaks become line separators, one
// character for one, which keeps the offsets of the laid-out lines valid in flat.
QStringList feedQuotedLines(const QString &text, const QFont &font, qreal width, int maxLines) {
  QStringList lines;
  QString flat = text.trimmed();
  if (flat.isEmpty() || width <= 0) return lines;
  flat.replace(u'\n', QChar::LineSeparator);
  QTextLayout layout(flat, font);
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  layout.beginLayout();
  while (true) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    line.setLineWidth(width);
    // With maxLines at 6 this is the sixth line while text is still left after it. Everything from
    // its start is joined into one row and elided, so a sixth line ending at a line break runs on
    // into the next words.
    if (lines.size() + 1 == maxLines && line.textStart() + line.textLength() < flat.size()) {
      QString rest = flat.mid(line.textStart());
      rest.replace(QChar::LineSeparator, u' ');
      lines << QFontMetricsF(font).elidedText(rest + QStringLiteral("…"), Qt::ElideRight, width);
      break;
    }
    lines << flat.mid(line.textStart(), line.textLength()).replace(QChar::LineSeparator, u' ').trimmed();
  }
  layout.endLayout();
  return lines;
}

}  // namespace

FeedQuotedPostLook::FeedQuotedPostLook(const QString &authorName, bool verifiedBusiness, const QString &text,
                                       qsizetype pictureCount, bool, qreal width)
    : name(authorName), business(verifiedBusiness), w(width) {
  // The text starts at 44: the padding, the avatar row of 24 and a gap of 8. With neither text nor
  // pictures the box ends at 48.
  qreal y = quotedPad + 24 + 8;
  textLines = feedQuotedLines(text, feedQuotedFont(14), w - 2 * quotedPad, 6);
  if (!textLines.isEmpty()) y += textLines.size() * QFontMetricsF(feedQuotedFont(14)).lineSpacing() + quotedPad;
  else y += 4;
  if (pictureCount > 0) {
    // Tiles are laid out for w - 2 and moved in by 1, so they do not cover the outline at the
    // sides; the 1 added to the lowest bottom does the same below.
    for (const QRectF &t : FeedImageLayout::tiles(int(pictureCount), {}, w - 2)) pictureTiles.append(t.translated(1, y));
    qreal bottom = y;
    for (const QRectF &t : pictureTiles) bottom = std::max(bottom, t.bottom());
    y = bottom + 1;
  }
  h = y;
}

void FeedQuotedPostLook::paint(QPainter &p, const QPointF &topLeft, const QString &photoUrl, bool personVerified,
                               const QStringList &imageUrls, const QString &timeText, bool dark, QWidget *viewport) const {
  const FeedTones tones = FeedTones::of(dark);
  p.save();
  p.translate(topLeft);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF box(0, 0, w, h);
  QColor tint = tones.accent;
  tint.setAlphaF(dark ? 0.07f : 0.035f);
  QPainterPath shape;
  shape.addRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
  p.fillPath(shape, tint);
  p.setPen(QPen(tones.hairline, 1));
  p.drawPath(shape);
  const QRectF avatar(quotedPad, quotedPad, 24, 24);
  FeedAvatar::paint(p, avatar, name, photoUrl, false, dark, viewport);
  p.setFont(feedQuotedFont(14, 700));
  p.setPen(tones.text);
  const QFontMetricsF m(p.font());
  // At w = 360 with a time, the name gets 360 - 36 - 8 - 12 - 24 - 60 = 220, where 24 is kept for
  // the mark and 60 for the time.
  const qreal room = w - avatar.right() - 8 - quotedPad - 24 - (timeText.isEmpty() ? 0 : 60);
  const QString shownName = m.elidedText(name, Qt::ElideRight, std::max(20.0, room));
  qreal x = avatar.right() + 8;
  p.drawText(QRectF(x, quotedPad, m.horizontalAdvance(shownName) + 1, 24), Qt::AlignLeft | Qt::AlignVCenter, shownName);
  x += m.horizontalAdvance(shownName) + 4;
  if (business || personVerified) {
    p.setFont(kit::Icons::font(14));
    p.setPen(tones.accent);
    p.drawText(QRectF(x, quotedPad + 5, 14, 14), Qt::AlignCenter, kit::Icons::glyph(QStringLiteral("verified")));
    x += 18;
  }
  if (!timeText.isEmpty()) {
    p.setFont(feedQuotedFont(13));
    p.setPen(tones.muted);
    p.drawText(QRectF(x, quotedPad, w - x - quotedPad, 24), Qt::AlignLeft | Qt::AlignVCenter, timeText);
  }
  p.setFont(feedQuotedFont(14));
  p.setPen(tones.text);
  const qreal lh = QFontMetricsF(p.font()).lineSpacing();
  // Same start and line step as in the constructor; changing one place alone would push the text
  // into the tiles or out of the box.
  qreal y = quotedPad + 24 + 8;
  for (const QString &line : textLines) {
    p.drawText(QRectF(quotedPad, y, w - 2 * quotedPad, lh), Qt::AlignLeft | Qt::AlignVCenter, line);
    y += lh;
  }
  if (!pictureTiles.isEmpty()) {
    QPainterPath bottom;
    // Rounds the lower corners of the tiles by 15, the outline's 16 less its width of 1.
    bottom.addRoundedRect(box.adjusted(1, 0, -1, -1), 15, 15);
    p.setClipPath(bottom);
    FeedPictureTiles::paint(p, pictureTiles, imageUrls, dark, viewport);
    p.setClipping(false);
  }
  p.restore();
}

FeedQuotedPost::FeedQuotedPost(Original original, std::function<void()> onTap, QWidget *parent)
    : QWidget(parent), shown(std::move(original)), tap(std::move(onTap)) {
  setObjectName(QStringLiteral("FeedQuotedPost"));
  setCursor(Qt::PointingHandCursor);
  QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

QString FeedQuotedPost::timeText() const {
  return shown.createdAt ? QStringLiteral("· ") + talvikShortTime(*shown.createdAt) : QString();
}

QStringList FeedQuotedPost::textLines() const {
  return FeedQuotedPostLook(shown.authorName, shown.verifiedBusiness, shown.text, shown.imageUrls.size(),
                            shown.createdAt.has_value(), std::max(width(), 120))
      .lines();
}

int FeedQuotedPost::heightForWidth(int width) const {
  // Line spacing can be fractional, so the height is rounded up; rounding down could cut the
  // bottom edge.
  return int(std::ceil(FeedQuotedPostLook(shown.authorName, shown.verifiedBusiness, shown.text, shown.imageUrls.size(),
                                          shown.createdAt.has_value(), width)
                           .height()));
}

void FeedQuotedPost::paintEvent(QPaintEvent *) {
  QPainter p(this);
  const FeedQuotedPostLook look(shown.authorName, shown.verifiedBusiness, shown.text, shown.imageUrls.size(),
                                shown.createdAt.has_value(), width());
  // Takes a tick not known yet as false. A verified business skips the question, since its mark
  // shows anyway.
  const bool tick = !shown.verifiedBusiness && VerifiedTick::cached(shown.authorId).value_or(false);
  look.paint(p, {0, 0}, {}, tick, shown.imageUrls, timeText(), kit::theme().isDark(), this);
}

void FeedQuotedPost::mouseReleaseEvent(QMouseEvent *event) {
  // Qt sends the release to the widget that was pressed even when the pointer has left it, so
  // dragging off the box before letting go cancels the tap.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && tap) tap();
  QWidget::mouseReleaseEvent(event);
}
