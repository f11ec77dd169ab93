#include "app/common/text/multi_line_field.h"

#include <QAbstractTextDocumentLayout>
#include <QEvent>

#include <algorithm>
#include <cmath>

MultiLineField::MultiLineField(int fewestLines, int mostLines, QWidget *parent)
    : QPlainTextEdit(parent), fewest(std::max(1, fewestLines)), most(std::max(fewest, mostLines)) {
  setTabChangesFocus(true);
  setLineWrapMode(QPlainTextEdit::WidgetWidth);
  setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this, [this] { fit(); });
  fit();
}

void MultiLineField::changeEvent(QEvent *event) {
  QPlainTextEdit::changeEvent(event);
  // The theme's padding and font reach the field after it is made: measure again then.
  if (event->type() == QEvent::StyleChange || event->type() == QEvent::FontChange) fit();
}

void MultiLineField::fit() {
  // The plain text layout measures its height in lines, as wrapped at the present width.
  const int wrapped = std::max(1, int(std::ceil(document()->documentLayout()->documentSize().height())));
  lines = std::clamp(wrapped, fewest, most);
  setVerticalScrollBarPolicy(wrapped > most ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
  // Whatever the theme puts around the text (border, padding, margins), as measured once laid out.
  const QMargins m = contentsMargins();
  const int chrome = viewport()->height() > 0 && testAttribute(Qt::WA_WState_Created) ? height() - viewport()->height()
                                                                                      : 2 * frameWidth() + m.top() + m.bottom();
  const int wanted = lines * fontMetrics().lineSpacing() + int(2 * document()->documentMargin()) + chrome;
  if (wanted != height() || minimumHeight() != maximumHeight()) setFixedHeight(wanted);
}

void MultiLineField::resizeEvent(QResizeEvent *event) {
  QPlainTextEdit::resizeEvent(event);
  fit();
}
