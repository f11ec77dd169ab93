#pragma once
// One post in full, or the whole thread it belongs to, with every reply under it and a reply bar at
// the bottom. It follows the live post, so an edit, new counts or a removal show at once.

#include <QHash>
#include <QList>
#include <QSet>
#include <QWidget>

#include <exception>
#include <map>
#include <optional>

#include "app/business/payable_business.h"
#include "app/feed/feed_post.h"
#include "app/feed/feed_service.h"
#include "kit/stream.h"

class CommentRow;
class FeedPostCard;
struct FeedPostCardInputs;
class PostReplyComposer;
class QStackedWidget;
class QVBoxLayout;

class FeedPostScreen : public QWidget {
  Q_OBJECT
 public:
  explicit FeedPostScreen(FeedPost post, std::optional<PayableBusiness> business = std::nullopt,
                          QWidget *parent = nullptr);

  // The post as last shown (the given one until its live document arrives).
  const FeedPost &post() const { return shown; }
  const std::optional<PayableBusiness> &business() const { return payable; }
  bool removed() const { return isRemoved; }
  QList<FeedPostCard *> cards() const { return postCards; }
  QList<CommentRow *> commentRows() const { return rows; }
  PostReplyComposer *composer() const { return bar; }
  // The loading, empty or failed view of the replies; null while rows show.
  QWidget *repliesState() const { return repliesNote; }
  // One like stream per post id, however often the page is drawn.
  int likeStreams() const { return int(likedSubs.size()); }
  const std::optional<FeedComment> &replyingTo() const { return replyTo; }

 private:
  void onPost(const std::optional<FeedPost> &post);
  void watchReplies();
  void renderPosts();
  // Lists that answer while the cards are being made redraw them on the loop's next turn.
  void scheduleRender();
  void renderReplies();
  bool likedFor(const QString &postId);
  bool savedFor(const FeedPost &post) const;
  FeedPostCardInputs inputsFor(const FeedPost &post);
  void connectCard(FeedPostCard *card);
  QString nameFor(const FeedPost &post) const;
  void openTheBusiness();
  void confirmDelete(const FeedPost &post);
  void send();

  FeedService feed;
  const FeedPost given;
  FeedPost shown;
  std::optional<PayableBusiness> payable;
  bool isRemoved = false;

  kit::Subscription postSub;
  kit::Subscription savedSub;
  kit::Subscription commentsSub;
  kit::Subscription likedCommentsSub;
  kit::Subscription threadSub;
  std::map<QString, kit::Subscription> likedSubs;
  QHash<QString, bool> liked;
  QSet<QString> savedIds;
  std::optional<QList<FeedComment>> comments;
  std::exception_ptr commentsError;
  QSet<QString> likedComments;
  QString threadId;
  std::optional<QList<FeedPost>> thread;
  std::optional<FeedComment> replyTo;
  bool sending = false;
  bool renderPending = false;

  QStackedWidget *pages = nullptr;
  QVBoxLayout *postsBox = nullptr;
  QVBoxLayout *repliesBox = nullptr;
  QList<FeedPostCard *> postCards;
  QList<QWidget *> spines;
  QList<CommentRow *> rows;
  QWidget *repliesNote = nullptr;
  PostReplyComposer *bar = nullptr;
};
