#pragma once
// The posts of one author on a profile, as feed cards with the feed's actions; it takes the height of
// its cards and never scrolls by itself.

#include <QHash>
#include <QList>
#include <QSet>
#include <QWidget>

#include <exception>
#include <optional>

#include "app/business/payable_business.h"
#include "app/feed/feed_post.h"
#include "kit/stream.h"

class FeedPostCard;
struct FeedPostCardInputs;
class QVBoxLayout;

class ProfilePostsList : public QWidget {
  Q_OBJECT
 public:
  explicit ProfilePostsList(QString authorId, QWidget *parent = nullptr);

  QList<FeedPostCard *> cards() const { return postCards; }
  // The text or title of the notice shown in place of the cards ("" while cards show).
  QString notice() const { return noticeText; }
  QWidget *noticeView() const { return noticeWidget; }

 private:
  void render();
  FeedPostCardInputs inputsFor(const FeedPost &post) const;
  void connectCard(FeedPostCard *card);
  QString nameFor(const FeedPost &post) const;
  std::optional<PayableBusiness> businessOf(const FeedPost &post) const;
  void showNotice(QWidget *view, const QString &text);
  void openTheBusiness(const QString &businessId);

  QString author;
  QHash<QString, PayableBusiness> businesses;
  std::optional<QList<FeedPost>> posts;
  std::exception_ptr failure;
  QSet<QString> likedIds;
  QSet<QString> savedIds;
  QSet<QString> openReplies;
  kit::Subscription postsSub;
  kit::Subscription likedSub;
  kit::Subscription savedSub;

  QVBoxLayout *box;
  QList<FeedPostCard *> postCards;
  QWidget *noticeWidget = nullptr;
  QString noticeText;
};
