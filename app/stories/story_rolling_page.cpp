#include "app/stories/story_rolling_page.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

// Paints the turned picture of the page over it while it turns.
class StoryRollingCover : public QWidget {
 public:
  explicit StoryRollingCover(StoryRollingPage *owner) : QWidget(owner), owner(owner) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // It covers the whole page, so the page's own widgets beneath it need no painting while it turns.
    setAttribute(Qt::WA_OpaquePaintEvent);
    hide();
  }

 protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    const QPixmap &shot = owner->snapshot;
    const qreal w = width(), h = height();
    if (!shot.isNull() && w > 0 && h > 0) {
      // Unfiltered: the page is moving and darkened, and filtering every frame's perspective copy
      // costs more than the frame may take. At rest the page itself is shown, sharp.
      p.setTransform(story::turnTransform(owner->now, QSizeF(w, h)));
      p.drawPixmap(QRectF(0, 0, w, h), shot, QRectF(shot.rect()));
      p.resetTransform();
    }
    QColor wash(0xFF0B141A);
    wash.setAlphaF(std::clamp(owner->now.washOpacity, 0.0, 1.0));
    p.fillRect(rect(), wash);
  }

 private:
  StoryRollingPage *owner;
};

StoryRollingPage::StoryRollingPage(QWidget *parent) : QWidget(parent), cover(new StoryRollingCover(this)) {
  setObjectName(u"storyRollingPage"_s);
}

void StoryRollingPage::setChild(QWidget *child) {
  if (page) page->deleteLater();
  page = child;
  if (child) {
    child->setParent(this);
    child->setGeometry(rect());
    child->show();
  }
  cover->raise();
}

void StoryRollingPage::moveEvent(QMoveEvent *event) {
  QWidget::moveEvent(event);
  follow();
}

void StoryRollingPage::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  if (page) page->setGeometry(rect());
  cover->setGeometry(rect());
  snapshot = QPixmap();  // a picture of the old size would be stretched
  follow();
}

void StoryRollingPage::follow() {
  // The pager places page i at (i - position) × its width.
  const qreal position = width() > 0 ? -qreal(x()) / width() : 0;
  now = story::pageTurn(position, 0);
  if (now.t == 0) {
    snapshot = QPixmap();
    cover->hide();
    return;
  }
  // Grabbing delivers pending move and resize events, which come back here.
  if (snapshot.isNull() && page && !grabbing) {
    grabbing = true;
    snapshot = page->grab();
    grabbing = false;
  }
  cover->show();
  cover->raise();
  cover->update();
}
