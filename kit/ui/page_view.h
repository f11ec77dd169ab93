#pragma once
// Horizontal pages, one filling the view at a time; dragged or wheeled sideways, or moved in code.

#include <QPointer>
#include <QWidget>

class QVariantAnimation;

namespace kit {

class PageView : public QWidget {
  Q_OBJECT
 public:
  explicit PageView(QWidget *parent = nullptr);

  int addPage(QWidget *page);
  void insertPage(int index, QWidget *page);
  // Takes the page out; the caller owns it again.
  void removePage(QWidget *page);
  int count() const { return int(pages.size()); }
  QWidget *page(int index) const;

  int currentPage() const { return current; }
  void jumpToPage(int index);
  void animateToPage(int index, int durationMs = 300);
  void nextPage() { animateToPage(current + 1); }
  void previousPage() { animateToPage(current - 1); }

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
  void setOffset(qreal offset);  // in pages: 1.5 = halfway between pages 1 and 2
  void settle(int index);
  void stopAnimation();
  void layoutPages();

  QList<QPointer<QWidget>> pages;
  int current = 0;
  qreal offset = 0;
  QVariantAnimation *animation = nullptr;
  bool dragging = false;
  qreal dragStartX = 0;
  qreal dragStartOffset = 0;
  int wheelAccumulated = 0;
};

}  // namespace kit
