/*
 * Stores a follow as two documents, one under the business and one under the user, written or
 * removed in one batch. The watching calls read the user's side and followerCount() the
 * business's. The user id is read once per call, so a stream stays with the user it was opened
 * for.
 */
#include "app/business/business_follow_service.h"

#include "app/common/app_cloud.h"
#include "cloud/firestore/field_value.h"
#include "cloud/firestore/firestore.h"
#include "cloud/firestore/firestore_error.h"
#include "kit/clock.h"
#include "kit/errors.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

cloud::Firestore &businessFollowDb() {
  cloud::Firestore *db = AppCloud::firestore();
  if (!db) throw cloud::FirestoreError(u"unavailable"_s, u"The document database is not available."_s);
  return *db;
}

// The id becomes one path segment; "a/b" would add a segment and point to another place.
bool businessFollowIdOk(const QString &id) { return !id.isEmpty() && !id.contains(u'/'); }

}  // namespace

kit::Task<void> BusinessFollowService::setFollowing(QString businessId, bool follow) const {
  const QString me = AppCloud::currentUid();
  if (me.isEmpty()) throw kit::UserError(u"Sign in again to follow this business."_s);
  if (businessId.isEmpty()) co_return;
  if (!businessFollowIdOk(businessId)) throw kit::UserError(u"This business could not be found."_s);
  cloud::Firestore &db = businessFollowDb();
  // One arg() call fills both places in a single pass, so a "%2" inside an id is left alone.
  const cloud::DocumentReference follower = db.doc(u"businessProfiles/%1/followers/%2"_s.arg(businessId, me));
  const cloud::DocumentReference following = db.doc(u"users/%1/followingBusinesses/%2"_s.arg(me, businessId));
  cloud::WriteBatch batch = db.batch();
  if (follow) {
    auto checking = following.get();
    const cloud::DocumentSnapshot existing = co_await checking;
    // Following again writes nothing, which keeps the first createdAt. Removal needs no such read,
    // as Firestore accepts deleting a missing document.
    if (existing.exists()) co_return;
    const QString now = kit::isoUtc(kit::Clock::nowUtc());
    batch.set(follower, {{"followerId", me}, {"createdAt", now}});
    batch.set(following, {{"businessId", businessId}, {"createdAt", now}});
  } else {
    batch.remove(follower);
    batch.remove(following);
  }
  auto committing = batch.commit();
  co_await committing;
}

kit::Stream<bool> BusinessFollowService::watchFollowing(const QString &businessId) const {
  const QString me = AppCloud::currentUid();
  // Testing the database here keeps businessFollowDb() from throwing below.
  if (me.isEmpty() || !businessFollowIdOk(businessId) || !AppCloud::firestore()) return kit::Stream<bool>::value(false);
  return businessFollowDb()
      .doc(u"users/%1/followingBusinesses/%2"_s.arg(me, businessId))
      .snapshots()
      .map([](const cloud::DocumentSnapshot &snap) { return snap.exists(); });
}

kit::Task<qint64> BusinessFollowService::followerCount(QString businessId) const {
  if (!businessFollowIdOk(businessId) || !AppCloud::firestore()) co_return 0;
  try {
    auto counting = businessFollowDb().collection(u"businessProfiles/%1/followers"_s.arg(businessId)).count();
    const qint64 n = co_await counting;
    co_return std::max<qint64>(0, n);
  } catch (...) {
    // The page shows a count it could not get as no followers; nothing else depends on it.
    co_return 0;
  }
}

kit::Stream<QStringList> BusinessFollowService::watchFollowedBusinessIds() const {
  const QString me = AppCloud::currentUid();
  // An empty list leaves the directory usable, with nothing marked.
  if (me.isEmpty() || !AppCloud::firestore()) return kit::Stream<QStringList>::value({});
  return businessFollowDb()
      .collection(u"users/%1/followingBusinesses"_s.arg(me))
      .orderBy(cloud::FieldPath::documentId())
      .snapshots()
      .map([](const cloud::QuerySnapshot &snap) {
        QStringList ids;
        // The document's id is the business id, because setFollowing() names it so.
        for (const auto &doc : snap.docs()) ids << doc.id();
        return ids;
      });
}
