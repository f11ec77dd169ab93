#pragma once
// Text cut into at most `maxLines` lines of `width`, the last one ending in "…" when text is left over:
// for captions over pictures and the lines of link cards.

#include <QFont>
#include <QFontMetricsF>
#include <QStringList>
#include <QTextLayout>

inline QStringList elidedLines(const QString &text, const QFont &font, qreal width, int maxLines) {
  QStringList lines;
  const QString flat = text.simplified();
  if (flat.isEmpty() || width <= 0 || maxLines <= 0) return lines;
  QTextLayout layout(flat, font);
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  layout.beginLayout();
  while (true) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    line.setLineWidth(width);
    if (lines.size() + 1 == maxLines && line.textStart() + line.textLength() < flat.size()) {
      lines << QFontMetricsF(font).elidedText(flat.mid(line.textStart()) + QStringLiteral("…"), Qt::ElideRight, width);
      break;
    }
    lines << flat.mid(line.textStart(), line.textLength()).trimmed();
  }
  layout.endLayout();
  return lines;
}
