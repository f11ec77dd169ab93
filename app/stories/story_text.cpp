/*
 * Lays the words out once in a QTextDocument and paints them through a canvas child. The
 * constructor does all the measuring: it wraps at the width limit, narrows the document to the
 * width its lines use, then compares the height with the height limit to choose between a
 * scrolling box and a canvas that shrinks. The canvas reads the measured size, the scrolling flag
 * and the document from its owner when it paints. Nothing here measures again later, so other
 * words or other limits need a new widget.
 */
#include "app/stories/story_text.h"

#include <QAbstractTextDocumentLayout>
#include <QGraphicsDropShadowEffect>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>

#include <algorithm>

#include "app/common/adlam/script_direction.h"
#include "app/stories/story_record.h"
#include "app/stories/story_page_layout.h"

using namespace Qt::StringLiterals;

// Paints the laid-out text, scaled down when it is given less room than the text needs.
class StoryTextCanvas : public QWidget {
 public:
  StoryTextCanvas(StoryText *owner, QWidget *parent) : QWidget(parent), owner(owner) {
    setAttribute(Qt::WA_TranslucentBackground);
  }
  QSize sizeHint() const override { return owner->measured.toSize(); }

 protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QSizeF need = owner->measured;
    qreal scale = 1;
    // The smallest ratio wins: text needing 300 by 200 in a canvas of 200 by 100 gives min(1,
    // 0.67, 0.5) = 0.5, and the 1 keeps it from growing. A scrolling canvas already has the
    // measured size. The tests for zero keep an empty size out of the divisions.
    if (!owner->scrolling && need.width() > 0 && need.height() > 0)
      scale = std::min({qreal(1), width() / need.width(), height() / need.height()});
    // Translating before scaling keeps the offset in widget pixels: 300 wide at 0.5 in a canvas of
    // 200 starts at x = 25.
    p.translate((width() - need.width() * scale) / 2, (height() - need.height() * scale) / 2);
    p.scale(scale, scale);
    QAbstractTextDocumentLayout::PaintContext ctx;
    ctx.palette.setColor(QPalette::Text, Qt::white);
    owner->document->documentLayout()->draw(&p, ctx);
  }

 private:
  StoryText *owner;
};

StoryText::StoryText(const QString &text, qreal maxWidth, qreal maxHeight, qreal fontSize, const QString &fontStyle,
                     Qt::Alignment alignment, QWidget *parent)
    : QWidget(parent), words(text), limit(std::max<qreal>(1, maxWidth)), heightLimit(maxHeight),
      document(new QTextDocument(this)) {
  setObjectName(u"storyText"_s);
  setAttribute(Qt::WA_TranslucentBackground);
  const StoryTextStyle look = statusTextStyle(fontStyle, text, fontSize, Qt::white);
  size = look.fontSize;
  weight = look.weight;
  font = look.font();
  // Without a line height from the style this becomes 1.3, which the block format below takes as
  // 130 per cent.
  const qreal lineHeight = look.lineHeight > 0 ? look.lineHeight : 1.3;

  textDirection = app::textDirectionOf(text).value_or(layoutDirection());
  QTextOption option;
  option.setAlignment(alignment);
  option.setTextDirection(textDirection);
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  document->setDefaultTextOption(option);
  document->setDefaultFont(font);
  document->setDocumentMargin(0);
  document->setPlainText(text);
  // The merges change only blocks and characters that already exist, so they have to follow
  // setPlainText.
  QTextCursor all(document);
  all.select(QTextCursor::Document);
  QTextBlockFormat block;
  block.setLineHeight(lineHeight * 100, QTextBlockFormat::ProportionalHeight);
  block.setAlignment(alignment);
  all.mergeBlockFormat(block);
  QTextCharFormat ink;
  ink.setForeground(Qt::white);
  all.mergeCharFormat(ink);

  // Measured at the width limit: as wide as the longest line needs, never wider than the limit.
  document->setTextWidth(limit);
  // With a limit of 300 and a longest line of 180.4 the document becomes 180.4 wide and is
  // measured as 181, so the widget hugs its words.
  const qreal ideal = std::min(limit, document->idealWidth());
  measured = QSizeF(std::ceil(ideal), std::ceil(document->size().height()));
  document->setTextWidth(ideal);
  scrolling = measured.height() > heightLimit;

  auto *box = new QVBoxLayout(this);
  box->setContentsMargins(0, 0, 0, 0);
  auto *canvas = new StoryTextCanvas(this, nullptr);
  auto *shadow = new QGraphicsDropShadowEffect(canvas);
  shadow->setColor(look.shadowColor);
  shadow->setOffset(look.shadowOffset);
  shadow->setBlurRadius(look.shadowBlur);
  canvas->setGraphicsEffect(shadow);
  if (scrolling) {
    // The scrolling box takes the whole width limit, so the text is laid out and measured again at
    // that width before the canvas is fixed to it.
    document->setTextWidth(limit);
    measured = QSizeF(limit, std::ceil(document->size().height()));
    canvas->setFixedSize(measured.toSize());
    scroller = new QScrollArea(this);
    scroller->setObjectName(u"storyTextScroll"_s);
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroller->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroller->setStyleSheet(u"QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"_s);
    scroller->setWidget(canvas);
    scroller->setFixedSize(int(std::ceil(limit)), int(std::floor(heightLimit)));
    box->addWidget(scroller);
  } else {
    box->addWidget(canvas);
  }
}

StoryText::~StoryText() = default;

QSize StoryText::sizeHint() const {
  if (scrolling) return QSize(int(std::ceil(limit)), int(std::floor(heightLimit)));
  return measured.toSize();
}

// The tiny minimum lets a layout squeeze the widget, which the canvas answers by scaling down. A
// scrolling box keeps its full size instead.
QSize StoryText::minimumSizeHint() const { return scrolling ? sizeHint() : QSize(1, 1); }
