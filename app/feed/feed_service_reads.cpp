/*
 * Reads feed posts, comments and the signed-in user's likes and bookmarks from Firestore, as live
 * streams or one-time tasks, and writes likes, bookmarks and reports. Live reads ask for a
 * database pointer and fall back to a fixed stream when it is null, while tasks ask for a
 * reference and throw. Snapshots then pass through small converters into posts, comments or id
 * sets. A like is stored twice, under the post or comment and under the user, and the watch
 * methods for the user's own likes read the second copy.
 */
#include <algorithm>

#include "app/common/app_cloud.h"
#include "app/feed/feed_service.h"
#include "app/common/text/display_text.h"
#include "cloud/firestore/field_value.h"
#include "cloud/firestore/firestore_error.h"
#include "kit/clock.h"

using namespace Qt::StringLiterals;

namespace {

cloud::Firestore *feedReadDb() { return AppCloud::firestore(); }

cloud::Firestore &feedWriteDb() {
  cloud::Firestore *db = AppCloud::firestore();
  if (!db) throw cloud::FirestoreError(u"unavailable"_s, u"No cloud"_s);
  return *db;
}

// A missing field or a value of another type, such as the number 1, counts as inactive. Reads that
// fetch posts by id use this test, where the feed queries filter on the field themselves.
bool feedIsActive(const kit::Map &data) {
  const kit::Value &a = data.value(u"active"_s);
  return a.isBool() && a.asBool();
}

QList<FeedPost> feedPostsOf(const cloud::QuerySnapshot &snap) {
  QList<FeedPost> out;
  out.reserve(snap.size());
  for (const cloud::DocumentSnapshot &d : snap.docs()) out << FeedPost::fromData(d.id(), d.data());
  return out;
}

QSet<QString> feedIdsOf(const cloud::QuerySnapshot &snap) {
  QSet<QString> out;
  for (const cloud::DocumentSnapshot &d : snap.docs()) out.insert(d.id());
  return out;
}

// The arguments to isoEarlier are swapped on purpose: a comes first when b is the earlier one,
// which puts the newest at the front. Posts with equal times keep the order they came in.
void feedSortNewest(QList<FeedPost> &posts) {
  std::stable_sort(posts.begin(), posts.end(),
                   [](const FeedPost &a, const FeedPost &b) { return kit::isoEarlier(b.createdAt, a.createdAt); });
}

QString feedSignedInOr(const QString &refusal) {
  const QString uid = AppCloud::currentUid();
  if (uid.isEmpty()) throw kit::UserError(refusal);
  return uid;
}

// State for one listen on a merged stream. lists[i] holds the latest list from source i and stays
// nullopt until that source first delivers, which differs from having delivered an empty list.
struct FeedMerge {
  QList<std::optional<QList<FeedPost>>> lists;
  std::vector<kit::Subscription> subs;
};

}  // namespace

// ---- live reads ----

kit::Stream<QList<FeedPost>> FeedService::watchFeed(int limit) const {
  cloud::Firestore *db = feedReadDb();
  if (!db) return kit::Stream<QList<FeedPost>>::value({});
  // Firestore needs a composite index for equality filters combined with an ordering on another
  // field, so a change to the filters or the order here calls for a matching index.
  return db->collection(u"feedPosts"_s)
      .whereEqualTo(u"active"_s, true)
      .orderBy(u"createdAt"_s, true)
      .limit(limit)
      .snapshots()
      .map(feedPostsOf);
}

kit::Stream<QList<FeedPost>> FeedService::watchThread(const QString &threadId) const {
  cloud::Firestore *db = feedReadDb();
  if (!db || threadId.isEmpty()) return kit::Stream<QList<FeedPost>>::value({});
  return db->collection(u"feedPosts"_s)
      .whereEqualTo(u"threadId"_s, threadId)
      .whereEqualTo(u"active"_s, true)
      .orderBy(u"threadIndex"_s)
      .limit(threadPartLimit)
      .snapshots()
      .map(feedPostsOf);
}

