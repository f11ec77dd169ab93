#include <QHash>
#include <QSet>

#include "cloud/local/api/common/account_status.h"
#include "cloud/local/api/common/business_roster.h"
#include "cloud/local/files/files.h"
#include "cloud/local/media/flow_media.h"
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

// What a reader parses, by its type: a status a client writes holds only these, each of its type (or
// null, which reads as the default), so that no stored status can break the lists that read it.
enum class StoryType { Text, Integer, Flag, Counts };
bool storyFieldsTyped(const kit::Map &story) {
  static const QHash<QString, StoryType> types{
      {"ownerId", StoryType::Text},          {"ownerName", StoryType::Text},
      {"ownerPhotoUrl", StoryType::Text},    {"text", StoryType::Text},
      {"mediaUrl", StoryType::Text},         {"mediaPath", StoryType::Text},
      {"mediaContentType", StoryType::Text}, {"mediaSize", StoryType::Integer},
      {"mediaPreviewBase64", StoryType::Text}, {"backgroundColor", StoryType::Text},
      {"backgroundColor2", StoryType::Text}, {"textAlign", StoryType::Text},
      {"fontStyle", StoryType::Text},        {"createdAt", StoryType::Text},
      {"expiresAt", StoryType::Text},        {"viewCount", StoryType::Integer},
      {"lastViewedAt", StoryType::Text},     {"allowRepost", StoryType::Flag},
      {"repostCount", StoryType::Integer},   {"reactionCounts", StoryType::Counts},
      {"repostOfStoryId", StoryType::Text},  {"repostOfOwnerId", StoryType::Text},
      {"repostOfOwnerName", StoryType::Text}, {"active", StoryType::Flag},
      {"deletedAt", StoryType::Text},        {"deletedBy", StoryType::Text}};
  for (const auto &e : story) {
    const auto type = types.constFind(e.key);
    if (type == types.constEnd()) return false;
    const kit::Value &v = e.value;
    if (v.isNull()) continue;
    switch (*type) {
      case StoryType::Text: if (!v.isString()) return false; break;
      case StoryType::Integer: if (!v.isInt() || v.asInt() < 0) return false; break;
      case StoryType::Flag: if (!v.isBool()) return false; break;
      case StoryType::Counts:
        if (!v.isMap()) return false;
        for (const auto &count : v.asMap())
          if (!count.value.isInt()) return false;
        break;
    }
  }
  return true;
}

// A status's picture or video lies in the folder of the person who posted it (the source's poster for
// a repost), at the address the file store gave it; a text status names no file at all.
bool storyMediaOfOwner(const kit::Map &story) {
  const QString path = story.value(QStringLiteral("mediaPath")).asString();
  const QString url = story.value(QStringLiteral("mediaUrl")).asString();
  if (path.isEmpty()) return url.isEmpty();
  const bool repost = !story.value(QStringLiteral("repostOfStoryId")).asString().isEmpty();
  const QString owner = story.value(repost ? QStringLiteral("repostOfOwnerId") : QStringLiteral("ownerId")).asString();
  if (!flow_media::plainId(owner)) return false;
  const auto inFolder = flow_media::pathInFolder(path, QStringLiteral("story_media/") + owner + u'/');
  return inFolder && flow_media::storagePathOfUrl(url, Files::bucket) == inFolder;
}

// A repost shows its source's words and media as the source has them (absent ones as their readers'
// defaults), so that nobody's status carries words or files its source never did.
bool storyRepostCopiesSource(const kit::Map &repost, const kit::Map &source) {
  static const QList<std::pair<const char *, kit::Value>> copied{
      {"text", ""},         {"mediaUrl", ""},           {"mediaPath", ""},     {"mediaContentType", ""},
      {"mediaSize", 0},     {"mediaPreviewBase64", ""}, {"backgroundColor", "#075E54"},
      {"backgroundColor2", ""}, {"textAlign", "center"}, {"fontStyle", "classic"}};
  for (const auto &[key, fallback] : copied) {
    const kit::Value &copy = repost.value(QString::fromLatin1(key));
    const kit::Value &original = source.value(QString::fromLatin1(key));
    if (!((copy.isNull() ? fallback : copy) == (original.isNull() ? fallback : original))) return false;
  }
  return true;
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
  return story && statusShownTo(store, *story, uid);
}

// Only the owner edits a status, and never what it is, when it ends or what it counts. What it shows
// stays as posted (a repost's copy with it): its owner's name and photo follow the profile, and the
// owner withdraws it, once and for good.
bool storyUpdateAllowed(Store &store, bool withAccounts, const AccessRequest &r) {
  const QSet<QString> changed = chat_access::changedKeys(*r.before, *r.after) + chat_access::changedKeys(*r.after, *r.before);
  if (!authoredWrite(r, "ownerId") || changed.intersects(storyServerKeys()) || changed.intersects(storyFixedKeys()))
    return false;
  if (r.before->value(QStringLiteral("active")).optBool() == std::optional<bool>(false)) return false;
  static const QSet<QString> ownerKeys{"ownerName", "ownerPhotoUrl", "active", "deletedAt", "deletedBy"};
  if (!(changed - ownerKeys).isEmpty()) return false;
  if (changed.contains(QStringLiteral("ownerName")) &&
      !ownerNameShown(store, withAccounts, r.after->value(QStringLiteral("ownerName")), r.uid))
    return false;
  if (changed.contains(QStringLiteral("ownerPhotoUrl")) &&
      !ownerPhotoShown(store, withAccounts, r.after->value(QStringLiteral("ownerPhotoUrl")), r.uid))
    return false;
  const bool withdrawn = changed.contains(QStringLiteral("active"));
  if (withdrawn && (r.after->value(QStringLiteral("active")).optBool() != std::optional<bool>(false) ||
                    r.after->value(QStringLiteral("deletedBy")).asString() != r.uid ||
                    !r.after->value(QStringLiteral("deletedAt")).isString()))
    return false;
  return withdrawn || !(changed.contains(QStringLiteral("deletedAt")) || changed.contains(QStringLiteral("deletedBy")));
}

