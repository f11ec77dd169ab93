#pragma once
// The words of a text status or the caption of a photo or video: the font preset at the size the
// length rule gives, white with a soft shadow, shrunk (never grown) to fit its space, and scrolling
// inside its box when even the full width cannot hold it within the height limit.

#include <QFont>
#include <QString>
#include <QWidget>

class QScrollArea;
class QTextDocument;

class StoryText : public QWidget {
  Q_OBJECT
 public:
  StoryText(const QString &text, qreal maxWidth, qreal maxHeight, qreal fontSize, const QString &fontStyle,
            Qt::Alignment alignment, QWidget *parent = nullptr);
  ~StoryText() override;

  const QString &text() const { return words; }
  bool scrolls() const { return scrolling; }
  qreal shownFontSize() const { return size; }
  int shownWeight() const { return weight; }
  qreal widthLimit() const { return limit; }
  QFont shownFont() const { return font; }
  Qt::LayoutDirection direction() const { return textDirection; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 private:
  friend class StoryTextCanvas;
  QString words;
  qreal limit;
  qreal heightLimit;
  qreal size = 0;
  int weight = 800;
  QFont font;
  Qt::LayoutDirection textDirection = Qt::LeftToRight;
  QTextDocument *document;
  QSizeF measured;
  bool scrolling = false;
  QScrollArea *scroller = nullptr;
};