kit::Stream<QList<FeedPost>> FeedService::watchFeedFromAuthors(const QStringList &authorIds, int limit) const {
  cloud::Firestore *db = feedReadDb();
  QStringList ids;
  // Repeated authors are dropped before grouping, so an id takes one place in one query and the
  // group count stays as low as it can.
  for (const QString &id : authorIds)
    if (!ids.contains(id)) ids << id;
  if (!db || ids.isEmpty()) return kit::Stream<QList<FeedPost>>::value({});
  QList<kit::Stream<QList<FeedPost>>> streams;
  // Firestore takes at most 30 values in an "in" filter. 65 authors become groups of 30, 30 and 5,
  // so three live queries. Each group asks for the full limit because the newest posts may all
  // come from one group.
  for (qsizetype at = 0; at < ids.size(); at += 30) {
    kit::List group;
    for (const QString &id : ids.mid(at, 30)) group.push_back(id);
    streams << db->collection(u"feedPosts"_s)
                   .whereIn(u"authorId"_s, group)
                   .whereEqualTo(u"active"_s, true)
                   .orderBy(u"createdAt"_s, true)
                   .limit(limit)
                   .snapshots()
                   .map(feedPostsOf);
  }
  // A single group is already ordered and limited by its query, so it needs no merge.
  if (streams.size() == 1) return streams.front();
  return mergeNewest(streams, limit);
}

// Joins several live lists into one, newest first, without duplicates and at most limit long.
// Sources are not listened to until someone listens to the result, and cancelling that listen
// cancels theirs.
kit::Stream<QList<FeedPost>> FeedService::mergeNewest(QList<kit::Stream<QList<FeedPost>>> sources, int limit) {
  using State = kit::detail::StreamState<QList<FeedPost>>;
  auto out = std::make_shared<State>();
  out->broadcast = false;
  // The callbacks below are stored inside this state. A strong pointer in them would make the
  // state own itself, and it would never be freed.
  std::weak_ptr<State> weak = out;
  out->onListen = [weak, sources, limit] {
    auto o = weak.lock();
    if (!o) return;
    auto merge = std::make_shared<FeedMerge>();
    merge->lists.resize(sources.size());
    // The listeners are held through merge->subs, so they too get a weak pointer. The teardown
    // closure set after the loop is what keeps merge alive once this function returns.
    std::weak_ptr<FeedMerge> m = merge;
    for (int i = 0; i < sources.size(); ++i) {
      merge->subs.push_back(sources[i].listen(
          nullptr,
          [weak, m, i, limit](const QList<FeedPost> &posts) {
            auto merged = m.lock();
            auto o = weak.lock();
            if (!merged || !o) return;
            merged->lists[i] = posts;
            QList<FeedPost> all;
            QSet<QString> taken;
            for (const auto &slot : merged->lists) {
              // Nothing is emitted until each source has delivered once, so the listener never
              // gets a feed with some authors still outstanding. After that, a change in one
              // source rebuilds the whole list from the stored slots.
              if (!slot) return;
              for (const FeedPost &p : *slot)
                if (!taken.contains(p.id)) {
                  // When two sources hold the same post, the copy from the earlier source is kept.
                  taken.insert(p.id);
                  all << p;
                }
            }
            feedSortNewest(all);
            // With a limit of 20, three groups can give 60 posts, and the cut leaves the 20
            // newest. That is right only because each source holds its own newest 20 and the sort
            // has already run.
            if (all.size() > limit) all.resize(limit);
            o->emitData(all);
          },
          [weak](std::exception_ptr e) {
            // An error passes straight through and leaves the stored slots as they were.
            if (auto o = weak.lock()) o->emitError(e);
          }));
    }
    o->teardown = [merge] {
      for (kit::Subscription &s : merge->subs) s.cancel();
    };
  };
  out->onCancel = [weak] {
    auto o = weak.lock();
    if (!o) return;
    // The teardown is moved out and cleared before it runs, so a second cancel finds nothing to
    // do. The merge state is released when td goes out of scope.
    auto td = std::move(o->teardown);
    o->teardown = nullptr;
    if (td) td();
  };
  return kit::Stream<QList<FeedPost>>(out);
}

kit::Stream<std::optional<FeedPost>> FeedService::watchPost(const QString &postId) const {
  cloud::Firestore *db = feedReadDb();
  // nullopt already means that the post is absent or inactive, so a missing database is sent as an
  // error to keep the two apart.
  if (!db) return kit::Stream<std::optional<FeedPost>>::error(cloud::FirestoreError(u"unavailable"_s, u"No cloud"_s));
  if (postId.isEmpty()) return kit::Stream<std::optional<FeedPost>>::value(std::nullopt);
  return db->collection(u"feedPosts"_s)
      .doc(postId)
      .snapshots()
      .map([](const cloud::DocumentSnapshot &snap) -> std::optional<FeedPost> {
        if (!snap.exists() || !feedIsActive(snap.data())) return std::nullopt;
        return FeedPost::fromData(snap.id(), snap.data());
      });
}

