#pragma once
// The players of a feed list's video posts: the cards are painted (and kept as pictures), so each
// video card on screen gets a FeedInlineVideo placed over its square, told how much of it is on
// screen as the list scrolls. A player that scrolled away stays until it lets its player go.

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

class FeedCardDelegate;
class FeedInlineVideo;
class FeedListView;

class FeedVideoOverlays : public QObject {
  Q_OBJECT
 public:
  FeedVideoOverlays(FeedListView *view, FeedCardDelegate *cards);
  ~FeedVideoOverlays() override;

  // Places the players over the video cards on screen and reports what each shows of its square.
  void sync();
  FeedInlineVideo *overlayFor(const QString &postId) const;
  int count() const;

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  void syncSoon();

  QPointer<FeedListView> view;
  FeedCardDelegate *cards;
  QHash<QString, QPointer<FeedInlineVideo>> byPost;
  bool pending = false;
};
