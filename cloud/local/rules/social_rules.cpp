#include <QSet>

#include "cloud/local/api/business_roster.h"
#include "cloud/local/rules/all_rules.h"
#include "cloud/local/rules/chat_access.h"
#include "cloud/local/store/query.h"
#include "cloud/local/store/store.h"
#include "kit/clock.h"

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

// ---- statuses ----
// The backend counts views, reactions and reposts from their records (story_triggers.cpp) and sets
// each status's end; clients write the records and their own statuses' content only.

const QSet<QString> &storyServerKeys() {
  static const QSet<QString> keys{"viewCount", "lastViewedAt", "repostCount", "reactionCounts", "expiresAt"};
  return keys;
}

// What a status is from its creation on: whose, when, and what it reposts.
const QSet<QString> &storyFixedKeys() {
  static const QSet<QString> keys{"ownerId", "createdAt", "repostOfStoryId", "repostOfOwnerId", "repostOfOwnerName"};
  return keys;
}

// A status whose end the backend set has passed it, on the backend's clock.
bool storyExpired(const kit::Map &story) {
  const kit::Value &end = story.value(QStringLiteral("expiresAt"));
  if (!end.isString()) return false;
  const std::optional<QDateTime> at = kit::parseIso(end.asString());
  return at && *at <= kit::Clock::now();
}

// The status a view or reaction is of, while its audience may still see it.
bool storyShownTo(Store &store, const QString &storyId, const QString &uid) {
  if (storyId.isEmpty() || storyId.contains(u'/')) return false;
  const auto story = chat_access::serverRead(store, QStringLiteral("userStories/") + storyId);
  return story && story->value(QStringLiteral("active")).optBool() == std::optional<bool>(true) && !storyExpired(*story) &&
         seesStatusesOf(store, uid, story->value(QStringLiteral("ownerId")).asString());
}

// Only the owner edits a status, and never what it is, when it ends or what it counts.
bool storyUpdateAllowed(const AccessRequest &r) {
  const QSet<QString> changed = chat_access::changedKeys(*r.before, *r.after) + chat_access::changedKeys(*r.after, *r.before);
  return authoredWrite(r, "ownerId") && !changed.intersects(storyServerKeys()) && !changed.intersects(storyFixedKeys());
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
  return s.value(QStringLiteral("allowRepost")).optBool() == std::optional<bool>(true) &&
         s.value(QStringLiteral("ownerId")).asString() != uid &&
         a.value(QStringLiteral("repostOfOwnerId")).asString() == s.value(QStringLiteral("ownerId")).asString() &&
         storyShownTo(store, sourceId, uid);
}

// A new status starts now, with nothing counted; its end is the backend's.
bool storyCreateAllowed(Store &store, const AccessRequest &r) {
  if (!authoredWrite(r, "ownerId")) return false;
  const kit::Map &a = *r.after;
  if (!writtenAsNow(a.value(QStringLiteral("createdAt"))) || !storyRepostHolds(store, a, r.uid)) return false;
  for (const char *key : {"viewCount", "repostCount"}) {
    const kit::Value &count = a.value(QString::fromLatin1(key));
    if (!count.isNull() && !(count.isInt() && count.asInt() == 0)) return false;
  }
  const kit::Value &reactions = a.value(QStringLiteral("reactionCounts"));
  return a.value(QStringLiteral("lastViewedAt")).isNull() && a.value(QStringLiteral("expiresAt")).isNull() &&
         (reactions.isNull() || (reactions.isMap() && reactions.asMap().isEmpty()));
}

}  // namespace

