// A status's counters, counted again from what is stored after every view, reaction and repost, and
// after any write that moved them: clients move them by their own step, and whatever drifts (a step
// whose record never followed) is put back to the count.

#include "cloud/firestore/field_value.h"
#include "cloud/local/store/query.h"
#include "cloud/local/store/server_transaction.h"
#include "cloud/local/triggers/triggers.h"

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
  spec.collectionPath = storyPath + QStringLiteral("/reactions");
  for (const Document &d : store.query(spec, Caller::serverRights())) {
    const kit::Value &type = d.data.value(QStringLiteral("type"));
    if (!type.isString() || type.asString().isEmpty()) continue;
    totals.insert(type.asString(), totals.value(type.asString()).asInt() + 1);
  }
  return totals;
}

void recountStory(Store &store, const QString &storyId) {
  if (storyId.isEmpty() || storyId.contains(u'/')) return;
  const QString path = QStringLiteral("userStories/") + storyId;
  runServerTransaction(store, [&](ServerTransaction &tx) {
    const auto story = tx.get(path);
    if (!story) return;
    kit::Map wanted{
        {"viewCount", storyRecordCount(store, path + QStringLiteral("/views"))},
        {"repostCount", storyRecordCount(store, QStringLiteral("userStories"),
                                         {Filter::where(QStringLiteral("repostOfStoryId"), FilterOp::Equal, storyId)})}};
    const kit::Value &reactions = story->value(QStringLiteral("reactionCounts"));
    const kit::Map totals = storyReactionTotals(store, path, reactions.asMap());
    if (!totals.isEmpty() || !reactions.isNull()) wanted.insert(QStringLiteral("reactionCounts"), totals);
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
  react(store, On::Create, QStringLiteral("userStories/{storyId}/views/{viewerUid}"), QStringLiteral("story views"),
        [](const TriggerEvent &e) { recountStory(*e.store, e.params.value(QStringLiteral("storyId"))); });
  react(store, On::Write, QStringLiteral("userStories/{storyId}/reactions/{reactorUid}"), QStringLiteral("story reactions"),
        [](const TriggerEvent &e) { recountStory(*e.store, e.params.value(QStringLiteral("storyId"))); });
  react(store, On::Write, QStringLiteral("userStories/{storyId}"), QStringLiteral("story counters"), [](const TriggerEvent &e) {
    // A new repost counts on its source; a write that moved a status's own counters is checked.
    const QString source = e.after ? e.after->value(QStringLiteral("repostOfStoryId")).asString() : QString();
    if (!e.before && !source.isEmpty()) recountStory(*e.store, source);
    if (storyCountersMoved(e)) recountStory(*e.store, e.params.value(QStringLiteral("storyId")));
  });
}

}  // namespace cloud::local::triggers
