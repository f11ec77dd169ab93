#pragma once
// One post of the feed with its thread.

#include <QWidget>

#include <optional>

#include "app/models/business/payable_business.h"
#include "app/models/feed_post.h"

class FeedPostScreen : public QWidget {
  Q_OBJECT
 public:
  explicit FeedPostScreen(FeedPost post, std::optional<PayableBusiness> business = std::nullopt,
                          QWidget *parent = nullptr);
  const FeedPost &post() const { return feedPost; }
  const std::optional<PayableBusiness> &business() const { return payable; }

 private:
  FeedPost feedPost;
  std::optional<PayableBusiness> payable;
};