bool seesStatusesOf(Store &store, const QString &reader, const QString &owner) {
  if (reader.isEmpty() || owner.isEmpty() || owner.contains(u'/')) return false;
  if (reader == owner) return true;
  if (chat_access::serverRead(store, QStringLiteral("users/%1/following/%2").arg(reader, owner))) return true;
  if (chat_access::serverRead(store, QStringLiteral("broadcastAccounts/") + owner)) return true;
  // A private chat is found by its id; groups by their members.
  if (chat_access::isMember(store, chat_access::privateChatIdOf({reader, owner}), reader)) return true;
  QuerySpec spec;
  spec.collectionPath = QStringLiteral("chats");
  spec.filters.push_back(Filter::where(QStringLiteral("participants"), FilterOp::ArrayContains, reader));
  for (const Document &chat : store.query(spec, Caller::serverRights()))
    if (chat_access::lists(chat.data, "participants", owner)) return true;
  return false;
}

void registerSocialRules(AccessRules &rules, Store &store) {
  // Status updates: the owner posts, edits and withdraws them, shown to their audience until they end.
  rules.allow(QStringLiteral("userStories/{storyId}"), [&store](const AccessRequest &r) {
    if (r.uid.isEmpty()) return false;
    if (isRead(r.operation)) {
      if (!r.before) return true;
      const QString owner = r.before->value(QStringLiteral("ownerId")).asString();
      // A query's shape names no owner: each status it finds is judged as it is read.
      if (owner.isEmpty()) return r.operation == Operation::List;
      return !storyExpired(*r.before) && seesStatusesOf(store, r.uid, owner);
    }
    if (r.operation == Operation::Create) return r.after && storyCreateAllowed(store, r);
    if (r.operation == Operation::Update) return r.before && r.after && storyUpdateAllowed(r);
    return false;
  });
  // The store owns the rules, so it outlives them.
  // A view is recorded once, by someone the status is shown to other than its owner; it and the
  // owner read it.
  rules.allow(QStringLiteral("userStories/{storyId}/views/{viewerUid}"), [&store](const AccessRequest &r) {
    if (r.uid.isEmpty()) return false;
    const QString storyId = r.params.value(QStringLiteral("storyId"));
    const bool viewer = r.uid == r.params.value(QStringLiteral("viewerUid"));
    const bool owner = storyOwnedBy(store, storyId, r.uid);
    if (isRead(r.operation)) return viewer || owner;
    return viewer && !owner && r.operation == Operation::Create && textOf(r.after, "viewerId") == r.uid &&
           storyShownTo(store, storyId, r.uid);
  });
  // Each person's one reaction, of one type, on a status shown to them; the owner reads them all.
  rules.allow(QStringLiteral("userStories/{storyId}/reactions/{reactorUid}"), [&store](const AccessRequest &r) {
    if (r.uid.isEmpty()) return false;
    const QString storyId = r.params.value(QStringLiteral("storyId"));
    const bool reactor = r.uid == r.params.value(QStringLiteral("reactorUid"));
    if (isRead(r.operation)) return reactor || storyOwnedBy(store, storyId, r.uid);
    if (!reactor) return false;
    if (r.operation == Operation::Delete) return true;
    for (const auto &e : *r.after)
      if (e.key != QLatin1String("type") && e.key != QLatin1String("updatedAt")) return false;
    return r.after->value(QStringLiteral("type")).isString() && storyShownTo(store, storyId, r.uid);
  });
  // The accounts whose statuses everyone is shown: the backend names them.
  rules.allow(QStringLiteral("broadcastAccounts/{uid}"), [](const AccessRequest &r) { return !r.uid.isEmpty() && isRead(r.operation); });

  // A business team's roster: read by the member an entry names (the composers ask which businesses the
  // person may post for, the bell which invitations wait), by the owner and by the team's active
  // members; written by the team routes only. The plan is read by the same team.
  rules.allow(QStringLiteral("businessMembers/{businessId}/roster/{memberUid}"), [&store](const AccessRequest &r) {
    if (r.uid.isEmpty() || !isRead(r.operation)) return false;
    return r.uid == r.params.value(QStringLiteral("memberUid")) ||
           business::roleOf(store, r.params.value(QStringLiteral("businessId")), r.uid).has_value();
  });
  rules.allow(QStringLiteral("businessPlans/{businessId}"), [&store](const AccessRequest &r) {
    return !r.uid.isEmpty() && r.operation == Operation::Get &&
           business::roleOf(store, r.params.value(QStringLiteral("businessId")), r.uid).has_value();
  });

  // Business profiles are public pages; the owner (whose id the document carries) keeps theirs. The
  // verification fields are the verification routes' alone: the submission (checked there), the
  // reviewers' outcome, and what only the team reads, which never sits in this public document. While a
  // business is in review or verified, what staff check stays as they checked it: a change goes through
  // the verification again.
  rules.allow(QStringLiteral("businessProfiles/{businessId}"), [](const AccessRequest &r) {
    if (r.uid.isEmpty()) return false;
    if (isRead(r.operation)) return true;
    const QString businessId = r.params.value(QStringLiteral("businessId"));
    if (r.uid != businessId || r.operation == Operation::Delete) return false;
    static const QSet<QString> serverOnly{"status",        "kycStatus",      "verificationLevel", "verifiedAt",
                                          "verifiedBy",    "kycSubmittedAt", "termsAcceptedAt",   "termsVersion",
                                          "kycReviewedBy", "kycReviewedAt",  "kycReviewNote",     "kycAuditId",
                                          "nin",           "taxId",          "rcNumber",          "documentPaths",
                                          "phoneNumber",   "contactEmail"};
    static const QSet<QString> checked{"businessName", "address", "category", "website", "email", "logoUrl", "logoURL"};
    const kit::Map before = r.before.value_or(kit::Map{});
    const kit::Map after = r.after.value_or(kit::Map{});
    const QSet<QString> changed = chat_access::changedKeys(before, after);
    if (changed.intersects(serverOnly)) return false;
    return !(business::underReview(before) && changed.intersects(checked));
  });
  // The private part of a profile: its team and the reviewing staff read it; the owner keeps the list of
  // their own uploaded documents there while the business is not under review.
  rules.allow(QStringLiteral("businessProfiles/{businessId}/private/verification"), [&store](const AccessRequest &r) {
    const QString businessId = r.params.value(QStringLiteral("businessId"));
    if (r.uid.isEmpty() || !business::isWellFormedId(businessId)) return false;
    if (r.operation == Operation::Get)
      return business::roleOf(store, businessId, r.uid).has_value() || chat_access::isStaff(store, r.uid);
    if (r.uid != businessId || !r.after || (r.operation != Operation::Create && r.operation != Operation::Update))
      return false;
    if (business::underReview(chat_access::serverRead(store, QStringLiteral("businessProfiles/") + businessId).value_or(kit::Map{})))
      return false;
    const kit::Map before = r.before.value_or(kit::Map{});
    const QSet<QString> changed = chat_access::changedKeys(before, *r.after);
    if (!(changed - QSet<QString>{QStringLiteral("documentPaths"), QStringLiteral("updatedAt")}).isEmpty()) return false;
    const kit::Value paths = r.after->value(QStringLiteral("documentPaths"));
    if (!paths.isNull() && !paths.isList()) return false;
    const QString folder = QStringLiteral("business_kyc/") + businessId + u'/';
    for (const kit::Value &p : paths.asList()) {
      const QString path = p.asString();
      if (!p.isString() || !path.startsWith(folder) || path.size() == folder.size() || path.indexOf(u'/', folder.size()) >= 0)
        return false;
    }
    return true;
  });
  // The identity numbers of a verification: the owner and the reviewing staff read them.
  rules.allow(QStringLiteral("businessKyc/{businessId}"), [&store](const AccessRequest &r) {
    return !r.uid.isEmpty() && r.operation == Operation::Get &&
           (r.uid == r.params.value(QStringLiteral("businessId")) || chat_access::isStaff(store, r.uid));
  });
  // The record of what staff did (grants, verification decisions): staff read it, the routes and the
  // grant program alone write it.
  rules.allow(QStringLiteral("adminAudit/{auditId}"), [&store](const AccessRequest &r) {
    return !r.uid.isEmpty() && isRead(r.operation) && chat_access::isStaff(store, r.uid);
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
