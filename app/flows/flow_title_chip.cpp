/*
 * Wraps, measures and paints a video title kept as trimmed text and a colour. setTitle stores both
 * and asks for a new layout and a repaint. The wrapping is done afresh on each call of lines,
 * which both sizeHint and paintEvent use, so the box and its text agree.
 */
#include "app/flows/flow_title_chip.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QTextOption>

#include <cmath>

#include "app/flows/explore_video_record.h"
#include "app/flows/flow_title_image.h"

namespace {

constexpr double flowChipLineHeight = 14 * 1.25;

}  // namespace

FlowTitleChip::FlowTitleChip(QWidget *parent) : QWidget(parent) {
  setObjectName(QStringLiteral("FlowTitleChip"));
  setAttribute(Qt::WA_TranslucentBackground);
}

QFont FlowTitleChip::chipFont() const {
  QFont f = font();
  f.setPixelSize(14);
  f.setWeight(QFont::DemiBold);
  return f;
}

void FlowTitleChip::setTitle(const QString &title, const QString &colorText) {
  text = title.trimmed();
  colour = parseHexColor(colorText).value_or(QColor(Qt::white));
  setAccessibleName(text);
  updateGeometry();
  update();
}

QStringList FlowTitleChip::lines() const {
  QStringList out;
  if (text.isEmpty()) return out;
  const QFont f = chipFont();
  const QFontMetricsF metrics(f);
  QTextLayout layout(text, f);
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  layout.beginLayout();
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    // The line takes in its text only when its width is set, so this comes before textStart and
    // textLength are read.
    line.setLineWidth(FlowTitleImage::maxTextWidth);
    // The third line takes all the remaining text, with line breaks turned into spaces, and is cut
    // only if that is too wide.
    if (out.size() == FlowTitleImage::maxLines - 1) {
      out << metrics.elidedText(text.mid(line.textStart()).simplified(), Qt::ElideRight, FlowTitleImage::maxTextWidth);
      break;
    }
    out << text.mid(line.textStart(), line.textLength()).trimmed();
  }
  layout.endLayout();
  return out;
}

QSize FlowTitleChip::sizeHint() const {
  const QStringList shown = lines();
  if (shown.isEmpty()) return {0, 0};
  const QFontMetricsF metrics(chipFont());
  double w = 0;
  for (const QString &l : shown) w = std::max(w, metrics.horizontalAdvance(l));
  w = std::min<double>(w, FlowTitleImage::maxTextWidth);
  // Padding is 10 px at each side and 6 px above and below: two lines give 2 * 17.5 + 12 = 47 px.
  return {int(std::ceil(w + 20)), int(std::ceil(flowChipLineHeight * shown.size() + 12))};
}

void FlowTitleChip::paintEvent(QPaintEvent *) {
  const QStringList shown = lines();
  if (shown.isEmpty()) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QSize box = sizeHint();
  QPainterPath chip;
  // The half-pixel inset puts the 1 px ring on pixel centres, so it stays sharp.
  chip.addRoundedRect(QRectF(0.5, 0.5, box.width() - 1.0, box.height() - 1.0), 12, 12);
  p.fillPath(chip, QColor(0, 0, 0, 117));
  p.setPen(QPen(QColor(255, 255, 255, 36), 1));
  p.drawPath(chip);
  const QFont f = chipFont();
  const QFontMetricsF metrics(f);
  p.setFont(f);
  p.setPen(colour);
  for (int i = 0; i < shown.size(); ++i) {
    // Text is drawn from its baseline, hence the ascent added to the top of the centred line.
    const double top = 6 + i * flowChipLineHeight + (flowChipLineHeight - metrics.height()) / 2;
    p.drawText(QPointF(10, top + metrics.ascent()), shown.at(i));
  }
}