kit::Stream<QList<FeedComment>> FeedService::watchComments(const QString &postId) const {
  cloud::Firestore *db = feedReadDb();
  if (!db || postId.isEmpty()) return kit::Stream<QList<FeedComment>>::value({});
  return db->collection(u"feedPosts/"_s + postId + u"/comments"_s)
      .orderBy(u"createdAt"_s, true)
      .limit(200)
      .snapshots()
      .map([](const cloud::QuerySnapshot &snap) {
        QList<FeedComment> out;
        for (const cloud::DocumentSnapshot &d : snap.docs()) out << FeedComment::fromMap(d.id(), d.data());
        return out;
      });
}

kit::Stream<bool> FeedService::watchLiked(const QString &postId) const {
  cloud::Firestore *db = feedReadDb();
  const QString uid = AppCloud::currentUid();
  // Liked means that a document named after the post exists under the user; its content is not
  // looked at.
  if (!db || uid.isEmpty() || postId.isEmpty()) return kit::Stream<bool>::value(false);
  return db->collection(u"users/"_s + uid + u"/feedLikes"_s)
      .doc(postId)
      .snapshots()
      .map([](const cloud::DocumentSnapshot &snap) { return snap.exists(); });
}

namespace {

// The user id is read once, when the stream is made, so a change of account needs a new stream.
// Without postId the whole collection is watched.
kit::Stream<QSet<QString>> feedIdsUnder(const QString &collection, std::optional<QString> postId = std::nullopt) {
  cloud::Firestore *db = feedReadDb();
  const QString uid = AppCloud::currentUid();
  if (!db || uid.isEmpty()) return kit::Stream<QSet<QString>>::value({});
  cloud::Query q = db->collection(u"users/"_s + uid + u"/"_s + collection);
  if (postId) q = q.whereEqualTo(u"postId"_s, *postId);
  return q.snapshots().map(feedIdsOf);
}

}  // namespace

kit::Stream<QSet<QString>> FeedService::watchMyLikedPostIds() const { return feedIdsUnder(u"feedLikes"_s); }

kit::Stream<QSet<QString>> FeedService::watchMyBookmarkedPostIds() const { return feedIdsUnder(u"feedBookmarks"_s); }

kit::Stream<QSet<QString>> FeedService::watchMyLikedCommentIds(const QString &postId) const {
  // The filter relies on setCommentLiked storing postId in the user's copy of the like.
  return feedIdsUnder(u"feedCommentLikes"_s, postId);
}

// ---- one-time reads ----

kit::Task<QList<FeedPost>> FeedService::loadBookmarkedPosts(QList<QString> ids) const {
  if (ids.isEmpty()) co_return {};
  cloud::Firestore &db = feedWriteDb();
  QList<FeedPost> out;
  // 23 ids are read as groups of 10, 10 and 3, one after another.
  for (qsizetype at = 0; at < ids.size(); at += 10) {
    kit::List group;
    for (const QString &id : ids.mid(at, 10)) group.push_back(id);
    auto reading = db.collection(u"feedPosts"_s).whereIn(cloud::FieldPath::documentId(), group).get();
    const cloud::QuerySnapshot snap = co_await reading;
    for (const cloud::DocumentSnapshot &d : snap.docs())
      if (feedIsActive(d.data())) out << FeedPost::fromData(d.id(), d.data());
  }
  // The groups come back separately, so the order is made here, by each post's own createdAt and
  // not by when it was bookmarked.
  feedSortNewest(out);
  co_return out;
}

