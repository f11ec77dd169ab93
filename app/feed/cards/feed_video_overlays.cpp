/*
 * Keeps live video widgets over the painted cards of a list. Scrolling and geometry changes run a
 * sync pass at once; viewport events and player changes queue one. A pass creates and places
 * widgets for the visible video cards, tells them how much of them is in view, then removes those
 * no longer needed. The widgets are children of the viewport, tracked by post id through
 * QPointers.
 */
#include "app/feed/cards/feed_video_overlays.h"

#include <QEvent>
#include <QSet>

#include "app/feed/cards/feed_inline_video.h"
#include "app/feed/feed_list.h"

FeedVideoOverlays::FeedVideoOverlays(FeedListView *list, FeedCardDelegate *delegate)
    : QObject(list), view(list), cards(delegate) {
  connect(list, &FeedListView::scrolled, this, &FeedVideoOverlays::sync);
  connect(list, &FeedListView::geometriesUpdated, this, &FeedVideoOverlays::sync);
  list->viewport()->installEventFilter(this);
}

FeedVideoOverlays::~FeedVideoOverlays() {
  // If the viewport went first it took its child widgets along; their QPointers are then null and
  // the delete does nothing.
  for (const auto &w : byPost) delete w.data();
}

FeedInlineVideo *FeedVideoOverlays::overlayFor(const QString &postId) const { return byPost.value(postId).data(); }

int FeedVideoOverlays::count() const {
  int n = 0;
  for (const auto &w : byPost)
    if (w) ++n;
  return n;
}

void FeedVideoOverlays::syncSoon() {
  if (pending) return;
  pending = true;
  QMetaObject::invokeMethod(this, [this] {
    // Cleared before the pass, so a request made during it queues another; requests made earlier
    // collapse into this one.
    pending = false;
    sync();
  }, Qt::QueuedConnection);
}

bool FeedVideoOverlays::eventFilter(QObject *watched, QEvent *event) {
  if (view && watched == view->viewport() &&
      (event->type() == QEvent::Show || event->type() == QEvent::Hide || event->type() == QEvent::Resize))
    syncSoon();
  return QObject::eventFilter(watched, event);
}

void FeedVideoOverlays::sync() {
  if (!view) return;
  const auto *model = qobject_cast<const FeedListModel *>(view->model());
  if (!model) return;
  QWidget *viewport = view->viewport();
  const QRect area = viewport->rect();
  const bool shown = viewport->isVisible();
  QSet<QString> onScreen;
  if (shown) {
    for (int row : view->visibleRows()) {
      const FeedPost *post = model->postAt(row);
      if (!post || !post->hasVideo()) continue;
      const QRect rowRect = view->visualRect(model->index(row, 0));
      const auto layout = cards->layoutFor(*post, rowRect.width());
      if (layout->block() != FeedPostCardLayout::Block::video) continue;
      const QRect square = layout->partRect(FeedCardHit::Kind::video).translated(rowRect.topLeft()).toAlignedRect();
      if (square.isEmpty()) continue;
      QPointer<FeedInlineVideo> &w = byPost[post->id];
      // Deleting the widget empties `w`, so the next test builds a new one for the new video.
      if (w && w->post().videoId != post->videoId) delete w.data();
      if (!w) {
        w = new FeedInlineVideo(*post, viewport);
        // Queued because a direct pass could delete the very widget that is still emitting the
        // signal.
        connect(w, &FeedInlineVideo::playerChanged, this, &FeedVideoOverlays::syncSoon);
        w->show();
      }
      if (w->geometry() != square) w->setGeometry(square);
      w->raise();  // above a card widget of open replies
      const QRect seen = area.intersected(square);
      // The share of the area inside the viewport: a 400 by 400 square with 100 pixel rows in view
      // gives 40000 / 160000 = 0.25. The isEmpty test above rules out a zero divisor.
      w->setVisibleFraction(double(seen.width()) * seen.height() / (double(square.width()) * square.height()));
      onScreen.insert(post->id);
    }
  }
  QSet<QString> listed;
  for (const FeedPost &p : model->posts()) listed.insert(p.id);
  for (auto it = byPost.begin(); it != byPost.end();) {
    FeedInlineVideo *w = it->data();
    if (!w) {
      it = byPost.erase(it);
      continue;
    }
    if (onScreen.contains(it.key())) {
      ++it;
      continue;
    }
    // A hidden viewport leaves `onScreen` empty, so all live overlays come through here and get 0.
    w->setVisibleFraction(0);
    // Off screen it keeps its player for a while (scrolled back, it plays on); without one it goes.
    if (!listed.contains(it.key()) || (!w->player() && !w->isOpeningFlow())) {
      delete w;
      it = byPost.erase(it);
      continue;
    }
    ++it;
  }
}
