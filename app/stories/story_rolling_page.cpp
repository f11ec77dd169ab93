#include "app/stories/story_rolling_page.h"

#include <QMatrix4x4>
#include <QPainter>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

// Paints the turned picture of the page over it while it turns.
class StoryRollingCover : public QWidget {
 public:
  explicit StoryRollingCover(StoryRollingPage *owner) : QWidget(owner), owner(owner) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    hide();
  }

 protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    const story::PageTurn &turn = owner->now;
    const qreal w = width(), h = height();
    const qreal pivotX = turn.pivotRight ? w : 0;
    QMatrix4x4 m;
    m.translate(float(pivotX), float(h / 2), 0);
    m.translate(0, 0, float(-turn.depth));
    m.rotate(float(turn.angle * 180 / M_PI), 0, 1, 0);
    m.translate(float(-pivotX), float(-h / 2), 0);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setTransform(m.toTransform(1.0f / 0.0015f));
    p.drawPixmap(QRectF(0, 0, w, h), owner->snapshot, QRectF(owner->snapshot.rect()));
    p.resetTransform();
    QColor wash(0xFF0B141A);
    wash.setAlphaF(std::clamp(turn.washOpacity, 0.0, 1.0));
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
