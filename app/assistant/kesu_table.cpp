/*
 * Measures a table's texts, places a label for each cell at computed coordinates, and puts the
 * result in a scroll area that moves only sideways. The inner widget settles its size and
 * left-to-right cell positions once, at construction; a right-to-left layout mirrors those
 * positions when cells are placed and lines are drawn. The outer widget takes its height from the
 * inner one and adds room for the scroll bar when the table is too wide.
 */
#include "app/assistant/kesu_table.h"

#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>

#include <algorithm>
#include <utility>

namespace {

// A cell's text is at most this wide and wraps beyond it.
constexpr int maxTextWidth = 280;
// Added on both sides of the text, so a column is its text width plus 24.
constexpr int padX = 12;
constexpr int padY = 9;

}  // namespace

// The cells at places computed from their texts: every column as wide as its widest text (at most
// maxTextWidth, wrapping beyond), every row as tall as its tallest cell.
class KesuTable::Grid : public QWidget {
 public:
  // Widths are settled over all rows first, because the wrapped height of a cell depends on the
  // final width of its column.
  Grid(const QStringList &header, const QList<QStringList> &rows, const Style &s, QWidget *parent)
      : QWidget(parent), style(s) {
    QFont headerFont = style.cellFont;
    headerFont.setWeight(QFont::ExtraBold);
    const QFontMetrics headerMetrics(headerFont);
    const QFontMetrics bodyMetrics(style.cellFont);
    const qsizetype n = header.size();
    QList<QStringList> all{header};
    all += rows;
    QList<int> widths(n, 0);
    for (qsizetype r = 0; r < all.size(); ++r) {
      const QFontMetrics &metrics = r == 0 ? headerMetrics : bodyMetrics;
      // The header fixes the number of columns: extra cells are dropped and missing ones are
      // empty. A text 100 wide gives 101 and a column of 125 with padding; one 400 wide is held to
      // 280, a column of 304.
      for (qsizetype c = 0; c < n; ++c)
        widths[c] = std::max(widths[c], std::min(maxTextWidth, metrics.horizontalAdvance(all.at(r).value(c)) + 1));
    }
    int y = 0;
    for (qsizetype r = 0; r < all.size(); ++r) {
      const QFontMetrics &metrics = r == 0 ? headerMetrics : bodyMetrics;
      // Starting from one line's height keeps a row of empty cells from collapsing.
      int textHeight = metrics.height();
      // The very tall rectangle leaves the height unbounded, so the text wraps at the column's
      // width alone.
      for (qsizetype c = 0; c < n; ++c)
        textHeight = std::max(textHeight, metrics.boundingRect(QRect(0, 0, widths.at(c), 1 << 20),
                                                               Qt::TextWordWrap, all.at(r).value(c)).height());
      int x = 0;
      QStringList shownRow;
      for (qsizetype c = 0; c < n; ++c) {
        auto *cell = new QLabel(all.at(r).value(c), this);
        cell->setTextFormat(Qt::PlainText);
        cell->setWordWrap(true);
        cell->setFont(r == 0 ? headerFont : style.cellFont);
        cell->setAlignment((mirrored() ? Qt::AlignRight | Qt::AlignAbsolute : Qt::AlignLeft) | Qt::AlignTop);
        cell->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        QPalette palette = cell->palette();
        palette.setColor(QPalette::WindowText, r == 0 ? style.headerText : style.cellColor);
        cell->setPalette(palette);
        places.append({cell, QRect(x + padX, y + padY, widths.at(c), textHeight)});
        shownRow << cell->text();
        x += widths.at(c) + 2 * padX;
        // x has already moved past this column, so its width is taken off again to get its left
        // edge. With text widths 101 and 51, x is 200 after the second column and the line is at
        // 125. The first column needs none because the frame is there.
        if (r == 0 && c > 0) columnLines << x - widths.at(c) - 2 * padX;
      }
      rowTops << y;
      y += textHeight + 2 * padY;
      cells << shownRow;
      // All rows share the same columns, so the first row's x is the table's width. The minimum of
      // 1 covers an empty header.
      if (r == 0) setFixedWidth(std::max(1, x));
    }
    setFixedHeight(std::max(1, y));
    // Comes after the width is set, since mirrored positions are counted from the right edge.
    place();
  }

