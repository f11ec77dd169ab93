/*
 * Lays out label and value cells in a two-column grid and paints the label fill, the rules and a
 * rounded frame behind them. The constructor fills the two cell lists in step, one pair per row,
 * and they stay unchanged afterwards. Painting takes its lines from the geometry the layout gave
 * the value cells, so rules follow wrapped text without being measured separately.
 */
#include "app/assistant/kesu_memo_fields.h"

#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

using namespace Qt::StringLiterals;

namespace {

// The one flag sets both wrapping and selection: values wrap and can be copied, while labels stay
// on one line. Plain text format keeps markup in a field from being interpreted.
QLabel *memoCell(const QString &text, const QFont &font, const QColor &color, bool selectable, QWidget *parent) {
  auto *label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);
  label->setFont(font);
  label->setContentsMargins(12, 10, 12, 10);
  label->setWordWrap(selectable);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, color);
  label->setPalette(palette);
  if (selectable) label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  return label;
}

}  // namespace

KesuMemoFields::KesuMemoFields(const QList<QStringList> &rows, const Style &s, QWidget *parent)
    : QWidget(parent), style(s) {
  auto *grid = new QGridLayout(this);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setSpacing(0);
  for (qsizetype r = 0; r < rows.size(); ++r) {
    // value() yields an empty string past the end of a row, so {"TO"} shows "TO:" beside an empty
    // cell instead of failing.
    QLabel *label = memoCell(rows.at(r).value(0) + u':', style.labelFont, style.labelColor, false, this);
    QLabel *value = memoCell(rows.at(r).value(1), style.valueFont, style.valueColor, true, this);
    // Without AlignAbsolute, Qt would mirror AlignRight back to the left in a right-to-left
    // widget.
    if (layoutDirection() == Qt::RightToLeft) value->setAlignment(Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter);
    grid->addWidget(label, int(r), 0, Qt::AlignLeft | Qt::AlignTop);
    grid->addWidget(value, int(r), 1);
    labels << label;
    values << value;
  }
  grid->setColumnStretch(1, 1);
}

QList<QStringList> KesuMemoFields::shown() const {
  QList<QStringList> out;
  for (qsizetype i = 0; i < labels.size(); ++i) out << QStringList{labels.at(i)->text(), values.at(i)->text()};
  return out;
}

void KesuMemoFields::paintEvent(QPaintEvent *) {
  if (labels.isEmpty()) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // Inset by half the 0.8 pen, so the frame's stroke is not cut off at the widget's edge.
  const QRectF box = QRectF(rect()).adjusted(0.4, 0.4, -0.4, -0.4);
  QPainterPath clip;
  clip.addRoundedRect(box, 12, 12);
  p.setClipPath(clip);
  // The label column is what the value column leaves: on the left, or on the right in a right-to-left answer.
  const QRect value = values.first()->geometry();
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  // QRect::right() is left + width - 1, hence the + 1: a cell at 0 that is 200 wide has right()
  // 199 and its edge at 200.
  const qreal edge = rtl ? value.right() + 1 : value.left();
  p.fillRect(rtl ? QRectF(edge, 0, width() - edge, height()) : QRectF(0, 0, edge, height()), style.labelFill);
  p.setPen(QPen(style.border, 0.8));
  // The last row gets no rule because the frame closes it; three rows draw two lines.
  for (qsizetype i = 0; i + 1 < values.size(); ++i) {
    const qreal y = values.at(i)->geometry().bottom() + 1;
    p.drawLine(QPointF(0, y), QPointF(width(), y));
  }
  p.drawLine(QPointF(edge, 0), QPointF(edge, height()));
  // The clip runs along the frame's own path and would cut away the outer half of its stroke.
  p.setClipping(false);
  p.setBrush(Qt::NoBrush);
  p.drawRoundedRect(box, 12, 12);
}
