#pragma once
// The posts the user saved, newest post first, with the feed's card and nearly all its actions. Only
// the user sees them.

#include <QHash>
#include <QList>
#include <QSet>
#include <QWidget>

#include <exception>
#include <optional>

#include "app/business/payable_business.h"
#include "app/feed/feed_post.h"
#include "app/feed/feed_service.h"
#include "kit/stream.h"

class FeedPostCard;
struct FeedPostCardInputs;
class PageHeader;
class QVBoxLayout;

class FeedBookmarksScreen : public QWidget {
  Q_OBJECT
 public:
  // `verified`: the businesses to treat as verified, by id (empty from the home menu).
  explicit FeedBookmarksScreen(QHash<QString, PayableBusiness> verified = {}, QWidget *parent = nullptr);
  QString title() const;

  // What shows, for tests: the cards, or the notice's title (the empty, loading or failed view).
  QList<FeedPostCard *> cards() const { return postCards; }
  QString noticeTitle() const { return notice; }
  QWidget *noticeView() const { return noticeWidget; }

 private:
  void render();
  void load(QSet<QString> ids);
  FeedPostCardInputs inputsFor(const FeedPost &post) const;
  void connectCard(FeedPostCard *card);
  QString nameFor(const FeedPost &post) const;
  std::optional<PayableBusiness> businessOf(const FeedPost &post) const;
  void showNotice(QWidget *view, const QString &title);

  FeedService feed;
  QHash<QString, PayableBusiness> businesses;
  QSet<QString> ids;
  QSet<QString> loadedIds;
  QSet<QString> likedIds;
  std::optional<QList<FeedPost>> savedPosts;
  std::exception_ptr loadError;
  QSet<QString> openReplies;
  int loads = 0;  // the answer of an older load is dropped
  kit::Subscription idsSub;
  kit::Subscription likedSub;

  PageHeader *header;
  QVBoxLayout *content;
  QList<FeedPostCard *> postCards;
  QWidget *noticeWidget = nullptr;
  QString notice;
};
