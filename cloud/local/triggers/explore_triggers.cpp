// A Flow video's counters, counted from what is stored after every view, reaction, comment and repost:
// clients write only those records, so no client can set a count, and concurrent writers never leave
// one off (each count is written in a transaction over the video, counted again when it changed).

#include "cloud/local/store/query.h"
#include "cloud/local/triggers/record_counts.h"
#include "cloud/local/triggers/triggers.h"

using namespace Qt::StringLiterals;

namespace cloud::local::triggers {

namespace {

// The time of the newest view, as its viewer wrote it.
kit::Value exploreLastViewedAt(Store &store, const QString &videoPath) {
  QuerySpec spec;
  spec.collectionPath = videoPath + u"/views"_s;
  spec.orderBy.push_back({u"viewedAt"_s, true});
  spec.limit = 1;
  const std::vector<Document> newest = store.query(spec, Caller::serverRights());
  return newest.empty() ? kit::Value() : newest.front().data.value(u"viewedAt"_s);
}

void recountExploreVideo(Store &store, const QString &videoId) {
  if (videoId.isEmpty() || videoId.contains(u'/')) return;
  const QString path = u"exploreVideos/"_s + videoId;
  writeCounts(store, path, [&](const kit::Map &video) {
    kit::Map wanted{
        {"viewCount", countRecords(store, path + u"/views"_s)},
        {"commentCount", countRecords(store, path + u"/comments"_s)},
        {"repostCount", countRecords(store, u"exploreVideos"_s,
                                     {Filter::where(u"repostOfVideoId"_s, FilterOp::Equal, videoId)})}};
    const kit::Value &reactions = video.value(u"reactionCounts"_s);
    const kit::Map totals = reactionTotals(store, path, reactions.asMap());
    if (!totals.isEmpty() || !reactions.isNull()) wanted.insert(u"reactionCounts"_s, totals);
    const kit::Value viewed = exploreLastViewedAt(store, path);
    if (!viewed.isNull()) wanted.insert(u"lastViewedAt"_s, viewed);
    return wanted;
  });
}

}  // namespace

void registerExploreCounters(Store &store) {
  const auto recountParent = [](const TriggerEvent &e) { recountExploreVideo(*e.store, e.params.value(u"videoId"_s)); };
  react(store, On::Create, u"exploreVideos/{videoId}/views/{viewerUid}"_s, u"flow views"_s, recountParent);
  react(store, On::Write, u"exploreVideos/{videoId}/reactions/{reactorUid}"_s, u"flow reactions"_s, recountParent);
  react(store, On::Write, u"exploreVideos/{videoId}/comments/{commentId}"_s, u"flow comments"_s, recountParent);
  react(store, On::Write, u"exploreVideos/{videoId}"_s, u"flow counters"_s, [](const TriggerEvent &e) {
    // A new repost counts on its source; a write that moved a video's own counters is checked.
    const QString source = e.after ? e.after->value(u"repostOfVideoId"_s).asString() : QString();
    if (!e.before && !source.isEmpty()) recountExploreVideo(*e.store, source);
    if (countsMoved(e, {"viewCount", "commentCount", "repostCount", "reactionCounts", "lastViewedAt"}))
      recountExploreVideo(*e.store, e.params.value(u"videoId"_s));
  });
}

}  // namespace cloud::local::triggers
