#pragma once
// Pages, one filling the view at a time, side by side (horizontal) or stacked (vertical); dragged or
// wheeled along that axis, or moved in code. A page lives as long as it is in the view: pages away
// from the screen are only hidden, never destroyed or rebuilt, so their state survives paging.

#include <QEasingCurve>
#include <QPointer>
#include <QWidget>

class QVariantAnimation;

namespace kit {

class PageView : public QWidget {
  Q_OBJECT
 public:
  explicit PageView(QWidget *parent = nullptr);
  explicit PageView(Qt::Orientation orientation, QWidget *parent = nullptr);

  Qt::Orientation orientation() const { return axis; }
  void setOrientation(Qt::Orientation orientation);

  int addPage(QWidget *page);
  void insertPage(int index, QWidget *page);
  // Takes the page out; the caller owns it again.
  void removePage(QWidget *page);
  int count() const { return int(pages.size()); }
  QWidget *page(int index) const;

  int currentPage() const { return current; }
  void jumpToPage(int index);
  void animateToPage(int index, int durationMs = 300, const QEasingCurve &curve = QEasingCurve::OutCubic);
  void nextPage() { animateToPage(current + 1); }
  void previousPage() { animateToPage(current - 1); }
  // Where the pages are, in pages: 1.5 is halfway between pages 1 and 2.
  qreal position() const { return offset; }
  // Whether drags and the wheel turn pages; moves made in code always do.
  bool interactive() const { return userPaging; }
  void setInteractive(bool on);

 signals:
  // Once per settled change of the current page.
  void pageChanged(int index);

 protected:
  void resizeEvent(QResizeEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  void wheelEvent(QWheelEvent *event) override;

 private:
  void setOffset(qreal offset);
  void settle(int index);
  void stopAnimation();
  void layoutPages();
  int extent() const;  // the view's length along the paging axis
  qreal along(const QPointF &point) const;

  Qt::Orientation axis = Qt::Horizontal;
  QList<QPointer<QWidget>> pages;
  int current = 0;
  qreal offset = 0;
  QVariantAnimation *animation = nullptr;
  bool dragging = false;
  qreal dragStart = 0;
  qreal dragStartOffset = 0;
  int wheelAccumulated = 0;
  bool userPaging = true;
};

}  // namespace kit
