#include <QSet>

#include "cloud/local/rules/all_rules.h"
#include "cloud/local/rules/chat_access.h"
#include "cloud/local/store/query.h"
#include "cloud/local/store/store.h"

namespace cloud::local {

namespace {


QString textOf(const std::optional<kit::Map> &data, const char *field) {
  return data ? (*data)[QString::fromLatin1(field)].asString() : QString();
}

// Something the caller writes as its author: created with `field` = the caller, never handed to another.
bool authoredWrite(const AccessRequest &r, const char *field) {
  switch (r.operation) {
    case Operation::Create: return textOf(r.after, field) == r.uid;
    case Operation::Update: return textOf(r.before, field) == r.uid && textOf(r.after, field) == r.uid;
    default: return false;
  }
}

bool storyOwnedBy(Store &store, const QString &storyId, const QString &uid) {
  const auto story = store.get(QStringLiteral("userStories/") + storyId, Caller::serverRights());
  return story && story->data["ownerId"].asString() == uid;
}

// ---- status counters ----
// The backend counts views, reactions and reposts again after each one (story_triggers.cpp). A client
// moves a counter only by its own step, in the commit that records that step (a view, a reaction) or
// after it (a repost), and never past what the stored records bear out with that step added.

const QSet<QString> &storyCounterKeys() {
  static const QSet<QString> keys{"viewCount", "lastViewedAt", "repostCount", "reactionCounts"};
  return keys;
}

qint64 storyCount(Store &store, const QString &collectionPath, std::vector<Filter> filters = {}) {
  QuerySpec spec;
  spec.collectionPath = collectionPath;
  spec.filters = std::move(filters);
  return store.count(spec, Caller::serverRights());
}

// A counter's value: an integer, 0 when absent; none for anything else.
std::optional<qint64> storyCounter(const kit::Value &v) {
  if (v.isNull()) return 0;
  if (!v.isInt()) return std::nullopt;
  return v.asInt();
}

bool storyCounterMovedBy(const kit::Value &before, const kit::Value &after, qint64 step) {
  const auto was = storyCounter(before), now = storyCounter(after);
  return was && now && *now == *was + step;
}

// A new viewer counts themselves once: with their view record not yet stored, as one more than those
// stored.
bool storyViewStepHolds(Store &store, const AccessRequest &r, const QString &storyPath, const QString &owner) {
  const kit::Map &b = *r.before, &a = *r.after;
  if (r.uid == owner || !storyCounterMovedBy(b.value(QStringLiteral("viewCount")), a.value(QStringLiteral("viewCount")), 1))
    return false;
  const kit::Value &at = a.value(QStringLiteral("lastViewedAt"));
  if (!at.isNull() && !at.isString()) return false;
  if (store.get(storyPath + QStringLiteral("/views/") + r.uid, Caller::serverRights())) return false;
  const qint64 stored = storyCount(store, storyPath + QStringLiteral("/views"));
  return *storyCounter(a.value(QStringLiteral("viewCount"))) <= stored + 1;
}

// A repost counts once its reposter's status stands, up to the reposts stored.
bool storyRepostStepHolds(Store &store, const AccessRequest &r, const QString &storyId, const QString &owner) {
  const kit::Map &b = *r.before, &a = *r.after;
  if (r.uid == owner || !storyCounterMovedBy(b.value(QStringLiteral("repostCount")), a.value(QStringLiteral("repostCount")), 1))
    return false;
  const Filter ofThis = Filter::where(QStringLiteral("repostOfStoryId"), FilterOp::Equal, storyId);
  if (storyCount(store, QStringLiteral("userStories"), {ofThis, Filter::where(QStringLiteral("ownerId"), FilterOp::Equal, r.uid)}) == 0)
    return false;
  return *storyCounter(a.value(QStringLiteral("repostCount"))) <= storyCount(store, QStringLiteral("userStories"), {ofThis});
}

// A reaction moves its type's total by one, and a change of reaction takes one from the type before:
// the reactor's stored reaction.
bool storyReactionStepHolds(Store &store, const AccessRequest &r, const QString &storyPath) {
  const kit::Value &was = r.before->value(QStringLiteral("reactionCounts"));
  const kit::Value &now = r.after->value(QStringLiteral("reactionCounts"));
  if (!now.isMap() || !(was.isNull() || was.isMap())) return false;
  const kit::Map before = was.asMap(), after = now.asMap();
  const auto mine = store.get(storyPath + QStringLiteral("/reactions/") + r.uid, Caller::serverRights());
  const QString previous = mine ? mine->data.value(QStringLiteral("type")).asString() : QString();
  int added = 0;
  for (const QString &type : chat_access::changedKeys(before, after)) {
    const auto total = storyCounter(after.value(type));
    if (!total || *total < 0) return false;
    if (!previous.isEmpty() && type == previous) {
      if (!storyCounterMovedBy(before.value(type), after.value(type), -1)) return false;
      continue;
    }
    if (++added > 1 || !storyCounterMovedBy(before.value(type), after.value(type), 1)) return false;
    const qint64 stored = storyCount(store, storyPath + QStringLiteral("/reactions"),
                                     {Filter::where(QStringLiteral("type"), FilterOp::Equal, type)});
    if (*total > stored + 1) return false;
  }
  return true;
}

// Only the owner edits a status; counters move only as above, whoever writes.
bool storyUpdateAllowed(Store &store, const AccessRequest &r) {
  const QString storyId = r.params.value(QStringLiteral("storyId"));
  const QString storyPath = QStringLiteral("userStories/") + storyId;
  const QString owner = textOf(r.before, "ownerId");
  const QSet<QString> changed = chat_access::changedKeys(*r.before, *r.after);
  if (!(changed - storyCounterKeys()).isEmpty() && !authoredWrite(r, "ownerId")) return false;
  if (changed.contains(QStringLiteral("lastViewedAt")) && !changed.contains(QStringLiteral("viewCount"))) return false;
  if (changed.contains(QStringLiteral("viewCount")) && !storyViewStepHolds(store, r, storyPath, owner)) return false;
  if (changed.contains(QStringLiteral("repostCount")) && !storyRepostStepHolds(store, r, storyId, owner)) return false;
  if (changed.contains(QStringLiteral("reactionCounts")) && !storyReactionStepHolds(store, r, storyPath)) return false;
  return true;
}

// A repost is of someone else's status that allows it (never of a repost, which does not), and allows
// none itself: what its source counts are reposts that could be made.
bool storyRepostHolds(Store &store, const kit::Map &a, const QString &uid) {
  const QString sourceId = a.value(QStringLiteral("repostOfStoryId")).asString();
  if (sourceId.isEmpty()) return !a.contains(QStringLiteral("repostOfStoryId"));
  if (sourceId.contains(u'/') || a.value(QStringLiteral("allowRepost")).optBool() == std::optional<bool>(true)) return false;
  const auto source = store.get(QStringLiteral("userStories/") + sourceId, Caller::serverRights());
  if (!source) return false;
  const kit::Map &s = source->data;
  return s.value(QStringLiteral("active")).optBool() == std::optional<bool>(true) &&
         s.value(QStringLiteral("allowRepost")).optBool() == std::optional<bool>(true) &&
         s.value(QStringLiteral("ownerId")).asString() != uid &&
         a.value(QStringLiteral("repostOfOwnerId")).asString() == s.value(QStringLiteral("ownerId")).asString();
}

// A new status starts with nothing counted.
bool storyCreateAllowed(Store &store, const AccessRequest &r) {
  if (!authoredWrite(r, "ownerId")) return false;
  const kit::Map &a = *r.after;
  if (!storyRepostHolds(store, a, r.uid)) return false;
  for (const char *key : {"viewCount", "repostCount"})
    if (storyCounter(a.value(QString::fromLatin1(key))) != std::optional<qint64>(0)) return false;
  const kit::Value &reactions = a.value(QStringLiteral("reactionCounts"));
  return a.value(QStringLiteral("lastViewedAt")).isNull() && (reactions.isNull() || (reactions.isMap() && reactions.asMap().isEmpty()));
}

}  // namespace

void registerSocialRules(AccessRules &rules, Store &store) {
  // Status updates: the owner posts, edits and withdraws them; the counters move by what their viewers,
  // reactors and reposters did.
  rules.allow(QStringLiteral("userStories/{storyId}"), [&store](const AccessRequest &r) {
    if (r.uid.isEmpty()) return false;
    if (isRead(r.operation)) return true;
    if (r.operation == Operation::Create) return r.after && storyCreateAllowed(store, r);
    if (r.operation == Operation::Update) return r.before && r.after && storyUpdateAllowed(store, r);
    return false;
  });
  // The store owns the rules, so it outlives them.
  // A view is recorded once, by a viewer other than the owner.
  rules.allow(QStringLiteral("userStories/{storyId}/views/{viewerUid}"), [&store](const AccessRequest &r) {
    if (r.uid.isEmpty()) return false;
    const bool viewer = r.uid == r.params.value(QStringLiteral("viewerUid"));
    const bool owner = storyOwnedBy(store, r.params.value(QStringLiteral("storyId")), r.uid);
    if (isRead(r.operation)) return viewer || owner;
    return viewer && !owner && r.operation == Operation::Create && textOf(r.after, "viewerId") == r.uid;
  });
  // Each person's one reaction, of one type, counted by type.
  rules.allow(QStringLiteral("userStories/{storyId}/reactions/{reactorUid}"), [](const AccessRequest &r) {
    if (r.uid.isEmpty()) return false;
    if (isRead(r.operation)) return true;
    if (r.uid != r.params.value(QStringLiteral("reactorUid"))) return false;
    if (r.operation == Operation::Delete) return true;
    for (const auto &e : *r.after)
      if (e.key != QLatin1String("type") && e.key != QLatin1String("updatedAt")) return false;
    return r.after->value(QStringLiteral("type")).isString();
  });

  // A business team's roster entry: read by the member it names (the composers ask which businesses
  // the person may post for); the team's own screens write it with server rights for now.
  rules.allow(QStringLiteral("businessMembers/{businessId}/roster/{memberUid}"), [](const AccessRequest &r) {
    return !r.uid.isEmpty() && isRead(r.operation) && r.uid == r.params.value(QStringLiteral("memberUid"));
  });

  // Business profiles are public pages; the owner (whose id the document carries) keeps theirs, and
  // the verification outcome is the reviewers'.
  rules.allow(QStringLiteral("businessProfiles/{businessId}"), [](const AccessRequest &r) {
    if (r.uid.isEmpty()) return false;
    if (isRead(r.operation)) return true;
    if (r.uid != r.params.value(QStringLiteral("businessId")) || r.operation == Operation::Delete) return false;
    static const QSet<QString> reviewed{"status", "kycStatus", "verificationLevel", "verifiedAt", "verifiedBy"};
    for (const QString &f : reviewed) {
      const QString before = r.before ? (*r.before)[f].asString() : QString();
      const QString after = r.after ? (*r.after)[f].asString() : QString();
      // A submission may only ask for review.
      if (before != after && !(f == QLatin1String("kycStatus") && after == QLatin1String("pending"))) return false;
    }
    return true;
  });
  // Who the public page lists as behind a business is the backend's to write; anyone signed in reads it.
  rules.allow(QStringLiteral("businessProfiles/{businessId}/public/team"),
              [](const AccessRequest &r) { return !r.uid.isEmpty() && isRead(r.operation); });
}

void registerShellRules(AccessRules &rules) {
  // Error and analytics records: signed-in people add their own, nobody reads them back.
  for (const char *pattern : {"clientErrors/{id}", "analyticsEvents/{id}"})
    rules.allow(QString::fromLatin1(pattern), [](const AccessRequest &r) {
      return r.operation == Operation::Create && !r.uid.isEmpty() && textOf(r.after, "uid") == r.uid;
    });
  // Release notes and settings of the platform: read by every installation, even before sign-in.
  // Notices the backend shows on money screens (delayed payouts): read by everyone signed in.
  rules.allow(QStringLiteral("serviceNotices/{id}"), [](const AccessRequest &r) { return !r.uid.isEmpty() && isRead(r.operation); });
  rules.allow(QStringLiteral("platformConfig/appRelease"), [](const AccessRequest &r) { return r.operation == Operation::Get; });
}

}  // namespace cloud::local