  QList<QStringList> cells;

 protected:
  void changeEvent(QEvent *event) override {
    if (event->type() == QEvent::LayoutDirectionChange) place();
    QWidget::changeEvent(event);
  }

  void paintEvent(QPaintEvent *) override {
    if (rowTops.isEmpty()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.4, 0.4, -0.4, -0.4);
    QPainterPath clip;
    clip.addRoundedRect(box, 12, 12);
    p.setClipPath(clip);
    for (qsizetype r = 0; r < rowTops.size(); ++r) {
      const int bottom = r + 1 < rowTops.size() ? rowTops.at(r + 1) : height();
      const QRectF row(0, rowTops.at(r), width(), bottom - rowTops.at(r));
      // Stripes start with the second body row: r = 1 is left unpainted and r = 2 is filled.
      if (r == 0) p.fillRect(row, style.headerFill);
      else if ((r - 1) % 2 == 1) p.fillRect(row, style.stripeFill);
    }
    p.setPen(QPen(style.border, 0.8));
    for (qsizetype r = 1; r < rowTops.size(); ++r) p.drawLine(QPointF(0, rowTops.at(r)), QPointF(width(), rowTops.at(r)));
    for (int x : columnLines) {
      // Lines are stored from the left, so in a table 200 wide a line at 125 is drawn at 75 when
      // mirrored.
      const int at = mirrored() ? width() - x : x;
      p.drawLine(QPointF(at, 0), QPointF(at, height()));
    }
    p.setClipping(false);
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(box, 12, 12);
  }

 private:
  bool mirrored() const { return layoutDirection() == Qt::RightToLeft; }
  // Cells are placed from the left; a right-to-left answer mirrors them, the first column on the right.
  void place() {
    // box.right() is one less than the true edge, hence the - 1. In a table 200 wide, a box at 12
    // with width 101 has right() 112 and moves to 87, ending 12 from the right edge.
    for (const auto &[cell, box] : std::as_const(places))
      cell->setGeometry(mirrored() ? QRect(width() - box.right() - 1, box.top(), box.width(), box.height()) : box);
    update();
  }

  Style style;
  QList<std::pair<QLabel *, QRect>> places;
  QList<int> rowTops;
  QList<int> columnLines;
};

KesuTable::KesuTable(const QStringList &header, const QList<QStringList> &rows, const Style &style, QWidget *parent)
    : QScrollArea(parent), grid(new Grid(header, rows, style, this)) {
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The grid keeps its computed size; resizing it to the viewport would detach the cells from the
  // lines and prevent sideways scrolling.
  setWidgetResizable(false);
  viewport()->setAutoFillBackground(false);
  setWidget(grid);
  grid->setAutoFillBackground(false);  // the scroll area turns it on; the bubble shows through unstriped rows
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setFixedHeight(grid->height());
}

QList<QStringList> KesuTable::shown() const { return grid->cells; }

QSize KesuTable::sizeHint() const { return grid->size(); }

// A minimum width of 0 lets the bubble be narrower than the table, which then scrolls. The height
// is not negotiable, as there is no vertical scrolling.
QSize KesuTable::minimumSizeHint() const { return {0, grid->height()}; }

void KesuTable::resizeEvent(QResizeEvent *event) {
  QScrollArea::resizeEvent(event);
  // Room for the scroll bar only when the table is wider than the bubble.
  const bool scrolls = grid->width() > width();
  // Changing the height here causes another resize, but the test depends on widths only, so the
  // same width gives the same height and it settles.
  setFixedHeight(grid->height() + (scrolls ? horizontalScrollBar()->sizeHint().height() : 0));
}
