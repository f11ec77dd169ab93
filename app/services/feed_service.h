#pragma once
// Reads of the social feed.

#include <QString>

#include <optional>

#include "app/models/feed_post.h"
#include "kit/stream.h"

class FeedService {
 public:
  FeedService() = default;
  // The post as it changes; none while it does not exist (deleted).
  kit::Stream<std::optional<FeedPost>> watchPost(const QString &postId) const;
};
