#pragma once
// The Flow pager's list: Flow videos and the feed's picture posts, each source read 8 at a time and
// merged newest first, started again from the newest once both sources run out (when at least 6 items
// are listed), so the pager never ends. No origin is listed twice within one pass.

#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <variant>

#include "app/feed/feed_service.h"
#include "app/flows/explore_service.h"
#include "kit/task.h"

// One page of the pager: a video or a picture post.
class FlowItem {
 public:
  explicit FlowItem(ExploreVideoRecord video) : content(std::move(video)) {}
  explicit FlowItem(FeedPost post) : content(std::move(post)) {}

  bool isVideo() const { return std::holds_alternative<ExploreVideoRecord>(content); }
  const ExploreVideoRecord *video() const { return std::get_if<ExploreVideoRecord>(&content); }
  const FeedPost *post() const { return std::get_if<FeedPost>(&content); }
  QString id() const;
  // The video a repost points at, else the item's own id.
  QString originId() const;
  QString createdAt() const;

 private:
  std::variant<ExploreVideoRecord, FeedPost> content;
};

class FlowTimeline : public std::enable_shared_from_this<FlowTimeline> {
 public:
  using VideoSource = std::function<kit::Task<ExploreFeedPage>(std::optional<cloud::DocumentSnapshot> after)>;
  using PostSource = std::function<kit::Task<FeedFlowPage>(std::optional<cloud::DocumentSnapshot> after)>;
  static constexpr int pageSize = 8;
  static constexpr int loopMinimum = 6;

  // Held by a shared pointer: a running fetch keeps the timeline alive.
  static std::shared_ptr<FlowTimeline> create(VideoSource videos, PostSource posts);

  // Whether the video goes before the post: their creation times compared as instants (both are UTC,
  // but older videos carry their writer's local time without a zone); a tie, or two unreadable times,
  // takes the video, and an unreadable time goes after a readable one.
  static bool videoFirst(const QString &videoCreatedAt, const QString &postCreatedAt);

  const QList<FlowItem> &items() const { return listed; }
  int size() const { return int(listed.size()); }
  int indexOf(const QString &id) const;
  int loopLength() const { return loop; }
  // Either source may still give items.
  bool hasMore() const;
  bool atStart() const;  // no cursor, no buffer, the loop never closed

  // The item's key for its page: its id, then "@" and the pass once the timeline has looped.
  QString pageKey(int index) const;

  // Lists `item` alone, before anything was loaded.
  void seed(FlowItem item);
  // Readies the timeline for a load: false when nothing more can come (both sources ran out with
  // fewer than 6 items listed); when they ran out with more, starts a new pass from the newest.
  bool beginLoad();
  // Up to 8 items, newest first, taken from the buffers and fetched as they run empty. A failing post
  // source is reported and left out until the next pass; a failing video source throws, and what the
  // load had taken out of the buffers is not listed in this pass.
  kit::Task<QList<FlowItem>> nextMergedPage();
  // Appends the items whose origin is not yet listed in this pass; how many were appended.
  int append(const QList<FlowItem> &page);
  // Lists `item` first, taking page 0's place.
  void insertFront(FlowItem item);
  // Replaces the first listed item of that video; its index, or -1 when it is not listed.
  int replaceVideo(const ExploreVideoRecord &record);
  // Takes every listed item of that id away (each pass's copy; reposts of it stay); how many went.
  int removeItems(const QString &id);

 private:
  FlowTimeline(VideoSource videos, PostSource posts) : fetchVideos(std::move(videos)), fetchPosts(std::move(posts)) {}
  void resetPass();

  VideoSource fetchVideos;
  PostSource fetchPosts;
  QList<FlowItem> listed;
  QList<ExploreVideoRecord> videoBuffer;
  QList<FeedPost> postBuffer;
  std::optional<cloud::DocumentSnapshot> videoCursor;
  std::optional<cloud::DocumentSnapshot> postCursor;
  bool videosHaveMore = true;
  bool postsHaveMore = true;
  QSet<QString> origins;
  int loop = 0;
};
