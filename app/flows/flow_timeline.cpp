/*
 * Merges two cursor-paged sources into one endless list, with a buffer and a cursor for each
 * source. A load goes through three steps: beginLoad, which may reset both sources for a new pass;
 * nextMergedPage, which takes the newer of the two buffer heads until the page is full; and
 * append, which lists what it returned. The origins set covers the current pass, while the list
 * keeps growing across passes. The loop length stays 0 until the first pass closes.
 */
#include "app/flows/flow_timeline.h"

#include <algorithm>

#include "app/common/errors/error_handler.h"
#include "kit/clock.h"

using namespace Qt::StringLiterals;

QString FlowItem::id() const {
  if (const auto *v = video()) return v->videoId;
  return post()->id;
}

// A repost and its source give the same origin, so append lists whichever of them comes first in a
// pass and skips the other.
QString FlowItem::originId() const {
  if (const auto *v = video(); v && v->isRepost()) return v->repostOfVideoId;
  return id();
}

QString FlowItem::createdAt() const {
  if (const auto *v = video()) return v->createdAt;
  return post()->createdAt;
}

// nextMergedPage calls shared_from_this, which needs a shared owner; the private constructor makes
// this the way to get one.
std::shared_ptr<FlowTimeline> FlowTimeline::create(VideoSource videos, PostSource posts) {
  return std::shared_ptr<FlowTimeline>(new FlowTimeline(std::move(videos), std::move(posts)));
}

bool FlowTimeline::videoFirst(const QString &videoCreatedAt, const QString &postCreatedAt) {
  // kit::parseIso reads a text without a zone as local time and one with "Z" or an offset as that
  // instant, so both sides become comparable instants.
  const std::optional<QDateTime> video = kit::parseIso(videoCreatedAt);
  const std::optional<QDateTime> post = kit::parseIso(postCreatedAt);
  // Tested before the video's time, so that two unreadable times also end here.
  if (!post) return true;
  if (!video) return false;
  return video->toMSecsSinceEpoch() >= post->toMSecsSinceEpoch();
}

int FlowTimeline::indexOf(const QString &id) const {
  for (int i = 0; i < listed.size(); ++i)
    if (listed[i].id() == id) return i;
  return -1;
}

bool FlowTimeline::hasMore() const {
  return videosHaveMore || postsHaveMore || !videoBuffer.isEmpty() || !postBuffer.isEmpty();
}

bool FlowTimeline::atStart() const {
  return !videoCursor && !postCursor && loop == 0 && videoBuffer.isEmpty() && postBuffer.isEmpty();
}

// With a loop of 10, the item at index 3 has the key "id@0" and its copy at index 13 has "id@1",
// so copies of one video stay distinct.
QString FlowTimeline::pageKey(int index) const {
  const QString id = index >= 0 && index < listed.size() ? listed[index].id() : QString();
  if (loop == 0) return id;
  return id + u'@' + QString::number(index / loop);
}

void FlowTimeline::seed(FlowItem item) {
  listed = {item};
  origins = {item.originId()};
}

bool FlowTimeline::beginLoad() {
  if (hasMore()) return true;
  if (listed.size() < loopMinimum) return false;
  // Set once, when the first pass closes; later passes keep it, because pageKey divides by it.
  if (loop == 0) loop = int(listed.size());
  resetPass();
  return true;
}

void FlowTimeline::resetPass() {
  videoCursor.reset();
  postCursor.reset();
  videosHaveMore = true;
  postsHaveMore = true;
  videoBuffer.clear();
  postBuffer.clear();
  // Without this, append would skip every item of the new pass as already listed.
  origins.clear();
}

kit::Task<QList<FlowItem>> FlowTimeline::nextMergedPage() {
  const std::shared_ptr<FlowTimeline> keep = shared_from_this();
  QList<FlowItem> page;
  while (page.size() < pageSize) {
    if (videoBuffer.isEmpty() && videosHaveMore) {
      const std::optional<cloud::DocumentSnapshot> after = videoCursor;
      auto fetching = fetchVideos(after);
      const ExploreFeedPage got = co_await fetching;
      videoBuffer << got.videos;
      videoCursor = got.lastDoc;
      videosHaveMore = got.hasMore;
    }
    if (postBuffer.isEmpty() && postsHaveMore) {
      try {
        const std::optional<cloud::DocumentSnapshot> after = postCursor;
        auto fetching = fetchPosts(after);
        const FeedFlowPage got = co_await fetching;
        for (const FeedPost &p : got.posts)
          if (p.hasImages()) postBuffer << p;
        postCursor = got.last;
        postsHaveMore = got.hasMore;
      } catch (...) {
        // Videos keep coming without the pictures; the user is not told.
        FrameworkErrorDetails details;
        details.error = ErrorHandler::errorText(std::current_exception());
        details.library = u"talvik"_s;
        details.context = u"ExploreScreen.imagePosts"_s;
        ErrorHandler::reportFrameworkError(details);
        postsHaveMore = false;
      }
    }
    // A short page does not prove the end: fetched posts without images leave the buffer empty
    // while postsHaveMore is still true.
    if (videoBuffer.isEmpty() && postBuffer.isEmpty()) break;
    if (postBuffer.isEmpty() ||
        (!videoBuffer.isEmpty() && videoFirst(videoBuffer.first().createdAt, postBuffer.first().createdAt)))
      page << FlowItem(videoBuffer.takeFirst());
    else
      page << FlowItem(postBuffer.takeFirst());
  }
  co_return page;
}

int FlowTimeline::append(const QList<FlowItem> &page) {
  int added = 0;
  for (const FlowItem &item : page) {
    const QString origin = item.originId();
    if (origins.contains(origin)) continue;
    origins.insert(origin);
    listed << item;
    ++added;
  }
  return added;
}

void FlowTimeline::insertFront(FlowItem item) {
  origins.insert(item.originId());
  listed.prepend(std::move(item));
}

int FlowTimeline::removeItems(const QString &id) {
  int removed = 0;
  int removedInFirstPass = 0;
  // Going backwards keeps the positions still to be visited unchanged, so the test against the
  // loop length sees the original indexes. With a loop of 10 and copies at 3 and 13, only index 3
  // counts and the loop becomes 9.
  for (int i = int(listed.size()) - 1; i >= 0; --i) {
    if (listed[i].id() != id) continue;
    if (loop > 0 && i < loop) ++removedInFirstPass;
    // The origin stays in the set, so append does not list the item again in this pass.
    listed.removeAt(i);
    ++removed;
  }
  // A pass is one item shorter, so the page keys of later passes stay whole.
  if (loop > 0) loop = std::max(1, loop - removedInFirstPass);
  return removed;
}

int FlowTimeline::replaceVideo(const ExploreVideoRecord &record) {
  const int at = indexOf(record.videoId);
  if (at >= 0) listed[at] = FlowItem(record);
  return at;
}
