/*
 * Counts a message's reactions, kept as user id to emoji, and draws the counts as a small rounded
 * chip. Nothing is cached: measuring and painting each build the text anew, so both need the same
 * reactions for the text to fit its box.
 */
#include "app/chat/bubbles/reaction_summary.h"

#include <QFontMetrics>
#include <QPainter>

#include "app/theme/color_mix.h"
#include "kit/ui/theme.h"

using namespace Qt::StringLiterals;

namespace {

// Shared by size and paint; with different fonts the measured width would not match the drawn
// text.
QFont reactionSummaryFont() {
  QFont f = kit::theme().font(kit::theme().text.bodySmall);
  f.setPixelSize(12);
  return f;
}

constexpr int summaryChipPadX = 7;
constexpr int summaryChipPadY = 2;

}  // namespace

// The hash has no order of its own, so `order` remembers when each emoji first appeared. The
// values 😂, 👍, 👍 give "😂  👍 2".
QString ReactionSummary::text(const kit::Map &reactions) {
  QStringList order;
  QHash<QString, int> counts;
  for (const auto &entry : reactions) {
    const QString emoji = entry.value.asString();
    if (emoji.isEmpty()) continue;
    if (!counts.contains(emoji)) order << emoji;
    ++counts[emoji];
  }
  QStringList pieces;
  for (const QString &emoji : order)
    pieces << (counts[emoji] == 1 ? emoji : emoji + u" "_s + QString::number(counts[emoji]));
  return pieces.join(u"  "_s);
}

bool ReactionSummary::highlighted(const kit::Map &reactions, const QString &currentUid) {
  return !currentUid.isEmpty() && reactions.contains(currentUid);
}

QSize ReactionSummary::size(const kit::Map &reactions) {
  const QFontMetrics metrics(reactionSummaryFont());
  // Padding counts on both sides: text of 30 by 14 gives a chip of 44 by 18.
  return {metrics.horizontalAdvance(text(reactions)) + 2 * summaryChipPadX, metrics.height() + 2 * summaryChipPadY};
}

void ReactionSummary::paint(QPainter &painter, const QRect &box, const kit::Map &reactions, const QString &currentUid) {
  const kit::ThemeData &t = kit::theme();
  const bool mine = highlighted(reactions, currentUid);
  const bool dark = t.isDark();
  // Dark: the highest surface container tone always, the highlight in the border only.
  const QColor fill = dark ? mixColors(t.colors.surface, t.colors.surfaceVariant, 0.6)
                           : (mine ? QColor(0xFFE3F5FC) : QColor(Qt::white));
  const QColor border = mine ? QColor(0xFF00A6D6) : t.colors.outline;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(border, 1));
  painter.setBrush(fill);
  // A 1-pixel pen is centred on the outline; the half-pixel inset keeps the whole stroke inside
  // `box`.
  painter.drawRoundedRect(QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
  painter.setFont(reactionSummaryFont());
  painter.setPen(t.colors.onSurface);
  painter.drawText(box, Qt::AlignCenter, text(reactions));
  painter.restore();
}