kit::Task<FeedFlowPage> FeedService::fetchFlowImagePostsPage(std::optional<cloud::DocumentSnapshot> after) const {
  cloud::Query q = feedWriteDb()
                       .collection(u"feedPosts"_s)
                       .whereEqualTo(u"flowKind"_s, u"images"_s)
                       .whereEqualTo(u"active"_s, true)
                       .orderBy(u"createdAt"_s, true);
  if (after) q = q.startAfterDocument(*after);
  auto reading = q.limit(8).get();
  const cloud::QuerySnapshot snap = co_await reading;
  FeedFlowPage page;
  page.posts = feedPostsOf(snap);
  if (!snap.empty()) page.last = snap.docs().back();
  // A full page is taken as a sign of more. With exactly 16 posts the second page still says
  // hasMore, and the third comes back empty and ends the paging.
  page.hasMore = snap.size() == 8;
  co_return page;
}

// ---- likes, saves, reports ----

kit::Task<void> FeedService::setLiked(QString postId, bool liked) const {
  const QString uid = feedSignedInOr(u"Sign in again to like this post."_s);
  cloud::Firestore &db = feedWriteDb();
  // One batch keeps the two copies in step: either both change or neither does. The documents are
  // named by user and by post, so liking twice overwrites the same pair and adds nothing to count.
  cloud::WriteBatch batch = db.batch();
  const cloud::DocumentReference onPost = db.collection(u"feedPosts/"_s + postId + u"/likes"_s).doc(uid);
  const cloud::DocumentReference onUser = db.collection(u"users/"_s + uid + u"/feedLikes"_s).doc(postId);
  // The post's likeCount is counted by the backend from these documents.
  if (liked) {
    const kit::Map at{{u"createdAt"_s, kit::isoUtc(kit::Clock::nowUtc())}};
    batch.set(onPost, at).set(onUser, at);
  } else {
    batch.remove(onPost).remove(onUser);
  }
  auto committing = batch.commit();
  co_await committing;
}

kit::Task<void> FeedService::setCommentLiked(QString postId, QString commentId, bool liked) const {
  const QString uid = feedSignedInOr(u"Sign in again to like this reply."_s);
  cloud::Firestore &db = feedWriteDb();
  cloud::WriteBatch batch = db.batch();
  const cloud::DocumentReference onReply =
      db.collection(u"feedPosts/"_s + postId + u"/comments/"_s + commentId + u"/likes"_s).doc(uid);
  const cloud::DocumentReference onUser = db.collection(u"users/"_s + uid + u"/feedCommentLikes"_s).doc(commentId);
  if (liked) {
    const QString now = kit::isoUtc(kit::Clock::nowUtc());
    // Only the user's copy carries postId. Its document is named by the comment alone, so this
    // field is what ties it to a post.
    batch.set(onReply, {{u"createdAt"_s, now}}).set(onUser, {{u"createdAt"_s, now}, {u"postId"_s, postId}});
  } else {
    batch.remove(onReply).remove(onUser);
  }
  auto committing = batch.commit();
  co_await committing;
}

kit::Task<void> FeedService::setBookmarked(QString postId, bool saved) const {
  const QString uid = feedSignedInOr(u"Sign in again to save this post."_s);
  const cloud::DocumentReference ref = feedWriteDb().collection(u"users/"_s + uid + u"/feedBookmarks"_s).doc(postId);
  if (saved) {
    auto setting = ref.set({{u"createdAt"_s, kit::isoUtc(kit::Clock::nowUtc())}});
    co_await setting;
  } else {
    auto removing = ref.remove();
    co_await removing;
  }
}

kit::Task<void> FeedService::reportPost(FeedPost post, FeedReportReason reason) const {
  const QString uid = feedSignedInOr(u"Sign in again to report this post."_s);
  if (post.authorId == uid) throw kit::UserError(u"You cannot report your own post."_s);
  kit::Map doc;
  doc.insert(u"type"_s, u"feed_post"_s);
  doc.insert(u"postId"_s, post.id);
  doc.insert(u"reportedUserId"_s, post.authorId);
  doc.insert(u"reason"_s, reason.reason);
  doc.insert(u"details"_s, cutText(reason.label, 500));
  // The preview copies the author's name and the start of the text into the report, so it still
  // reads the same if the post changes later.
  doc.insert(u"messagePreview"_s, u"Feed post by "_s + post.displayName() + u": "_s + cutText(post.text, 200, u"..."_s));
  doc.insert(u"reporterId"_s, uid);
  doc.insert(u"status"_s, u"open"_s);
  doc.insert(u"createdAt"_s, kit::isoUtc(kit::Clock::nowUtc()));
  auto adding = feedWriteDb().collection(u"reports"_s).add(doc);
  co_await adding;
}
