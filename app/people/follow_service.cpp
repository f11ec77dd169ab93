/*
 * Reads and writes follows in Firestore for the signed-in user, and reads lists and counts for a
 * given uid. Writes gather both edges of a follow in one batch, so the two copies change together
 * or not at all. The watch methods turn live snapshots into plain values, while the list methods
 * share page, which reads the edges first and then looks up the profiles they point to. The user's
 * uid is read afresh from AppCloud on each call that needs it.
 */
#include "app/people/follow_service.h"

#include "app/common/app_cloud.h"
#include "kit/clock.h"
#include "kit/errors.h"

using namespace Qt::StringLiterals;

const FollowState FollowState::notFollowing{};

namespace {

// Turns a missing database into an exception, so callers can use the reference without testing for
// null.
cloud::Firestore &followDb() {
  cloud::Firestore *db = AppCloud::firestore();
  if (!db) throw cloud::FirestoreError(u"unavailable"_s, u"The document database is not available."_s);
  return *db;
}

// Both edge helpers take the owner of the path first, so a pair has its arguments swapped:
// followingEdge(me, otherUid) goes with followerEdge(otherUid, me).
cloud::DocumentReference followingEdge(const QString &follower, const QString &followed) {
  return followDb().doc(u"users/%1/following/%2"_s.arg(follower, followed));
}
cloud::DocumentReference followerEdge(const QString &followed, const QString &follower) {
  return followDb().doc(u"users/%1/followers/%2"_s.arg(followed, follower));
}

}  // namespace

// Parameters are taken by value because the coroutine still uses them after its awaits, when the
// caller's strings may be gone. All reads come before the commit, so a failed read leaves nothing
// written.
kit::Task<void> FollowService::setFollowing(QString otherUid, bool follow) {
  const QString me = AppCloud::currentUid();
  if (me.isEmpty()) throw kit::UserError(u"Sign in again to follow people."_s);
  if (otherUid == me) throw kit::UserError(u"You cannot follow yourself."_s);
  cloud::Firestore &db = followDb();
  cloud::WriteBatch batch = db.batch();
  if (follow) {
    // A follow that already stands is left as it is: no second edge time, no second notice.
    auto checking = followingEdge(me, otherUid).get();
    const cloud::DocumentSnapshot existing = co_await checking;
    if (existing.exists()) co_return;
    // Both copies get this same map. createdAt has to be in it: page orders by that field, and
    // Firestore leaves documents without it out of an ordered query.
    const kit::Map edge{{"followerId", me}, {"followedId", otherUid}, {"notify", false}, {"createdAt", kit::isoUtc(kit::Clock::nowUtc())}};
    batch.set(followerEdge(otherUid, me), edge);
    batch.set(followingEdge(me, otherUid), edge);
    auto reading = db.doc(u"users/"_s + me).get();
    const cloud::DocumentSnapshot own = co_await reading;
    const QString name = own.get(u"displayName"_s).asString().trimmed();
    // A blank name skips only the notice; the two edges are still committed.
    if (!name.isEmpty()) {
      batch.set(db.collection(u"notifications"_s).doc(),
                kit::Map{{"to", otherUid},
                         {"from", me},
                         {"title", "New follower"},
                         {"body", name + u" started following you."_s},
                         {"type", "new_follower"},
                         {"createdAt", kit::isoUtc(kit::Clock::nowUtc())},
                         {"sent", false}});
    }
  } else {
    // Needs no read first, since Firestore accepts the deletion of a document that does not exist.
    batch.remove(followerEdge(otherUid, me));
    batch.remove(followingEdge(me, otherUid));
  }
  auto committing = batch.commit();
  co_await committing;
}

kit::Task<void> FollowService::setNotify(QString otherUid, bool notify) {
  const QString me = AppCloud::currentUid();
  if (me.isEmpty()) throw kit::UserError(u"Sign in again to change this."_s);
  cloud::WriteBatch batch = followDb().batch();
  // An update fails in Firestore when its document is missing, and that fails the whole batch, so
  // this cannot create an edge for someone who is not followed.
  batch.update(followerEdge(otherUid, me), kit::Map{{"notify", notify}});
  batch.update(followingEdge(me, otherUid), kit::Map{{"notify", notify}});
  auto committing = batch.commit();
  co_await committing;
}

kit::Stream<FollowState> FollowService::watchFollowState(QString otherUid) const {
  const QString me = AppCloud::currentUid();
  // Tests the database here rather than leaving it to followDb, whose exception would go straight
  // to the caller, as this is a plain function and not a coroutine.
  if (me.isEmpty() || otherUid == me || !AppCloud::firestore()) return kit::Stream<FollowState>::value(FollowState::notFollowing);
  return followingEdge(me, otherUid).snapshots().map([](const cloud::DocumentSnapshot &snap) {
    // A document without fields counts as no follow, and notify is on only when it reads as true.
    if (!snap.exists() || snap.data().isEmpty()) return FollowState::notFollowing;
    return FollowState{true, snap.get(u"notify"_s).optBool() == std::optional<bool>(true)};
  });
}

