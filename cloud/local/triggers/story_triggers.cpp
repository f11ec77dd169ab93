// A status's counters, counted again from what is stored after every view, reaction and repost, and
// after any write that moved them: clients move them by their own step, and whatever drifts (a step
// whose record never followed) is put back to the count.

#include "cloud/firestore/field_value.h"
#include "cloud/local/store/query.h"
#include "cloud/local/store/server_transaction.h"
#include "cloud/local/triggers/triggers.h"

using namespace Qt::StringLiterals;

namespace cloud::local::triggers {

namespace {

qint64 storyRecordCount(Store &store, const QString &collectionPath, std::vector<Filter> filters = {}) {
  QuerySpec spec;
  spec.collectionPath = collectionPath;
  spec.filters = std::move(filters);
  return store.count(spec, Caller::serverRights());
}

// The reactions of each type: every type that has a total keeps one, at zero when nobody is left.
kit::Map storyReactionTotals(Store &store, const QString &storyPath, const kit::Map &stored) {
  kit::Map totals;
  for (const auto &e : stored) totals.insert(e.key, qint64(0));
  QuerySpec spec;
  spec.collectionPath = storyPath + u"/reactions"_s;
  for (const Document &d : store.query(spec, Caller::serverRights())) {
    const kit::Value &type = d.data.value(u"type"_s);
    if (!type.isString() || type.asString().isEmpty()) continue;
    totals.insert(type.asString(), totals.value(type.asString()).asInt() + 1);
  }
  return totals;
}

void recountStory(Store &store, const QString &storyId) {
  if (storyId.isEmpty() || storyId.contains(u'/')) return;
  const QString path = u"userStories/"_s + storyId;
  runServerTransaction(store, [&](ServerTransaction &tx) {
    const auto story = tx.get(path);
    if (!story) return;
    kit::Map wanted{
        {"viewCount", storyRecordCount(store, path + u"/views"_s)},
        {"repostCount", storyRecordCount(store, u"userStories"_s,
                                         {Filter::where(u"repostOfStoryId"_s, FilterOp::Equal, storyId)})}};
    const kit::Value &reactions = story->value(u"reactionCounts"_s);
    const kit::Map totals = storyReactionTotals(store, path, reactions.asMap());
    if (!totals.isEmpty() || !reactions.isNull()) wanted.insert(u"reactionCounts"_s, totals);
    kit::Map fields;
    for (const auto &e : wanted)
      if (!(story->value(e.key) == e.value)) fields.insert(e.key, e.value);
    if (!fields.isEmpty()) tx.update(path, fields);
  });
}

bool storyCountersMoved(const TriggerEvent &e) {
  if (!e.before || !e.after) return false;
  for (const char *key : {"viewCount", "repostCount", "reactionCounts"})
    if (!(e.before->value(QString::fromLatin1(key)) == e.after->value(QString::fromLatin1(key)))) return true;
  return false;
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
    if (storyCountersMoved(e)) recountStory(*e.store, e.params.value(u"storyId"_s));
  });
}

}  // namespace cloud::local::triggers
