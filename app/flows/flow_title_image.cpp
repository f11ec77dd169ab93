/*
 * Draws a title chip into an image in memory and encodes it as PNG. The text is wrapped first,
 * because the image's size comes from the lines. Wrapping, padding and colours of the box repeat
 * those of FlowTitleChip, so a change to either has to be made in both for the picture to match
 * the page.
 */
#include "app/flows/flow_title_image.h"

#include <QBuffer>
#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QStringList>
#include <QTextLayout>
#include <QTextOption>

#include <cmath>

using namespace Qt::StringLiterals;

QColor FlowTitleImage::color(const QString &colorText) {
  QString rest = colorText;
  const qsizetype hash = rest.indexOf(u'#');
  if (hash >= 0) rest.remove(hash, 1);
  if (rest.size() == 6) rest.prepend(u"FF"_s);
  bool ok = false;
  const qulonglong value = rest.toULongLong(&ok, 16);
  if (!ok) return QColor(Qt::white);
  // The digits are read as alpha, red, green, blue: "#80FF0000" is red at alpha 128. fromRgba
  // keeps that alpha, which the QColor constructor taking a QRgb would ignore.
  return QColor::fromRgba(quint32(value & 0xFFFFFFFFu));
}

std::optional<QByteArray> FlowTitleImage::render(const QString &title, const QString &colorText) {
  const QString text = title.trimmed();
  if (text.isEmpty()) return std::nullopt;
  QFont font;
  font.setPixelSize(14);
  font.setWeight(QFont::DemiBold);
  const QFontMetricsF metrics(font);
  const double lineHeight = 14 * 1.25;

  // Lines as the chip wraps them, the last one cut with an ellipsis when more would follow.
  QStringList lines;
  QTextLayout layout(text, font);
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  layout.beginLayout();
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(maxTextWidth);
    if (lines.size() == maxLines - 1) {
      const QString rest = text.mid(line.textStart());
      lines << metrics.elidedText(rest.simplified(), Qt::ElideRight, maxTextWidth);
      break;
    }
    lines << text.mid(line.textStart(), line.textLength()).trimmed();
  }
  layout.endLayout();
  double w = 0;
  for (const QString &line : lines) w = std::max(w, metrics.horizontalAdvance(line));
  w = std::min<double>(w, maxTextWidth);
  const double h = lineHeight * lines.size();

  QImage image(int(std::ceil(3 * (w + 20))), int(std::ceil(3 * (h + 12))), QImage::Format_ARGB32_Premultiplied);
  // A new QImage has undefined pixels; clearing them keeps the area outside the rounded corners
  // transparent.
  image.fill(Qt::transparent);
  {
    // The inner scope ends the painter before the image is saved.
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // From here on coordinates are those of the chip at normal size, and the text is drawn at the
    // larger scale instead of being enlarged afterwards.
    p.scale(3, 3);
    QPainterPath chip;
    chip.addRoundedRect(QRectF(QPointF(0.5, 0.5), QPointF(w + 19.5, h + 11.5)), 12, 12);
    p.fillPath(chip, QColor(0, 0, 0, qRound(0.46 * 255)));
    p.setPen(QPen(QColor(255, 255, 255, qRound(0.14 * 255)), 1));
    p.drawPath(chip);
    p.setFont(font);
    p.setPen(color(colorText));
    for (int i = 0; i < lines.size(); ++i) {
      // Each line centred in its 1.25 line height, as the chip on the page sets it.
      const double top = 6 + i * lineHeight + (lineHeight - metrics.height()) / 2;
      p.drawText(QPointF(10, top + metrics.ascent()), lines.at(i));
    }
  }
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  if (!image.save(&buffer, "PNG") || png.isEmpty()) return std::nullopt;
  return png;
}