kit::Stream<QSet<QString>> FollowService::watchFollowingIds() const {
  const QString me = AppCloud::currentUid();
  if (me.isEmpty() || !AppCloud::firestore()) return kit::Stream<QSet<QString>>::value({});
  return followDb().collection(u"users/%1/following"_s.arg(me)).snapshots().map([](const cloud::QuerySnapshot &snap) {
    QSet<QString> ids;
    // The id of each edge document is the followed uid, so its fields are not needed.
    for (const auto &doc : snap.docs()) ids.insert(doc.id());
    return ids;
  });
}

kit::Task<FollowCounts> FollowService::counts(QString uid) const {
  // A blank uid would make a path with an empty segment, so it gets zero counts before the
  // database is touched.
  if (uid.trimmed().isEmpty()) co_return FollowCounts{};
  cloud::Firestore &db = followDb();
  auto followers = db.collection(u"users/%1/followers"_s.arg(uid)).count();
  auto following = db.collection(u"users/%1/following"_s.arg(uid)).count();
  const qint64 followerCount = co_await followers;
  const qint64 followingCount = co_await following;
  co_return FollowCounts{followerCount, followingCount};
}

kit::Task<FollowPage> FollowService::followers(QString uid, std::optional<cloud::DocumentSnapshot> after, int limit) const {
  auto reading = page(uid, u"followers"_s, u"followerId"_s, std::move(after), limit);
  co_return co_await reading;
}

kit::Task<FollowPage> FollowService::following(QString uid, std::optional<cloud::DocumentSnapshot> after) const {
  auto reading = page(uid, u"following"_s, u"followedId"_s, std::move(after), pageSize);
  co_return co_await reading;
}

// Serves both directions: edges names the subcollection and idField the field holding the other
// person's uid. An empty result returns a page with no cursor and hasMore false, which ends the
// paging.
kit::Task<FollowPage> FollowService::page(QString uid, QString edges, QString idField,
                                          std::optional<cloud::DocumentSnapshot> after, int limit) const {
  cloud::Firestore &db = followDb();
  cloud::Query query = db.collection(u"users/%1/%2"_s.arg(uid, edges)).orderBy(u"createdAt"_s, true).limit(limit);
  if (after) query = query.startAfterDocument(*after);
  auto reading = query.get();
  const cloud::QuerySnapshot snap = co_await reading;
  FollowPage out;
  if (snap.empty()) co_return out;
  QStringList ids;
  for (const auto &edge : snap.docs()) {
    const QString named = edge.get(idField).asString().trimmed();
    // Adds exactly one id per edge, falling back to the document's id, because the loop below uses
    // the same index for ids and snap.docs().
    ids << (named.isEmpty() ? edge.id() : named);
  }
  // Names and photos a few at a time, one chunk after another.
  QHash<QString, kit::Map> people;
  // Firestore limits how many values an "in" filter may hold, so 25 ids are read as 10, 10 and 5;
  // mid stops at the end of the list.
  for (qsizetype i = 0; i < ids.size(); i += 10) {
    kit::List chunk;
    for (const QString &id : ids.mid(i, 10)) chunk.push_back(id);
    auto looking = db.collection(u"users"_s).whereIn(cloud::FieldPath::documentId(), chunk).get();
    const cloud::QuerySnapshot users = co_await looking;
    for (const auto &user : users.docs()) people.insert(user.id(), user.data());
  }
  // The profile lookups do not return people in the order of the edges, so this walks ids again to
  // restore it.
  for (qsizetype i = 0; i < ids.size(); ++i) {
    const auto found = people.constFind(ids[i]);
    if (found == people.constEnd()) continue;  // the account is gone
    FollowEntry e;
    e.uid = ids[i];
    e.displayName = found->value(u"displayName"_s).asString().trimmed();
    e.photoURL = found->value(u"photoURL"_s).asString().trimmed();
    e.about = found->value(u"about"_s).asString().trimmed();
    const kit::Value &created = snap.docs()[size_t(i)].get(u"createdAt"_s);
    if (!created.isNull()) e.createdAt = created.asString();
    out.entries << e;
  }
  // The cursor is the last edge read, even if its account was skipped above, so the next page
  // starts after it.
  out.last = snap.docs().back();
  // Compares edges, not entries: 30 edges with 2 accounts gone give 28 entries and still hasMore.
  // With exactly 30 followers the next read comes back empty and ends the list.
  out.hasMore = snap.size() == limit;
  co_return out;
}
