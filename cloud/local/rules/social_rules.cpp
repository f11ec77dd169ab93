#include <QSet>

#include "cloud/local/rules/all_rules.h"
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

}  // namespace

void registerSocialRules(AccessRules &rules, Store &store) {
  // Status updates: the owner posts, edits and withdraws them; viewers only move the shared counters.
  rules.allow(QStringLiteral("userStories/{storyId}"), [](const AccessRequest &r) {
    if (r.uid.isEmpty()) return false;
    if (isRead(r.operation)) return true;
    if (authoredWrite(r, "ownerId")) return true;
    static const QSet<QString> counters{"viewCount", "lastViewedAt", "repostCount", "reactionCounts"};
    return r.operation == Operation::Update && changesOnly(r, counters);
  });
  // The store owns the rules, so it outlives them.
  rules.allow(QStringLiteral("userStories/{storyId}/views/{viewerUid}"), [&store](const AccessRequest &r) {
    if (r.uid.isEmpty()) return false;
    const bool viewer = r.uid == r.params.value(QStringLiteral("viewerUid"));
    if (isRead(r.operation))
      return viewer || storyOwnedBy(store, r.params.value(QStringLiteral("storyId")), r.uid);
    return viewer && r.operation == Operation::Create && textOf(r.after, "viewerId") == r.uid;
  });
  rules.allow(QStringLiteral("userStories/{storyId}/reactions/{reactorUid}"), [](const AccessRequest &r) {
    if (r.uid.isEmpty()) return false;
    return isRead(r.operation) || r.uid == r.params.value(QStringLiteral("reactorUid"));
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
