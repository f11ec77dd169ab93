#pragma once
// One post of the feed in full, following its live document: its text, its counts and the reader's like,
// a reply field at the bottom, and a notice in its place once it has been taken down.

#include <QWidget>

#include <optional>

#include "app/models/business/payable_business.h"
#include "app/models/feed_post.h"
#include "app/services/feed/feed_service.h"
#include "kit/stream.h"

class FeedText;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;

class FeedPostScreen : public QWidget {
  Q_OBJECT
 public:
  explicit FeedPostScreen(FeedPost post, std::optional<PayableBusiness> business = std::nullopt,
                          QWidget *parent = nullptr);
  // The post as last shown (the given one until its live document arrives).
  const FeedPost &post() const { return feedPost; }
  const std::optional<PayableBusiness> &business() const { return payable; }
  bool removed() const { return isRemoved; }

 private:
  void showPost(const FeedPost &post);
  void showRemoved();
  void refreshCounts();
  void send();

  FeedService feed;
  FeedPost feedPost;
  std::optional<PayableBusiness> payable;
  bool isRemoved = false;
  bool liked = false;
  bool sending = false;
  QStackedWidget *pages = nullptr;
  QLabel *author = nullptr;
  FeedText *text = nullptr;
  QLabel *counts = nullptr;
  QPushButton *likeButton = nullptr;
  QPlainTextEdit *replyField = nullptr;
  QPushButton *sendButton = nullptr;
  kit::Subscription live;
  kit::Subscription likedLive;
};
