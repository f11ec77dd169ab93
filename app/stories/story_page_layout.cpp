/*
 * Computes the geometry, timing and stored texts of a status page from plain values, without
 * widgets or kept state. pageTurn describes how far a page is turned and turnTransform makes that
 * drawable; the other functions stand alone.
 */
#include "app/stories/story_page_layout.h"

#include <QMatrix4x4>

#include <algorithm>
#include <cmath>

#include "kit/text.h"

using namespace Qt::StringLiterals;

namespace story {

bool isCompactPage(const QSizeF &page) { return page.width() < 380 || page.height() < 640; }

TextPlacement textPlacement(const QSizeF &page, bool hasMedia, bool longText) {
  TextPlacement p;
  p.compact = isCompactPage(page);
  const qreal side = p.compact ? 16 : 32;
  const qreal bottom = hasMedia ? (p.compact ? 78 : 92) : 32;
  p.margin = QMarginsF(side, 32, side, bottom);
  p.boxed = hasMedia || longText;
  p.padding = p.boxed ? (p.compact ? 12 : 16) : 0;
  p.maxWidth = page.width() - (p.compact ? 24 : 80);
  p.maxHeight = page.height() * (hasMedia ? 0.45 : 0.7);
  p.fontSize = hasMedia ? (p.compact ? 17 : 20) : 28;
  p.atBottom = hasMedia;
  return p;
}

int durationMsFor(const QString &text) {
  const qsizetype n = kit::text::graphemeCount(text);
  if (n <= 80) return 5000;
  // Rounds up to one second per 45 characters on top of 5: 81 characters give 125 / 45 = 2, so 7
  // s, and from 631 on the cap of 20 s holds.
  const qsizetype seconds = (n + 44) / 45 + 5;
  return int(std::clamp<qsizetype>(seconds, 5, 20) * 1000);
}

PageTurn pageTurn(qreal position, int index) {
  PageTurn turn;
  // Pages further than one step away are held at a full turn; position 2.25 gives page 2 t = 0.25
  // and page 3 t = -0.75.
  turn.t = std::clamp(position - index, qreal(-1), qreal(1));
  if (turn.t == 0) return turn;
  turn.angle = 1.25 * turn.t;
  turn.depth = 90 * std::abs(turn.t);
  turn.pivotRight = turn.t > 0;
  turn.washOpacity = 0.5 * std::abs(turn.t);
  return turn;
}

QTransform turnTransform(const PageTurn &turn, QSizeF size) {
  const QPointF pivot(turn.pivotRight ? size.width() : 0, size.height() / 2);
  // Depth grows away from the viewer: the shift sends the page back and the free edge swings away.
  QMatrix4x4 m;
  m.translate(0, 0, float(turn.depth));
  m.rotate(float(turn.angle * 180 / M_PI), 0, 1, 0);
  // The leftmost factor applies first: the pivot moves to the origin, the page turns there, then
  // it moves back.
  return QTransform::fromTranslate(-pivot.x(), -pivot.y()) * m.toTransform(-1.0f / 0.0015f) *
         QTransform::fromTranslate(pivot.x(), pivot.y());
}

qreal segmentFill(int i, int active, qreal progress) {
  if (i < active) return 1;
  if (i > active) return 0;
  return std::clamp(progress, qreal(0), qreal(1));
}

QString viewCountText(qint64 views) { return views == 1 ? u"1 view"_s : QString::number(views) + u" views"_s; }

QColor parseColor(const QString &value) {
  QString digits = value;
  digits.remove(u'#');
  bool ok = false;
  // The prefix makes six digits opaque: "#00405c" is read as FF00405C. With eight digits the mask
  // drops the prefix and their first two are the alpha.
  const quint64 n = (u"FF"_s + digits).toULongLong(&ok, 16);
  if (!ok) return QColor(0xFF075E54);
  return QColor::fromRgba(QRgb(n & 0xFFFFFFFFu));
}

QString colorToHex(const QColor &color) {
  return u"#"_s + QString::asprintf("%02x%02x%02x", color.red(), color.green(), color.blue());
}

QString extensionFromName(const QString &name) {
  const QStringList parts = name.split(u'.');
  if (parts.size() < 2) return u"mp4"_s;
  QString ext;
  // Only ASCII letters and digits survive, with their case: "clip.MP4" gives "MP4".
  for (const QChar c : parts.last())
    if (c.unicode() < 128 && c.isLetterOrNumber()) ext += c;
  return ext.isEmpty() ? u"mp4"_s : ext;
}

}  // namespace story
