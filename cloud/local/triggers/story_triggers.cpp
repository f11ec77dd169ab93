// A status's counters, counted again from what is stored after every view, reaction and repost, and
// after any write that moved them: clients move them by their own step, and whatever drifts (a step
// whose record never followed) is put back to the count.

#include "cloud/local/store/query.h"
#include "cloud/local/triggers/record_counts.h"
#include "cloud/local/triggers/triggers.h"

using namespace Qt::StringLiterals;

namespace cloud::local::triggers {

namespace {

void recountStory(Store &store, const QString &storyId) {
  if (storyId.isEmpty() || storyId.contains(u'/')) return;
  const QString path = u"userStories/"_s + storyId;
  writeCounts(store, path, [&](const kit::Map &story) {
    kit::Map wanted{
        {"viewCount", countRecords(store, path + u"/views"_s)},
        {"repostCount", countRecords(store, u"userStories"_s,
                                         {Filter::where(u"repostOfStoryId"_s, FilterOp::Equal, storyId)})}};
    const kit::Value &reactions = story.value(u"reactionCounts"_s);
    const kit::Map totals = reactionTotals(store, path, reactions.asMap());
    if (!totals.isEmpty() || !reactions.isNull()) wanted.insert(u"reactionCounts"_s, totals);
    return wanted;
  });
}

}  // namespace

void registerStoryCounters(Store &store) {
  react(store, On::Create, u"userStories/{storyId}/views/{viewerUid}"_s, u"story views"_s,
        [](const TriggerEvent &e) { recountStory(*e.store, e.params.value(u"storyId"_s)); });
  react(store, On::Write, u"userStories/{storyId}/reactions/{reactorUid}"_s, u"story reactions"_s,
        [](const TriggerEvent &e) { recountStory(*e.store, e.params.value(u"storyId"_s)); });
  react(store, On::Write, u"userStories/{storyId}"_s, u"story counters"_s, [](const TriggerEvent &e) {
    // A new repost counts on its source; a write that moved a status's own counters is checked.
    const QString source = e.after ? e.after->value(u"repostOfStoryId"_s).asString() : QString();
    if (!e.before && !source.isEmpty()) recountStory(*e.store, source);
    if (countsMoved(e, {"viewCount", "repostCount", "reactionCounts"})) recountStory(*e.store, e.params.value(u"storyId"_s));
  });
}

}  // namespace cloud::local::triggers
