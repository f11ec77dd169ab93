#include <QSet>

#include "cloud/local/api/common/business_roster.h"
#include "cloud/local/rules/all_rules.h"
#include "cloud/local/rules/chat_access.h"
#include "cloud/local/store/store.h"

namespace cloud::local {

namespace {

// One follow edge as its follower writes it: both ends named as the path names them, nothing else.
bool followEdgeOf(const AccessRequest &r, const QString &follower, const QString &followed) {
  if (r.uid.isEmpty() || r.uid != follower || follower == followed) return false;
  if (r.operation == Operation::Delete) return true;
  if (!r.after) return false;
  const kit::Map &e = *r.after;
  static const QSet<QString> fields{"followerId", "followedId", "notify", "createdAt"};
  for (const auto &entry : e)
    if (!fields.contains(entry.key)) return false;
  if (e["followerId"].optString() != follower || e["followedId"].optString() != followed) return false;
  const kit::Value &notify = e["notify"];
  if (!notify.isNull() && !notify.isBool()) return false;
  // Lists run newest first by the follow's time: it is the time of the follow, and stays so.
  if (r.operation == Operation::Update) return changesOnly(r, {QStringLiteral("notify")});
  return writtenAsNow(e["createdAt"]);
}

// One business follow as its follower writes it: the path's ids, the time of the follow, nothing else,
// of a business that exists (counts and notices are made from these edges).
bool businessFollowEdgeOf(Store &store, const AccessRequest &r, const QString &follower, const char *idKey,
                          const QString &id, const QString &businessId) {
  if (r.uid.isEmpty() || r.uid != follower || id.isEmpty()) return false;
  if (r.operation == Operation::Delete) return true;
  if (r.operation != Operation::Create || !r.after) return false;
  const kit::Map &e = *r.after;
  for (const auto &entry : e)
    if (entry.key != QLatin1String(idKey) && entry.key != QLatin1String("createdAt")) return false;
  if (e[QString::fromLatin1(idKey)].optString() != id || !writtenAsNow(e["createdAt"])) return false;
  return business::isWellFormedId(businessId) &&
         chat_access::serverRead(store, QStringLiteral("businessProfiles/") + businessId).has_value();
}

}  // namespace

void registerFollowRules(AccessRules &rules, Store &store) {
  // Both halves of a follow are the follower's to write and remove; anyone signed in reads and counts them.
  rules.allow(QStringLiteral("users/{uid}/following/{followedId}"), [](const AccessRequest &r) {
    if (r.uid.isEmpty()) return false;
    if (isRead(r.operation)) return true;
    return followEdgeOf(r, r.params.value(QStringLiteral("uid")), r.params.value(QStringLiteral("followedId")));
  });
  rules.allow(QStringLiteral("users/{uid}/followers/{followerId}"), [](const AccessRequest &r) {
    if (r.uid.isEmpty()) return false;
    if (isRead(r.operation)) return true;
    return followEdgeOf(r, r.params.value(QStringLiteral("followerId")), r.params.value(QStringLiteral("uid")));
  });

  // Following a business: both halves are the follower's to write and remove; anyone signed in reads them.
  rules.allow(QStringLiteral("businessProfiles/{businessId}/followers/{uid}"), [&store](const AccessRequest &r) {
    if (r.uid.isEmpty()) return false;
    if (isRead(r.operation)) return true;
    return businessFollowEdgeOf(store, r, r.params.value(QStringLiteral("uid")), "followerId", r.params.value(QStringLiteral("uid")),
                                r.params.value(QStringLiteral("businessId")));
  });
  rules.allow(QStringLiteral("users/{uid}/followingBusinesses/{businessId}"), [&store](const AccessRequest &r) {
    if (r.uid.isEmpty()) return false;
    if (isRead(r.operation)) return true;
    const QString businessId = r.params.value(QStringLiteral("businessId"));
    return businessFollowEdgeOf(store, r, r.params.value(QStringLiteral("uid")), "businessId", businessId, businessId);
  });

  // The suggestions are the backend's; the activity they are counted from is not shown to anyone.
  rules.allow(QStringLiteral("discover/{doc}"), [](const AccessRequest &r) { return !r.uid.isEmpty() && r.operation == Operation::Get; });
  rules.serverOnly(QStringLiteral("discoverActivity/{uid}"));
}

}  // namespace cloud::local