// A repost is of someone else's status that allows it (never of a repost, which does not), and allows
// none itself: what its source counts are reposts that could be made. Its credit names the source's
// owner as the source shows them, or as they are known now.
bool storyRepostHolds(Store &store, bool withAccounts, const kit::Map &a, const QString &uid) {
  const QString sourceId = a.value(QStringLiteral("repostOfStoryId")).asString();
  if (sourceId.isEmpty()) return !a.contains(QStringLiteral("repostOfStoryId"));
  if (sourceId.contains(u'/') || a.value(QStringLiteral("allowRepost")).optBool() == std::optional<bool>(true)) return false;
  const auto source = store.get(QStringLiteral("userStories/") + sourceId, Caller::serverRights());
  if (!source) return false;
  const kit::Map &s = source->data;
  const QString sourceOwner = s.value(QStringLiteral("ownerId")).asString();
  const kit::Value &credit = a.value(QStringLiteral("repostOfOwnerName"));
  return s.value(QStringLiteral("allowRepost")).optBool() == std::optional<bool>(true) && sourceOwner != uid &&
         a.value(QStringLiteral("repostOfOwnerId")).asString() == sourceOwner && storyShownTo(store, sourceId, uid) &&
         storyRepostCopiesSource(a, s) &&
         ((credit.isString() && credit == s.value(QStringLiteral("ownerName"))) ||
          ownerNameShown(store, withAccounts, credit, sourceOwner));
}

// A new status starts now, with nothing counted, under its owner's own name and photo, showing only
// its owner's files; its end is the backend's.
bool storyCreateAllowed(Store &store, bool withAccounts, const AccessRequest &r) {
  if (!authoredWrite(r, "ownerId")) return false;
  const kit::Map &a = *r.after;
  if (!storyFieldsTyped(a) || !storyMediaOfOwner(a)) return false;
  if (!ownerNameShown(store, withAccounts, a.value(QStringLiteral("ownerName")), r.uid) ||
      !ownerPhotoShown(store, withAccounts, a.value(QStringLiteral("ownerPhotoUrl")), r.uid))
    return false;
  for (const char *key : {"deletedAt", "deletedBy"})
    if (!a.value(QString::fromLatin1(key)).isNull()) return false;
  if (!writtenAsNow(a.value(QStringLiteral("createdAt"))) || !storyRepostHolds(store, withAccounts, a, r.uid)) return false;
  for (const char *key : {"viewCount", "repostCount"}) {
    const kit::Value &count = a.value(QString::fromLatin1(key));
    if (!count.isNull() && !(count.isInt() && count.asInt() == 0)) return false;
  }
  const kit::Value &reactions = a.value(QStringLiteral("reactionCounts"));
  return a.value(QStringLiteral("lastViewedAt")).isNull() && a.value(QStringLiteral("expiresAt")).isNull() &&
         (reactions.isNull() || (reactions.isMap() && reactions.asMap().isEmpty()));
}

}  // namespace

bool statusShownTo(Store &store, const kit::Map &story, const QString &reader) {
  return story.value(QStringLiteral("active")).optBool() == std::optional<bool>(true) && !storyExpired(story) &&
         seesStatusesOf(store, reader, story.value(QStringLiteral("ownerId")).asString());
}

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

void registerSocialRules(AccessRules &rules, Store &store, bool withAccounts) {
  // Status updates: the owner posts and withdraws them, shown to their audience until they end or are
  // withdrawn.
  rules.allow(QStringLiteral("userStories/{storyId}"), [&store, withAccounts](const AccessRequest &r) {
    if (r.uid.isEmpty()) return false;
    if (isRead(r.operation)) {
      if (!r.before) return true;
      const QString owner = r.before->value(QStringLiteral("ownerId")).asString();
      // A query's shape names no owner: each status it finds is judged as it is read.
      if (owner.isEmpty()) return r.operation == Operation::List;
      if (r.before->value(QStringLiteral("active")).optBool() == std::optional<bool>(false) && owner != r.uid)
        return false;
      return !storyExpired(*r.before) && seesStatusesOf(store, r.uid, owner);
    }
    if (r.operation == Operation::Create) {
      admin::denyIfRestricted(store, r.uid);
      return r.after && storyCreateAllowed(store, withAccounts, r);
    }
    if (r.operation == Operation::Update) return r.before && r.after && storyUpdateAllowed(store, withAccounts, r);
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
    if (!viewer || owner || r.operation != Operation::Create || !r.after) return false;
    for (const auto &e : *r.after)
      if (e.key != QLatin1String("viewerId") && e.key != QLatin1String("viewedAt")) return false;
    // The audience list orders viewers by this time: the time of viewing, never one ahead of it.
    return textOf(r.after, "viewerId") == r.uid && writtenAsNow(r.after->value(QStringLiteral("viewedAt"))) &&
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
    // One of the picker's types: the totals keep one count per type, never an endless list of them.
    return knownReactionType(r.after->value(QStringLiteral("type"))) && storyShownTo(store, storyId, r.uid);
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
                                          "phoneNumber",   "contactEmail",   "reviewedBy",        "reviewedAt",
                                          "reviewNote",    "auditId"};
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
