#pragma once
// What the screens that show post cards open through other parts of the feed and of Flow: the share
// and report sheets, the buy flow, the composer and a Flow video's comments. Those parts set the hooks
// when they load; an unset hook does nothing.

#include <QString>
#include <QWidget>

#include <functional>

#include "app/feed/feed_post.h"
#include "app/flows/explore_video_record.h"
#include "kit/task.h"

// Nothing set: a new post. `editing` wins over `quoting`.
struct FeedComposeRequest {
  std::optional<FeedPost> quoting;
  QString quotingAuthorName;
  bool quotingVerified = false;
  std::optional<FeedPost> editing;
};

class FeedCardHooks {
 public:
  FeedCardHooks() = delete;
  using Share = std::function<void(QWidget *context, const QString &shownName, const FeedPost &post)>;
  using Report = std::function<void(QWidget *context, const FeedPost &post)>;
  using Buy = std::function<void(QWidget *context, const QString &businessName, const FeedPost &post)>;
  // Answers true when something was posted.
  using Compose = std::function<kit::Task<bool>(QWidget *context, FeedComposeRequest request)>;
  // The comments of a post's Flow video; completes when they close.
  using VideoComments = std::function<kit::Task<void>(QWidget *context, const ExploreVideoRecord &video)>;

  static Share &share() {
    static Share hook;
    return hook;
  }
  static Report &report() {
    static Report hook;
    return hook;
  }
  static Buy &buy() {
    static Buy hook;
    return hook;
  }
  static Compose &compose() {
    static Compose hook;
    return hook;
  }
  static VideoComments &videoComments() {
    static VideoComments hook;
    return hook;
  }
};
