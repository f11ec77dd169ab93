// A status's counters, counted from what is stored after every view, reaction and repost: clients
// write only those records, and a count moved by any other write is put back. And its end.

#include <algorithm>

#include "cloud/local/media/flow_media.h"
#include "cloud/local/store/query.h"
#include "kit/clock.h"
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

// A status lasts a day from its posting, on the backend's clock: a time it gives that the backend
// cannot bear out (ahead of it, or older than a day) counts as now.
void setStoryEnd(Store &store, const QString &path) {
  writeCounts(store, path, [](const kit::Map &story) {
    if (story.contains(u"expiresAt"_s)) return kit::Map{};
    const QDateTime now = kit::Clock::nowUtc();
    std::optional<QDateTime> posted = kit::parseIsoInstant(story.value(u"createdAt"_s).asString());
    if (!posted || *posted > now || *posted < now.addDays(-1)) posted = now;
    return kit::Map{{"expiresAt", kit::isoUtc(posted->addSecs(statusLifetimeSeconds))}};
  });
}

}  // namespace

int sweepExpiredStatuses(Store &store, const std::function<void(const QString &mediaPath)> &removeMedia) {
  QuerySpec spec;
  spec.collectionPath = u"userStories"_s;
  // Ends written before they carried their zone are the backend's local time: the text bound takes in
  // both forms, and each end is then read as the instant it names.
  const QDateTime now = kit::Clock::nowUtc();
  spec.filters.push_back(Filter::where(u"expiresAt"_s, FilterOp::LessOrEqual, std::max(kit::isoLocal(now), kit::isoUtc(now))));
  int removed = 0;
  for (const Document &story : store.query(spec, Caller::serverRights())) {
    const std::optional<QDateTime> end = kit::parseIso(story.data.value(u"expiresAt"_s).asString());
    if (end && *end > now) continue;
    std::vector<Write> writes;
    for (const QString &below : store.pathsBelow(story.path)) writes.push_back(Write::remove(below));
    writes.push_back(Write::remove(story.path));
    store.commit(writes, Caller::serverRights());
    ++removed;
    // A repost shows its source's file: the file goes with the last status that shows it. Only a file of
    // the status's own folder (its source's, for a repost) goes: a status that named anyone else's file
    // takes nothing with it.
    if (!removeMedia) continue;
    const bool repost = !story.data.value(u"repostOfStoryId"_s).asString().isEmpty();
    const QString owner = story.data.value(repost ? u"repostOfOwnerId"_s : u"ownerId"_s).asString();
    const std::optional<QString> media =
        flow_media::plainId(owner)
            ? flow_media::pathInFolder(story.data.value(u"mediaPath"_s).asString(), u"story_media/"_s + owner + u'/')
            : std::nullopt;
    if (media && countRecords(store, u"userStories"_s, {Filter::where(u"mediaPath"_s, FilterOp::Equal, *media)}) == 0)
      removeMedia(*media);
  }
  return removed;
}

void registerStoryCounters(Store &store) {
  react(store, On::Create, u"userStories/{storyId}/views/{viewerUid}"_s, u"story views"_s,
        [](const TriggerEvent &e) { recountStory(*e.store, e.params.value(u"storyId"_s)); });
  react(store, On::Write, u"userStories/{storyId}/reactions/{reactorUid}"_s, u"story reactions"_s,
        [](const TriggerEvent &e) { recountStory(*e.store, e.params.value(u"storyId"_s)); });
  react(store, On::Create, u"userStories/{storyId}"_s, u"story end"_s, [](const TriggerEvent &e) { setStoryEnd(*e.store, e.path); });
  react(store, On::Write, u"userStories/{storyId}"_s, u"story counters"_s, [](const TriggerEvent &e) {
    // A new repost counts on its source; a write that moved a status's own counters is checked.
    const QString source = e.after ? e.after->value(u"repostOfStoryId"_s).asString() : QString();
    if (!e.before && !source.isEmpty()) recountStory(*e.store, source);
    if (countsMoved(e, {"viewCount", "repostCount", "reactionCounts"})) recountStory(*e.store, e.params.value(u"storyId"_s));
  });
}

}  // namespace cloud::local::triggers
