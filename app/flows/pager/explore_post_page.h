#pragma once
// A page of the Flow pager for one of the feed's picture posts: its pictures page sideways and zoom,
// its author line, caption and picture position sit at the bottom left, and four actions on the right.
// It writes nothing: the screen gives it the like state and one callback per action.

#include <QWidget>

#include <functional>

#include "app/feed/feed_post.h"

class QLabel;
class SideAction;
namespace kit {
class PageView;
}

struct ExplorePostPageActions {
  std::function<void()> onLike;
  std::function<void()> onDoubleTap;  // the screen only ever likes
  std::function<void()> onComment;
  std::function<void()> onShare;
  std::function<void()> onOpen;
};

class ExplorePostPage : public QWidget {
  Q_OBJECT
 public:
  ExplorePostPage(FeedPost post, int initialIndex, ExplorePostPageActions actions, QWidget *parent = nullptr);

  void setLikeState(bool liked, qint64 likeCount);
  const FeedPost &post() const { return shown; }
  int pictureIndex() const { return index; }
  // The slot the author bar goes in.
  QWidget *authorSlot() const { return author; }

  // "Like" below 1, else the count in full digits (and the same for comments).
  static QString countLabel(qint64 count, const QString &word);

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;
  void paintEvent(QPaintEvent *event) override;
  void mouseDoubleClickEvent(QMouseEvent *event) override;

 private:
  void showIndex(int at);
  void layoutOverlay();
  FeedPost shown;
  ExplorePostPageActions actions;
  int index = 0;
  kit::PageView *pictures;
  QWidget *shade;
  QLabel *badge = nullptr;
  QWidget *dots = nullptr;
  QWidget *info;
  QWidget *author;
  QLabel *caption = nullptr;
  QWidget *rail;
  SideAction *like;
};
