#pragma once
// A pager page that turns in depth as it is swiped away, like the side of a cube, darkening as it goes.
// It reads how far it stands from the middle of the pager from its own place, so it needs nothing from
// the pager; the page itself stays untouched and at rest it is shown as it is.

#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include "app/stories/story_page_layout.h"

class StoryRollingPage : public QWidget {
  Q_OBJECT
 public:
  explicit StoryRollingPage(QWidget *parent = nullptr);

  void setChild(QWidget *child);  // takes it; the old one is deleted
  QWidget *child() const { return page; }
  story::PageTurn turn() const { return now; }

 protected:
  void moveEvent(QMoveEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;

 private:
  friend class StoryRollingCover;
  void follow();

  QPointer<QWidget> page;
  QWidget *cover;
  QPixmap snapshot;
  bool grabbing = false;
  story::PageTurn now;
};
